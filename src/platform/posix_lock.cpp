#include "platform/posix_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>

namespace sundial {
namespace {

// Owner and group may read and write it, whatever the umask: the nodes
// of one board share a group. Nobody else may open it, and so nobody
// else can hold even a read lock on it.
constexpr mode_t kLockFileMode = 0660;
// The one byte locked, far past any data: every node locks this byte.
constexpr off_t kLockedByte = 0x7FFFFFFF;
// Another holder is asked again this often.
constexpr std::uint32_t kLockRetryMilliseconds = 5;

template <typename T>
DosResult<T> failure(DosError error) {
  return {T{}, error};
}

// The time waited so far: the sleeps asked for, or the time the steady
// clock saw pass if that is more. A loaded machine stretches each sleep,
// so the count alone would overrun the wait; a clock that a test has
// stopped never moves, so the clock alone would never end it.
class LockWait {
 public:
  std::uint32_t milliseconds() const {
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    const auto measured = static_cast<std::uint64_t>(std::max<std::int64_t>(passed.count(), 0));
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(
        std::max<std::uint64_t>(measured, slept_), std::numeric_limits<std::uint32_t>::max()));
  }
  void sleep(std::uint32_t step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    slept_ += step;
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::uint64_t slept_ = 0;
};

struct flock locked_byte(short type) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = kLockedByte;
  region.l_len = 1;
  return region;
}

bool cannot_lock(int cause) {
  return cause == ENOLCK || cause == EOPNOTSUPP || cause == ENOSYS || cause == EINVAL;
}

bool held_elsewhere(int cause) { return cause == EAGAIN || cause == EACCES; }

// A directory that the user may pass through but not read is still
// searched: O_PATH needs neither.
class OpenDirectory {
 public:
  explicit OpenDirectory(const std::string& path)
      : fd_(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenDirectory() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

DosError opening_failure(int cause) {
  switch (cause) {
    case ENOENT:
    case ENOTDIR: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case EROFS: return dos::kWriteProtected;
    case EACCES:
    case EPERM:
    case ELOOP:  // a link at the name, which is never followed
    case EISDIR:
    case ETXTBSY: return dos::kAccessDenied;
    case EIO: return dos::kGeneralFailure;
    default: return dos::kOtherCause;
  }
}

// A new file is given its mode after the umask has had its say, and the
// directory's group, as a group-shared directory without the set-group
// bit would not give it (refused unless the user is in that group).
void share_with_the_group(int fd, int directory) {
  ::fchmod(fd, kLockFileMode);
  struct stat info;
  if (::fstat(directory, &info) != 0) return;
  // Where it is refused, the user's own group stays, as on any new file.
  if (::fchown(fd, uid_t(-1), info.st_gid) != 0) return;
}

// Open or create, never following a link at the name and never cutting
// the file: another run may hold it this moment.
DosResult<int> open_at(int directory) {
  const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const std::string name(kLockFileName);
  for (;;) {
    const int fd = ::openat(directory, name.c_str(), flags);
    if (fd >= 0) return {fd};
    if (errno == EINTR) continue;
    if (errno != ENOENT) return failure<int>(opening_failure(errno));
    const int made = ::openat(directory, name.c_str(), flags | O_CREAT | O_EXCL, kLockFileMode);
    if (made >= 0) {
      share_with_the_group(made, directory);
      return {made};
    }
    if (errno == EEXIST || errno == EINTR) continue;  // another run made it first
    if (errno == EACCES || errno == EPERM) return failure<int>(dos::kFileNotFound);
    return failure<int>(opening_failure(errno));
  }
}

bool is_plain_file(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

DosResult<int> open_lock_file(const std::string& directory) {
  const OpenDirectory opened(directory);
  if (opened.fd() < 0) return failure<int>(opening_failure(errno));
  const auto file = open_at(opened.fd());
  if (!file.ok() || is_plain_file(file.value)) return file;
  ::close(file.value);
  return failure<int>(dos::kAccessDenied);
}

// The lock belongs to the open file description, not to the process: it
// survives fork and exec, so the interpreter that inherits the descriptor
// holds it too, and it goes with the last descriptor, at the latest when
// the last process that holds one ends, however that happens.
DosResult<std::uint32_t> wait_for_file_lock(int fd, std::uint32_t wait_milliseconds) {
  LockWait wait;
  struct flock region = locked_byte(F_WRLCK);
  while (::fcntl(fd, F_OFD_SETLK, &region) != 0) {
    if (errno == EINTR) continue;
    if (!held_elsewhere(errno))
      return failure<std::uint32_t>(cannot_lock(errno) ? dos::kFunctionNotSupported
                                                       : dos::kGeneralFailure);
    const std::uint32_t waited = wait.milliseconds();
    if (waited >= wait_milliseconds) return {waited, dos::kLockViolation};
    wait.sleep(std::min(kLockRetryMilliseconds, wait_milliseconds - waited));
    region = locked_byte(F_WRLCK);
  }
  return {wait.milliseconds()};
}

bool still_at_its_name(int fd, const std::string& directory) {
  const OpenDirectory opened(directory);
  struct stat locked;
  struct stat named;
  return opened.fd() >= 0 && ::fstat(fd, &locked) == 0 &&
         ::fstatat(opened.fd(), std::string(kLockFileName).c_str(), &named,
                   AT_SYMLINK_NOFOLLOW) == 0 &&
         locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

DosResult<bool> file_lock_held(const std::string& directory) {
  const OpenDirectory opened(directory);
  if (opened.fd() < 0) return failure<bool>(opening_failure(errno));
  const int fd = ::openat(opened.fd(), std::string(kLockFileName).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? DosResult<bool>{false} : failure<bool>(opening_failure(errno));
  struct flock region = locked_byte(F_WRLCK);
  const bool asked = is_plain_file(fd) && ::fcntl(fd, F_OFD_GETLK, &region) == 0;
  ::close(fd);
  if (!asked) return failure<bool>(dos::kFunctionNotSupported);
  return {region.l_type != F_UNLCK};
}

}  // namespace sundial
