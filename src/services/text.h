// Text values: byte strings of at most 32,750 bytes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace sundial {

inline constexpr std::size_t kMaxTextLength = 32750;

// The pieces joined into a new text; error 15 when it would be too long.
std::string concat_text(std::initializer_list<std::string_view> pieces);

}  // namespace sundial
