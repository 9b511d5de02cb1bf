// A copy-on-write view of another platform, for trying a run without
// changing the host: every read goes through to the host until the name
// is written, deleted or renamed; from then on the view keeps it in
// memory. Each change is allowed or refused as the host would (its
// probe_access), so the view ends where a real run would. Programs are
// not started: the interpreter hook carries out what the named
// interpreter would, on this view. Nothing here touches the system but
// through the platform underneath.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sundial {

class OverlayPlatform : public Platform {
 public:
  explicit OverlayPlatform(Platform& host);

  // The run's clock, where it is not the host's.
  void set_time(TimeOfDay time) { time_ = time; }
  void set_interpreter(InterpreterHook hook) { interpreter_ = std::move(hook); }
  // Why the view could not follow the run (a file too large to keep in
  // memory, a directory renamed); nullopt while it follows.
  const std::optional<std::string>& lost_track() const { return lost_track_; }
  // Whether the view deleted or replaced what the host has at the name.
  bool changed(std::string_view name);
  // What the run wrote on standard error.
  const std::string& standard_error() const { return standard_error_; }
  void lose_track(std::string why);
  // What the view took for granted where it could not know (an
  // interpreter it carries out as doscmd); set by the hook.
  void assume(std::string what) { assumptions_.push_back(std::move(what)); }
  const std::vector<std::string>& assumptions() const { return assumptions_; }
  // What the view found out on its way that the operator should know.
  void note(std::string what) { notes_.push_back(std::move(what)); }
  const std::vector<std::string>& notes() const { return notes_; }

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
  DosResult<std::uint32_t> lock_directory(std::string_view name,
                                          std::uint32_t wait_milliseconds) override;
  void unlock_directories() override {}
  DosResult<std::string> current_directory() override { return host_.current_directory(); }
  TimeOfDay time_of_day() override { return time_ ? *time_ : host_.time_of_day(); }
  std::vector<std::string> environment() override { return host_.environment(); }
  DosError execute(std::string_view program, std::span<const std::uint8_t> command_tail) override;
  DosError take_critical_condition() override { return host_.take_critical_condition(); }
  void screen_clear() override {}
  // A tried run's report is its status, which the view's caller has.
  void screen_report(std::string_view) override {}
  void screen_restore() override {}
  bool console_can_answer() override { return false; }
  DosError probe_access(std::string_view name, AccessProbe probe) override;
  DosError probe_process_start() override { return host_.probe_process_start(); }
  std::string host_name_of(std::string_view name) override { return host_.host_name_of(name); }
  std::string missing_drive_cause() override { return host_.missing_drive_cause(); }
  std::string user_name() override { return host_.user_name(); }
  // A file the view made or replaced is the run's own; one it left as it
  // was is the host's, owner and all.
  DosResult<bool> owned_by_another_user(std::string_view name) override {
    if (held_bytes(name) || changed(name)) return {false};
    return host_.owned_by_another_user(name);
  }
  DosResult<bool> open_to_every_user(std::string_view directory) override {
    return host_.open_to_every_user(directory);
  }
  bool new_files_read_only() override { return host_.new_files_read_only(); }
  std::size_t longest_full_path() override { return host_.longest_full_path(); }
  std::uint64_t file_size_limit() override;
  bool output_is_terminal() override { return false; }
  void open_missing_standard_streams() override {}
  DosResult<ProgramKind> program_kind(std::string_view program) override {
    return host_.program_kind(program);
  }
  // Whether an interpreter the view does not know may be tried in a
  // scratch directory of its own (sundial-check), and what each was found
  // to be, once per program.
  void allow_trials(bool allowed) { trials_allowed_ = allowed; }
  bool trials_allowed() const { return trials_allowed_; }
  std::map<std::string, ProgramKind>& tried_programs() { return tried_programs_; }
  DosResult<ScratchTrial> try_in_scratch_directory(std::string_view program,
                                                   std::span<const std::uint8_t> command_tail,
                                                   std::span<const ScratchFile> files,
                                                   std::uint32_t wait_milliseconds) override {
    return host_.try_in_scratch_directory(program, command_tail, files, wait_milliseconds);
  }
  DosResult<FileHandle> create_host_file(std::string_view) override {
    return {0, dos::kAccessDenied};
  }
  DosError change_host_directory(std::string_view) override { return dos::kAccessDenied; }
  bool write_standard_output(std::string_view) override { return true; }
  bool write_standard_error(std::string_view bytes) override {
    standard_error_.append(bytes);
    return true;
  }

