/*
 * Turns the bytes of a screen file into rows of coloured cells in one pass. Converter cuts the
 * input at the first end mark, then at each position tries a line end, a colour code and a macro,
 * and otherwise shows the byte itself. Whatever is visible goes through ScreenBuilder, which alone
 * decides when a row begins. The colours in force live in Converter and last across rows.
 */
#include "preview/screen_model.h"
#include "services/text.h"

#include <optional>

namespace sundial::preview {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kColourCodeStart = "@X";
constexpr std::size_t kColourCodeLength = 4;

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// "@X" and two hexadecimal digits at the front of text: background,
// then foreground.
std::optional<Attribute> colour_code_at(std::string_view text) {
  // The length is checked before the digits are read, so a code cut off by the end of the file
  // stays text.
  if (!text.starts_with(kColourCodeStart) || text.size() < kColourCodeLength) return std::nullopt;
  const auto background = hex_digit(text[2]);
  const auto foreground = hex_digit(text[3]);
  if (!background || !foreground) return std::nullopt;
  // For "@X1E" this is 1 << 4 | 14, or 0x1E.
  return static_cast<Attribute>(*background << 4 | *foreground);
}

// Cells go into the open row; a row that holds 80 cells is full and the
// next cell begins a new one, as the host's screen wraps.
class ScreenBuilder {
 public:
  void put(std::string_view text, Attribute attribute) {
    for (const char c : text) put_cell({static_cast<std::uint8_t>(c), attribute});
  }
  void end_line() {
    // An open row is only closed; without one the line was empty and gets a row of its own.
    if (!row_open_) screen_.rows.emplace_back();
    row_open_ = false;
  }
  Screen take() { return std::move(screen_); }

 private:
  void put_cell(Cell cell) {
    // row_open_ is tested first because back() needs a row. A full row is replaced only when
    // another cell comes, so 80 cells and a CR LF make one row.
    if (!row_open_ || screen_.rows.back().size() == kScreenColumns) {
      screen_.rows.emplace_back();
      row_open_ = true;
    }
    screen_.rows.back().push_back(cell);
  }

  Screen screen_;
  bool row_open_ = false;
};

struct Macro {
  std::string_view code;
  std::string_view (*shown)(const SampleValues&, Attribute& attribute);
};

constexpr Macro kMacros[] = {
    {"@FIRST@", [](const SampleValues& s, Attribute&) -> std::string_view { return s.first_name; }},
    {"@SYSTEMCALLS@",
     [](const SampleValues& s, Attribute&) -> std::string_view { return s.system_calls; }},
    {"@PAUSE@",
     [](const SampleValues&, Attribute& attribute) {
       attribute = kPauseMarkAttribute;
       return kPauseMark;
     }},
};

class Converter {
 public:
  // Only a view and a reference are kept, so bytes and samples must outlive run().
  Converter(std::string_view bytes, const SampleValues& samples)
      : rest_(bytes.substr(0, bytes.find(kEndOfFileMark))), samples_(samples) {}

  Screen run() {
    while (!rest_.empty()) {
      // Each of these removes bytes whenever it returns true, so the loop always moves on.
      if (take_line_end() || take_colour_code() || take_macro()) continue;
      screen_.put(rest_.substr(0, 1), attribute_);
      rest_.remove_prefix(1);
    }
    return screen_.take();
  }

 private:
  bool take_line_end() {
    if (!rest_.starts_with(kLineEnd)) return false;
    screen_.end_line();
    rest_.remove_prefix(kLineEnd.size());
    return true;
  }

  bool take_colour_code() {
    const auto code = colour_code_at(rest_);
    if (!code) return false;
    attribute_ = *code;
    rest_.remove_prefix(kColourCodeLength);
    return true;
  }

  // A macro is shown in the colours in force, the pause mark in its own.
  bool take_macro() {
    for (const Macro& macro : kMacros) {
      if (!rest_.starts_with(macro.code)) continue;
      // A copy, so the pause mark's 0x70 doesn't colour the text after it.
      Attribute shown_in = attribute_;
      const std::string_view text = macro.shown(samples_, shown_in);
      screen_.put(text, shown_in);
      // The code's length is removed, not the value's: 7 bytes for "@FIRST@", though "Robin" fills
      // 5 cells. The value itself is not scanned for codes.
      rest_.remove_prefix(macro.code.size());
      return true;
    }
    return false;
  }

  std::string_view rest_;
  const SampleValues& samples_;
  Attribute attribute_ = kLightGreyOnBlack;
  ScreenBuilder screen_;
};

}  // namespace

Screen convert_display_codes(std::string_view bytes, const SampleValues& samples) {
  return Converter(bytes, samples).run();
}

}  // namespace sundial::preview
