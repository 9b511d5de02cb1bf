#include "shell/file_operations.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "platform/dos_names.h"
#include "shell/shell_names.h"

namespace sundial::shell {
namespace {

constexpr std::uint8_t kNotOrdinary =
    attr::kHidden | attr::kSystem | attr::kDirectory | attr::kVolumeLabel;
constexpr std::size_t kReadChunk = 4096;
// A copy holds this much of the file at a time, whatever its size.
constexpr std::size_t kCopyBuffer = 64 * 1024;

bool is_ordinary(std::uint8_t attributes) {
  return (attributes & kNotOrdinary) == 0;
}

DosError none_found_as_not_found(DosError error) {
  return error == dos::kNoMoreFiles ? dos::kFileNotFound : error;
}

// A name without a wildcard is one file. On a host that keeps names that
// differ only in case (WELCOME.TPL beside welcome.tpl) the search finds
// them all; the name means the one of that exact name, as an opening
// finds it, else the first.
void keep_the_one_named(std::vector<std::string>& found, std::string_view name) {
  const auto exact = std::find(found.begin(), found.end(), name);
  const std::string kept = exact != found.end() ? *exact : found.front();
  found.assign(1, kept);
}

DosError append_chunks(Platform& platform, FileHandle handle, std::string& bytes) {
  std::array<std::uint8_t, kReadChunk> chunk{};
  for (;;) {
    const auto got = platform.read(handle, chunk);
    if (!got.ok()) return got.error;
    if (got.value == 0) return dos::kNoError;
    bytes.append(chunk.begin(), chunk.begin() + got.value);
  }
}

// Leftovers of copies that were killed midway take names too: 36 * 36
// names, digits and letters, leave room for plenty of them.
constexpr std::string_view kNameCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t kTemporaryNames = kNameCharacters.size() * kNameCharacters.size();

std::string temporary_name(std::size_t number) {
  const std::size_t base = kNameCharacters.size();
  return std::string("DOSCMD") + kNameCharacters[number / base] + kNameCharacters[number % base] +
         ".$$$";
}

struct NewFile {
  std::string name;
  FileHandle handle = 0;
};

// A file of a name that nothing else has, made in one step so that no
// other process can take the name meanwhile; never the name of the
// destination, which may look like one.
DosResult<NewFile> create_temporary_file(Platform& platform, std::string_view destination) {
  const std::string_view directory = directory_part(destination);
  const std::string_view own_name = without_trailing_blanks(last_part(destination));
  for (std::size_t number = 0; number < kTemporaryNames; ++number) {
    const std::string entry = temporary_name(number);
    if (equal_ignoring_case(entry, own_name)) continue;
    std::string name = name_in(directory, entry);
    const auto made = platform.create_new_file(name);
    if (made.error == dos::kFileExists) continue;
    if (!made.ok()) return {{}, made.error};
    return {{std::move(name), made.value}};
  }
  return {{}, dos::kAccessDenied};
}

// Across drives the file is copied, and the source goes only once the
// copy has taken the destination's place. A read-only source, which could
// not go, is found out first, before anything has been replaced. Where
// the host can move the file in one step with the same result, it does.
DosError copy_then_delete(Platform& platform, std::string_view from, std::string_view to) {
  const auto attributes = platform.file_attributes(from);
  if (!attributes.ok()) return attributes.error;
  if (attributes.value & attr::kReadOnly) return dos::kAccessDenied;
  if (platform.move_in_one_step(from, to)) return dos::kNoError;
  if (const DosError copied = copy_file(platform, from, to)) return copied;
  return platform.delete_file(from);
}

// What a copy has opened and the unfinished file it writes; released
// however the copy ends, an exception from the host included, so that no
// handle stays open and no half copy is left behind.
class CopyInProgress {
 public:
  explicit CopyInProgress(Platform& platform) : platform_(platform) {}
  CopyInProgress(const CopyInProgress&) = delete;
  CopyInProgress& operator=(const CopyInProgress&) = delete;
  ~CopyInProgress() {
    try {
      close_both();
      if (!unfinished_.empty()) platform_.delete_file(unfinished_);
    } catch (...) {
      // Nothing more can be done for the files while unwinding.
    }
  }

  void set_source(FileHandle handle) { source_ = handle; }
  void set_target(FileHandle handle, std::string unfinished) {
    target_ = handle;
    unfinished_ = std::move(unfinished);
  }
  FileHandle source() const { return *source_; }
  FileHandle target() const { return *target_; }
  const std::string& unfinished() const { return unfinished_; }
  void finished() { unfinished_.clear(); }

  // The first failure of the two closings.
  DosError close_both() {
    const DosError source_closed = close(source_);
    const DosError target_closed = close(target_);
    return source_closed ? source_closed : target_closed;
  }

