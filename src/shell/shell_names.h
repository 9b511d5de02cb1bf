// The pieces of a file name that DEL, COPY and MOVE work with. Only the
// text is looked at; what the names point to is the platform's business.
#pragma once

#include <string>
#include <string_view>

namespace sundial::shell {

// Everything up to and including the last "\", "/" or ":"; "" if none.
std::string_view directory_part(std::string_view name);
std::string_view last_part(std::string_view name);
// A name ending in "\", "/" or ":" stands for a directory.
bool ends_with_separator(std::string_view name);
// "COM1:" is the port COM1, as "NUL:" is NUL: the colon of a device name
// is dropped, so that it is not read as a drive or a directory to copy
// into. Any other name comes back as it is.
std::string without_device_colon(std::string_view name);
// The name of an entry found in directory (as written by the user).
std::string name_in(std::string_view directory, std::string_view entry);
// The same file by the names alone, relative names taken from
// current_directory ("C:\WORK", or "" when not known): drive, directories
// and name compared without regard to case or trailing blanks.
bool same_file_name(std::string_view a, std::string_view b,
                    std::string_view current_directory);

}  // namespace sundial::shell
