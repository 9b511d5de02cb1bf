// How the next run ends, as the run itself tried on a copy-on-write view
// of the host shows it (try_program): the check's status is the tried
// run's. The advice beside it is a table keyed by the step in which the
// run ends and its error, not a second judgement of the host.
#pragma once

#include "builder/dry_run.h"
#include "check/findings.h"
#include "check/host_findings.h"
#include "check/settings_trace.h"

namespace sundial {

// The finding of the tried run's end, and what the try took for granted.
void find_run_findings(const HostPlace& host, const SettingsTrace& trace, const TriedRun& tried,
                       Findings& findings);

}  // namespace sundial
