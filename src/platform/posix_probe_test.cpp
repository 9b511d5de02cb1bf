// What probe_access foresees on a real POSIX host: which files the kernel
// would start, and what the opening for appending and deletion would say.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_platform.h"

namespace sundial {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory that also stands as drive C through DOS_DRIVE_C, so the same
// file can be named by its host path or as C:\NAME. The tests make their PosixPlatform in the
// body, after the constructor here has set the variable.
class PosixProbeTest : public ::testing::Test {
 protected:
  PosixProbeTest() {
    // mkdtemp writes the name it chose over the six X's in place, so it needs a string that can be
    // changed.
    std::string pattern = (fs::temp_directory_path() / "sundial-probe-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // The value is copied before setenv runs, because that call may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv("DOS_DRIVE_C")) old_drive_ = old;
    ::setenv("DOS_DRIVE_C", root_.c_str(), 1);
  }
  ~PosixProbeTest() override {
    if (old_drive_.empty()) ::unsetenv("DOS_DRIVE_C");
    else ::setenv("DOS_DRIVE_C", old_drive_.c_str(), 1);
    // This runs after the test body's own objects are gone. Attributes and mounts held by locals
    // are therefore already lifted, and the entries under them can be removed.
    fs::remove_all(root_);
  }

  // The mode is set after the bytes are written, so a file can be filled and still end up without
  // write or read permission. Replacing the mode also makes it independent of the umask. A
  // directory within the name has to exist already.
  fs::path file(const std::string& name, const std::string& bytes, fs::perms mode) const {
    const fs::path path = root_ / name;
    // The stream is a temporary and closes at the end of this statement. The bytes are then in the
    // file, and no descriptor for writing stays open.
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode, fs::perm_options::replace);
    return path;
  }

