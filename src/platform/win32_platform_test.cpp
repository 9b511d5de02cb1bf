/*
 * These tests run the Win32 platform against real files, processes and, where there is one, a real
 * console. A file test works in a scratch directory that its fixture creates, makes current and
 * removes, so short relative names and full paths reach the same files. The tests call the
 * platform made by make_host_platform() and then check the result from outside it, through the
 * standard library or direct Windows calls. Current directory, environment variables, standard
 * error and console colours belong to the whole process, so a test that changes one puts it back.
 * Where the system lacks what a test needs, such as short names or a console, the test skips.
 */
#include "platform/win32_platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/dos_names.h"
#include "services/channels.h"

namespace sundial {
namespace {

namespace fs = std::filesystem;

// The span points into the text and copies nothing, so the text must outlive the call it is passed
// to; string literals do.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A command tail as the services build it: count byte, text, carriage
// return; extra bytes after the counted text, when given, lie before the
// carriage return.
std::vector<std::uint8_t> command_tail(std::string_view text, std::string_view beyond_count = {}) {
  // Reserved first: growing a one-byte vector makes g++ 12 at -O3 warn
  // falsely (-Warray-bounds).
  std::vector<std::uint8_t> tail;
  // The 2 stands for the count byte in front and the carriage return at the end.
  tail.reserve(text.size() + beyond_count.size() + 2);
  // The count covers the text alone, not beyond_count or the carriage return: "/C exit" gives 7,
  // its seven characters and 0x0D, nine bytes in all. One byte holds it, so the text may have at
  // most 255 characters.
  tail.push_back(static_cast<std::uint8_t>(text.size()));
  tail.insert(tail.end(), text.begin(), text.end());
  tail.insert(tail.end(), beyond_count.begin(), beyond_count.end());
  tail.push_back(0x0D);
  return tail;
}

// Windows refuses to delete a read-only file, so the attributes set by the tests must go before
// the tree can be removed.
void clear_attributes(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root))
    SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A fresh scratch directory, also the current directory for the test.
class Win32PlatformTest : public ::testing::Test {
 protected:
  // Process number and tick count together keep test processes that run at the same time out of
  // each other's directory. The members below are initialised before this body runs, so
  // old_directory_ still holds the directory from before the change.
  Win32PlatformTest() {
    root_ = fs::temp_directory_path() / ("sundial_win32_" + std::to_string(GetCurrentProcessId()) +
                                         "_" + std::to_string(GetTickCount64()));
    fs::create_directories(root_);
    fs::current_path(root_);
  }
  // The order matters: Windows does not remove a directory that holds open files or is the current
  // directory of a process, and read-only files resist deletion. So handles are closed first, then
  // the directory is left, then attributes are cleared, then the tree is removed. The error_code
  // form keeps a failed removal from throwing out of the destructor.
  ~Win32PlatformTest() override {
    platform_.reset();  // closes what a test left open, so all can go
    fs::current_path(old_directory_);
    clear_attributes(root_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string path(const std::string& name) const { return (root_ / name).string(); }
  // Writes the bytes exactly as given (binary, so "\r\n" stays two bytes) and makes missing parent
  // directories, as for "SHUT\\KEPT.TXT". Attributes come last, because a file already read-only
  // could not be opened for writing; 0 leaves those the file got when it was made.
  void put(const std::string& name, const std::string& bytes, DWORD attributes = 0) {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary) << bytes;
    if (attributes) SetFileAttributesA(path(name).c_str(), attributes);
  }
  // Reads past the platform under test, through the standard library. An absent file also gives an
  // empty string; exists() tells the two apart.
  std::string content(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  bool exists(const std::string& name) const { return fs::exists(root_ / name); }
  // Makes a single read of at most size bytes and cuts the string to the count returned, so a size
  // of 64 with five bytes left gives those five. At the end of the file the result is empty.
  std::string read_all(FileHandle handle, std::size_t size) {
    std::string bytes(size, '\0');
    const auto result = platform_->read(handle, {reinterpret_cast<std::uint8_t*>(bytes.data()), size});
    EXPECT_TRUE(result.ok());
    bytes.resize(result.value);
    return bytes;
  }

  // Must be initialised here and not in the constructor body after the change of directory, or the
  // destructor would return to the scratch directory it is about to remove.
  fs::path old_directory_ = fs::current_path();
  fs::path root_;
  // Made while the old directory is still current. The relative names in the tests work because
  // the platform resolves them at the time of the call.
  std::unique_ptr<Platform> platform_ = make_host_platform();
};

// The position can be followed by hand: after "hello" it is 5, one further is 6, "wor" ends at 9,
// and 5 back from the end at 11 is 6 again, where "world" starts.
TEST_F(Win32PlatformTest, FileHandleReadsWritesAndSeeks) {
  const auto created = platform_->create_file("A.TXT");
  ASSERT_TRUE(created.ok());
  const FileHandle file = created.value;
  EXPECT_EQ(platform_->write(file, bytes_of("hello world")).value, 11u);
  EXPECT_EQ(platform_->seek(file, 0, SeekOrigin::kStart).value, 0u);
  EXPECT_EQ(read_all(file, 5), "hello");
  EXPECT_EQ(platform_->seek(file, 1, SeekOrigin::kCurrent).value, 6u);
  EXPECT_EQ(read_all(file, 3), "wor");
  EXPECT_EQ(platform_->seek(file, -5, SeekOrigin::kEnd).value, 6u);
  EXPECT_EQ(read_all(file, 64), "world");
  EXPECT_EQ(read_all(file, 64), "") << "the end of the file reads as 0 bytes, no error";
  EXPECT_EQ(platform_->device_info(file).value & kDeviceInfoIsDevice, 0);
  EXPECT_EQ(platform_->close(file), dos::kNoError);
  // The number is free after the first close, so a second close must be refused and not reach some
  // other file.
  EXPECT_EQ(platform_->close(file), dos::kInvalidHandle);
  EXPECT_EQ(content("A.TXT"), "hello world");
}

// A file past 4 GiB (its end set, nothing written there): positions up
// to 4 GiB are reached from the start, the end past them has no 32-bit
// number and is not given cut.
TEST_F(Win32PlatformTest, PositionsAreThe32BitsOfMsDos) {
  const auto created = platform_->create_file("HUGE.SCR");
  ASSERT_TRUE(created.ok());
  const FileHandle file = created.value;
  EXPECT_EQ(platform_->write(file, bytes_of("start")).value, 5u);
  // A second handle, opened directly from Windows, grows the file. It must share reading and
  // writing because the platform's own handle is still open.
  const HANDLE host = CreateFileA(path("HUGE.SCR").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(host, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size;
  // Ten bytes past 4 GiB, that is 4294967306. Cut to 32 bits this would be 10, a believable but
  // false position, which is what the seek to the end must not return.
  size.QuadPart = (LONGLONG{1} << 32) + 10;
  const bool grown = SetFilePointerEx(host, size, nullptr, FILE_BEGIN) && SetEndOfFile(host);
  CloseHandle(host);
  // Growing fails where the file system or the free space does not allow the size. The skip leaves
  // the platform's handle open; the fixture closes it when it resets platform_.
  if (!grown) GTEST_SKIP() << "no file of 4 GiB here";
  // The offset parameter is signed, and these bits are -256 as a signed number. Counted from the
  // start they must be taken as unsigned, 4294967040, or the upper half of the 4 GiB could not be
  // reached.
  EXPECT_EQ(platform_->seek(file, std::int32_t(0xFFFFFF00u), SeekOrigin::kStart).value,
            0xFFFFFF00u);
  EXPECT_EQ(platform_->seek(file, 0, SeekOrigin::kEnd).error, dos::kAccessDenied);
  EXPECT_EQ(platform_->close(file), dos::kNoError);
}

TEST_F(Win32PlatformTest, CreateCutsAnExistingFileAndOpenKeepsIt) {
  put("OLD.TXT", "old bytes");
  const auto opened = platform_->open_file(path("OLD.TXT"), AccessMode::kRead);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(read_all(opened.value, 64), "old bytes");
  EXPECT_EQ(platform_->write(opened.value, bytes_of("x")).error, dos::kAccessDenied)
      << "a file opened for reading cannot be written";
  platform_->close(opened.value);

  // Nothing is written after the create, so the empty content below can come only from the create
  // itself having cut the file.
  const auto created = platform_->create_file(path("OLD.TXT"));
  ASSERT_TRUE(created.ok());
  platform_->close(created.value);
  EXPECT_EQ(content("OLD.TXT"), "");
}

// A screen's name may end in blanks that an editor left there; the append
// opening must find the file without them, or create it without them.
TEST_F(Win32PlatformTest, AppendOpeningIgnoresBlanksAtTheEndOfTheName) {
  put("WELCOME.SCR", "old\r\n");
  // The test goes through the channel list, as a program's OPEN would, so it covers the name
  // handling of the services and the platform together.
  ChannelList channels(*platform_);
  // The first name, with two blanks, must find the file that is there; the second, with one blank,
  // names a file that must be made without it.
  for (const std::string name : {"WELCOME.SCR  ", "NEW.SCR "}) {
    channels.open_channel(1, path(name), ChannelMode::kAppend, 128);
    channels.write_text(1, "added");
    channels.end_line(1);
    channels.close_channel(1);
  }
  EXPECT_EQ(content("WELCOME.SCR"), "old\r\nadded\r\n");
  EXPECT_EQ(content("NEW.SCR"), "added\r\n");
  // The listing shows that no second file with blanks in its name was left beside the two. It is
  // sorted because a directory is listed in no promised order.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NEW.SCR", "WELCOME.SCR"}));
}

TEST_F(Win32PlatformTest, OpenOrCreateKeepsAnExistingFileAndCreatesAMissingOne) {
  put("OLD.TXT", "old bytes");
  put("RO.TXT", "kept", FILE_ATTRIBUTE_READONLY);
  const auto existing = platform_->open_or_create_file(path("OLD.TXT"));
  ASSERT_TRUE(existing.ok());
  // The write starts at position 0 and replaces three of the nine bytes, so "old bytes" becomes
  // "NEW bytes". A cut file would hold just "NEW", and an append would leave "old" in front.
  EXPECT_EQ(platform_->write(existing.value, bytes_of("NEW")).value, 3u);
  platform_->close(existing.value);
  EXPECT_EQ(content("OLD.TXT"), "NEW bytes");

  const auto made = platform_->open_or_create_file("NEW.TXT");
  ASSERT_TRUE(made.ok());
  platform_->close(made.value);
  EXPECT_EQ(content("NEW.TXT"), "");
  // An existing read-only file must give an error and not fall back to an opening for reading,
  // since the caller expects to write.
  EXPECT_EQ(platform_->open_or_create_file("RO.TXT").error, dos::kAccessDenied);
  EXPECT_EQ(platform_->open_or_create_file("NODIR\\A.TXT").error, dos::kPathNotFound);
  EXPECT_EQ(content("RO.TXT"), "kept");
}

// Another run, on a thread of its own: a directory lock belongs to its
// holder, which another thread is not.
DosError lock_from_another_run(const std::string& directory, std::uint32_t wait,
                               bool end_holding = false) {
  DosError error = dos::kNoError;
  std::thread other([&] {
    // The platform is made and destroyed inside the thread, so at the end of the lambda the holder
    // is gone, whether or not it gave the lock up.
    auto platform = make_host_platform();
    error = platform->lock_directory(directory, wait).error;
    // With end_holding the lock is still held when the platform is destroyed and the thread ends,
    // which is the case ALockWhoseHolderEndedIsFree needs.
    if (!end_holding) platform->unlock_directories();
  });
  // The lambda writes error by reference, so the join must come before the return reads it.
  other.join();
  return error;
}

TEST_F(Win32PlatformTest, ADirectoryLockIsExclusiveUntilItsHolderGivesItUp) {
  ASSERT_EQ(platform_->lock_directory(".", 0).error, dos::kNoError);
  // The directory is named "." the first time and by its full path here: both must be known as one
  // directory, and its holder may ask again without an error or a wait.
  EXPECT_EQ(platform_->lock_directory(root_.string(), 0).error, dos::kNoError) << "held already";
  // The other run waits up to 50 milliseconds and then gets the lock violation, because this
  // thread holds the lock throughout.
  EXPECT_EQ(lock_from_another_run(root_.string(), 50), dos::kLockViolation);
  platform_->unlock_directories();
  EXPECT_EQ(lock_from_another_run(".", 0), dos::kNoError);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"SUNDIAL.LCK"}) << "the lock file stays";
}

// The lock file is the one every node shares: never cut, and what is no
// plain file at its name is not taken for it.
TEST_F(Win32PlatformTest, TheLockFileIsNeverCutAndMustBeAPlainFile) {
  put("SUNDIAL.LCK", "kept");
  EXPECT_EQ(platform_->lock_directory(".", 0).error, dos::kNoError);
  platform_->unlock_directories();
  EXPECT_EQ(content("SUNDIAL.LCK"), "kept");
  // A directory stands where the lock file would go. It cannot be locked as a file, and the answer
  // is access denied, not a lock taken some other way.
  fs::create_directories(root_ / "SUB" / "SUNDIAL.LCK");
  EXPECT_EQ(platform_->lock_directory("SUB", 0).error, dos::kAccessDenied);
}

// The check's question takes nothing and makes no file.
TEST_F(Win32PlatformTest, WhetherALockIsHeldIsAskedWithoutTakingIt) {
  fs::create_directories(root_ / "SUB");
  // The lock file does not exist yet. That must read as "not held", and the next line checks that
  // the question did not create the file.
  EXPECT_EQ(platform_->directory_lock_held("SUB").value, false);
  EXPECT_FALSE(fs::exists(root_ / "SUB" / "SUNDIAL.LCK"));
  DosResult<bool> held;
  // This thread's own platform_ asks from within the other thread while that one holds the lock.
  // The main thread is waiting in join() meanwhile, so platform_ is not used from two threads at
  // once. ASSERT_EQ leaves the lambda and not the test, so the result is checked again after the
  // join.
  std::thread other([&] {
    auto platform = make_host_platform();
    ASSERT_EQ(platform->lock_directory("SUB", 0).error, dos::kNoError);
    held = platform_->directory_lock_held("SUB");
  });
  other.join();
  EXPECT_TRUE(held.ok());
  EXPECT_TRUE(held.value);
  EXPECT_EQ(platform_->directory_lock_held("SUB").value, false) << "its holder ended";
  EXPECT_EQ(lock_from_another_run("SUB", 0), dos::kNoError) << "asking took nothing";
}

TEST_F(Win32PlatformTest, ALockWhoseHolderEndedIsFree) {
  // The other run takes the lock and ends without unlocking, so the lock must go with its holder;
  // otherwise a run that broke off would shut the directory for good.
  EXPECT_EQ(lock_from_another_run(".", 0, true), dos::kNoError);
  EXPECT_EQ(platform_->lock_directory(".", 0).error, dos::kNoError);
}

TEST_F(Win32PlatformTest, OnlyDirectoriesThatAreThereAreLocked) {
  put("FILE.TXT", "x");
  EXPECT_EQ(platform_->lock_directory("NODIR", 0).error, dos::kPathNotFound);
  EXPECT_EQ(platform_->lock_directory("NODIR\\DEEPER", 0).error, dos::kPathNotFound);
  // A plain file is there but is no directory, and gives the same code as a name that is not there
  // at all.
  EXPECT_EQ(platform_->lock_directory("FILE.TXT", 0).error, dos::kPathNotFound);
}

// The lowest free number is handed out: the files get 5 and 6, and once 5 is closed the next file
// gets 5 again, not 7. Numbers not in use, here 15 and -1, must give an error and not index past
// the table of open files.
TEST_F(Win32PlatformTest, HandlesAreSmallNumbersFreedByClosing) {
  const FileHandle first = platform_->create_file("ONE.TXT").value;
  const FileHandle second = platform_->create_file("TWO.TXT").value;
  EXPECT_EQ(first, kFirstWin32FileHandle);
  EXPECT_EQ(second, kFirstWin32FileHandle + 1);
  platform_->close(first);
  EXPECT_EQ(platform_->create_file("THREE.TXT").value, first);
  EXPECT_EQ(platform_->read(first + 10, {}).error, dos::kInvalidHandle);
  EXPECT_EQ(platform_->device_info(-1).error, dos::kInvalidHandle);
}

TEST_F(Win32PlatformTest, FailuresHaveTheirMsDosCodes) {
  put("HERE.TXT", "");
  fs::create_directory(root_ / "SUB");
  struct Case {
    const char* what;
    std::function<DosError(Platform&)> call;
    DosError expected;
  };
  // Each row makes one call and compares its MS-DOS code. The rows rely on HERE.TXT and SUB made
  // above and expect NOPE.TXT and NODIR to be absent. In the last row the target that exists is
  // the directory SUB; a plain file as the target is tried in DeleteAndRenameWorkOnNamedFiles.
  const Case cases[] = {
      {"open a missing file", [](Platform& p) { return p.open_file("NOPE.TXT", AccessMode::kRead).error; },
       dos::kFileNotFound},
      {"open in a missing directory",
       [](Platform& p) { return p.open_file("NODIR\\A.TXT", AccessMode::kRead).error; }, dos::kPathNotFound},
      {"create in a missing directory", [](Platform& p) { return p.create_file("NODIR\\A.TXT").error; },
       dos::kPathNotFound},
      {"open a directory", [](Platform& p) { return p.open_file("SUB", AccessMode::kRead).error; },
       dos::kAccessDenied},
      {"delete a missing file", [](Platform& p) { return p.delete_file("NOPE.TXT"); }, dos::kFileNotFound},
      {"delete a directory", [](Platform& p) { return p.delete_file("SUB"); }, dos::kAccessDenied},
      {"attributes of a missing file", [](Platform& p) { return p.file_attributes("NOPE.TXT").error; },
       dos::kFileNotFound},
      {"rename a missing file", [](Platform& p) { return p.rename_file("NOPE.TXT", "NEW.TXT"); },
       dos::kFileNotFound},
      {"rename onto an existing file", [](Platform& p) { return p.rename_file("HERE.TXT", "SUB"); },
       dos::kAccessDenied},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(*platform_), c.expected) << c.what;
}

TEST_F(Win32PlatformTest, ReadOnlyFileIsReadButNeverWrittenOrDeleted) {
  put("RO.TXT", "keep", FILE_ATTRIBUTE_READONLY);
  // Only the read-only bit is compared, because Windows may set others, such as archive, on a new
  // file.
  EXPECT_EQ(platform_->file_attributes("RO.TXT").value & attr::kReadOnly, attr::kReadOnly);
  EXPECT_EQ(platform_->open_file("RO.TXT", AccessMode::kReadWrite).error, dos::kAccessDenied);
  EXPECT_EQ(platform_->create_file("RO.TXT").error, dos::kAccessDenied);
  EXPECT_EQ(platform_->delete_file("RO.TXT"), dos::kAccessDenied);
  const auto opened = platform_->open_file("RO.TXT", AccessMode::kRead);
  ASSERT_TRUE(opened.ok());
  platform_->close(opened.value);
  EXPECT_EQ(content("RO.TXT"), "keep");
}

// Security descriptors in their string form: everyone may only read and
// search, or do anything.
constexpr const char* kEveryoneReads = "D:P(A;;FRFX;;;WD)";
// In both strings D:P begins an access list that takes nothing over from the directory above. Its
// one entry allows (A) the named rights to everyone (WD): FRFX is reading and executing, FA is
// full access.
constexpr const char* kEveryoneDoesAll = "D:P(A;;FA;;;WD)";

// Replaces the access list alone and leaves owner and group as they are. The conversion allocates
// the descriptor, so it must be freed with LocalFree whether or not setting it succeeded. False
// means that either step failed.
bool set_security(const std::string& path, const char* descriptor_text) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(descriptor_text, SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return false;
  const bool set = SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  return set;
}

// What the user may do is what the security descriptors allow, also where
// no attribute forbids it: sundial-check foresees the run's access denied.
TEST_F(Win32PlatformTest, ProbesFollowTheSecurityOfFilesAndDirectories) {
  put("OPEN\\SCREEN.TXT", "old");
  put("SHUT\\KEPT.TXT", "old");
  ASSERT_TRUE(set_security(path("SHUT\\KEPT.TXT"), kEveryoneReads));
  // File and directory are both restricted because Windows lets a file be deleted if either the
  // file's own list grants it or the directory's list grants deleting its children. One list alone
  // would not make the delete probe fail.
  ASSERT_TRUE(set_security(path("SHUT"), kEveryoneReads));
  struct Case {
    const char* name;
    AccessProbe probe;
    DosError expected;
  } const cases[] = {
      {"OPEN", AccessProbe::kCreateIn, dos::kNoError},
      {"SHUT", AccessProbe::kCreateIn, dos::kAccessDenied},
      {"OPEN\\SCREEN.TXT", AccessProbe::kDelete, dos::kNoError},
      {"OPEN\\SCREEN.TXT", AccessProbe::kWrite, dos::kNoError},
      {"SHUT\\KEPT.TXT", AccessProbe::kDelete, dos::kAccessDenied},
      {"SHUT\\KEPT.TXT", AccessProbe::kWrite, dos::kAccessDenied},
      {"SHUT\\KEPT.TXT", AccessProbe::kAppend, dos::kAccessDenied},
      {"SHUT\\NEW.TXT", AccessProbe::kAppend, dos::kAccessDenied},
  };
  // The probes are asked with relative names. NEW.TXT does not exist, so appending to it would
  // have to create it in SHUT, and that is why it is denied.
  for (const auto& c : cases)
    EXPECT_EQ(platform_->probe_access(c.name, c.probe), c.expected)
        << c.name << " probe " << static_cast<int>(c.probe);
  // Full access is given back so that the fixture can remove the files. The checks above are
  // EXPECT and not ASSERT, so a failed one still reaches these lines.
  set_security(path("SHUT"), kEveryoneDoesAll);
  set_security(path("SHUT\\KEPT.TXT"), kEveryoneDoesAll);
}

TEST_F(Win32PlatformTest, NulIsACharacterDeviceWithoutPosition) {
  const auto nul = platform_->open_file("NUL", AccessMode::kReadWrite);
  ASSERT_TRUE(nul.ok());
  const auto info = platform_->device_info(nul.value);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value & kDeviceInfoIsDevice, kDeviceInfoIsDevice);
  // A device has no end to seek to, yet the call succeeds and gives 0, so a caller that seeks to
  // the end before appending works on NUL as well. The write then reports all four bytes as
  // written, though nothing is kept.
  const auto end = platform_->seek(nul.value, 0, SeekOrigin::kEnd);
  EXPECT_TRUE(end.ok());
  EXPECT_EQ(end.value, 0u);
  EXPECT_EQ(platform_->write(nul.value, bytes_of("gone")).value, 4u);
  EXPECT_EQ(platform_->close(nul.value), dos::kNoError);
}

// Every name Windows keeps for a device opens as a character device, in
// any directory and with any extension, for every kind of opening; none
// becomes a file, and a missing directory is still missing.
TEST_F(Win32PlatformTest, DeviceNamesAreCharacterDevicesEverywhere) {
  fs::create_directory(root_ / "SUB");
  // Three ways of opening are tried with ten names, 30 openings in all. The names mix upper and
  // lower case, extensions and a subdirectory, since none of these turns a device name into a file
  // name.
  const std::function<DosResult<FileHandle>(Platform&, const std::string&)> openings[] = {
      [](Platform& p, const std::string& name) { return p.open_or_create_file(name); },
      [](Platform& p, const std::string& name) { return p.create_file(name); },
      [](Platform& p, const std::string& name) { return p.open_file(name, AccessMode::kRead); },
  };
  for (const char* name : {"PRN", "LPT1.TXT", "COM9", "CON", "CONOUT$", "CONIN$", "aux.log",
                           "SUB\\Lpt9", "SUB\\com1.scr", "NUL.SCR"}) {
    for (const auto& open : openings) {
      const auto opened = open(*platform_, path(name));
      ASSERT_TRUE(opened.ok()) << name << " error " << opened.error;
      EXPECT_EQ(platform_->device_info(opened.value).value & kDeviceInfoIsDevice,
                kDeviceInfoIsDevice) << name;
      // The result is not checked: a handle opened for reading may refuse the write. The line is
      // there so that a file made by mistake would show up in the listings below.
      platform_->write(opened.value, bytes_of("x"));
      platform_->close(opened.value);
    }
  }
  EXPECT_TRUE(fs::is_empty(root_ / "SUB"));
  // SUB is the single entry expected in the scratch directory, so no device name has become a file
  // there either.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
  EXPECT_EQ(platform_->open_or_create_file("NODIR\\PRN").error, dos::kPathNotFound);
}

// Only a name that nothing has is created: a file in any case, a
// directory or a device name is left alone.
TEST_F(Win32PlatformTest, CreateNewTakesOnlyAFreeName) {
  put("Taken.txt", "theirs");
  fs::create_directory(root_ / "SUB");
  const struct {
    const char* name;
    DosError error;
  } cases[] = {
      {"TAKEN.TXT", dos::kFileExists}, {"sub", dos::kFileExists},
      {"NUL", dos::kFileExists},       {"SUB\\CON.TXT", dos::kFileExists},
      {"NODIR\\X.TXT", dos::kPathNotFound},
  };
  // The error must be "file exists" even for a directory or a device, so that a caller looking for
  // a free name can tell "try another" from a missing directory, which no other name would cure.
  for (const auto& c : cases)
    EXPECT_EQ(platform_->create_new_file(c.name).error, c.error) << c.name;
  EXPECT_EQ(content("Taken.txt"), "theirs");
  const auto made = platform_->create_new_file("SUB\\New.$$$");
  ASSERT_TRUE(made.ok()) << made.error;
  EXPECT_EQ(platform_->write(made.value, bytes_of("new")).value, 3u);
  platform_->close(made.value);
  EXPECT_EQ(content("SUB/New.$$$"), "new");
}

// The file takes the old one's place in one step; a directory or a
// read-only file of the name is refused and kept.
TEST_F(Win32PlatformTest, ReplaceTakesTheOldFilesPlace) {
  put("A.TXT", "a");
  put("OLD.TXT", "old");
  put("C.TXT", "c");
  put("R.TXT", "read-only", FILE_ATTRIBUTE_READONLY);
  fs::create_directory(root_ / "SUB");
  // The target is given in lower case and must still meet OLD.TXT, whose content is then that of
  // A.TXT, while the name A.TXT is gone.
  EXPECT_EQ(platform_->replace_file("A.TXT", "old.txt"), dos::kNoError);
  EXPECT_EQ(content("OLD.TXT"), "a");
  EXPECT_FALSE(exists("A.TXT"));
  EXPECT_EQ(platform_->replace_file("C.TXT", "R.TXT"), dos::kAccessDenied);
  EXPECT_EQ(platform_->replace_file("C.TXT", "SUB"), dos::kAccessDenied);
  EXPECT_EQ(content("R.TXT"), "read-only");
  EXPECT_TRUE(fs::is_directory(root_ / "SUB"));
  // A target that does not exist is no error: the call then works as a plain move, here into
  // another directory.
  EXPECT_EQ(platform_->replace_file("C.TXT", "SUB\\NEW.TXT"), dos::kNoError);
  EXPECT_EQ(content("SUB/NEW.TXT"), "c");
  // With the source missing, the call must fail before it touches the target, which keeps its "c".
  EXPECT_EQ(platform_->replace_file("NOPE.TXT", "SUB\\NEW.TXT"), dos::kFileNotFound);
  EXPECT_EQ(content("SUB/NEW.TXT"), "c");
}

TEST_F(Win32PlatformTest, SameFileComparesFilesNotNames) {
  put("DATA.TXT", "data");
  put("OTHER.TXT", "other");
  // One name is relative and the other a full path in lower case, yet both lead to the same file,
  // so comparing the strings would give the wrong answer.
  EXPECT_TRUE(platform_->same_file("DATA.TXT", path("data.txt")).value);
  EXPECT_FALSE(platform_->same_file("DATA.TXT", "OTHER.TXT").value);
  EXPECT_EQ(platform_->same_file("DATA.TXT", "NONE.TXT").error, dos::kFileNotFound);
}

// The run refuses a template that is the screen's copy by these names:
// Windows folds the case of U-umlaut (0x81, 0x9A in code page 437) and
// answers to the short name of a long one, and cmd.exe's COPY and MOVE
// take at most 259 characters in a full path.
TEST_F(Win32PlatformTest, SameFileKnowsTheNamesWindowsTakesForOneFile) {
  // Created through the platform and not with put(), so that the byte 0x81 becomes a file name by
  // the platform's own conversion and not by that of the standard library.
  const auto created = platform_->create_file("men\x81.scr");
  ASSERT_TRUE(created.ok()) << created.error;
  ASSERT_EQ(platform_->close(created.value), dos::kNoError);
  EXPECT_TRUE(platform_->same_file("men\x81.scr", "MEN\x9A.SCR").value);
  // MAX_PATH is 260 and counts the terminating null, which leaves 259 characters.
  EXPECT_EQ(platform_->longest_full_path(), 259u);

  put("WelcomeLongTemplate.tpl", "template");
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((root_ / "WelcomeLongTemplate.tpl").wstring().c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  // Windows fills this field when the file has a short name besides its long one; it is empty
  // where the volume makes none, and then there is nothing to compare.
  const std::wstring short_name = found.cAlternateFileName;
  if (short_name.empty()) GTEST_SKIP() << "this file system keeps no short names";
  const std::string short_bytes(short_name.begin(), short_name.end());  // 8.3: ASCII
  EXPECT_TRUE(platform_->same_file("WelcomeLongTemplate.tpl", short_bytes).value) << short_bytes;
}

// Gives what Windows itself makes of the bytes in a code page, as the expected value for names.
// The buffer has one wide character for each byte, which is enough because a character never takes
// more UTF-16 units than it had bytes. A failed conversion returns 0 and gives an empty string.
std::wstring wide_of(std::string_view bytes, UINT code_page) {
  std::wstring wide(bytes.size(), L'\0');
  const int length = MultiByteToWideChar(code_page, 0, bytes.data(), int(bytes.size()),
                                         wide.data(), int(wide.size()));
  wide.resize(length > 0 ? length : 0);
  return wide;
}

// cmd.exe reads the batch files in the OEM code page, so a name byte of
// 0x80 or more must mean there what it means in the run's own calls:
// 0x9A is U+00DC in code page 437, where the ANSI page 1252 has U+0161.
TEST_F(Win32PlatformTest, NamesAreInTheOemCodePage) {
  const std::string name = "MEN\x9A.SCR";
  const auto created = platform_->create_file(name);
  ASSERT_TRUE(created.ok()) << created.error;
  ASSERT_EQ(platform_->close(created.value), dos::kNoError);
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().wstring());
  EXPECT_EQ(names, std::vector<std::wstring>{wide_of(name, CP_OEMCP)});
  // Where both code pages are the same, the two conversions agree and there is nothing to tell
  // apart. Where they differ, the name on disk must not be the ANSI reading of 0x9A.
  if (GetOEMCP() != GetACP()) {
    EXPECT_NE(names[0], wide_of(name, CP_ACP));
  }
  DirectorySearch search;
  ASSERT_EQ(platform_->find_first("MEN*.SCR", 0, search), dos::kNoError);
  // The way back is checked too: the search must turn the wide name into the same byte, or a name
  // it found could not be passed on to delete_file().
  EXPECT_EQ(search.name, name);
  EXPECT_EQ(platform_->delete_file(name), dos::kNoError);
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(Win32PlatformTest, DeleteAndRenameWorkOnNamedFiles) {
  put("GONE.TXT", "");
  put("MOVE.TXT", "moved");
  fs::create_directory(root_ / "SUB");
  EXPECT_EQ(platform_->delete_file("GONE.TXT"), dos::kNoError);
  EXPECT_FALSE(exists("GONE.TXT"));
  EXPECT_EQ(platform_->rename_file("MOVE.TXT", "SUB\\THERE.TXT"), dos::kNoError);
  EXPECT_FALSE(exists("MOVE.TXT"));
  EXPECT_EQ(content("SUB/THERE.TXT"), "moved");

  put("TAKEN.TXT", "taken");
  // A rename refuses a target that exists and leaves both files as they were; taking the place of
  // an old file is the work of replace_file().
  EXPECT_EQ(platform_->rename_file("SUB\\THERE.TXT", "TAKEN.TXT"), dos::kAccessDenied);
  EXPECT_EQ(content("SUB/THERE.TXT"), "moved");
  EXPECT_EQ(content("TAKEN.TXT"), "taken");
}

// Entries of every kind the search has to tell apart.
class Win32SearchTest : public Win32PlatformTest {
 protected:
  // The base class constructor has run by now, so the scratch directory exists when put() fills
  // it.
  Win32SearchTest() {
    put("PLAIN.TXT", "");
    put("READONLY.TXT", "", FILE_ATTRIBUTE_READONLY);
    put("HIDDEN.TXT", "", FILE_ATTRIBUTE_HIDDEN);
    put("SYSTEM.TXT", "", FILE_ATTRIBUTE_SYSTEM);
    put("BOTH.TXT", "", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    fs::create_directory(root_ / "SUB");
    // The attribute is read back because some file systems accept the call and keep nothing. The
    // reason is just noted here: a test that depends on the attribute skips, while the others
    // still run.
    if (!(GetFileAttributesA(path("HIDDEN.TXT").c_str()) & FILE_ATTRIBUTE_HIDDEN))
      skip_reason_ = "this file system keeps no hidden attribute";
  }

  // Walks a whole search with find_first() and find_next() and returns the names sorted. The loop
  // stops at the first code other than kNoError, so a search that fails at once and one without
  // matches both give an empty list.
  std::vector<std::string> found(const std::string& pattern, std::uint8_t attributes) {
    std::vector<std::string> names;
    DirectorySearch search;
    for (DosError e = platform_->find_first(path(pattern), attributes, search); e == dos::kNoError;
         e = platform_->find_next(search))
      names.push_back(search.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string skip_reason_;
};

TEST_F(Win32SearchTest, SpecialEntriesAreFoundOnlyWhenAllTheirBitsAreAskedFor) {
  if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
  using Names = std::vector<std::string>;
  // Hidden, system and directory are the bits that limit a search: an entry is listed when all of
  // these bits it carries were asked for. BOTH.TXT has two, so it is missing under kHidden alone
  // and under kSystem alone and appears with both. Read-only and archive limit nothing, so
  // READONLY.TXT is in every row. The last row also shows that "." and ".." are not reported.
  const struct {
    std::uint8_t attributes;
    Names names;
  } cases[] = {
      {0, {"PLAIN.TXT", "READONLY.TXT"}},
      {attr::kReadOnly | attr::kArchive, {"PLAIN.TXT", "READONLY.TXT"}},
      {attr::kHidden, {"HIDDEN.TXT", "PLAIN.TXT", "READONLY.TXT"}},
      {attr::kSystem, {"PLAIN.TXT", "READONLY.TXT", "SYSTEM.TXT"}},
      {attr::kHidden | attr::kSystem, {"BOTH.TXT", "HIDDEN.TXT", "PLAIN.TXT", "READONLY.TXT", "SYSTEM.TXT"}},
      {attr::kDirectory, {"PLAIN.TXT", "READONLY.TXT", "SUB"}},
  };
  for (const auto& c : cases) EXPECT_EQ(found("*", c.attributes), c.names) << int(c.attributes);
}

TEST_F(Win32SearchTest, MatchesCarryTheirAttributes) {
  DirectorySearch search;
  ASSERT_EQ(platform_->find_first(path("READONLY.TXT"), 0, search), dos::kNoError);
  EXPECT_EQ(search.name, "READONLY.TXT");
  EXPECT_EQ(search.attributes & attr::kReadOnly, attr::kReadOnly);
  // The same search object is used again for a new search; find_first() must start afresh and not
  // carry on the one before.
  ASSERT_EQ(platform_->find_first(path("SUB"), attr::kDirectory, search), dos::kNoError);
  EXPECT_EQ(search.attributes & attr::kDirectory, attr::kDirectory);
  EXPECT_EQ(platform_->find_next(search), dos::kNoMoreFiles);
  // A caller may ask again after the end, so the finished search must keep answering and not use a
  // handle that is already closed.
  EXPECT_EQ(platform_->find_next(search), dos::kNoMoreFiles) << "the end stays the end";
}

TEST_F(Win32SearchTest, MatchesCarryTheirSize) {
  // 70000 does not fit in 16 bits and would come out as 4464 if cut, so the test shows that the
  // size is carried whole.
  put("SIZED.TXT", std::string(70000, 'x'));
  DirectorySearch search;
  ASSERT_EQ(platform_->find_first(path("SIZED.TXT"), 0, search), dos::kNoError);
  EXPECT_EQ(search.size, 70000u);
  ASSERT_EQ(platform_->find_first(path("PLAIN.TXT"), 0, search), dos::kNoError);
  EXPECT_EQ(search.size, 0u);
}

TEST_F(Win32SearchTest, NothingFoundAndNoDirectoryAreTold) {
  DirectorySearch search;
  const DosError no_match = platform_->find_first(path("*.QQQ"), 0, search);
  // Either code is accepted for "no match". A missing directory, by contrast, must give its own
  // code, as the last check demands.
  EXPECT_TRUE(no_match == dos::kFileNotFound || no_match == dos::kNoMoreFiles) << no_match;
  // The pattern matches HIDDEN.TXT alone, which a search with attributes 0 must pass over. Where
  // the attribute is not kept, the file is an ordinary one and would rightly be found.
  if (skip_reason_.empty()) {
    const DosError only_hidden = platform_->find_first(path("HIDDEN.*"), 0, search);
    EXPECT_TRUE(only_hidden == dos::kFileNotFound || only_hidden == dos::kNoMoreFiles) << only_hidden;
  }
  EXPECT_EQ(platform_->find_first(path("NODIR\\*.*"), 0, search), dos::kPathNotFound);
}

TEST_F(Win32SearchTest, DeletingDuringTheSearchKeepsItsCourse) {
  put("B.BAK", "");
  put("C.BAK", "");
  put("D.BAK", "");
  DirectorySearch search;
  int deleted = 0;
  for (DosError e = platform_->find_first(path("*.BAK"), 0, search); e == dos::kNoError;
       e = platform_->find_next(search)) {
    // Deletes the entry the search has just returned. The search must still step to the next one,
    // neither skipping a file nor ending early, so three files give a count of 3.
    EXPECT_EQ(platform_->delete_file(path(search.name)), dos::kNoError);
    ++deleted;
  }
  EXPECT_EQ(deleted, 3);
  EXPECT_FALSE(exists("C.BAK"));
}

// The command interpreter of this Windows (or Wine), found the way
// COMSPEC names it.
std::string system_interpreter() {
  char directory[MAX_PATH];
  // The length returned leaves out the terminating null, so the string built from it holds the
  // path alone and the name can be added directly.
  const UINT length = GetSystemDirectoryA(directory, MAX_PATH);
  return std::string(directory, length) + "\\cmd.exe";
}

using Win32ExecuteTest = Win32PlatformTest;

// The output is read straight after the call, so execute() must not return before the interpreter
// has ended. Only four characters are compared, because echo ends its line with a carriage return
// and line feed.
TEST_F(Win32ExecuteTest, InterpreterRunsTheCommandToItsEndHere) {
  EXPECT_EQ(platform_->execute(system_interpreter(), command_tail("/C echo made>OUT.TXT")),
            dos::kNoError);
  EXPECT_EQ(content("OUT.TXT").substr(0, 4), "made") << "written in the current directory before return";
}

TEST_F(Win32ExecuteTest, InterpreterSeesThisProcesssEnvironment) {
  SetEnvironmentVariableA("SUNDIAL_PROBE", "seen");
  EXPECT_EQ(platform_->execute(system_interpreter(), command_tail("/C echo %SUNDIAL_PROBE%>OUT.TXT")),
            dos::kNoError);
  // A null value removes the variable, so later tests do not inherit it.
  SetEnvironmentVariableA("SUNDIAL_PROBE", nullptr);
  EXPECT_EQ(content("OUT.TXT").substr(0, 4), "seen");
}

TEST_F(Win32ExecuteTest, OnlyTheCountedBytesAreTheCommand) {
  // The count is 17 and ends after IN.TXT. The '&' behind it would begin a second command for
  // cmd.exe, so OUT.TXT would appear if the tail were read up to the carriage return and not by
  // its count.
  EXPECT_EQ(platform_->execute(system_interpreter(),
                               command_tail("/C echo in>IN.TXT", "&echo out>OUT.TXT")),
            dos::kNoError);
  EXPECT_TRUE(exists("IN.TXT"));
  EXPECT_FALSE(exists("OUT.TXT"));
}

TEST_F(Win32ExecuteTest, ProgramPathWithBlanksIsOneWord) {
  // Without quotes around the program on the command line, the path would break at the blank and
  // its first word would end in "WITH". A copy of the interpreter makes it possible to test this
  // with a program that really runs.
  fs::create_directory(root_ / "WITH BLANK");
  std::error_code copy_failed;
  fs::copy_file(system_interpreter(), root_ / "WITH BLANK" / "CMD.EXE", copy_failed);
  if (copy_failed) GTEST_SKIP() << "cannot copy the interpreter: " << copy_failed.message();
  EXPECT_EQ(platform_->execute(path("WITH BLANK\\CMD.EXE"), command_tail("/C echo made>OUT.TXT")),
            dos::kNoError);
  EXPECT_EQ(content("OUT.TXT").substr(0, 4), "made");
}

// COMSPEC may name the interpreter with forward slashes, which Windows
// takes in a path; the interpreter reads its own name from its command
// line, where a '/' would start a switch.
TEST_F(Win32ExecuteTest, ProgramPathWithForwardSlashesRunsTheCommand) {
  std::string forward = system_interpreter();
  std::replace(forward.begin(), forward.end(), '\\', '/');
  EXPECT_EQ(platform_->execute(forward, command_tail("/C echo made>OUT.TXT")), dos::kNoError);
  EXPECT_EQ(content("OUT.TXT").substr(0, 4), "made");
}

TEST_F(Win32ExecuteTest, ExitStatusIsNoFailure) {
  // The result of execute() tells whether the program could be started and waited for; what the
  // program returns, here 3, is not turned into an error.
  EXPECT_EQ(platform_->execute(system_interpreter(), command_tail("/C exit 3")), dos::kNoError);
}

TEST_F(Win32ExecuteTest, StartFailuresHaveMsDosCodes) {
  // The file exists and has the right extension but no program format, so the start fails for its
  // content and not for its name.
  put("NOTEXE.EXE", "plain text, not a program");
  const struct {
    std::string program;
    DosError expected;
  } cases[] = {
      {path("NOPE.EXE"), dos::kFileNotFound},
      {path("NODIR\\NOPE.EXE"), dos::kPathNotFound},
      {path("NOTEXE.EXE"), dos::kInvalidFormat},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform_->execute(c.program, command_tail("/C exit")), c.expected) << c.program;
}

// The trial of an interpreter: its own directory, the files laid there,
// what it left read back, and nothing of it or of the current directory
// left over.
TEST_F(Win32ExecuteTest, TrialCarriesOutTheBatchFileInADirectoryOfItsOwn) {
  // The batch file tries the three commands in turn: GONE.TMP is deleted, SOURCE.TMP is copied to
  // COPY.TMP, and that copy is moved to MOVED.TMP. Afterwards GONE.TMP and COPY.TMP must be absent
  // and MOVED.TMP must hold the bytes of SOURCE.TMP.
  const std::vector<ScratchFile> files = {
      {"TRIAL.BAT", "DEL GONE.TMP\r\nCOPY SOURCE.TMP COPY.TMP\r\nMOVE COPY.TMP MOVED.TMP\r\n"},
      {"GONE.TMP", "gone\r\n"},
      {"SOURCE.TMP", "moved\r\n"}};
  // A file of the same name in the current directory. If the batch file ran here and not in the
  // scratch directory, its DEL would remove this one.
  put("GONE.TMP", "of the current directory");
  // A temporary directory of the test's own: the trial's is made there.
  fs::create_directory(root_ / "TEMP");
  char saved_temp[MAX_PATH + 1] = {};
  // The length is 0 when TMP is not set; the line that restores it then passes null and so removes
  // the variable again. TMP is changed because Windows looks at it first when asked for the
  // temporary directory.
  const DWORD saved_length = GetEnvironmentVariableA("TMP", saved_temp, MAX_PATH);
  SetEnvironmentVariableA("TMP", path("TEMP").c_str());
  const auto trial = platform_->try_in_scratch_directory(system_interpreter(),
                                                         command_tail("/C TRIAL"), files, 20000);
  // Restored before the first ASSERT, since a failed ASSERT leaves the test at once and later
  // tests would keep a temporary directory that no longer exists.
  SetEnvironmentVariableA("TMP", saved_length ? saved_temp : nullptr);
  ASSERT_TRUE(trial.ok()) << trial.error;
  EXPECT_TRUE(trial.value.ended);
  std::map<std::string, std::string> left;
  // The names are put in upper case, so the checks do not depend on the case in which the
  // interpreter or the file system returns them.
  for (const ScratchFile& file : trial.value.files) left[upper_ascii(file.name)] = file.bytes;
  EXPECT_FALSE(left.count("GONE.TMP"));
  EXPECT_FALSE(left.count("COPY.TMP"));
  EXPECT_EQ(left["MOVED.TMP"], "moved\r\n");
  EXPECT_EQ(content("GONE.TMP"), "of the current directory");
  EXPECT_TRUE(fs::is_empty(root_ / "TEMP")) << "the trial's directory is removed";
}

TEST_F(Win32ExecuteTest, TrialThatTakesLongerThanItsWaitIsEnded) {
  // The batch file jumps back to its own label for ever, so just the wait of 300 milliseconds can
  // end the trial. That is no error: the call succeeds and says through ended that the program did
  // not finish.
  const std::vector<ScratchFile> files = {{"TRIAL.BAT", ":AGAIN\r\nGOTO AGAIN\r\n"}};
  const auto trial = platform_->try_in_scratch_directory(system_interpreter(),
                                                         command_tail("/C TRIAL"), files, 300);
  ASSERT_TRUE(trial.ok()) << trial.error;
  EXPECT_FALSE(trial.value.ended);
}

TEST_F(Win32PlatformTest, TimeOfDayIsTheLocalClock) {
  SYSTEMTIME before;
  GetLocalTime(&before);
  const TimeOfDay now = platform_->time_of_day();
  const int seconds_then = before.wHour * 3600 + before.wMinute * 60 + before.wSecond;
  const int seconds_now = now.hour * 3600 + now.minute * 60 + now.second;
  // Adding a day before taking the remainder carries the difference over midnight: from 86399 to 0
  // it is (0 - 86399 + 86400) % 86400 = 1, not a large negative number. Two seconds are allowed
  // for the time between the two readings.
  EXPECT_LE((seconds_now - seconds_then + 86400) % 86400, 2);
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LE(now.hundredths, 99);
}

// Windows itself names the interpreter "ComSpec".
TEST_F(Win32PlatformTest, EnvironmentNamesAreUpperCaseAsInMsDos) {
  // The value has blanks at both ends, small letters and an '=' of its own. The name alone is put
  // in upper case; the value must come through unchanged, and the first '=' is the one that
  // divides them.
  SetEnvironmentVariableA("Sundial_Probe", " a b=Mixed ");
  const auto entries = platform_->environment();
  SetEnvironmentVariableA("Sundial_Probe", nullptr);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "SUNDIAL_PROBE= a b=Mixed "), entries.end());
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const std::string& e) { return e.empty(); }), 0);
}

// Both "exists" codes become access denied here, although create_new_file() answers kFileExists
// for a taken name, so that call needs more than this table. Codes without an MS-DOS counterpart,
// such as ERROR_HANDLE_EOF, must give kOtherCause and not pass through as bare numbers.
TEST(Win32ErrorCodes, CausesMapToTheirMsDosCodes) {
  const struct {
    std::uint32_t win32;
    DosError dos;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, dos::kFileNotFound},
      {ERROR_PATH_NOT_FOUND, dos::kPathNotFound},
      {ERROR_SHARING_VIOLATION, dos::kSharingViolation},
      {ERROR_LOCK_VIOLATION, dos::kLockViolation},
      {ERROR_NOT_READY, dos::kDriveNotReady},
      {ERROR_OUTOFMEMORY, dos::kNotEnoughMemory},
      {ERROR_FILE_EXISTS, dos::kAccessDenied},
      {ERROR_ALREADY_EXISTS, dos::kAccessDenied},
      {ERROR_BAD_EXE_FORMAT, dos::kInvalidFormat},
      {ERROR_INVALID_NAME, dos::kFileNotFound},
      {ERROR_DIRECTORY, dos::kPathNotFound},
      {ERROR_HANDLE_EOF, dos::kOtherCause},
      {ERROR_INVALID_PARAMETER, dos::kOtherCause},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_error_from_win32(c.win32), c.dos) << c.win32;
}

