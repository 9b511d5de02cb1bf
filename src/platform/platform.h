// The operating system as SUNDIAL sees it: the MS-DOS services it was
// written for, behind one abstract interface. Every failure comes back as
// an MS-DOS error code (the extended codes, 1 to 33 and above); nothing is
// thrown. The services above turn codes into run-time errors.
//
// Implementations: posix_platform.cpp, win32_platform.cpp, and
// fake_platform.cpp for the tests. Only they include system headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sundial {

// An MS-DOS error code; kNoError when the call succeeded.
using DosError = std::uint16_t;
using FileHandle = std::int32_t;

namespace dos {
inline constexpr DosError kNoError = 0;
inline constexpr DosError kFunctionNotSupported = 1;
inline constexpr DosError kFileNotFound = 2;
inline constexpr DosError kPathNotFound = 3;
inline constexpr DosError kTooManyOpenFiles = 4;
inline constexpr DosError kAccessDenied = 5;
inline constexpr DosError kInvalidHandle = 6;
inline constexpr DosError kNotEnoughMemory = 8;
inline constexpr DosError kInvalidEnvironment = 10;
inline constexpr DosError kInvalidFormat = 11;
inline constexpr DosError kInvalidDrive = 15;
inline constexpr DosError kNotSameDevice = 17;
inline constexpr DosError kNoMoreFiles = 18;
inline constexpr DosError kWriteProtected = 19;
inline constexpr DosError kDriveNotReady = 21;
inline constexpr DosError kWriteFault = 29;
inline constexpr DosError kReadFault = 30;
inline constexpr DosError kGeneralFailure = 31;
inline constexpr DosError kSharingViolation = 32;
inline constexpr DosError kLockViolation = 33;
inline constexpr DosError kFileExists = 80;
// Any cause that has no MS-DOS code of its own.
inline constexpr DosError kOtherCause = 34;
// No MS-DOS code either: at its opening the name led to another file (or
// out of its drive) than when it was checked, because someone replaced
// what it names in between. Nothing was opened.
inline constexpr DosError kNameChanged = 0x7F01;
}  // namespace dos

// Directory-entry attribute bits, as MS-DOS keeps them.
namespace attr {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolumeLabel = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
// Only in what a search finds: the entry is a character device, as MS-DOS
// marks a device found by name.
inline constexpr std::uint8_t kDevice = 0x40;
// Only in what a search finds: an entry of the host that MS-DOS has no
// kind for, neither file nor directory nor device (a fifo, a socket, a
// link that leads nowhere).
inline constexpr std::uint8_t kNotAFile = 0x80;
}  // namespace attr

// The file in a locked directory whose lock the runs of every machine
// that shares the directory take turns on (lock_directory).
inline constexpr std::string_view kLockFileName = "SUNDIAL.LCK";

// Bit 7 of the device information word: the handle is a character device.
inline constexpr std::uint16_t kDeviceInfoIsDevice = 0x0080;

enum class AccessMode { kRead, kReadWrite };
// What probe_access asks about: opening an existing file for writing,
// creating a file in a directory, starting a program, reading a program's
// file (as the interpreter of a script must), deleting a file, or the
// opening for appending (open_or_create_file).
enum class AccessProbe { kWrite, kCreateIn, kExecute, kReadProgram, kDelete, kAppend };
enum class SeekOrigin { kStart, kCurrent, kEnd };

