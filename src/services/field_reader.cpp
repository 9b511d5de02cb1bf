/*
 * Reads comma- or line-separated fields from an input channel, one byte at a time. A read first
 * passes leading blanks, then gathers bytes up to the field's end and takes the separator with it,
 * so that the next read starts at the next field. The position lives in the channel's buffer, not
 * in the cursor, and so carries over between calls.
 */
#include "services/field_reader.h"

#include <optional>

#include "services/number_syntax.h"
#include "services/run_error.h"
#include "services/text.h"

namespace sundial {
namespace {

constexpr char kBlank = ' ';
constexpr char kTab = '\t';
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kComma = ',';
constexpr char kQuote = '"';
constexpr std::size_t kNumberWorkArea = 255;

// The file as one byte at a time, through the channel's buffer.
class FieldCursor {
 public:
  FieldCursor(Platform& platform, Channel& channel) : platform_(platform), channel_(channel) {}

  std::optional<char> current() {
    InputBuffer& input = channel_.input;
    // Refills only when the buffer is used up; if it is still empty after that, the file has
    // ended.
    if (input.next >= input.filled) refill_input_buffer(platform_, channel_);
    if (input.filled == 0) return std::nullopt;
    return static_cast<char>(input.bytes[input.next]);
  }
  // Call it only after current() has returned a byte, as it does not check the buffer's bounds.
  void consume() { ++channel_.input.next; }

  bool at(char byte) {
    const auto c = current();
    return c && *c == byte;
  }

 private:
  Platform& platform_;
  Channel& channel_;
};

void start_field(FieldCursor& cursor) {
  while (cursor.at(kBlank)) cursor.consume();
  // The end mark counts as the end of the file. A field that begins there is an error, while one
  // that has begun may end there.
  if (!cursor.current() || cursor.at(kEndOfFileMark)) raise_error(error::kReadPastEnd);
}

// Run from the byte that ended a field: takes at most one comma or one
// line end with it.
void skip_separator(FieldCursor& cursor) {
  if (cursor.at(kQuote)) cursor.consume();
  while (cursor.at(kBlank) || cursor.at(kTab) || cursor.at(kLineFeed)) cursor.consume();
  if (cursor.at(kComma)) {
    cursor.consume();
  } else if (cursor.at(kCarriageReturn)) {
    cursor.consume();
    // A line feed left behind would be the next field's first byte, hiding an opening quote from
    // read_text_field or the end of the file from start_field.
    if (cursor.at(kLineFeed)) cursor.consume();
  }
}

void append_byte(std::string& text, char byte) {
  if (text.size() >= kMaxTextLength) raise_error(error::kTextTooLong);
  text += byte;
}

// Commas, line ends and the end mark are ordinary bytes within the quotes. If the file ends before
// the closing quote, the text read so far is the result.
std::string read_quoted(FieldCursor& cursor) {
  std::string text;
  cursor.consume();
  for (auto c = cursor.current(); c; c = cursor.current()) {
    if (*c == kQuote) {
      skip_separator(cursor);
      break;
    }
    append_byte(text, *c);
    cursor.consume();
  }
  return text;
}

std::string read_unquoted(FieldCursor& cursor) {
  std::string text;
  for (auto c = cursor.current(); c; c = cursor.current()) {
    if (*c == kComma || *c == kCarriageReturn) {
      skip_separator(cursor);
      break;
    }
    // The mark is not consumed, so the next read meets it in start_field and raises the error.
    if (*c == kEndOfFileMark) break;
    if (*c != kLineFeed && *c != kTab) append_byte(text, *c);
    cursor.consume();
  }
  return text;
}

std::string gather_number(FieldCursor& cursor) {
  std::string gathered;
  for (auto c = cursor.current(); c; c = cursor.current()) {
    // A blank ends a number, though not an unquoted text: "12 34" is two numbers. At 255 gathered
    // bytes the field ends too, and the bytes that follow are left for the next read.
    if (gathered.size() == kNumberWorkArea || *c == kComma || *c == kBlank ||
        *c == kCarriageReturn) {
      skip_separator(cursor);
      break;
    }
    if (*c == kEndOfFileMark) break;
    if (*c != kTab && *c != kLineFeed) gathered += *c;
    cursor.consume();
  }
  return gathered;
}

}  // namespace

std::string read_text_field(ChannelList& channels, ChannelNumber number) {
  FieldCursor cursor(channels.platform(), channels.input_channel(number));
  start_field(cursor);
  return cursor.at(kQuote) ? read_quoted(cursor) : read_unquoted(cursor);
}

float read_number_field(ChannelList& channels, ChannelNumber number) {
  FieldCursor cursor(channels.platform(), channels.input_channel(number));
  start_field(cursor);
  return number_from_syntax(gather_number(cursor));
}

}  // namespace sundial
