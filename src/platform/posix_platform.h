// The platform on Linux and other POSIX hosts. Drives are host
// directories named by DOS_DRIVE_C, DOS_DRIVE_D, ...; names are found
// case-insensitively; the MS-DOS devices map to /dev/null and /dev/tty;
// the screen is the controlling terminal, driven by VT sequences.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/platform.h"

namespace sundial {

// A DOS name after the walk through the host directories.
struct HostName {
  std::string path;        // the host path; for a DOS device its host node
  std::string directory;   // the host directory that holds it
  std::string entry;       // the last part in its directory, "" for a root
  char drive = 0;          // the drive it lies on, 0 for none
  bool exists = false;     // the last part was found (always for devices)
  bool dos_device = false;  // NUL, CON, ... by name
  // What the checks saw, for the opening to hold to: the drive's root
  // that the name must stay in, whether the last part was a link (whose
  // target was checked to lie in the root), and the file it led to.
  std::string root;
  bool through_link = false;
  bool identity_known = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;  // the file's type and mode bits, with its identity
};

// The host directories a walk has gone through, from the root of the
// name's drive to where it stands; the last one is the directory reached.
using Trail = std::vector<std::string>;

// The names in each host directory this process has read, sorted, for
// finding a name's case: one directory read per directory, not one at
// every look at a name. A directory's names are forgotten when this
// process changes them, with those of every directory below it (a moved
// directory takes them along), and all of them when it starts a program,
// which may change any; what the names lead to is looked at afresh every
// time.
class DirectoryListings {
 public:
  // The names as last read; none where the directory cannot be read.
  const std::vector<std::string>& of(const std::string& directory);
  // Read again, for a search, which must find what is there now;
  // kPathNotFound (or the cause) where the directory cannot be read.
  DosResult<std::vector<std::string>> afresh(const std::string& directory);
  void forget() { listings_.clear(); }
  void forget(const std::string& directory) { listings_.erase(directory); }
  void forget_within(const std::string& directory);

 private:
  std::map<std::string, std::vector<std::string>> listings_;
};

// The drives as the environment names them, taken once at construction.
class DriveTable {
 public:
  DriveTable();

  std::optional<std::string> root_of(char drive) const;
  // The drive whose directory holds the host directory, 0 if none.
  char drive_holding(const std::string& host_directory) const;

 private:
  std::map<char, std::string> roots_;  // canonical host directories
};

class PosixPlatform : public Platform {
 public:
  PosixPlatform() = default;
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  DosResult<FileHandle> open_file(std::string_view name,
                                  AccessMode mode) override;
  DosResult<FileHandle> create_file(std::string_view name) override;
  DosResult<FileHandle> open_or_create_file(std::string_view name) override;
  DosResult<FileHandle> create_new_file(std::string_view name) override;
  DosResult<std::uint16_t> device_info(FileHandle handle) override;
  DosResult<std::uint32_t> seek(FileHandle handle, std::int32_t offset,
                                SeekOrigin origin) override;
  DosResult<std::size_t> read(FileHandle handle,
                              std::span<std::uint8_t> buffer) override;
  DosResult<std::size_t> write(FileHandle handle,
                               std::span<const std::uint8_t> bytes) override;
  DosError close(FileHandle handle) override;

  DosError find_first(std::string_view pattern, std::uint8_t attributes,
                      DirectorySearch& search) override;
  DosError find_next(DirectorySearch& search) override;
  DosError delete_file(std::string_view name) override;
  DosError rename_file(std::string_view from, std::string_view to) override;
  DosError replace_file(std::string_view from, std::string_view to) override;
  bool move_in_one_step(std::string_view from, std::string_view to) override;
  DosResult<bool> same_file(std::string_view a, std::string_view b) override;
  DosResult<std::uint8_t> file_attributes(std::string_view name) override;

  DosResult<std::uint32_t> lock_directory(std::string_view name,
                                          std::uint32_t wait_milliseconds) override;
  void unlock_directories() override;
  DosResult<bool> directory_lock_held(std::string_view name) override;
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
  DosError probe_process_start() override;
  DosResult<bool> owned_by_another_user(std::string_view name) override;
  DosResult<bool> open_to_every_user(std::string_view directory) override;
  bool new_files_read_only() override;
  std::uint64_t file_size_limit() override;
  bool runs_privileged() override;
  std::string host_name_of(std::string_view name) override;
  DosResult<ProgramKind> program_kind(std::string_view program) override;
  DosResult<ScratchTrial> try_in_scratch_directory(std::string_view program,
                                                   std::span<const std::uint8_t> command_tail,
                                                   std::span<const ScratchFile> files,
                                                   std::uint32_t wait_milliseconds) override;
  std::string missing_drive_cause() override;
  std::string user_name() override;
  std::string owner_name_of(std::string_view name) override;
  bool output_is_terminal() override;
  void open_missing_standard_streams() override;
  DosResult<FileHandle> create_host_file(std::string_view host_path) override;
  DosError change_host_directory(std::string_view host_path) override;
  DosResult<FileHandle> open_host_file(std::string_view host_path) override;

 private:
  // Where a name starts: its drive's root, and from there down to the
  // host's current directory when the name is relative to it.
  DosResult<Trail> start_trail(const DosName& name, char& drive) const;
  DosResult<Trail> walk_directories(const DosName& name, char& drive) const;
  // Every part but the last found case-insensitively; the last one found
  // if it is there, kept as given otherwise. A name that is to be made,
  // renamed or deleted is looked for among its directory's names as they
  // are now (kNamesNow), so that what another process made there since
  // the last look counts: no second name of another case beside it.
  enum class Look { kNamesHeld, kNamesNow };
  DosResult<HostName> resolve(std::string_view name, Look look = Look::kNamesHeld) const;
  DosResult<HostName> resolve_existing(std::string_view name,
                                       Look look = Look::kNamesHeld) const;
  // The source and the new name of a rename, both checked.
  DosError resolve_rename(std::string_view from, std::string_view to, HostName& source,
                          HostName& target, std::string& destination) const;
  DosResult<std::string> resolve_program(std::string_view program) const;
  DosResult<FileHandle> open_host(const HostName& name, int flags);
  DosResult<FileHandle> open_checked(const HostName& name, int flags);
  DosError append_refusal(std::string_view name) const;

  int terminal();
  void write_terminal(std::string_view bytes);

  DriveTable drives_;
  mutable DirectoryListings listings_;
  std::vector<int> locked_directories_;  // lock files, each holding its lock
  int terminal_fd_ = -1;
  bool terminal_tried_ = false;
  bool colours_changed_ = false;
  bool report_on_terminal_ = false;
  mutable char missing_drive_ = 0;  // of the last name on a drive not given
};

}  // namespace sundial
