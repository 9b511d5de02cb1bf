/*
 * Checks how text and number fields are cut out of a file opened for input, over a fake platform
 * that supplies the file and records the calls. read_fields reads one field per requested kind and
 * turns each value or error into a string, so whole sequences compare as lists. The later tests
 * use the channel directly, to see the seeks and reads behind a refill, channels that cannot be
 * read and a refill that fails.
 */
#include "services/field_reader.h"

#include <gtest/gtest.h>

#include <variant>

#include "platform/fake_platform.h"
#include "services/error_of.h"

namespace sundial {
namespace {

using Field = std::variant<std::string, float>;
constexpr bool kText = true;
constexpr bool kNumber = false;

// Reads the file as the given sequence of field kinds; a read that fails
// gives "error N" and the reading goes on, as the channel stays open.
std::vector<std::string> read_fields(const std::string& file, const std::vector<bool>& kinds,
                                     int buffer_length = 128) {
  FakePlatform platform;
  platform.add_file("SUNDIAL.CFG", file);
  ChannelList channels(platform);
  channels.open_channel(3, "SUNDIAL.CFG", ChannelMode::kInput, buffer_length);
  std::vector<std::string> fields;
  for (bool text : kinds) {
    // The try stands inside the loop, so a failed read fills its own place in the list and the
    // next read still runs; the "mark stays" case needs this to see three errors in a row.
    try {
      if (text) fields.push_back(read_text_field(channels, 3));
      else fields.push_back(std::to_string(read_number_field(channels, 3)));
    } catch (const RunError& e) {
      fields.push_back("error " + std::to_string(e.number()));
    }
  }
  return fields;
}

// std::to_string writes six decimals, so n(15) is "15.000000" and a number field cannot pass for a
// text field that holds "15".
std::string n(float value) { return std::to_string(value); }

// kinds and expected run in step, as each read adds exactly one string.
struct FieldCase {
  const char* name;
  std::string file;
  std::vector<bool> kinds;
  std::vector<std::string> expected;
};

TEST(FieldReader, Cases) {
  // In "tab before a quote" the tab comes first, so the quote counts as ordinary text and the
  // comma inside splits the field. A blank ends a number but not a text, so "10 20" gives 10 and
  // then "20". Literals are split after \x1a where b or c follows, as a hex digit would be taken
  // into the escape.
  const std::vector<FieldCase> cases = {
      {"CR LF lines", "alpha\r\nbeta\r\n", {kText, kText, kText}, {"alpha", "beta", "error 62"}},
      {"CR alone", "alpha\rbeta\r", {kText, kText}, {"alpha", "beta"}},
      {"LF alone runs on", "alpha\nbeta\n", {kText, kText}, {"alphabeta", "error 62"}},
      {"LF alone numbers", "12\n34\n", {kNumber}, {n(1234)}},
      {"comma splits", "Good morning, friend\r\n", {kText, kText}, {"Good morning", "friend"}},
      {"quotes keep the comma", "\"Good morning, friend\"\r\nnext", {kText, kText},
       {"Good morning, friend", "next"}},
      {"bytes after the quote", "\"abc\" def\r\n", {kText, kText}, {"abc", "def"}},
      {"comma right after the quote", "\"a\",b\r\n", {kText, kText}, {"a", "b"}},
      {"tab after the quote", "\"abc\"\t,def", {kText, kText}, {"abc", "def"}},
      {"unclosed quote", "\"abc\r\ndef", {kText, kText}, {"abc\r\ndef", "error 62"}},
      {"empty line", "\r\nx\r\n", {kText, kText}, {"", "x"}},
      {"blank line as number", "   \r\n7", {kNumber, kNumber}, {n(0), n(7)}},
      {"two commas", "a,,b", {kText, kText, kText}, {"a", "", "b"}},
      {"comma at line end", "a,\r\nb", {kText, kText, kText}, {"a", "", "b"}},
      {"blanks before go, after stay", "   hello  \r\n", {kText}, {"hello  "}},
      {"tab inside dropped", "a\tb\r\n", {kText}, {"ab"}},
      {"tab before a quote", "\t\"a,b\"", {kText, kText}, {"\"a", "b\""}},
      {"mark ends a text", "ab\x1a" "cd", {kText, kText}, {"ab", "error 62"}},
      // The mark is not consumed: every later read fails the same way.
      {"mark stays", "ab\x1a" "cd", {kText, kText, kNumber, kText},
       {"ab", "error 62", "error 62", "error 62"}},
      {"mark inside quotes", "\"a\x1a" "b\"", {kText}, {"a\x1a" "b"}},
      {"empty file", "", {kText}, {"error 62"}},
      {"empty file number", "", {kNumber}, {"error 62"}},
      {"three fields read four times", "a\r\nb\r\nc\r\n", {kText, kText, kText, kText},
       {"a", "b", "c", "error 62"}},
      {"quoted number", "\"10\"\r\n", {kNumber}, {n(0)}},
      {"numbers on one line", "1 2\r\n", {kNumber, kNumber}, {n(1), n(2)}},
      {"numbers with a comma", "1,5", {kNumber, kNumber}, {n(1), n(5)}},
      {"blanks before numbers", "  10\r\n 20\r\n", {kNumber, kNumber}, {n(10), n(20)}},
      {"number 10 20 then text", "10 20\r\nx", {kNumber, kText}, {n(10), "20"}},
      {"no line end at the end", "a\r\nb", {kText, kText}, {"a", "b"}},
      {"mark after the last line", "a\r\n\x1a", {kText, kText}, {"a", "error 62"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_fields(c.file, c.kinds), c.expected) << c.name;
}

TEST(FieldReader, ANumberFieldTakesAt255Bytes) {
  // The text is 300 bytes: the number takes "0." and 253 ones, and the 45 ones left over are the
  // next field.
  const std::string digits = "0." + std::string(298, '1');
  const auto fields = read_fields(digits, {kNumber, kText});
  EXPECT_EQ(fields[0], n(0.11111111f));
  EXPECT_EQ(fields[1], std::string(45, '1'));
}

TEST(FieldReader, BuffersOfAnyLengthReadTheSame) {
  const std::string file = "First line\r\n\"Hello, night owl\"\r\n15\r\nWELCOME.SCR\r\n";
  const std::vector<bool> kinds = {kText, kText, kNumber, kText, kText};
  const auto expected = read_fields(file, kinds);
  EXPECT_EQ(expected, (std::vector<std::string>{"First line", "Hello, night owl", n(15),
                                                "WELCOME.SCR", "error 62"}));
  // The file is 49 bytes, so 64 holds it whole, as the default 128 does, while 1 puts a refill
  // between CR and LF and right after the closing quote.
  for (int length : {1, 2, 3, 7, 64}) EXPECT_EQ(read_fields(file, kinds, length), expected);
}

TEST(FieldReader, ATextLongerThanTheLimitIsErrorFifteen) {
  EXPECT_EQ(read_fields(std::string(32750, 'a') + "\r\n", {kText})[0].size(), 32750u);
  // Without a line end the length alone causes the error, one byte past the longest text.
  EXPECT_EQ(read_fields(std::string(32751, 'a'), {kText}),
            std::vector<std::string>{"error 15"});
}

TEST(FieldReader, EachRefillIsOneSeekAndOneRead) {
  FakePlatform platform;
  // Offsets 0 to 9 are the first text, 10 the comma, 11 to 13 the second. A buffer of 4 gets
  // "abcd", "efgh", "ij,k", "lm" and then an empty read, which ends the last field.
  platform.add_file("F", "abcdefghij,klm");
  ChannelList channels(platform);
  channels.open_channel(3, "F", ChannelMode::kInput, 4);
  EXPECT_EQ(read_text_field(channels, 3), "abcdefghij");
  EXPECT_EQ(read_text_field(channels, 3), "klm");
  EXPECT_EQ(platform.call_kinds(),
            (std::vector<std::string>{"open", "device_info", "seek", "read", "seek", "read", "seek",
                                      "read", "seek", "read", "seek", "read"}));
  // Each refill starts at the first byte not yet taken, on the opened file.
  std::vector<std::int64_t> offsets;
  const FileHandle handle = platform.calls()[1].handle;
  for (const auto& call : platform.calls()) {
    if (call.kind == FakePlatform::CallKind::kSeek) offsets.push_back(call.amount);
    if (call.kind == FakePlatform::CallKind::kRead) {
      EXPECT_EQ(call.amount, 4);
    }
    if (call.kind != FakePlatform::CallKind::kOpen) {
      EXPECT_EQ(call.handle, handle);
    }
  }
  // The last step is 2 and not 4, because the read at 12 found only "lm": the position moves by
  // the bytes received, not by the length asked for.
  EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 4, 8, 12, 14}));
}

TEST(FieldReader, WrongChannels) {
  FakePlatform platform;
  ChannelList channels(platform);
  channels.open_channel(1, "OUT", ChannelMode::kAppend, 128);
  for (ChannelNumber number : {ChannelNumber(1), ChannelNumber(3)}) {
    // Channel 1 is open, but for appending, which is error 54; channel 3 was never opened, which
    // is error 52.
    const int expected = number == 1 ? 54 : 52;
    EXPECT_EQ(error_of([&] { read_text_field(channels, number); }), expected);
    EXPECT_EQ(error_of([&] { read_number_field(channels, number); }), expected);
  }
}

// The first refill is the second seek and the second read of the file.
TEST(FieldReader, AFailedRefillIsRaisedAndTheChannelStaysOpen) {
  const struct {
    const char* kind;
    DosError code;
    int error;
  } cases[] = {{"seek", dos::kDriveNotReady, 71}, {"read", dos::kReadFault, 72}};
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.add_file("F", "abcdefgh");
    ChannelList channels(platform);
    // The text is 8 bytes and the buffer 4, so the field cannot end without a refill and the
    // failure comes in the middle of it.
    channels.open_channel(3, "F", ChannelMode::kInput, 4);
    platform.fail_call_of_kind(c.kind, c.code, 2);
    EXPECT_EQ(error_of([&] { read_text_field(channels, 3); }), c.error) << c.kind;
    EXPECT_TRUE(channels.is_open(3)) << c.kind;
  }
}

}  // namespace
}  // namespace sundial
