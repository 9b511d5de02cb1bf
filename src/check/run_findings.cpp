/*
 * Turns the end of a tried run into findings: what the try assumed and noted, then at most one
 * error that carries the run's status. find_run_findings puts host, trace and tried run into a
 * Context; advice_for takes the run's own message or picks a function from advice_table by the
 * step that failed. That function looks at the host again to tell apart causes that share one
 * status. Both wrappers around look_up catch RunError, so a name that cannot be reached becomes
 * part of the advice and does not end the check.
 */
#include "check/run_findings.h"

#include <functional>
#include <optional>
#include <vector>

#include "builder/name_check.h"
#include "builder/rebuild.h"
#include "builder/screen_copy.h"
#include "platform/dos_names.h"
#include "services/command_shell.h"
#include "services/run_error.h"
#include "services/text.h"

namespace sundial {
namespace {

constexpr std::string_view kDisplayPath = kDisplayDirectoryName;
constexpr std::string_view kExampleScreen = "WELCOME.SCR";
// Translated into the numbers a run ends with, so that they can be compared directly with
// tried.status.
const int kAccessDenied = translate_os_error(dos::kAccessDenied);
const int kPathNotFound = translate_os_error(dos::kPathNotFound);
const int kNoSuchDrive = translate_os_error(dos::kInvalidDrive);
const int kNotAProgram = translate_os_error(dos::kInvalidFormat);

// Holds references only, so it must not outlive the arguments of find_run_findings, which builds
// it on its stack.
struct Context {
  const HostPlace& host;
  const SettingsTrace& trace;
  const TriedRun& tried;
};

bool has(std::uint8_t attributes, std::uint8_t bit) { return (attributes & bit) != 0; }

// Values are numbered from 1 and stored from 0, so value 3 is at index 2. The index is not
// checked: the trace must have reached that value.
const TracedValue& value_of(const SettingsTrace& trace, int number) {
  return trace.values[static_cast<std::size_t>(number - 1)];
}

// Trailing blanks are cut for paths and messages; name_advice hands the refusal checks the setting
// as it was read.
std::string screen_name(const Context& c) {
  return std::string(without_trailing_blanks(c.trace.settings.screen_file));
}
std::string template_name(const Context& c) {
  return std::string(without_trailing_blanks(c.trace.settings.template_file));
}
SettingsPlace screen_place(const Context& c) {
  return SettingsPlace::of(value_of(c.trace, kScreenFileValue));
}
SettingsPlace template_place(const Context& c) {
  return SettingsPlace::of(value_of(c.trace, kTemplateFileValue));
}
std::string screen_path(const Context& c) {
  return std::string(kDisplayDirectory) + screen_name(c);
}

std::string in_directory(const Context& c) { return " in " + std::string(c.host.directory); }

// "the current directory C:\WORK", or the host's name of it where it lies
// on no drive.
std::string current_directory(const Context& c) {
  const std::string note = host_directory_note(c.host.platform, ".");
  // Here directory already is the phrase and not a path, and joining the two would say it twice.
  if (c.host.directory == "the current directory") return "the current directory" + note;
  return "the current directory " + std::string(c.host.directory) + note;
}

// Starts with its own blank, or is empty where the platform gives no user name, so callers can
// append it unconditionally.
std::string for_user(const Context& c) {
  const std::string user = c.host.platform.user_name();
  return user.empty() ? "" : " for the user " + user;
}

std::string display_named(const Context& c) {
  return std::string(kDisplayPath) + host_directory_note(c.host.platform, kDisplayPath);
}

// The name must match in full and in case: for DOS_DRIVE_C, the entry "DOS_DRIVE_C=/srv/c" gives
// "/srv/c", while "DOS_DRIVE_CX=/srv/c" fails on the byte after the name. The size test comes
// first so that this byte exists. An entry with nothing after "=" gives an empty string, which
// still counts as set.
std::optional<std::string> environment_value(Platform& platform, std::string_view variable) {
  for (const std::string& entry : platform.environment())
    if (entry.size() > variable.size() && entry.compare(0, variable.size(), variable) == 0 &&
        entry[variable.size()] == '=')
      return entry.substr(variable.size() + 1);
  return std::nullopt;
}

std::string meaning(int number) { return std::string(error_meaning(number)); }

// An empty result also covers a look_up that threw. A caller that must tell "not there" from
// "cannot be reached" has to ask reachable first, as batch_file_advice does.
std::optional<FoundEntry> look_up_quietly(const Context& c, std::string_view name) {
  try {
    return look_up(c.host.platform, name);
  } catch (const RunError&) {
    return std::nullopt;
  }
}

// True for a name that look_up finds nothing at, too: only a thrown RunError counts as out of
// reach.
bool reachable(const Context& c, std::string_view name) {
  try {
    look_up(c.host.platform, name);
    return true;
  } catch (const RunError&) {
    return false;
  }
}

// --- Advice, by the step in which the run ends ---

PlacedText name_advice(const Context& c) {
  // The causes are tried in turn and the first that fits is reported: a refused screen name, a
  // refused template name, then a device under either name. This serves the name check and the
  // three compose steps, so when none of them fits, what remains is a batch line that grew too
  // long.
  const ScreenSettings& s = c.trace.settings;
  const std::string screen = screen_name(c);
  const std::string templ = template_name(c);
  // The example is put through the same check beside this template. If it would be refused as
  // well, the advice asks for a name other than the template's and does not offer WELCOME.SCR.
  if (const auto refused = screen_name_refusal(s.screen_file, s.template_file))
    return {screen_place(c), "the screen's name " + visible(screen) + " " + *refused +
                                 "; give a bare MS-DOS name " +
                                 std::string(screen_name_refusal(kExampleScreen, s.template_file)
                                                 ? "other than the template's"
                                                 : "such as WELCOME.SCR")};
  if (const auto refused = template_name_refusal(s.template_file))
    return {template_place(c), "the template's name " + visible(templ) + " " + *refused +
                                   "; give a plain file name such as WELCOME.TPL"};
  if (is_device_screen_name(screen))
    return {screen_place(c),
            "the screen's name " + visible(screen) +
                " is a device, not a file, and sundial refuses it before it writes a batch "
                "file; give a file name such as WELCOME.SCR"};
  if (is_device_template_name(s.template_file))
    return {template_place(c),
            "the template's name " + visible(templ) +
                " is a device, not a file, and sundial refuses it before it writes a batch "
                "file; give a file name such as WELCOME.TPL"};
  return {screen_place(c),
          "the screen's and the template's names are so long that the batch lines would pass " +
              std::string(kMaxTextLengthWords) + "; shorten them"};
}

std::string missing_drive() {
  return "drive C:, which holds C:\\NORVEL\\DISPLAY, is not there: set DOS_DRIVE_C to the host "
         "directory that stands for C:";
}

PlacedText first_look_advice(const Context& c) {
  // The status alone settles a missing drive and a device template, so these are answered before
  // the host is asked anything.
  const int status = c.tried.status;
  if (status == kNoSuchDrive) return missing_drive();
  if (status == error::kWrongChannelMode)
    return {template_place(c),
            "the template " + visible(template_name(c)) +
                " is a device of the host, not a file, and sundial refuses it before it writes "
                "a batch file; name a file"};
  const auto screen = look_up_quietly(c, screen_path(c));
  // Access denied has several causes; the directory attribute singles out the one that the
  // operator cures by removing or renaming.
  if (status == kAccessDenied && screen && has(screen->attributes, attr::kDirectory))
    return screen_path(c) + " is a directory, not a screen, and sundial refuses it before it "
                            "writes a batch file: remove or rename it";
  // The step looks at two names and its status does not say which one failed. The template is
  // therefore looked up again: if it can be reached, the screen's path is named as the culprit.
  const bool template_reached = reachable(c, template_name(c));
  return (template_reached ? screen_path(c) : "the template " + visible(template_name(c))) +
         " cannot be reached (" + meaning(status) +
         "): a link out of the drive, or a directory on its way that may not be searched";
}

// Serves the steps that remove, open and delete a batch file, and writing_advice when the file was
// never opened. It narrows from what stands at the name to the directory around it, so the order
// of the tests matters.
std::string batch_file_advice(const Context& c, std::string_view file) {
  const int status = c.tried.status;
  const std::string named = std::string(file) + in_directory(c);
  // This has to come before look_up_quietly, whose empty result would otherwise pass for a free
  // name and put the blame on the directory.
  if (!reachable(c, file))
    return named + " cannot be reached (" + meaning(status) +
           "): a link out of the drive? remove what stands at that name";
  const auto found = look_up_quietly(c, file);
  // Tested before the read-only bit, because a directory may carry that bit too, and the advice to
  // delete a leftover file would be the wrong one for it.
  if (found && has(found->attributes, attr::kDirectory))
    return named + " is a directory, where sundial writes its batch file: remove or rename it";
  if (found && has(found->attributes, attr::kReadOnly))
    return named + " is read-only, left from an earlier run, and sundial cannot delete it: "
                   "delete it";
  if (found)
    return named + " is left from an earlier run, and sundial cannot replace it (" +
           meaning(status) + "): delete it";
  // Nothing was found at the name by now. A write that finds no open channel means that the
  // opening failed earlier and was passed over; any other status is put down to the directory.
  if (status == error::kChannelNotOpen)
    return named + " cannot be opened (a link that leads nowhere?), so the line sundial "
                   "writes into it finds no open file; remove what stands at that name";
  return current_directory(c) + " is not writable" + for_user(c) + " (" +
         meaning(status) +
         "); sundial writes KILLOLD.BAT, MAKENEW.BAT and the copy of the screen there: make it "
         "writable or start sundial in another";
}

std::string interpreter_advice(const Context& c) {
  const int status = c.tried.status;
  const auto path = interpreter_in_environment(c.host.platform);
  // The test for a missing path also guards the *path below. Every later answer names the
  // interpreter and differs only in what the status says about it.
  if (status == error::kInvalidRequest || !path)
    return "environment: COMSPEC is not set, and sundial carries out its batch files through "
           "the interpreter it names: set COMSPEC to the command interpreter";
  const std::string named = "environment: COMSPEC " + visible(*path, 200);
  if (status == kPathNotFound) return named + " lies in a directory that does not exist";
  if (status == kNoSuchDrive) return named + " lies on a drive that is not there";
  if (status == kAccessDenied)
    return named + " cannot be started: it is empty, a directory, a device or not executable";
  if (status == kNotAProgram) return named + " is not a program that this system can start";
  if (status == error::kOutOfMemory)
    return named + " cannot be started: no memory or no process to be had for it (the "
                   "user's processes are at their limit for this check, ulimit -u; the "
                   "scheduler's, such as TasksMax=, may differ)";
  return named + " cannot be started (" + meaning(status) + ")";
}

// Works from the outside in: the drive, then what DOS_DRIVE_C stands for, then the display
// directory itself. Blaming the directory first would send the operator to the wrong place when
// the whole drive is missing.
std::string display_directory_advice(const Context& c) {
  Platform& platform = c.host.platform;
  const auto root = platform.file_attributes("C:\\");
  if (!root.ok() && translate_os_error(root.error) == kNoSuchDrive) return missing_drive();
  const auto display = platform.file_attributes(kDisplayPath);
  const auto drive = environment_value(platform, "DOS_DRIVE_C");
  // Applies only under rules that take drives from the environment. The root answers but is no
  // directory, as when DOS_DRIVE_C names a plain file, so creating NORVEL\DISPLAY could not help.
  if (c.host.rules.drives_from_environment && drive && root.ok() &&
      !has(root.value, attr::kDirectory))
    return "environment: DOS_DRIVE_C " + visible(*drive, 200) +
           " names no directory, so C:\\NORVEL\\DISPLAY is not there: set it to the host "
           "directory that stands for C:";
  // The caller comes here because the path or drive was not found, so an entry that does answer at
  // this name is taken to be a file standing where the directory belongs.
  return display_named(c) + (display.ok() ? " is a file, not a directory" : " does not exist") +
         ": sundial puts the screen there; make it a directory" +
         (drive ? ", or set DOS_DRIVE_C (now " + visible(*drive, 200) +
                      ") to the host directory that holds NORVEL\\DISPLAY"
                : "");
}

std::string screen_opening_advice(const Context& c) {
  const int status = c.tried.status;
  // Missing paths and drives leave here, so the cases below can take the display directory as
  // present and blame the screen or the rights on the directory.
  if (status == kPathNotFound || status == kNoSuchDrive) return display_directory_advice(c);
  const std::string screen = screen_path(c);
  if (status == error::kChannelNotOpen)
    return screen + " cannot be opened (a link that leads nowhere?), so the greeting line "
                    "finds no open file; remove what stands at that name";
  const auto found = look_up_quietly(c, screen);
  // With no screen to be found, the run had to make a new file, so the failure is laid to the
  // directory and not to the file.
  if (!found)
    return display_named(c) + " is not writable" + for_user(c) + ", so " + screen +
           " cannot be made; make the directory writable for the user sundial runs as";
  if (has(found->attributes, attr::kReadOnly))
    return screen + " is read-only: sundial cannot append to it; clear the read-only attribute";
  return screen + " cannot be written (" + meaning(status) +
         "), and sundial appends to it: make it, and " + std::string(kDisplayPath) +
         ", writable for the user sundial runs as";
}

// A file-size limit refuses the write as a full disk does; the
// scheduler's limit may differ from the check's own.
std::string file_size_limit_note(const Context& c) {
  // Empty without a limit, so writing_advice can append it as it is. With a limit of 4096 the text
  // reads ", or raise the file-size limit (4096 bytes for this check, ...".
  const std::uint64_t limit = c.host.platform.file_size_limit();
  if (limit == Platform::kNoFileSizeLimit) return "";
  return ", or raise the file-size limit (" + std::to_string(limit) +
         " bytes for this check, ulimit -f; the scheduler's may differ)";
}

// A line written into a file whose opening failed (and was passed over)
// finds no open file; any other failure of a write is the disk's.
std::string writing_advice(const Context& c, std::string_view file) {
  // The word "screen" is a marker and not a file name: it sends the question to
  // screen_opening_advice. Any other value is taken as the batch file's name and passed on.
  if (c.tried.status == error::kChannelNotOpen)
    return file == "screen" ? screen_opening_advice(c) : batch_file_advice(c, file);
  return "the disk fills while sundial writes (" + meaning(c.tried.status) +
         "): make room on the drive" + file_size_limit_note(c);
}

// The step must equal TriedRun::step letter for letter. The text is a function so that the host is
// looked at only for the one step that failed.
struct Advice {
  std::string_view step;
  std::function<PlacedText(const Context&)> text;
};

// Built on the first call and kept. A step that is renamed in the run but not here is not reported
// as a mistake; it falls through to the general sentence in advice_for. Steps that open or remove
// a file ask what is in the way, while those that write or close ask about room on the disk first,
// unless the channel was never open.
const std::vector<Advice>& advice_table() {
  static const std::vector<Advice> table = {
      {"check the names", name_advice},
      {"compose screen_path", name_advice},
      {"compose copy_command", name_advice},
      {"compose move_command", name_advice},
      {"look at the template and the screen's path", first_look_advice},
      {"remove a leftover KILLOLD.BAT", [](const Context& c) { return batch_file_advice(c, "KILLOLD.BAT"); }},
      {"open KILLOLD.BAT", [](const Context& c) { return batch_file_advice(c, "KILLOLD.BAT"); }},
      {"delete KILLOLD.BAT", [](const Context& c) { return batch_file_advice(c, "KILLOLD.BAT"); }},
      {"remove a leftover MAKENEW.BAT", [](const Context& c) { return batch_file_advice(c, "MAKENEW.BAT"); }},
      {"open MAKENEW.BAT", [](const Context& c) { return batch_file_advice(c, "MAKENEW.BAT"); }},
      {"delete MAKENEW.BAT", [](const Context& c) { return batch_file_advice(c, "MAKENEW.BAT"); }},
      {"write the DEL line", [](const Context& c) { return writing_advice(c, "KILLOLD.BAT"); }},
      {"write the COPY line", [](const Context& c) { return writing_advice(c, "MAKENEW.BAT"); }},
      {"write the MOVE line", [](const Context& c) { return writing_advice(c, "MAKENEW.BAT"); }},
      {"close KILLOLD.BAT", [](const Context& c) { return writing_advice(c, "KILLOLD.BAT"); }},
      {"close MAKENEW.BAT", [](const Context& c) { return writing_advice(c, "MAKENEW.BAT"); }},
      {"run KILLOLD", interpreter_advice},
      {"run MAKENEW", interpreter_advice},
      {"open the display screen", screen_opening_advice},
      {"write the greeting line", [](const Context& c) { return writing_advice(c, "screen"); }},
      {"write the blank line", [](const Context& c) { return writing_advice(c, "screen"); }},
      {"write the pause code", [](const Context& c) { return writing_advice(c, "screen"); }},
      {"close the display screen", [](const Context& c) { return writing_advice(c, "screen"); }},
  };
  return table;
}

PlacedText advice_for(const Context& c) {
  // A message from the run itself comes before the table, since it was written with the cause at
  // hand.
  if (!c.tried.message.empty()) return c.tried.message;
  for (const Advice& advice : advice_table())
    if (advice.step == c.tried.step) return advice.text(c);
  return "the run ends with error " + std::to_string(c.tried.status) + " (" +
         meaning(c.tried.status) + ") where it is to " + c.tried.step;
}

// The run's own line, without the program's name in front.
std::string own_line(std::string_view line) {
  // "sundial: no room" becomes "no room"; a line without the prefix is returned unchanged.
  constexpr std::string_view kProgram = "sundial: ";
  return std::string(line.starts_with(kProgram) ? line.substr(kProgram.size()) : line);
}

}  // namespace

void find_run_findings(const HostPlace& host, const SettingsTrace& trace, const TriedRun& tried,
                       Findings& findings) {
  // Reported however the run ends, a success included, because the result rests on them.
  for (const std::string& assumption : tried.assumptions) findings.warning(assumption);
  for (const std::string& note : tried.notes) findings.note(note);
  // The end is unknown here, so tried.status is not used: a warning is all that can be said, and
  // no error follows.
  if (tried.lost_track) {
    findings.warning("the run could not be tried to its end (" + *tried.lost_track +
                     "): what it does from there on is not foreseen");
    return;
  }
  if (tried.status == 0) return;
  const Context context{host, trace, tried};
  // Tested before stopped_before_change, so this one decides when both are set. It is the only end
  // that goes through error_at_end; both use the run's own line in place of advice.
  if (tried.judged_not_a_copy) {
    findings.error_at_end(own_line(tried.message), tried.status);
    return;
  }
  if (tried.stopped_before_change) {
    findings.error(own_line(tried.message), tried.status);
    return;
  }
  findings.error(advice_for(context), tried.status);
}

}  // namespace sundial
