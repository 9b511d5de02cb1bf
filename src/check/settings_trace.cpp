#include "check/settings_trace.h"

#include <algorithm>
#include <array>

#include "services/run_error.h"
#include "services/runtime.h"

namespace sundial {
namespace {


// Past the last position read, enough to tell whether more lines follow.
constexpr std::uint32_t kLookAhead = 4096;
// Of each value: its first bytes, as far as a report shows them, and the
// bytes around its end with its separator.
constexpr std::uint32_t kHeld = 33000;
constexpr std::uint32_t kSeparatorHeld = 256;
constexpr std::size_t kChunk = 65536;

bool ends_a_value(char c) { return c == '\r' || c == '\n' || c == ',' || c == ' ' || c == '\t'; }

std::uint32_t read_position(ChannelList& channels) {
  const InputBuffer& input = channels.input_channel(kSettingsChannel).input;
  return input.buffer_start + static_cast<std::uint32_t>(input.next);
}

// The file from its start up to `end`, a chunk at a time, through the
// same platform; a failure only ends it early.
template <typename EachChunk>
void stream_file(Platform& platform, std::uint32_t end, EachChunk each_chunk) {
  const auto handle = platform.open_file(kSettingsFileName, AccessMode::kRead);
  if (!handle.ok()) return;
  std::vector<std::uint8_t> chunk(kChunk);
  std::uint32_t offset = 0;
  while (offset < end) {
    const auto got = platform.read(handle.value, chunk);
    if (!got.ok() || got.value == 0) break;
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(got.value, end - offset));
    each_chunk(offset, std::string_view(reinterpret_cast<const char*>(chunk.data()), length));
    offset += length;
  }
  platform.close(handle.value);
  platform.take_critical_condition();
}

// Where each value's own bytes begin (after the blanks its read skipped)
// and end (before the separator its read took along), in one pass over
// the file: the values follow each other, each from before to after.
void find_value_bounds(Platform& platform, std::vector<TracedValue>& values) {
  if (values.empty()) return;
  std::size_t v = 0;
  bool started = false;
  bool own_seen = false;
  std::uint32_t last_own = 0;
  const auto finish = [&] {
    TracedValue& value = values[v++];
    if (!started) value.field_start = value.after;
    value.value_end = own_seen ? last_own + 1 : value.field_start;
    started = own_seen = false;
  };
  stream_file(platform, values.back().after, [&](std::uint32_t offset, std::string_view chunk) {
    for (std::uint32_t i = 0; i < chunk.size(); ++i) {
      const std::uint32_t at = offset + i;
      while (v < values.size() && at >= values[v].after) finish();
      if (v == values.size()) return;
      if (at < values[v].before || (!started && chunk[i] == ' ')) continue;
      if (!started) values[v].field_start = at;
      started = true;
      if (!ends_a_value(chunk[i])) {
        last_own = at;
        own_seen = true;
      }
    }
  });
  while (v < values.size()) finish();
}

struct Window {
  std::uint32_t start;
  std::uint32_t end;
};

std::vector<Window> merged(std::vector<Window> windows) {
  std::sort(windows.begin(), windows.end(),
            [](const Window& a, const Window& b) { return a.start < b.start; });
  std::vector<Window> result;
  for (Window w : windows) {
    if (w.end < UINT32_MAX) ++w.end;  // a carriage return at the end needs the next byte
    if (!result.empty() && w.start <= result.back().end)
      result.back().end = std::max(result.back().end, w.end);
    else
      result.push_back(w);
  }
  return result;
}

// What the findings look at: the start of each value and its line, the
// end of each value and its separator, the failed read, and what follows
// the last value up to look_ahead_end.
std::vector<Window> windows_of(const SettingsTrace& trace, std::uint32_t look_ahead_end) {
  std::vector<Window> windows;
  const auto add = [&windows](std::uint32_t from, std::uint32_t length) {
    windows.push_back({from, from + std::min(length, UINT32_MAX - from)});
  };
  const auto back = [](std::uint32_t offset) { return offset - std::min<std::uint32_t>(offset, 2); };
  for (const auto& value : trace.values) {
    add(value.field_start, kHeld);
    add(back(value.value_end), kSeparatorHeld);
  }
  add(back(trace.failed_at), 4);
  add(0, 4);  // how the file begins, for its encoding
  const std::uint32_t last_after = trace.values.empty() ? 0 : trace.values.back().after;
  add(last_after, look_ahead_end - std::min(look_ahead_end, last_after));
  return merged(std::move(windows));
}

// The bytes of the windows with the lines they begin on, counted over
// the whole file as LineMap counts them.
FileExcerpt read_excerpt(Platform& platform, const std::vector<Window>& windows) {
  FileExcerpt excerpt;
  std::size_t w = 0;
  int line_ends = 0;
  bool pending_return = false;
  bool filling = false;
  FileExcerpt::Piece piece;
  if (windows.empty()) return excerpt;
  stream_file(platform, windows.back().end, [&](std::uint32_t offset, std::string_view chunk) {
    for (std::uint32_t i = 0; i < chunk.size(); ++i) {
      const char c = chunk[i];
      const std::uint32_t at = offset + i;
      if (pending_return && c != '\n') ++line_ends;
      if (!filling && w < windows.size() && at == windows[w].start) {
        piece = {at, line_ends + 1, {}};
        filling = true;
      }
      if (filling) {
        piece.bytes += c;
        if (at + 1 == windows[w].end) {
          excerpt.add(std::move(piece));
          filling = false;
          ++w;
        }
      }
      if (c == '\n') ++line_ends;
      pending_return = c == '\r';
    }
  });
  if (filling) excerpt.add(std::move(piece));
  return excerpt;
}

// Whether the file holds a byte at offset.
bool has_byte_at(Platform& platform, std::uint32_t offset) {
  bool found = false;
  if (offset == UINT32_MAX) return false;
  stream_file(platform, offset + 1, [&](std::uint32_t from, std::string_view chunk) {
    found = found || from + chunk.size() > offset;
  });
  return found;
}

void place_value(TracedValue& value, const FileExcerpt& bytes) {
  const std::uint32_t end = value.value_end;
  value.first_line = bytes.line_of(value.field_start);
  value.last_line = end > value.field_start ? bytes.line_of(end - 1) : value.first_line;
  if (value.is_number) value.shown = std::string(bytes.range(value.field_start, end));
}

void store_shown_text(TracedValue& value, const ScreenSettings& s) {
  const SettingsValue& kind = kSettingsValues[static_cast<std::size_t>(value.number - 1)];
  if (kind.text) value.shown = s.*kind.text;
  if (kind.number) value.value = s.*kind.number;
}

// Runs the read steps one by one, as the run does, and stops at the
// first that fails: the run would end there.
void read_values(Runtime& runtime, const std::vector<Step>& steps, SettingsTrace& trace) {
  ChannelList& channels = runtime.channels();
  for (int n = 1; n <= kSettingsValueCount; ++n) {
    TracedValue value;
    value.number = n;
    value.name = kSettingsValues[n - 1].name;
    value.is_number = kSettingsValues[n - 1].number != nullptr;
    try {
      value.before = read_position(channels);
      steps[static_cast<std::size_t>(n)].action();
      value.after = read_position(channels);
    } catch (const RunError& e) {
      trace.read_error = e.number();
      trace.failed_value = n;
      trace.failed_at = channels.is_open(kSettingsChannel) ? read_position(channels) : 0;
      return;
    } catch (const std::bad_alloc&) {
      trace.read_error = error::kOutOfMemory;
      trace.failed_value = n;
      return;
    }
    store_shown_text(value, trace.settings);
    trace.values.push_back(std::move(value));
  }
}

std::uint32_t furthest_position(const SettingsTrace& trace) {
  std::uint32_t furthest = trace.failed_at;
  for (const auto& value : trace.values) furthest = std::max(furthest, value.after);
  return furthest;
}

}  // namespace

