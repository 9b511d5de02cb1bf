/*
 * Runs the splitters over tables of input and expected output, one loop per table, printing the
 * input when a case fails. Whole results are compared, so an extra empty word, a lost blank or a
 * kept carriage return shows as a failure.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace sundial::shell {
namespace {

using Words = std::vector<std::string>;

// A run of mixed delimiters parts words once: " ,;, " gives no words at all, not empty ones.
TEST(SplitArguments, PartsAtBlanksTabsCommasAndSemicolons) {
  const struct {
    std::string_view tail;
    Words expected;
  } kCases[] = {
      {" A.TXT B.TXT", {"A.TXT", "B.TXT"}},
      {"  A,B;C\tD  ", {"A", "B", "C", "D"}},
      {" ,;, ", {}},
      {"", {}},
      {" C:\\NORVEL\\DISPLAY\\WELCOME.SCR", {"C:\\NORVEL\\DISPLAY\\WELCOME.SCR"}},
      {" /B A /Y", {"/B", "A", "/Y"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(split_arguments(c.tail), c.expected) << c.tail;
}

// The tail keeps its leading delimiters, so both blanks of "ECHO  two blanks" survive. The dot
// cuts only ECHO; "KILLOLD.BAT" stays whole.
TEST(SplitCommand, TakesTheWordAndKeepsTheRestAsWritten) {
  const struct {
    std::string_view line;
    std::string word;
    std::string tail;
  } kCases[] = {
      {"DEL X.TXT", "DEL", " X.TXT"},
      {"  copy\ta b", "copy", "\ta b"},
      {"ECHO  two blanks", "ECHO", "  two blanks"},
      {"ECHO.", "ECHO", "."},
      {"echo.text", "echo", ".text"},
      {"KILLOLD.BAT", "KILLOLD.BAT", ""},
      {"ECHO;x", "ECHO", ";x"},
      {" , ", "", ""},
  };
  for (const auto& c : kCases) {
    const CommandText command = split_command(c.line);
    EXPECT_EQ(command.word, c.word) << c.line;
    EXPECT_EQ(command.tail, c.tail) << c.line;
  }
}

// An empty line between two others is kept, but a final line feed adds none after it. The literal
// is split after 0x1A because the hex escape would otherwise take the B as another digit.
TEST(BatchLines, EndAtLineFeedsWithOrWithoutCarriageReturnAndAtEndOfFileByte) {
  const struct {
    std::string bytes;
    Words expected;
  } kCases[] = {
      {"DEL A\r\nDEL B\r\n", {"DEL A", "DEL B"}},
      {"DEL A\nDEL B", {"DEL A", "DEL B"}},
      {"A\r\n\r\nB\r\n", {"A", "", "B"}},
      {std::string("A\r\n\x1A" "B\r\n"), {"A"}},
      {std::string("A\x1A"), {"A"}},
      {"", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(batch_lines(c.bytes), c.expected) << c.bytes;
}

// A bare "/C" gives an empty command, which is not the same as nullopt, the result when the switch
// is absent or another one.
TEST(CommandFromArguments, TakesTheOneCommandAfterSlashC) {
  const struct {
    Words arguments;
    std::optional<std::string> expected;
  } kCases[] = {
      {{"/C", "KILLOLD"}, "KILLOLD"},
      {{"/c", "DEL C:\\X.TXT"}, "DEL C:\\X.TXT"},
      {{"/C", "COPY", "A", "B"}, "COPY A B"},
      {{"/CKILLOLD"}, "KILLOLD"},
      {{"/C"}, ""},
      {{}, std::nullopt},
      {{"KILLOLD"}, std::nullopt},
      {{"/K", "KILLOLD"}, std::nullopt},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(command_from_arguments(c.arguments), c.expected)
        << (c.arguments.empty() ? "" : c.arguments[0]);
}

}  // namespace
}  // namespace sundial::shell
