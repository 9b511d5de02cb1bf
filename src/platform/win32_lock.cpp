/*
 * Opens, takes and probes the lock file of a directory. open_lock_file gives a checked handle that
 * the caller must close, wait_for_file_lock takes the lock on it, and still_at_its_name then tells
 * whether others opening the name would meet that same file. The lock belongs to the open handle,
 * so it lasts until that handle is closed. file_lock_held makes its trial on a handle of its own
 * and closes it. Failures travel through GetLastError, which has to be read before another Win32
 * call can change it.
 */
#include "platform/win32_lock.h"

#include <algorithm>
#include <vector>

#include "platform/win32_platform.h"

namespace sundial {
namespace {

// The one byte locked, far past any data: every node locks this byte.
constexpr DWORD kLockedByte = 0x7FFFFFFF;
// Another holder is asked again this often.
constexpr DWORD kLockRetryMilliseconds = 5;
// Without shared writing a second node's opening would fail before it could ask for the lock.
// Shared deletion lets the file be renamed or deleted while open, hence still_at_its_name.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DosError last_failure() {
  const DosError code = dos_error_from_win32(GetLastError());
  return code == dos::kNoError ? dos::kOtherCause : code;
}

std::string lock_file_path(const std::string& directory) {
  std::string path = directory;
  // "C:" gets no backslash, since "C:\" would mean the root instead of the drive's current
  // directory.
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':')
    path += '\\';
  return path + std::string(kLockFileName);
}

bool is_directory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // for a directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool entry_exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A link at the name is opened as itself (and refused), never followed.
HANDLE open_at_name(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool is_plain_file(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(file, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
         GetFileType(file) == FILE_TYPE_DISK;
}

// Where the opening is refused, an existing file is one the user may not
// open for writing; a missing one is one the directory may not be given.
DosError opening_failure(const std::string& path) {
  // Kept at once, because entry_exists makes a call that can change the last error.
  const DWORD cause = GetLastError();
  if (cause == ERROR_WRITE_PROTECT) return dos::kWriteProtected;
  if (cause == ERROR_ACCESS_DENIED || cause == ERROR_SHARING_VIOLATION)
    return entry_exists(path) ? dos::kAccessDenied : dos::kFileNotFound;
  // last_failure reads the cause from GetLastError, so it is put back first.
  SetLastError(cause);
  return last_failure();
}

// Locking and unlocking must name exactly the same range, so both take it from here.
OVERLAPPED locked_byte() {
  OVERLAPPED region{};
  region.Offset = kLockedByte;
  return region;
}

bool try_lock(HANDLE file) {
  OVERLAPPED region = locked_byte();
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region);
}

bool held_elsewhere(DWORD cause) {
  return cause == ERROR_LOCK_VIOLATION || cause == ERROR_IO_PENDING;
}

DosError lock_failure(DWORD cause) {
  return cause == ERROR_NOT_SUPPORTED || cause == ERROR_INVALID_FUNCTION
             ? dos::kFunctionNotSupported
             : dos::kGeneralFailure;
}

}  // namespace

DosResult<HANDLE> open_lock_file(const std::string& directory) {
  if (!is_directory(directory)) return {nullptr, dos::kPathNotFound};
  const std::string path = lock_file_path(directory);
  const HANDLE file = open_at_name(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return {nullptr, opening_failure(path)};
  if (is_plain_file(file)) return {file, dos::kNoError};
  CloseHandle(file);
  return {nullptr, dos::kAccessDenied};
}

DosResult<std::uint32_t> wait_for_file_lock(HANDLE file, std::uint32_t wait_milliseconds) {
  const ULONGLONG start = GetTickCount64();
  const auto waited = [start] {
    // Capped, so that a very long wait cannot wrap round to a small number.
    return static_cast<std::uint32_t>(std::min<ULONGLONG>(GetTickCount64() - start, UINT32_MAX));
  };
  // The lock is tried before the time is looked at, so a wait of 0 still makes one attempt.
  while (!try_lock(file)) {
    const DWORD cause = GetLastError();
    if (!held_elsewhere(cause)) return {waited(), lock_failure(cause)};
    if (waited() >= wait_milliseconds) return {waited(), dos::kLockViolation};
    // Sleeps no longer than what is left: with a wait of 12 and 10 passed, 2 instead of 5. If the
    // limit passes between the two readings, the unsigned difference wraps to a huge number and
    // the minimum is still 5.
    Sleep(std::min<DWORD>(kLockRetryMilliseconds, wait_milliseconds - waited()));
  }
  return {waited(), dos::kNoError};
}

std::pair<DWORD, std::uint64_t> identity_of(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return {0, 0};
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool still_at_its_name(HANDLE file, const std::string& directory) {
  // Access 0 is enough to read the identity, and OPEN_EXISTING keeps the check from making a new
  // file at the name.
  const HANDLE named = open_at_name(lock_file_path(directory), 0, OPEN_EXISTING);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = identity_of(named) == identity_of(file);
  CloseHandle(named);
  return same;
}

// A lock that this process holds through another handle reads as held too, since the trial uses a
// new handle.
DosResult<bool> file_lock_held(const std::string& directory) {
  if (!is_directory(directory)) return {false, dos::kPathNotFound};
  const std::string path = lock_file_path(directory);
  const HANDLE file = open_at_name(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD cause = GetLastError();
    if (cause == ERROR_FILE_NOT_FOUND) return {false, dos::kNoError};
    SetLastError(cause);
    return {false, last_failure()};
  }
  DosResult<bool> held{false, dos::kNoError};
  if (!is_plain_file(file)) {
    held.error = dos::kAccessDenied;
  } else if (try_lock(file)) {
    OVERLAPPED region = locked_byte();
    // Unlocked explicitly, as Windows may take a while to release a lock left to the closing of
    // its handle.
    UnlockFileEx(file, 0, 1, 0, &region);
  } else if (held_elsewhere(GetLastError())) {
    held.value = true;
  } else {
    held.error = lock_failure(GetLastError());
  }
  CloseHandle(file);
  return held;
}

std::string owner_of(const std::string& path) {
  DWORD size = 0;
  // This call is meant to fail: with no buffer it only gives the size needed.
  GetFileSecurityA(path.c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<std::uint8_t> descriptor(size);
  if (!GetFileSecurityA(path.c_str(), OWNER_SECURITY_INFORMATION, descriptor.data(), size, &size))
    return {};
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  // owner points into descriptor, which must therefore live until the lookup is done.
  if (!GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) || owner == nullptr)
    return {};
  char name[256];
  char domain[256];
  DWORD name_size = sizeof name;
  DWORD domain_size = sizeof domain;
  SID_NAME_USE use;
  if (!LookupAccountSidA(nullptr, owner, name, &name_size, domain, &domain_size, &use)) return {};
  // After a successful lookup domain_size counts the characters without the final null, so 0 means
  // no domain and the name stands alone.
  return domain_size > 0 ? std::string(domain) + "\\" + name : std::string(name);
}

}  // namespace sundial