template <typename T>
struct DosResult {
  T value{};
  DosError error = dos::kNoError;
  bool ok() const { return error == dos::kNoError; }
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// One directory search, from find_first to the last find_next. The
// implementation keeps what it needs in state; name, attributes and size
// hold the match found last.
struct DirectorySearch {
  std::string name;
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
  std::shared_ptr<void> state;
};

// What a program named as the interpreter is, known by the file itself
// (not by its name alone): SUNDIAL's own interpreter, the Windows one, a
// Unix shell (which takes "/C" for no command it knows), one of SUNDIAL's
// other programs, or anything else.
enum class ProgramKind { kUnknown, kDoscmd, kWindowsCmd, kUnixShell, kOwnTool };

class Platform;

// Carries out command ("KILLOLD") as the interpreter program, of that
// kind, would, on the platform given; the code of a start that failed.
using InterpreterHook = std::function<DosError(Platform& platform, ProgramKind kind,
                                               std::string_view program,
                                               std::string_view command)>;

// A file laid in a scratch directory, or found there afterwards.
struct ScratchFile {
  std::string name;
  std::string bytes;
};

// What a program did in a scratch directory of its own.
struct ScratchTrial {
  bool ended = false;  // within the wait; otherwise it was ended
  std::vector<ScratchFile> files;  // what the directory held afterwards
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Like MS-DOS open (3Dh) in compatibility mode: an existing file only.
  virtual DosResult<FileHandle> open_file(std::string_view name,
                                          AccessMode mode) = 0;
  // Like MS-DOS create (3Ch) with normal attributes: a new empty file, or an
  // existing one cut to nothing; opened for reading and writing.
  virtual DosResult<FileHandle> create_file(std::string_view name) = 0;
  // Like extended open/create (6Ch) with "open if it exists, create it if
  // not", in one call, so that no other process can create or delete the
  // file between a look and an opening: an existing file opened for
  // reading and writing and never cut, a missing one created empty with
  // normal attributes.
  virtual DosResult<FileHandle> open_or_create_file(std::string_view name) = 0;
  // Like create new file (5Bh): a new empty file with normal attributes,
  // opened for reading and writing, in one call that fails with
  // kFileExists when anything of that name is there already, so that no
  // other process can take the name between a look and the creation.
  virtual DosResult<FileHandle> create_new_file(std::string_view name) = 0;
  // Like IOCTL 44h/00h: bit 7 (kDeviceInfoIsDevice) set for a device.
  virtual DosResult<std::uint16_t> device_info(FileHandle handle) = 0;
  // Like 42h: the new position, counted from the start of the file.
  virtual DosResult<std::uint32_t> seek(FileHandle handle, std::int32_t offset,
                                        SeekOrigin origin) = 0;
  // Like 3Fh: the number of bytes delivered, 0 at the end of the file.
  virtual DosResult<std::size_t> read(FileHandle handle,
                                      std::span<std::uint8_t> buffer) = 0;
  // Like 40h: the number of bytes written; fewer than given when the disk
  // is full.
  virtual DosResult<std::size_t> write(FileHandle handle,
                                       std::span<const std::uint8_t> bytes) = 0;
  virtual DosError close(FileHandle handle) = 0;

  // Like find first (4Eh): entries that are hidden, system or directories
  // are found only when their bit is in attributes (volume labels never);
  // each match comes with its size, a character device of the host with
  // kDevice and any other entry that is no file with kNotAFile (both with
  // kSystem). Never opens what it finds.
  // Nothing found is kNoMoreFiles (or kFileNotFound), a missing directory
  // kPathNotFound.
  virtual DosError find_first(std::string_view pattern,
                              std::uint8_t attributes,
                              DirectorySearch& search) = 0;
  // Like find next (4Fh): kNoMoreFiles after the last match.
  virtual DosError find_next(DirectorySearch& search) = 0;
  // Like 41h: a read-only file is kAccessDenied.
  virtual DosError delete_file(std::string_view name) = 0;
  // Like 56h: the new name must not exist yet (kAccessDenied if it does);
  // the file may move to another directory of the same drive
  // (kNotSameDevice across drives).
  virtual DosError rename_file(std::string_view from, std::string_view to) = 0;
  // Like rename_file, but a file of the new name is replaced in the same
  // step (as POSIX rename, or MoveFileEx with MOVEFILE_REPLACE_EXISTING),
  // so that the new name never stands empty. A directory or a read-only
  // file of the new name is kAccessDenied. Where both names lead to one
  // file already (a link to it), only the name that is not the file
  // itself goes, and nothing is lost.
  virtual DosError replace_file(std::string_view from, std::string_view to) = 0;
  // A file moved to a name on another drive in one step, where the host
  // keeps both on one file system and the file that arrives is the one
  // that copying it there would make (the user's own, with no other name,
  // and the mode, group and access list that a new file there gets), and
  // nothing is at the new name yet. MS-DOS has no such call: across drives
  // it copies the file and deletes the old name, which is what the caller
  // does wherever this gives false, with nothing changed.
  virtual bool move_in_one_step(std::string_view from, std::string_view to) {
    (void)from;
    (void)to;
    return false;
  }
  // Whether two names, on one drive or on two, lead to one file: the same
  // entry written otherwise, a link and its file, or a drive that lies
  // inside another's directory. MS-DOS has no such call; its names never
  // meet that way.
  virtual DosResult<bool> same_file(std::string_view a, std::string_view b) = 0;
  // Like 43h/00h: the attribute bits of a file or directory.
  virtual DosResult<std::uint8_t> file_attributes(std::string_view name) = 0;
  // Like 43h/01h: sets the read-only, hidden, system and archive bits.
  // Only the views that stand in for an interpreter's COPY need it.
  virtual DosError set_file_attributes(std::string_view name, std::uint8_t attributes) {
    (void)name;
    (void)attributes;
    return dos::kFunctionNotSupported;
  }

