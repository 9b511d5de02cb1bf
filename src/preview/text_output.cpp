/*
 * Turns the screen model's rows of attributed cells into one string. Both public functions go
 * through coloured_row, which writes a colour sequence where the attribute changes and hands each
 * character to the function it was given. They differ in how a bright foreground is written, how a
 * character becomes bytes and what ends a row; the terminal text can also go without colour.
 */
#include "preview/text_output.h"

#include "services/cp437.h"

namespace sundial::preview {
namespace {

enum class BrightStyle { kHighColours, kBold };

// The leading 0 resets what came before, so bold or blinking from the last sequence cannot carry
// over. Bright green on black is 0;92;40 with high colours and 0;1;32;40 with bold.
std::string colour_sequence(Attribute attribute, BrightStyle style) {
  const PcColour& foreground = kPcColours[foreground_of(attribute)];
  const PcColour& background = kPcColours[background_of(attribute)];
  std::string sequence = "\x1b[0;";
  if (foreground.bright && style == BrightStyle::kBold) sequence += "1;";
  const int base = foreground.bright && style == BrightStyle::kHighColours ? 90 : 30;
  sequence += std::to_string(base + foreground.ansi_colour) + ";" +
              std::to_string(40 + background.ansi_colour);
  if (blinks(attribute)) sequence += ";5";
  return sequence + "m";
}

// Each row starts from no colour known, so a row stands on its own.
template <typename PutCharacter>
std::string coloured_row(const Row& row, BrightStyle style, PutCharacter put) {
  std::string text;
  // Needed beside in_force because 0 is itself an attribute, which the first cell may have.
  bool have_colour = false;
  Attribute in_force = 0;
  for (const Cell& cell : row) {
    if (!have_colour || cell.attribute != in_force) {
      text += colour_sequence(cell.attribute, style);
      in_force = cell.attribute;
      have_colour = true;
    }
    put(text, cell.character);
  }
  return text;
}

void put_utf8(std::string& text, std::uint8_t character) {
  text += utf8_of(cp437_character(character));
}

constexpr std::string_view kTerminalColours = "\x1b[0m";

std::uint8_t picture_byte(std::uint8_t character) {
  switch (character) {
    case 0x09: return 0x07;
    case 0x0A: return 0x08;
    case 0x0D: return 0x0E;
    case 0x1B: return 0x11;
    default: return character;
  }
}

void put_picture_byte(std::string& text, std::uint8_t character) {
  text += static_cast<char>(picture_byte(character));
}

}  // namespace

std::string terminal_text(const Screen& screen, bool colour) {
  std::string text;
  for (const Row& row : screen.rows) {
    if (colour) {
      text += coloured_row(row, BrightStyle::kHighColours, put_utf8);
      // An empty row wrote no colour sequence, so there is nothing to put back.
      if (!row.empty()) text += kTerminalColours;
    } else {
      for (const Cell& cell : row) put_utf8(text, cell.character);
    }
    text += '\n';
  }
  return text;
}

std::string pc_ansi_text(const Screen& screen) {
  static const Row kBlankRow = {Cell{}};
  std::string text;
  for (const Row& row : screen.rows) {
    text += coloured_row(row.empty() ? kBlankRow : row, BrightStyle::kBold, put_picture_byte);
    if (row.size() < kScreenColumns) text += "\r\n";
  }
  return text;
}

}  // namespace sundial::preview
