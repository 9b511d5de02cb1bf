// Findings about the host around SUNDIAL.CFG, in the order in which a run
// meets them: the names, the working directory and the batch files, the
// interpreter, the template, then drive C:, the display directory and the
// screen. Each is seen through the platform without changing anything.
#pragma once

#include <string_view>

#include "check/findings.h"
#include "check/settings_trace.h"
#include "platform/platform.h"

namespace sundial {

struct HostPlace {
  Platform& platform;
  const HostRules& rules;
  std::string_view directory;  // the current directory, for messages
};

// " (the host directory "/srv/..")" for a DOS name that the host names
// otherwise, "" where it does not.
std::string host_directory_note(Platform& platform, std::string_view name);

// The screen's and the template's names, from the trace's lines 10, 11.
void find_name_findings(const SettingsTrace& trace, Findings& findings);
// What the run looks at before it writes a batch file: the template (a
// device is refused) and the screen's path (a directory is refused);
// whether the screen's path could be looked at.
bool find_first_look_findings(const HostPlace& host, const SettingsTrace& trace,
                              Findings& findings);
// Whether the interpreter will carry out the batch files, as far as can
// be seen.
bool find_batch_and_interpreter_findings(const HostPlace& host, Findings& findings);
void find_template_findings(const HostPlace& host, const SettingsTrace& trace,
                            Findings& findings);
// A file at the screen's name in the working directory, which MAKENEW's
// COPY and MOVE meet.
void find_working_copy_findings(const HostPlace& host, const SettingsTrace& trace,
                                bool batch_runs, Findings& findings);
void find_screen_findings(const HostPlace& host, const SettingsTrace& trace, bool batch_runs,
                          Findings& findings);

}  // namespace sundial
