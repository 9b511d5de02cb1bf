/*
 * Makes the prompt by adding ">" to the directory text unchanged.
 */
#include "shell/current_directory.h"

namespace sundial::shell {

std::string prompt_for(std::string_view dos_directory) {
  return std::string(dos_directory) + ">";
}

}  // namespace sundial::shell
