#include "services/run_lock.h"

#include <algorithm>
#include <optional>
#include <string>

#include "services/run_error.h"

namespace sundial {
namespace {

std::optional<std::uint32_t> whole_seconds(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::uint32_t seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + std::uint32_t(c - '0');
  }
  if (seconds > kLongestLockWaitSeconds) return std::nullopt;
  return seconds;
}

std::optional<std::uint32_t> wait_from_entry(std::string_view entry) {
  if (!entry.starts_with(kLockWaitVariable) || entry.size() == kLockWaitVariable.size() ||
      entry[kLockWaitVariable.size()] != '=')
    return std::nullopt;
  return whole_seconds(entry.substr(kLockWaitVariable.size() + 1));
}

// A file system without locks, and a directory that has no lock file
// and may not be given one (as a read-only one), leave the run unguarded
// there rather than stopping a run that worked before: whoever may not
// write the directory cannot be rebuilding it either.
bool cannot_lock(DosError code) {
  return code == dos::kFunctionNotSupported || code == dos::kFileNotFound ||
         code == dos::kWriteProtected;
}

// Without a display directory there is nothing to guard there, and the
// rebuild reports the missing directory itself.
bool nothing_to_lock(DosError code) {
  return cannot_lock(code) || code == dos::kPathNotFound || code == dos::kInvalidDrive;
}

std::string lock_file_of(std::string_view directory) {
  if (directory == ".") return std::string(kLockFileName);
  std::string name(directory);
  if (!name.ends_with('\\')) name += '\\';
  return name + std::string(kLockFileName);
}

// The lock file that kept the run out, or that another user's file
// stands at, is named to the operator: the number alone says neither.
void raise_lock_failure(Platform& platform, std::string_view directory, DosError code) {
  const std::string file = lock_file_of(directory);
  const std::string shown = platform.host_name_of(file);
  if (code == dos::kLockViolation)
    raise_error_because(translate_os_error(code),
                        "the lock file " + shown +
                            " is held by another run, which did not give it up within the"
                            " wait (SUNDIAL_LOCK_WAIT)");
  if (code == dos::kAccessDenied) {
    const std::string owner = platform.owner_name_of(file);
    raise_error_because(translate_os_error(code),
                        "the lock file " + shown +
                            (owner.empty() ? "" : ", which belongs to " + owner + ",") +
                            " may not be opened for writing");
  }
  check_os_call(platform, code);
}

DosResult<std::uint32_t> lock_one(Platform& platform, std::string_view directory,
                                  std::uint32_t wait, bool (*passed_over)(DosError)) {
  const auto locked = platform.lock_directory(directory, wait);
  check_os_call(platform, dos::kNoError);
  if (locked.ok() || passed_over(locked.error)) return {locked.value};
  raise_lock_failure(platform, directory, locked.error);
  return locked;
}

}  // namespace

std::uint32_t lock_wait_milliseconds(Platform& platform) {
  for (const std::string& entry : platform.environment())
    if (const auto seconds = wait_from_entry(entry)) return *seconds * 1000;
  return kDefaultLockWaitSeconds * 1000;
}

void lock_run(Platform& platform, std::string_view shared_directory) {
  const std::uint32_t wait = lock_wait_milliseconds(platform);
  const auto own = lock_one(platform, ".", wait, cannot_lock);
  const std::uint32_t left = wait - std::min(wait, own.value);
  lock_one(platform, shared_directory, left, nothing_to_lock);
}

}  // namespace sundial
