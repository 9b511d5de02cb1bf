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

// A file system without locks, or a directory this user may enter but
// not read (which Linux will not lock), leaves the run unguarded rather
// than stopping a run that worked before.
bool cannot_lock(DosError code) {
  return code == dos::kFunctionNotSupported || code == dos::kAccessDenied;
}

// Without a display directory there is nothing to guard there, and the
// rebuild reports the missing directory itself.
bool nothing_to_lock(DosError code) {
  return cannot_lock(code) || code == dos::kPathNotFound || code == dos::kFileNotFound ||
         code == dos::kInvalidDrive;
}

}  // namespace

std::uint32_t lock_wait_milliseconds(Platform& platform) {
  for (const std::string& entry : platform.environment())
    if (const auto seconds = wait_from_entry(entry)) return *seconds * 1000;
  return kDefaultLockWaitSeconds * 1000;
}

void lock_run(Platform& platform, std::string_view shared_directory) {
  const std::uint32_t wait = lock_wait_milliseconds(platform);
  const auto own = platform.lock_directory(".", wait);
  check_os_call(platform, cannot_lock(own.error) ? dos::kNoError : own.error);
  const std::uint32_t left = wait - std::min(wait, own.value);
  const auto shared = platform.lock_directory(shared_directory, left);
  check_os_call(platform, nothing_to_lock(shared.error) ? dos::kNoError : shared.error);
}

}  // namespace sundial
