// An in-memory stand-in for the operating system, for the tests: drives of
// files with attributes, character devices, a settable clock and
// environment, a screen of 25 rows, an interpreter hook that carries out
// the command given to execute (the tests give it the real shell, the
// one doscmd is), a record of every call, and a failure injected at
// fallible call number N, once or from then on.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sundial {

class FakePlatform : public Platform {
 public:
  static constexpr int kScreenRows = 25;

  FakePlatform();

  // The file system. Paths are MS-DOS names ("C:\DIR\FILE"); a name
  // without a drive is taken from the current directory.
  void add_drive(char letter);
  void set_current_directory(std::string_view path);  // e.g. "C:\WORK"
  void add_directory(std::string_view path, std::uint8_t attributes = 0);
  void add_file(std::string_view path, std::string_view bytes,
                std::uint8_t attributes = 0);
  // A character device of the host at that name (as /dev/tty is one).
  void add_device(std::string_view path);
  // Another name of the file at path, as a host's file system may give
  // one (a short name, a case folded beyond ASCII, a link): same_file
  // takes the two for one file; nothing else knows the name.
  void add_other_name(std::string_view path, std::string_view other);
  bool exists(std::string_view path) const;
  void remove(std::string_view path);
  // Every file and directory below the drive roots, as upper-case names.
  std::vector<std::string> all_files() const;
  std::string contents(std::string_view path) const;
  // The names in a directory, as stored, in search order.
  std::vector<std::string> list(std::string_view directory) const;
  // Bytes a write may still add over all files; writes beyond are short.
  void set_free_space(std::size_t bytes) { free_space_ = bytes; }

  // Another run holds the directory's lock and gives it up after that
  // many milliseconds of this run's waiting (never, by default); until
  // then directory_lock_held says so. The lock is the one on the lock
  // file SUNDIAL.LCK: one that is there read-only or as a directory may
  // not be opened for writing (kAccessDenied); where there is none, a
  // read-only directory may have none made (kFileNotFound). The fake
  // makes no lock file, so that a run leaves only its own files.
  static constexpr std::uint32_t kNeverReleased = UINT32_MAX;
  void hold_lock_elsewhere(std::string_view directory,
                           std::uint32_t released_after = kNeverReleased);
  // The directories whose locks this run holds, as upper-case names.
  const std::vector<std::string>& locked_directories() const { return held_locks_; }
  // The user owner_name_of gives for the file ("" for every other file).
  void set_owner(std::string_view path, std::string name);

  void set_time(TimeOfDay time) { time_ = time; }
  void set_environment(std::vector<std::string> entries) { environment_ = std::move(entries); }

  // Fails fallible call number n (counted from 1) with code; with
  // persistent, every fallible call from n on fails.
  void fail_call(int n, DosError code, bool persistent = false);
  // Fails the occurrence-th fallible call of that kind (as kind_name gives
  // it, e.g. "read") with code, once: for failing a call by what it is.
  void fail_call_of_kind(std::string_view kind, DosError code, int occurrence = 1);
  // Lets fallible call number n succeed but report a critical condition.
  void raise_critical_at_call(int n, DosError code);
  int fallible_calls() const { return fallible_calls_; }

  // What kind of call a record is; kOther for calls recorded as text.
  enum class CallKind {
    kOpen, kCreate, kDeviceInfo, kSeek, kRead, kWrite, kClose, kFindFirst, kFindNext,
    kOpenOrCreate, kDelete, kRename, kAttributes, kCurrentDirectory, kTimeOfDay, kEnvironment,
    kExecute, kCreateNew, kReplace, kSameFile,
    kScreenClear, kScreenReport, kScreenRestore, kOther
  };
  static constexpr std::uint32_t kNoName = 0xFFFFFFFF;
  // One call as it came in, kept as plain data so that recording costs
  // little on paths that make a call per byte; log() formats on demand.
  struct Call {
    CallKind kind = CallKind::kOther;
    bool fallible = false;
    bool read_write = false;  // open
    bool by_interpreter = false;  // made while execute's interpreter ran
    SeekOrigin origin = SeekOrigin::kStart;
    FileHandle handle = 0;
    std::uint32_t name = kNoName;  // see name_of
    std::int64_t amount = 0;       // seek offset; read or write length
  };
  const std::vector<Call>& calls() const { return calls_; }
  // The file, pattern, program or report text of a call; for kOther the
  // whole entry. Empty for calls on a handle.
  std::string_view name_of(const Call& call) const;
  // Drops the calls recorded so far, keeping their room; the count of
  // fallible calls goes on. For a caller that checks calls as they come.
  void forget_calls();
  // The call's name as log() begins it ("open", "seek", "device_info").
  std::string_view kind_name(const Call& call) const;
  // The names of every call in order, without their arguments.
  std::vector<std::string> call_kinds() const;

