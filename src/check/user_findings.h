// Findings about the user the check runs as, where the run would be
// started by the same hand.
#pragma once

#include "check/findings.h"
#include "platform/platform.h"

namespace sundial {

// A check run as root (or an elevated administrator): a run started so
// makes the screen and its batch files as that user, and the host, which
// runs as its own user, may then be unable to rewrite or delete them.
void find_user_findings(Platform& platform, Findings& findings);

}  // namespace sundial
