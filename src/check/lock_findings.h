// What the check says of the run lock: a lock that another run holds now
// is why the next run waits, and ends with 70 when the wait runs out.
#pragma once

#include "check/findings.h"
#include "platform/platform.h"

namespace sundial {

// A note for each directory the run locks (the working directory, then
// the display directory) whose lock is held now, asked without taking it.
void find_lock_findings(Platform& platform, Findings& findings);

}  // namespace sundial
