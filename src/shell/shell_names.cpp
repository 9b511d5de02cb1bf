#include "shell/shell_names.h"

#include "platform/dos_names.h"

namespace sundial::shell {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

std::size_t after_directory(std::string_view name) {
  const std::size_t last = name.find_last_of("\\/:");
  return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace

std::string_view directory_part(std::string_view name) {
  return name.substr(0, after_directory(name));
}

std::string_view last_part(std::string_view name) {
  return name.substr(after_directory(name));
}

bool ends_with_separator(std::string_view name) {
  return !name.empty() && is_separator(name.back());
}

std::string name_in(std::string_view directory, std::string_view entry) {
  std::string name(directory);
  if (!name.empty() && !ends_with_separator(name)) name += '\\';
  return name + std::string(entry);
}

bool same_written_name(std::string_view a, std::string_view b) {
  const DosName first = parse_dos_name(a);
  const DosName second = parse_dos_name(b);
  if (first.drive != second.drive || first.rooted != second.rooted) return false;
  if (first.parts.size() != second.parts.size()) return false;
  for (std::size_t i = 0; i < first.parts.size(); ++i)
    if (!equal_ignoring_case(first.parts[i], second.parts[i])) return false;
  return true;
}

}  // namespace sundial::shell