 private:
  // The file's bytes as the view holds them; nullopt where the view holds
  // nothing of its own for the name (the host's file, or none).
  std::optional<std::string> held_bytes(std::string_view name);
  // A name of the view: its directory as the host names it (upper case),
  // and its last part.
  struct Place {
    std::string directory;
    std::string part;
    std::string name;      // the name as given, for the host
    std::string dir_text;  // its directory as given, "" or ending in a separator
    char drive = 0;        // 0 where it lies on no drive
  };
  struct Entry {
    std::string name;        // the last part as it stands
    bool present = true;     // false: deleted, hiding the host's entry
    std::uint8_t attributes = 0;
    std::string bytes;
    std::string origin;      // the host's name of the file it came from, if any
  };
  struct Found {
    Entry* entry = nullptr;               // held by the view
    std::optional<DirectorySearch> host;  // the host's, not hidden by the view
    DosError host_code = dos::kNoError;   // the host's search, where it decided
  };
  struct Candidate {
    Entry* entry;
    DirectorySearch host;
  };
  struct Open {
    std::string directory;
    std::string name;
    std::uint32_t position = 0;
    bool writable = false;
    bool device = false;
  };
  struct SearchState;
  struct HostLook {
    DosError code = dos::kNoError;
    DirectorySearch entry;
  };

  const HostLook& host_look(const std::string& name);
  DosError host_probe(std::string_view name, AccessProbe probe);
  DosResult<std::uint8_t> host_attributes(std::string_view name);
  Place place_of(std::string_view name);
  Entry* held_entry(const Place& place);
  bool directory_is_held(const Place& place) const;
  const std::vector<DirectorySearch>& host_listing(const Place& place);
  std::vector<Candidate> candidates_in(const Place& place);
  Found find(const Place& place);
  DosError absence_code(const Place& place, const Found& found);
  DosResult<FileHandle> open_entry(const Place& place, Entry& entry, bool writable);
  DosResult<FileHandle> open_device(bool writable);
  DosResult<FileHandle> create_here(const Place& place);
  DosResult<FileHandle> host_reading(std::string_view name);
  DosResult<FileHandle> write_host_entry(const Place& place, const DirectorySearch& found,
                                         AccessProbe probe, bool with_bytes);
  Entry& hold(const Place& place, Entry entry);
  std::string host_bytes(const std::string& name, std::uint64_t size);
  Entry& copy_of_host(const Place& place, const DirectorySearch& found, bool with_bytes);
  DosError may_create_in(const Place& place);
  std::optional<DosError> opening_refusal(const std::string& exact, std::uint8_t attributes,
                                          AccessProbe probe);
  Entry* entry_of(FileHandle handle);
  DosError move(std::string_view from, std::string_view to, bool replace);
  DosError take_next(DirectorySearch& search);
  bool keep_within_limit(std::size_t more);

  Platform& host_;
  InterpreterHook interpreter_;
  std::optional<TimeOfDay> time_;
  std::optional<std::string> current_;  // the current directory, once asked
  std::map<std::string, std::vector<Entry>> held_;  // by directory
  std::map<std::string, std::vector<DirectorySearch>> listings_;
  std::map<std::string, std::string> host_directories_;  // by the name's own directory
  std::map<std::string, HostLook> host_looks_;
  std::map<std::pair<std::string, AccessProbe>, DosError> host_probes_;
  std::map<std::string, DosResult<std::uint8_t>> host_attributes_;
  std::map<FileHandle, Open> open_;
  std::set<FileHandle> host_handles_;
  FileHandle next_handle_ = 0x4000;
  std::size_t bytes_held_ = 0;
  std::optional<std::string> lost_track_;
  std::vector<std::string> assumptions_;
  std::vector<std::string> notes_;
  bool trials_allowed_ = false;
  std::optional<std::uint64_t> file_size_limit_;  // the host's, once asked
  std::map<std::string, ProgramKind> tried_programs_;
  std::string standard_error_;
};

}  // namespace sundial
