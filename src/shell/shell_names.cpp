/*
 * Cuts and joins MS-DOS names as text and decides whether two spellings mean the same file. The
 * cutting functions share one position, given by after_directory, so directory_part followed by
 * last_part gives back the whole name. For a comparison both names are first completed against the
 * current directory and freed of "." and "..", then matched by drive, root and parts.
 */
#include "shell/shell_names.h"

#include "platform/dos_names.h"

namespace sundial::shell {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// "C:\A\B.TXT" gives 5, "C:X" gives 2 and a bare "X" gives 0.
std::size_t after_directory(std::string_view name) {
  const std::size_t last = name.find_last_of("\\/:");
  return last == std::string_view::npos ? 0 : last + 1;
}

// A ".." at the top is dropped, since pop_back on an empty vector is undefined.
void step_into(std::vector<std::string>& parts, const std::string& part) {
  if (part == "..") {
    if (!parts.empty()) parts.pop_back();
  } else if (part != ".") {
    parts.push_back(part);
  }
}

// Only a relative name on the current drive can be completed.
DosName full_name(std::string_view name, const DosName& current) {
  const DosName written = parse_dos_name(name);
  DosName full{written.drive ? written.drive : current.drive, written.rooted, {}};
  // With C:\WORK current, "..\A.TXT" becomes C:\A.TXT, while "D:A.TXT" stays unrooted.
  if (!written.rooted && current.drive && full.drive == current.drive) {
    full.rooted = true;
    for (const auto& part : current.parts) step_into(full.parts, part);
  }
  for (const auto& part : written.parts) step_into(full.parts, part);
  return full;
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

std::string without_device_colon(std::string_view name) {
  if (!name.ends_with(':')) return std::string(name);
  const auto bare = name.substr(0, name.size() - 1);
  return is_dos_device_name(last_part(bare)) ? std::string(bare) : std::string(name);
}

std::string name_in(std::string_view directory, std::string_view entry) {
  std::string name(directory);
  // "C:" gets no backslash, as "C:\A.TXT" would mean the root and not the drive's current
  // directory.
  if (!name.empty() && !ends_with_separator(name)) name += '\\';
  return name + std::string(entry);
}

bool same_file_name(std::string_view a, std::string_view b,
                    std::string_view current_directory) {
  const DosName current = parse_dos_name(current_directory);
  const DosName first = full_name(a, current);
  const DosName second = full_name(b, current);
  if (first.drive != second.drive || first.rooted != second.rooted) return false;
  if (first.parts.size() != second.parts.size()) return false;
  for (std::size_t i = 0; i < first.parts.size(); ++i)
    if (!equal_ignoring_case(first.parts[i], second.parts[i])) return false;
  return true;
}

}  // namespace sundial::shell
