/*
 * Adds a warning when the platform reports that new files come out read-only; otherwise it leaves
 * the findings as they are.
 */
#include "check/umask_findings.h"

namespace sundial {

void find_umask_findings(Platform& platform, Findings& findings) {
  if (!platform.new_files_read_only()) return;
  findings.warning(
      "the umask takes the user's write bit from new files: sundial gives the files it makes "
      "that bit back, but check the umask the scheduler starts it with (0022 or 0002 are usual)");
}

}  // namespace sundial
