// The prompt an MS-DOS operator sees before each echoed batch line: the
// current drive and directory, then ">".
#pragma once

#include <string>
#include <string_view>

namespace sundial::shell {

// here: the host's current directory; root: the host directory of drive
// (0 when no drive holds here, which gives a bare ">").
std::string prompt_for(char drive, std::string_view root, std::string_view here);

}  // namespace sundial::shell