 private:
  DosError close(std::optional<FileHandle>& handle) {
    if (!handle) return dos::kNoError;
    return platform_.close(*std::exchange(handle, std::nullopt));
  }

  Platform& platform_;
  std::optional<FileHandle> source_;
  std::optional<FileHandle> target_;
  std::string unfinished_;
};

// Buffer by buffer until the source ends; a short write is a full disk.
DosError pour(Platform& platform, FileHandle from, FileHandle to,
              std::span<std::uint8_t> buffer) {
  for (;;) {
    const auto got = platform.read(from, buffer);
    if (!got.ok()) return got.error;
    if (got.value == 0) return dos::kNoError;
    const auto written = platform.write(to, buffer.first(got.value));
    if (!written.ok()) return written.error;
    if (written.value < got.value) return kDiskFull;
  }
}

// A device (or another host node that is no ordinary file) is written
// where it is; it cannot be replaced by renaming.
bool is_written_in_place(Platform& platform, std::string_view name) {
  if (is_dos_device_name(last_part(name))) return true;
  const auto attributes = platform.file_attributes(name);
  return attributes.ok() && (attributes.value & attr::kSystem) != 0;
}

}  // namespace

bool is_directory(Platform& platform, std::string_view name) {
  const auto attributes = platform.file_attributes(name);
  return attributes.ok() && (attributes.value & attr::kDirectory) != 0;
}

DosResult<std::vector<std::string>> find_ordinary_files(Platform& platform,
                                                        std::string_view pattern) {
  DosResult<std::vector<std::string>> found;
  DirectorySearch search;
  DosError error = platform.find_first(pattern, 0, search);
  for (; !error; error = platform.find_next(search))
    if (is_ordinary(search.attributes)) found.value.push_back(search.name);
  if (error != dos::kNoMoreFiles || found.value.empty())
    found.error = none_found_as_not_found(error);
  else if (!has_wildcard(last_part(pattern)))
    keep_the_one_named(found.value, without_trailing_blanks(last_part(pattern)));
  return found;
}

DosResult<std::string> read_whole_file(Platform& platform, std::string_view name) {
  const auto handle = platform.open_file(name, AccessMode::kRead);
  if (!handle.ok()) return {{}, handle.error};
  DosResult<std::string> result;
  result.error = append_chunks(platform, handle.value, result.value);
  const DosError closed = platform.close(handle.value);
  if (!result.error) result.error = closed;
  return result;
}

// The buffer is left as the heap gives it: filling it first would touch
// every page of it, where a small file's copy touches one.
DosError copy_file(Platform& platform, std::string_view from, std::string_view to) {
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kCopyBuffer]);
  CopyInProgress copy(platform);
  const auto source = platform.open_file(from, AccessMode::kRead);
  if (!source.ok()) return source.error;
  copy.set_source(source.value);
  const bool in_place = is_written_in_place(platform, to);
  if (in_place) {
    const auto target = platform.create_file(to);
    if (!target.ok()) return target.error;
    copy.set_target(target.value, std::string());
  } else {
    auto target = create_temporary_file(platform, to);
    if (!target.ok()) return target.error;
    copy.set_target(target.value.handle, target.value.name);
  }
  DosError error =
      pour(platform, copy.source(), copy.target(), std::span(buffer.get(), kCopyBuffer));
  const DosError closed = copy.close_both();
  if (!error) error = closed;
  if (!error && !in_place) error = platform.replace_file(copy.unfinished(), to);
  if (!error) copy.finished();
  return error;
}

// One rename within a drive, which replaces the destination in the same
// step: never a deletion first.
// Two drives whose directories overlap can name one file twice: it is
// where it should be already, and deleting the source after the copy
// would delete the destination.
DosError move_file(Platform& platform, std::string_view from, std::string_view to) {
  const DosError renamed = platform.replace_file(from, to);
  if (renamed != dos::kNotSameDevice) return renamed;
  if (platform.same_file(from, to).value) return dos::kNoError;
  return copy_then_delete(platform, from, to);
}

std::string_view error_message(DosError error) {
  switch (error) {
    case dos::kFileNotFound:
    case dos::kNoMoreFiles: return "File not found";
    case dos::kPathNotFound: return "Path not found";
    case dos::kTooManyOpenFiles: return "Too many open files";
    case dos::kAccessDenied: return "Access denied";
    case dos::kNameChanged: return "Access denied - the file changed while it was opened";
    case dos::kInvalidDrive: return "Invalid drive specified";
    case dos::kNotSameDevice: return "Not same device";
    case dos::kNotEnoughMemory: return "Insufficient memory";
    case dos::kWriteProtected: return "Write protect error";
    case dos::kDriveNotReady: return "Not ready";
    case dos::kSharingViolation: return "Sharing violation";
    case dos::kLockViolation: return "Lock violation";
    case kDiskFull: return "Insufficient disk space";
    default: return "General failure";
  }
}

}  // namespace sundial::shell
