// Taking a command line apart the way MS-DOS operators write them: a
// command word, then arguments parted by blanks, tabs, commas or
// semicolons; and a batch file taken apart into its lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sundial::shell {

bool is_argument_delimiter(char c);

struct CommandText {
  std::string word;  // as written; empty for a line of delimiters only
  std::string tail;  // everything after the word, its first delimiter kept
};

// "ECHO." and "ECHO.text" end the word at the dot, as MS-DOS lets them.
CommandText split_command(std::string_view line);

std::vector<std::string> split_arguments(std::string_view tail);

// Lines end with CR LF or LF alone; a 0x1A ends the file.
std::vector<std::string> batch_lines(std::string_view bytes);

// The one command of "doscmd /C COMMAND", also when the command comes
// spread over several arguments or glued to the switch ("/CKILLOLD").
// Nothing when the arguments ask for anything else.
std::optional<std::string> command_from_arguments(
    const std::vector<std::string>& arguments);

}  // namespace sundial::shell