LineMap::LineMap(std::string_view bytes) {
  for (std::uint32_t i = 0; i < bytes.size(); ++i) {
    const bool lone_return = bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n');
    if (bytes[i] == '\n' || lone_return) starts_.push_back(i + 1);
  }
}

int LineMap::line_of(std::uint32_t offset) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<int>(after - starts_.begin());
}

void FileExcerpt::add(Piece piece) {
  LineMap lines(piece.bytes);
  pieces_.push_back({std::move(piece), std::move(lines)});
}

const FileExcerpt::Held* FileExcerpt::holding(std::uint32_t offset) const {
  const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                      [](std::uint32_t at, const Held& held) {
                                        return at < held.piece.start;
                                      });
  return after == pieces_.begin() ? nullptr : &*std::prev(after);
}

int FileExcerpt::at(std::uint32_t offset) const {
  const Held* held = holding(offset);
  if (!held || offset - held->piece.start >= held->piece.bytes.size()) return -1;
  return static_cast<unsigned char>(held->piece.bytes[offset - held->piece.start]);
}

std::string_view FileExcerpt::range(std::uint32_t from, std::uint32_t to) const {
  const Held* held = holding(from);
  if (!held || to <= from) return {};
  const std::string_view bytes = held->piece.bytes;
  const std::size_t start = from - held->piece.start;
  if (start >= bytes.size()) return {};
  return bytes.substr(start, to - from);
}

int FileExcerpt::line_of(std::uint32_t offset) const {
  const Held* held = holding(offset);
  if (!held) return 1;
  const std::uint32_t within = std::min<std::uint32_t>(
      offset - held->piece.start, static_cast<std::uint32_t>(held->piece.bytes.size()));
  return held->piece.first_line + held->lines.line_of(within) - 1;
}

std::string_view settings_value_name(int number) {
  return kSettingsValues[static_cast<std::size_t>(number - 1)].name;
}

SettingsTrace trace_settings(Platform& platform) {
  SettingsTrace trace;
  Runtime runtime(platform);
  const std::vector<Step> steps = settings_steps(runtime, trace.settings);
  try {
    steps.front().action();
  } catch (const RunError& e) {
    trace.open_error = e.number();
    return trace;
  }
  read_values(runtime, steps, trace);
  runtime.channels().close_all_channels();
  find_value_bounds(platform, trace.values);
  const std::uint32_t wanted = furthest_position(trace) + std::min(kLookAhead, UINT32_MAX - furthest_position(trace));
  const std::vector<Window> windows = windows_of(trace, wanted);
  trace.bytes = read_excerpt(platform, windows);
  // A value's window may reach past the look-ahead: cut is what lies
  // beyond all that is held.
  trace.bytes_cut = has_byte_at(platform, windows.back().end);
  for (auto& value : trace.values) place_value(value, trace.bytes);
  trace.failed_line = trace.bytes.line_of(trace.failed_at);
  return trace;
}

}  // namespace sundial
