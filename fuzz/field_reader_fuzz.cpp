// Fuzzing the field reader and the number syntax on the in-memory platform.
//
// Input layout:
//   byte 0      buffer length of the first pass, minus 1 (1..256)
//   byte 1      buffer length of the second pass, minus 1 (1..256)
//   bytes 2..5  field types, one bit per field, lowest bit first (1 = number),
//               taken again from the start after the 32nd field
//   the rest    the bytes of SUNDIAL.CFG
// Shorter inputs are padded with zeros.
//
// Each input is read twice, with the two buffer lengths, and both passes
// must give the same fields: the buffer is only a window on the file. On
// the way every read is checked against the platform's call log.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake_platform.h"
#include "services/channels.h"
#include "services/field_reader.h"
#include "services/number_syntax.h"
#include "services/run_error.h"
#include "services/text.h"

namespace {

using sundial::ChannelList;
using sundial::ChannelMode;
using sundial::FakePlatform;
using sundial::RunError;

constexpr sundial::ChannelNumber kChannel = 3;
constexpr std::size_t kHeaderLength = 6;
constexpr int kFieldsPerMask = 32;
// The readers look at the current byte a few times around a field's end;
// at the end of the file each look is one empty refill.
constexpr int kMaxEmptyRefillsPerRead = 8;
// Enough for any input libFuzzer gives here; a reader that never stops
// consuming nothing is caught by the progress check first.
constexpr int kMaxReads = 100000;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "field_reader_fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

void check(bool holds, const char* what, const std::string& detail = {}) {
  if (!holds) fail(what, detail);
}

struct Input {
  int first_length = 1;
  int second_length = 1;
  std::uint32_t types = 0;
  std::string file;
};

Input split_input(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[kHeaderLength] = {};
  std::memcpy(header, data, std::min(size, kHeaderLength));
  Input input;
  input.first_length = header[0] + 1;
  input.second_length = header[1] + 1;
  for (int i = 0; i < 4; ++i) input.types |= std::uint32_t(header[2 + i]) << (8 * i);
  if (size > kHeaderLength)
    input.file.assign(reinterpret_cast<const char*>(data) + kHeaderLength, size - kHeaderLength);
  return input;
}

bool is_number_start(char c) {
  return c == '+' || c == '-' || c == '.' || c == '&' || (c >= '0' && c <= '9');
}

std::size_t leading_digits(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end - from;
}

bool can_continue_digits(std::string_view text, std::size_t at) {
  return at < text.size() && std::string_view(".EeDd").find(text[at]) != std::string_view::npos;
}

// A plain run of digits, with nothing after it that could continue the
// number, is an integer that a double holds exactly when it has at most 15
// significant digits; the result is then that integer rounded to single.
void check_plain_integer(std::string_view text, float value) {
  const std::size_t sign = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  const std::size_t digits = leading_digits(text, sign);
  if (digits == 0 || can_continue_digits(text, sign + digits)) return;
  std::size_t first = sign;
  while (first < sign + digits - 1 && text[first] == '0') ++first;
  if (sign + digits - first > 15) return;
  double exact = 0;
  for (std::size_t i = first; i < sign + digits; ++i) exact = exact * 10 + (text[i] - '0');
  if (sign && text[0] == '-') exact = -exact;
  check(value == static_cast<float>(exact), "integer text misread:", std::string(text));
}

void check_number_syntax(std::string_view text) {
  const float value = sundial::number_from_syntax(text);
  const std::string shown(text.substr(0, 64));
  check(!std::isnan(value), "number syntax gave NaN for", shown);
  if (text.empty() || !is_number_start(text[0])) {
    check(value == 0.0f, "number syntax gave non-zero for a text that is no number:", shown);
    return;
  }
  if (text[0] == '&') {
    check(value == std::trunc(value) && value >= -32768.0f && value <= 32767.0f,
          "radix form out of sixteen bits:", shown);
    return;
  }
  if (text[0] == '-') check(!(value > 0.0f), "negative text gave a positive number:", shown);
  else check(!(value < 0.0f), "unsigned text gave a negative number:", shown);
  check_plain_integer(text, value);
}

// What one read gave: a text, a number, or an error number.
struct Outcome {
  bool number = false;
  int error = 0;
  std::string text;
  std::uint32_t bits = 0;
  std::uint32_t position = 0;  // the next unread byte afterwards

  bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& o) {
  std::ostringstream out;
  out << (o.number ? "number " : "text ") << "error=" << o.error << " bits=" << o.bits
      << " position=" << o.position << " length=" << o.text.size();
  return out.str();
}

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  while (!line.empty()) {
    const std::size_t blank = line.find(' ');
    if (blank != 0) out.emplace_back(line.substr(0, blank));
    if (blank == std::string_view::npos) break;
    line.remove_prefix(blank + 1);
  }
  return out;
}

// The refills since the last look at the log: each is one seek to the
// first byte not yet taken, then one read of the buffer length.
class RefillChecker {
 public:
  RefillChecker(const FakePlatform& platform, std::size_t file_size, int buffer_length)
      : platform_(platform), file_size_(file_size), buffer_length_(buffer_length) {}

  // Checks the log entries after the opening: its device query and first block.
  void start() {
    const auto& log = platform_.log();
    check(log.size() >= 4, "opening left too short a log");
    check(words(log[0]).at(0) == "open", "opening did not begin with open:", log[0]);
    check(words(log[1]).at(0) == "device_info", "no device query after open:", log[1]);
    seen_ = 2;
    check_new_entries();
  }

