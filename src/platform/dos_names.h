// MS-DOS file names, taken apart the way every implementation of the
// platform needs them: drive, directory parts, devices and wildcards.
// Nothing here touches the operating system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sundial {

struct DosName {
  char drive = 0;      // upper-case letter, 0 when the name gives none
  bool rooted = false;  // the path starts at the root of its drive
  std::vector<std::string> parts;  // trailing blanks of each part removed
};

// "\" and "/" both separate; "C:" in front names the drive. Empty parts
// (doubled separators) are dropped.
DosName parse_dos_name(std::string_view name);

// The name as MS-DOS takes it: blanks at the end dropped.
std::string_view without_trailing_blanks(std::string_view name);

std::string upper_ascii(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The part of a name that decides whether it is a device: one colon at
// the end dropped ("COM1:" is the port, as MS-DOS and Windows take it),
// then everything from the first dot, then the blanks at the end.
std::string_view device_base(std::string_view part);

// NUL, CON, AUX, PRN, COM1 to COM4, LPT1 to LPT3, with or without an
// extension or a colon at the end.
bool is_dos_device_name(std::string_view part);

// The names Windows keeps for devices, with or without an extension: the
// MS-DOS ones, COM0 to COM9 and LPT0 to LPT9 (and with the superscript
// digits 1, 2 and 3 of the ANSI code page), CONIN$ and CONOUT$.
bool is_windows_device_name(std::string_view part);

bool has_wildcard(std::string_view part);

// "C:\NORVEL" for the host directory here below the drive's root
// directory root (both host paths, "/" separated).
std::string dos_directory_of(char drive, std::string_view root, std::string_view here);

// The MS-DOS directory-search rule, case-insensitive: name and extension
// (after the last dot) are matched apart; "*" takes the rest of its part,
// "?" one character or nothing past the end; "*.*" matches a name without
// a dot as well.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace sundial
