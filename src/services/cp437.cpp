/*
 * Converts between code page 437 bytes and Unicode in both directions by way of two glyph tables
 * and a few fixed ranges. Towards UTF-8, a byte is looked up and then encoded. From UTF-8,
 * take_utf8 consumes the front of a view piece by piece, and what cannot be decoded or found
 * becomes a question mark.
 */
#include "services/cp437.h"

#include <array>

namespace sundial {
namespace {

// The PC's glyphs for 00h to 1Fh, then 7Fh, then 80h to FFh; 20h to 7Eh
// are ASCII.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kDeleteGlyph = 0x2302;
// Indexed by the byte less 80h, so the order of the entries is the mapping itself.
constexpr std::array<char32_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr char kUnknown = '?';

// One character decoded from the front of text, which it leaves after
// it; nothing when the bytes are not UTF-8.
bool take_utf8(std::string_view& text, char32_t& character) {
  // The caller must pass a text that is not empty.
  const auto lead = static_cast<std::uint8_t>(text[0]);
  // The leading bits give the length: 110 is 2, 1110 is 3, 11110 is 4. A stray continuation byte
  // gives 0.
  const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                      : (lead >> 3) == 0x1E ? 4 : 0;
  // Only the lead byte is dropped, so the bytes after it are still tried on their own.
  if (length == 0 || text.size() < static_cast<std::size_t>(length)) {
    text.remove_prefix(1);
    return false;
  }
  // The mask strips the length bits: for 2 bytes 7Fh >> 2 is 1Fh, for 3 bytes 0Fh.
  character = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) {
      // The byte that broke the sequence stays in the text and starts the next one: C3h 41h gives
      // "?" and then "A".
      text.remove_prefix(i);
      return false;
    }
    character = (character << 6) | (next & 0x3F);
  }
  text.remove_prefix(length);
  return true;
}

// Searches the high table only, so the glyphs of 00h to 1Fh and of 7Fh come back as "?". U+00E9
// stands at index 2 and gives 82h.
char cp437_byte_of(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<char>(character);
  for (std::size_t i = 0; i < kHighGlyphs.size(); ++i)
    if (kHighGlyphs[i] == character) return static_cast<char>(0x80 + i);
  return kUnknown;
}

}  // namespace

char32_t cp437_character(std::uint8_t byte) {
  if (byte < 0x20) return kLowGlyphs[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return kDeleteGlyph;
  return kHighGlyphs[byte - 0x80];
}

// Writes at most three bytes, which is enough up to U+FFFF and so for every entry of the tables.
// U+2592 becomes E2h 96h 92h.
std::string utf8_of(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c < 0x800)
    return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

std::string cp437_from_utf8(std::string_view text) {
  std::string result;
  // Each call of take_utf8 removes at least one byte, even on failure, so the loop ends.
  while (!text.empty()) {
    char32_t character = 0;
    result += take_utf8(text, character) ? cp437_byte_of(character) : kUnknown;
  }
  return result;
}

std::string cp437_text(std::string_view bytes, std::size_t limit) {
  std::string text;
  for (unsigned char byte : bytes.substr(0, limit)) text += utf8_of(cp437_character(byte));
  // The dots come on top of the limit: 61 bytes at a limit of 60 give 60 characters and "...".
  if (bytes.size() > limit) text += "...";
  return text;
}

// Applies the same length rule as take_utf8 but gives up at the first bad byte. Plain ASCII and an
// empty text count as UTF-8.
bool looks_like_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                               : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2) return false;
    i += length;
  }
  return true;
}

}  // namespace sundial
