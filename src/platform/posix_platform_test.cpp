/*
 * Drives the host platform by MS-DOS names and checks what happens on the real file system, in
 * real locks, in started programs and on a pseudo-terminal. The fixture makes a fresh scratch
 * directory, names it drive C: in the environment and makes it current. A platform takes its
 * drives at construction, so each test lays out files and variables first and asks for a platform
 * afterwards. Work that may block, or that needs a terminal of its own, runs in a forked child,
 * and the parent judges only its exit status or output bytes. Working directory, environment and
 * umask belong to the whole process, so small guard objects put them back.
 */
#include "platform/posix_platform.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "services/channels.h"
#include "services/error_of.h"

// POSIX leaves it to the program to declare environ itself.
extern char** environ;

namespace sundial {
namespace {

namespace fs = std::filesystem;

// Sets a variable for one test and puts the old value back.
class EnvironmentVariable {
 public:
  // The old value is copied, because the pointer from getenv may be overwritten or moved by a
  // later setenv. An empty old_ means the variable was not set at all, which differs from being
  // set to an empty text.
  explicit EnvironmentVariable(std::string name) : name_(std::move(name)) {
    if (const char* value = std::getenv(name_.c_str())) old_ = value;
  }
  // A variable that was not there before is removed again rather than left empty, since a drive
  // counts as missing only through its variable.
  ~EnvironmentVariable() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  // The 1 lets setenv replace a value that is there. A platform made earlier keeps the drives it
  // read, so this has to come before the platform is made.
  void set(const std::string& value) { ::setenv(name_.c_str(), value.c_str(), 1); }
  void unset() { ::unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Gives the owner write permission on everything below root, so that the read-only files and
// directories of a test can be cleared away. Links are left out because fs::permissions follows
// them and would throw for one that leads nowhere.
void make_writable(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_symlink())
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

// Drive C: is a fresh scratch directory and also the current directory;
// the old directory and variables come back at the end.
class PosixPlatformTest : public ::testing::Test {
 protected:
  // The members have their first values when this body runs, so old_directory_ still holds the
  // directory from before the change below.
  PosixPlatformTest() {
    // mkdtemp writes the final name over the six X's, so it needs a string it may change and not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "posix_platform_XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    drive_c_.set(root_.string());
    // A drive D: from the environment the tests are run in must not leak into them; a test that
    // wants one sets it itself.
    drive_d_.unset();
    fs::current_path(root_);
  }
  // The scratch directory is left before it is removed. The two drive variables are put back after
  // this body, when the members are destroyed.
  ~PosixPlatformTest() override {
    fs::current_path(old_directory_);
    make_writable(root_);
    fs::remove_all(root_);
  }

  // Writes a file below the scratch root, with the directories it needs. The mode is set after the
  // bytes, so that a file which ends up read-only can still be filled first, and the umask has no
  // say in the result.
  void put(const fs::path& relative, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
    fs::permissions(root_ / relative, mode);
  }
  // Reads a whole file past the platform, straight from the host. A missing file gives an empty
  // text just as an empty file does, so tests that care about existence ask for it separately.
  std::string content(const fs::path& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Reads at most count bytes from the start, for sparse files of 4 GiB that must not be read
  // whole. A shorter file gives just the bytes it has, by gcount.
  std::string content_start(const fs::path& relative, std::size_t count) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
  }
  // Each call makes a new platform that reads the drive variables as they are now and has no
  // directory names held from before.
  std::unique_ptr<Platform> platform() const { return make_host_platform(); }

  // The whole file by its MS-DOS name, or the code of the failed opening.
  std::string read_by_name(std::string_view name) const {
    // A new platform for every name keeps the cases of a table apart: none can be answered from
    // names that an earlier one made the platform read.
    auto host = platform();
    const auto opened = host->open_file(name, AccessMode::kRead);
    // The same form as error_text gives, so that one expected text in a table can stand for either
    // contents or a failure.
    if (!opened.ok()) return "error " + std::to_string(opened.error);
    // One read of at most 256 bytes is enough for the short texts the tests put; a longer file
    // would come back cut.
    std::string bytes(256, '\0');
    const auto got = host->read(opened.value, std::span(
        reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    host->close(opened.value);
    bytes.resize(got.value);
    return bytes;
  }

  // Declared before the variables and the root, and set before the constructor's body changes the
  // current directory.
  fs::path old_directory_ = fs::current_path();
  EnvironmentVariable drive_c_{"DOS_DRIVE_C"};
  EnvironmentVariable drive_d_{"DOS_DRIVE_D"};
  fs::path root_;
};

// Must stay in step with the error text of read_by_name, because the tables compare the two as
// strings.
std::string error_text(DosError error) { return "error " + std::to_string(error); }

// ---------------------------------------------------------------- drives

struct DriveCase {
  const char* name;
  // The contents of the file that the name should lead to, or the text of an error code. Each file
  // in a layout has its own contents, so a match also proves which file was opened.
  std::string expected;
};

// Drive D: is placed inside drive C: on purpose. Climbing out of D:'s root would then meet a real
// A.TXT, so the refusal of D:\..\A.TXT comes from the root as a limit and not from a missing file.
TEST_F(PosixPlatformTest, NamesAreFoundThroughTheDrives) {
  put("A.TXT", "c root");
  put("SUB/B.TXT", "c sub");
  put("d-drive/A.TXT", "d root");
  drive_d_.set((root_ / "d-drive").string());
  fs::current_path(root_ / "SUB");
  const DriveCase cases[] = {
      {"C:\\A.TXT", "c root"},
      {"B.TXT", "c sub"},                        // the current directory
      {"\\A.TXT", "c root"},                     // root of the current drive
      {"/A.TXT", "c root"},
      {"C:B.TXT", "c sub"},                      // C:'s current directory
      {"D:\\A.TXT", "d root"},
      {"D:A.TXT", "d root"},                     // D: is not current: its root
      {"Q:\\A.TXT", error_text(dos::kInvalidDrive)},
      {"\\SUB\\..\\A.TXT", "c root"},
      {"D:\\..\\A.TXT", error_text(dos::kPathNotFound)},  // not C:'s A.TXT above it
  };
  for (const auto& c : cases) EXPECT_EQ(read_by_name(c.name), c.expected) << c.name;
}

// A current directory on no drive has no MS-DOS path to climb: names taken
// from it reach below it and nowhere else.
TEST_F(PosixPlatformTest, CurrentDirectoryOnNoDriveIsTheTopOfItsNames) {
  // The drive and the current directory are siblings here, so nothing below work lies on a drive.
  // SUB\..\W.TXT goes down one and up one and stays inside; SUB\..\..\work\W.TXT is refused
  // although it would end inside again, because it passes above the top on its way.
  put("c/A.TXT", "c root");
  put("work/W.TXT", "work");
  put("work/SUB/S.TXT", "sub");
  put("outside.txt", "outside");
  drive_c_.set((root_ / "c").string());
  fs::current_path(root_ / "work");
  const DriveCase cases[] = {
      {"W.TXT", "work"},
      {"SUB\\..\\W.TXT", "work"},
      {"SUB\\.\\S.TXT", "sub"},
      {"..\\outside.txt", error_text(dos::kPathNotFound)},
      {"SUB\\..\\..\\work\\W.TXT", error_text(dos::kPathNotFound)},
      {"\\A.TXT", "c root"},                        // on no drive: C:
      {"C:..\\outside.txt", error_text(dos::kPathNotFound)},
  };
  // The view after this loop is given its length, 24, because a plain literal would end at the
  // NUL: 5 bytes of W.TXT, the NUL, and 18 bytes that must not be looked at.
  for (const auto& c : cases) EXPECT_EQ(read_by_name(c.name), c.expected) << c.name;
  // A name ends at its first NUL byte, as on MS-DOS.
  EXPECT_EQ(read_by_name(std::string_view("W.TXT\0\\..\\..\\outside.txt", 24)), "work");
}

// D:'s directory lies within C:'s, so both hold the current directory. The expected contents show
// that the deeper drive is the current one.
TEST_F(PosixPlatformTest, RootedNameUsesTheDriveHoldingTheCurrentDirectory) {
  put("A.TXT", "c root");
  put("d-drive/A.TXT", "d root");
  drive_d_.set((root_ / "d-drive").string());
  fs::current_path(root_ / "d-drive");
  EXPECT_EQ(read_by_name("\\A.TXT"), "d root");
  // The host's root lies above both drives, so neither holds it and the rooted name falls back to
  // C:.
  fs::current_path("/");
  EXPECT_EQ(read_by_name("\\A.TXT"), "c root");  // on no drive: C:
}

// The host path is turned back into a drive letter and a path below that drive's root. Where no
// drive holds the directory there is no such name, and the answer is an error and not a host path.
TEST_F(PosixPlatformTest, CurrentDirectoryIsNamedOnItsDrive) {
  put("SUB/B.TXT", "c sub");
  fs::current_path(root_ / "SUB");
  EXPECT_EQ(platform()->current_directory().value, "C:\\SUB");
  fs::current_path("/");
  EXPECT_EQ(platform()->current_directory().error, dos::kInvalidDrive);
}

TEST_F(PosixPlatformTest, DriveWithoutVariableDoesNotExist) {
  put("A.TXT", "c root");
  drive_c_.unset();
  EXPECT_EQ(read_by_name("C:\\A.TXT"), error_text(dos::kInvalidDrive));
  // From here on no drive holds the current directory, so the rooted name falls back to C:, which
  // has no variable either. The code is the same as for a name that gives the drive outright.
  fs::current_path("/");
  EXPECT_EQ(read_by_name("\\A.TXT"), error_text(dos::kInvalidDrive));
  EXPECT_EQ(platform()->create_file("C:\\NEW.TXT").error, dos::kInvalidDrive);
}

// ----------------------------------------------------------------- names

TEST_F(PosixPlatformTest, PartsAreFoundIgnoringCaseExactMatchFirst) {
  put("README.TXT", "upper");
  put("Readme.txt", "mixed");
  put("Sub/Deep.dat", "deep");
  const DriveCase cases[] = {
      {"README.TXT", "upper"},
      {"Readme.txt", "mixed"},
      {"readme.TXT", "upper"},  // no exact match: the first in name order
      {"SUB\\DEEP.DAT", "deep"},
      {"sub/deep.dat", "deep"},
      {"SUB   \\DEEP.DAT   ", "deep"},  // trailing blanks are ignored
      {"C:\\\\Sub\\\\Deep.dat", "deep"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_by_name(c.name), c.expected) << c.name;
}

// A file and a directory whose names differ only in case: the name
// without an exact match means the directory, as a directory and as the
// last part alike, so that a move into it never takes the file for it.
TEST_F(PosixPlatformTest, ADirectoryComesBeforeAFileWhoseNameDiffersOnlyInCase) {
  put("Target", "file");
  put("target/IN.TXT", "in");
  auto host = platform();
  EXPECT_EQ(host->file_attributes("TARGET").value, attr::kDirectory);
  EXPECT_EQ(host->file_attributes("Target").value, 0);  // the exact match first
  EXPECT_EQ(read_by_name("TARGET\\IN.TXT"), "in");
  EXPECT_EQ(read_by_name("Target"), "file");
}

// Directories on the way take the case found on the host, while a new last part keeps the case it
// was given, less its trailing blanks.
TEST_F(PosixPlatformTest, NewFileTakesTheNameAsGivenInTheFoundDirectory) {
  put("Sub/Old.dat", "old contents");
  auto host = platform();
  const auto made = host->create_file("SUB\\New.Txt  ");
  ASSERT_TRUE(made.ok());
  host->close(made.value);
  EXPECT_TRUE(fs::exists(root_ / "Sub/New.Txt"));

  // Creating over a file that is there empties it under the name it already has, so no second
  // entry in the given case may appear.
  const auto again = host->create_file("sub\\OLD.DAT");  // cuts the existing one
  ASSERT_TRUE(again.ok());
  host->close(again.value);
  EXPECT_EQ(content("Sub/Old.dat"), "");
  EXPECT_FALSE(fs::exists(root_ / "Sub/OLD.DAT"));
}

TEST_F(PosixPlatformTest, OpenOrCreateKeepsAnExistingFileAndCreatesAMissingOne) {
  put("Sub/Old.dat", "old contents");
  auto host = platform();
  const auto existing = host->open_or_create_file("SUB\\OLD.DAT");
  ASSERT_TRUE(existing.ok());
  const std::uint8_t bytes[] = {'N', 'E', 'W'};
  // The three bytes land on the first three of "old contents", which gives "NEW contents": the
  // file was neither cut nor opened at its end.
  EXPECT_EQ(host->write(existing.value, bytes).value, 3u);  // at the start: read and write
  host->close(existing.value);
  EXPECT_EQ(content("Sub/Old.dat"), "NEW contents");
  EXPECT_FALSE(fs::exists(root_ / "Sub/OLD.DAT"));

  const auto made = host->open_or_create_file("sub\\New.Txt");
  ASSERT_TRUE(made.ok());
  host->close(made.value);
  EXPECT_EQ(content("Sub/New.Txt"), "");
}

// Creating on demand must not become a way round the checks of a plain opening. The link leads to
// a name that does not exist, and the later check on "gone" shows that no file was made through
// it.
TEST_F(PosixPlatformTest, OpenOrCreateKeepsTheRulesOfOpeningForWriting) {
  put("RO.TXT", "kept", fs::perms(0444));
  fs::create_directory(root_ / "DIR");
  fs::create_symlink(root_ / "gone", root_ / "LINK.TXT");
  struct Case {
    const char* name;
    DosError expected;
  } const cases[] = {
      {"RO.TXT", dos::kAccessDenied},     {"DIR", dos::kAccessDenied},
      {"NODIR\\A.TXT", dos::kPathNotFound}, {"A*.TXT", dos::kPathNotFound},
      {"LINK.TXT", dos::kFileNotFound},   {"E:\\A.TXT", dos::kInvalidDrive},
  };
  auto host = platform();
  for (const auto& c : cases) EXPECT_EQ(host->open_or_create_file(c.name).error, c.expected) << c.name;
  EXPECT_EQ(content("RO.TXT"), "kept");
  EXPECT_FALSE(fs::exists(root_ / "gone"));
  // A device name counts with an extension and inside a directory. The directory has to exist, and
  // it stays empty, since the name never becomes an entry in it.
  const auto device = host->open_or_create_file("DIR\\nul.txt");
  ASSERT_TRUE(device.ok());
  EXPECT_EQ(host->device_info(device.value).value & kDeviceInfoIsDevice, kDeviceInfoIsDevice);
  host->close(device.value);
  EXPECT_TRUE(fs::is_empty(root_ / "DIR"));
}

// The operations that take one name, so that a single table can compare their error codes.
enum class Operation { kOpen, kCreate, kDelete, kFind, kAttributes, kRenameFrom };

// Runs one operation and keeps only its code. A handle that was opened is not given back, so the
// tables use names that fail. The rename goes to a name that is free, which leaves the source
// alone to decide the result.
DosError attempt(Platform& host, Operation operation, std::string_view name) {
  DirectorySearch search;
  switch (operation) {
    case Operation::kOpen: return host.open_file(name, AccessMode::kRead).error;
    case Operation::kCreate: return host.create_file(name).error;
    case Operation::kDelete: return host.delete_file(name);
    case Operation::kFind: return host.find_first(name, 0, search);
    case Operation::kAttributes: return host.file_attributes(name).error;
    case Operation::kRenameFrom: return host.rename_file(name, "FRESH.TXT");
  }
  // Reached by no enumerator; it gives the function a value on every path.
  return dos::kNoError;
}

// The code tells where the walk stopped: a missing last part is kFileNotFound, and a missing or
// unsuitable part before it is kPathNotFound, whichever operation asked.
TEST_F(PosixPlatformTest, MissingDirectoryAndMissingFileHaveTheirOwnCodes) {
  put("A.TXT", "a");
  struct Case {
    Operation operation;
    const char* name;
    DosError expected;
  } const cases[] = {
      {Operation::kOpen, "NOFILE.TXT", dos::kFileNotFound},
      {Operation::kOpen, "NODIR\\A.TXT", dos::kPathNotFound},
      {Operation::kOpen, "A.TXT\\B.TXT", dos::kPathNotFound},  // a file is no directory
      {Operation::kCreate, "NODIR\\A.TXT", dos::kPathNotFound},
      {Operation::kDelete, "NOFILE.TXT", dos::kFileNotFound},
      {Operation::kDelete, "NODIR\\A.TXT", dos::kPathNotFound},
      {Operation::kFind, "NODIR\\*.*", dos::kPathNotFound},
      {Operation::kAttributes, "NOFILE.TXT", dos::kFileNotFound},
      {Operation::kAttributes, "NODIR\\A.TXT", dos::kPathNotFound},
      {Operation::kRenameFrom, "NOFILE.TXT", dos::kFileNotFound},
  };
  auto host = platform();
  for (const auto& c : cases)
    EXPECT_EQ(attempt(*host, c.operation, c.name), c.expected) << c.name;
}

// The host would let a directory be opened for reading, so the refusal has to come from the
// platform. Asking for its attributes remains the way to learn that it is a directory.
TEST_F(PosixPlatformTest, DirectoryIsNeitherOpenedNorDeleted) {
  fs::create_directory(root_ / "DIR");
  auto host = platform();
  EXPECT_EQ(host->open_file("DIR", AccessMode::kRead).error, dos::kAccessDenied);
  EXPECT_EQ(host->create_file("DIR").error, dos::kAccessDenied);
  EXPECT_EQ(host->delete_file("dir"), dos::kAccessDenied);
  EXPECT_EQ(host->file_attributes("dir").value, attr::kDirectory);
  EXPECT_TRUE(fs::is_directory(root_ / "DIR"));
}

// --------------------------------------------------------------- devices

TEST_F(PosixPlatformTest, DeviceNamesAndHostDevicesAreCharacterDevices) {
  put("README.TXT", "a file");
  fs::create_directory(root_ / "SUB");
  drive_d_.set("/dev");
  const char* const devices[] = {"NUL", "nul.txt", "SUB\\con.txt", "AUX", "LPT1  ", "D:\\null"};
  auto host = platform();
  for (const char* name : devices) {
    const auto opened = host->open_file(name, AccessMode::kReadWrite);
    ASSERT_TRUE(opened.ok()) << name;
    EXPECT_EQ(host->device_info(opened.value).value & kDeviceInfoIsDevice,
              kDeviceInfoIsDevice) << name;
    EXPECT_EQ(host->close(opened.value), dos::kNoError);
  }
  // The counter-check: without a regular file that lacks the bit, a platform that set it on every
  // handle would pass.
  const auto file = host->open_file("README.TXT", AccessMode::kRead);
  EXPECT_EQ(host->device_info(file.value).value & kDeviceInfoIsDevice, 0);
  host->close(file.value);
}

// Writes report their full length, yet the end stays at position 0 and a read gives nothing. The
// scratch directory is still empty afterwards, so NUL.TXT was not made as a file.
TEST_F(PosixPlatformTest, NullDeviceSwallowsWritesAndCreatesNoFile) {
  auto host = platform();
  const auto made = host->create_file("NUL.TXT");
  ASSERT_TRUE(made.ok());
  const std::uint8_t bytes[] = {'a', 'b', 'c'};
  EXPECT_EQ(host->write(made.value, bytes).value, 3u);
  EXPECT_EQ(host->seek(made.value, 0, SeekOrigin::kEnd).value, 0u);
  std::uint8_t buffer[4];
  EXPECT_EQ(host->read(made.value, buffer).value, 0u);
  host->close(made.value);
  EXPECT_TRUE(fs::is_empty(root_));
  // A device name does not excuse a missing directory before it.
  EXPECT_EQ(host->open_file("NODIR\\NUL", AccessMode::kRead).error, dos::kPathNotFound);
}

// Five bytes are written, so 2 before the end is position 3, and 1 back from there is 2. Reading
// from 2 gives the three bytes c, d and e although the buffer has room for eight.
TEST_F(PosixPlatformTest, FileHandleReadsWritesAndSeeks) {
  auto host = platform();
  const auto made = host->create_file("DATA.BIN");
  ASSERT_TRUE(made.ok());
  const std::uint8_t bytes[] = {'a', 'b', 'c', 'd', 'e'};
  EXPECT_EQ(host->write(made.value, bytes).value, 5u);
  EXPECT_EQ(host->seek(made.value, -2, SeekOrigin::kEnd).value, 3u);
  EXPECT_EQ(host->seek(made.value, -1, SeekOrigin::kCurrent).value, 2u);
  std::uint8_t buffer[8];
  EXPECT_EQ(host->read(made.value, buffer).value, 3u);
  EXPECT_EQ(buffer[0], 'c');
  EXPECT_EQ(host->close(made.value), dos::kNoError);
  // A closed handle must be known as closed by the platform, so that a second close gives a code
  // of its own and does not reach a descriptor opened since.
  EXPECT_EQ(host->close(made.value), dos::kInvalidHandle);
  EXPECT_EQ(host->device_info(made.value).error, dos::kInvalidHandle);
}

// ------------------------------------------------- FIFOs and sockets

// Runs what may block in a child that an alarm ends after two seconds:
// its exit status, or -1 when it had to be stopped.
int exit_status_within_seconds(const std::function<int()>& attempt) {
  // The child works on a copy of the test's memory, so it can use what the function captured, but
  // nothing it changes comes back, and neither do failed expectations. It leaves by _exit, which
  // runs no destructors, so the fixture's cleanup stays with the parent.
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(2);
    ::_exit(attempt());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The alarm ends the child by a signal, which is no normal exit, and so a blocked attempt
  // becomes -1. An exit status has eight bits; -1 cannot be mistaken for one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A writer that sends nothing, as a stranger's program at the other end
// would; reading from the FIFO would wait for it for ever.
class SilentWriter {
 public:
  // Opening for both reading and writing keeps Linux from waiting for a second party, and the
  // descriptor then counts as a writer. With it open, a read by the platform would find neither
  // data nor an end and would wait.
  explicit SilentWriter(const fs::path& fifo)
      : fd_(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
  ~SilentWriter() { ::close(fd_); }

 private:
  int fd_;
};

// A socket bound at path, listening; closed and removed at the end.
class BoundSocket {
 public:
  // bind makes the node in the directory. Closing the descriptor does not take the node away
  // again; it goes with the rest of the scratch directory.
  explicit BoundSocket(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array, so the copy is bounded and ends in a NUL. A path too long
    // for it would be cut and name another node.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(fd_, 1);
  }
  ~BoundSocket() { ::close(fd_); }

 private:
  int fd_;
};

// Every way of getting a handle on the node, then a read from it: what
// the input and append openings do.
TEST_F(PosixPlatformTest, FifosAndSocketsAreRefusedWithoutWaiting) {
  // The FIFO has a silent writer and the socket a listener, so both are in a state where somebody
  // is at the other end. A refusal must then come from the kind of the node and not from a failed
  // opening.
  ASSERT_EQ(::mkfifo((root_ / "PIPE.CFG").c_str(), 0644), 0);
  SilentWriter writer(root_ / "PIPE.CFG");
  BoundSocket socket(root_ / "SOCKET.CFG");
  using Opening = std::function<DosResult<FileHandle>(Platform&, const char*)>;
  // The four ways a name can become a handle, each with the label that a failure prints.
  const std::pair<const char*, Opening> openings[] = {
      {"open for reading", [](Platform& p, const char* n) { return p.open_file(n, AccessMode::kRead); }},
      {"open for writing", [](Platform& p, const char* n) { return p.open_file(n, AccessMode::kReadWrite); }},
      {"create", [](Platform& p, const char* n) { return p.create_file(n); }},
      {"open or create", [](Platform& p, const char* n) { return p.open_or_create_file(n); }},
  };
  for (const char* name : {"pipe.cfg", "SOCKET.CFG"}) {
    for (const auto& [what, opening] : openings) {
      SCOPED_TRACE(std::string(name) + ": " + what);
      // The loop's opening is a structured binding, so it is captured under a name of its own.
      const int status = exit_status_within_seconds([&, &opening = opening] {
        auto host = platform();
        const auto opened = opening(*host, name);
        // Three results can be told apart: the refusal's code, 0 when the node was opened and the
        // read came back, and -1 when opening or reading had to be stopped.
        if (!opened.ok()) return int(opened.error);
        std::uint8_t byte = 0;
        host->read(opened.value, std::span(&byte, 1));
        return 0;
      });
      EXPECT_EQ(status, dos::kAccessDenied);
    }
    // This runs in the test itself with no alarm around it, so the probe has to judge the node
    // without an opening that waits.
    EXPECT_EQ(platform()->probe_access(name, AccessProbe::kWrite), dos::kAccessDenied) << name;
  }
  EXPECT_TRUE(fs::is_fifo(root_ / "PIPE.CFG")) << "nothing was made in its place";
}

// A file past 4 GiB, made sparse so that it takes no room: its end has
// no 32-bit position. Given cut (as 10), an append went to byte 10 of
// the file, over what was there.
TEST_F(PosixPlatformTest, TheEndOfAFilePast4GiBIsNotSought) {
  // 4294967306 bytes. Cut to 32 bits this is 10, a position that looks valid and lies inside the
  // text at the start of the file.
  constexpr std::uintmax_t kSize = (std::uintmax_t{1} << 32) + 10;
  put("HUGE.SCR", "start of the screen");
  std::error_code error;
  fs::resize_file(root_ / "HUGE.SCR", kSize, error);
  // A file system that cannot hold a file this large says nothing about the platform, so the test
  // is skipped and not failed.
  if (error) GTEST_SKIP() << "no file of 4 GiB here: " << error.message();
  auto host = platform();
  const auto opened = host->open_file("HUGE.SCR", AccessMode::kReadWrite);
  ASSERT_TRUE(opened.ok());
  // The end is refused, but the file itself is not: a position that fits can still be sought on
  // the same handle.
  EXPECT_EQ(host->seek(opened.value, 0, SeekOrigin::kEnd).error, dos::kAccessDenied);
  EXPECT_EQ(host->seek(opened.value, 5, SeekOrigin::kStart).value, 5u);
  host->close(opened.value);
  // Bounded: given cut, the opening also read 4 GiB one byte at a time.
  EXPECT_EQ(exit_status_within_seconds([&] {
              ChannelList channels(*host);
              return error_of([&] { channels.open_channel(1, "HUGE.SCR", ChannelMode::kAppend, 128); });
            }),
            75);
  // Size and first 19 bytes together show that the refused append wrote neither at the end nor
  // over the beginning.
  EXPECT_EQ(fs::file_size(root_ / "HUGE.SCR"), kSize);
  EXPECT_EQ(content_start("HUGE.SCR", 19), "start of the screen");
}

// The last size whose end has a 32-bit position is appended to there;
// one byte more is refused. Both files are sparse and take no room.
TEST_F(PosixPlatformTest, AFileOfTheLargest32BitSizeIsAppendedToAndOneByteMoreIsNot) {
  // 4294967295, the largest position that 32 bits hold. A file of this size ends exactly there;
  // with one byte more the end would be 4294967296, which no longer fits.
  constexpr std::uintmax_t kLargest = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    std::uintmax_t size;
    int error;
  };
  for (const Case c : {Case{kLargest, 0}, Case{kLargest + 1, 75}}) {
    const std::string what = "size " + std::to_string(c.size);
    put("EDGE.SCR", "start of the screen");
    std::error_code error;
    fs::resize_file(root_ / "EDGE.SCR", c.size, error);
    if (error) GTEST_SKIP() << "no file of 4 GiB here: " << error.message();
    auto host = platform();
    // The append runs in a child so that an opening which reads its way through the file is
    // stopped after two seconds and shows as -1.
    EXPECT_EQ(exit_status_within_seconds([&] {
                ChannelList channels(*host);
                return error_of([&] {
                  channels.open_channel(1, "EDGE.SCR", ChannelMode::kAppend, 128);
                  channels.write_text(1, "@PAUSE@");
                  channels.end_line(1);
                  channels.close_channel(1);
                });
              }),
              c.error)
        << what;
    // "@PAUSE@" has 7 bytes and the line end adds CR and LF, which makes 9. The refused case must
    // leave the size as it was.
    const std::uintmax_t grown = c.error ? 0 : 9;
    EXPECT_EQ(fs::file_size(root_ / "EDGE.SCR"), c.size + grown) << what;
    if (!c.error) {
      std::ifstream file(root_ / "EDGE.SCR", std::ios::binary);
      // Reads from the old end, so the text is shown to stand right after the last old byte and
      // not merely somewhere in the file.
      file.seekg(static_cast<std::streamoff>(c.size));
      std::string tail(9, '\0');
      file.read(tail.data(), 9);
      EXPECT_EQ(tail, "@PAUSE@\r\n") << what;
    }
    EXPECT_EQ(content_start("EDGE.SCR", 19), "start of the screen") << what;
    // The next round starts from a new file, not from the one this round has grown.
    fs::remove(root_ / "EDGE.SCR");
  }
}

// ------------------------------------------------------------- read-only

TEST_F(PosixPlatformTest, FileWithoutWriteBitsIsReadOnlyEvenForRoot) {
  // Without the read-only attribute the host's own permissions decide:
  // 0464 lets root write but not the file's owner.
  struct Case {
    int mode;
    bool read_only;
    bool owner_may_write;
  } const cases[] = {{0444, true, false}, {0555, true, false}, {0400, true, false},
                     {0464, false, false}, {0644, false, true}};
  const bool root = ::geteuid() == 0;
  auto host = platform();
  for (const auto& c : cases) {
    // The trace prints the mode in decimal, so 0444 appears as 292.
    SCOPED_TRACE(c.mode);
    put("FILE.TXT", "kept", fs::perms(c.mode));
    // Both conditions must hold: the attribute is off, and the host lets this user write, either
    // as the owner or as root.
    const bool writable = !c.read_only && (c.owner_may_write || root);
    const DosError refused = writable ? dos::kNoError : dos::kAccessDenied;
    const auto for_writing = host->open_file("file.txt", AccessMode::kReadWrite);
    EXPECT_EQ(for_writing.error, refused);
    if (for_writing.ok()) host->close(for_writing.value);
    const auto for_reading = host->open_file("file.txt", AccessMode::kRead);
    EXPECT_TRUE(for_reading.ok());
    host->close(for_reading.value);
    EXPECT_EQ(host->file_attributes("FILE.TXT").value & attr::kReadOnly,
              c.read_only ? attr::kReadOnly : 0);
    // Creating and deleting would go through for a writable file and destroy it, so they are tried
    // only where they must be refused.
    if (!c.read_only) continue;
    EXPECT_EQ(host->create_file("FILE.TXT").error, dos::kAccessDenied);
    EXPECT_EQ(host->delete_file("FILE.TXT"), dos::kAccessDenied);
    EXPECT_EQ(content("FILE.TXT"), "kept");
  }
}

// -------------------------------------------------------------- searches

class PosixSearchTest : public PosixPlatformTest {
 protected:
  // One entry of each kind a search treats differently: plain files in both cases, a name that
  // starts with a dot, a directory with contents, a read-only file and a FIFO. The base fixture
  // has already made the scratch directory.
  PosixSearchTest() {
    for (const char* name : {"B.TXT", "a.txt", "c.dat", ".hidden", "DIR/inner.txt"})
      put(name, "x");
    put("ro.txt", "x", fs::perms(0444));
    ::mkfifo((root_ / "fifo").c_str(), 0644);
  }

  // Every match in order, until the search reports its end.
  std::vector<std::string> matches(std::string_view pattern, std::uint8_t attributes,
                                   std::map<std::string, int>* found_attributes = nullptr) {
    auto host = platform();
    DirectorySearch search;
    std::vector<std::string> names;
    // A search that finds nothing at all ends with kFileNotFound at once. One that has found
    // something ends with kNoMoreFiles from find_next, so the two checks below depend on whether
    // any name was collected.
    DosError error = host->find_first(pattern, attributes, search);
    if (error != dos::kNoError) {
      EXPECT_EQ(error, dos::kFileNotFound) << pattern;
    }
    for (; error == dos::kNoError; error = host->find_next(search)) {
      names.push_back(search.name);
      // The map is optional, since most callers look only at names and their order.
      if (found_attributes) (*found_attributes)[search.name] = search.attributes;
    }
    if (!names.empty()) {
      EXPECT_EQ(error, dos::kNoMoreFiles) << pattern;
    }
    return names;
  }
};

// The attributes widen a search and do not narrow it: plain files are found whatever is asked for,
// and each bit adds its own kind. Results come in byte order, so .hidden stands before the
// capitals and those before the small letters. "*.*" also matches names without a dot such as DIR,
// while "*" alone matches just those.
TEST_F(PosixSearchTest, SpecialEntriesAreFoundOnlyWhenAskedFor) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* pattern;
    std::uint8_t attributes;
    Names expected;
  } const cases[] = {
      {"*.*", 0, {"B.TXT", "a.txt", "c.dat", "ro.txt"}},
      {"*.*", attr::kHidden, {".hidden", "B.TXT", "a.txt", "c.dat", "ro.txt"}},
      {"*.*", attr::kDirectory, {"B.TXT", "DIR", "a.txt", "c.dat", "ro.txt"}},
      {"*.*", attr::kSystem, {"B.TXT", "a.txt", "c.dat", "fifo", "ro.txt"}},
      {"*.*", attr::kVolumeLabel, {"B.TXT", "a.txt", "c.dat", "ro.txt"}},
      {"*.TXT", 0, {"B.TXT", "a.txt", "ro.txt"}},
      {"?.txt", 0, {"B.TXT", "a.txt"}},
      {"*", attr::kDirectory, {"DIR"}},
      {"b.txt", 0, {"B.TXT"}},
      {"dir\\*.*", 0, {"inner.txt"}},
      {"DIR", 0, {}},
      {"*.BAK", 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matches(c.pattern, c.attributes), c.expected)
        << c.pattern << " with " << int(c.attributes);
}

TEST_F(PosixSearchTest, MatchesCarryTheirAttributes) {
  std::map<std::string, int> found;
  // The three bits together let every entry of the directory through. The names returned are not
  // needed, because the map comparison fails for a missing entry as well as for one too many.
  matches("*.*", attr::kHidden | attr::kSystem | attr::kDirectory, &found);
  const std::map<std::string, int> expected = {
      {".hidden", attr::kHidden}, {"B.TXT", 0},      {"DIR", attr::kDirectory},
      {"a.txt", 0},               {"c.dat", 0},      {"fifo", attr::kSystem | attr::kNotAFile},
      {"ro.txt", attr::kReadOnly}};
  EXPECT_EQ(found, expected);
}

// What the run looks at before and after the batch files: sizes, and what
// kind of entry, found without opening (a fifo would make an opening wait).
TEST_F(PosixSearchTest, MatchesCarryTheirSizeAndKind) {
  // 70000 does not fit in 16 bits; a size cut to that width would come back as 4464.
  put("big.tpl", std::string(70000, 'x'));
  const struct {
    const char* name;
    std::uint8_t attributes;
    std::uint64_t size;
  } cases[] = {
      {"BIG.TPL", 0, 70000},
      {"a.txt", 0, 1},
      {"fifo", attr::kSystem | attr::kNotAFile, 0},
      {"DIR", attr::kDirectory, 0},
  };
  auto host = platform();
  for (const auto& c : cases) {
    DirectorySearch search;
    // find_first with a name that has no wildcards serves as a look at one entry, found in any
    // case, without opening it.
    ASSERT_EQ(host->find_first(c.name, attr::kHidden | attr::kSystem | attr::kDirectory, search),
              dos::kNoError)
        << c.name;
    EXPECT_EQ(search.attributes, c.attributes) << c.name;
    EXPECT_EQ(search.size, c.size) << c.name;
  }
  // Asked by name, the FIFO has the system attribute alone; kNotAFile is an addition that the
  // search makes.
  EXPECT_EQ(host->file_attributes("fifo").value, attr::kSystem);
}

TEST_F(PosixSearchTest, AHostCharacterDeviceIsFoundAsADevice) {
  // The null device's numbers; making one needs root.
  if (::mknod((root_ / "devnull").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device here";
  auto host = platform();
  DirectorySearch search;
  ASSERT_EQ(host->find_first("DEVNULL", attr::kHidden | attr::kSystem, search), dos::kNoError);
  // A character device is told apart from the FIFO above: it carries kDevice where the FIFO
  // carries kNotAFile, and both count as system entries.
  EXPECT_EQ(search.attributes, attr::kSystem | attr::kDevice);
}

// Deleting uses the same platform that the search runs on and changes the directory between two
// steps. No entry may be skipped or met twice for that, and the refused ro.txt must not end the
// loop.
TEST_F(PosixSearchTest, DeletingDuringTheSearchKeepsItsCourse) {
  auto host = platform();
  DirectorySearch search;
  std::vector<std::string> deleted;
  for (DosError error = host->find_first("*.TXT", 0, search); error == dos::kNoError;
       error = host->find_next(search)) {
    if (host->delete_file(search.name) == dos::kNoError) deleted.push_back(search.name);
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"B.TXT", "a.txt"}));  // ro.txt refused
}

// --------------------------------------------------------------- renames

TEST_F(PosixPlatformTest, RenameFollowsTheMsDosRules) {
  put("A.TXT", "a");
  put("B.TXT", "b");
  fs::create_directory(root_ / "SUB");
  put("d-drive/KEEP", "");
  drive_d_.set((root_ / "d-drive").string());
  auto host = platform();
  EXPECT_EQ(host->rename_file("a.txt", "B.TXT"), dos::kAccessDenied);
  EXPECT_EQ(content("A.TXT"), "a");
  EXPECT_EQ(content("B.TXT"), "b");
  EXPECT_EQ(host->rename_file("A.TXT", "D:\\A.TXT"), dos::kNotSameDevice);
  EXPECT_EQ(host->rename_file("A.TXT", "NODIR\\A.TXT"), dos::kPathNotFound);
  EXPECT_EQ(host->rename_file("A.TXT", "sub\\Moved.txt"), dos::kNoError);
  EXPECT_EQ(content("SUB/Moved.txt"), "a");
  // Source and target are found as the same entry. That must not count as a name already taken, or
  // a change of case would be impossible.
  EXPECT_EQ(host->rename_file("C:\\SUB\\MOVED.TXT", "SUB\\MOVED.TXT"), dos::kNoError);
  EXPECT_TRUE(fs::exists(root_ / "SUB/MOVED.TXT"));  // a change of case only
  EXPECT_FALSE(fs::exists(root_ / "SUB/Moved.txt"));
}

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
 public:
  // umask can only be read by setting it; the call returns the mask it replaced, which is what the
  // destructor needs.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  // A copy would put the old mask back a second time, perhaps over one set since.
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// A move to another drive on the same file system is one rename (the file
// keeps its inode) only where a copy would have made the same file there;
// wherever it would not, nothing is done and the caller copies.
TEST_F(PosixPlatformTest, AMoveAcrossDrivesIsOneRenameOnlyWhereACopyWouldBeTheSame) {
  // With this mask a new file gets 0644, the mode put gives OLD.TXT, so the first case differs in
  // nothing from what a copy would make.
  const ScopedUmask umask(022);
  const bool root = ::geteuid() == 0;
  // The access list case needs the setfacl tool; without it the case is left out and the others
  // still run.
  const bool acl_tool = std::system("command -v setfacl >/dev/null 2>&1") == 0;
  const fs::path drive_d = root_ / "d-drive";
  // lay turns the plain starting state into the one obstacle the case is about. applies is false
  // where this machine or user cannot build that state.
  struct Case {
    const char* name;
    std::function<void()> lay;  // after OLD.TXT (0644, this user's) is put
    bool moved;
    bool applies = true;
  } const cases[] = {
      {"a new file of this user", [] {}, true},
      {"a mode a new file does not get", [&] { fs::permissions(root_ / "OLD.TXT", fs::perms(0600)); },
       false},
      {"a second name", [&] { fs::create_hard_link(root_ / "OLD.TXT", root_ / "TWIN.TXT"); }, false},
      {"something at the new name already", [&] { put("d-drive/OLD.TXT", "theirs"); }, false},
      {"a link", [&] {
         // The data moves to REAL.TXT and a relative link takes its place. Renaming the link would
         // carry a target that is looked up from the new directory, where there is no REAL.TXT.
         fs::rename(root_ / "OLD.TXT", root_ / "REAL.TXT");
         fs::create_symlink("REAL.TXT", root_ / "OLD.TXT");
       }, false},
      {"another user's file",
       [&] { ASSERT_EQ(::chown((root_ / "OLD.TXT").c_str(), 12345, -1), 0); }, false, root},
      {"a directory that hands on a group the file has not",
       [&] {
         ASSERT_EQ(::chown(drive_d.c_str(), -1, 12345), 0);
         // The set-group bit makes new files in the directory take its group, 12345. A renamed
         // file would keep the group it had, so a copy and a rename would differ.
         ASSERT_EQ(::chmod(drive_d.c_str(), 02775), 0);
       }, false, root},
      {"a directory whose access list new files inherit",
       [&] {
         // A default access list takes the place of the umask for files made in the directory, and
         // this one gives others nothing. A renamed file would arrive with its old 0644.
         const std::string command = "setfacl -d -m u::rw,g::r,o::- '" + drive_d.string() + "'";
         ASSERT_EQ(std::system(command.c_str()), 0);
       }, false, acl_tool},
  };
  for (const auto& c : cases) {
    if (!c.applies) continue;
    // Whatever the case before left, on either drive, is removed first. fs::remove takes a link
    // itself and not its target, and a name that is not there is no error.
    fs::remove_all(drive_d);
    for (const char* name : {"OLD.TXT", "TWIN.TXT", "REAL.TXT"}) fs::remove(root_ / name);
    fs::create_directory(drive_d);
    put("OLD.TXT", "old");
    c.lay();
    // Taken after lay, because only one case puts a file at the target. That file must survive,
    // while in the other refused cases the target must still be missing.
    const bool was_there = fs::exists(drive_d / "OLD.TXT");
    struct stat before {};
    ::lstat((root_ / "OLD.TXT").c_str(), &before);
    // Set once the directory exists and before the platform is made, which reads the variable.
    drive_d_.set(drive_d.string());
    auto host = platform();
    EXPECT_EQ(host->move_in_one_step("OLD.TXT", "D:\\OLD.TXT"), c.moved) << c.name;
    // The source must be gone exactly when the move was done. exists follows links, so the name
    // itself is asked about as well.
    EXPECT_EQ(fs::is_symlink(root_ / "OLD.TXT") || fs::exists(root_ / "OLD.TXT"), !c.moved)
        << c.name;
    if (!c.moved) {
      EXPECT_EQ(fs::exists(drive_d / "OLD.TXT"), was_there) << c.name;
      if (was_there) {
        EXPECT_EQ(content("d-drive/OLD.TXT"), "theirs") << c.name;
      }
      continue;
    }
    struct stat arrived {};
    ASSERT_EQ(::lstat((drive_d / "OLD.TXT").c_str(), &arrived), 0) << c.name;
    // A copy would have a new inode; the same number shows that the file itself was moved.
    EXPECT_EQ(arrived.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(content("d-drive/OLD.TXT"), "old") << c.name;
  }
}

// Only a name that nothing has is created; anything of the name, in any
// case, a link that leads nowhere or a device, is left alone.
TEST_F(PosixPlatformTest, CreateNewTakesOnlyAFreeName) {
  put("Taken.txt", "theirs");
  fs::create_directory(root_ / "SUB");
  fs::create_symlink(root_ / "gone", root_ / "DANGLING");
  auto host = platform();
  const struct {
    const char* name;
    DosError error;
  } cases[] = {
      {"TAKEN.TXT", dos::kFileExists}, {"DANGLING", dos::kFileExists},
      {"sub", dos::kFileExists},       {"NUL", dos::kFileExists},
      {"NODIR\\X.TXT", dos::kPathNotFound}, {"A?.TXT", dos::kPathNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(host->create_new_file(c.name).error, c.error) << c.name;
  EXPECT_EQ(content("Taken.txt"), "theirs");
  // Asks about the name itself without following links, to show that nothing was made where
  // DANGLING points.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "gone")));

  const auto made = host->create_new_file("SUB\\New.$$$");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(host->write(made.value, std::span(reinterpret_cast<const std::uint8_t*>("new"), 3)).value,
            3u);
  host->close(made.value);
  EXPECT_EQ(content("SUB/New.$$$"), "new");
}

// Permission bits with the set-id and sticky bits, of the name itself and not of a link's target.
// A missing file gives 0.
mode_t mode_of(const fs::path& file) {
  struct stat info;
  return ::lstat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A file made by any of the three creations has normal attributes: its
// owner may write it whatever the umask; the group and others get what
// the umask leaves them. A file that was there keeps its mode.
TEST_F(PosixPlatformTest, CreatedFilesAreWritableByTheirOwnerWhateverTheUmask) {
  // The three creations are tried under the same masks, since each could reach the host by a path
  // of its own.
  const struct {
    const char* name;
    std::function<DosResult<FileHandle>(Platform&, std::string_view)> create;
  } creations[] = {
      {"CREATE.BAT", [](Platform& p, std::string_view n) { return p.create_file(n); }},
      {"NEW.$$$", [](Platform& p, std::string_view n) { return p.create_new_file(n); }},
      {"APPEND.SCR", [](Platform& p, std::string_view n) { return p.open_or_create_file(n); }},
  };
  // Laid down before any mask is in force; it is the existing file whose mode must not gain a
  // write bit.
  put("THEIRS.BAT", "theirs", fs::perms(0444));
  const struct {
    mode_t umask;
    mode_t mode;
  } masks[] = {{0222, 0644}, {0277, 0600}, {0022, 0644}, {0777, 0200}};
  auto host = platform();
  for (const auto& mask : masks) {
    const ScopedUmask umask(mask.umask);
    for (const auto& c : creations) {
      SCOPED_TRACE(std::string(c.name) + " under umask " + std::to_string(mask.umask));
      const auto made = c.create(*host, c.name);
      ASSERT_TRUE(made.ok()) << made.error;
      host->close(made.value);
      EXPECT_EQ(mode_of(root_ / c.name), mask.mode);
      // The name must be free for the next mask, or the creation would meet an existing file and
      // keep its mode.
      fs::remove(root_ / c.name);
    }
    EXPECT_EQ(host->open_or_create_file("THEIRS.BAT").error, dos::kAccessDenied);
    EXPECT_EQ(mode_of(root_ / "THEIRS.BAT"), 0444u);
  }
}

TEST_F(PosixPlatformTest, NewFilesAreReadOnlyWhereTheUmaskTakesTheOwnersWriteBit) {
  auto host = platform();
  for (const mode_t mask : {0022, 0077, 0002}) {
    const ScopedUmask umask(static_cast<mode_t>(mask));
    EXPECT_FALSE(host->new_files_read_only()) << mask;
  }
  // Only the owner's bit, 0200, decides. 0200 alone is enough, while the masks above take rights
  // from group and others and leave the owner's.
  for (const mode_t mask : {0222, 0277, 0200}) {
    const ScopedUmask umask(static_cast<mode_t>(mask));
    EXPECT_TRUE(host->new_files_read_only()) << mask;
    // Setting the mask already in force changes nothing and returns the current one. This shows
    // that the platform put the mask back after reading it.
    EXPECT_EQ(::umask(mask), mask) << "the umask was changed";
  }
}

// Unlike rename_file, this takes the place of an existing file, but read-only files, directories
// and names on another drive are still refused with both sides untouched.
TEST_F(PosixPlatformTest, ReplaceTakesTheOldFilesPlaceInOneStep) {
  put("A.TXT", "a");
  put("Old.txt", "old");
  put("C.TXT", "c");
  put("R.TXT", "read-only", fs::perms(0444));
  fs::create_directory(root_ / "SUB");
  put("d-drive/KEEP", "");
  drive_d_.set((root_ / "d-drive").string());
  auto host = platform();
  // OLD.TXT is found as Old.txt, and the new contents must stand under that spelling. Using the
  // name as given would leave two files that differ only in case.
  EXPECT_EQ(host->replace_file("A.TXT", "OLD.TXT"), dos::kNoError);
  EXPECT_EQ(content("Old.txt"), "a");  // the entry found, not a second one
  EXPECT_FALSE(fs::exists(root_ / "OLD.TXT"));
  EXPECT_FALSE(fs::exists(root_ / "A.TXT"));
  EXPECT_EQ(host->replace_file("C.TXT", "R.TXT"), dos::kAccessDenied);
  EXPECT_EQ(host->replace_file("C.TXT", "sub"), dos::kAccessDenied);
  EXPECT_EQ(host->replace_file("C.TXT", "D:\\KEEP"), dos::kNotSameDevice);
  EXPECT_EQ(content("R.TXT"), "read-only");
  EXPECT_TRUE(fs::is_directory(root_ / "SUB"));
  EXPECT_EQ(content("d-drive/KEEP"), "");
  EXPECT_EQ(host->replace_file("c.txt", "SUB\\New.txt"), dos::kNoError);
  EXPECT_EQ(content("SUB/New.txt"), "c");
  // Both names lead to the same entry, so there is no old file to replace and what remains is a
  // change of spelling.
  EXPECT_EQ(host->replace_file("SUB\\NEW.TXT", "SUB\\NEW.TXT"), dos::kNoError);
  EXPECT_EQ(content("SUB/NEW.TXT"), "c");  // a change of case only
  EXPECT_FALSE(fs::exists(root_ / "SUB/New.txt"));
}

// Two names of one file, one a link to the other: renaming the link onto
// the file would leave a link to itself and lose the bytes.
TEST_F(PosixPlatformTest, ReplaceBetweenALinkAndItsFileKeepsTheFile) {
  const struct {
    const char* from;
    const char* to;
  } cases[] = {{"LINK.TXT", "DATA.TXT"}, {"DATA.TXT", "LINK.TXT"}};
  // The order of the cases matters for the layout: the first round ends with LINK.TXT gone, so
  // that the second can make the link anew.
  for (const auto& c : cases) {
    put("DATA.TXT", "data");
    fs::create_symlink("DATA.TXT", root_ / "LINK.TXT");
    auto host = platform();
    EXPECT_EQ(host->replace_file(c.from, c.to), dos::kNoError) << c.from;
    // symlink_status looks at the name itself; following the link would not tell a removed link
    // from one that leads nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / c.from))) << c.from;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / c.to))) << c.from;
    EXPECT_EQ(content(c.to), "data") << c.from;
  }
}

// D: is a directory inside C:, so one file has a name on each drive, and comparing names would not
// be enough. Two names of the null device are not the same file, and a missing file is an error
// and not the answer no.
TEST_F(PosixPlatformTest, SameFileSeesThroughNamesLinksAndOverlappingDrives) {
  put("DATA.TXT", "data");
  put("OTHER.TXT", "other");
  put("SUB/A.TXT", "a");
  fs::create_symlink("DATA.TXT", root_ / "LINK.TXT");
  drive_d_.set((root_ / "SUB").string());
  auto host = platform();
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"DATA.TXT", "c:\\data.txt", true},
      {"LINK.TXT", "DATA.TXT", true},
      {"C:\\SUB\\A.TXT", "D:\\A.TXT", true},
      {"DATA.TXT", "OTHER.TXT", false},
      {"NUL", "NUL", false},
  };
  for (const auto& c : cases) {
    const auto answer = host->same_file(c.a, c.b);
    EXPECT_TRUE(answer.ok()) << c.a << " " << c.b;
    EXPECT_EQ(answer.value, c.same) << c.a << " " << c.b;
  }
  EXPECT_EQ(host->same_file("DATA.TXT", "NONE.TXT").error, dos::kFileNotFound);
}

// ------------------------------------------------------- running programs

std::vector<std::uint8_t> command_tail(std::string_view text) {
  // An MS-DOS command tail is a count byte, the text and a carriage return that is not counted:
  // "x" becomes 1, x, CR, and an empty text 0, CR. The text has to be short enough for its length
  // to fit in the one byte.
  const std::string bytes = char(text.size()) + std::string(text) + '\r';
  return {bytes.begin(), bytes.end()};
}

class PosixExecuteTest : public PosixPlatformTest {
 protected:
  // The script writes down how many arguments it got, the first two and an inherited variable. It
  // leaves with status 3, while the tests expect kNoError: a program's own status is no failure to
  // start it.
  PosixExecuteTest() {
    marker_.set("inherited");
    put("show.sh",
        "#!/bin/sh\nprintf '%s|%s|%s|%s' \"$#\" \"$1\" \"$2\" \"$SUNDIAL_MARK\" > out.txt\n"
        "exit 3\n",
        fs::perms(0755));
  }
  EnvironmentVariable marker_{"SUNDIAL_MARK"};
};

TEST_F(PosixExecuteTest, ProgramGetsTheCommandTailAsArguments) {
  // After /C the rest of the tail is one argument with its double blank kept, as a command for a
  // shell. Any other tail is split at blanks, so "first  second" gives two arguments and the
  // double blank is lost.
  struct Case {
    const char* program;
    const char* text;
    const char* expected;
  } const cases[] = {
      {"SHOW.SH", "/C echo  two words", "2|/C|echo  two words|inherited"},
      {"C:\\show.sh", "first  second", "2|first|second|inherited"},
      {"show.sh", "", "0|||inherited"},
  };
  auto host = platform();
  for (const auto& c : cases) {
    // Without this, a program that never ran could pass on the output of the case before.
    fs::remove(root_ / "out.txt");
    EXPECT_EQ(host->execute(c.program, command_tail(c.text)), dos::kNoError) << c.text;
    EXPECT_EQ(content("out.txt"), c.expected);  // written in our directory
  }
}

// A name that starts with a slash is a rooted MS-DOS name when a file is opened; for a program to
// run, an existing host path is taken as it stands.
TEST_F(PosixExecuteTest, HostPathIsUsedAsItIs) {
  EXPECT_EQ(platform()->execute((root_ / "show.sh").string(), command_tail("x")),
            dos::kNoError);
  EXPECT_EQ(content("out.txt"), "1|x||inherited");
}

// TEXT.BAT may be executed but has no form the host can start, while PLAIN.SH has a proper first
// line but no execute bit, which stops even root. Missing files and missing directories keep their
// two codes for host paths as well as MS-DOS names.
TEST_F(PosixExecuteTest, StartFailuresHaveMsDosCodes) {
  put("TEXT.BAT", "echo not a program\n", fs::perms(0755));
  put("PLAIN.SH", "#!/bin/sh\n", fs::perms(0644));
  fs::create_directory(root_ / "SUB");
  struct Case {
    std::string program;
    DosError expected;
  } const cases[] = {
      {"NOSUCH.EXE", dos::kFileNotFound},
      {(root_ / "nosuch").string(), dos::kFileNotFound},
      {"NODIR\\PROG.EXE", dos::kPathNotFound},
      {(root_ / "nodir/prog").string(), dos::kPathNotFound},
      {"text.bat", dos::kInvalidFormat},
      {"plain.sh", dos::kAccessDenied},
      {"SUB", dos::kAccessDenied},
      {"Q:\\PROG.EXE", dos::kInvalidDrive},
  };
  auto host = platform();
  for (const auto& c : cases)
    EXPECT_EQ(host->execute(c.program, command_tail("")), c.expected) << c.program;
}

// A platform reads a directory's names once to find a name's case, and
// must see what it changed there itself, or what a program it started
// did: a name made in one case is found in another right after.
TEST_F(PosixExecuteTest, ANameMadeInOneCaseIsFoundInAnotherRightAfter) {
  // The redirection of an empty command makes the file, so the change happens in another process
  // and the platform cannot see it directly.
  put("make.sh", "#!/bin/sh\n: > NEW.TXT\n", fs::perms(0755));
  // Brings the creations to the same form as the renames, one code, and closes the handle so that
  // it does not stay open into the checks.
  const auto closed = [](Platform& host, DosResult<FileHandle> made) {
    return made.ok() ? host.close(made.value) : made.error;
  };
  struct Case {
    const char* change;
    std::function<DosError(Platform&)> make;
  } const cases[] = {
      {"create", [&](Platform& host) { return closed(host, host.create_file("NEW.TXT")); }},
      {"create new", [&](Platform& host) { return closed(host, host.create_new_file("NEW.TXT")); }},
      {"open or create",
       [&](Platform& host) { return closed(host, host.open_or_create_file("NEW.TXT")); }},
      {"rename", [](Platform& host) { return host.rename_file("OLD.TXT", "NEW.TXT"); }},
      {"replace", [](Platform& host) { return host.replace_file("OLD.TXT", "NEW.TXT"); }},
      {"a program",
       [&](Platform& host) { return host.execute((root_ / "make.sh").string(), command_tail("")); }},
  };
  for (const auto& c : cases) {
    fs::remove(root_ / "NEW.TXT");
    put("OLD.TXT", "old");
    auto host = platform();
    // This look is what makes the platform read and hold the directory's names, without NEW.TXT.
    // Without it the later lookups would read the directory for the first time and prove nothing.
    EXPECT_EQ(host->file_attributes("new.txt").error, dos::kFileNotFound) << c.change;
    EXPECT_EQ(c.make(*host), dos::kNoError) << c.change;
    EXPECT_EQ(host->file_attributes("new.txt").error, dos::kNoError) << c.change;
    EXPECT_EQ(host->open_file("new.txt", AccessMode::kRead).error, dos::kNoError) << c.change;
  }
  // Taking a lock also makes a file, SUNDIAL.LCK, so the names held from before must be dropped
  // there too.
  auto host = platform();
  EXPECT_EQ(host->file_attributes("sundial.lck").error, dos::kFileNotFound);
  EXPECT_EQ(host->lock_directory(".", 0).error, dos::kNoError);
  EXPECT_EQ(host->file_attributes("sundial.lck").error, dos::kNoError);
}

// What another process made since the platform last read a directory
// counts when the platform makes a name there: no second name beside it
// that differs only in case.
TEST_F(PosixExecuteTest, ANameAnotherProcessMadeMeanwhileIsNotMadeAgainInAnotherCase) {
  const struct {
    const char* change;
    std::function<DosError(Platform&)> make;
  } cases[] = {
      {"create new", [](Platform& host) {
         const auto made = host.create_new_file("new.txt");
         return made.ok() ? host.close(made.value) : made.error;
       }},
      {"rename", [](Platform& host) { return host.rename_file("OLD.TXT", "new.txt"); }},
  };
  for (const auto& c : cases) {
    fs::remove(root_ / "NEW.TXT");
    put("OLD.TXT", "old");
    auto host = platform();
    EXPECT_EQ(host->file_attributes("new.txt").error, dos::kFileNotFound) << c.change;
    // Written past the platform, whose held names still say that new.txt is free in any case. A
    // look at the directory as it is now has to find it.
    put("NEW.TXT", "another process's");
    // The two operations may refuse with different codes, so only the failure is asked for.
    EXPECT_NE(c.make(*host), dos::kNoError) << c.change;
    EXPECT_FALSE(fs::exists(root_ / "new.txt")) << c.change;
    EXPECT_EQ(content("NEW.TXT"), "another process's") << c.change;
  }
}

// A directory that the platform renames takes its names along: what lies
// below its old name afterwards is read afresh, not taken from before.
TEST_F(PosixExecuteTest, NamesBelowADirectoryItRenamedAreReadAfresh) {
  put("OLD/FIRST.TXT", "first");
  auto host = platform();
  // Makes the platform hold the names of OLD, which then holds FIRST.TXT alone.
  EXPECT_EQ(host->file_attributes("old\\first.txt").error, dos::kNoError);
  ASSERT_EQ(host->rename_file("OLD", "NEW"), dos::kNoError);
  // A new directory now stands at the old name. Names kept for it from before the rename would
  // hide SECOND.TXT and still offer FIRST.TXT.
  put("OLD/SECOND.TXT", "second");
  EXPECT_EQ(host->file_attributes("old\\second.txt").error, dos::kNoError);
  EXPECT_EQ(host->file_attributes("old\\first.txt").error, dos::kFileNotFound);
  EXPECT_EQ(host->file_attributes("new\\first.txt").error, dos::kNoError);
}

// ----------------------------------------------------------------- locks

// Another run's hold on a directory's lock, on this machine or another:
// an open file description lock on the byte far past the data of the
// lock file, its own opening of it, as every node takes it.
class OtherHolder {
 public:
  // Makes the lock file if there is none, but takes no lock yet. The open file description is its
  // own, so its lock conflicts with the platform's even within this one process, which ordinary
  // fcntl locks would not do.
  explicit OtherHolder(const fs::path& directory, const char* name = "SUNDIAL.LCK")
      : fd_(::open((directory / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
  // An open file description lock ends when the description's last descriptor is closed.
  ~OtherHolder() { ::close(fd_); }
  bool try_lock() const { return set(F_WRLCK); }
  void unlock() const { set(F_UNLCK); }

 private:
  bool set(short type) const {
    // Zeroed because Linux demands a zero l_pid for this kind of lock.
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    // A region may lie past the end of a file, so the lock touches no data. Both sides must use
    // this same byte, or they would not notice each other.
    region.l_start = 0x7FFFFFFF;
    region.l_len = 1;
    // F_OFD_SETLK does not wait; a conflict makes it fail at once, which is what try_lock reports.
    return ::fcntl(fd_, F_OFD_SETLK, &region) == 0;
  }
  int fd_;
};

// other opens the file that the platform has just made, and its attempts show from outside whether
// the lock is held. Releasing it by unlock_directories and by destroying the platform must look
// the same.
TEST_F(PosixPlatformTest, ADirectoryLockIsExclusiveAndGoesWithItsHolder) {
  auto host = platform();
  EXPECT_EQ(host->lock_directory(".", 0).error, dos::kNoError);
  const OtherHolder other(root_);
  EXPECT_FALSE(other.try_lock());
  host->unlock_directories();
  EXPECT_TRUE(other.try_lock());
  other.unlock();
  EXPECT_EQ(host->lock_directory("C:\\", 0).error, dos::kNoError);
  host.reset();  // as when the process ends
  EXPECT_TRUE(other.try_lock());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"SUNDIAL.LCK"}) << "the lock file stays";
}

// The lock file is shared by the owner and the group of every node,
// whatever the umask of the run that made it, and a run never cuts it:
// another run may hold it, and its bytes are no run's.
TEST_F(PosixPlatformTest, TheLockFileIsMadeForOwnerAndGroupAndNeverCut) {
  for (const mode_t mask : {mode_t(0), mode_t(077), mode_t(0777)}) {
    const std::string name = "MASK" + std::to_string(mask);
    const fs::path directory = root_ / name;
    // Made before the mask is set; under 0777 the directory would have no permissions and could
    // not be entered.
    fs::create_directory(directory);
    const ScopedUmask umask(mask);
    auto host = platform();
    EXPECT_EQ(host->lock_directory(name, 0).error, dos::kNoError) << mask;
    EXPECT_EQ(mode_of(directory / "SUNDIAL.LCK"), 0660u) << mask;
  }
  put("SUNDIAL.LCK", "kept");
  // An existing lock file with another mode and some bytes in it: taking the lock must change
  // neither.
  fs::permissions(root_ / "SUNDIAL.LCK", fs::perms::owner_read | fs::perms::owner_write);
  auto host = platform();
  EXPECT_EQ(host->lock_directory(".", 0).error, dos::kNoError);
  EXPECT_EQ(content("SUNDIAL.LCK"), "kept");
  EXPECT_EQ(mode_of(root_ / "SUNDIAL.LCK"), 0600u) << "an existing file keeps its mode";
}

// The nodes' users share the directory through its group, which a new
// file of a directory without the set-group bit would not get: the lock
// file is given it, so that every node may open it.
TEST_F(PosixPlatformTest, ANewLockFileTakesTheDirectorysGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file a group it is not in";
  constexpr gid_t kBoardGroup = 4242;
  const fs::path shared = root_ / "SHARED";
  fs::create_directory(shared);
  // The owner argument of -1 leaves the owner alone. The directory gets no set-group bit, so the
  // host would give a new file the group of the process and not this one.
  ASSERT_EQ(::lchown(shared.c_str(), uid_t(-1), kBoardGroup), 0);
  auto host = platform();
  EXPECT_EQ(host->lock_directory("SHARED", 0).error, dos::kNoError);
  struct stat info {};
  ASSERT_EQ(::lstat((shared / "SUNDIAL.LCK").c_str(), &info), 0);
  EXPECT_EQ(info.st_gid, kBoardGroup);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
}

// A link at the lock file's name is never followed, and what is no plain
// file is not taken for the lock file: each is a lock file that the run
// may not open for writing.
TEST_F(PosixPlatformTest, WhatIsNoPlainFileAtTheLockFilesNameIsRefused) {
  put("TARGET.TXT", "x");
  // In the LINK case the target is an ordinary writable file, so the refusal can only be due to
  // the link. In the FIFO case an opening that waited for the other end would hang the test.
  const struct {
    const char* directory;
    std::function<void(const fs::path&)> lay;
  } cases[] = {
      {"LINK", [&](const fs::path& at) { fs::create_symlink(root_ / "TARGET.TXT", at); }},
      {"DANGLING", [&](const fs::path& at) { fs::create_symlink(root_ / "NONE.TXT", at); }},
      {"DIR", [](const fs::path& at) { fs::create_directory(at); }},
      {"FIFO", [](const fs::path& at) { ::mkfifo(at.c_str(), 0600); }},
  };
  auto host = platform();
  for (const auto& c : cases) {
    fs::create_directory(root_ / c.directory);
    c.lay(root_ / c.directory / "SUNDIAL.LCK");
    EXPECT_EQ(host->lock_directory(c.directory, 0).error, dos::kAccessDenied) << c.directory;
  }
  EXPECT_FALSE(fs::exists(root_ / "NONE.TXT")) << "nothing was made through the link";
  EXPECT_EQ(content("TARGET.TXT"), "x");
}

TEST_F(PosixPlatformTest, ALockHeldElsewhereIsWaitedForUntilTheWaitRunsOut) {
  auto host = platform();
  const OtherHolder other(root_);
  ASSERT_TRUE(other.try_lock());
  const auto timed_out = host->lock_directory(".", 40);
  EXPECT_EQ(timed_out.error, dos::kLockViolation);
  // The value holds the milliseconds waited even when the lock was not got, so it can be checked
  // beside an error.
  EXPECT_GE(timed_out.value, 40u);
  // The lock is given up from a second thread while this one waits inside lock_directory. That
  // works in one process because the lock belongs to the open file and not to the process.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    other.unlock();
  });
  const auto waited = host->lock_directory(".", 10000);
  release.join();
  EXPECT_EQ(waited.error, dos::kNoError);
  // The other thread sleeps 50 ms but may start before the wait is measured, so 40 leaves some
  // room.
  EXPECT_GE(waited.value, 40u);
  EXPECT_LT(waited.value, 10000u);
  EXPECT_FALSE(other.try_lock());
}

// Another run puts a new lock file in place of the one this run waits
// for, holds it, and only then gives up the old one: the lock on the old
// file is a lock nobody meets any more, so the run locks the new one.
TEST_F(PosixPlatformTest, ALockFileReplacedDuringTheWaitIsLockedAgain) {
  auto host = platform();
  const OtherHolder old_file(root_);
  ASSERT_TRUE(old_file.try_lock());
  // Prepared under another name and locked there, so that it is already held at the moment it
  // takes the lock file's place.
  const OtherHolder new_file(root_, "NEW.LCK");
  ASSERT_TRUE(new_file.try_lock());
  std::thread replace([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // From now on the name leads to the new file, while the platform still waits on the old one.
    // Unlocking the old file next lets that wait succeed on a file that is no longer at the name.
    fs::rename(root_ / "NEW.LCK", root_ / "SUNDIAL.LCK");
    old_file.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    new_file.unlock();
  });
  const auto waited = host->lock_directory(".", 10000);
  replace.join();
  EXPECT_EQ(waited.error, dos::kNoError);
  // The new file is given up 50 + 100 ms after the thread starts; 10 ms are allowed for the start.
  // Stopping at the old file's lock would give about 50.
  EXPECT_GE(waited.value, 140u) << "it waited for the new file's holder";
  // The descriptor still means the file that was renamed into place, so its failed attempt proves
  // which of the two files the platform locked.
  EXPECT_FALSE(new_file.try_lock()) << "the run holds the file at the name";
}

TEST_F(PosixPlatformTest, OnlyDirectoriesThatAreThereAreLockedEachOnce) {
  put("SUB/FILE.TXT", "x");
  auto host = platform();
  EXPECT_EQ(host->lock_directory("NODIR", 0).error, dos::kPathNotFound);
  EXPECT_EQ(host->lock_directory("SUB\\FILE.TXT", 0).error, dos::kPathNotFound);
  EXPECT_EQ(host->lock_directory("NUL", 0).error, dos::kPathNotFound);
  EXPECT_EQ(host->lock_directory("E:\\", 0).error, dos::kInvalidDrive);
  fs::current_path(root_ / "SUB");
  EXPECT_EQ(host->lock_directory(".", 0).error, dos::kNoError);
  // The same directory by another name. Opening the lock file again would conflict with the
  // platform's own first lock, so it must be recognised as held.
  EXPECT_EQ(host->lock_directory("c:\\sub", 0).error, dos::kNoError) << "held already";
  EXPECT_FALSE(OtherHolder(root_ / "SUB").try_lock());
}

// The check asks without taking the lock, waiting or making a file.
TEST_F(PosixPlatformTest, WhetherALockIsHeldIsAskedWithoutTakingIt) {
  fs::create_directory(root_ / "SUB");
  auto host = platform();
  EXPECT_EQ(host->directory_lock_held("SUB").value, false);
  EXPECT_FALSE(fs::exists(root_ / "SUB" / "SUNDIAL.LCK")) << "none is made";
  const OtherHolder other(root_ / "SUB");
  // The lock file exists now but nobody has locked it: what counts is the lock and not the file.
  EXPECT_EQ(host->directory_lock_held("SUB").value, false);
  ASSERT_TRUE(other.try_lock());
  const auto held = host->directory_lock_held("C:\\SUB");
  EXPECT_TRUE(held.ok());
  EXPECT_TRUE(held.value);
  other.unlock();
  EXPECT_TRUE(other.try_lock()) << "asking took nothing";
  EXPECT_EQ(host->directory_lock_held("NODIR").error, dos::kPathNotFound);
}

// ------------------------------------------------ clock and environment

TEST_F(PosixPlatformTest, TimeOfDayIsLocalToTheTimeZone) {
  EnvironmentVariable zone("TZ");
  struct Case {
    const char* tz;
    int east_seconds;
  } const cases[] = {{"UTC0", 0}, {"XYZ-5:30", 5 * 3600 + 1800}};
  // A POSIX TZ value counts hours to the west, so XYZ-5:30 lies 5 h 30 min to the east, 19800
  // seconds.
  for (const auto& c : cases) {
    zone.set(c.tz);
    const TimeOfDay now = platform()->time_of_day();
    // Shifting UTC by the offset and splitting it with gmtime_r gives the local clock time without
    // using the zone handling under test.
    const std::time_t utc = std::time(nullptr) + c.east_seconds;
    std::tm expected{};
    ::gmtime_r(&utc, &expected);
    const int got = now.hour * 3600 + now.minute * 60 + now.second;
    const int want = expected.tm_hour * 3600 + expected.tm_min * 60 + expected.tm_sec;
    // The distance is taken round the clock so that midnight between the two readings does no
    // harm: 00:00:01 against 23:59:59 gives 1 - 86399 + 86400 = 2. A reading slightly early shows
    // up near 86400 instead.
    const int apart = (got - want + 86400) % 86400;
    EXPECT_TRUE(apart <= 2 || apart >= 86400 - 2) << c.tz << " " << got << " " << want;
    EXPECT_GE(now.hundredths, 0);
    EXPECT_LE(now.hundredths, 99);
  }
  ::tzset();
}

TEST_F(PosixPlatformTest, EnvironmentKeepsItsOwnOrder) {
  EnvironmentVariable marker("SUNDIAL_MARK");
  // The value has an equals sign of its own, so an entry split and joined at the wrong sign would
  // show.
  marker.set("a=b");
  std::vector<std::string> expected;
  // Read after the variable is set, because setenv may move the array that environ points to.
  for (char** entry = environ; *entry != nullptr; ++entry) expected.emplace_back(*entry);
  const auto entries = platform()->environment();
  EXPECT_EQ(entries, expected);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "SUNDIAL_MARK=a=b"), entries.end());
}

// ---------------------------------------------------------------- screen

constexpr std::string_view kReport = "Error 19 at pgm-ctr: 3590";

std::string read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const auto got = ::read(fd, buffer, sizeof buffer);
    // A signal during the read is no end of the data, so the read is tried again.
    if (got < 0 && errno == EINTR) continue;
    // Errors end the reading like a proper end does. On Linux a pseudo-terminal gives EIO, not 0,
    // once the child has closed its side.
    if (got <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// Deliberate change: with no terminal the report goes to standard error,
// ended by a line break, where the original wrote to the screen alone.
TEST(PosixScreenTest, WithoutTerminalTheReportGoesToStandardError) {
  // The child's output and error both go into one pipe, so the exact comparison at the end also
  // shows that clearing and restoring wrote no control sequences.
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();  // a new session has no controlling terminal
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(output[1], STDERR_FILENO);
    ::close(output[0]);
    // Made only after the child has lost its terminal and its streams have been redirected, so the
    // platform meets the situation under test.
    auto host = make_host_platform();
    host->screen_clear();
    host->screen_report(kReport);
    host->screen_restore();
    ::_exit(0);
  }
  ::close(output[1]);
  // The parent has closed its own writing end by now; otherwise the end of the data would never
  // come. Reading before waiting keeps a child with much output from blocking on a full pipe.
  const std::string written = read_all(output[0]);
  ::close(output[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(written, std::string(kReport) + "\n");
}

// Just enough of a VT terminal to see where the layer's bytes land.
class TerminalModel {
 public:
  static constexpr int kRows = 24;
  static constexpr int kColumns = 80;
  // colours keeps the parameters of the last colour sequence as text, uninterpreted, so tests
  // compare them with the exact text sent.
  struct Cell {
    char character = ' ';
    std::string colours;
  };

  TerminalModel() : cells_(kRows, std::vector<Cell>(kColumns)) {}

  // Splits the bytes into control sequences and characters. A sequence has to be complete within
  // one call and end in one of the listed letters, because its end is looked for in these bytes
  // only.
  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        const auto end = bytes.find_first_of("ABCDHJKm", i + 2);
        control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        // Stands on the final letter; the loop's step then moves past it.
        i = end;
      } else {
        put(bytes[i]);
      }
    }
  }
  std::string line(int row) const {
    std::string text;
    for (const auto& cell : cells_[row]) text += cell.character;
    // For a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the result is an
    // empty text.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  bool every_cell_in(const std::string& colours) const {
    for (const auto& row : cells_)
      for (const auto& cell : row)
        if (cell.colours != colours) return false;
    return true;
  }
  const Cell& cell(int row, int column) const { return cells_[row][column]; }
  int row() const { return row_; }
  int column() const { return column_; }

 private:
  // Colours replace the earlier ones and do not add up. Clearing fills the cells with the colours
  // in force and leaves the cursor where it is, as on a VT terminal. The other letters that feed
  // accepts have no effect here.
  void control(std::string_view parameters, char final) {
    if (final == 'm') colours_ = parameters;
    if (final == 'J' && parameters == "2")
      for (auto& row : cells_) row.assign(kColumns, Cell{' ', colours_});
    if (final == 'H') {
      // A position counts from 1 and defaults to the top left corner, so "\x1b[H" gives row 0 and
      // column 0 here, and 24;1 gives row 23 and column 0.
      int row = 1, column = 1;
      std::sscanf(std::string(parameters).c_str(), "%d;%d", &row, &column);
      row_ = row - 1;
      column_ = column - 1;
    }
  }
  void put(char c) {
    // A carriage return and a line feed are separate movements: the line feed keeps the column, so
    // a missing "\r" from the layer shows as shifted text.
    if (c == '\r') column_ = 0;
    else if (c == '\n') next_line();
    else if (c >= ' ') {
      // After a character in the last column the cursor waits at column 80, and the wrap comes
      // only with the next character. A text of exactly 80 characters thus uses one line.
      if (column_ == kColumns) {
        column_ = 0;
        next_line();
      }
      cells_[row_][column_++] = {c, colours_};
    }
  }
  // Below the last row the screen scrolls: the top row goes, a blank one in the current colours
  // comes in at the bottom, and the cursor stays on the last row.
  void next_line() {
    if (++row_ < kRows) return;
    cells_.erase(cells_.begin());
    cells_.emplace_back(kColumns, Cell{' ', colours_});
    row_ = kRows - 1;
  }

  std::vector<std::vector<Cell>> cells_;
  std::string colours_;
  int row_ = 0;
  int column_ = 0;
};

// Runs the steps in a child whose controlling terminal is a fresh 80x24
// pseudo-terminal, after some text of its own, and returns the screen.
TerminalModel run_in_terminal(const std::function<void(Platform&)>& steps,
                              std::string* raw = nullptr) {
  winsize size{TerminalModel::kRows, TerminalModel::kColumns, 0, 0};
  int terminal = -1;
  // forkpty gives the child the new terminal as controlling terminal and as all three standard
  // streams, so output by the streams and by /dev/tty ends up in the same place.
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    termios modes{};  // line feeds as sent, so that "\r" must come from the layer
    ::tcgetattr(STDOUT_FILENO, &modes);
    // With output processing on, the terminal itself would turn each line feed into CR and LF and
    // hide a missing carriage return.
    modes.c_oflag &= ~OPOST;
    ::tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
    // Leaves text on two lines, the colour red and the cursor away from the corner, so that
    // clearing has to deal with contents, colours and position.
    const std::string_view earlier = "\x1b[31mearlier text\r\nmore of it";
    [[maybe_unused]] auto ignored = ::write(STDOUT_FILENO, earlier.data(), earlier.size());
    auto host = make_host_platform();
    // An expectation that fails in here is lost with the child, so the steps make their results
    // visible on the screen and the parent checks that.
    steps(*host);
    ::_exit(0);
  }
  const std::string bytes = read_all(terminal);
  ::close(terminal);
  ::waitpid(child, nullptr, 0);
  if (raw) *raw = bytes;
  TerminalModel screen;
  screen.feed(bytes);
  return screen;
}

// Compared as text with the parameters of the sequence, so the same colours written in another
// order would not match.
constexpr const char* kLightGreyOnBlack = "0;37;40";

TEST(PosixScreenTest, ReportAfterClearStandsOnLineTwoColumnOne) {
  std::string raw;
  const auto screen = run_in_terminal([](Platform& host) {
    host.screen_clear();
    host.screen_report(kReport);
    host.screen_restore();
  }, &raw);
  // Line one stays blank because the report starts with a line break after the clearing has put
  // the cursor in the corner.
  EXPECT_EQ(screen.line(0), "");
  EXPECT_EQ(screen.line(1), kReport);
  for (int row = 2; row < TerminalModel::kRows; ++row) EXPECT_EQ(screen.line(row), "");
  EXPECT_TRUE(screen.every_cell_in(kLightGreyOnBlack));
  EXPECT_EQ(screen.row(), 1);
  // The cursor is right behind the 25 characters of the report, which shows that no line break
  // follows it on a terminal.
  EXPECT_EQ(screen.column(), static_cast<int>(kReport.size()));
  EXPECT_TRUE(raw.ends_with("\x1b[0m"));  // the terminal's own colours again
}

TEST(PosixScreenTest, ReportOnTheLastLineScrollsUp) {
  const auto screen = run_in_terminal([](Platform& host) {
    host.screen_clear();
    // Written past the platform, as a program would do it, to bring the cursor to the last of the
    // 24 rows.
    const std::string_view bottom = "\x1b[24;1Hbottom";
    [[maybe_unused]] auto ignored = ::write(STDOUT_FILENO, bottom.data(), bottom.size());
    host.screen_report(kReport);
  });
  // The line break before the report scrolls the screen by one, so "bottom" moves up to row 22 and
  // the report stands on row 23.
  EXPECT_EQ(screen.line(TerminalModel::kRows - 2), "bottom");
  EXPECT_EQ(screen.line(TerminalModel::kRows - 1), kReport);
  EXPECT_EQ(screen.cell(TerminalModel::kRows - 1, 0).colours, kLightGreyOnBlack);
}

// A line on standard error after the report starts a line of its own
// where standard error is the terminal; elsewhere the report's cursor
// stays where the report left it.
TEST(PosixScreenTest, LeavingTheReportStartsTheNextLineOnlyForATerminal) {
  const std::string cause = "sundial: disk full (status 61)\n";
  const auto on_terminal = run_in_terminal([&cause](Platform& host) {
    host.screen_clear();
    host.screen_report(kReport);
    host.screen_restore();
    host.screen_leave_report();
    host.write_standard_error(cause);
  });
  EXPECT_EQ(on_terminal.line(1), kReport);
  EXPECT_EQ(on_terminal.line(2), "sundial: disk full (status 61)");
  const auto elsewhere = run_in_terminal([](Platform& host) {
    host.screen_clear();
    host.screen_report(kReport);
    host.screen_restore();
    // Standard error now leads away from the terminal while the terminal itself stays reachable,
    // so only this stream can make the difference.
    const int null_device = ::open("/dev/null", O_WRONLY);
    ::dup2(null_device, STDERR_FILENO);
    host.screen_leave_report();
  });
  EXPECT_EQ(elsewhere.row(), 1);
  EXPECT_EQ(elsewhere.column(), static_cast<int>(kReport.size()));
}

TEST(PosixScreenTest, ProgramWritesInTheTerminalsOwnColours) {
  const auto screen = run_in_terminal([](Platform& host) {
    host.screen_clear();
    // The clearing has set the layer's grey on black. Before the program starts the colours must
    // be reset, which the cell's "0" shows; its text begins in the corner.
    host.execute("/bin/echo", command_tail("started"));
  });
  EXPECT_EQ(screen.line(0), "started");
  EXPECT_EQ(screen.cell(0, 0).colours, "0");
}

TEST(PosixScreenTest, ConIsTheTerminal) {
  const auto screen = run_in_terminal([](Platform& host) {
    host.screen_clear();
    const auto console = host.open_file("CON", AccessMode::kReadWrite);
    const bool is_device = host.device_info(console.value).value & kDeviceInfoIsDevice;
    // The host cannot seek on a terminal, yet MS-DOS programs do it on CON, so the platform has to
    // answer without an error.
    const bool seeks = host.seek(console.value, 0, SeekOrigin::kEnd).ok();
    // The child's findings reach the parent as text, written through the very handle under test;
    // the line thus also proves that writing to CON arrives on the terminal.
    const std::string text = is_device && seeks ? "device" : "not as a device";
    host.write(console.value, std::span(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  });
  EXPECT_EQ(screen.line(0), "device");
}

}  // namespace
}  // namespace sundial