  fs::path root_;
  std::string old_drive_;
};

// The bytes of the running test program, which the kernel has evidently been able to start. They
// are read once and kept for later tests.
const std::string& program_bytes() {
  static const std::string bytes = [] {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// Each as execve(2) answers it: the "#!" line as the kernel reads it, and
// a program cut short before its table of parts.
TEST_F(PosixProbeTest, StartsWhatTheKernelWouldStart) {
  const fs::perms runnable = fs::perms::owner_all;
  // A missing line end is accepted in "#!/bin/sh", whose 9 bytes the kernel reads whole. The long
  // name makes 303 bytes, more than the 256 Linux looks at, so its end is never seen. The case
  // with an empty name gives its length, 2 + 1 + 7 + 1 = 11, because a plain literal would stop at
  // the zero byte.
  const struct {
    const char* name;
    std::string bytes;
    DosError code;
  } cases[] = {
      {"shell-script", "#!/bin/sh\necho\n", dos::kNoError},
      {"blanks-around-interpreter", "#! \t/bin/sh  \n", dos::kNoError},
      {"no-line-end-after-interpreter", "#!/bin/sh", dos::kNoError},
      {"names-a-directory", "#!/tmp\n", dos::kAccessDenied},
      {"names-a-file-that-is-no-program", "#!/etc/passwd\n", dos::kAccessDenied},
      {"names-nothing-then-a-line-end", "#! \n", dos::kInvalidFormat},
      {"mark-alone-without-line-end", "#!", dos::kAccessDenied},
      {"interpreter-name-empty", std::string("#!\0/bin/sh\n", 11), dos::kAccessDenied},
      {"interpreter-missing", "#!/nonexistent/sh\n", dos::kFileNotFound},
      {"name-longer-than-what-is-read", "#!/" + std::string(300, 'a'), dos::kInvalidFormat},
      {"text", "echo hello\n", dos::kInvalidFormat},
      {"program-cut-short", program_bytes().substr(0, 100), dos::kInvalidFormat},
      {"whole-program", program_bytes(), dos::kNoError},
  };
  PosixPlatform platform;
  // Every file is made with full owner permissions, so the differing codes come from the contents
  // and from what the first line names.
  for (const auto& c : cases)
    EXPECT_EQ(platform.probe_access(file(c.name, c.bytes, runnable).string(), AccessProbe::kExecute),
              c.code)
        << c.name;
}

// The chain outer, inner, /bin/sh ends in a program and succeeds. The chain broken, outer2,
// /etc/passwd ends in a file without execute permission, so the refusal two steps down must come
// back as the answer for the first script.
TEST_F(PosixProbeTest, ScriptNamingScriptIsFollowed) {
  const fs::path inner = file("inner", "#!/bin/sh\n", fs::perms::owner_all);
  const fs::path outer = file("outer", "#!" + inner.string() + "\n", fs::perms::owner_all);
  // The script only holds the path of outer2 as text, so outer2 may be made afterwards, as long as
  // it exists before the probe.
  const fs::path broken = file("broken", "#!" + (root_ / "outer2").string() + "\n", fs::perms::owner_all);
  file("outer2", "#!/etc/passwd\n", fs::perms::owner_all);
  PosixPlatform platform;
  EXPECT_EQ(platform.probe_access(outer.string(), AccessProbe::kExecute), dos::kNoError);
  EXPECT_EQ(platform.probe_access(broken.string(), AccessProbe::kExecute), dos::kAccessDenied);
}

// A program needs only execute permission, which root never lacks for
// reading: this holds for ordinary users only.
TEST_F(PosixProbeTest, ExecuteOnlyProgramStartsButCannotBeRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  // A whole program is needed here. A script with the same mode would not do, since its
  // interpreter has to open it for reading.
  const fs::path program = file("program", program_bytes(), fs::perms::owner_exec);
  PosixPlatform platform;
  EXPECT_EQ(platform.probe_access(program.string(), AccessProbe::kExecute), dos::kNoError);
  EXPECT_EQ(platform.probe_access(program.string(), AccessProbe::kReadProgram),
            dos::kAccessDenied);
}

// The names go through drive C, so the translation from DOS paths is tested along with the
// answers.
TEST_F(PosixProbeTest, AppendingAndDeletingAsTheCallsWould) {
  file("PLAIN.TXT", "x", fs::perms::owner_read | fs::perms::owner_write);
  file("LOCKED.TXT", "x", fs::perms::owner_read);
  fs::create_directory(root_ / "DIR");
  // The link itself exists but its target does not, and both probes are expected to treat it as a
  // missing file.
  fs::create_symlink(root_ / "gone", root_ / "DANGLING.TXT");
  ::mkfifo((root_ / "FIFO.TXT").c_str(), 0600);
  PosixPlatform platform;
  // The two columns differ where opening and deleting need different things. NEW.TXT can be
  // created by appending but there is nothing to delete, while the FIFO can be deleted but not
  // opened as a file. LOCKED.TXT may not be deleted although unlink(2) asks only for permission on
  // the directory: the expected answer follows the DOS read-only rule.
  const struct {
    const char* name;
    DosError append;
    DosError deletion;
  } cases[] = {
      {"C:\\PLAIN.TXT", dos::kNoError, dos::kNoError},
      {"C:\\LOCKED.TXT", dos::kAccessDenied, dos::kAccessDenied},
      {"C:\\DIR", dos::kAccessDenied, dos::kAccessDenied},
      {"C:\\DANGLING.TXT", dos::kFileNotFound, dos::kFileNotFound},
      {"C:\\FIFO.TXT", dos::kAccessDenied, dos::kNoError},
      {"C:\\NEW.TXT", dos::kNoError, dos::kFileNotFound},
      {"C:\\NODIR\\NEW.TXT", dos::kPathNotFound, dos::kPathNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform.probe_access(c.name, AccessProbe::kAppend), c.append) << c.name;
    EXPECT_EQ(platform.probe_access(c.name, AccessProbe::kDelete), c.deletion) << c.name;
  }
}

// unlink(2) in a sticky directory: only the owner of the file or of the
// directory may delete it.
TEST_F(PosixProbeTest, StickyDirectoryKeepsOthersFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file";
  // mkdtemp makes the directory for its owner alone. Others get search permission, giving mode
  // 0701, or the child could not reach SHARED and would be refused for the wrong reason.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec);
  fs::create_directory(root_ / "SHARED");
  fs::permissions(root_ / "SHARED", fs::perms::all | fs::perms::sticky_bit);
  file("SHARED/ROOTS.TXT", "x", fs::perms::owner_read | fs::perms::owner_write);
  // Only the child gives up root. The parent keeps it and can clean up afterwards.
  const pid_t child = ::fork();
  if (child == 0) {
    // The groups go first, because after setuid the process may no longer change them. Status 99
    // tells a failed drop from an answer of the probe.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    PosixPlatform platform;
    ::_exit(platform.probe_access("C:\\SHARED\\ROOTS.TXT", AccessProbe::kDelete));
  }
  // If waitpid fails, -1 stays and does not count as a normal exit, since its low seven bits are
  // not zero. The assertion below then stops the test.
  int status = -1;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), dos::kAccessDenied);
}

// Sets chattr-style attributes on a file or directory and takes them off
// again when the test ends (an immutable entry cannot be removed).
class InodeFlags {
 public:
  // The outcome is kept in set rather than thrown, so a test can skip itself on a file system
  // without such attributes.
  InodeFlags(const fs::path& path, int flags) : path_(path) { set = apply(flags); }
  ~InodeFlags() { apply(0); }
  InodeFlags(const InodeFlags&) = delete;
  InodeFlags& operator=(const InodeFlags&) = delete;
  bool set = false;

