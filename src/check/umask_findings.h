// Findings about how the check itself was started, where that tells how
// a run may be started too.
#pragma once

#include "check/findings.h"
#include "platform/platform.h"

namespace sundial {

// A umask that takes the user's write bit from new files. The run gives
// the files it makes that bit back, but whatever else the host creates
// under it (and the scheduler's own umask, which may differ from the
// operator's) is worth a look.
void find_umask_findings(Platform& platform, Findings& findings);

}  // namespace sundial
