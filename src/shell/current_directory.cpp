#include "shell/prompt.h"

#include "platform/dos_names.h"

namespace sundial::shell {
namespace {

std::string_view below_root(std::string_view root, std::string_view here) {
  if (!here.starts_with(root)) return {};
  here.remove_prefix(root.size());
  while (here.starts_with('/')) here.remove_prefix(1);
  return here;
}

std::string with_backslashes(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

}  // namespace

std::string prompt_for(char drive, std::string_view root, std::string_view here) {
  if (drive == 0) return ">";
  std::string directory = with_backslashes(upper_ascii(below_root(root, here)));
  while (directory.ends_with('\\')) directory.pop_back();
  return std::string{drive, ':', '\\'} + directory + ">";
}

}  // namespace sundial::shell