  // An exclusive lock for the rest of the run on the lock file
  // SUNDIAL.LCK in a directory, so that runs sharing the directory take
  // turns, on one machine or on several that share it through a file
  // server: a lock (5Ch) on one byte far past any data, which the server
  // keeps for every client. The file is created when missing, never cut
  // and never deleted. While another process holds the lock, waits at
  // most wait_milliseconds, then kLockViolation; gives the milliseconds
  // it waited. kPathNotFound when there is no such directory;
  // kFileNotFound when it has no lock file and none may be made there,
  // kWriteProtected on a read-only disk; kAccessDenied when the lock file
  // there may not be opened for writing (another user's);
  // kFunctionNotSupported where the system cannot lock it. The lock is
  // held until unlock_directories or the end of the process and of what
  // it started, so a run that is killed leaves nothing held; a directory
  // held already is passed over.
  virtual DosResult<std::uint32_t> lock_directory(std::string_view name,
                                                  std::uint32_t wait_milliseconds) = 0;
  virtual void unlock_directories() = 0;
  // Whether another process holds the directory's lock now, found
  // without taking it or waiting for it (false when there is no lock
  // file): for sundial-check, which must change nothing.
  // kFunctionNotSupported where the system cannot tell.
  virtual DosResult<bool> directory_lock_held(std::string_view name) {
    (void)name;
    return {false, dos::kFunctionNotSupported};
  }

  // Like 19h with 47h: the current drive and directory, e.g. "C:\NORVEL";
  // kInvalidDrive when the current directory lies on no drive.
  virtual DosResult<std::string> current_directory() = 0;

  // Like 2Ch: the local time of day.
  virtual TimeOfDay time_of_day() = 0;
  // The environment block, entry by entry ("NAME=value") in its own order.
  virtual std::vector<std::string> environment() = 0;
  // Like EXEC (4B00h): starts the program with the command tail (count
  // byte, text, carriage return), in this process's environment, directory
  // and console, and waits for it. Its exit status is not reported. A
  // signal or console event that would end this process while the program
  // runs ends the program first: this process ends only after it, so that
  // nothing the run started outlives the run's locks.
  virtual DosError execute(std::string_view program,
                           std::span<const std::uint8_t> command_tail) = 0;

  // The extended code of a critical device condition (19 to 31) that the
  // run's critical-error handler met since the last call, or kNoError. The
  // handler never prompts; the service that made the call raises the
  // error.
  virtual DosError take_critical_condition() = 0;

  // Every cell a blank, light grey on black; cursor home.
  virtual void screen_clear() = 0;
  // The fatal report: column 1 of the next line, scrolling at the last
  // line, light grey on black; the cursor stays after the text.
  virtual void screen_report(std::string_view text) = 0;
  // Puts back the screen state of the start of the run.
  virtual void screen_restore() = 0;
  // After the fatal report, before a line on standard error: where that
  // line would land on the screen beside the report, the cursor goes to
  // the start of the next line, so the line is one of its own. Nothing
  // where the report went elsewhere or standard error is no screen.
  virtual void screen_leave_report() {}
  // Whether someone at a terminal can answer a question put on standard
  // output (read from standard input).
  virtual bool console_can_answer() = 0;