  void check_new_entries() {
    const auto& log = platform_.log();
    check((log.size() - seen_) % 2 == 0, "refill log is not seek/read pairs");
    int empty = 0;
    for (; seen_ < log.size(); seen_ += 2) {
      if (!check_pair(log[seen_], log[seen_ + 1])) ++empty;
    }
    check(empty <= kMaxEmptyRefillsPerRead, "too many empty refills in one read:",
          std::to_string(empty));
  }

 private:
  // True when the pair delivered bytes.
  bool check_pair(const std::string& seek_entry, const std::string& read_entry) {
    const auto seek = words(seek_entry);
    const auto read = words(read_entry);
    check(seek.size() == 4 && seek[0] == "seek" && seek[3] == "start",
          "refill did not begin with a seek from the start:", seek_entry);
    check(read.size() == 3 && read[0] == "read", "seek not followed by one read:", read_entry);
    check(read[1] == seek[1], "seek and read on different handles:", seek_entry + " / " + read_entry);
    check(read[2] == std::to_string(buffer_length_), "read of the wrong length:", read_entry);
    const long long offset = std::stoll(seek[2]);
    check(offset == expected_offset_, "refill not at the first byte not yet taken:",
          seek_entry + " expected " + std::to_string(expected_offset_));
    const std::size_t at = static_cast<std::size_t>(offset);
    const std::size_t delivered =
        at >= file_size_ ? 0 : std::min<std::size_t>(buffer_length_, file_size_ - at);
    expected_offset_ += static_cast<long long>(delivered);
    return delivered > 0;
  }

  const FakePlatform& platform_;
  std::size_t file_size_;
  int buffer_length_;
  std::size_t seen_ = 0;
  long long expected_offset_ = 0;
};

std::uint32_t position_of(ChannelList& channels) {
  const sundial::InputBuffer& input = channels.input_channel(kChannel).input;
  check(input.next <= input.filled, "next beyond filled");
  check(input.filled <= input.bytes.size(), "filled beyond the buffer");
  return input.buffer_start + static_cast<std::uint32_t>(input.next);
}

Outcome read_one(ChannelList& channels, bool number) {
  Outcome outcome;
  outcome.number = number;
  try {
    if (number) {
      const float value = sundial::read_number_field(channels, kChannel);
      check(!std::isnan(value), "number field gave NaN");
      std::memcpy(&outcome.bits, &value, sizeof value);
    } else {
      outcome.text = sundial::read_text_field(channels, kChannel);
      check(outcome.text.size() <= sundial::kMaxTextLength, "text field too long:",
            std::to_string(outcome.text.size()));
      check_number_syntax(outcome.text);
    }
  } catch (const RunError& e) {
    outcome.error = e.number();
  }
  outcome.position = position_of(channels);
  return outcome;
}

void check_read(const Outcome& outcome, std::uint32_t before, std::size_t file_size) {
  const std::string shown = describe(outcome);
  check(outcome.error == 0 || outcome.error == sundial::error::kReadPastEnd ||
            (!outcome.number && outcome.error == sundial::error::kTextTooLong),
        "unexpected error:", shown);
  check(outcome.position >= before, "read went backwards:", shown);
  check(outcome.position <= file_size, "read went past the end of the file:", shown);
  if (outcome.error == 0)
    check(outcome.position > before, "read took no byte and gave a field:", shown);
}

std::vector<Outcome> read_all(const Input& input, int buffer_length) {
  FakePlatform platform;
  platform.add_file("SUNDIAL.CFG", input.file);
  ChannelList channels(platform);
  channels.open_channel(kChannel, "SUNDIAL.CFG", ChannelMode::kInput, buffer_length);
  RefillChecker refills(platform, input.file.size(), buffer_length);
  refills.start();

  std::vector<Outcome> outcomes;
  for (int i = 0; i < kMaxReads; ++i) {
    const bool number = (input.types >> (i % kFieldsPerMask)) & 1;
    const std::uint32_t before = position_of(channels);
    outcomes.push_back(read_one(channels, number));
    refills.check_new_entries();
    check_read(outcomes.back(), before, input.file.size());
    if (outcomes.back().error == sundial::error::kReadPastEnd) break;
  }
  check(outcomes.back().error == sundial::error::kReadPastEnd, "no end after many reads");

  // The end stays the end.
  const Outcome again = read_one(channels, !outcomes.back().number);
  refills.check_new_entries();
  check(again.error == sundial::error::kReadPastEnd, "a read after the end did not fail with 62");
  check(again.position == outcomes.back().position, "a read after the end moved the position");

  channels.close_channel(kChannel);
  check(platform.open_handles() == 0, "handle left open after closing");
  return outcomes;
}

void compare_passes(const std::vector<Outcome>& first, const std::vector<Outcome>& second) {
  check(first.size() == second.size(), "buffer length changed the number of fields:",
        std::to_string(first.size()) + " vs " + std::to_string(second.size()));
  for (std::size_t i = 0; i < first.size(); ++i)
    check(first[i] == second[i], "buffer length changed a field:",
          "field " + std::to_string(i) + ": " + describe(first[i]) + " vs " +
              describe(second[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = split_input(data, size);
  check_number_syntax(input.file);
  const auto first = read_all(input, input.first_length);
  const auto second = read_all(input, input.second_length);
  compare_passes(first, second);
  return 0;
}
