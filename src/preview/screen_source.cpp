#include "preview/screen_source.h"

#include "builder/program_flow.h"
#include "builder/rebuild.h"
#include "builder/settings.h"
#include "services/runtime.h"
#include "services/text.h"

namespace sundial::preview {
namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

// Closes a handle on every way out; a failure to close a file that was
// only read changes nothing for the caller.
class OpenHandle {
 public:
  OpenHandle(Platform& platform, FileHandle handle) : platform_(platform), handle_(handle) {}
  ~OpenHandle() { platform_.close(handle_); }
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;
  FileHandle handle() const { return handle_; }

 private:
  Platform& platform_;
  FileHandle handle_;
};

FileHandle opened(Platform& platform, DosResult<FileHandle> result) {
  check_os_call(platform, result.error);
  return result.value;
}

void refuse_device(Platform& platform, FileHandle handle) {
  const auto info = platform.device_info(handle);
  check_os_call(platform, info.error);
  if (info.value & kDeviceInfoIsDevice) raise_error(error::kWrongChannelMode);
}

// Reads block by block until the end, the first 0x1A when it stops
// there, or one byte past the limit.
ScreenBytes read_up_to(Platform& platform, FileHandle handle, bool stop_at_mark) {
  ScreenBytes result;
  std::string block(kReadBlock, '\0');
  for (;;) {
    const auto got = platform.read(handle, std::span(reinterpret_cast<std::uint8_t*>(block.data()),
                                                     block.size()));
    check_os_call(platform, got.error);
    const std::string_view delivered(block.data(), got.value);
    const std::size_t mark = stop_at_mark ? delivered.find(kEndOfFileMark) : std::string_view::npos;
    result.bytes += delivered.substr(0, mark);
    result.too_large = result.bytes.size() > kMaxScreenBytes;
    if (got.value == 0 || mark != std::string_view::npos || result.too_large) break;
  }
  if (result.too_large) result.bytes.clear();
  return result;
}

// A host path where the platform takes them; an MS-DOS name otherwise.
FileHandle open_for_reading(Platform& platform, std::string_view name) {
  if (name.starts_with('/')) {
    const auto host = platform.open_host_file(name);
    if (host.error != dos::kFunctionNotSupported) return opened(platform, host);
  }
  return opened(platform, platform.open_file(prepare_file_name(name), AccessMode::kRead));
}

ScreenBytes read_file(Platform& platform, std::string_view name, bool stop_at_mark) {
  OpenHandle file(platform, open_for_reading(platform, name));
  refuse_device(platform, file.handle());
  return read_up_to(platform, file.handle(), stop_at_mark);
}

// Read under the run's own handler, so that the reading ends with the
// error the run would end with: a missing SUNDIAL.CFG is passed over at
// its opening and ends the reading at the first value (52), as in the run.
ScreenSettings read_settings(Runtime& runtime) {
  ScreenSettings settings;
  const auto steps = settings_steps(runtime, settings);
  runtime.trap().arm_error_trap(builder_error_handler);
  try {
    run_steps(runtime.trap(), steps);
  } catch (const RunEnded&) {
    runtime.channels().close_all_channels();
    raise_error(runtime.trap().exit_status());
  }
  return settings;
}

}  // namespace

ScreenSettings settings_as_the_run_reads(Platform& platform) {
  Runtime runtime(platform);
  return read_settings(runtime);
}

ScreenBytes read_screen_file(Platform& platform, std::string_view name) {
  return read_file(platform, name, true);
}

ScreenBytes read_whole_file(Platform& platform, std::string_view name) {
  return read_file(platform, name, false);
}

}  // namespace sundial::preview
