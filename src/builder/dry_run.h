// The run tried before it is made: the run's own steps carried out on a
// copy-on-write view of the host (OverlayPlatform), with the interpreter
// carried out in this process by the shell that doscmd is, so that what
// is foreseen is what the run's own code does. sundial-check and
// `sundial-preview --next` try the whole run; the run itself tries its
// rebuild first and changes nothing where the try shows that no fresh
// copy of the template could come of it.
#pragma once

#include <optional>
#include <string>

#include "builder/rebuild.h"
#include "platform/overlay_platform.h"
#include "services/runtime.h"

namespace sundial {

// How a tried run ended.
struct TriedRun {
  int status = 0;
  // The step in which the ending error was raised; "" for a run that did
  // all its steps.
  std::string step;
  // The line the run writes on standard error: the fresh-copy judgement's,
  // the first look's or the ending error's cause.
  std::string message;
  // Ended by the fresh-copy judgement: every step done, no fresh copy.
  bool judged_not_a_copy = false;
  // The first look of the run would stop it before anything changes.
  bool stopped_before_change = false;
  // Why the try could not follow the run (an interpreter it cannot carry
  // out itself, a file too large to hold); the status is then unknown.
  std::optional<std::string> lost_track;
  // What the try took for granted (an interpreter it does not know, taken
  // to carry out the batch files as doscmd does).
  std::vector<std::string> assumptions;
  // What the try found out that the operator should know (how an unknown
  // interpreter did in its trial).
  std::vector<std::string> notes;
};

// The interpreter as the view carries it out: the shell for doscmd (and,
// with its COPY keeping the read-only attribute, for cmd.exe); nothing
// for a Unix shell or one of SUNDIAL's other programs, which carry out
// no batch file. Anything else is tried once on scratch files in a
// directory of its own, where the view allows it: carried out as doscmd
// where it deleted, copied and moved them, not at all where it did
// nothing; where it cannot be tried it is taken to work as doscmd does,
// and the view says so.
InterpreterHook interpreter_in_process();

// The whole program on a view of the host, at the clock given (the
// host's when none). The view is the caller's, to look at afterwards.
TriedRun try_program(OverlayPlatform& view, const std::optional<TimeOfDay>& at);

// The rebuild alone on a view of the host, as the run's first look.
TriedRun try_rebuild(OverlayPlatform& view, const RebuildInput& input);

// Why a run that ended as tried would better change nothing: one of the
// causes for which the steps would only lose the old screen or pile the
// lines onto it (the template not there or not readable, a read-only
// copy, an interpreter that carries out no batch file). nullopt when the
// run should go on.
std::optional<std::string> reason_to_change_nothing(Platform& host, OverlayPlatform& view,
                                                    const RebuildInput& input,
                                                    const TriedRun& tried);

// The cause of a run that its first look stopped, for its cause line.
std::string nothing_changed_line(std::string_view reason, std::string_view screen_file);

// The first look, a step of the run: tries the rebuild and, for those
// causes, ends the run with 53 and the reason before anything changed.
void look_first(Runtime& runtime, const RebuildInput& input);

}  // namespace sundial
