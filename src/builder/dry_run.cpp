/*
 * Tries a run, or only its rebuild, on an overlay view of the host and turns the way the try ended
 * into a decision whether the real run may go on. look_first starts the chain: a few looks at the
 * host, then try_rebuild on a fresh view, then reason_to_change_nothing, and a reason found ends
 * the run by throwing RunStopped. The view is the shared state: the interpreter hook is set on it
 * before the run starts, the hook keeps its verdicts on unknown programs there, and tried_from
 * copies its assumptions and notes out afterwards.
 */
#include "builder/dry_run.h"

#include <new>

#include "builder/program_flow.h"
#include "builder/screen_copy.h"
#include "platform/dos_names.h"
#include "services/command_shell.h"
#include "services/visible_bytes.h"
#include "shell/shell.h"

namespace sundial {
namespace {

// What run_line gives back and what the console collected are both dropped, so the caller gets
// kNoError even for a command that failed. The effect has to be read from the files on the
// platform. When the current directory cannot be had, the shell starts with an empty one.
DosError carry_out_in_shell(Platform& platform, std::string_view command,
                            const shell::Dialect& dialect) {
  shell::TextConsole console;
  const auto here = platform.current_directory();
  shell::Shell interpreter(platform, here.ok() ? here.value : std::string(), console, dialect);
  interpreter.run_line(command);
  return dos::kNoError;
}

// Call it after the run and before the runtime goes, since trap, stop flag and view are read
// through it. A non-zero exit status on the trap means that an error ended the run; otherwise the
// cause comes from the completed run.
TriedRun tried_from(Runtime& runtime, int status) {
  TriedRun tried;
  tried.status = status;
  const ErrorTrap& trap = runtime.trap();
  if (trap.exit_status() != 0) {
    tried.step = std::string(trap.ending_step());
    tried.message = trap.ending_cause();
  } else {
    tried.message = runtime.completed_cause();
    tried.stopped_before_change = runtime.stopped();
    // The first look and the fresh-copy judgement both end with kFileNotFound, so the status alone
    // cannot tell them apart; stopped() does.
    tried.judged_not_a_copy = status == error::kFileNotFound && !runtime.stopped();
  }
  if (auto* view = dynamic_cast<OverlayPlatform*>(&runtime.platform())) {
    tried.lost_track = view->lost_track();
    tried.assumptions = view->assumptions();
    tried.notes = view->notes();
  }
  return tried;
}

// Gives a reason only for a program that is missing, a Unix shell or an own tool. An unset or
// empty COMSPEC, a failed kind query and every other kind give nullopt, and the run goes on.
std::optional<std::string> interpreter_reason(Platform& host) {
  const std::string program = interpreter_in_environment(host).value_or("");
  if (program.empty()) return std::nullopt;
  const std::string shown = "COMSPEC names " + escaped_bytes(program);
  if (host.probe_access(program, AccessProbe::kExecute) == dos::kFileNotFound)
    return shown + ", which is not there";
  const auto kind = host.program_kind(program);
  if (!kind.ok()) return std::nullopt;
  if (kind.value == ProgramKind::kUnixShell)
    return shown + ", a Unix shell, which carries out no batch file: set COMSPEC to doscmd";
  if (kind.value == ProgramKind::kOwnTool)
    return shown + ", one of SUNDIAL's own programs, which carries out no batch file: "
                   "set COMSPEC to the command interpreter";
  return std::nullopt;
}

std::optional<std::string> template_reason(Platform& host, std::string_view template_file) {
  const std::string shown = "the template " + escaped_bytes(template_file);
  const auto found = look_up(host, template_file);
  if (!found) return shown + " is not there";
  if (found->attributes & attr::kDirectory) return shown + " is a directory";
  if (found->attributes & attr::kNotAFile)
    return shown + " is not a file (a fifo, a socket or a link that leads nowhere)";
  // Only a plain denial counts as a reason; any other result of the probe lets the run go on.
  if (host.probe_access(template_file, AccessProbe::kReadProgram) == dos::kAccessDenied)
    return shown + " may not be read";
  return std::nullopt;
}

// True only when the try was refused at opening the screen, the screen in the view is read-only
// and was changed by the try, and the host's template is read-only too. Without view.changed, a
// screen that was read-only from the start would be blamed on the template. The step is matched by
// its text, so it must stay the same as the step's name.
bool copy_would_be_read_only(Platform& host, OverlayPlatform& view, const RebuildInput& input,
                             const TriedRun& tried) {
  if (tried.status != translate_os_error(dos::kAccessDenied) ||
      tried.step != "open the display screen")
    return false;
  const std::string screen =
      std::string(kDisplayDirectory) + std::string(without_trailing_blanks(input.settings.screen_file));
  const auto bits = view.file_attributes(screen);
  const auto found = look_up(host, without_trailing_blanks(input.settings.template_file));
  return bits.ok() && (bits.value & attr::kReadOnly) && view.changed(screen) && found &&
         (found->attributes & attr::kReadOnly);
}

// The message in judge_trial says "5 seconds" in words, so the two must change together.
constexpr std::uint32_t kTrialMilliseconds = 5000;

// A batch file that deletes, copies and moves by bare names, as KILLOLD
// and MAKENEW do, and the files it works on.
const std::vector<ScratchFile>& trial_files() {
  // judge_trial takes the source bytes from index 2 and looks for these names, so the order and
  // the names matter.
  static const std::vector<ScratchFile> files = {
      {"TRIAL.BAT", "DEL GONE.TMP\r\nCOPY SOURCE.TMP COPY.TMP\r\nMOVE COPY.TMP MOVED.TMP\r\n"},
      {"GONE.TMP", "to be deleted\r\n"},
      {"SOURCE.TMP", "to be copied and moved\r\n"},
  };
  return files;
}

// A file that is absent gives false, just as one with other bytes does; holds_name tells only
// whether the name is there.
bool holds(const ScratchTrial& trial, std::string_view name, std::string_view bytes) {
  for (const ScratchFile& file : trial.files)
    if (equal_ignoring_case(file.name, name)) return file.bytes == bytes;
  return false;
}

bool holds_name(const ScratchTrial& trial, std::string_view name) {
  for (const ScratchFile& file : trial.files)
    if (equal_ignoring_case(file.name, name)) return true;
  return false;
}

// The text in why follows "does not know" directly, so it has to bring its own leading space or
// comma.
std::string assumed(std::string_view program, std::string_view why) {
  return "COMSPEC names " + escaped_bytes(program) + ", an interpreter that SUNDIAL does not know" +
         std::string(why) + ": it is taken to carry out the batch files as doscmd does";
}

// Judges by the files left behind. GONE.TMP gone, MOVED.TMP with the source's bytes and no
// COPY.TMP count as doscmd; GONE.TMP still there with neither MOVED.TMP nor COPY.TMP counts as
// doing nothing. Anything between, such as a COPY.TMP that was never moved, is taken as doscmd
// with an assumption recorded.
ProgramKind judge_trial(OverlayPlatform& view, std::string_view program) {
  if (!view.trials_allowed()) {
    view.assume(assumed(program, " and was not to try (--no-trial)"));
    return ProgramKind::kDoscmd;
  }
  const std::string tail = command_tail("TRIAL");
  // The span points into tail, which must therefore outlive the call.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(tail.data());
  const auto trial = view.try_in_scratch_directory(program, std::span(bytes, tail.size()),
                                                   trial_files(), kTrialMilliseconds);
  if (!trial.ok()) {
    view.assume(assumed(program, " and cannot try here"));
    return ProgramKind::kDoscmd;
  }
  if (!trial.value.ended) {
    view.assume(assumed(program, ", which took longer than 5 seconds over a trial batch file"));
    return ProgramKind::kDoscmd;
  }
  const std::string& source = trial_files()[2].bytes;
  const bool deleted = !holds_name(trial.value, "GONE.TMP");
  const bool moved = holds(trial.value, "MOVED.TMP", source) && !holds_name(trial.value, "COPY.TMP");
  const std::string shown = "COMSPEC names " + escaped_bytes(program);
  if (deleted && moved) {
    view.note(shown + ", which carried out a trial batch file as doscmd does (tried on scratch "
                      "files in a directory of its own)");
    return ProgramKind::kDoscmd;
  }
  if (!deleted && !holds_name(trial.value, "MOVED.TMP") && !holds_name(trial.value, "COPY.TMP")) {
    view.note(shown + ", which did nothing with a trial batch file (tried on scratch files in a "
                      "directory of its own): it carries out no batch file");
    // kUnixShell stands here for any program that carries out no batch file; the hook then does
    // nothing for it.
    return ProgramKind::kUnixShell;
  }
  view.assume(assumed(program, ", which carried out only part of a trial batch file"));
  return ProgramKind::kDoscmd;
}

// Once for each program in a try.
ProgramKind kind_by_trial(OverlayPlatform& view, std::string_view program) {
  // The reference matters: with a copy the verdict would be lost, and each further command would
  // run the trial again and repeat its note.
  auto& known = view.tried_programs();
  const auto found = known.find(std::string(program));
  if (found != known.end()) return found->second;
  const ProgramKind kind = judge_trial(view, program);
  known.emplace(program, kind);
  return kind;
}

}  // namespace

InterpreterHook interpreter_in_process() {
  return [](Platform& platform, ProgramKind kind, std::string_view program,
            std::string_view command) -> DosError {
    switch (kind) {
      case ProgramKind::kDoscmd: return carry_out_in_shell(platform, command, {});
      case ProgramKind::kWindowsCmd:
        return carry_out_in_shell(platform, command, {.copy_keeps_read_only = true});
      case ProgramKind::kUnixShell:
      // No error is reported although nothing was done, so the run goes on and the absent effect
      // shows in its files.
      case ProgramKind::kOwnTool: return dos::kNoError;
      case ProgramKind::kUnknown: break;
    }
    // On a platform that is no overlay there is no trial, and an unknown program is carried out as
    // doscmd.
    auto* view = dynamic_cast<OverlayPlatform*>(&platform);
    if (view && kind_by_trial(*view, program) == ProgramKind::kUnixShell) return dos::kNoError;
    return carry_out_in_shell(platform, command, {});
  };
}

TriedRun try_program(OverlayPlatform& view, const std::optional<TimeOfDay>& at) {
  view.set_interpreter(interpreter_in_process());
  if (at) view.set_time(*at);
  // kTried is not kLookAhead, so look_first still makes its own look within this run, on a second
  // view laid over this one.
  Runtime runtime(view, RunMode::kTried);
  const int status = run_program(runtime);
  return tried_from(runtime, status);
}

TriedRun try_rebuild(OverlayPlatform& view, const RebuildInput& input) {
  view.set_interpreter(interpreter_in_process());
  // kLookAhead makes look_first return at once, which keeps a try from starting another try inside
  // itself.
  Runtime runtime(view, RunMode::kLookAhead);
  runtime.trap().arm_error_trap(builder_error_handler);
  const std::vector<Step> steps = {
      {"rebuild the display screen", [&] { rebuild_display_screen(runtime, input); }}};
  return tried_from(runtime, runtime.run(steps));
}

std::optional<std::string> reason_to_change_nothing(Platform& host, OverlayPlatform& view,
                                                    const RebuildInput& input,
                                                    const TriedRun& tried) {
  // A try that lost track has an unknown status, so nothing may be concluded from it.
  if (tried.lost_track) return std::nullopt;
  // This comes before the judged_not_a_copy test because a refused open ends the try with an
  // error, not with the judgement. Below, the interpreter is asked before the template, so it is
  // the one named when both are at fault.
  if (copy_would_be_read_only(host, view, input, tried))
    return "the template " + escaped_bytes(without_trailing_blanks(input.settings.template_file)) +
           " is read-only, and so would be its copy, which refuses the three lines";
  if (!tried.judged_not_a_copy) return std::nullopt;
  if (auto reason = interpreter_reason(host)) return reason;
  return template_reason(host, without_trailing_blanks(input.settings.template_file));
}

std::string nothing_changed_line(std::string_view reason, std::string_view screen_file) {
  return "nothing was changed: " + std::string(reason) + ", so the run would leave " +
         std::string(kDisplayDirectory) + escaped_bytes(without_trailing_blanks(screen_file)) +
         " no fresh copy of the template";
}

// A look that fails (the host failing a call) only leaves the run to its
// steps, as a run without it was.
// Whether one of the causes for which the run changes nothing stands on
// the host at all: only then can the try end with one, so a good host
// costs the run a few looks instead of the whole try.
bool could_change_nothing(Platform& host, const RebuildInput& input) {
  const std::string_view name = without_trailing_blanks(input.settings.template_file);
  if (interpreter_reason(host) || template_reason(host, name)) return true;
  const auto found = look_up(host, name);
  // A read-only template is only a possible cause; the try still has to show that its copy refuses
  // the lines.
  return found && (found->attributes & attr::kReadOnly);
}

std::optional<std::string> first_look_reason(Runtime& runtime, const RebuildInput& input) {
  try {
    if (!could_change_nothing(runtime.platform(), input)) return std::nullopt;
    // The view lives only for this look, and the changes of the try go with it.
    OverlayPlatform view(runtime.platform());
    const TriedRun tried = try_rebuild(view, input);
    return reason_to_change_nothing(runtime.platform(), view, input, tried);
  } catch (const RunError&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

void look_first(Runtime& runtime, const RebuildInput& input) {
  if (runtime.mode() == RunMode::kLookAhead) return;
  const auto reason = first_look_reason(runtime, input);
  if (!reason) return;
  // RunStopped carries nothing, so the status and the cause line must be on the runtime before it
  // is thrown.
  runtime.end_with_status(error::kFileNotFound,
                          nothing_changed_line(*reason, input.settings.screen_file));
  throw RunStopped{};
}

}  // namespace sundial