 private:
  // Reads the present flags, changes just the append-only and immutable bits and writes the rest
  // back as they were. If the reading fails, nothing is written.
  bool apply(int wanted) const {
    // Reading is enough for the ioctl, and an immutable file could not be opened for writing when
    // its flag has to come off.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = (flags & ~(FS_APPEND_FL | FS_IMMUTABLE_FL)) | wanted;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  fs::path path_;
};

// A mount for one test, taken away (lazily) when it ends.
class ScopedMount {
 public:
  // Nothing is mounted here. Whoever mounts sets mounted afterwards, and only then does the
  // destructor unmount.
  explicit ScopedMount(const fs::path& where) : where_(where) {}
  ~ScopedMount() {
    if (mounted) ::umount2(where_.c_str(), MNT_DETACH);
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;
  bool mounted = false;

 private:
  fs::path where_;
};

// A read-only bind mount of the file onto itself.
std::unique_ptr<ScopedMount> bind_read_only(const fs::path& file) {
  auto mount = std::make_unique<ScopedMount>(file);
  mount->mounted = ::mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0;
  // Linux ignores the read-only flag when a bind mount is first made, so it takes a second call to
  // remount it. If that fails, the reset undoes the first mount and the caller gets null; if the
  // first mount failed, the caller gets an object with mounted false.
  if (mount->mounted &&
      ::mount(nullptr, file.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    mount.reset();
  return mount;
}

// A tmpfs of four inodes at most, all of them taken.
std::unique_ptr<ScopedMount> tmpfs_without_free_inodes(const fs::path& where) {
  fs::create_directories(where);
  auto mount = std::make_unique<ScopedMount>(where);
  mount->mounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k,nr_inodes=4") == 0;
  // Eight files are tried against a limit of four inodes. The later streams fail to open without
  // throwing, which leaves the file system full.
  for (int i = 0; mount->mounted && i < 8; ++i)
    std::ofstream(where / ("FILL" + std::to_string(i)));
  return mount;
}

DosError delete_code(Platform& platform, std::string_view name) {
  return platform.delete_file(name);
}

// Closes what it opened, so just the code and perhaps a new file remain.
DosError append_code(Platform& platform, std::string_view name) {
  const auto opened = platform.open_or_create_file(name);
  if (opened.ok()) platform.close(opened.value);
  return opened.error;
}

DosError write_code(Platform& platform, std::string_view name) {
  const auto opened = platform.open_file(name, AccessMode::kReadWrite);
  if (opened.ok()) platform.close(opened.value);
  return opened.error;
}

// What the file system refuses beyond the mode bits, root included:
// each probe gives the code that the call itself then gives.
TEST_F(PosixProbeTest, AttributesMountsAndInodesAreForeseen) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to set attributes and mount";
  file("APPEND.TXT", "x", fs::perms(0644));
  file("FROZEN.TXT", "x", fs::perms(0644));
  file("MOUNTED.TXT", "x", fs::perms(0644));
  fs::create_directory(root_ / "APPDIR");
  file("APPDIR/IN.TXT", "x", fs::perms(0644));
  fs::create_directory(root_ / "FROZDIR");
  // These come after the files, since nothing could be put into FROZDIR once it is immutable.
  // Being locals, they are undone in reverse order, after the mounts declared below.
  const InodeFlags append_only(root_ / "APPEND.TXT", FS_APPEND_FL);
  const InodeFlags immutable(root_ / "FROZEN.TXT", FS_IMMUTABLE_FL);
  const InodeFlags append_dir(root_ / "APPDIR", FS_APPEND_FL);
  const InodeFlags frozen_dir(root_ / "FROZDIR", FS_IMMUTABLE_FL);
  if (!append_only.set || !immutable.set || !append_dir.set || !frozen_dir.set)
    GTEST_SKIP() << "the file system keeps no attributes";
  const auto read_only = bind_read_only(root_ / "MOUNTED.TXT");
  const auto full = tmpfs_without_free_inodes(root_ / "FULL");
  // read_only may be null, while full always points to an object.
  ASSERT_TRUE(read_only && read_only->mounted && full->mounted);

  using Call = std::function<DosError(Platform&, std::string_view)>;
  // MOUNTED.TXT shows two refusals: writing meets the read-only mount, deleting meets a mount
  // point in use. APPDIR takes new entries but gives none up.
  const struct {
    const char* name;
    AccessProbe probe;
    Call call;
    DosError code;
  } cases[] = {
      {"C:\\APPEND.TXT", AccessProbe::kWrite, write_code, dos::kAccessDenied},
      {"C:\\APPEND.TXT", AccessProbe::kAppend, append_code, dos::kAccessDenied},
      {"C:\\APPEND.TXT", AccessProbe::kDelete, delete_code, dos::kAccessDenied},
      {"C:\\FROZEN.TXT", AccessProbe::kWrite, write_code, dos::kAccessDenied},
      {"C:\\FROZEN.TXT", AccessProbe::kDelete, delete_code, dos::kAccessDenied},
      {"C:\\APPDIR\\IN.TXT", AccessProbe::kDelete, delete_code, dos::kAccessDenied},
      {"C:\\APPDIR\\NEW.TXT", AccessProbe::kAppend, append_code, dos::kNoError},
      {"C:\\FROZDIR\\NEW.TXT", AccessProbe::kAppend, append_code, dos::kAccessDenied},
      {"C:\\MOUNTED.TXT", AccessProbe::kWrite, write_code, dos::kWriteProtected},
      {"C:\\MOUNTED.TXT", AccessProbe::kAppend, append_code, dos::kWriteProtected},
      {"C:\\MOUNTED.TXT", AccessProbe::kDelete, delete_code, dos::kSharingViolation},
      {"C:\\FULL\\NEW.TXT", AccessProbe::kAppend, append_code, dos::kOtherCause},
  };
  PosixPlatform platform;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " probe " + std::to_string(static_cast<int>(c.probe)));
    // The probe goes first because the call may change what it looks at: append_code really
    // creates NEW.TXT in APPDIR.
    EXPECT_EQ(platform.probe_access(c.name, c.probe), c.code);
    EXPECT_EQ(c.call(platform, c.name), c.code);
  }
  // The directory's own refusal, before the files the run will make in it.
  EXPECT_EQ(platform.probe_access("C:\\APPDIR\\LATER.BAT", AccessProbe::kDelete),
            dos::kAccessDenied);
  // This probe is given the directory itself and no file name.
  EXPECT_EQ(platform.probe_access("C:\\APPDIR", AccessProbe::kCreateIn), dos::kNoError);
  EXPECT_EQ(platform.probe_access("C:\\FROZDIR", AccessProbe::kCreateIn), dos::kAccessDenied);
  EXPECT_EQ(platform.probe_access("C:\\FULL", AccessProbe::kCreateIn), dos::kOtherCause);
  EXPECT_EQ(platform.create_file("C:\\FULL\\NEW.TXT").error, dos::kOtherCause);
}

}  // namespace
}  // namespace sundial
