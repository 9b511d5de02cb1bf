// The number syntax of the settings file's number fields, shared with the
// conversion of any text to a number: decimal with sign, point and
// exponent, or a radix form after "&". It never fails; no number is 0.
#pragma once

#include <cstddef>
#include <string_view>

namespace sundial {

// Reads the number at the start of text; the first byte that cannot
// continue it ends it.
float number_from_syntax(std::string_view text);

// How many bytes at the start of text that reading takes as the number;
// 0 when it finds no number there.
std::size_t number_syntax_length(std::string_view text);

}  // namespace sundial
