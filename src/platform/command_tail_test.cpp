#include "platform/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sundial {
namespace {

struct TailCase {
  const char* name;
  std::string tail;
  std::string text;
  std::string command;  // as the interpreter carried out in process reads it
  std::vector<std::string> arguments;  // as a started interpreter is given them
};

std::span<const std::uint8_t> bytes_of(const std::string& tail) {
  return {reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()};
}

// The run's own tails, then what another caller or a damaged count may
// hand over: every platform must read one tail alike.
const TailCase kTails[] = {
    {"RunsOwnTail", "\x0A/C KILLOLD\r", "/C KILLOLD", "KILLOLD", {"/C", "KILLOLD"}},
    {"CommandWithBlanks", "\x13/C COPY A.TPL B.SCR\r", "/C COPY A.TPL B.SCR", "COPY A.TPL B.SCR",
     {"/C", "COPY A.TPL B.SCR"}},
    {"EmptyTail", std::string("\0\r", 2), "", "", {}},
    {"NoBytesAtAll", "", "", "", {}},
    {"CountPastTheBytes", "\x40/C MAKENEW", "/C MAKENEW", "MAKENEW", {"/C", "MAKENEW"}},
    {"LowerCaseSwitchAndBlanks", "\x0D  /c  MAKENEW\r", "  /c  MAKENEW", "MAKENEW", {"/c", "MAKENEW"}},
    {"NoSwitch", "\x06" "A  B C\r", "A  B C", "A  B C", {"A", "B", "C"}},
};

class Tail : public testing::TestWithParam<TailCase> {};

TEST_P(Tail, IsReadAlikeByEveryPlatform) {
  const TailCase& c = GetParam();
  EXPECT_EQ(command_tail_text(bytes_of(c.tail)), c.text);
  EXPECT_EQ(command_of_tail(bytes_of(c.tail)), c.command);
  EXPECT_EQ(command_tail_arguments(bytes_of(c.tail)), c.arguments);
}

INSTANTIATE_TEST_SUITE_P(Tails, Tail, testing::ValuesIn(kTails),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sundial
