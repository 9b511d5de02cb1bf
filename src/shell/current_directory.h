// Where the interpreter stands, in MS-DOS terms: the prompt before each
// echoed batch line shows it, and relative names are measured from it.
#pragma once

#include <string>
#include <string_view>

namespace sundial::shell {

// "C:\NORVEL>", or a bare ">" when the directory is not known.
std::string prompt_for(std::string_view dos_directory);

}  // namespace sundial::shell
