// What sundial-check tells of the host beyond how the run ends (which the
// run itself, tried, tells): what the operator should know of a host on
// which the run does its job. Seen through the platform without changing
// anything.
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

// What the operator should know of the names, from the trace's lines 10
// and 11, that does not stop the run.
void find_name_findings(const SettingsTrace& trace, Findings& findings);
// What the operator should know of a host on which the run does its job
// (status 0): a batch file left by a run that ended early, a file in the
// way of the copy, the template's own bytes.
void find_host_findings(const HostPlace& host, const SettingsTrace& trace, int status,
                        Findings& findings);

}  // namespace sundial
