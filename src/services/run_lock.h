// Runs that share a directory take turns: each run holds the lock of its
// working directory, and of the display directory it rebuilds, from
// before it reads its settings until it ends, so that one run's batch
// files and screen are never mixed with another's, on one machine or on
// several that share the directories. The lock is on the lock file
// SUNDIAL.LCK in each directory, which stays there between runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace sundial {

inline constexpr std::string_view kLockWaitVariable = "SUNDIAL_LOCK_WAIT";
inline constexpr std::uint32_t kDefaultLockWaitSeconds = 60;
inline constexpr std::uint32_t kLongestLockWaitSeconds = 86400;

// SUNDIAL_LOCK_WAIT in whole seconds (0 to a day); the default when the
// variable is not set or holds anything else.
std::uint32_t lock_wait_milliseconds(Platform& platform);

// Locks the current directory, then shared_directory, waiting at most the
// lock wait for both together: error 70 when it runs out, and 75 for a
// lock file that this user may not open for writing, each with the lock
// file named in its cause. A shared directory that is not there, a
// directory that the system cannot lock, and one that has no lock file
// and may not be given one, are passed over: the run goes on unguarded
// there.
void lock_run(Platform& platform, std::string_view shared_directory);

}  // namespace sundial
