// The run lock on Windows: an exclusive lock (LockFileEx) on one byte of
// SUNDIAL.LCK in the locked directory, far past any data. The file
// server keeps it for every client, so Windows nodes meet each other and
// the Linux nodes' open file description locks on the same byte; a named
// mutex, which this replaces, lived on one machine only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace sundial {

// The open lock file of the directory (a Windows path), created when
// missing and never cut, never through a link at its name. The codes as
// lock_directory gives them: kPathNotFound, kFileNotFound (none there
// and none may be made), kWriteProtected, kAccessDenied.
DosResult<HANDLE> open_lock_file(const std::string& directory);

// Locks the open lock file, trying again until wait_milliseconds have
// passed (then kLockViolation); gives the milliseconds waited.
DosResult<std::uint32_t> wait_for_file_lock(HANDLE file, std::uint32_t wait_milliseconds);

// The volume and file index of an open file, to tell one file from another.
std::pair<DWORD, std::uint64_t> identity_of(HANDLE file);

// Whether the locked file is still the one at its name in the directory.
bool still_at_its_name(HANDLE file, const std::string& directory);

// Whether another process holds the directory's lock now: a lock tried
// and given back at once, never waited for; false without a lock file.
DosResult<bool> file_lock_held(const std::string& directory);

// The owner of the file as DOMAIN\name, "" where it cannot be told.
std::string owner_of(const std::string& path);

}  // namespace sundial
