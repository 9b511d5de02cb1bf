// Findings about who else may write where the run writes.
#pragma once

#include "check/findings.h"
#include "platform/platform.h"

namespace sundial {

// A display directory in which every user may create files: another user
// may put a file at the screen's name between KILLOLD and MOVE. The run
// refuses such a file (53), but the screen is then not rebuilt.
void find_shared_directory_findings(Platform& platform, Findings& findings);

}  // namespace sundial
