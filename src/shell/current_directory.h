// Where the interpreter stands, in MS-DOS terms: the prompt before each
// echoed batch line shows it, and relative names are measured from it.
#pragma once

#include <string>
#include <string_view>

namespace sundial::shell {

// "C:\NORVEL" for the host directory here inside drive's root directory;
// "" when no drive holds it (drive 0).
std::string dos_directory_of(char drive, std::string_view root, std::string_view here);

// "C:\NORVEL>", or a bare ">" when the directory is not known.
std::string prompt_for(std::string_view dos_directory);

}  // namespace sundial::shell
