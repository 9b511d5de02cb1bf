#include "shell/current_directory.h"

#include "platform/dos_names.h"

namespace sundial::shell {
namespace {

std::string_view below_root(std::string_view root, std::string_view here) {
  if (!here.starts_with(root)) return {};
  here.remove_prefix(root.size());
  while (here.starts_with('/')) here.remove_prefix(1);
  while (here.ends_with('/')) here.remove_suffix(1);
  return here;
}

std::string with_backslashes(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

}  // namespace

std::string dos_directory_of(char drive, std::string_view root, std::string_view here) {
  if (drive == 0) return {};
  return std::string{drive, ':', '\\'} + with_backslashes(upper_ascii(below_root(root, here)));
}

std::string prompt_for(std::string_view dos_directory) {
  return std::string(dos_directory) + ">";
}

}  // namespace sundial::shell
