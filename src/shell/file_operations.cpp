#include "shell/file_operations.h"

#include <array>
#include <utility>

#include "shell/shell_names.h"

namespace sundial::shell {
namespace {

constexpr std::uint8_t kNotOrdinary =
    attr::kHidden | attr::kSystem | attr::kDirectory | attr::kVolumeLabel;
constexpr std::size_t kReadChunk = 4096;
constexpr int kTemporaryNames = 100;

bool is_ordinary(std::uint8_t attributes) {
  return (attributes & kNotOrdinary) == 0;
}

DosError none_found_as_not_found(DosError error) {
  return error == dos::kNoMoreFiles ? dos::kFileNotFound : error;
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

DosError write_whole_file(Platform& platform, std::string_view name,
                          const std::string& bytes) {
  const auto handle = platform.create_file(name);
  if (!handle.ok()) return handle.error;
  const std::span<const std::uint8_t> data(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const auto written = platform.write(handle.value, data);
  const DosError closed = platform.close(handle.value);
  DosError error = written.ok() ? closed : written.error;
  if (!error && written.value < bytes.size()) error = kDiskFull;
  // A half-written copy is worse than none.
  if (error) platform.delete_file(name);
  return error;
}

DosError copy_then_delete(Platform& platform, std::string_view from,
                          std::string_view to) {
  if (const DosError copied = copy_file(platform, from, to)) return copied;
  const DosError deleted = platform.delete_file(from);
  if (deleted) platform.delete_file(to);
  return deleted;
}

DosError rename_or_copy(Platform& platform, std::string_view from, std::string_view to) {
  const DosError renamed = platform.rename_file(from, to);
  if (renamed != dos::kNotSameDevice) return renamed;
  return copy_then_delete(platform, from, to);
}

std::string free_temporary_name(Platform& platform, std::string_view directory) {
  for (int i = 0; i < kTemporaryNames; ++i) {
    const std::string digits{char('0' + i / 10), char('0' + i % 10)};
    std::string name = name_in(directory, "DOSCMD" + digits + ".$$$");
    if (!file_exists(platform, name)) return name;
  }
  return {};
}

// The source is set aside first: should the destination be the source
// under another name, deleting the destination must not lose the file.
DosError replace_file(Platform& platform, std::string_view from, std::string_view to) {
  const std::string aside = free_temporary_name(platform, directory_part(from));
  if (aside.empty()) return dos::kAccessDenied;
  if (const DosError error = platform.rename_file(from, aside)) return error;
  DosError error = dos::kNoError;
  if (file_exists(platform, to)) error = platform.delete_file(to);
  if (!error) error = rename_or_copy(platform, aside, to);
  if (error) platform.rename_file(aside, from);
  return error;
}

}  // namespace

bool is_directory(Platform& platform, std::string_view name) {
  const auto attributes = platform.file_attributes(name);
  return attributes.ok() && (attributes.value & attr::kDirectory) != 0;
}

bool file_exists(Platform& platform, std::string_view name) {
  return platform.file_attributes(name).ok();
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

DosError copy_file(Platform& platform, std::string_view from, std::string_view to) {
  const auto bytes = read_whole_file(platform, from);
  if (!bytes.ok()) return bytes.error;
  return write_whole_file(platform, to, bytes.value);
}

DosError move_file(Platform& platform, std::string_view from, std::string_view to) {
  if (file_exists(platform, to)) return replace_file(platform, from, to);
  return rename_or_copy(platform, from, to);
}

std::string_view error_message(DosError error) {
  switch (error) {
    case dos::kFileNotFound:
    case dos::kNoMoreFiles: return "File not found";
    case dos::kPathNotFound: return "Path not found";
    case dos::kTooManyOpenFiles: return "Too many open files";
    case dos::kAccessDenied: return "Access denied";
    case dos::kInvalidDrive: return "Invalid drive specified";
    case dos::kNotSameDevice: return "Not same device";
    case dos::kWriteProtected: return "Write protect error";
    case dos::kDriveNotReady: return "Not ready";
    case dos::kSharingViolation: return "Sharing violation";
    case dos::kLockViolation: return "Lock violation";
    case kDiskFull: return "Insufficient disk space";
    default: return "General failure";
  }
}

}  // namespace sundial::shell
