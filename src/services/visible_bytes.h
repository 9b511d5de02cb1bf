// Bytes echoed in a message: a name or value from a file, the environment
// or the command line may hold bytes that a terminal acts on (an escape
// sequence can retitle the window or clear it), so every program shows
// them as <HH>.
#pragma once

#include <string>
#include <string_view>

namespace sundial {

// The bytes with each control byte (below 0x20, and 0x7F) and each byte
// above 0x7E written as <HH>, in capital hexadecimal digits.
std::string escaped_bytes(std::string_view bytes);

}  // namespace sundial
