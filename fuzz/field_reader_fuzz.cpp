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
// Each input is read twice from the same platform, with the two buffer
// lengths, and both passes must give the same fields: the buffer is only a
// window on the file. On
// the way every read is checked against the platform's record of calls.
//
// The checks run on every input, so they are kept cheap: calls are read as
// records, and a message is put together only when a check fails.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
using Call = sundial::FakePlatform::Call;
using CallKind = sundial::FakePlatform::CallKind;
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

void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

// The detail is a function, called only when the check fails.
template <typename Detail>
void check(bool holds, const char* what, const Detail& detail) {
  if (!holds) fail(what, detail());
}

struct Input {
  int first_length = 1;
  int second_length = 1;
  std::uint32_t types = 0;
  std::string_view file;
};

Input split_input(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[kHeaderLength] = {};
  std::memcpy(header, data, std::min(size, kHeaderLength));
  Input input;
  input.first_length = header[0] + 1;
  input.second_length = header[1] + 1;
  for (int i = 0; i < 4; ++i) input.types |= std::uint32_t(header[2 + i]) << (8 * i);
  if (size > kHeaderLength)
    input.file = std::string_view(reinterpret_cast<const char*>(data) + kHeaderLength,
                                  size - kHeaderLength);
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
  check(value == static_cast<float>(exact), "integer text misread:",
        [&] { return std::string(text); });
}

void check_number_syntax(std::string_view text) {
  const float value = sundial::number_from_syntax(text);
  const auto shown = [text] { return std::string(text.substr(0, 64)); };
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
  return std::string(o.number ? "number " : "text ") + "error=" + std::to_string(o.error) +
         " bits=" + std::to_string(o.bits) + " position=" + std::to_string(o.position) +
         " length=" + std::to_string(o.text.size());
}

// The refills since the last look at the calls: each is one seek to the
// first byte not yet taken, then one read of the buffer length. Calls that
// passed are forgotten, so that the record stays as short as one read.
class RefillChecker {
 public:
  RefillChecker(FakePlatform& platform, std::size_t file_size, int buffer_length)
      : platform_(platform), file_size_(file_size), buffer_length_(buffer_length) {}

  // Checks the calls of the opening: open, its device query and first block.
  void start() {
    const auto& calls = platform_.calls();
    check(calls.size() >= 4, "opening made too few calls");
    check(calls[0].kind == CallKind::kOpen, "opening did not begin with open:",
          [&] { return platform_.log()[0]; });
    check(calls[1].kind == CallKind::kDeviceInfo, "no device query after open:",
          [&] { return platform_.log()[1]; });
    seen_ = 2;
    check_new_calls();
  }

  void check_new_calls() {
    const auto& calls = platform_.calls();
    check((calls.size() - seen_) % 2 == 0, "refill calls are not seek/read pairs");
    int empty = 0;
    for (; seen_ < calls.size(); seen_ += 2) {
      if (!check_pair(seen_)) ++empty;
    }
    check(empty <= kMaxEmptyRefillsPerRead, "too many empty refills in one read:",
          [empty] { return std::to_string(empty); });
    platform_.forget_calls();
    seen_ = 0;
  }

 private:
  std::string entries(std::size_t at) const {
    return platform_.log()[at] + " / " + platform_.log()[at + 1];
  }

  // True when the pair at index at delivered bytes.
  bool check_pair(std::size_t at) {
    const Call& seek = platform_.calls()[at];
    const Call& read = platform_.calls()[at + 1];
    const auto shown = [this, at] { return entries(at); };
    check(seek.kind == CallKind::kSeek && seek.origin == sundial::SeekOrigin::kStart,
          "refill did not begin with a seek from the start:", shown);
    check(read.kind == CallKind::kRead, "seek not followed by one read:", shown);
    check(read.handle == seek.handle, "seek and read on different handles:", shown);
    check(read.amount == buffer_length_, "read of the wrong length:", shown);
    const long long offset = seek.amount;
    check(offset == expected_offset_, "refill not at the first byte not yet taken:",
          [&] { return entries(at) + " expected " + std::to_string(expected_offset_); });
    const std::size_t at_byte = static_cast<std::size_t>(offset);
    const std::size_t delivered =
        at_byte >= file_size_ ? 0 : std::min<std::size_t>(buffer_length_, file_size_ - at_byte);
    expected_offset_ += static_cast<long long>(delivered);
    return delivered > 0;
  }

  FakePlatform& platform_;
  std::size_t file_size_;
  int buffer_length_;
  std::size_t seen_ = 0;
  long long expected_offset_ = 0;
};

