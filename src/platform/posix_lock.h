// The run lock on a POSIX host: an exclusive open file description lock
// on one byte of SUNDIAL.LCK in the locked directory. The byte lies far
// past any data, and a lock of that kind is what the CIFS and NFS
// clients carry to the file server, where Windows nodes' LockFileEx
// meets it; a lock on the directory itself never leaves the machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace sundial {

// The open lock file of the host directory, created (mode 0660, the
// directory's group where the user may give it) when missing and never
// cut. kFileNotFound when there is none and none may be made there,
// kWriteProtected on a read-only file system, kAccessDenied when the
// file there may not be opened for writing or is no plain file.
DosResult<int> open_lock_file(const std::string& directory);

// Locks the open lock file, asking again until wait_milliseconds have
// passed (then kLockViolation); gives the milliseconds waited.
// kFunctionNotSupported where the file system keeps no such locks.
DosResult<std::uint32_t> wait_for_file_lock(int fd, std::uint32_t wait_milliseconds);

// Whether the locked file is still the one at its name in the directory:
// a file deleted or replaced meanwhile is a lock that nobody else meets.
bool still_at_its_name(int fd, const std::string& directory);

// Whether anyone holds the lock of the directory now, asked without
// taking it; false when there is no lock file. kAccessDenied when this
// user may not open the file to ask.
DosResult<bool> file_lock_held(const std::string& directory);

}  // namespace sundial