// Without a console (ctest's pipes, a redirected run) the report must not
// be lost: it goes to standard error, one line (a deliberate change).
TEST_F(Win32PlatformTest, WithoutConsoleTheReportGoesToStandardError) {
  // CONOUT$ opens only when the process has a console, even if standard output is redirected, so
  // this tells the two situations apart better than looking at the standard handles.
  const HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (console != INVALID_HANDLE_VALUE) {
    CloseHandle(console);
    GTEST_SKIP() << "this test runs in a console";
  }
  EXPECT_FALSE(platform_->console_can_answer());
  const HANDLE capture = CreateFileA(path("ERR.TXT").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(capture, INVALID_HANDLE_VALUE);
  const HANDLE old_error = GetStdHandle(STD_ERROR_HANDLE);
  // The handle is exchanged after platform_ was made, so the report must look up standard error
  // when it writes and not keep the handle from the start.
  SetStdHandle(STD_ERROR_HANDLE, capture);
  platform_->screen_clear();
  platform_->screen_report("Error 19 at pgm-ctr: 3590");
  platform_->screen_restore();
  // Put back before capture is closed; otherwise standard error would for a moment name a closed
  // handle. Closing also comes before content() reads the file.
  SetStdHandle(STD_ERROR_HANDLE, old_error);
  CloseHandle(capture);
  // The whole file is compared, so clearing and restoring the screen must write nothing here, and
  // the line ends in a single line feed.
  EXPECT_EQ(content("ERR.TXT"), "Error 19 at pgm-ctr: 3590\n");
}

// The screen on a real console. Under ctest these run a second time
// inside script(1), which gives Wine a terminal and so a console.
class Win32ConsoleTest : public ::testing::Test {
 protected:
  // Done in SetUp() because GTEST_SKIP() cannot be used in a constructor. info_ keeps the state
  // from before the test: the width for reading rows, and the colours to put back. TearDown() runs
  // after a skip too and closes the handle if it was opened.
  void SetUp() override {
    console_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_ == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console_, &info_))
      GTEST_SKIP() << "no console";
    // Rows count from 0 in the whole screen buffer, which may be taller than the visible window.
    last_row_ = static_cast<SHORT>(info_.dwSize.Y - 1);
  }
  void TearDown() override {
    if (console_ != INVALID_HANDLE_VALUE) CloseHandle(console_);
  }

  // Reads the cells of one row back from the console and cuts the blanks at its end. On a blank
  // row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an empty string.
  std::string row(SHORT number) const {
    std::string text(info_.dwSize.X, '\0');
    DWORD read = 0;
    ReadConsoleOutputCharacterA(console_, text.data(), text.size(), COORD{0, number}, &read);
    text.resize(read);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::vector<WORD> row_attributes(SHORT number) const {
    std::vector<WORD> attributes(info_.dwSize.X);
    DWORD read = 0;
    ReadConsoleOutputAttribute(console_, attributes.data(), attributes.size(), COORD{0, number}, &read);
    attributes.resize(read);
    return attributes;
  }
  // Asks the console anew on each call, because info_ holds the position from before the test.
  COORD cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(console_, &info);
    return info.dwCursorPosition;
  }
  WORD attribute() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(console_, &info);
    return info.wAttributes;
  }
  // Moves the real cursor and leaves the colours set for whatever is written next, so a test that
  // needs a certain place or colour afterwards must set it again.
  void write_at(COORD place, WORD colours, std::string_view text) {
    SetConsoleCursorPosition(console_, place);
    SetConsoleTextAttribute(console_, colours);
    DWORD written = 0;
    WriteConsoleA(console_, text.data(), text.size(), &written, nullptr);
  }

  // The low four bits are the text colour and the next four the background: 0x1E is yellow (0xE)
  // on blue (1), and 7 is light grey on black.
  static constexpr WORD kYellowOnBlue = 0x1E;
  static constexpr WORD kLightGrey = 7;
  HANDLE console_ = INVALID_HANDLE_VALUE;
  CONSOLE_SCREEN_BUFFER_INFO info_{};
  SHORT last_row_ = 0;
};

