#include "builder/name_check.h"

#include <array>

#include "builder/rebuild.h"
#include "platform/dos_names.h"
#include "services/run_error.h"

namespace sundial {
namespace {

struct ByteRule {
  std::string_view bytes;
  std::string_view why;
};

// Bytes that the interpreter reads as more than a name: they would split
// a batch line, redirect it, widen it to more files, or make COPY join
// files (cmd.exe does; the screen is then never made).
constexpr std::array<ByteRule, 9> kInterpreterBytes = {{
    {"*?", "a wildcard, which would widen the command to more files"},
    {"+", "which COPY reads as joining two files into one"},
    {",;=", "which the interpreter reads as a blank between two names"},
    {"<>", "which the interpreter reads as a redirection"},
    {"|", "which the interpreter reads as a pipe"},
    {"&", "which the interpreter reads as the start of another command"},
    {"^", "which the interpreter reads as an escape"},
    {"%", "which the interpreter reads as the start of a variable"},
    {"\"", "which the interpreter reads as a quote"},
}};

// The screen is a bare name in the display directory; the move puts it
// there.
constexpr std::array<ByteRule, 2> kDirectoryBytes = {{
    {":", "a drive, where the screen's name must be a bare name in C:\\NORVEL\\DISPLAY"},
    {"\\/", "a directory part, where the screen's name must be a bare name in C:\\NORVEL\\DISPLAY"},
}};

// Runs on every machine that shares the directories take turns on it:
// a copy or a move over it would end the turns.
constexpr std::string_view kLockFileWhy =
    "is the lock file SUNDIAL.LCK, which the runs sharing the directory take turns on";

struct OwnFile {
  std::string_view name;
  std::string_view why;
};

// The copy is made in the current directory under the screen's name, so
// it would overwrite these, and the move would take them away.
constexpr std::array<OwnFile, 4> kRunsOwnFiles = {{
    {"SUNDIAL.CFG", "is the settings file SUNDIAL.CFG, which the copy would overwrite"},
    {"KILLOLD.BAT", "is the batch file KILLOLD.BAT, which the run writes and carries out"},
    {"MAKENEW.BAT", "is the batch file MAKENEW.BAT, which the run writes and carries out"},
    {"SUNDIAL.LCK", kLockFileWhy},
}};

// The template is copied by MAKENEW while it runs: as one of the batch
// files, the screen would be made of the batch file's own lines.
constexpr std::array<OwnFile, 3> kRunsBatchFiles = {{
    {"KILLOLD.BAT", "is the batch file KILLOLD.BAT, which the run writes and carries out"},
    {"MAKENEW.BAT", "is the batch file MAKENEW.BAT, which the run writes and carries out"},
    {"SUNDIAL.LCK", kLockFileWhy},
}};

// An opening keeps the first 255 bytes of a name; DEL, COPY and MOVE use
// the whole of it, so a longer path would make two files.
constexpr std::size_t kLongestOpenedName = 255;

using Refusal = std::optional<std::string>;

// Windows drops dots at the end of a name as well, so "SUNDIAL.CFG."
// is the settings file there.
bool names_same_file(std::string_view a, std::string_view b) {
  const auto bare = [](std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);
    return name;
  };
  return equal_ignoring_case(bare(a), bare(b));
}

bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string hex_of(unsigned char c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[c >> 4] + kDigits[c & 0x0F];
}

Refusal control_byte_refusal(std::string_view name) {
  for (unsigned char c : name)
    if (is_control_byte(c))
      return "holds the control byte " + hex_of(c) + ", which MS-DOS does not allow in a name";
  return std::nullopt;
}

// Blanks at the end have been cut off already: any blank left has more
// of the name after it.
Refusal blank_refusal(std::string_view name) {
  const auto blank = name.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const auto rest = name.substr(name.find_first_not_of(' ', blank));
  return "holds a blank before \"" + std::string(rest) +
         "\", which splits the name in two on the batch line";
}

template <std::size_t N>
Refusal byte_rule_refusal(std::string_view name, const std::array<ByteRule, N>& rules) {
  for (char c : name)
    for (const auto& rule : rules)
      if (rule.bytes.find(c) != std::string_view::npos)
        return "holds the byte " + hex_of(static_cast<unsigned char>(c)) + " (" + c + "), " +
               std::string(rule.why);
  return std::nullopt;
}

Refusal length_refusal(std::string_view path, std::string_view what) {
  if (path.size() <= kLongestOpenedName) return std::nullopt;
  return "makes " + std::string(what) + " " + std::to_string(path.size()) +
         " bytes long, and an opening keeps only the first " +
         std::to_string(kLongestOpenedName);
}

// The bytes refused in both names, the first rule that finds one wins.
Refusal common_refusal(std::string_view name) {
  if (auto refusal = control_byte_refusal(name)) return refusal;
  if (auto refusal = blank_refusal(name)) return refusal;
  return byte_rule_refusal(name, kInterpreterBytes);
}

std::string_view last_part_of(std::string_view name) {
  const auto cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

Refusal whole_name_refusal(std::string_view screen, std::string_view template_file) {
  if (screen.empty()) return "is empty, which would make the DEL line name the whole display directory";
  if (screen.front() == '.')
    return std::string("begins with \".\", which the Linux host hides from DEL and MOVE");
  for (const auto& own : kRunsOwnFiles)
    if (names_same_file(screen, own.name)) return std::string(own.why);
  const auto template_part = last_part_of(without_trailing_blanks(template_file));
  if (names_same_file(screen, template_part))
    return "is the template's own name " + std::string(template_part) +
           ", which the copy would overwrite and the move take away";
  return std::nullopt;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// "\\.\" (or with slashes) opens the device namespace of Windows, where
// every name is a device or a pipe.
bool is_device_namespace(std::string_view name) {
  return name.size() >= 4 && is_separator(name[0]) && is_separator(name[1]) && name[2] == '.' &&
         is_separator(name[3]);
}

// The last part decides, a colon at the end dropped first: "COM1:" and
// "C:\PORTS\COM1:" are the port, where the part after the last colon
// would be empty.
bool names_a_device(std::string_view name) {
  name = without_trailing_blanks(name);
  if (is_device_namespace(name)) return true;
  if (name.ends_with(':')) name.remove_suffix(1);
  return is_windows_device_name(last_part_of(name));
}

}  // namespace

std::optional<std::string> screen_name_refusal(std::string_view screen_file,
                                               std::string_view template_file) {
  const auto screen = without_trailing_blanks(screen_file);
  if (auto refusal = common_refusal(screen)) return refusal;
  if (auto refusal = byte_rule_refusal(screen, kDirectoryBytes)) return refusal;
  if (auto refusal = whole_name_refusal(screen, template_file)) return refusal;
  return length_refusal(std::string(kDisplayDirectory) + std::string(screen), "the screen's path");
}

std::optional<std::string> template_name_refusal(std::string_view template_file) {
  const auto name = without_trailing_blanks(template_file);
  if (auto refusal = common_refusal(name)) return refusal;
  for (const auto& own : kRunsBatchFiles)
    if (names_same_file(last_part_of(name), own.name)) return std::string(own.why);
  return length_refusal(name, "the template's name");
}

bool is_device_screen_name(std::string_view screen_file) { return names_a_device(screen_file); }

bool is_device_template_name(std::string_view template_file) {
  return names_a_device(template_file);
}

// A device comes first: "COM1:" holds a colon, but it is the port that
// the run must keep away from, whatever else is wrong with the name.
void check_rebuild_names(const ScreenSettings& settings) {
  if (is_device_screen_name(settings.screen_file) ||
      is_device_template_name(settings.template_file))
    raise_error(error::kWrongChannelMode);
  if (screen_name_refusal(settings.screen_file, settings.template_file) ||
      template_name_refusal(settings.template_file))
    raise_error(error::kBadFileName);
}

}  // namespace sundial
