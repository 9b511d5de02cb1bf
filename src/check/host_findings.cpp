#include "check/host_findings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "builder/name_check.h"
#include "builder/rebuild.h"
#include "builder/screen_copy.h"
#include "platform/dos_names.h"
#include "services/channels.h"
#include "services/command_shell.h"
#include "services/cp437.h"
#include "services/run_error.h"
#include "services/text.h"

namespace sundial {
namespace {

constexpr int kScreenValue = 10;
constexpr std::string_view kExampleScreen = "WELCOME.SCR";
constexpr int kTemplateValue = 11;
constexpr std::string_view kDisplayPath = kDisplayDirectoryName;
constexpr std::string_view kDriveRoot = "C:\\";
constexpr std::uint32_t kAppendSearchLength = 256;
constexpr char kEndOfFileMark = 0x1A;
constexpr std::size_t kCompareChunk = 4096;
// The run-time errors of these causes, as the translation table gives them.
const int kAccessDenied = translate_os_error(dos::kAccessDenied);
const int kPathNotFound = translate_os_error(dos::kPathNotFound);
const int kNoSuchDrive = translate_os_error(dos::kInvalidDrive);
const int kNotAProgram = translate_os_error(dos::kInvalidFormat);
// Bytes that MS-DOS does not allow in a short name.
constexpr std::string_view kNotInShortNames = " \"*+,/:;<=>?[\\]|";

const TracedValue& screen_value(const SettingsTrace& trace) {
  return trace.values[kScreenValue - 1];
}
const TracedValue& template_value(const SettingsTrace& trace) {
  return trace.values[kTemplateValue - 1];
}

bool has(std::uint8_t attributes, std::uint8_t bit) { return (attributes & bit) != 0; }

std::string blanks(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " blank" : " blanks");
}

bool is_short_part(std::string_view part, std::size_t longest) {
  if (part.size() > longest) return false;
  for (unsigned char c : part)
    if (c < 0x20 || kNotInShortNames.find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

// Eight characters, a dot and three, as MS-DOS keeps names.
bool is_short_dos_name(std::string_view name) {
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || !is_short_part(base, 8)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return extension.find('.') == std::string_view::npos && is_short_part(extension, 3);
}

void note_trailing_blanks(const TracedValue& value, std::string_view what, Findings& findings) {
  const std::size_t trailing = value.shown.size() - without_trailing_blanks(value.shown).size();
  if (trailing == 0 || trailing == value.shown.size()) return;
  findings.note(settings_place(value) + ": " + std::string(what) + " ends in " +
                blanks(trailing) + ", which are ignored, as MS-DOS ignores them");
}

// The texts the rebuild composes from the names, as the run composes them.
void find_composed_length(const ScreenSettings& s, const TracedValue& screen, Findings& findings) {
  try {
    concat_text({kDisplayDirectory, s.screen_file});
    concat_text({"COPY ", s.template_file, " ", s.screen_file});
  } catch (const RunError& e) {
    findings.error(settings_place(screen) +
                       ": the screen's and the template's names are so long that the batch "
                       "lines would pass 32,750 bytes; shorten them",
                   e.number());
  }
}

// --- The working directory, the batch files, the interpreter ---

std::string in_directory(const HostPlace& host) { return " in " + std::string(host.directory); }

// " for the user nobody", where the user is known.
std::string for_user(const HostPlace& host) {
  const std::string user = host.platform.user_name();
  return user.empty() ? "" : " for the user " + user;
}

// The display directory, and the host directory it stands for.
std::string display_named(const HostPlace& host) {
  return std::string(kDisplayPath) + host_directory_note(host.platform, kDisplayPath);
}

// The value of an environment variable, nullopt when it is not set.
std::optional<std::string> environment_value(Platform& platform, std::string_view variable) {
  for (const std::string& entry : platform.environment())
    if (entry.size() > variable.size() && entry.compare(0, variable.size(), variable) == 0 &&
        entry[variable.size()] == '=')
      return entry.substr(variable.size() + 1);
  return std::nullopt;
}

void find_working_directory(const HostPlace& host, Findings& findings) {
  const DosError refused = host.platform.probe_access(".", AccessProbe::kCreateIn);
  if (refused == dos::kNoError) return;
  const int number = translate_os_error(refused);
  findings.error("the current directory " + std::string(host.directory) +
                     host_directory_note(host.platform, ".") + " is not writable" +
                     for_user(host) + " (" + std::string(error_meaning(number)) +
                     "); sundial writes KILLOLD.BAT, MAKENEW.BAT and the copy of the screen "
                     "there: make it writable or start sundial in another",
                 number);
}

std::string meaning_of(DosError code) {
  return std::string(error_meaning(translate_os_error(code)));
}

// A leftover batch file is deleted first, as the run removes it (hidden
// and system ones too); a search that fails, or a file that may not be
// deleted, ends the run.
bool leftover_removed(const HostPlace& host, std::string_view name, Findings& findings) {
  const std::string file = std::string(name) + in_directory(host);
  std::optional<FoundEntry> found;
  try {
    found = look_up(host.platform, name);
  } catch (const RunError& e) {
    findings.error("sundial's search for a leftover " + file + " fails (" +
                       std::string(error_meaning(e.number())) +
                       "): make the directory readable, or remove what stands at that name",
                   e.number());
    return true;
  }
  if (!found) return false;
  if (has(found->attributes, attr::kReadOnly)) {
    findings.error(file + " is read-only, left from an earlier run, and sundial cannot delete "
                          "it: delete it",
                   kAccessDenied);
    return true;
  }
  // What is no file stays, and the opening meets it.
  if (has(found->attributes, attr::kDirectory | attr::kDevice | attr::kNotAFile)) return false;
  if (const DosError refused = host.platform.probe_access(name, AccessProbe::kDelete)) {
    findings.error(file + " is left from an earlier run, and sundial cannot delete it (" +
                       meaning_of(refused) + "): delete it",
                   translate_os_error(refused));
    return true;
  }
  findings.warning(file + " is left from a run that ended early" +
                   (has(found->attributes, attr::kHidden | attr::kSystem) ? " (hidden or system)" : "") +
                   "; it will be replaced, and its old lines are not carried out");
  return true;
}

// The opening for appending creates the batch file; what stands at its
// name and was not removed must take the lines.
void find_batch_opening(const HostPlace& host, std::string_view name, Findings& findings) {
  const std::string file = std::string(name) + in_directory(host);
  const auto attributes = host.platform.file_attributes(name);
  if (attributes.ok() && has(attributes.value, attr::kDirectory)) {
    findings.error(file + " is a directory, where sundial writes its batch file: remove or "
                          "rename it",
                   kAccessDenied);
    return;
  }
  const DosError refused = host.platform.probe_access(name, AccessProbe::kAppend);
  // Creating a missing one is the working directory's question.
  if (!attributes.ok() && refused != dos::kFileNotFound) return;
  if (refused == dos::kFileNotFound)
    findings.error(file + " is a link that leads nowhere: sundial cannot open its batch file, "
                          "and the line it writes next finds no open file; remove the link",
                   error::kChannelNotOpen);
  else if (refused != dos::kNoError && refused != dos::kPathNotFound)
    findings.error(file + " cannot be written (" + meaning_of(refused) + "): remove it",
                   translate_os_error(refused));
}

void find_batch_file(const HostPlace& host, std::string_view name, Findings& findings) {
  if (!leftover_removed(host, name, findings)) find_batch_opening(host, name, findings);
}

std::string interpreter_refusal(int number) {
  if (number == kPathNotFound) return " lies in a directory that does not exist";
  if (number == kNoSuchDrive) return " lies on a drive that is not there";
  if (number == kAccessDenied)
    return " cannot be started: it is empty, a directory, a device or not executable";
  if (number == kNotAProgram) return " is not a program that this system can start";
  return " cannot be started (" + std::string(error_meaning(number)) + ")";
}

// The program's name without its directories and without ".exe".
std::string_view program_name(std::string_view path) {
  std::string_view name = path.substr(path.find_last_of("/\\") + 1);
  if (name.size() > 4 && equal_ignoring_case(name.substr(name.size() - 4), ".exe"))
    name.remove_suffix(4);
  return name;
}

bool is_one_of(std::string_view path, std::span<const std::string_view> names) {
  const std::string_view name = program_name(path);
  return std::any_of(names.begin(), names.end(),
                     [name](std::string_view known) { return equal_ignoring_case(name, known); });
}

// The shells of Unix take "/C" for a script to read, not for a command.
constexpr std::string_view kUnixShells[] = {"sh",  "bash", "dash", "ash",  "ksh",     "mksh",
                                            "zsh", "csh",  "tcsh", "fish", "busybox", "yash"};
// SUNDIAL's own programs take "/C KILLOLD" for words to ignore or refuse:
// sundial itself starts a second run, which waits for the first one's lock.
constexpr std::string_view kOwnPrograms[] = {"sundial", "sundial-check", "sundial-preview"};

std::optional<std::string> not_an_interpreter(std::string_view path) {
  if (is_one_of(path, kUnixShells))
    return " is a Unix shell, which cannot carry out \"/C KILLOLD\"";
  if (is_one_of(path, kOwnPrograms))
    return " is one of SUNDIAL's own programs, not a command interpreter, and cannot carry "
           "out \"/C KILLOLD\"";
  return std::nullopt;
}

// Where the interpreter was installed, for a COMSPEC that names it bare.
std::string interpreter_advice(const HostPlace& host) {
  const std::string_view installed = host.rules.installed_interpreter;
  if (installed.empty()) return "point COMSPEC at the command interpreter";
  return "point COMSPEC at the full path of the installed doscmd, " + std::string(installed);
}

// A program needs only execute permission; a script must be read by the
// interpreter it names, and one that cannot be read carries out nothing.
void find_unreadable_interpreter(const HostPlace& host, const std::string& path,
                                 Findings& findings) {
  if (host.platform.probe_access(path, AccessProbe::kReadProgram) == dos::kNoError) return;
  findings.warning("environment: COMSPEC " + visible(path, 200) +
                   " may be started but not read, so it cannot be seen whether it is a program "
                   "or a script; a script that its interpreter cannot read carries out neither "
                   "batch file; let it be read, or point COMSPEC at the program itself");
}

// Whether the interpreter carries out the batch files, as far as can be
// seen; a run whose interpreter cannot start ends with the error of it.
bool find_interpreter(const HostPlace& host, Findings& findings) {
  std::string path;
  try {
    path = interpreter_path(host.platform);
  } catch (const RunError& e) {
    findings.error("environment: COMSPEC is not set, and sundial carries out its batch files "
                   "through the interpreter it names: set COMSPEC to the command interpreter",
                   e.number());
    return false;
  }
  const DosError refused = host.platform.probe_access(path, AccessProbe::kExecute);
  if (const auto wrong = not_an_interpreter(path); refused == dos::kNoError && wrong) {
    findings.error_at_end("environment: COMSPEC " + visible(path, 200) + *wrong +
                              ": neither batch file runs, and the screen is never replaced; " +
                              interpreter_advice(host),
                          error::kFileNotFound);
    return false;
  }
  if (refused == dos::kNoError) {
    find_unreadable_interpreter(host, path, findings);
    return true;
  }
  const int number = translate_os_error(refused);
  const std::string named = "environment: COMSPEC " + visible(path, 200);
  if (number == error::kFileNotFound) {
    findings.error_at_end(named + " names no file: both batch files are deleted without having "
                                  "run, so the old screen is never replaced and the three lines "
                                  "pile up at its end; " + interpreter_advice(host),
                          error::kFileNotFound);
    return false;
  }
  findings.error(named + interpreter_refusal(number) + "; point COMSPEC at the command interpreter",
                 number);
  return false;
}

// --- The template ---

struct TemplateEnd {
  std::uint32_t size = 0;
  std::uint32_t append_at = 0;  // where the three lines will start
  bool line_ended = true;       // CR LF right before append_at
  bool known = false;
};

// Reads the end of the file as the append opening does: the first 0x1A
// among the last 256 bytes, else the end.
TemplateEnd template_end(Platform& platform, std::string_view name) {
  TemplateEnd end;
  const auto handle = platform.open_file(name, AccessMode::kRead);
  if (!handle.ok()) return end;
  // A device has no end to look at, and the terminal would wait for input.
  const auto info = platform.device_info(handle.value);
  if (!info.ok() || (info.value & kDeviceInfoIsDevice)) {
    platform.close(handle.value);
    platform.take_critical_condition();
    return end;
  }
  const auto size = platform.seek(handle.value, 0, SeekOrigin::kEnd);
  const std::uint32_t from = size.value - std::min(size.value, kAppendSearchLength + 2);
  std::array<std::uint8_t, kAppendSearchLength + 2> tail{};
  const auto moved = platform.seek(handle.value, std::int32_t(from), SeekOrigin::kStart);
  const auto got = platform.read(handle.value, tail);
  platform.close(handle.value);
  platform.take_critical_condition();
  if (!size.ok() || !moved.ok() || !got.ok()) return end;
  const std::string bytes(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(got.value));
  // The tail holds the last 256 bytes and the two before them, for the line end.
  const std::size_t at = append_position(bytes);
  end.size = size.value;
  end.append_at = at == bytes.size() ? size.value : from + std::uint32_t(at);
  end.line_ended = end.append_at == 0 || (at >= 2 && bytes.compare(at - 2, 2, "\r\n") == 0);
  end.known = true;
  return end;
}

// The first end-of-file mark before `before`, which the append opening
// does not look for; nullopt when there is none.
std::optional<std::uint32_t> early_end_mark(Platform& platform, std::string_view name,
                                            std::uint32_t before) {
  const auto handle = platform.open_file(name, AccessMode::kRead);
  if (!handle.ok()) return std::nullopt;
  std::optional<std::uint32_t> mark;
  std::array<std::uint8_t, kCompareChunk> chunk{};
  for (std::uint32_t offset = 0; offset < before && !mark;) {
    const auto got = platform.read(handle.value, chunk);
    if (!got.ok() || got.value == 0) break;
    const auto end = chunk.begin() + static_cast<std::ptrdiff_t>(got.value);
    const auto found = std::find(chunk.begin(), end, std::uint8_t{kEndOfFileMark});
    if (found != end && offset + std::uint32_t(found - chunk.begin()) < before)
      mark = offset + std::uint32_t(found - chunk.begin());
    offset += std::uint32_t(got.value);
  }
  platform.close(handle.value);
  platform.take_critical_condition();
  return mark;
}

// The first line of the template's start that holds a byte above 0x7F.
std::optional<std::pair<int, std::string>> first_high_line(Platform& platform,
                                                           std::string_view name) {
  constexpr std::size_t kLooked = 65536;
  const auto handle = platform.open_file(name, AccessMode::kRead);
  if (!handle.ok()) return std::nullopt;
  std::vector<std::uint8_t> start(kLooked);
  const auto got = platform.read(handle.value, start);
  platform.close(handle.value);
  platform.take_critical_condition();
  if (!got.ok()) return std::nullopt;
  const std::string_view bytes(reinterpret_cast<const char*>(start.data()), got.value);
  const auto high = std::find_if(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
  if (high == bytes.end()) return std::nullopt;
  const std::size_t at = std::size_t(high - bytes.begin());
  const std::size_t from = bytes.rfind('\n', at) == std::string_view::npos ? 0 : bytes.rfind('\n', at) + 1;
  const std::size_t to = std::min(bytes.find_first_of("\r\n", at), bytes.size());
  const int line = 1 + int(std::count(bytes.begin(), bytes.begin() + std::ptrdiff_t(from), '\n'));
  return std::pair{line, std::string(bytes.substr(from, to - from))};
}

void find_template_high_bytes(const HostPlace& host, std::string_view name,
                              const std::string& place, Findings& findings) {
  const auto found = first_high_line(host.platform, name);
  if (!found) return;
  findings.note(place + " holds bytes above 0x7F: its line " + std::to_string(found->first) +
                " shows to callers in code page 437 as \"" + cp437_text(found->second) + "\"" +
                (looks_like_utf8(found->second) ? "; it looks saved as UTF-8" : ""));
}

void find_template_bytes(const HostPlace& host, std::string_view name, const std::string& place,
                         Findings& findings) {
  find_template_high_bytes(host, name, place, findings);
  const TemplateEnd end = template_end(host.platform, name);
  if (!end.known) return;
  if (end.append_at + 1 < end.size)
    findings.warning(place + " holds an end-of-file mark (0x1A) at byte " +
                     std::to_string(end.append_at) + ", " +
                     std::to_string(end.size - end.append_at - 1) +
                     " bytes before its end: the three lines are written over the file from the "
                     "mark on, and what lies beyond their end stays in the file after them; "
                     "remove the mark");
  if (end.append_at == end.size && end.size > kAppendSearchLength)
    if (const auto mark = early_end_mark(host.platform, name, end.size - kAppendSearchLength))
      findings.warning(place + " holds an end-of-file mark (0x1A) at byte " +
                       std::to_string(*mark) + ", more than 256 bytes before its end: the three "
                       "lines are added at the end, after the mark, where callers never see "
                       "them; remove the mark");
  if (!end.line_ended)
    findings.warning(place + " does not end with CR LF, so the greeting line joins its last "
                             "line; end the file with a line break");
}

// --- The copy in the working directory ---

// Whether two files hold the same bytes, read a piece at a time; false
// when either cannot be read.
bool same_bytes(Platform& platform, std::string_view a, std::string_view b) {
  const auto first = platform.open_file(a, AccessMode::kRead);
  if (!first.ok()) return false;
  const auto second = platform.open_file(b, AccessMode::kRead);
  bool same = second.ok();
  std::array<std::uint8_t, kCompareChunk> one{}, other{};
  while (same) {
    const auto got = platform.read(first.value, one);
    const auto got_other = platform.read(second.value, other);
    same = got.ok() && got_other.ok() && got.value == got_other.value &&
           std::equal(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(got.value),
                      other.begin());
    if (got.value == 0) break;
  }
  platform.close(first.value);
  if (second.ok()) platform.close(second.value);
  platform.take_critical_condition();
  return same;
}

// Within one drive MOVE renames the copy, keeping its attributes.
bool moved_as_it_is(const HostPlace& host) {
  return host.rules.copy_keeps_read_only || host.directory.starts_with("C:");
}

// MAKENEW's COPY makes the copy under the screen's name here, and its MOVE
// takes whatever then stands at that name into the display directory.
void find_working_copy(const HostPlace& host, const SettingsTrace& trace, Findings& findings) {
  const std::string_view name = without_trailing_blanks(trace.settings.screen_file);
  if (name.empty() || screen_name_refusal(name, trace.settings.template_file) ||
      is_device_screen_name(name))
    return;
  std::optional<FoundEntry> entry;
  const std::string file = std::string(name) + in_directory(host);
  try {
    entry = look_up(host.platform, name);
  } catch (const RunError& e) {
    findings.error_at_end(file + " cannot be reached (" + std::string(error_meaning(e.number())) +
                              "; a link out of the drive?), where COPY makes the copy of the "
                              "template: nothing is moved, and the screen is not the template's "
                              "copy; remove it",
                          error::kFileNotFound);
    return;
  }
  if (!entry) {
    if (host.platform.probe_access(name, AccessProbe::kAppend) == dos::kFileNotFound)
      findings.error_at_end(file + " is a link that leads nowhere, where COPY makes the copy of "
                                   "the template: the screen is not the template's copy; remove it",
                            error::kFileNotFound);
    return;
  }
  if (has(entry->attributes, attr::kDirectory | attr::kNotAFile | attr::kDevice)) {
    findings.error_at_end(file + (has(entry->attributes, attr::kDirectory) ? " is a directory"
                                                                            : " is not a file") +
                              ", where COPY makes the copy of the template: the screen is not "
                              "the template's copy; remove it",
                          error::kFileNotFound);
    return;
  }
  if (has(entry->attributes, attr::kReadOnly)) {
    if (moved_as_it_is(host))
      findings.error(file + " is read-only: COPY cannot replace it, MOVE carries it as it is into " +
                         std::string(kDisplayPath) + ", and sundial cannot append to it; delete it",
                     kAccessDenied);
    else
      findings.error_at_end(file + " is read-only: COPY cannot replace it, and MOVE carries this "
                                 "old file into " + std::string(kDisplayPath) +
                                 " instead of the template's copy; delete it",
                          error::kFileNotFound);
    return;
  }
  const std::string_view templ = without_trailing_blanks(trace.settings.template_file);
  if (!same_bytes(host.platform, name, templ))
    findings.warning(file + " is there already and is not a copy of the template: COPY "
                            "overwrites it and MOVE takes it away into " +
                            std::string(kDisplayPath) + "; keep it elsewhere");
}

void report_missing_drive(const HostPlace& host, Findings& findings) {
  findings.error(std::string("drive C:, which holds C:\\NORVEL\\DISPLAY, is not there") +
                     (host.rules.drives_from_environment
                          ? ": set DOS_DRIVE_C to the host directory that stands for C:"
                          : ""),
                 kNoSuchDrive);
}

// Drive C: and the display directory on it, where the screen is opened.
bool display_directory_usable(const HostPlace& host, Findings& findings) {
  const auto root = host.platform.file_attributes(kDriveRoot);
  if (!root.ok() && translate_os_error(root.error) == kNoSuchDrive) {
    report_missing_drive(host, findings);
    return false;
  }
  const auto display = host.platform.file_attributes(kDisplayPath);
  if (display.ok() && has(display.value, attr::kDirectory)) return true;
  const auto drive = environment_value(host.platform, "DOS_DRIVE_C");
  if (host.rules.drives_from_environment && drive && root.ok() &&
      !has(root.value, attr::kDirectory)) {
    findings.error("environment: DOS_DRIVE_C " + visible(*drive, 200) +
                       " names no directory, so C:\\NORVEL\\DISPLAY is not there: set it to the "
                       "host directory that stands for C:",
                   kPathNotFound);
    return false;
  }
  findings.error(display_named(host) +
                     (display.ok() ? " is a file, not a directory" : " does not exist") +
                     ": sundial puts the screen there; make it a directory" +
                     (drive ? ", or set DOS_DRIVE_C (now " + visible(*drive, 200) +
                                  ") to the host directory that holds NORVEL\\DISPLAY"
                            : ""),
                 kPathNotFound);
  return false;
}

// The run looks at the screen's path before it writes a batch file: a
// directory there would be taken by DEL for all the files in it.
bool find_screen_look(const HostPlace& host, const std::string& screen, Findings& findings) {
  try {
    const auto entry = look_up(host.platform, screen);
    if (entry && has(entry->attributes, attr::kDirectory)) {
      findings.error(screen + " is a directory, not a screen, and sundial refuses it before it "
                              "writes a batch file: remove or rename it",
                     kAccessDenied);
      return false;
    }
  } catch (const RunError& e) {
    if (e.number() == kNoSuchDrive) {
      report_missing_drive(host, findings);
      return false;
    }
    findings.error(screen + " cannot be reached (" + std::string(error_meaning(e.number())) +
                       "): a link out of the drive, or a directory on its way that may not "
                       "be searched; make it a file in the display directory",
                   e.number());
    return false;
  }
  return true;
}

// An old screen that KILLOLD deletes is replaced; one that stays is
// opened as it is, and the three lines go onto its end.
void find_old_screen(const HostPlace& host, const std::string& screen, std::uint8_t attributes,
                     bool batch_runs, Findings& findings) {
  if (has(attributes, attr::kReadOnly)) {
    findings.error(screen + " is read-only: DEL and MOVE cannot replace it, and sundial cannot "
                            "append to it; clear the read-only attribute",
                   kAccessDenied);
    return;
  }
  // DEL passes over hidden and system files, and a host's fifo is one.
  const DosError deleting = has(attributes, attr::kHidden | attr::kSystem)
                                ? dos::kAccessDenied
                                : host.platform.probe_access(screen, AccessProbe::kDelete);
  if (batch_runs && deleting == dos::kNoError) return;
  const DosError writing = host.platform.probe_access(screen, AccessProbe::kWrite);
  const bool directory_closed =
      host.platform.probe_access(kDisplayPath, AccessProbe::kCreateIn) != dos::kNoError;
  if (writing != dos::kNoError && deleting != dos::kNoError && directory_closed) {
    findings.error(display_named(host) + " is not writable" + for_user(host) +
                       ", so KILLOLD cannot delete " + screen + ", and sundial cannot append to "
                       "it either (" + meaning_of(writing) +
                       "); make the directory writable for the user sundial runs as",
                   translate_os_error(writing));
    return;
  }
  if (writing != dos::kNoError) {
    findings.error(screen + " cannot be written (" + meaning_of(writing) + ")" +
                       (deleting == dos::kNoError ? "" : " nor deleted (" + meaning_of(deleting) + ")") +
                       ", and sundial appends to it when it is not replaced; make it writable",
                   translate_os_error(writing));
    return;
  }
  if (deleting == dos::kNoError) return;
  findings.error_at_end(
      (directory_closed ? display_named(host) + " is not writable" + for_user(host)
                        : screen + " cannot be deleted (" + meaning_of(deleting) + ")") +
          ": the old screen is neither deleted nor replaced, and the three lines pile up at its "
          "end; make the directory writable",
      error::kFileNotFound);
}

// A screen that is not there is created by the opening for appending.
void find_missing_screen(const HostPlace& host, const std::string& screen, Findings& findings) {
  const DosError opening = host.platform.probe_access(screen, AccessProbe::kAppend);
  if (opening == dos::kFileNotFound)
    findings.error(screen + " is a link that leads nowhere: sundial cannot open the screen, and "
                            "the greeting line it writes next finds no open file; remove the link",
                   error::kChannelNotOpen);
  else if (opening != dos::kNoError)
    findings.error(display_named(host) + " is not writable" + for_user(host) + ", so " +
                       screen + " cannot be made; make the directory writable for the user "
                       "sundial runs as",
                   translate_os_error(opening));
}

}  // namespace

std::string host_directory_note(Platform& platform, std::string_view name) {
  const std::string host = platform.host_name_of(name);
  return host == name ? "" : " (the host directory " + visible(host, 200) + ")";
}

void find_name_findings(const SettingsTrace& trace, Findings& findings) {
  const ScreenSettings& s = trace.settings;
  const TracedValue& screen = screen_value(trace);
  const TracedValue& templ = template_value(trace);
  const std::string_view screen_name = without_trailing_blanks(s.screen_file);
  const auto screen_refused = screen_name_refusal(s.screen_file, s.template_file);
  if (screen_refused)
    findings.error(settings_place(screen) + ": the screen's name " + visible(screen_name) + " " +
                       *screen_refused + "; give a bare MS-DOS name " +
                       std::string(screen_name_refusal(kExampleScreen, s.template_file)
                                       ? "other than the template's"
                                       : "such as WELCOME.SCR"),
                   error::kBadFileName);
  if (const auto refused = template_name_refusal(s.template_file))
    findings.error(settings_place(templ) + ": the template's name " +
                       visible(without_trailing_blanks(s.template_file)) + " " + *refused +
                       "; give a plain file name such as WELCOME.TPL",
                   error::kBadFileName);
  if (!screen_refused && !template_name_refusal(s.template_file) &&
      is_device_screen_name(screen_name))
    findings.error(settings_place(screen) + ": the screen's name " + visible(screen_name) +
                       " is a device, not a file, and sundial refuses it before it writes a "
                       "batch file; give a file name such as WELCOME.SCR",
                   error::kWrongChannelMode);
  if (!screen_refused && !template_name_refusal(s.template_file) &&
      !is_device_screen_name(screen_name) && is_device_template_name(s.template_file))
    findings.error(settings_place(templ) + ": the template's name " +
                       visible(without_trailing_blanks(s.template_file)) +
                       " is a device, not a file, and sundial refuses it before it writes a "
                       "batch file; give a file name such as WELCOME.TPL",
                   error::kWrongChannelMode);
  note_trailing_blanks(screen, "the screen's name", findings);
  note_trailing_blanks(templ, "the template's name", findings);
  find_composed_length(s, screen, findings);
  if (!screen_refused && !is_device_screen_name(screen_name) && !is_short_dos_name(screen_name))
    findings.warning(settings_place(screen) + ": the screen's name " + visible(screen_name) +
                     " is not an MS-DOS 8.3 name (up to 8 characters, a dot and up to 3), which "
                     "the host on MS-DOS cannot find; shorten it");
}

bool find_batch_and_interpreter_findings(const HostPlace& host, Findings& findings) {
  // What stands at KILLOLD.BAT's name is met before the directory is
  // written to.
  find_batch_file(host, "KILLOLD.BAT", findings);
  find_working_directory(host, findings);
  const bool batch_runs = find_interpreter(host, findings);
  find_batch_file(host, "MAKENEW.BAT", findings);
  return batch_runs;
}

void find_template_findings(const HostPlace& host, const SettingsTrace& trace,
                            Findings& findings) {
  const TracedValue& value = template_value(trace);
  const std::string_view name = without_trailing_blanks(trace.settings.template_file);
  if (name.empty()) {
    findings.error_at_end(settings_place(value) + ": the template's name is empty: COPY has "
                                                  "nothing to copy, and the screen is not the "
                                                  "template's copy; name the template here",
                          error::kFileNotFound);
    return;
  }
  if (template_name_refusal(name) || is_device_template_name(name)) return;
  const std::string place = settings_place(value) + ": the template " + visible(name);
  std::optional<FoundEntry> entry;
  try {
    entry = look_up(host.platform, name);
  } catch (const RunError&) {
    return;  // the first look of the run has said why
  }
  if (entry && has(entry->attributes, attr::kDevice)) return;  // refused before, as a device
  if (!entry || has(entry->attributes, attr::kDirectory | attr::kNotAFile)) {
    const bool bare = name.find_first_of(":\\/") == std::string_view::npos;
    const std::string what = !entry ? " is not there"
                             : has(entry->attributes, attr::kDirectory) ? " is a directory"
                                                                        : " is not a file";
    findings.error_at_end(place + what + (bare ? in_directory(host) : "") +
                              ": nothing is copied, and the screen will hold only the three "
                              "lines; create the template or correct this line",
                          error::kFileNotFound);
    return;
  }
  if (const auto opened = host.platform.open_file(name, AccessMode::kRead); !opened.ok()) {
    findings.error_at_end(place + " may not be read" + for_user(host) + " (" +
                              meaning_of(opened.error) +
                              "): COPY cannot copy it, and the screen is not the template's "
                              "copy; let it be read",
                          error::kFileNotFound);
    return;
  } else {
    host.platform.close(opened.value);
    host.platform.take_critical_condition();
  }
  if (has(entry->attributes, attr::kReadOnly)) {
    if (host.rules.copy_keeps_read_only)
      findings.error(place + " is read-only, the copy keeps the attribute, and sundial cannot "
                             "append to it then: clear the read-only attribute",
                     kAccessDenied);
    else
      findings.warning(place + " is read-only: the copy made here is writable, but on Windows "
                               "it keeps the attribute and the run then fails; clear it");
  }
  find_template_bytes(host, name, place, findings);
}

bool find_first_look_findings(const HostPlace& host, const SettingsTrace& trace,
                              Findings& findings) {
  const ScreenSettings& s = trace.settings;
  const std::string_view templ = without_trailing_blanks(s.template_file);
  const std::string_view screen = without_trailing_blanks(s.screen_file);
  if (screen_name_refusal(screen, s.template_file) || template_name_refusal(templ) ||
      is_device_screen_name(screen) || is_device_template_name(templ))
    return false;
  const std::string place = settings_place(template_value(trace)) + ": the template " + visible(templ);
  try {
    const auto entry = look_up(host.platform, templ);
    if (entry && has(entry->attributes, attr::kDevice))
      findings.error(place + " is a device of the host, not a file, and sundial refuses it "
                             "before it writes a batch file; name a file",
                     error::kWrongChannelMode);
  } catch (const RunError& e) {
    findings.error(place + " cannot be looked at (" + std::string(error_meaning(e.number())) +
                       "), and sundial looks at it before it writes a batch file; name a file "
                       "that can be reached",
                   e.number());
  }
  return find_screen_look(host, std::string(kDisplayDirectory) + std::string(screen), findings);
}

// Without the display directory MOVE takes nothing there, and the
// opening of the screen fails first.
void find_working_copy_findings(const HostPlace& host, const SettingsTrace& trace,
                                bool batch_runs, Findings& findings) {
  const auto display = host.platform.file_attributes(kDisplayPath);
  if (batch_runs && display.ok() && has(display.value, attr::kDirectory))
    find_working_copy(host, trace, findings);
}

void find_screen_findings(const HostPlace& host, const SettingsTrace& trace, bool batch_runs,
                          Findings& findings) {
  if (!display_directory_usable(host, findings)) return;
  const std::string_view name = without_trailing_blanks(trace.settings.screen_file);
  if (name.empty() || screen_name_refusal(name, trace.settings.template_file)) return;
  if (is_device_screen_name(name)) return;
  const std::string screen = std::string(kDisplayDirectory) + std::string(name);
  const auto attributes = host.platform.file_attributes(screen);
  if (attributes.ok()) {
    find_old_screen(host, screen, attributes.value, batch_runs, findings);
  } else if (attributes.error == dos::kFileNotFound) {
    find_missing_screen(host, screen, findings);
  } else {
    findings.error(screen + " cannot be reached (" + meaning_of(attributes.error) +
                       "): a link out of the drive, or a directory on its way that may not "
                       "be searched; make it a file in the display directory",
                   translate_os_error(attributes.error));
  }
}

}  // namespace sundial
