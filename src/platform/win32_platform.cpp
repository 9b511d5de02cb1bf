// The platform on Windows: each MS-DOS service by the Win32 call that does
// the same job, and the console in place of the text screen.
#include "platform/win32_platform.h"

#include "platform/command_tail.h"
#include "platform/dos_names.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/win32_lock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace sundial {
namespace {

constexpr WORD kLightGreyOnBlack = 7;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Win32 keeps the MS-DOS attribute bits where MS-DOS has them; bit 3
// (volume label) is never set on a file there.
constexpr std::uint8_t kDosAttributeBits = attr::kReadOnly | attr::kHidden | attr::kSystem |
                                           attr::kDirectory | attr::kArchive;
constexpr std::uint8_t kSpecialEntryBits = attr::kHidden | attr::kSystem | attr::kDirectory;

struct CodePair {
  DWORD win32;
  DosError dos;
};

// Causes that Win32 numbers above the MS-DOS codes (and 14, which it took
// for a cause MS-DOS kept reserved).
constexpr CodePair kWin32Causes[] = {
    {ERROR_OUTOFMEMORY, dos::kNotEnoughMemory},
    {ERROR_NOT_ENOUGH_QUOTA, dos::kNotEnoughMemory},
    {ERROR_COMMITMENT_LIMIT, dos::kNotEnoughMemory},
    {ERROR_NO_SYSTEM_RESOURCES, dos::kNotEnoughMemory},
    {ERROR_FILE_EXISTS, dos::kAccessDenied},
    {ERROR_ALREADY_EXISTS, dos::kAccessDenied},
    {ERROR_CANNOT_MAKE, dos::kAccessDenied},
    {ERROR_DELETE_PENDING, dos::kAccessDenied},
    {ERROR_PRIVILEGE_NOT_HELD, dos::kAccessDenied},
    {ERROR_INVALID_NAME, dos::kFileNotFound},
    {ERROR_BAD_PATHNAME, dos::kPathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, dos::kPathNotFound},
    {ERROR_DIRECTORY, dos::kPathNotFound},
    {ERROR_BAD_NETPATH, dos::kPathNotFound},
    {ERROR_BAD_NET_NAME, dos::kPathNotFound},
    {ERROR_BAD_EXE_FORMAT, dos::kInvalidFormat},
    {ERROR_INVALID_EXE_SIGNATURE, dos::kInvalidFormat},
    {ERROR_EXE_MARKED_INVALID, dos::kInvalidFormat},
    {ERROR_EXE_MACHINE_TYPE_MISMATCH, dos::kInvalidFormat},
    {ERROR_NO_MEDIA_IN_DRIVE, dos::kDriveNotReady},
    {ERROR_DEVICE_NOT_CONNECTED, dos::kDriveNotReady},
    {ERROR_IO_DEVICE, dos::kGeneralFailure},
};

// The code of the call that just failed. Some calls fail without setting
// one; a failure must never read as success.
DosError failure_code() {
  const DosError code = dos_error_from_win32(GetLastError());
  return code == dos::kNoError ? dos::kOtherCause : code;
}

bool is_disk_full(DWORD code) { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

DWORD transfer_size(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
}

DWORD move_method(SeekOrigin origin) {
  switch (origin) {
    case SeekOrigin::kStart: return FILE_BEGIN;
    case SeekOrigin::kCurrent: return FILE_CURRENT;
    case SeekOrigin::kEnd: return FILE_END;
  }
  return FILE_BEGIN;
}

std::uint8_t dos_attributes(DWORD win32_attributes) {
  return static_cast<std::uint8_t>(win32_attributes & kDosAttributeBits);
}

// The handle table: small numbers for the services, Win32 handles inside.
struct OpenFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool on_disk = true;
};

class FileTable {
 public:
  ~FileTable() {
    for (auto& file : files_)
      if (file) CloseHandle(file->handle);
  }