// The file on its platform, for the two passes of one input.
struct Machine {
  explicit Machine(std::string_view file) : file_size(file.size()) {
    platform.add_file("SUNDIAL.CFG", file);
  }
  FakePlatform platform;
  ChannelList channels{platform};
  std::size_t file_size;
};

// One reading of the file with one buffer length, from opening to closing.
class Pass {
 public:
  Pass(Machine& machine, int buffer_length)
      : platform_(machine.platform),
        channels_(machine.channels),
        file_size_(machine.file_size),
        refills_(platform_, file_size_, buffer_length) {
    channels_.open_channel(kChannel, "SUNDIAL.CFG", ChannelMode::kInput, buffer_length);
    input_ = &channels_.input_channel(kChannel).input;
    refills_.start();
  }

  // Reads fields of the given types until the end; with an earlier pass
  // given, every field must be the one that pass read.
  std::vector<Outcome> read_all(std::uint32_t types, const std::vector<Outcome>* earlier) {
    std::vector<Outcome> outcomes;
    if (!earlier) outcomes.reserve(32);
    Outcome last;
    std::size_t count = 0;
    for (int i = 0; i < kMaxReads; ++i) {
      const bool number = (types >> (i % kFieldsPerMask)) & 1;
      const std::uint32_t before = position();
      last = read_one(number);
      refills_.check_new_calls();
      check_read(last, before);
      if (earlier) compare(*earlier, count, last);
      ++count;
      const bool end = last.error == sundial::error::kReadPastEnd;
      if (!earlier) outcomes.push_back(std::move(last));
      if (end) break;
    }
    const Outcome& final_read = earlier ? last : outcomes.back();
    check(final_read.error == sundial::error::kReadPastEnd, "no end after many reads");
    if (earlier)
      check(count == earlier->size(), "buffer length changed the number of fields:",
            [&] { return std::to_string(earlier->size()) + " vs " + std::to_string(count); });

    // The end stays the end.
    const Outcome again = read_one(!final_read.number);
    refills_.check_new_calls();
    check(again.error == sundial::error::kReadPastEnd, "a read after the end did not fail with 62");
    check(again.position == final_read.position, "a read after the end moved the position");

    channels_.close_channel(kChannel);
    check(platform_.open_handles() == 0, "handle left open after closing");
    platform_.forget_calls();
    return outcomes;
  }

 private:
  std::uint32_t position() const {
    check(input_->next <= input_->filled, "next beyond filled");
    check(input_->filled <= input_->bytes.size(), "filled beyond the buffer");
    return input_->buffer_start + static_cast<std::uint32_t>(input_->next);
  }

  Outcome read_one(bool number) {
    Outcome outcome;
    outcome.number = number;
    try {
      if (number) {
        const float value = sundial::read_number_field(channels_, kChannel);
        check(!std::isnan(value), "number field gave NaN");
        std::memcpy(&outcome.bits, &value, sizeof value);
      } else {
        outcome.text = sundial::read_text_field(channels_, kChannel);
        check(outcome.text.size() <= sundial::kMaxTextLength, "text field too long:",
              [&] { return std::to_string(outcome.text.size()); });
        check_number_syntax(outcome.text);
      }
    } catch (const RunError& e) {
      outcome.error = e.number();
    }
    outcome.position = position();
    return outcome;
  }

  void check_read(const Outcome& outcome, std::uint32_t before) const {
    const auto shown = [&outcome] { return describe(outcome); };
    check(outcome.error == 0 || outcome.error == sundial::error::kReadPastEnd ||
              (!outcome.number && outcome.error == sundial::error::kTextTooLong),
          "unexpected error:", shown);
    check(outcome.position >= before, "read went backwards:", shown);
    check(outcome.position <= file_size_, "read went past the end of the file:", shown);
    if (outcome.error == 0)
      check(outcome.position > before, "read took no byte and gave a field:", shown);
  }

  static void compare(const std::vector<Outcome>& earlier, std::size_t i, const Outcome& now) {
    check(i < earlier.size(), "buffer length changed the number of fields:",
          [&] { return std::to_string(earlier.size()) + " vs more"; });
    check(earlier[i] == now, "buffer length changed a field:", [&] {
      return "field " + std::to_string(i) + ": " + describe(earlier[i]) + " vs " + describe(now);
    });
  }

  FakePlatform& platform_;
  ChannelList& channels_;
  std::size_t file_size_;
  RefillChecker refills_;
  const sundial::InputBuffer* input_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = split_input(data, size);
  check_number_syntax(input.file);
  Machine machine(input.file);
  const auto first = Pass(machine, input.first_length).read_all(input.types, nullptr);
  Pass(machine, input.second_length).read_all(input.types, &first);
  return 0;
}
