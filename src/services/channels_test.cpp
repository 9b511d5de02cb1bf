/*
 * Runs ChannelList against FakePlatform, which records the calls made to it and can be told to
 * fail one. The tests look at the file contents left behind, the kinds, counts and amounts of the
 * calls, the error numbers raised and whether the channel is still open. Tests on the fixture's
 * own pair of platform and list start with a new one each time; several that loop over cases build
 * a pair per case, so that the calls and failures of one do not reach the next.
 */
#include "services/channels.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "services/error_of.h"

namespace sundial {
namespace {

class ChannelsTest : public ::testing::Test {
 protected:
  // Channel 1 must be free before this, and is free again after it. The buffer length has no
  // effect here, as open_channel looks at it for input channels.
  void append_line(std::string_view file, std::string_view text) {
    channels_.open_channel(1, file, ChannelMode::kAppend, 128);
    channels_.write_text(1, text);
    channels_.end_line(1);
    channels_.close_channel(1);
  }
  // Must stay declared before channels_, which holds a reference to it: members are built in this
  // order and destroyed in the reverse.
  FakePlatform platform_;
  ChannelList channels_{platform_};
};

struct AppendCase {
  const char* name;
  // Empty means that no file is there at all, not a file of no bytes.
  std::string before;
  std::string after;
};

TEST_F(ChannelsTest, AppendPositionIsTheFirstEndOfFileMarkAmongTheLast256Bytes) {
  // These 258 bytes put the start of the search at offset 2, just past the mark at offset 1, so
  // the text goes to the end. The last case has one x fewer: its search starts at offset 1 and
  // finds the mark.
  const std::string far_mark = "a\x1a" + std::string(256, 'x');
  // Writing at the mark overwrites and does not cut. In the case with bytes after the mark, X, CR
  // and LF land at offset 3 over the mark, d and e, and fghij stays. The literals are split after
  // the mark because c and d are hexadecimal digits and would join the escape.
  const std::vector<AppendCase> cases = {
      {"no file", "", "X\r\n"},
      {"no mark", "abc", "abcX\r\n"},
      {"mark at the end", "abc\x1a", "abcX\r\n"},
      {"mark with bytes after it", "abc\x1a" "defghij", "abcX\r\nfghij"},
      {"two marks", std::string("ab\x1a" "c\x1a", 5), "abX\r\n"},
      {"mark 257 bytes before the end", far_mark, far_mark + "X\r\n"},
      {"mark exactly 256 bytes before the end", "a\x1a" + std::string(255, 'x'),
       "aX\r\n" + std::string(253, 'x')},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    ChannelList channels(platform);
    if (!c.before.empty()) platform.add_file("F.TXT", c.before);
    channels.open_channel(1, "f.txt", ChannelMode::kAppend, 128);
    channels.write_text(1, "X");
    channels.end_line(1);
    channels.close_channel(1);
    EXPECT_EQ(platform.contents("F.TXT"), c.after) << c.name;
    // The rule for showing a run's screen beforehand is the opening's own.
    std::string predicted = c.before;
    // Replacing 3 bytes acts as the write does: bytes that are there are overwritten, and near the
    // end the string grows. For abc the position is 3, so nothing is replaced and the line is
    // added.
    predicted.replace(append_position(c.before), 3, "X\r\n");
    EXPECT_EQ(predicted, c.after) << c.name;
  }
}

TEST_F(ChannelsTest, AppendReadsOneBytePerCallFromTheLast256) {
  platform_.add_file("F.TXT", std::string(1000, 'x'));
  channels_.open_channel(1, "F.TXT", ChannelMode::kAppend, 128);
  EXPECT_EQ(platform_.count_calls("read"), 257);  // 256 bytes and the end
  std::vector<std::pair<std::int64_t, SeekOrigin>> seeks;
  for (const auto& call : platform_.calls())
    if (call.kind == FakePlatform::CallKind::kSeek) seeks.emplace_back(call.amount, call.origin);
  // The seek to the end gives the size, 1000; the search starts at 1000 - 256 = 744; with no mark
  // found, the position is set to the size.
  const std::vector<std::pair<std::int64_t, SeekOrigin>> expected = {
      {0, SeekOrigin::kEnd}, {744, SeekOrigin::kStart}, {1000, SeekOrigin::kStart}};
  EXPECT_EQ(seeks, expected);
}

// Deliberate change: one open-or-create call, where a look followed by a
// creation let another process's file be cut or lost in between.
TEST_F(ChannelsTest, AnAppendOpeningAsksTheSystemOnceAndNeverCutsTheFile) {
  for (const bool existing : {false, true}) {
    FakePlatform platform;
    ChannelList channels(platform);
    if (existing) platform.add_file("F.TXT", "kept\r\n");
    channels.open_channel(1, "F.TXT", ChannelMode::kAppend, 128);
    channels.close_channel(1);
    EXPECT_EQ(platform.call_kinds().front(), "open_or_create") << existing;
    EXPECT_EQ(platform.count_calls("open_or_create"), 1) << existing;
    EXPECT_EQ(platform.count_calls("open") + platform.count_calls("create"), 0) << existing;
    // Nothing was written, so this shows what the opening alone did to the file.
    EXPECT_EQ(platform.contents("F.TXT"), existing ? "kept\r\n" : "") << existing;
  }
}

TEST_F(ChannelsTest, OneWriteCallPerTextAndPerLineEndNoneForAnEmptyText) {
  channels_.open_channel(1, "F.TXT", ChannelMode::kAppend, 128);
  channels_.write_text(1, std::string("tab\there\x1a\r\n", 11));
  channels_.end_line(1);
  channels_.write_text(1, "");
  channels_.end_line(1);
  // One write for the text and one for each of the two line ends. write_text returns on the empty
  // text before it reaches the system.
  EXPECT_EQ(platform_.count_calls("write"), 3);
  // The text's own 1Ah and CR LF arrive unchanged: 11 bytes of text and twice 2 for the line ends
  // make 15.
  EXPECT_EQ(platform_.contents("F.TXT"), std::string("tab\there\x1a\r\n\r\n\r\n", 15));
}

TEST_F(ChannelsTest, NamesAreRaisedToUpperCaseAndCutTo255Bytes) {
  append_line("killold.bat", "X");
  // Opening is the first thing that reaches the system, so this call holds the name as
  // prepare_file_name left it.
  const auto& opening = platform_.calls().front();
  EXPECT_EQ(platform_.kind_name(opening), "open_or_create");
  EXPECT_EQ(platform_.name_of(opening), "KILLOLD.BAT");
  EXPECT_EQ(platform_.list("C:"), std::vector<std::string>{"KILLOLD.BAT"});
  const std::string long_name(300, 'a');
  append_line(long_name, "X");
  EXPECT_TRUE(platform_.exists(std::string(255, 'A')));
}

// The cases share one list and channel number, so each failed opening must give the number back.
// If it did not, a later case that passes the checks of name and buffer length would end with 55.
TEST_F(ChannelsTest, OpeningErrors) {
  platform_.add_file("RO.TXT", "x", attr::kReadOnly);
  platform_.add_file("IN.TXT", "x");
  struct Case {
    const char* name;
    std::function<void()> action;
    int error;
  };
  // Errors 64 and 5 are raised before a channel is added to the list. The others come after that
  // and go through release, which takes the channel out again.
  const std::vector<Case> cases = {
      {"empty name", [&] { channels_.open_channel(1, "", ChannelMode::kAppend, 128); }, 64},
      {"wildcard", [&] { channels_.open_channel(1, "A*.TXT", ChannelMode::kAppend, 128); }, 64},
      {"question mark", [&] { channels_.open_channel(1, "A?", ChannelMode::kInput, 128); }, 64},
      {"read-only", [&] { channels_.open_channel(1, "RO.TXT", ChannelMode::kAppend, 128); }, 75},
      {"missing directory",
       [&] { channels_.open_channel(1, "C:\\NONE\\X.TXT", ChannelMode::kAppend, 128); }, 76},
      {"device in a missing directory", [&] { channels_.open_channel(1, "C:\\SUB\\NUL.TXT", ChannelMode::kAppend, 128); },
       76},
      {"device here", [&] { channels_.open_channel(1, "NUL", ChannelMode::kAppend, 128); }, 54},
      {"missing input", [&] { channels_.open_channel(1, "NONE", ChannelMode::kInput, 128); }, 53},
      {"no buffer", [&] { channels_.open_channel(1, "IN.TXT", ChannelMode::kInput, 0); }, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.action), c.error) << c.name;
    EXPECT_FALSE(channels_.is_open(1)) << c.name;
  }
  // NUL here gets its handle before it is found to be a device, so this would fail if release left
  // that handle open.
  EXPECT_EQ(platform_.open_handles(), 0);
}

TEST_F(ChannelsTest, ANumberOpenAlreadyIsRefusedAndLeftAsItWas) {
  channels_.open_channel(1, "A.TXT", ChannelMode::kAppend, 128);
  // open_channel looks for the number before it adds a channel and outside its try block. The
  // refusal therefore neither adds a second entry with this number nor releases the first one.
  EXPECT_EQ(error_of([&] { channels_.open_channel(1, "B.TXT", ChannelMode::kAppend, 128); }), 55);
  channels_.write_text(1, "still A");
  EXPECT_EQ(platform_.contents("A.TXT"), "still A");
  EXPECT_FALSE(platform_.exists("B.TXT"));
}

// write_text looks for the channel, then returns on an empty text, then checks the mode. So an
// empty text raises 52 on a number that is not open, but nothing on an input channel. end_line has
// no such return and raises 54 there.
TEST_F(ChannelsTest, ChannelErrors) {
  platform_.add_file("IN.TXT", "x");
  channels_.open_channel(3, "IN.TXT", ChannelMode::kInput, 128);
  EXPECT_EQ(error_of([&] { channels_.write_text(9, "x"); }), 52);
  EXPECT_EQ(error_of([&] { channels_.write_text(9, ""); }), 52);
  EXPECT_EQ(error_of([&] { channels_.end_line(9); }), 52);
  EXPECT_EQ(error_of([&] { channels_.write_text(3, "x"); }), 54);
  EXPECT_EQ(error_of([&] { channels_.write_text(3, ""); }), 0);
  EXPECT_EQ(error_of([&] { channels_.end_line(3); }), 54);
  EXPECT_EQ(error_of([&] { channels_.close_channel(9); }), 0);
}

TEST_F(ChannelsTest, AShortWriteIsDiskFullAndKeepsWhatWasWritten) {
  channels_.open_channel(1, "F.TXT", ChannelMode::kAppend, 128);
  platform_.set_free_space(4);
  EXPECT_EQ(error_of([&] { channels_.write_text(1, "abcdef"); }), 61);
  // A number is given back after a failed opening, not after a failed write, so the caller still
  // has to close this channel.
  EXPECT_TRUE(channels_.is_open(1));
  EXPECT_EQ(platform_.contents("F.TXT"), "abcd");
  // The four bytes written used up the free space, so the line end fails as well.
  EXPECT_EQ(error_of([&] { channels_.end_line(1); }), 61);
}

// A settings file past 4 GiB: the reader has taken every byte the
// channel's 32-bit positions reach (a fixture that stands for the first
// 4 GiB of such a file, with the buffer placed at their end).
class InputAtThePositionLimit : public ChannelsTest {
 protected:
  // 256 bytes before 4 GiB: FFFFFF00h + 100h is 2 to the power 32, one more than the highest
  // 32-bit position.
  static constexpr std::uint32_t kLastBlock = 0xFFFFFF00;