  // Every call, as "name argument" (e.g. "read 3 128", "write 5 12").
  const std::vector<std::string>& log() const;
  int count_calls(std::string_view name) const;
  // The number of the first fallible call whose log entry begins with
  // prefix, 0 if none.
  int fallible_call_number(std::string_view prefix) const;
  // The number of the occurrence-th fallible call of that kind (as
  // kind_name gives it), 0 if there is none: for failing a call chosen by
  // what it is rather than by where it falls.
  int fallible_call_of_kind(std::string_view kind, int occurrence = 1) const;
  // The command tails given to execute, as bytes.
  const std::vector<std::string>& command_tails() const { return command_tails_; }
  // The batch files the stub interpreter carried out, as they were then.
  const std::vector<std::string>& batch_texts() const { return batch_texts_; }
  // The interpreter passes over every line of that command (COPY, MOVE,
  // DEL), as an interpreter whose command fails leaves its files.
  void refuse_batch_command(std::string_view verb);
  // What execute carries out; without one (and without a default for
  // every fake) a program runs and does nothing.
  void set_interpreter(InterpreterHook hook) { interpreter_ = std::move(hook); }
  static void set_default_interpreter(InterpreterHook hook);
  // What program_kind says of the program (doscmd for any by default).
  void set_program_kind(std::string_view path, ProgramKind kind);
  // What the program wrote to standard error.
  const std::string& standard_error() const { return standard_error_; }
  int open_handles() const { return static_cast<int>(handles_.size()); }

  const std::vector<std::string>& screen() const;
  int cursor_row() const { return cursor_row_; }    // 1-based
  int cursor_column() const { return cursor_column_; }
  int clears() const { return clears_; }
  bool restored() const { return restored_; }
  void set_cursor(int row, int column);
  void set_console_can_answer(bool can) { console_can_answer_ = can; }
  void set_longest_full_path(std::size_t characters) { longest_full_path_ = characters; }
  std::size_t longest_full_path() override { return longest_full_path_; }
  void set_file_size_limit(std::uint64_t bytes) { file_size_limit_ = bytes; }
  // As a limit on the user's processes that is reached.
  void refuse_process_start(DosError code) { process_start_refusal_ = code; }
  DosError probe_process_start() override { return process_start_refusal_; }
  std::uint64_t file_size_limit() override { return file_size_limit_; }
  // probe_access of that name and kind answers code instead of what the
  // files and attributes say.
  void refuse_access(std::string_view path, AccessProbe probe, DosError code);
  void set_output_is_terminal(bool terminal) { output_is_terminal_ = terminal; }
  // The file (or directory) at the name belongs to another user.
  void set_owned_by_another_user(std::string_view path);
  // Every user may create files in the directory.
  void set_open_to_every_user(std::string_view directory);
  // As a umask that takes the owner's write bit would make them.
  void set_new_files_read_only(bool read_only) { new_files_read_only_ = read_only; }
  void set_privileged(bool privileged) { privileged_ = privileged; }

  DosResult<FileHandle> open_file(std::string_view name, AccessMode mode) override;
  DosResult<FileHandle> create_file(std::string_view name) override;
  DosResult<FileHandle> open_or_create_file(std::string_view name) override;
  DosResult<FileHandle> create_new_file(std::string_view name) override;
  DosResult<std::uint16_t> device_info(FileHandle handle) override;
  DosResult<std::uint32_t> seek(FileHandle handle, std::int32_t offset,
                                SeekOrigin origin) override;
  DosResult<std::size_t> read(FileHandle handle, std::span<std::uint8_t> buffer) override;
  DosResult<std::size_t> write(FileHandle handle, std::span<const std::uint8_t> bytes) override;
  DosError close(FileHandle handle) override;
  DosError find_first(std::string_view pattern, std::uint8_t attributes,
                      DirectorySearch& search) override;
  DosError find_next(DirectorySearch& search) override;
  DosError delete_file(std::string_view name) override;
  DosError rename_file(std::string_view from, std::string_view to) override;
  DosError replace_file(std::string_view from, std::string_view to) override;
  DosResult<bool> same_file(std::string_view a, std::string_view b) override;
  DosResult<std::uint8_t> file_attributes(std::string_view name) override;
  DosError set_file_attributes(std::string_view name, std::uint8_t attributes) override;
  DosResult<ProgramKind> program_kind(std::string_view program) override;
  DosResult<std::uint32_t> lock_directory(std::string_view name,
                                          std::uint32_t wait_milliseconds) override;
  void unlock_directories() override;
  // Recorded as "lock_held NAME"; never fails.
  DosResult<bool> directory_lock_held(std::string_view name) override;
  std::string owner_name_of(std::string_view name) override;
  DosResult<std::string> current_directory() override;
  TimeOfDay time_of_day() override;
  std::vector<std::string> environment() override;
  DosError execute(std::string_view program,
                   std::span<const std::uint8_t> command_tail) override;
  DosError take_critical_condition() override;
  void screen_clear() override;
  void screen_report(std::string_view text) override;
  void screen_restore() override;
  void screen_leave_report() override;
  bool console_can_answer() override;
  DosError probe_access(std::string_view name, AccessProbe probe) override;
  bool output_is_terminal() override;
  bool new_files_read_only() override { return new_files_read_only_; }
  DosResult<bool> owned_by_another_user(std::string_view name) override;
  DosResult<bool> open_to_every_user(std::string_view directory) override;
  bool runs_privileged() override { return privileged_; }
  // Recorded as "open_missing_standard_streams"; the fake has no streams.
  void open_missing_standard_streams() override;
  // The fake's names are its host paths: create_file's file.
  DosResult<FileHandle> create_host_file(std::string_view host_path) override;
  // Takes a full name ("C:\\WORK") of a directory the fake holds; fallible.
  DosError change_host_directory(std::string_view host_path) override;
  bool write_standard_error(std::string_view bytes) override;

