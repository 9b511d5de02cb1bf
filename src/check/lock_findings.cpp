#include "check/lock_findings.h"

#include <string>

#include "builder/rebuild.h"
#include "services/run_lock.h"
#include "platform/dos_names.h"

namespace sundial {
namespace {

std::string lock_file_in(std::string_view directory) {
  if (directory == ".") return std::string(kLockFileName);
  return std::string(directory) + "\\" + std::string(kLockFileName);
}

bool is_current_directory(Platform& platform, std::string_view directory) {
  const auto current = platform.current_directory();
  return current.ok() && equal_ignoring_case(current.value, directory);
}

}  // namespace

// A lock is never broken for its age: it goes when its holder ends, or
// when the file server drops a client that vanished, so the operator is
// told who must end.
void find_lock_findings(Platform& platform, Findings& findings) {
  const std::uint32_t wait_seconds = lock_wait_milliseconds(platform) / 1000;
  for (const std::string_view directory : {std::string_view("."), kDisplayDirectoryName}) {
    if (directory != "." && is_current_directory(platform, directory)) continue;
    const auto held = platform.directory_lock_held(directory);
    if (!held.ok() || !held.value) continue;
    findings.note("the lock file " + platform.host_name_of(lock_file_in(directory)) +
                  " is held now by another run, on this machine or another that shares the "
                  "directory: sundial waits for it at most " + std::to_string(wait_seconds) +
                  " seconds (SUNDIAL_LOCK_WAIT) and ends with 70 if it is still held then");
  }
}

}  // namespace sundial
