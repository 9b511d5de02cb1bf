/*
 * Adds a note, which leaves the exit status unchanged, when the check runs privileged; otherwise
 * it adds nothing.
 */
#include "check/user_findings.h"

namespace sundial {

void find_user_findings(Platform& platform, Findings& findings) {
  if (!platform.runs_privileged()) return;
  findings.note(
      "this check runs as root (an administrator): start sundial as the host's own user, since "
      "the files a run makes are its user's and the host may not rewrite or delete them");
}

}  // namespace sundial
