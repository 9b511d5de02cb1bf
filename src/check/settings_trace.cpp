#include "check/settings_trace.h"

#include <algorithm>
#include <array>

#include "services/run_error.h"
#include "services/runtime.h"

namespace sundial {
namespace {

struct ValueKind {
  std::string_view name;
  bool is_number;
};

constexpr std::array<ValueKind, kSettingsValueCount> kValueKinds = {{
    {"ignored_text_1", false},
    {"ignored_text_2", false},
    {"ignored_number", true},
    {"morning_greeting", false},
    {"afternoon_greeting", false},
    {"evening_greeting", false},
    {"night_greeting", false},
    {"text_colour", true},
    {"accent_colour", true},
    {"screen_file", false},
    {"template_file", false},
}};

// Past the last position read, enough to tell whether more lines follow.
constexpr std::uint32_t kLookAhead = 4096;
constexpr std::size_t kChunk = 65536;

bool ends_a_value(char c) { return c == '\r' || c == '\n' || c == ',' || c == ' ' || c == '\t'; }

std::uint32_t read_position(ChannelList& channels) {
  const InputBuffer& input = channels.input_channel(kSettingsChannel).input;
  return input.buffer_start + static_cast<std::uint32_t>(input.next);
}

// The file's first bytes, through the same platform; a failure only
// shortens what is known.
std::string read_prefix(Platform& platform, std::uint32_t length) {
  std::string bytes;
  const auto handle = platform.open_file(kSettingsFileName, AccessMode::kRead);
  if (!handle.ok()) return bytes;
  std::vector<std::uint8_t> chunk(kChunk);
  while (bytes.size() < length) {
    const auto got = platform.read(handle.value, chunk);
    if (!got.ok() || got.value == 0) break;
    bytes.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got.value));
  }
  platform.close(handle.value);
  platform.take_critical_condition();
  if (bytes.size() > length) bytes.resize(length);
  return bytes;
}

std::uint32_t skip_blanks(const std::string& bytes, std::uint32_t from, std::uint32_t to) {
  while (from < to && from < bytes.size() && bytes[from] == ' ') ++from;
  return from;
}

// The value's own bytes, without the separator that its read took along.
std::uint32_t own_end(const std::string& bytes, std::uint32_t start, std::uint32_t after) {
  std::uint32_t end = std::min<std::uint32_t>(after, static_cast<std::uint32_t>(bytes.size()));
  while (end > start && ends_a_value(bytes[end - 1])) --end;
  return end;
}

void place_value(TracedValue& value, const std::string& bytes, const LineMap& lines) {
  value.field_start = skip_blanks(bytes, value.before, value.after);
  const std::uint32_t end = own_end(bytes, value.field_start, value.after);
  value.value_end = end;
  value.first_line = lines.line_of(value.field_start);
  value.last_line = end > value.field_start ? lines.line_of(end - 1) : value.first_line;
  if (value.is_number && value.field_start < bytes.size())
    value.shown = bytes.substr(value.field_start, end - value.field_start);
}

void store_shown_text(TracedValue& value, const ScreenSettings& s) {
  const std::string* texts[] = {&s.ignored_text_1,    &s.ignored_text_2,    nullptr,
                                &s.morning_greeting,  &s.afternoon_greeting, &s.evening_greeting,
                                &s.night_greeting,    nullptr,               nullptr,
                                &s.screen_file,       &s.template_file};
  const float* numbers[] = {nullptr, nullptr, &s.ignored_number, nullptr, nullptr, nullptr,
                            nullptr, &s.text_colour, &s.accent_colour, nullptr, nullptr};
  const int i = value.number - 1;
  if (texts[i]) value.shown = *texts[i];
  if (numbers[i]) value.value = *numbers[i];
}

// Runs the read steps one by one, as the run does, and stops at the
// first that fails: the run would end there.
void read_values(Runtime& runtime, const std::vector<Step>& steps, SettingsTrace& trace) {
  ChannelList& channels = runtime.channels();
  for (int n = 1; n <= kSettingsValueCount; ++n) {
    TracedValue value;
    value.number = n;
    value.name = kValueKinds[n - 1].name;
    value.is_number = kValueKinds[n - 1].is_number;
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

std::uint32_t LineMap::start_of(int line) const {
  const auto index =
      static_cast<std::size_t>(std::clamp<int>(line - 1, 0, int(starts_.size()) - 1));
  return starts_[index];
}

std::string_view settings_value_name(int number) { return kValueKinds[number - 1].name; }
bool settings_value_is_number(int number) { return kValueKinds[number - 1].is_number; }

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
  const std::uint32_t wanted = furthest_position(trace) + kLookAhead;
  trace.bytes = read_prefix(platform, wanted + 1);
  trace.bytes_cut = trace.bytes.size() > wanted;
  if (trace.bytes_cut) trace.bytes.resize(wanted);
  trace.lines = LineMap(trace.bytes);
  for (auto& value : trace.values) place_value(value, trace.bytes, trace.lines);
  trace.failed_line = trace.lines.line_of(trace.failed_at);
  return trace;
}

}  // namespace sundial
