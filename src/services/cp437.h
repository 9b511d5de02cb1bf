// Code page 437, the character set of the PC text screen that the host's
// callers see: every byte is a character, the control bytes included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sundial {

// The Unicode character that the PC shows for the byte. Byte 0 is shown
// as a blank, as the PC draws it.
char32_t cp437_character(std::uint8_t byte);

// The character in UTF-8.
std::string utf8_of(char32_t character);

// The bytes as the PC shows them, in UTF-8, at most limit characters.
std::string cp437_text(std::string_view bytes, std::size_t limit = 60);

// Whether the bytes above 0x7F form UTF-8 sequences throughout.
bool looks_like_utf8(std::string_view bytes);

// Text given in UTF-8 (a command-line value) in code page 437: a
// character the code page lacks, or a byte that is not UTF-8, becomes
// "?", and so do the control characters.
std::string cp437_from_utf8(std::string_view text);

}  // namespace sundial