TEST_F(Win32ConsoleTest, ClearBlanksEveryCellInLightGreyAndHomesTheCursor) {
  // Coloured text in the middle and on the last row of the buffer shows whether the clearing
  // reaches every row and resets the colours along with the characters.
  write_at(COORD{3, 2}, kYellowOnBlue, "colour");
  write_at(COORD{0, last_row_}, kYellowOnBlue, "bottom");
  const auto platform = make_host_platform();
  platform->screen_clear();
  for (SHORT r = 0; r <= last_row_; ++r) {
    ASSERT_EQ(row(r), "") << "row " << r;
    const auto attributes = row_attributes(r);
    ASSERT_TRUE(std::all_of(attributes.begin(), attributes.end(), [](WORD a) { return a == kLightGrey; }))
        << "row " << r;
  }
  EXPECT_EQ(cursor().X, 0);
  EXPECT_EQ(cursor().Y, 0);
  EXPECT_EQ(attribute(), kLightGrey) << "later text is light grey too";
}

TEST_F(Win32ConsoleTest, ReportAfterClearStandsOnLineTwoColumnOne) {
  const auto platform = make_host_platform();
  platform->screen_clear();
  // The report starts with a new line, so from the cleared screen's home position it lands on row
  // 1 and leaves row 0 blank. The text has 25 characters, so the cursor ends in column 25, counted
  // from 0.
  platform->screen_report("Error 19 at pgm-ctr: 3590");
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(row(1), "Error 19 at pgm-ctr: 3590");
  EXPECT_EQ(row_attributes(1).front(), kLightGrey);
  EXPECT_EQ(cursor().X, 25) << "the cursor stays after the text";
  EXPECT_EQ(cursor().Y, 1);
}