 private:
  struct Node {
    std::string name;  // the last part as given
    std::string bytes;
    std::uint8_t attributes = 0;
    bool device = false;
  };
  struct OpenFile {
    std::string key;
    std::uint32_t position = 0;
    bool writable = false;
    bool device = false;
    Node* node = nullptr;  // looked up again once any node was erased
    std::uint64_t erasures_seen = 0;
  };
  struct Resolved {
    std::string key;         // upper-case full name
    std::string parent_key;  // upper-case full name of its directory
    std::string last_part;   // as given
    bool device = false;
    DosError error = dos::kNoError;
  };

  // Records the call and counts it as fallible: the injected failure, if
  // this is its number. The text form is for calls without a kind of their own.
  DosError begin_call(Call call, std::string_view name = {});
  DosError begin_call(std::string_view entry);
  void note_call(CallKind kind, std::string_view name = {});
  std::string format_call(const Call& call) const;
  Resolved resolve(std::string_view name) const;
  Node* find_node(const std::string& key);
  const Node* find_node(const std::string& key) const;
  std::vector<std::string> children(const std::string& directory_key) const;
  FileHandle new_handle(const std::string& key, bool writable, bool device);
  OpenFile* open_file_of(FileHandle handle);
  Node& node_of(OpenFile& file);
  void erase_node(const std::string& key);
  DosError remove_ordinary_file(std::string_view name);
  DosError move_entry(CallKind kind, std::string_view from, std::string_view to);
  // The batch file of the command without the lines of refused commands,
  // and what it held before, to put back once the interpreter is done.
  std::optional<std::pair<std::string, std::string>> leave_out_refused_lines(
      std::string_view command);
  DosError lock_file_refusal(const std::string& directory_key);
  void scroll_if_needed();
  void put_text(std::string_view text);

  std::size_t longest_full_path_ = 0;
  std::uint64_t file_size_limit_ = kNoFileSizeLimit;
  DosError process_start_refusal_ = dos::kNoError;
  std::map<std::string, Node> nodes_;  // key: upper-case full name
  std::map<std::string, std::string> other_names_;  // other name's key: the file's key
  std::string drives_;  // the letters
  std::string current_directory_ = "C:";
  std::map<FileHandle, OpenFile> handles_;
  FileHandle last_handle_ = 0;  // the handle open_file_of found last
  OpenFile* last_file_ = nullptr;
  std::map<std::string, std::uint32_t> locks_elsewhere_;
  std::vector<std::string> held_locks_;
  std::map<std::string, std::string> owners_;
  std::uint64_t erasures_ = 0;
  FileHandle next_handle_ = 5;
  std::size_t free_space_ = static_cast<std::size_t>(-1);
  TimeOfDay time_;
  std::vector<std::string> environment_;
  std::vector<Call> calls_;
  std::vector<std::string> call_names_;
  mutable std::vector<std::string> log_;  // calls_ formatted so far
  std::vector<std::string> command_tails_;
  std::vector<std::string> batch_texts_;
  int fallible_calls_ = 0;
  int fail_at_ = 0;
  DosError fail_code_ = dos::kNoError;
  bool fail_persistent_ = false;
  std::string fail_kind_;
  int fail_kind_left_ = 0;
  DosError fail_kind_code_ = dos::kNoError;
  int critical_at_ = 0;
  DosError critical_code_ = dos::kNoError;
  DosError pending_critical_ = dos::kNoError;
  mutable std::vector<std::string> screen_;  // made on first use
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  int clears_ = 0;
  bool restored_ = false;
  bool console_can_answer_ = false;
  std::map<std::pair<std::string, AccessProbe>, DosError> refused_access_;
  bool output_is_terminal_ = false;
  bool new_files_read_only_ = false;
  std::set<std::string> others_files_;      // upper-case full names
  std::set<std::string> open_directories_;  // upper-case full names
  bool privileged_ = false;
  std::string standard_error_;
  std::set<std::string> refused_verbs_;
  InterpreterHook interpreter_;
  bool interpreting_ = false;
  std::map<std::string, ProgramKind> program_kinds_;
};

}  // namespace sundial