  FileHandle add(HANDLE handle) {
    const OpenFile file{handle, GetFileType(handle) == FILE_TYPE_DISK};
    auto free_slot = std::find(files_.begin(), files_.end(), std::nullopt);
    if (free_slot == files_.end()) free_slot = files_.insert(files_.end(), std::nullopt);
    *free_slot = file;
    return kFirstWin32FileHandle + static_cast<FileHandle>(free_slot - files_.begin());
  }

  OpenFile* find(FileHandle number) {
    const auto slot = slot_of(number);
    return slot && files_[*slot] ? &*files_[*slot] : nullptr;
  }

  void remove(FileHandle number) {
    if (const auto slot = slot_of(number)) files_[*slot].reset();
  }

 private:
  std::optional<std::size_t> slot_of(FileHandle number) const {
    if (number < kFirstWin32FileHandle) return std::nullopt;
    const auto slot = static_cast<std::size_t>(number - kFirstWin32FileHandle);
    if (slot >= files_.size()) return std::nullopt;
    return slot;
  }

  std::vector<std::optional<OpenFile>> files_;
};

// One directory search between find_first and its last find_next.
struct SearchState {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::uint8_t attributes = 0;
  ~SearchState() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
  }
};

bool is_dot_entry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Hidden, system and directory entries only when the search asks for
// every one of those bits the entry has, as MS-DOS does.
bool search_wants(const WIN32_FIND_DATAA& entry, std::uint8_t search_attributes) {
  if (is_dot_entry(entry.cFileName)) return false;
  const std::uint8_t special = dos_attributes(entry.dwFileAttributes) & kSpecialEntryBits;
  return (special & ~search_attributes) == 0;
}

DosError end_search(DirectorySearch& search) {
  const DWORD code = GetLastError();
  search.state.reset();
  if (code == ERROR_NO_MORE_FILES || code == ERROR_SUCCESS) return dos::kNoMoreFiles;
  return dos_error_from_win32(code);
}

