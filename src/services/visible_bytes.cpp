/*
 * Makes bytes fit to show on a terminal, in a plain ASCII form and a UTF-8 form, and tells from
 * the environment whether the locale names UTF-8. Both forms keep printable ASCII and write other
 * bytes as hex; the UTF-8 form first tries to take a whole character from the front.
 */
#include "services/visible_bytes.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace sundial {
namespace {

void append_escaped(std::string& shown, unsigned char c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  shown += {'<', kDigits[c >> 4], kDigits[c & 0x0F], '>'};
}

bool printable_ascii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character of two to four bytes at
// the start, with its code point; 0 when there is none.
std::size_t utf8_character(std::string_view bytes, std::uint32_t& code) {
  // Reads the first byte unchecked, so bytes must not be empty; the caller's loop sees to that.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || bytes.size() < length) return 0;
  // Drops the length bits of the lead byte: for three bytes the mask is 0x7F >> 3 = 0x0F, so 0xE2
  // gives 2.
  code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if (!continuation(next)) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // Refuses characters written longer than needed: C0 AF decodes to 0x2F, below the 0x80 where two
  // bytes begin.
  constexpr std::array<std::uint32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (code < kSmallest[length] || surrogate || code > 0x10FFFF) return 0;
  return length;
}

bool names_utf8(std::string_view locale) {
  std::string lower(locale);
  // Setting bit 0x20 lowers capital letters and leaves '-' and '8' alone, as they already have it.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c | 0x20); });
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

std::string escaped_bytes(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (const unsigned char c : bytes) {
    if (printable_ascii(c)) shown += static_cast<char>(c);
    else append_escaped(shown, c);
  }
  return shown;
}

std::string escaped_for_utf8(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  while (!bytes.empty()) {
    std::uint32_t code = 0;
    const std::size_t length = utf8_character(bytes, code);
    // The lower bound keeps out the C1 controls: C2 9B is well formed but decodes to 0x9B, so its
    // bytes are escaped.
    if (length != 0 && code >= 0xA0) {
      shown.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
      continue;
    }
    const auto c = static_cast<unsigned char>(bytes[0]);
    if (printable_ascii(c)) shown += static_cast<char>(c);
    else append_escaped(shown, c);
    // Moves on by one byte only, so that a broken lead byte does not swallow what follows: C3
    // before '(' gives <C3>(.
    bytes.remove_prefix(1);
  }
  return shown;
}

bool utf8_locale(std::span<const std::string> environment) {
  for (const std::string_view variable : {"LC_ALL=", "LC_CTYPE=", "LANG="}) {
    const auto entry = std::find_if(environment.begin(), environment.end(),
                                    [variable](const std::string& e) { return e.starts_with(variable); });
    // The first variable with a value decides, even when it does not name UTF-8.
    if (entry != environment.end() && entry->size() > variable.size())
      return names_utf8(std::string_view(*entry).substr(variable.size()));
  }
  return false;
}

}  // namespace sundial
