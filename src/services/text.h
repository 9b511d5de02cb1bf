// Text values: byte strings of at most 32,750 bytes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace sundial {

inline constexpr std::size_t kMaxTextLength = 32750;
// The limit as messages name it.
inline constexpr std::string_view kMaxTextLengthWords = "32,750 bytes";

// The end-of-file mark of MS-DOS text: a reader stops at it, an appending
// writer writes over it.
inline constexpr char kEndOfFileMark = 0x1A;

// The pieces joined into a new text; error 15 when it would be too long.
std::string concat_text(std::initializer_list<std::string_view> pieces);

}  // namespace sundial