// From the entry just found on to the first one the search may show.
DosError take_wanted_entry(DirectorySearch& search, SearchState& state, WIN32_FIND_DATAA& entry) {
  while (!search_wants(entry, state.attributes))
    if (!FindNextFileA(state.handle, &entry)) return end_search(search);
  search.name = entry.cFileName;
  search.attributes = dos_attributes(entry.dwFileAttributes);
  search.size = (std::uint64_t(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
  return dos::kNoError;
}

// Windows keeps a name's case ("ComSpec") but ignores it; in MS-DOS every
// name is upper case, and the services look names up that way. The
// leading "=" of Windows's own per-drive entries is not a name's end.
std::string with_upper_case_name(std::string_view entry) {
  const std::size_t name_end = entry.find('=', 1);
  if (name_end == std::string_view::npos) return std::string(entry);
  return upper_ascii(entry.substr(0, name_end)) + std::string(entry.substr(name_end));
}

// The last part of a name and the drive and directories before it (with
// their separator, so that "C:" and "C:\\" keep their meaning).
std::string last_part(const std::string& path) {
  const auto cut = path.find_last_of(":\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string directory_part(const std::string& path) {
  const auto cut = path.find_last_of(":\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool is_directory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Windows refuses to write a read-only file by itself; Wine run by root
// does not, and MS-DOS never allows it.
bool is_read_only_file(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The process's own token as a thread would hold it: AccessCheck asks
// with an impersonation token only.
class ImpersonationToken {
 public:
  ImpersonationToken() {
    HANDLE process_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process_token))
      return;
    if (!DuplicateToken(process_token, SecurityImpersonation, &token_)) token_ = nullptr;
    CloseHandle(process_token);
  }
  ~ImpersonationToken() {
    if (token_) CloseHandle(token_);
  }
  ImpersonationToken(const ImpersonationToken&) = delete;
  ImpersonationToken& operator=(const ImpersonationToken&) = delete;
  HANDLE get() const { return token_; }

 private:
  HANDLE token_ = nullptr;
};

// Whether the user this program runs as holds the rights on the file or
// directory, as Windows decides when it is opened: by its security
// descriptor. Where that cannot be asked (a volume without security, a
// call refused) the rights are taken as held, and the opening decides.
bool user_holds(const std::string& path, DWORD rights) {
  constexpr SECURITY_INFORMATION kParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  GetFileSecurityA(path.c_str(), kParts, nullptr, 0, &size);
  if (size == 0) return true;
  std::vector<std::uint8_t> descriptor(size);
  if (!GetFileSecurityA(path.c_str(), kParts, descriptor.data(), size, &size)) return true;
  const ImpersonationToken token;
  if (!token.get()) return true;
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  alignas(PRIVILEGE_SET) std::uint8_t privileges[256] = {};
  DWORD privileges_size = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  if (!AccessCheck(descriptor.data(), token.get(), rights, &mapping,
                   reinterpret_cast<PRIVILEGE_SET*>(privileges), &privileges_size, &granted,
                   &allowed))
    return true;
  return allowed != FALSE;
}

// Wine lets the host decide what may be deleted: the directory's write
// permission, which Wine shows as the directory's right to delete what it
// holds. The file's own right to be deleted, which is enough on Windows,
// is granted there by the file's own mode, and the deletion then fails.
bool host_is_wine() {
  static const bool wine = [] {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

std::string directory_or_here(const std::string& path) {
  const std::string directory = directory_part(path);
  return directory.empty() ? "." : directory;
}

DosError deletion_refusal(const std::string& path) {
  if (user_holds(directory_or_here(path), FILE_DELETE_CHILD)) return dos::kNoError;
  return !host_is_wine() && user_holds(path, DELETE) ? dos::kNoError : dos::kAccessDenied;
}

DosError refusal_unless_held(const std::string& path, DWORD rights) {
  return user_holds(path, rights) ? dos::kNoError : dos::kAccessDenied;
}

void write_to_standard_error(std::string_view text) {
  const HANDLE error_output = GetStdHandle(STD_ERROR_HANDLE);
  if (error_output == nullptr || error_output == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(text) + "\n";
  DWORD written = 0;
  WriteFile(error_output, line.data(), transfer_size(line.size()), &written, nullptr);
}

bool is_console(DWORD standard_handle) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(standard_handle), &mode) != 0;
}

// The text screen of MS-DOS is the console's screen buffer. Without a
// console (output to a file or a pipe) there is nothing to clear, and the
// report goes to standard error so that it is not lost.
class ConsoleScreen {
 public:
  ConsoleScreen() {
    console_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, kShareReadWrite, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (read_info(info)) {
      start_attributes_ = info.wAttributes;
    } else if (console_ != INVALID_HANDLE_VALUE) {
      CloseHandle(console_);
      console_ = INVALID_HANDLE_VALUE;
    }
  }
  ~ConsoleScreen() {
    if (console_ != INVALID_HANDLE_VALUE) CloseHandle(console_);
  }
  ConsoleScreen(const ConsoleScreen&) = delete;
  ConsoleScreen& operator=(const ConsoleScreen&) = delete;

  void clear() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!read_info(info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterA(console_, ' ', cells, home, &done);
    FillConsoleOutputAttribute(console_, kLightGreyOnBlack, cells, home, &done);
    SetConsoleCursorPosition(console_, home);
    SetConsoleTextAttribute(console_, kLightGreyOnBlack);
  }

  void report(std::string_view text) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!read_info(info)) {
      write_to_standard_error(text);
      return;
    }
    move_to_next_line(info);
    SetConsoleTextAttribute(console_, kLightGreyOnBlack);
    DWORD written = 0;
    WriteConsoleA(console_, text.data(), transfer_size(text.size()), &written, nullptr);
    report_on_console_ = true;
  }

  void leave_report() {
    if (!report_on_console_) return;
    DWORD written = 0;
    WriteConsoleA(console_, "\r\n", 2, &written, nullptr);
  }

  void restore() {
    if (console_ != INVALID_HANDLE_VALUE) SetConsoleTextAttribute(console_, start_attributes_);
  }

 private:
  bool read_info(CONSOLE_SCREEN_BUFFER_INFO& info) const {
    return console_ != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console_, &info);
  }

  void move_to_next_line(const CONSOLE_SCREEN_BUFFER_INFO& info) {
    const SHORT last_row = static_cast<SHORT>(info.dwSize.Y - 1);
    if (info.dwCursorPosition.Y >= last_row) scroll_up_one_line(info);
    const SHORT row = std::min<SHORT>(static_cast<SHORT>(info.dwCursorPosition.Y + 1), last_row);
    SetConsoleCursorPosition(console_, COORD{0, row});
  }

  void scroll_up_one_line(const CONSOLE_SCREEN_BUFFER_INFO& info) {
    const SMALL_RECT below_first_row{0, 1, static_cast<SHORT>(info.dwSize.X - 1),
                                     static_cast<SHORT>(info.dwSize.Y - 1)};
    CHAR_INFO blank;
    blank.Char.AsciiChar = ' ';
    blank.Attributes = kLightGreyOnBlack;
    ScrollConsoleScreenBufferA(console_, &below_first_row, nullptr, COORD{0, 0}, &blank);
  }

  HANDLE console_ = INVALID_HANDLE_VALUE;
  WORD start_attributes_ = kLightGreyOnBlack;
  bool report_on_console_ = false;
};

// Standard output on a console takes UTF-8 and colour sequences only once
// they are switched on; the console is shared with the program that
// started ours, so both are put back at the end.
class TextTerminal {
 public:
  ~TextTerminal() {
    if (!switched_) return;
    SetConsoleMode(output_, start_mode_);
    SetConsoleOutputCP(start_code_page_);
  }

  bool ready() {
    if (!asked_) switched_ = switch_on();
    asked_ = true;
    return switched_;
  }

 private:
  bool switch_on() {
    output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!GetConsoleMode(output_, &start_mode_)) return false;
    if (!SetConsoleMode(output_, start_mode_ | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
    start_code_page_ = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    return true;
  }

  HANDLE output_ = INVALID_HANDLE_VALUE;
  DWORD start_mode_ = 0;
  UINT start_code_page_ = 0;
  bool asked_ = false;
  bool switched_ = false;
};

// The interpreter, and whatever it starts, runs in a job that Windows
// ends when the job's last handle is closed: ours, which goes with this
// process however it ends (TerminateProcess included), so that nothing
// the run started outlives the run's lock. Where no job can be made, the
// program runs outside one, as it always did.
class InterpreterJob {
 public:
  InterpreterJob() = default;
  ~InterpreterJob() {
    if (job_) CloseHandle(job_);
  }
  InterpreterJob(const InterpreterJob&) = delete;
  InterpreterJob& operator=(const InterpreterJob&) = delete;

  void take(HANDLE process) {
    if (!job_) job_ = win32_job_ended_on_close();
    if (job_) AssignProcessToJobObject(job_, process);
  }

 private:
  HANDLE job_ = nullptr;
};

// A name whose lock file is replaced again and again is given up as held.
constexpr int kLongestLockChase = 100;

class Win32Platform final : public Platform {
 public:
  Win32Platform() {
    // No device failure may stop the run with a dialog or a prompt.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Names are MS-DOS names, in the OEM code page, which is also how
    // cmd.exe reads them from the batch files: with the ANSI code page a
    // name byte of 0x80 or more would name another file than the batch
    // lines do.
    SetFileApisToOEM();
  }
  ~Win32Platform() override { unlock_directories(); }
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  bool holds_already(HANDLE file) const {
    return std::any_of(held_locks_.begin(), held_locks_.end(),
                       [&](HANDLE held) { return identity_of(held) == identity_of(file); });
  }

  DosResult<FileHandle> open_file(std::string_view name, AccessMode mode) override {
    const DWORD access = mode == AccessMode::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    return open_named(name, access, OPEN_EXISTING);
  }

  DosResult<FileHandle> create_file(std::string_view name) override {
    return open_named(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  }

  DosResult<FileHandle> open_or_create_file(std::string_view name) override {
    return open_named(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  }

  // CREATE_NEW fails where the name is taken; Windows gives that as one
  // of several codes (a directory of the name is "access denied").
  DosResult<FileHandle> create_new_file(std::string_view name) override {
    const std::string path(name);
    if (is_windows_device_name(last_part(path))) return {0, dos::kFileExists};
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareReadWrite,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return {files_.add(handle), dos::kNoError};
    const DosError code = failure_code();
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return {0, dos::kFileExists};
    return {0, code};
  }

  DosResult<std::uint16_t> device_info(FileHandle handle) override {
    const OpenFile* file = files_.find(handle);
    if (!file) return {0, dos::kInvalidHandle};
    SetLastError(ERROR_SUCCESS);
    const DWORD type = GetFileType(file->handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) return {0, failure_code()};
    return {type == FILE_TYPE_CHAR ? kDeviceInfoIsDevice : std::uint16_t{0}, dos::kNoError};
  }

  DosResult<std::uint32_t> seek(FileHandle handle, std::int32_t offset, SeekOrigin origin) override {
    const OpenFile* file = files_.find(handle);
    if (!file) return {0, dos::kInvalidHandle};
    // A device has no position; MS-DOS answers 0 and no error.
    if (!file->on_disk) return {0, dos::kNoError};
    // From the start the offset counts as unsigned, as MS-DOS takes it; a
    // position past 4 GiB has no 32-bit number (given cut, it would send
    // an append to the middle of the file).
    LARGE_INTEGER distance;
    distance.QuadPart = origin == SeekOrigin::kStart
                            ? LONGLONG{static_cast<std::uint32_t>(offset)}
                            : LONGLONG{offset};
    LARGE_INTEGER position;
    if (!SetFilePointerEx(file->handle, distance, &position, move_method(origin)))
      return {0, failure_code()};
    if (position.QuadPart > LONGLONG{std::numeric_limits<std::uint32_t>::max()})
      return {0, dos::kAccessDenied};
    return {static_cast<std::uint32_t>(position.QuadPart), dos::kNoError};
  }

  DosResult<std::size_t> read(FileHandle handle, std::span<std::uint8_t> buffer) override {
    const OpenFile* file = files_.find(handle);
    if (!file) return {0, dos::kInvalidHandle};
    DWORD count = 0;
    if (ReadFile(file->handle, buffer.data(), transfer_size(buffer.size()), &count, nullptr))
      return {count, dos::kNoError};
    const DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return {0, dos::kNoError};
    return {0, failure_code()};
  }

  DosResult<std::size_t> write(FileHandle handle, std::span<const std::uint8_t> bytes) override {
    const OpenFile* file = files_.find(handle);
    if (!file) return {0, dos::kInvalidHandle};
    DWORD count = 0;
    if (WriteFile(file->handle, bytes.data(), transfer_size(bytes.size()), &count, nullptr))
      return {count, dos::kNoError};
    // MS-DOS shows a full disk as a short count, not as a failure.
    if (is_disk_full(GetLastError())) return {count, dos::kNoError};
    return {count, failure_code()};
  }

  DosError close(FileHandle handle) override {
    const OpenFile* file = files_.find(handle);
    if (!file) return dos::kInvalidHandle;
    const bool closed = CloseHandle(file->handle);
    files_.remove(handle);
    return closed ? dos::kNoError : failure_code();
  }

  DosError find_first(std::string_view pattern, std::uint8_t attributes,
                      DirectorySearch& search) override {
    search = DirectorySearch{};
    auto state = std::make_shared<SearchState>();
    state->attributes = attributes;
    WIN32_FIND_DATAA entry;
    state->handle = FindFirstFileA(std::string(pattern).c_str(), &entry);
    if (state->handle == INVALID_HANDLE_VALUE) return end_search(search);
    search.state = state;
    return take_wanted_entry(search, *state, entry);
  }

  DosError find_next(DirectorySearch& search) override {
    const auto state = std::static_pointer_cast<SearchState>(search.state);
    if (!state) return dos::kNoMoreFiles;
    WIN32_FIND_DATAA entry;
    if (!FindNextFileA(state->handle, &entry)) return end_search(search);
    return take_wanted_entry(search, *state, entry);
  }

  DosError delete_file(std::string_view name) override {
    return DeleteFileA(std::string(name).c_str()) ? dos::kNoError : failure_code();
  }

  // Without MOVEFILE_COPY_ALLOWED a move to another drive fails instead of
  // copying, and an existing destination is never replaced.
  DosError rename_file(std::string_view from, std::string_view to) override {
    return MoveFileExA(std::string(from).c_str(), std::string(to).c_str(), 0) ? dos::kNoError
                                                                              : failure_code();
  }

  // MoveFileEx replaces a file in one step; a directory or a read-only
  // file of the new name is refused before it is asked.
  DosError replace_file(std::string_view from, std::string_view to) override {
    const std::string target(to);
    const DWORD attributes = GetFileAttributesA(target.c_str());
    constexpr DWORD kKept = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKept)) return dos::kAccessDenied;
    return MoveFileExA(std::string(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)
               ? dos::kNoError
               : failure_code();
  }

  // One file is one volume and one file index, whatever the names.
  DosResult<bool> same_file(std::string_view a, std::string_view b) override {
    const auto first = file_identity(std::string(a));
    if (!first.ok()) return {false, first.error};
    const auto second = file_identity(std::string(b));
    if (!second.ok()) return {false, second.error};
    return {first.value == second.value, dos::kNoError};
  }

  DosResult<std::uint8_t> file_attributes(std::string_view name) override {
    const DWORD attributes = GetFileAttributesA(std::string(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {0, failure_code()};
    return {dos_attributes(attributes), dos::kNoError};
  }

  // A lock file replaced or deleted between its opening and its lock is
  // locked again under its name, within what is left of the wait; one
  // replaced again and again is given up as held.
  DosResult<std::uint32_t> lock_directory(std::string_view name,
                                          std::uint32_t wait_milliseconds) override {
    const std::string directory(name);
    std::uint32_t waited = 0;
    for (int attempt = 1;; ++attempt) {
      const auto file = open_lock_file(directory);
      if (!file.ok()) return {waited, file.error};
      if (holds_already(file.value)) {
        CloseHandle(file.value);
        return {waited, dos::kNoError};
      }
      const auto locked = wait_for_file_lock(file.value, wait_milliseconds - waited);
      waited += std::min(locked.value, wait_milliseconds - waited);
      if (locked.ok() && still_at_its_name(file.value, directory)) {
        held_locks_.push_back(file.value);
        return {waited, dos::kNoError};
      }
      CloseHandle(file.value);
      if (!locked.ok()) return {waited, locked.error};
      if (attempt >= kLongestLockChase) return {waited, dos::kLockViolation};
    }
  }

  // Closing the file gives its lock back.
  void unlock_directories() override {
    for (const HANDLE file : held_locks_) CloseHandle(file);
    held_locks_.clear();
  }

  DosResult<bool> directory_lock_held(std::string_view name) override {
    return file_lock_held(std::string(name));
  }

  std::string owner_name_of(std::string_view name) override {
    return owner_of(std::string(name));
  }

  // COPY and MOVE of cmd.exe refuse a longer path ("The file name is too
  // long").
  std::size_t longest_full_path() override { return MAX_PATH - 1; }

  DosResult<std::string> current_directory() override {
    char buffer[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    if (length == 0 || length > MAX_PATH) return {{}, failure_code()};
    return {upper_ascii(std::string_view(buffer, length)), dos::kNoError};
  }

  TimeOfDay time_of_day() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
  }

  std::vector<std::string> environment() override {
    std::vector<std::string> entries;
    char* block = GetEnvironmentStringsA();
    if (!block) return entries;
    for (const char* entry = block; *entry; entry += std::strlen(entry) + 1)
      entries.push_back(with_upper_case_name(entry));
    FreeEnvironmentStringsA(block);
    return entries;
  }

  DosResult<ScratchTrial> try_in_scratch_directory(std::string_view program,
                                                   std::span<const std::uint8_t> command_tail,
                                                   std::span<const ScratchFile> files,
                                                   std::uint32_t wait_milliseconds) override {
    return win32_try_in_scratch_directory(program, command_tail, files, wait_milliseconds);
  }

  DosResult<ProgramKind> program_kind(std::string_view program) override {
    return win32_program_kind(*this, program);
  }

  DosError execute(std::string_view program, std::span<const std::uint8_t> command_tail) override {
    const std::string application(program);
    std::string line = win32_command_line(program, command_tail);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Suspended until it is in the job, so that nothing it starts is left out.
    if (!CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED, nullptr, nullptr, &startup, &process))
      return failure_code();
    interpreter_job_.take(process.hProcess);
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return dos::kNoError;
  }

  // SetErrorMode turns every critical condition into the failing call's
  // own error code, so none is ever left over.
  DosError take_critical_condition() override { return dos::kNoError; }

  void screen_clear() override { screen_.clear(); }
  void screen_report(std::string_view text) override { screen_.report(text); }
  void screen_restore() override { screen_.restore(); }
  void screen_leave_report() override {
    if (is_console(STD_ERROR_HANDLE)) screen_.leave_report();
  }
  bool console_can_answer() override {
    return is_console(STD_INPUT_HANDLE) && is_console(STD_OUTPUT_HANDLE);
  }
  bool ready_text_terminal() override { return text_terminal_.ready(); }
  bool write_standard_output(std::string_view bytes) override {
    if (!is_console(STD_OUTPUT_HANDLE)) return Platform::write_standard_output(bytes);
    std::fflush(stdout);
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), transfer_size(bytes.size()),
                     &written, nullptr) &&
           written == bytes.size();
  }

  DosError probe_access(std::string_view name, AccessProbe probe) override {
    const std::string path(name);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DosError code = failure_code();
      if (probe == AccessProbe::kAppend && code == dos::kFileNotFound)
        return probe_access(directory_or_here(path), AccessProbe::kCreateIn);
      return probe == AccessProbe::kCreateIn && code == dos::kFileNotFound ? dos::kPathNotFound
                                                                           : code;
    }
    const bool directory = attributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool unwritable = directory || (attributes & FILE_ATTRIBUTE_READONLY);
    switch (probe) {
      case AccessProbe::kCreateIn:
        return directory ? refusal_unless_held(path, FILE_ADD_FILE) : dos::kPathNotFound;
      case AccessProbe::kWrite:
      case AccessProbe::kAppend:
        return unwritable ? dos::kAccessDenied : refusal_unless_held(path, FILE_WRITE_DATA);
      case AccessProbe::kDelete: return unwritable ? dos::kAccessDenied : deletion_refusal(path);
      case AccessProbe::kExecute: return directory ? dos::kInvalidFormat : probe_program(path);
      case AccessProbe::kReadProgram: return dos::kNoError;
    }
    return dos::kNoError;
  }

  std::string user_name() override {
    char name[257] = {};
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? std::string(name) : std::string();
  }

  bool output_is_terminal() override { return is_console(STD_OUTPUT_HANDLE); }

  // Files are kept in the platform's own table, so a missing stream cannot
  // be taken by one; the interpreter is given the null device instead of
  // nothing.
  void open_missing_standard_streams() override {
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      const HANDLE given = GetStdHandle(which);
      if (given != nullptr && given != INVALID_HANDLE_VALUE) continue;
      const HANDLE null_device = win32_inheritable_null_device();
      if (null_device != INVALID_HANDLE_VALUE) SetStdHandle(which, null_device);
    }
  }

  DosResult<FileHandle> create_host_file(std::string_view host_path) override {
    const HANDLE handle = CreateFileA(std::string(host_path).c_str(), GENERIC_WRITE, kShareReadWrite,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {0, failure_code()};
    return {files_.add(handle), dos::kNoError};
  }

  DosError change_host_directory(std::string_view host_path) override {
    const std::string path(host_path);
    if (SetCurrentDirectoryA(path.c_str())) return dos::kNoError;
    const DosError failed = failure_code();
    const DWORD found = GetFileAttributesA(path.c_str());
    if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return dos::kFileExists;
    return failed;
  }

 private:
  DosResult<FileHandle> open_named(std::string_view name, DWORD access, DWORD disposition) {
    const std::string path(name);
    if (is_windows_device_name(last_part(path))) return open_device(path, access);
    if ((access & GENERIC_WRITE) && is_read_only_file(path)) return {0, dos::kAccessDenied};
    const HANDLE handle = CreateFileA(path.c_str(), access, kShareReadWrite, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {0, failure_code()};
    return {files_.add(handle), dos::kNoError};
  }

  // The volume and the file index; a device name has none.
  using FileIdentity = std::pair<DWORD, std::uint64_t>;
  static DosResult<FileIdentity> file_identity(const std::string& path) {
    if (is_windows_device_name(last_part(path))) return {{}, dos::kAccessDenied};
    const HANDLE handle = CreateFileA(path.c_str(), 0, kShareReadWrite | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {{}, failure_code()};
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info);
    const DosError error = known ? dos::kNoError : failure_code();
    CloseHandle(handle);
    if (!known) return {{}, error};
    const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return {{info.dwVolumeSerialNumber, index}, dos::kNoError};
  }

  // CreateProcess starts programs of the executable format only, which
  // begin with "MZ".
  static DosError probe_program(const std::string& path) {
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, kShareReadWrite, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failure_code();
    char start[2] = {};
    DWORD got = 0;
    const bool read = ReadFile(handle, start, sizeof start, &got, nullptr);
    CloseHandle(handle);
    return read && got == 2 && start[0] == 'M' && start[1] == 'Z' ? dos::kNoError
                                                                   : dos::kInvalidFormat;
  }

  // A name that Windows keeps for a device is that device in every
  // directory that is there, whatever the disk holds. Windows itself finds
  // some of them only without an extension or a directory (and a printer
  // or port may not answer), so each is opened as NUL: the caller sees a
  // character device, and nothing reaches a printer, a port or the console.
  DosResult<FileHandle> open_device(const std::string& path, DWORD access) {
    const std::string directory = directory_part(path);
    if (!directory.empty() && !is_directory(directory)) return {0, dos::kPathNotFound};
    const HANDLE handle =
        CreateFileA("NUL", access, kShareReadWrite, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {0, failure_code()};
    return {files_.add(handle), dos::kNoError};
  }

  FileTable files_;
  ConsoleScreen screen_;
  std::vector<HANDLE> held_locks_;  // the lock files, each holding its lock
  InterpreterJob interpreter_job_;

  TextTerminal text_terminal_;
};

}  // namespace

DosError dos_error_from_win32(std::uint32_t code) {
  for (const auto& pair : kWin32Causes)
    if (pair.win32 == code) return pair.dos;
  if (code <= dos::kLockViolation) return static_cast<DosError>(code);
  return dos::kOtherCause;
}

void* win32_inheritable_null_device() {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, kShareReadWrite, &inherited,
                     OPEN_EXISTING, 0, nullptr);
}

void* win32_job_ended_on_close() {
  const HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
    return job;
  CloseHandle(job);
  return nullptr;
}

std::unique_ptr<Platform> make_host_platform() { return std::make_unique<Win32Platform>(); }

// Quoted, so that a path with blanks stays one word for the program, and
// with backslashes: a program reads its own name from the first word, and
// cmd.exe takes a '/' there for a switch and carries out nothing. Appended
// in place, as g++ 12 at -O3 warns falsely (-Wrestrict) about the
// temporaries of "\"" + std::string(program).
std::string win32_command_line(std::string_view program, std::span<const std::uint8_t> tail) {
  const std::string text = command_tail_text(tail);
  std::string line;
  line.reserve(program.size() + text.size() + 3);
  line += '"';
  for (const char c : program) line += c == '/' ? '\\' : c;
  line += '"';
  if (!text.empty()) {
    line += ' ';
    line += text;
  }
  return line;
}

}  // namespace sundial
