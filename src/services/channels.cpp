#include "services/channels.h"

#include <algorithm>

#include "platform/dos_names.h"
#include "services/run_error.h"
#include "services/visible_bytes.h"
#include "services/text.h"

namespace sundial {
namespace {

constexpr std::size_t kMaxNameLength = 255;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::uint64_t kPositionLimit = std::uint64_t{1} << 32;

}  // namespace

std::string prepare_file_name(std::string_view name) {
  const std::string prepared = upper_ascii(name.substr(0, kMaxNameLength));
  if (prepared.empty() || has_wildcard(prepared)) raise_error(error::kBadFileName);
  return prepared;
}

// A channel's positions are 32 bits, as MS-DOS keeps them: it reaches the
// first 4 GiB of a file and no further. Reading on past them is reading
// past the end, where the position would otherwise wrap round to the
// start of the file and the reader go round it for ever.
void refill_input_buffer(Platform& platform, Channel& channel) {
  InputBuffer& input = channel.input;
  const std::uint64_t start = std::uint64_t{input.buffer_start} + input.next;
  if (start >= kPositionLimit) raise_error(error::kReadPastEnd);
  input.buffer_start = static_cast<std::uint32_t>(start);
  input.filled = 0;
  input.next = 0;
  const auto position = platform.seek(channel.handle, std::int32_t(input.buffer_start),
                                      SeekOrigin::kStart);
  check_os_call(platform, position.error);
  const std::size_t room = std::min<std::uint64_t>(input.bytes.size(), kPositionLimit - start);
  const auto delivered = platform.read(channel.handle, std::span(input.bytes).first(room));
  check_os_call(platform, delivered.error);
  input.filled = delivered.value;
}

void ChannelList::open_channel(ChannelNumber number, std::string_view name, ChannelMode mode,
                               int buffer_length) {
  const std::string prepared = prepare_file_name(name);
  if (mode == ChannelMode::kInput && buffer_length < 1) raise_error(error::kInvalidRequest);
  if (find(number)) raise_error(error::kChannelOpenAlready);
  channels_.push_front(Channel{number, 0, false, mode, {}});
  Channel& channel = channels_.front();
  try {
    open_handle(channel, prepared);
    set_device_flag(channel);
    if (mode == ChannelMode::kInput) fill_first_block(channel, buffer_length);
    else seek_append_position(channel);
  } catch (const RunError&) {
    release(number);
    throw;
  }
}

// An append opening is one open-or-create call: a look for the file and
// a creation after it would let another process create or delete it in
// between, and the creation would cut what that process wrote.
void ChannelList::open_handle(Channel& channel, const std::string& name) {
  const auto opened = channel.mode == ChannelMode::kInput
                          ? platform_.open_file(name, AccessMode::kRead)
                          : platform_.open_or_create_file(name);
  if (opened.ok()) {
    channel.handle = opened.value;
    channel.has_handle = true;
  }
  if (opened.error == dos::kNameChanged)
    raise_error_because(translate_os_error(opened.error),
                        escaped_bytes(name) + " changed while it was being opened: another "
                                              "process put something else at its name, and "
                                              "nothing was written to it");
  check_os_call(platform_, opened.error);
}

void ChannelList::set_device_flag(Channel& channel) {
  const auto info = platform_.device_info(channel.handle);
  check_os_call(platform_, info.error);
  channel.device = (info.value & kDeviceInfoIsDevice) != 0;
}

void ChannelList::fill_first_block(Channel& channel, int buffer_length) {
  channel.input.bytes.assign(static_cast<std::size_t>(buffer_length), 0);
  refill_input_buffer(platform_, channel);
}

void ChannelList::seek_append_position(Channel& channel) {
  const std::uint32_t size = seek(channel, 0, SeekOrigin::kEnd);
  if (channel.device) raise_error(error::kWrongChannelMode);
  const std::uint32_t position = find_append_position(channel, size);
  seek(channel, std::int32_t(position), SeekOrigin::kStart);
}

// A file that ends in an end-of-file mark is continued at the mark, as
// editors of the time left one there; only the last 256 bytes are looked at.
std::uint32_t ChannelList::find_append_position(Channel& channel, std::uint32_t size) {
  std::uint32_t offset = seek(channel, std::int32_t(size - std::min(size, kAppendSearchLength)),
                              SeekOrigin::kStart);
  std::uint8_t byte = 0;
  for (;; ++offset) {
    const auto delivered = platform_.read(channel.handle, std::span(&byte, 1));
    check_os_call(platform_, delivered.error);
    if (delivered.value == 0) return size;
    if (byte == kEndOfFileMark) return offset;
  }
}

std::size_t append_position(std::string_view file_bytes) {
  const std::size_t from = file_bytes.size() - std::min<std::size_t>(file_bytes.size(),
                                                                     kAppendSearchLength);
  const std::size_t mark = file_bytes.find(static_cast<char>(kEndOfFileMark), from);
  return mark == std::string_view::npos ? file_bytes.size() : mark;
}

std::uint32_t ChannelList::seek(Channel& channel, std::int32_t offset, SeekOrigin origin) {
  const auto position = platform_.seek(channel.handle, offset, origin);
  check_os_call(platform_, position.error);
  return position.value;
}

void ChannelList::write_text(ChannelNumber number, std::string_view text) {
  Channel* channel = find(number);
  if (!channel) raise_error(error::kChannelNotOpen);
  if (text.empty()) return;
  write_bytes(output_channel(number), text);
}

void ChannelList::end_line(ChannelNumber number) { write_bytes(output_channel(number), kLineEnd); }

void ChannelList::write_bytes(Channel& channel, std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto written = platform_.write(channel.handle, std::span(data, bytes.size()));
  check_os_call(platform_, written.error);
  if (written.value < bytes.size()) raise_error(error::kDiskFull);
}

void ChannelList::close_channel(ChannelNumber number) {
  Channel* channel = find(number);
  if (!channel) return;
  const FileHandle handle = channel->handle;
  std::erase_if(channels_, [number](const Channel& c) { return c.number == number; });
  check_os_call(platform_, platform_.close(handle));
}

void ChannelList::close_all_channels() {
  try {
    while (!channels_.empty()) close_channel(channels_.front().number);
  } catch (const RunError&) {
    // The run is ending; a failure here has nowhere to be reported.
  }
}

bool ChannelList::is_open(ChannelNumber number) const {
  return std::any_of(channels_.begin(), channels_.end(),
                     [number](const Channel& c) { return c.number == number; });
}

Channel& ChannelList::input_channel(ChannelNumber number) {
  Channel* channel = find(number);
  if (!channel) raise_error(error::kChannelNotOpen);
  if (channel->mode != ChannelMode::kInput) raise_error(error::kWrongChannelMode);
  return *channel;
}

Channel* ChannelList::find(ChannelNumber number) {
  auto found = std::find_if(channels_.begin(), channels_.end(),
                            [number](const Channel& c) { return c.number == number; });
  return found == channels_.end() ? nullptr : &*found;
}

Channel& ChannelList::output_channel(ChannelNumber number) {
  Channel* channel = find(number);
  if (!channel) raise_error(error::kChannelNotOpen);
  if (channel->mode == ChannelMode::kInput) raise_error(error::kWrongChannelMode);
  return *channel;
}

// A channel whose opening failed gives its number back; a handle it had
// got is closed too, so that no file stays open behind the caller's back.
void ChannelList::release(ChannelNumber number) {
  Channel* channel = find(number);
  const bool close_handle = channel && channel->has_handle;
  const FileHandle handle = close_handle ? channel->handle : 0;
  std::erase_if(channels_, [number](const Channel& c) { return c.number == number; });
  if (close_handle) {
    platform_.close(handle);
    platform_.take_critical_condition();
  }
}

}  // namespace sundial
