// One interpretation of the host's display codes: a screen file becomes
// rows of cells, each a code page 437 byte with its colours, as the host
// shows it to a caller on an 80-column screen. Every output (terminal,
// HTML, picture) is made from this model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "preview/pc_colours.h"

namespace sundial::preview {

inline constexpr std::size_t kScreenColumns = 80;

struct Cell {
  std::uint8_t character = ' ';
  Attribute attribute = kLightGreyOnBlack;
  bool operator==(const Cell&) const = default;
};

using Row = std::vector<Cell>;  // 0 to 80 cells

struct Screen {
  std::vector<Row> rows;
};

// What the host fills in for its macros when it shows the screen.
struct SampleValues {
  std::string first_name = "Robin";  // "@FIRST@", in code page 437
  std::string system_calls = "1234";  // "@SYSTEMCALLS@"
};

// The mark that stands where the host would wait for a key ("@PAUSE@"),
// in black on light grey so that it cannot be taken for text of the
// screen.
inline constexpr std::string_view kPauseMark = "[PAUSE]";
inline constexpr Attribute kPauseMarkAttribute = 0x70;

// The screen as the host shows it: CR LF ends a line, the first 0x1A ends
// the file, a line longer than 80 columns goes on in the next row, and
// "@X" with two hexadecimal digits sets background and foreground. A
// final CR LF ends the last row and starts none.
Screen convert_display_codes(std::string_view bytes, const SampleValues& samples);

}  // namespace sundial::preview