  // The code that open_file for reading and writing, create_file in the
  // directory, execute of the program, delete_file or open_or_create_file
  // would give, found without doing any of them (like access(2), for the
  // user the program runs as); kNoError when it would go through as far as
  // can be seen. For sundial-check, which must change nothing.
  virtual DosError probe_access(std::string_view name, AccessProbe probe) = 0;
  // The code that starting a program would give for want of a process
  // (on POSIX the limit on the user's processes), found by starting one
  // that does nothing; kNoError where one may be had. For sundial-check.
  virtual DosError probe_process_start() { return dos::kNoError; }
  // Whether the file at the name belongs to another user than the one the
  // program runs as (on POSIX its owner; a link inside the drive is
  // followed). MS-DOS has no owners: where the system keeps none that the
  // run could compare, the answer is no.
  virtual DosResult<bool> owned_by_another_user(std::string_view name) {
    (void)name;
    return {false};
  }
  // Whether every user of the machine may create files in the directory
  // (on POSIX: writable by others, sticky or not), so that another user
  // may put a file at a name the run means to use.
  virtual DosResult<bool> open_to_every_user(std::string_view directory) {
    (void)directory;
    return {false};
  }
  // Whether the files this process creates outside the platform's own
  // creations (which give them normal attributes) would be read-only for
  // its user: on POSIX a umask that takes away the owner's write bit. For
  // sundial-check: a scheduler may start the run with another one.
  virtual bool new_files_read_only() { return false; }
  // Whether this process runs with the system's whole power: as root on
  // POSIX, elevated as an administrator on Windows. For sundial-check:
  // what a run makes then belongs to that user, not to the host's own.
  virtual bool runs_privileged() { return false; }
  // For messages: the host's own name for a DOS name, such as the host
  // directory that C:\NORVEL\DISPLAY stands for (as far as its directories
  // are there, the rest as given); the name itself where the drives are
  // the host's own.
  virtual std::string host_name_of(std::string_view name) { return std::string(name); }
  // Starts the program with the command tail (as execute does) in a new
  // directory of its own, made for it and holding only the files given,
  // as its current directory; waits at most wait_milliseconds, then ends
  // it and whatever it started; gives what the directory then holds and
  // removes it. For sundial-check, which tries an interpreter it does not
  // know there, never on the host's own files. kFunctionNotSupported
  // where the platform cannot.
  virtual DosResult<ScratchTrial> try_in_scratch_directory(
      std::string_view program, std::span<const std::uint8_t> command_tail,
      std::span<const ScratchFile> files, std::uint32_t wait_milliseconds) {
    (void)program;
    (void)command_tail;
    (void)files;
    (void)wait_milliseconds;
    return {{}, dos::kFunctionNotSupported};
  }
  // What the program that execute would start is (see ProgramKind); the
  // code execute would fail with where it cannot be found.
  virtual DosResult<ProgramKind> program_kind(std::string_view program) {
    (void)program;
    return {ProgramKind::kUnknown};
  }
  // For messages: why the last name that named a drive the host does not
  // have could not be reached, such as the setting that gives the drive;
  // "" where no name did or the number says enough.
  virtual std::string missing_drive_cause() { return {}; }
  // For messages: the user the program runs as, "" where none is known.
  virtual std::string user_name() { return {}; }
  // The most characters a full path may hold where the system's calls
  // cut or refuse longer ones (Windows: MAX_PATH less its NUL, 259); 0
  // where the system sets no such limit on the names the run uses.
  virtual std::size_t longest_full_path() { return 0; }
  // The largest size that a file this process writes may reach (on POSIX
  // the file-size limit, which the interpreter inherits): a write past it
  // is refused as on a full disk. For the tried run of sundial-check,
  // which writes nothing to the host; kNoFileSizeLimit where none is set.
  static constexpr std::uint64_t kNoFileSizeLimit = UINT64_MAX;
  virtual std::uint64_t file_size_limit() { return kNoFileSizeLimit; }
  // For messages: the user who owns the file, "" where none is known.
  virtual std::string owner_name_of(std::string_view name) {
    (void)name;
    return {};
  }
  // Whether standard output is a terminal (for colour in messages).
  virtual bool output_is_terminal() = 0;

  // Gives each of the standard input, output and error that the program
  // was started without the null device, so that the first file opened
  // cannot take its place and receive what is written there. Every
  // program does this before it opens anything else.
  virtual void open_missing_standard_streams() = 0;
  // Opens a file for reading by the host's own path ("/srv/bbs/..."), for
  // the operator's tools on a host whose paths are not MS-DOS names, with
  // the same refusals as open_file; kFunctionNotSupported where they are
  // (Windows), and the name is then an MS-DOS name.
  virtual DosResult<FileHandle> open_host_file(std::string_view host_path) {
    (void)host_path;
    return {0, dos::kFunctionNotSupported};
  }
  // Creates or empties a file for writing by the host's own path, as the
  // operator's tools name the pages and pictures they write (on Windows a
  // Windows path); a fifo or a socket is refused, as by every opening.
  virtual DosResult<FileHandle> create_host_file(std::string_view host_path) = 0;
  // Makes the host directory (a host path, not a drive name) the current
  // directory, as a tool's -C DIR does; kPathNotFound when there is none,
  // kFileExists when the name is that of something else than a directory.
  virtual DosError change_host_directory(std::string_view host_path) = 0;
  // Readies standard output, when it is a terminal, for UTF-8 text with
  // ANSI colour sequences, and says whether it is one. A POSIX terminal
  // takes both as it is; a Windows console is switched to both until the
  // platform is gone.
  virtual bool ready_text_terminal() { return output_is_terminal(); }
  // Writes the bytes to standard output as they are, UTF-8 included (on a
  // Windows console past the C library, which would take them for the
  // console's code page); false when they could not all be written.
  virtual bool write_standard_output(std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
  }
  // The same on standard error, for a message that must reach whoever
  // started the program even when the screen is a terminal.
  virtual bool write_standard_error(std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stderr) == bytes.size() &&
           std::fflush(stderr) == 0;
  }
};

// The platform of the machine the program was built for.
std::unique_ptr<Platform> make_host_platform();

}  // namespace sundial
