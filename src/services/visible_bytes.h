// Bytes echoed in a message: a name or value from a file, the environment
// or the command line may hold bytes that a terminal acts on (an escape
// sequence can retitle the window or clear it), so every program shows
// them as <HH>.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sundial {

// The bytes with each control byte (below 0x20, and 0x7F) and each byte
// above 0x7E written as <HH>, in capital hexadecimal digits.
std::string escaped_bytes(std::string_view bytes);

// The same for a terminal that shows UTF-8: whole characters stand as
// they are; control bytes, the C1 controls (U+0080 to U+009F, which a
// terminal acts on too) and bytes of no well-formed character are <HH>.
std::string escaped_for_utf8(std::string_view bytes);

// Whether the locale the environment gives (the first of LC_ALL, LC_CTYPE
// and LANG that is set and not empty) encodes text as UTF-8.
bool utf8_locale(std::span<const std::string> environment);

}  // namespace sundial
