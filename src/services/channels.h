// Numbered file channels: opened for input (read through a read-ahead
// buffer by the field reader) or for appending (written line by line,
// with no buffering of our own). Every failure is a run-time error.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace sundial {

// How far from the end of a file the opening for appending looks for an
// end-of-file mark.
inline constexpr std::uint32_t kAppendSearchLength = 256;

using ChannelNumber = std::uint16_t;
enum class ChannelMode { kInput, kAppend };

// The read-ahead buffer of an input channel: the next unread byte of the
// file is the one at buffer_start + next.
struct InputBuffer {
  std::vector<std::uint8_t> bytes;
  std::uint32_t buffer_start = 0;
  std::size_t filled = 0;
  std::size_t next = 0;
};

struct Channel {
  ChannelNumber number = 0;
  FileHandle handle = 0;
  bool device = false;
  ChannelMode mode = ChannelMode::kAppend;
  InputBuffer input;
  bool has_handle = false;
};

// Where an append opening of a file holding these bytes starts writing:
// at the first end-of-file mark (0x1A) among its last 256 bytes, else at
// its end. For showing what a run will write without opening anything.
std::size_t append_position(std::string_view file_bytes);

class ChannelList {
 public:
  explicit ChannelList(Platform& platform) : platform_(platform) {}
  ChannelList(const ChannelList&) = delete;
  ChannelList& operator=(const ChannelList&) = delete;

  void open_channel(ChannelNumber number, std::string_view name, ChannelMode mode,
                    int buffer_length);
  void write_text(ChannelNumber number, std::string_view text);
  void end_line(ChannelNumber number);
  // Closing a number that is not open does nothing.
  void close_channel(ChannelNumber number);
  // Newest first; stops at the first failure, which is not reported.
  void close_all_channels();

  bool is_open(ChannelNumber number) const;
  std::size_t open_count() const { return channels_.size(); }
  // The channel for reading: error 52 when not open, 54 when appending.
  Channel& input_channel(ChannelNumber number);
  Platform& platform() { return platform_; }

 private:
  Channel* find(ChannelNumber number);
  Channel& output_channel(ChannelNumber number);
  void open_handle(Channel& channel, const std::string& name);
  void set_device_flag(Channel& channel);
  void fill_first_block(Channel& channel, int buffer_length);
  void seek_append_position(Channel& channel);
  std::uint32_t find_append_position(Channel& channel, std::uint32_t size);
  std::uint32_t seek(Channel& channel, std::int32_t offset, SeekOrigin origin);
  void write_bytes(Channel& channel, std::string_view bytes);
  void release(ChannelNumber number);

  Platform& platform_;
  std::deque<Channel> channels_;  // newest first
};

// Moves the buffer on past the bytes taken and reads the next block: one
// seek and one read. filled is 0 at the end of the file.
void refill_input_buffer(Platform& platform, Channel& channel);

// The name as the operating system gets it: first 255 bytes, upper case;
// error 64 for an empty name or one holding a wildcard.
std::string prepare_file_name(std::string_view name);

}  // namespace sundial
