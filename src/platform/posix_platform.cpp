#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <thread>

#include "platform/command_tail.h"
#include "platform/posix_child.h"
#include "platform/posix_lock.h"

extern char** environ;

namespace sundial {
namespace {

constexpr std::string_view kNullDevice = "/dev/null";
constexpr std::string_view kTerminalDevice = "/dev/tty";
constexpr std::string_view kClearScreen = "\x1b[0;37;40m\x1b[2J\x1b[H";
constexpr std::string_view kReportLineStart = "\x1b[0;37;40m\r\n";
constexpr std::string_view kTerminalColours = "\x1b[0m";
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

DosError dos_error_from(int cause, DosError not_found = dos::kFileNotFound) {
  switch (cause) {
    case ENOENT: return not_found;
    case ENOTDIR:
    case ENAMETOOLONG: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return dos::kAccessDenied;
    case EBADF: return dos::kInvalidHandle;
    case ENOMEM:
    case EAGAIN: return dos::kNotEnoughMemory;  // no process to be had, as fork says
    case E2BIG: return dos::kInvalidEnvironment;
    case ENOEXEC: return dos::kInvalidFormat;
    case EXDEV: return dos::kNotSameDevice;
    case EEXIST: return dos::kFileExists;
    case EROFS: return dos::kWriteProtected;
    case EIO: return dos::kGeneralFailure;
    case EBUSY:
    case ETXTBSY: return dos::kSharingViolation;
    default: return dos::kOtherCause;
  }
}

// MS-DOS has no "disk full" error for writes: the caller sees the count.
bool is_disk_full(int cause) {
  return cause == ENOSPC || cause == EFBIG || cause == EDQUOT;
}

template <typename T>
DosResult<T> failure(DosError error) {
  return {T{}, error};
}

// Appended in place: g++ 12 at -O3 warns falsely (-Wrestrict) about the
// temporaries of "/" + std::string(entry).
std::string join(const std::string& directory, std::string_view entry) {
  std::string path = directory;
  if (path != "/") path += '/';
  path += entry;
  return path;
}

bool entry_exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Root ignores permissions, so the mode bits decide, as the MS-DOS
// read-only attribute would.
bool is_read_only(mode_t mode) { return S_ISREG(mode) && (mode & kAnyWriteBit) == 0; }
bool is_read_only(const struct stat& info) { return is_read_only(info.st_mode); }

bool contains(const std::string& root, const std::string& path) {
  if (root == "/" || path == root) return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

std::string host_current_directory() {
  char* found = ::getcwd(nullptr, 0);
  if (found == nullptr) return {};
  std::string result(found);
  std::free(found);
  return result;
}

std::string canonical_directory(const char* given) {
  char* found = ::realpath(given, nullptr);
  if (found == nullptr) return given;
  std::string result(found);
  std::free(found);
  return result;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryStream = std::unique_ptr<DIR, DirectoryCloser>;

// The entries of a directory without "." and "..", sorted so that every
// search sees the same order.
DosResult<std::vector<std::string>> list_directory(const std::string& path) {
  DirectoryStream stream(::opendir(path.c_str()));
  if (!stream) return failure<std::vector<std::string>>(
      dos_error_from(errno, dos::kPathNotFound));
  std::vector<std::string> entries;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.emplace_back(name);
  }
  std::sort(entries.begin(), entries.end());
  return {std::move(entries)};
}

// An entry as lstat sees it: a link is not followed.
std::optional<struct stat> look_at(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

// What an entry seen by lstat leads to is a directory: a link's target is
// looked at, anything else is what was seen.
bool leads_to_directory(const std::string& path, const struct stat& seen) {
  return S_ISLNK(seen.st_mode) ? is_directory(path) : S_ISDIR(seen.st_mode);
}

// An entry found in a directory, and what lstat saw there, which the
// walk's checks of the same entry go by.
struct FoundEntry {
  std::string name;
  struct stat seen;
};

// An entry of that exact name first; otherwise, of those that differ only
// in case (in sorted order), the first directory, else the first file.
// MS-DOS has one entry per name: where the host keeps a directory and a
// file whose names differ only in case, a path through the name needs the
// directory, and so the name means the directory wherever it stands, and
// the file is never taken for it (and replaced by a move). A name read
// from the directory earlier that is gone now is passed over.
std::optional<FoundEntry> find_entry(DirectoryListings& listings, const std::string& directory,
                                     const std::string& part) {
  if (const auto seen = look_at(join(directory, part))) return FoundEntry{part, *seen};
  std::optional<FoundEntry> file;
  for (const auto& entry : listings.of(directory)) {
    if (!equal_ignoring_case(entry, part)) continue;
    const std::string path = join(directory, entry);
    const auto seen = look_at(path);
    if (!seen) continue;
    if (leads_to_directory(path, *seen)) return FoundEntry{entry, *seen};
    if (!file) file = FoundEntry{entry, *seen};
  }
  return file;
}

std::string device_path(std::string_view part) {
  return std::string(equal_ignoring_case(device_base(part), "CON") ? kTerminalDevice
                                                                     : kNullDevice);
}

struct SearchMatch {
  std::string name;
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
};

std::uint8_t entry_attributes(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return attr::kDirectory;
  if (S_ISCHR(info.st_mode)) return attr::kSystem | attr::kDevice;
  if (!S_ISREG(info.st_mode)) return attr::kSystem | attr::kNotAFile;
  return is_read_only(info) ? attr::kReadOnly : 0;
}

// stat never opens the entry, so a fifo is looked at without waiting.
SearchMatch entry_match(const std::string& path, const std::string& entry) {
  const std::uint8_t hidden = (!entry.empty() && entry.front() == '.') ? attr::kHidden : 0;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0)
    return {entry, std::uint8_t(hidden | attr::kSystem | attr::kNotAFile), 0};
  const std::uint64_t size = S_ISREG(info.st_mode) ? std::uint64_t(info.st_size) : 0;
  return {entry, std::uint8_t(hidden | entry_attributes(info)), size};
}

// Entries with any of these bits are found only when the search asks for
// every one of them.
bool search_admits(std::uint8_t entry, std::uint8_t wanted) {
  constexpr std::uint8_t kSpecial = attr::kHidden | attr::kSystem | attr::kDirectory;
  return (entry & kSpecial & ~wanted) == 0;
}

struct SearchState {
  std::vector<SearchMatch> matches;
  std::size_t next = 0;
};

DosError take_next_match(DirectorySearch& search) {
  auto state = std::static_pointer_cast<SearchState>(search.state);
  if (!state || state->next >= state->matches.size()) return dos::kNoMoreFiles;
  const auto& match = state->matches[state->next++];
  search.name = match.name;
  search.attributes = match.attributes;
  search.size = match.size;
  return dos::kNoError;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// A FIFO or a socket waits for whoever is at the other end, who may
// never come: it is no file to read or append to.
bool is_stream_node(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode); }

bool names_stream_node(int directory, const std::string& path) {
  struct stat info;
  return ::fstatat(directory, path.c_str(), &info, 0) == 0 && is_stream_node(info.st_mode);
}

// Opened without blocking and looked at before anything is read: a FIFO
// or a socket is refused, anything else switched back to ordinary
// blocking transfers. A socket, and a FIFO with no reader, fail the
// opening itself. Relative to the directory descriptor given, with
// O_NOFOLLOW a link found at the name is a name that changed. What fstat
// saw of the opened file is given in seen, where asked for.
DosResult<FileHandle> open_without_waiting(const std::string& path, int flags,
                                           int directory = AT_FDCWD,
                                           struct stat* seen = nullptr) {
  const int fd =
      ::openat(directory, path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    const int cause = errno;
    if (cause == ELOOP && (flags & O_NOFOLLOW)) return failure<FileHandle>(dos::kNameChanged);
    return failure<FileHandle>(names_stream_node(directory, path) ? dos::kAccessDenied
                                                                  : dos_error_from(cause));
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || is_stream_node(info.st_mode)) {
    ::close(fd);
    return failure<FileHandle>(dos::kAccessDenied);
  }
  // F_SETFL takes only the status flags (O_APPEND, O_NONBLOCK ...) of
  // what it is given: those of the opening, less O_NONBLOCK.
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (seen != nullptr) *seen = info;
  return {fd};
}

// MS-DOS gives a file it creates normal attributes: never read-only.
// The umask, or a default ACL, may take the owner's write bit away, and
// then the run could not delete its own batch file when done with it; so
// the bit is given back. The group and others get what the umask gives.
void give_owner_write(int fd, const struct stat& made) {
  if ((made.st_mode & S_IWUSR) == 0) ::fchmod(fd, (made.st_mode & 07777) | S_IWUSR);
}

// Another process may create or delete the name between two tries.
constexpr int kCreationTries = 8;

// With O_CREAT the file is first made with O_EXCL, so that it is known
// whether this opening made it; a file already there is opened as it is.
// What fstat saw of the opened file is given in seen.
DosResult<FileHandle> open_creating(const std::string& path, int flags, bool& created,
                                    int directory, struct stat& seen) {
  created = false;
  if ((flags & O_CREAT) == 0) return open_without_waiting(path, flags, directory, &seen);
  DosResult<FileHandle> opened = failure<FileHandle>(dos::kAccessDenied);
  for (int i = 0; i < kCreationTries; ++i) {
    opened = open_without_waiting(path, flags | O_EXCL, directory, &seen);
    created = opened.ok();
    if (created) give_owner_write(opened.value, seen);
    if (opened.error != dos::kFileExists || (flags & O_EXCL)) return opened;
    opened = open_without_waiting(path, flags & ~O_CREAT, directory, &seen);
    if (opened.error != dos::kFileNotFound) return opened;
  }
  return opened;
}

// Where an open descriptor lies, as the kernel names it; "" where it
// cannot say (no /proc).
std::string path_of_descriptor(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
  return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

bool lies_outside(const std::string& root, int fd) {
  const std::string where = path_of_descriptor(fd);
  return !root.empty() && !where.empty() && where.front() == '/' && !contains(root, where);
}

bool is_identity(const struct stat& info, std::uint64_t device, std::uint64_t inode) {
  return info.st_dev == device && info.st_ino == inode;
}

// The directory that holds a checked name, opened, and only while it
// still lies in the name's drive: the *at() calls that act on the name do
// so there and nowhere else. A name on no drive, or with no entry of its
// own, is acted on by its path.
class CheckedDirectory {
 public:
  explicit CheckedDirectory(const HostName& name) : entry_(name.entry) {
    if (name.root.empty() || name.entry.empty()) {
      entry_ = name.path;
      return;
    }
    fd_ = ::open(name.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) error_ = dos_error_from(errno, dos::kPathNotFound);
    else if (lies_outside(name.root, fd_)) error_ = dos::kNameChanged;
  }
  ~CheckedDirectory() {
    if (fd_ >= 0) ::close(fd_);
  }
  CheckedDirectory(const CheckedDirectory&) = delete;
  CheckedDirectory& operator=(const CheckedDirectory&) = delete;

  DosError error() const { return error_; }
  int fd() const { return fd_ >= 0 ? fd_ : AT_FDCWD; }
  // The name to give the *at() call: the entry, or the whole path.
  const std::string& entry() const { return entry_; }

 private:
  int fd_ = -1;
  std::string entry_;
  DosError error_ = dos::kNoError;
};

DosError unlink_checked(const HostName& name) {
  const CheckedDirectory directory(name);
  if (directory.error()) return directory.error();
  if (::unlinkat(directory.fd(), directory.entry().c_str(), 0) != 0) return dos_error_from(errno);
  return dos::kNoError;
}

// The new name as given (new_entry) in the directory checked for it.
DosError rename_checked(const HostName& from, const HostName& to, const std::string& new_entry) {
  const CheckedDirectory source(from);
  if (source.error()) return source.error();
  HostName target = to;
  target.entry = new_entry;
  target.path = join(to.directory, new_entry);
  const CheckedDirectory destination(target);
  if (destination.error()) return destination.error();
  if (::renameat(source.fd(), source.entry().c_str(), destination.fd(),
                 destination.entry().c_str()) != 0)
    return dos_error_from(errno);
  return dos::kNoError;
}

DosError start_failure(int cause, const std::string& program) {
  if (cause != ENOENT) return dos_error_from(cause);
  const auto slash = program.rfind('/');
  const auto directory = slash == 0 ? "/" : program.substr(0, slash);
  return is_directory(directory) ? dos::kFileNotFound : dos::kPathNotFound;
}

std::vector<char*> argument_vector(const std::string& program,
                                   const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

DosError run_and_wait(const std::string& program, const std::vector<std::string>& arguments,
                      std::span<const int> inherited) {
  const auto argv = argument_vector(program, arguments);
  const ProgramRun run = run_program_passing_signals(program.c_str(), argv.data(), inherited);
  if (run.cause == 0) return dos::kNoError;
  return run.started_exec ? start_failure(run.cause, program) : dos_error_from(run.cause);
}

// What the name led to when it was checked, or what it leads to now where
// the check could not tell.
DosResult<mode_t> target_mode(const HostName& name) {
  if (name.identity_known) return {static_cast<mode_t>(name.mode)};
  struct stat info;
  if (::stat(name.path.c_str(), &info) != 0) return failure<mode_t>(dos_error_from(errno));
  return {info.st_mode};
}

// A directory, a FIFO or a socket is never a file, and a read-only file
// refuses writing.
DosError check_writable(const HostName& name, bool for_writing) {
  if (name.dos_device) return dos::kNoError;
  const auto mode = target_mode(name);
  if (!mode.ok()) return mode.error;
  if (S_ISDIR(mode.value) || is_stream_node(mode.value)) return dos::kAccessDenied;
  return for_writing && is_read_only(mode.value) ? dos::kAccessDenied : dos::kNoError;
}

bool same_node(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The same file at the end of any links.
bool lead_to_one_file(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool is_link(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Two names that lead to one file, one of them through a link: renaming
// the link onto the file would leave a link to itself. Only a link ever
// goes, so the file keeps its bytes under the new name.
DosError leave_one_name(const HostName& from, const HostName& to) {
  if (!is_link(from.path)) return rename_checked(from, to, to.entry);
  return unlink_checked(from);
}

// A small system file whole, read without the C++ streams, which would
// bring their locale machinery into every program; empty when unreadable.
std::string system_file_text(const char* path) {
  std::string text;
  const int file = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file < 0) return text;
  char block[4096];
  for (ssize_t got; (got = ::read(file, block, sizeof block)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  ::close(file);
  return text;
}

// The umask is read from the kernel's status of the process, which
// leaves it as it is; where that cannot be read, by setting it and
// putting it back at once.
mode_t current_umask() {
  const std::string status = system_file_text("/proc/self/status");
  if (const auto line = status.find("\nUmask:"); line != std::string::npos)
    return static_cast<mode_t>(std::strtoul(status.c_str() + line + 7, nullptr, 8));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// What a file created now gets for its mode: what the umask leaves of
// 0666, with the owner's write bit given back (give_owner_write).
mode_t new_file_mode() { return (0666 & ~current_umask()) | S_IWUSR; }

bool has_attribute(const std::string& path, const char* name) {
  return ::lgetxattr(path.c_str(), name, nullptr, 0) >= 0;
}

// A copy made in the directory would be a new file of this user, with
// one name, the directory's group where the directory hands its group on
// (else the user's), the mode a new file gets, and no access list of its
// own (none is inherited where the directory has no default one): the
// file must be all of that already to arrive by a rename instead.
bool arrives_as_a_copy(const HostName& file, const std::string& directory) {
  struct stat source, into;
  if (::lstat(file.path.c_str(), &source) != 0 || ::stat(directory.c_str(), &into) != 0)
    return false;
  const gid_t group = (into.st_mode & S_ISGID) ? into.st_gid : ::getegid();
  return S_ISREG(source.st_mode) && S_ISDIR(into.st_mode) && source.st_dev == into.st_dev &&
         is_identity(source, file.device, file.inode) && source.st_nlink == 1 &&
         source.st_uid == ::geteuid() && source.st_gid == group &&
         (source.st_mode & 07777) == new_file_mode() &&
         !has_attribute(file.path, "system.posix_acl_access") &&
         !has_attribute(directory, "system.posix_acl_default");
}

// The entry is still the file checked, and the new name is still free:
// a rename that would replace anything fails instead.
bool rename_without_replacing(const HostName& from, const HostName& to) {
  const CheckedDirectory source(from);
  const CheckedDirectory destination(to);
  if (source.error() || destination.error()) return false;
  struct stat still;
  if (::fstatat(source.fd(), source.entry().c_str(), &still, AT_SYMLINK_NOFOLLOW) != 0 ||
      !is_identity(still, from.device, from.inode))
    return false;
  return ::renameat2(source.fd(), source.entry().c_str(), destination.fd(),
                     destination.entry().c_str(), RENAME_NOREPLACE) == 0;
}

SearchState matching_entries(const std::string& directory,
                             const std::vector<std::string>& entries,
                             std::string_view pattern, std::uint8_t attributes) {
  SearchState state;
  for (const auto& entry : entries) {
    if (!wildcard_match(pattern, entry)) continue;
    SearchMatch match = entry_match(join(directory, entry), entry);
    if (search_admits(match.attributes, attributes)) state.matches.push_back(std::move(match));
  }
  return state;
}

// A name's text ends at its first NUL byte, as an MS-DOS name does; the
// host would otherwise cut it there after the walk had checked more.
std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The host directories below the root (trail's only element) down to
// here, which lies inside it.
void descend_to(Trail& trail, std::string_view here) {
  here.remove_prefix(std::min(trail.front().size(), here.size()));
  std::size_t start = 0;
  while (start < here.size()) {
    const auto end = std::min(here.find('/', start), here.size());
    if (end > start) trail.push_back(join(trail.back(), here.substr(start, end - start)));
    start = end + 1;
  }
}

// The trail starts at a canonical root and every entry added to it lies
// inside the one before, so only a symbolic link can lead elsewhere: it is
// followed when its target lies inside the root, refused when it leads out
// of it, and taken as missing when it leads nowhere (it is never created
// through, which could make a file anywhere).
DosError link_refusal(const std::string& root, const std::string& path,
                      const struct stat& seen) {
  if (!S_ISLNK(seen.st_mode)) return dos::kNoError;
  char* target = ::realpath(path.c_str(), nullptr);
  if (target == nullptr) return dos::kFileNotFound;
  const bool inside = contains(root, target);
  std::free(target);
  return inside ? dos::kNoError : dos::kAccessDenied;
}

// The drive's root and the file at the end of the name (through a link,
// its target), for the opening to compare with what it opens.
void note_what_was_checked(const std::string& root, HostName& name, const struct stat& seen) {
  name.root = root;
  if (!name.exists) return;
  name.through_link = S_ISLNK(seen.st_mode);
  struct stat target = seen;
  if (name.through_link && ::stat(name.path.c_str(), &target) != 0) return;
  name.identity_known = true;
  name.device = target.st_dev;
  name.inode = target.st_ino;
  name.mode = target.st_mode;
}

// One part of a name from where the trail stands: "." stays, ".." goes
// back one directory but never above the root (the host directory above a
// drive is not part of it, as on MS-DOS), any other part must be a
// directory here.
DosError step_into(Trail& trail, const std::string& part, DirectoryListings& listings) {
  if (part == ".") return dos::kNoError;
  if (part == "..") {
    if (trail.size() == 1) return dos::kPathNotFound;
    trail.pop_back();
    return dos::kNoError;
  }
  const auto entry = find_entry(listings, trail.back(), part);
  if (!entry) return dos::kPathNotFound;
  const std::string path = join(trail.back(), entry->name);
  if (!leads_to_directory(path, entry->seen) || link_refusal(trail.front(), path, entry->seen))
    return dos::kPathNotFound;
  trail.push_back(path);
  return dos::kNoError;
}

bool same_node(int fd, const struct stat& other) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && info.st_dev == other.st_dev && info.st_ino == other.st_ino;
}

// The user's name in the password file, "uid N" when it has none.
std::string name_of_user(uid_t uid) {
  const std::string user = std::to_string(uid);
  const std::string passwords = system_file_text("/etc/passwd");
  for (std::size_t start = 0; start < passwords.size();) {
    const auto end = std::min(passwords.find('\n', start), passwords.size());
    const std::string_view line(passwords.data() + start, end - start);
    start = end + 1;
    const auto first = line.find(':');
    const auto second = line.find(':', first + 1);
    const auto third = line.find(':', second + 1);
    if (third != std::string_view::npos && line.substr(second + 1, third - second - 1) == user)
      return std::string(line.substr(0, first));
  }
  return "uid " + user;
}

// A scope that starts a program, or changes a directory it cannot name,
// reads every directory's names afresh, before and after it.
class FreshListingsWithin {
 public:
  explicit FreshListingsWithin(DirectoryListings& listings) : listings_(listings) {
    listings_.forget();
  }
  ~FreshListingsWithin() { listings_.forget(); }
  FreshListingsWithin(const FreshListingsWithin&) = delete;
  FreshListingsWithin& operator=(const FreshListingsWithin&) = delete;

 private:
  DirectoryListings& listings_;
};

// A scope that changes the names in the directories it is given: their
// names, and those of every directory below them, are read afresh after
// it.
class ChangedDirectories {
 public:
  explicit ChangedDirectories(DirectoryListings& listings) : listings_(listings) {}
  ~ChangedDirectories() {
    for (const auto& directory : directories_) listings_.forget_within(directory);
  }
  ChangedDirectories(const ChangedDirectories&) = delete;
  ChangedDirectories& operator=(const ChangedDirectories&) = delete;

  void add(const HostName& name) { directories_.push_back(name.directory); }
  void add(const std::string& directory) { directories_.push_back(directory); }

 private:
  DirectoryListings& listings_;
  std::vector<std::string> directories_;
};

}  // namespace

void DirectoryListings::forget_within(const std::string& directory) {
  const std::string below = directory.ends_with('/') ? directory : directory + '/';
  listings_.erase(directory);
  auto it = listings_.lower_bound(below);
  while (it != listings_.end() && it->first.starts_with(below)) it = listings_.erase(it);
}

const std::vector<std::string>& DirectoryListings::of(const std::string& directory) {
  static const std::vector<std::string> kNone;
  if (const auto known = listings_.find(directory); known != listings_.end()) return known->second;
  afresh(directory);
  const auto listed = listings_.find(directory);
  return listed != listings_.end() ? listed->second : kNone;
}

DosResult<std::vector<std::string>> DirectoryListings::afresh(const std::string& directory) {
  auto listed = list_directory(directory);
  if (listed.ok()) listings_.insert_or_assign(directory, listed.value);
  else listings_.erase(directory);
  return listed;
}

DriveTable::DriveTable() {
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string variable = std::string("DOS_DRIVE_") + drive;
    const char* value = std::getenv(variable.c_str());
    if (value != nullptr && *value != '\0') roots_[drive] = canonical_directory(value);
  }
}

std::optional<std::string> DriveTable::root_of(char drive) const {
  const auto found = roots_.find(drive);
  if (found == roots_.end()) return std::nullopt;
  return found->second;
}

// The deepest drive wins when one drive's directory lies inside another's.
char DriveTable::drive_holding(const std::string& here) const {
  char best = 0;
  std::size_t best_length = 0;
  for (const auto& [drive, root] : roots_) {
    if (contains(root, here) && (best == 0 || root.size() > best_length)) {
      best = drive;
      best_length = root.size();
    }
  }
  return best;
}

PosixPlatform::~PosixPlatform() {
  if (terminal_fd_ >= 0) ::close(terminal_fd_);
  unlock_directories();
}

// A current directory on no drive is the root of the names taken from
// it: they reach below it and nowhere else.
DosResult<Trail> PosixPlatform::start_trail(const DosName& name, char& drive) const {
  const std::string here = host_current_directory();
  const char current = drives_.drive_holding(here);
  drive = name.drive != 0 ? name.drive : current != 0 ? current : name.rooted ? 'C' : 0;
  const bool from_current = !name.rooted && drive == current;
  if (from_current && here.empty()) return failure<Trail>(dos::kPathNotFound);
  if (drive == 0) return {Trail{here}};
  const auto root = drives_.root_of(drive);
  if (!root) {
    missing_drive_ = drive;
    return failure<Trail>(dos::kInvalidDrive);
  }
  Trail trail{*root};
  if (from_current) descend_to(trail, here);
  return {std::move(trail)};
}

// Every directory of the name must be there: a missing one, or a file
// where a directory should be, is path-not-found.
DosResult<Trail> PosixPlatform::walk_directories(const DosName& name, char& drive) const {
  auto trail = start_trail(name, drive);
  for (std::size_t i = 0; trail.ok() && i + 1 < name.parts.size(); ++i)
    if (const auto error = step_into(trail.value, name.parts[i], listings_))
      return failure<Trail>(error);
  return trail;
}

// The MS-DOS devices exist in every directory, whatever is on the disk.
// A name whose last part is "." or ".." names a directory, as a root does:
// it has no entry of its own.
DosResult<HostName> PosixPlatform::resolve(std::string_view text, Look look) const {
  const DosName name = parse_dos_name(up_to_nul(text));
  HostName result;
  auto trail = walk_directories(name, result.drive);
  if (!trail.ok()) return failure<HostName>(trail.error);
  const std::string last = name.parts.empty() ? "." : name.parts.back();
  if (last == "." || last == "..") {
    if (const auto error = step_into(trail.value, last, listings_)) return failure<HostName>(error);
    result.directory = result.path = trail.value.back();
    result.exists = true;
    return {result};
  }
  result.directory = trail.value.back();
  result.entry = last;
  result.dos_device = is_dos_device_name(result.entry);
  if (look == Look::kNamesNow) listings_.forget(result.directory);
  if (result.dos_device) {
    result.exists = true;
    result.path = device_path(result.entry);
    return {result};
  }
  const auto entry = find_entry(listings_, result.directory, result.entry);
  result.exists = entry.has_value();
  if (entry) result.entry = entry->name;
  result.path = join(result.directory, result.entry);
  if (!entry) {
    result.root = trail.value.front();
    return {result};
  }
  if (const auto refused = link_refusal(trail.value.front(), result.path, entry->seen))
    return failure<HostName>(refused);
  note_what_was_checked(trail.value.front(), result, entry->seen);
  return {result};
}

DosResult<HostName> PosixPlatform::resolve_existing(std::string_view text, Look look) const {
  auto result = resolve(text, look);
  if (result.ok() && !result.value.exists) return failure<HostName>(dos::kFileNotFound);
  return result;
}

DosResult<FileHandle> PosixPlatform::open_host(const HostName& name, int flags) {
  if (name.dos_device || name.entry.empty() || name.root.empty()) {
    bool created = false;
    struct stat seen;
    const auto opened = open_creating(name.path, flags, created, AT_FDCWD, seen);
    if (!opened.ok() && name.dos_device && name.path == kTerminalDevice)
      return open_without_waiting(std::string(kNullDevice), flags);
    return opened;
  }
  return open_checked(name, flags);
}

// The file the checks saw, and nothing else: its directory is opened and
// must still lie in the drive; the last part is opened in it without
// following a link, unless it was a link that the checks followed (then
// its target, which must still lie in the drive); and a file that was
// there must be the very file that was checked. Anything else is a name
// that changed under the run, and whatever was opened is closed unused.
DosResult<FileHandle> PosixPlatform::open_checked(const HostName& name, int flags) {
  const int directory = ::open(name.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return failure<FileHandle>(dos_error_from(errno, dos::kPathNotFound));
  if (lies_outside(name.root, directory)) {
    ::close(directory);
    return failure<FileHandle>(dos::kNameChanged);
  }
  bool created = false;
  struct stat seen;
  const auto opened =
      name.through_link
          ? open_creating(name.path, flags & ~O_CREAT, created, AT_FDCWD, seen)
          : open_creating(name.entry, flags | O_NOFOLLOW, created, directory, seen);
  ::close(directory);
  if (!opened.ok()) return opened;
  const bool same = created || !name.identity_known || is_identity(seen, name.device, name.inode);
  if (same && !lies_outside(name.root, opened.value)) return opened;
  ::close(opened.value);
  return failure<FileHandle>(dos::kNameChanged);
}

DosResult<FileHandle> PosixPlatform::open_file(std::string_view name,
                                               AccessMode mode) {
  const auto found = resolve_existing(name);
  if (!found.ok()) return failure<FileHandle>(found.error);
  const bool writing = mode == AccessMode::kReadWrite;
  if (const auto refused = check_writable(found.value, writing))
    return failure<FileHandle>(refused);
  return open_host(found.value, writing ? O_RDWR : O_RDONLY);
}

DosResult<FileHandle> PosixPlatform::create_file(std::string_view name) {
  ChangedDirectories changed(listings_);
  const auto found = resolve(name, Look::kNamesNow);
  if (!found.ok()) return failure<FileHandle>(found.error);
  changed.add(found.value);
  if (!found.value.exists) {
    if (has_wildcard(found.value.entry)) return failure<FileHandle>(dos::kPathNotFound);
    return open_host(found.value, O_RDWR | O_CREAT | O_TRUNC);
  }
  if (const auto refused = check_writable(found.value, true))
    return failure<FileHandle>(refused);
  return open_host(found.value, found.value.dos_device ? O_RDWR : O_RDWR | O_TRUNC);
}

// One open(2) with O_EXCL. A name that is there in another case, or as a
// link that leads nowhere (which resolving takes as missing), is taken.
DosResult<FileHandle> PosixPlatform::create_new_file(std::string_view name) {
  ChangedDirectories changed(listings_);
  const auto found = resolve(name, Look::kNamesNow);
  if (!found.ok())
    return failure<FileHandle>(found.error == dos::kFileNotFound ? dos::kFileExists
                                                                 : found.error);
  changed.add(found.value);
  if (found.value.exists) return failure<FileHandle>(dos::kFileExists);
  if (has_wildcard(found.value.entry)) return failure<FileHandle>(dos::kPathNotFound);
  return open_host(found.value, O_RDWR | O_CREAT | O_EXCL);
}

// One open(2) without O_TRUNC: whoever else creates or deletes the file
// meanwhile, the run gets it as it is then, or a new empty one. A name
// that is there but leads nowhere (a dangling link) is not created.
DosResult<FileHandle> PosixPlatform::open_or_create_file(std::string_view name) {
  ChangedDirectories changed(listings_);
  const auto found = resolve(name, Look::kNamesNow);
  if (!found.ok()) return failure<FileHandle>(found.error);
  changed.add(found.value);
  const HostName& file = found.value;
  if (file.dos_device) return open_host(file, O_RDWR);
  if (!file.exists && has_wildcard(file.entry)) return failure<FileHandle>(dos::kPathNotFound);
  const DosError refused = file.exists ? check_writable(file, true) : dos::kNoError;
  if (refused != dos::kNoError && (refused != dos::kFileNotFound || entry_exists(file.path)))
    return failure<FileHandle>(refused);
  return open_host(file, O_RDWR | O_CREAT);
}

DosResult<std::uint16_t> PosixPlatform::device_info(FileHandle handle) {
  struct stat info;
  if (::fstat(handle, &info) != 0) return failure<std::uint16_t>(dos_error_from(errno));
  return {S_ISCHR(info.st_mode) ? kDeviceInfoIsDevice : std::uint16_t{0}};
}

// From the start the offset counts as unsigned, as MS-DOS takes it; a
// device has no position and stays at 0. A file past 4 GiB can be read
// and written on from where it is, but its end cannot be sought.
DosResult<std::uint32_t> PosixPlatform::seek(FileHandle handle, std::int32_t offset,
                                             SeekOrigin origin) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const off_t distance = origin == SeekOrigin::kStart
                             ? off_t{static_cast<std::uint32_t>(offset)}
                             : off_t{offset};
  const off_t position = ::lseek(handle, distance, kWhence[static_cast<int>(origin)]);
  // A position past 4 GiB has no 32-bit number: given cut, it would send
  // an append to the middle of the file.
  if (position > off_t{std::numeric_limits<std::uint32_t>::max()})
    return failure<std::uint32_t>(dos::kAccessDenied);
  if (position >= 0) return {static_cast<std::uint32_t>(position)};
  if (errno == ESPIPE) return {0};
  return failure<std::uint32_t>(dos_error_from(errno));
}

DosResult<std::size_t> PosixPlatform::read(FileHandle handle,
                                           std::span<std::uint8_t> buffer) {
  ssize_t got = 0;
  do {
    got = ::read(handle, buffer.data(), buffer.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) return failure<std::size_t>(dos_error_from(errno));
  return {static_cast<std::size_t>(got)};
}

DosResult<std::size_t> PosixPlatform::write(FileHandle handle,
                                            std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto written = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && is_disk_full(errno)) break;
    if (written < 0) return failure<std::size_t>(dos_error_from(errno));
    if (written == 0) break;
    done += static_cast<std::size_t>(written);
  }
  return {done};
}

// Linux releases the handle even when close reports EINTR.
DosError PosixPlatform::close(FileHandle handle) {
  if (::close(handle) == 0 || errno == EINTR) return dos::kNoError;
  return dos_error_from(errno);
}

// The matches are taken all at once, so deleting them one by one while
// the search goes on cannot make it skip or repeat an entry.
DosError PosixPlatform::find_first(std::string_view pattern, std::uint8_t attributes,
                                   DirectorySearch& search) {
  search.state.reset();
  const auto found = resolve(pattern);
  if (!found.ok()) return found.error;
  if (found.value.dos_device || found.value.entry.empty()) return dos::kFileNotFound;
  const std::string& directory = found.value.directory;
  const auto entries = listings_.afresh(directory);
  if (!entries.ok()) return entries.error;
  auto state = std::make_shared<SearchState>(
      matching_entries(directory, entries.value, found.value.entry, attributes));
  if (state->matches.empty()) return dos::kFileNotFound;
  search.state = state;
  return take_next_match(search);
}

DosError PosixPlatform::find_next(DirectorySearch& search) {
  return take_next_match(search);
}

DosError PosixPlatform::delete_file(std::string_view name) {
  ChangedDirectories changed(listings_);
  const auto found = resolve_existing(name, Look::kNamesNow);
  if (!found.ok()) return found.error;
  changed.add(found.value);
  if (found.value.dos_device) return dos::kAccessDenied;
  const auto mode = target_mode(found.value);
  if (mode.ok() && (S_ISDIR(mode.value) || is_read_only(mode.value))) return dos::kAccessDenied;
  return unlink_checked(found.value);
}

// The new name is taken as given (destination: the entry), in the
// directory found for it.
DosError PosixPlatform::resolve_rename(std::string_view from, std::string_view to,
                                       HostName& source, HostName& target,
                                       std::string& destination) const {
  const auto found_source = resolve_existing(from, Look::kNamesNow);
  if (!found_source.ok()) return found_source.error;
  const auto found_target = resolve(to, Look::kNamesNow);
  if (!found_target.ok()) return found_target.error;
  source = found_source.value;
  target = found_target.value;
  if (source.drive != target.drive) return dos::kNotSameDevice;
  if (source.dos_device || target.dos_device || target.entry.empty())
    return dos::kAccessDenied;
  const std::string given = parse_dos_name(up_to_nul(to)).parts.back();
  if (has_wildcard(given)) return dos::kPathNotFound;
  destination = given;
  return dos::kNoError;
}

// A new name that differs from the old one only in case names the same
// file; that rename goes through.
DosError PosixPlatform::rename_file(std::string_view from, std::string_view to) {
  ChangedDirectories changed(listings_);
  HostName source, target;
  std::string destination;
  if (const auto refused = resolve_rename(from, to, source, target, destination)) return refused;
  changed.add(source);
  changed.add(target);
  if (target.exists && !same_node(source.path, target.path)) return dos::kAccessDenied;
  return rename_checked(source, target, destination);
}

// rename(2) replaces the entry it is given, never what a link leads to.
DosError PosixPlatform::replace_file(std::string_view from, std::string_view to) {
  ChangedDirectories changed(listings_);
  HostName source, target;
  std::string destination;
  if (const auto refused = resolve_rename(from, to, source, target, destination)) return refused;
  changed.add(source);
  changed.add(target);
  if (!target.exists || same_node(source.path, target.path))
    return rename_checked(source, target, destination);
  if (const auto refused = check_writable(target, true)) return refused;
  if (lead_to_one_file(source.path, target.path)) return leave_one_name(source, target);
  return rename_checked(source, target, target.entry);
}

// A file moved to another drive on the same file system (on most hosts
// from a working directory on no drive into C:) is moved by a rename where
// the result is the same as a copy's, instead of being written out again
// and deleted.
bool PosixPlatform::move_in_one_step(std::string_view from, std::string_view to) {
  ChangedDirectories changed(listings_);
  const auto source = resolve_existing(from, Look::kNamesNow);
  const auto target = resolve(to, Look::kNamesNow);
  if (!source.ok() || !target.ok()) return false;
  const HostName& file = source.value;
  const HostName& name = target.value;
  changed.add(file);
  changed.add(name);
  if (file.dos_device || name.dos_device || file.through_link || !file.identity_known ||
      name.exists || name.entry.empty() || has_wildcard(name.entry))
    return false;
  return arrives_as_a_copy(file, name.directory) && rename_without_replacing(file, name);
}

DosResult<bool> PosixPlatform::same_file(std::string_view a, std::string_view b) {
  const auto first = resolve_existing(a);
  if (!first.ok()) return failure<bool>(first.error);
  const auto second = resolve_existing(b);
  if (!second.ok()) return failure<bool>(second.error);
  if (first.value.dos_device || second.value.dos_device) return {false};
  return {lead_to_one_file(first.value.path, second.value.path)};
}

DosResult<std::uint8_t> PosixPlatform::file_attributes(std::string_view name) {
  const auto found = resolve_existing(name);
  if (!found.ok()) return failure<std::uint8_t>(found.error);
  if (found.value.dos_device) return {0};
  const auto match = entry_match(found.value.path, std::string(found.value.entry));
  return {std::uint8_t(match.attributes & ~(attr::kDevice | attr::kNotAFile))};
}

// A directory that cannot be reached (a link out of its drive, one that
// this user may not pass through) is no directory to lock; kAccessDenied
// is kept for the lock file itself.
DosError directory_failure(DosError code) {
  return code == dos::kFileNotFound || code == dos::kAccessDenied ? dos::kPathNotFound : code;
}

// A name whose file is replaced again and again is given up as held.
constexpr int kLongestLockChase = 100;

// A lock file replaced or deleted between its opening and its lock is
// locked again under its name, within what is left of the wait.
DosResult<std::uint32_t> PosixPlatform::lock_directory(std::string_view name,
                                                       std::uint32_t wait_milliseconds) {
  ChangedDirectories changed(listings_);
  const auto found = resolve_existing(name);
  if (!found.ok()) return failure<std::uint32_t>(directory_failure(found.error));
  changed.add(found.value.path);
  if (found.value.dos_device || !is_directory(found.value.path))
    return failure<std::uint32_t>(dos::kPathNotFound);
  std::uint32_t waited = 0;
  for (int attempt = 1;; ++attempt) {
    const auto file = open_lock_file(found.value.path);
    if (!file.ok()) return {waited, file.error};
    struct stat opened;
    ::fstat(file.value, &opened);
    if (std::any_of(locked_directories_.begin(), locked_directories_.end(),
                    [&](int held) { return same_node(held, opened); })) {
      ::close(file.value);
      return {waited};
    }
    const auto locked = wait_for_file_lock(file.value, wait_milliseconds - waited);
    waited += std::min(locked.value, wait_milliseconds - waited);
    if (locked.ok() && still_at_its_name(file.value, found.value.path)) {
      locked_directories_.push_back(file.value);
      return {waited};
    }
    ::close(file.value);
    if (!locked.ok()) return {waited, locked.error};
    if (attempt >= kLongestLockChase) return {waited, dos::kLockViolation};
  }
}

DosResult<bool> PosixPlatform::directory_lock_held(std::string_view name) {
  const auto found = resolve_existing(name);
  if (!found.ok()) return failure<bool>(directory_failure(found.error));
  if (found.value.dos_device || !is_directory(found.value.path))
    return failure<bool>(dos::kPathNotFound);
  return file_lock_held(found.value.path);
}

void PosixPlatform::unlock_directories() {
  for (const int fd : locked_directories_) ::close(fd);
  locked_directories_.clear();
}

DosResult<std::string> PosixPlatform::current_directory() {
  const std::string here = host_current_directory();
  const char drive = drives_.drive_holding(here);
  if (drive == 0) return failure<std::string>(dos::kInvalidDrive);
  return {dos_directory_of(drive, drives_.root_of(drive).value_or(""), here)};
}

TimeOfDay PosixPlatform::time_of_day() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  ::tzset();
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
          static_cast<int>(now.tv_nsec / 10'000'000)};
}

std::vector<std::string> PosixPlatform::environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

// A program given as a host path ("/usr/bin/...") is taken as it is.
DosResult<std::string> PosixPlatform::resolve_program(std::string_view program) const {
  if (program.starts_with('/')) return {std::string(program)};
  const auto found = resolve_existing(program);
  if (!found.ok()) return failure<std::string>(found.error);
  if (found.value.dos_device) return failure<std::string>(dos::kAccessDenied);
  return {found.value.path};
}

// The program writes in the terminal's own colours, not in ours. It holds
// the run's locks too, and so does whatever it starts and leaves running:
// the next run waits for the last of them.
DosError PosixPlatform::execute(std::string_view program,
                                std::span<const std::uint8_t> command_tail) {
  const FreshListingsWithin fresh(listings_);
  const auto path = resolve_program(program);
  if (!path.ok()) return path.error;
  screen_restore();
  return run_and_wait(path.value, command_tail_arguments(command_tail),
                      locked_directories_);
}

DosError PosixPlatform::take_critical_condition() { return dos::kNoError; }

int PosixPlatform::terminal() {
  if (!terminal_tried_) {
    terminal_tried_ = true;
    terminal_fd_ = ::open(kTerminalDevice.data(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
  return terminal_fd_;
}

void PosixPlatform::write_terminal(std::string_view bytes) {
  write_all(terminal(), bytes);
  colours_changed_ = true;
}

void PosixPlatform::screen_clear() {
  if (terminal() >= 0) write_terminal(kClearScreen);
}

// Without a terminal (a scheduled run) the report goes to standard error
// so that it is not lost.
void PosixPlatform::screen_report(std::string_view text) {
  if (terminal() < 0) {
    write_all(STDERR_FILENO, std::string(text) + "\n");
    return;
  }
  write_terminal(std::string(kReportLineStart) + std::string(text));
  report_on_terminal_ = true;
}

void PosixPlatform::screen_leave_report() {
  if (report_on_terminal_ && ::isatty(STDERR_FILENO) == 1) write_all(terminal(), "\r\n");
}

std::string PosixPlatform::missing_drive_cause() {
  if (missing_drive_ == 0) return {};
  const std::string drive(1, missing_drive_);
  return "drive " + drive + ": not there, set DOS_DRIVE_" + drive +
         " to the directory that stands for it";
}

void PosixPlatform::screen_restore() {
  if (!colours_changed_ || terminal() < 0) return;
  write_all(terminal(), kTerminalColours);
  colours_changed_ = false;
}

bool PosixPlatform::console_can_answer() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

namespace {

// Judged for the user the program runs as, as the call itself would be.
bool may(const std::string& path, int what) {
  return ::faccessat(AT_FDCWD, path.c_str(), what, AT_EACCESS) == 0;
}

bool is_fifo_or_socket(const struct stat& info) {
  return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

// What the file system itself refuses, which no mode bit shows and
// which binds root as well: a file system mounted read-only (as a
// read-only bind mount of one file is), and a file or directory that is
// append-only or immutable (chattr +a, +i), whose entries may not go.
// An entry that cannot be opened to ask is taken to have neither.
bool on_read_only_mount(const std::string& path) {
  struct statvfs info;
  return ::statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

constexpr long kAppendOnly = FS_APPEND_FL;
constexpr long kImmutable = FS_IMMUTABLE_FL;

long inode_flags(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
    return 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  int flags = 0;
  const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return known ? flags : 0;
}

bool has_inode_flag(const std::string& path, long flag) { return (inode_flags(path) & flag) != 0; }

// A creation in the directory: an immutable one takes no new entry, a
// read-only file system none either, and one without a free inode
// (f_favail) fails the opening as the disk full does, where the file
// system counts its inodes at all (f_files).
DosError creation_refusal(const std::string& directory) {
  if (on_read_only_mount(directory)) return dos::kWriteProtected;
  if (has_inode_flag(directory, kImmutable)) return dos::kAccessDenied;
  struct statvfs info;
  if (::statvfs(directory.c_str(), &info) == 0 && info.f_files != 0 && info.f_favail == 0)
    return dos_error_from(ENOSPC);
  return dos::kNoError;
}

// An opening for writing without O_APPEND: an append-only file takes none.
DosError file_system_writing_refusal(const std::string& path) {
  if (on_read_only_mount(path)) return dos::kWriteProtected;
  return has_inode_flag(path, kAppendOnly | kImmutable) ? dos::kAccessDenied : dos::kNoError;
}

// A file that is itself a mount point (a bind mount, which keeps the
// device number of what it shows) cannot go: EBUSY.
bool is_mount_point(const std::string& path) {
  struct statx info;
  return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) == 0 &&
         (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// An entry that the directory's own attributes keep, whether the file is
// there yet or not: so a run's probe of a file it will make and delete
// foresees the refusal.
DosError directory_deletion_refusal(const std::string& directory) {
  if (on_read_only_mount(directory)) return dos::kWriteProtected;
  return has_inode_flag(directory, kAppendOnly | kImmutable) ? dos::kAccessDenied
                                                             : dos::kNoError;
}

DosError mode_deletion_refusal(const HostName& name) {
  struct stat target, link, directory;
  if (::stat(name.path.c_str(), &target) == 0 && (S_ISDIR(target.st_mode) || is_read_only(target)))
    return dos::kAccessDenied;
  if (::lstat(name.path.c_str(), &link) != 0 || ::stat(name.directory.c_str(), &directory) != 0)
    return dos_error_from(errno);
  if (!may(name.directory, W_OK | X_OK)) return dos::kAccessDenied;
  const uid_t user = ::geteuid();
  const bool owner = user == 0 || user == link.st_uid || user == directory.st_uid;
  return (directory.st_mode & S_ISVTX) && !owner ? dos::kAccessDenied : dos::kNoError;
}

// unlink(2)'s rule on top of delete_file's own: write and search
// permission in the directory and, where it is sticky, the file or the
// directory owned by the user (or the user is root); then what the file
// system refuses.
DosError deletion_refusal(const HostName& name) {
  if (const auto refused = directory_deletion_refusal(name.directory)) return refused;
  if (!name.exists) return dos::kFileNotFound;
  if (const auto refused = mode_deletion_refusal(name)) return refused;
  if (is_mount_point(name.path)) return dos::kSharingViolation;
  return has_inode_flag(name.path, kAppendOnly | kImmutable) ? dos::kAccessDenied
                                                             : dos::kNoError;
}


// An existing file opened for writing: never a directory, a read-only
// file, a fifo or a socket.
DosError writing_refusal(const HostName& name) {
  if (const auto refused = check_writable(name, true)) return refused;
  if (name.dos_device) return dos::kNoError;
  struct stat info;
  if (::stat(name.path.c_str(), &info) == 0 && is_fifo_or_socket(info)) return dos::kAccessDenied;
  if (on_read_only_mount(name.path)) return dos::kWriteProtected;
  if (!may(name.path, W_OK)) return dos_error_from(EACCES);
  return file_system_writing_refusal(name.path);
}

// What the kernel reads of a file it is asked to start.
constexpr std::size_t kStartBytes = 256;
// How deep scripts may name scripts as their interpreters.
constexpr int kInterpreterDepth = 4;

std::uint64_t little_endian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A program of this machine: its header whole, and the table of its
// parts within the file. One cut short is refused before it starts.
DosError elf_refusal(std::string_view head, off_t file_size) {
  constexpr std::size_t kClass = 4, kData = 5, kLittleEndian = 1, kType = 16;
  const bool wide = head.size() > kClass && head[kClass] == 2;
  const std::size_t header = wide ? 64 : 52;
  if (head.size() < header || head[kData] != kLittleEndian) return dos::kInvalidFormat;
  const auto type = little_endian(head, kType, 2);
  if (type != 2 && type != 3) return dos::kInvalidFormat;  // neither a program nor shared
  const std::uint64_t table = wide ? little_endian(head, 0x20, 8) : little_endian(head, 0x1C, 4);
  const std::uint64_t entry = little_endian(head, wide ? 0x36 : 0x2A, 2);
  const std::uint64_t count = little_endian(head, wide ? 0x38 : 0x2C, 2);
  return table + entry * count > static_cast<std::uint64_t>(file_size) ? dos::kInvalidFormat
                                                                     : dos::kNoError;
}

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// The interpreter that a "#!" line names, read as the kernel reads it from
// the first 256 bytes (NUL beyond the file's end): nullopt when the line
// names none, "" when the name is empty.
std::optional<std::string> script_interpreter(std::string head) {
  head.resize(kStartBytes, '\0');
  const std::string_view buffer(head.data(), kStartBytes - 1);
  auto end = buffer.find('\n');
  if (end == std::string_view::npos) {
    const auto from = buffer.find_first_not_of(" \t", 2);
    if (from == std::string_view::npos) return std::nullopt;
    if (buffer.find_first_of(std::string_view(" \t\0", 3), from) == std::string_view::npos)
      return std::nullopt;  // a name cut at the end of what is read
    end = buffer.size();
  }
  while (end > 2 && is_space_or_tab(buffer[end - 1])) --end;
  std::size_t from = 2;
  while (from < end && is_space_or_tab(buffer[from])) ++from;
  if (from == end) return std::nullopt;
  const std::string_view name = buffer.substr(from, end - from);
  return std::string(name.substr(0, name.find_first_of(std::string_view(" \t\0", 3))));
}

// What execve would make of the file, from its first bytes: a program of
// this machine, a script whose interpreter would start, or neither. A file
// that may be started but not read cannot be seen into, and passes.
DosError probe_program(const std::string& path, int depth) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return start_failure(errno, path);
  if (!S_ISREG(info.st_mode) || !may(path, X_OK)) return dos::kAccessDenied;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == EACCES ? dos::kNoError : dos_error_from(errno);
  char start[kStartBytes] = {};
  const ssize_t got = ::read(fd, start, sizeof start);
  ::close(fd);
  const std::string_view head(start, got > 0 ? static_cast<std::size_t>(got) : 0);
  if (head.starts_with("\x7F" "ELF")) return elf_refusal(head, info.st_size);
  if (!head.starts_with("#!")) return dos::kInvalidFormat;
  const auto interpreter = script_interpreter(std::string(head));
  if (!interpreter) return dos::kInvalidFormat;
  if (interpreter->empty()) return dos::kAccessDenied;
  if (depth >= kInterpreterDepth) return dos::kOtherCause;
  const DosError refused = probe_program(*interpreter, depth + 1);
  // A missing interpreter fails the start as a missing program does.
  return refused == dos::kFileNotFound || refused == dos::kPathNotFound
             ? start_failure(ENOENT, path)
             : refused;
}

}  // namespace

// Where the user's processes are at their limit, starting a program fails
// (EAGAIN). A child that ends at once tells, and only where a limit is set.
DosError PosixPlatform::probe_process_start() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return dos::kNoError;
  const pid_t child = ::fork();
  if (child < 0) return errno == EAGAIN ? dos_error_from(EAGAIN) : dos::kNoError;
  if (child == 0) ::_exit(0);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return dos::kNoError;
}

DosError PosixPlatform::probe_access(std::string_view name, AccessProbe probe) {
  if (probe == AccessProbe::kExecute || probe == AccessProbe::kReadProgram) {
    const auto path = resolve_program(name);
    if (!path.ok()) return path.error;
    if (probe == AccessProbe::kExecute) return probe_program(path.value, 0);
    return may(path.value, R_OK) ? dos::kNoError : dos::kAccessDenied;
  }
  if (probe == AccessProbe::kAppend) return append_refusal(name);
  if (probe == AccessProbe::kDelete) {
    const auto found = resolve(name);
    if (!found.ok()) return found.error;
    return found.value.dos_device ? dos::kAccessDenied : deletion_refusal(found.value);
  }
  const auto found = resolve_existing(name);
  if (!found.ok())
    return probe == AccessProbe::kCreateIn && found.error == dos::kFileNotFound
               ? dos::kPathNotFound
               : found.error;
  switch (probe) {
    case AccessProbe::kCreateIn:
      if (found.value.dos_device || !is_directory(found.value.path)) return dos::kPathNotFound;
      if (on_read_only_mount(found.value.path)) return dos::kWriteProtected;
      if (!may(found.value.path, W_OK | X_OK)) return dos::kAccessDenied;
      return creation_refusal(found.value.path);
    default: return writing_refusal(found.value);
  }
}

// The walk as far as the directories are there; the parts after the
// first missing one joined as they are.
std::string PosixPlatform::host_name_of(std::string_view text) {
  const DosName name = parse_dos_name(up_to_nul(text));
  char drive = 0;
  auto trail = start_trail(name, drive);
  if (!trail.ok()) return std::string(text);
  std::string path = trail.value.back();
  bool walking = true;
  for (const auto& part : name.parts) {
    walking = walking && step_into(trail.value, part, listings_) == dos::kNoError;
    path = walking ? trail.value.back() : join(path, part);
  }
  return path;
}

// From the password file itself: a fully static program has no name
// service to ask.
std::string PosixPlatform::user_name() { return name_of_user(::geteuid()); }

std::string PosixPlatform::owner_name_of(std::string_view name) {
  const auto found = resolve_existing(name);
  struct stat info;
  if (!found.ok() || found.value.dos_device || ::lstat(found.value.path.c_str(), &info) != 0)
    return {};
  return name_of_user(info.st_uid);
}

// As open_or_create_file: an existing file opened for writing, a missing
// one created in its directory, a name that leads nowhere not found.
DosError PosixPlatform::append_refusal(std::string_view name) const {
  const auto found = resolve(name);
  if (!found.ok()) return found.error;
  const HostName& file = found.value;
  if (file.exists) return writing_refusal(file);
  if (entry_exists(file.path)) return dos::kFileNotFound;
  if (has_wildcard(file.entry)) return dos::kPathNotFound;
  if (on_read_only_mount(file.directory)) return dos::kWriteProtected;
  if (!may(file.directory, W_OK | X_OK)) return dos::kAccessDenied;
  return creation_refusal(file.directory);
}

DosResult<bool> PosixPlatform::owned_by_another_user(std::string_view name) {
  const auto found = resolve_existing(name);
  if (!found.ok()) return failure<bool>(found.error);
  if (found.value.dos_device) return {false};
  struct stat info;
  if (::stat(found.value.path.c_str(), &info) != 0) return failure<bool>(dos_error_from(errno));
  return {info.st_uid != ::geteuid()};
}

DosResult<bool> PosixPlatform::open_to_every_user(std::string_view directory) {
  const auto found = resolve_existing(directory);
  if (!found.ok()) return failure<bool>(found.error);
  if (found.value.dos_device) return {false};
  struct stat info;
  if (::stat(found.value.path.c_str(), &info) != 0) return failure<bool>(dos_error_from(errno));
  return {S_ISDIR(info.st_mode) && (info.st_mode & S_IWOTH) != 0};
}

bool PosixPlatform::runs_privileged() { return ::geteuid() == 0; }

bool PosixPlatform::new_files_read_only() { return (current_umask() & S_IWUSR) != 0; }

std::uint64_t PosixPlatform::file_size_limit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kNoFileSizeLimit;
  return limit.rlim_cur;
}

bool PosixPlatform::output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

void PosixPlatform::open_missing_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the missing one.
    const int opened = ::open(std::string(kNullDevice).c_str(), O_RDWR);
    if (opened < 0) return;
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

DosResult<FileHandle> PosixPlatform::open_host_file(std::string_view host_path) {
  return open_without_waiting(std::string(host_path), O_RDONLY);
}

// A creation finds no file only where its directory is missing.
DosResult<FileHandle> PosixPlatform::create_host_file(std::string_view host_path) {
  const FreshListingsWithin fresh(listings_);
  const auto created = open_without_waiting(std::string(host_path), O_WRONLY | O_CREAT | O_TRUNC);
  if (created.error == dos::kFileNotFound) return failure<FileHandle>(dos::kPathNotFound);
  return created;
}

DosError PosixPlatform::change_host_directory(std::string_view host_path) {
  const std::string path(host_path);
  if (::chdir(path.c_str()) == 0) return dos::kNoError;
  const int cause = errno;
  struct stat info;
  if (cause == ENOTDIR && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    return dos::kFileExists;
  return dos_error_from(cause, dos::kPathNotFound);
}

// A file-size limit (RLIMIT_FSIZE) would otherwise kill the program in
// the middle of a write, without a word and with a file half written: a
// write past it is refused instead (EFBIG), and counts as a full disk.
// Every program starts by making its platform, and nothing it writes
// comes before.
std::unique_ptr<Platform> make_host_platform() {
  ::signal(SIGXFSZ, SIG_IGN);
  return std::make_unique<PosixPlatform>();
}

}  // namespace sundial
