/*
 * Asks the platform whether every user may create files in the display directory and, if so, adds
 * one warning to the caller's findings.
 */
#include "check/shared_directory_findings.h"

#include <string>

#include "builder/rebuild.h"

namespace sundial {

void find_shared_directory_findings(Platform& platform, Findings& findings) {
  const auto open = platform.open_to_every_user(kDisplayDirectoryName);
  // A query that fails adds no finding, just as a closed directory adds none.
  if (!open.ok() || !open.value) return;
  findings.warning(std::string(kDisplayDirectoryName) +
                   " lets every user create files in it: another user may put a file at the "
                   "screen's name while the run replaces it, and the run then ends with 53 "
                   "without a new screen; let only the host's user and group write it");
}

}  // namespace sundial