TEST_F(Win32ConsoleTest, ReportOnTheLastLineScrollsUp) {
  const auto platform = make_host_platform();
  platform->screen_clear();
  write_at(COORD{0, 0}, kLightGrey, "top");
  write_at(COORD{0, last_row_}, kLightGrey, "last");
  // The cursor is put on the last row, where the new line that begins the report has no row to go
  // to and must scroll. "last" then moves up by one, and the report takes the freed row from its
  // first column, not from column 2.
  SetConsoleCursorPosition(console_, COORD{2, last_row_});
  platform->screen_report("Error 5");
  EXPECT_EQ(row(last_row_ - 1), "last");
  EXPECT_EQ(row(last_row_), "Error 5");
  EXPECT_NE(row(0), "top") << "every line moved up by one";
  EXPECT_EQ(cursor().Y, last_row_);
}

TEST_F(Win32ConsoleTest, RestorePutsBackTheColoursOfTheStart) {
  // Set before the platform is made, so these are the colours it meets at its start and must bring
  // back.
  SetConsoleTextAttribute(console_, kYellowOnBlue);
  const auto platform = make_host_platform();
  platform->screen_clear();
  EXPECT_EQ(attribute(), kLightGrey);
  platform->screen_restore();
  EXPECT_EQ(attribute(), kYellowOnBlue);
  // The console outlives the test, so the colours noted in SetUp() are put back for the tests that
  // follow.
  SetConsoleTextAttribute(console_, info_.wAttributes);
}

TEST_F(Win32ConsoleTest, SomeoneAtTheConsoleCanAnswer) {
  // The counterpart of the check in WithoutConsoleTheReportGoesToStandardError: the answer is true
  // here, where SetUp() has found a console, and false there.
  EXPECT_TRUE(make_host_platform()->console_can_answer());
}

}  // namespace
}  // namespace sundial
