/*
 * Splits MS-DOS names into drive, root flag and parts, decides whether a part names a device, and
 * matches names against search patterns. Letters are folded by the ASCII-only upper, so results
 * don't depend on a locale. The two device tests share device_base, and the Windows test builds on
 * the MS-DOS one. Functions that return a string_view hand back a piece of their argument, so the
 * caller's text must outlive the result.
 */
#include "platform/dos_names.h"

#include <array>

namespace sundial {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

struct NameAndExtension {
  std::string_view name;
  std::string_view extension;
  bool has_dot = false;
};

NameAndExtension split_extension(std::string_view text) {
  const auto dot = text.rfind('.');
  // A dot in front starts no extension: ".hidden" is all name, so "*.*" matches it with an empty
  // extension. "A.B.C" splits into "A.B" and "C".
  if (dot == std::string_view::npos || dot == 0) return {text, {}, false};
  return {text.substr(0, dot), text.substr(dot + 1), true};
}

// One part (name or extension) against its pattern.
bool match_part(std::string_view pattern, std::string_view text) {
  std::size_t i = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (i < text.size()) ++i;
      continue;
    }
    if (i >= text.size() || upper(p) != upper(text[i])) return false;
    ++i;
  }
  // Text left over fails the match: the pattern "?" against "AB" stops at i = 1 of 2.
  return i == text.size();
}

}  // namespace

DosName parse_dos_name(std::string_view name) {
  DosName result;
  if (name.size() >= 2 && name[1] == ':') {
    result.drive = upper(name[0]);
    name.remove_prefix(2);
  }
  result.rooted = !name.empty() && is_separator(name.front());
  std::size_t start = 0;
  // Runs one step past the end so that the last part, which may have no separator after it, is
  // stored too.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !is_separator(name[i])) continue;
    std::string part(without_trailing_blanks(name.substr(start, i - start)));
    if (!part.empty()) result.parts.push_back(std::move(part));
    start = i + 1;
  }
  return result;
}

std::string_view without_trailing_blanks(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

std::string upper_ascii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upper(c);
  return result;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

std::string_view device_base(std::string_view part) {
  part = without_trailing_blanks(part);
  // The colon goes before the cut at the dot and the second trim: "PRN :" becomes "PRN " and then
  // "PRN".
  if (part.ends_with(':')) part.remove_suffix(1);
  return without_trailing_blanks(part.substr(0, part.find('.')));
}

bool is_dos_device_name(std::string_view part) {
  static constexpr std::array<std::string_view, 11> kDevices = {
      "NUL",  "CON",  "AUX",  "PRN",  "COM1", "COM2",
      "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  const auto base = device_base(part);
  for (auto device : kDevices)
    if (equal_ignoring_case(base, device)) return true;
  return false;
}

bool is_windows_device_name(std::string_view part) {
  static constexpr std::string_view kSuperscriptDigits = "\xB9\xB2\xB3";
  if (is_dos_device_name(part)) return true;
  const std::string base = upper_ascii(device_base(part));
  if (base == "CONIN$" || base == "CONOUT$") return true;
  // Just one character may follow the port name, so "COM10" is refused here, and base[3] below is
  // in range.
  if (base.size() != 4 || (!base.starts_with("COM") && !base.starts_with("LPT"))) return false;
  const char digit = base[3];
  return (digit >= '0' && digit <= '9') || kSuperscriptDigits.find(digit) != std::string_view::npos;
}

bool has_wildcard(std::string_view part) {
  return part.find_first_of("*?") != std::string_view::npos;
}

std::string dos_directory_of(char drive, std::string_view root, std::string_view here) {
  // With root "/srv/dos" and here "/srv/dos/norvel", "/norvel" is left and the loop below drops
  // its separator; when here equals root, the result is the bare "C:\".
  if (here.starts_with(root)) here.remove_prefix(root.size());
  while (here.starts_with('/')) here.remove_prefix(1);
  while (here.ends_with('/')) here.remove_suffix(1);
  std::string directory = std::string{drive, ':', '\\'} + upper_ascii(here);
  for (char& c : directory)
    if (c == '/') c = '\\';
  return directory;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  const auto p = split_extension(pattern);
  const auto n = split_extension(name);
  return match_part(p.name, n.name) && match_part(p.extension, n.extension);
}

}  // namespace sundial