  // Places the buffer by hand over a file of six bytes. The next byte to read is at buffer_start +
  // taken, and filled equal to next means that the block is used up, as it is when a refill is
  // due.
  Channel& input_after(std::uint32_t buffer_start, std::size_t taken) {
    platform_.add_file("BIG.CFG", "Text\r\n");
    channels_.open_channel(1, "BIG.CFG", ChannelMode::kInput, 256);
    Channel& channel = channels_.input_channel(1);
    channel.input.buffer_start = buffer_start;
    channel.input.filled = channel.input.next = taken;
    return channel;
  }
  // The amount of a read call is the room it was given, not what was delivered; that is why a
  // six-byte file can serve to check lengths near 4 GiB.
  std::vector<std::int64_t> read_lengths() const {
    std::vector<std::int64_t> lengths;
    for (const auto& call : platform_.calls())
      if (call.kind == FakePlatform::CallKind::kRead) lengths.push_back(call.amount);
    return lengths;
  }
};

// Deliberate change: the position wrapped round to the start of the file,
// and a reader that was passing over blanks went round it for ever.
TEST_F(InputAtThePositionLimit, ReadingOnIsReadingPastTheEnd) {
  Channel& channel = input_after(kLastBlock, 0x100);
  // Drops the calls of the opening, which has read a first block that would be counted below.
  platform_.forget_calls();
  EXPECT_EQ(error_of([&] { refill_input_buffer(platform_, channel); }), 62);
  EXPECT_EQ(platform_.count_calls("read"), 0) << "nothing read from the start again";
  EXPECT_TRUE(channels_.is_open(1));
}

// The block that reaches the limit is read only up to it: no byte past
// 4 GiB is ever taken for the settings.
TEST_F(InputAtThePositionLimit, TheLastBlockEndsAtTheLimit) {
  // The next block starts at FFFFFF80h, which leaves 80h bytes to the limit, less than the 256 the
  // buffer has room for.
  Channel& channel = input_after(kLastBlock + 0x80, 0);
  platform_.forget_calls();
  refill_input_buffer(platform_, channel);
  EXPECT_EQ(read_lengths(), std::vector<std::int64_t>{0x80});
  // The small file has no bytes at this position, so the 80h are marked as delivered and taken by
  // hand. The next block would then start at the limit itself.
  channel.input.filled = channel.input.next = 0x80;
  EXPECT_EQ(error_of([&] { refill_input_buffer(platform_, channel); }), 62);
}

// Opening F.TXT for appending and writing one text to it.
void open_and_write(ChannelList& channels) {
  channels.open_channel(1, "F.TXT", ChannelMode::kAppend, 128);
  channels.write_text(1, "x");
}

TEST_F(ChannelsTest, FailuresOfTheOperatingSystemCarryTheirNumbers) {
  struct Case {
    const char* call;
    DosError code;
    int error;
  };
  // The calls stand in the order in which open_and_write makes them. The read is the one that
  // looks for an end-of-file mark; it is made even for a file just created, where it finds the end
  // at once.
  const std::vector<Case> cases = {
      {"open_or_create", dos::kTooManyOpenFiles, 67}, {"open_or_create", dos::kSharingViolation, 70},
      {"device_info", dos::kInvalidHandle, 51},       {"seek", 25, 72},
      {"read", dos::kReadFault, 72},                  {"write", dos::kWriteProtected, 70},
      {"write", 0x50, 75}};
  for (const auto& c : cases) {
    FakePlatform platform;
    ChannelList channels(platform);
    platform.fail_call_of_kind(c.call, c.code);
    EXPECT_EQ(error_of([&] { open_and_write(channels); }), c.error) << c.call << " code " << c.code;
    // The other calls fail inside open_channel, which releases the number. The write comes after
    // the opening has succeeded, so its failure leaves the channel open.
    EXPECT_EQ(channels.is_open(1), std::string_view(c.call) == "write") << c.call;
  }
}

// A name that led elsewhere at its opening than when it was checked ends
// the run with 75 and names the file, so the operator learns why.
TEST_F(ChannelsTest, ANameThatChangedWhileItWasOpenedIsNamedInTheCause) {
  for (const char* call : {"open_or_create", "open"}) {
    FakePlatform platform;
    platform.add_file("F.TXT", "x");
    ChannelList channels(platform);
    platform.fail_call_of_kind(call, dos::kNameChanged);
    // The mode decides which call opens the file, so it has to match the call that was told to
    // fail.
    const ChannelMode mode =
        std::string_view(call) == "open" ? ChannelMode::kInput : ChannelMode::kAppend;
    try {
      channels.open_channel(1, "F.TXT", mode, 128);
      ADD_FAILURE() << call << " raised nothing";
    } catch (const RunError& raised) {
      EXPECT_EQ(raised.number(), 75) << call;
      EXPECT_TRUE(raised.cause().starts_with("F.TXT changed while it was being opened"))
          << raised.cause();
    }
    EXPECT_FALSE(channels.is_open(1)) << call;
  }
}

TEST_F(ChannelsTest, ADeviceConditionDuringAWriteIsRaisedWithoutAPrompt) {
  // A trial run on a platform of its own finds which call is the write. The number holds for
  // platform_ because the same steps are run there from the same empty start.
  FakePlatform probe;
  ChannelList probe_channels(probe);
  open_and_write(probe_channels);
  platform_.raise_critical_at_call(probe.fallible_call_of_kind("write"), dos::kDriveNotReady);
  EXPECT_EQ(error_of([&] { open_and_write(channels_); }), 71);
}

TEST_F(ChannelsTest, CloseAllClosesNewestFirstAndStopsAtTheFirstFailure) {
  const auto open_three = [](ChannelList& channels) {
    channels.open_channel(1, "A.TXT", ChannelMode::kAppend, 128);
    channels.open_channel(2, "B.TXT", ChannelMode::kAppend, 128);
    channels.open_channel(4, "C.TXT", ChannelMode::kAppend, 128);
  };
  open_three(channels_);
  // The second close is that of B, as C was opened last and goes first. close_channel takes a
  // channel off the list before it closes the handle, so B is no longer open although its close
  // failed, and A is not reached.
  platform_.fail_call_of_kind("close", dos::kInvalidHandle, 2);
  channels_.close_all_channels();
  EXPECT_FALSE(channels_.is_open(4));
  EXPECT_FALSE(channels_.is_open(2));
  EXPECT_TRUE(channels_.is_open(1));
  EXPECT_EQ(platform_.count_calls("close"), 2);
}

}  // namespace
}  // namespace sundial
