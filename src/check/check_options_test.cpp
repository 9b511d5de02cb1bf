#include "check/check_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace sundial {
namespace {

CheckCommandLine parse(std::vector<std::string_view> arguments) {
  return parse_check_command_line(arguments);
}

TEST(CheckOptions, ClockTakesHoursMinutesAndOptionalSecondsAndHundredths) {
  struct Case {
    std::string_view text;
    std::optional<TimeOfDay> time;
  };
  const std::vector<Case> cases = {
      {"09:30", TimeOfDay{9, 30, 0, 0}},       {"9:30", TimeOfDay{9, 30, 0, 0}},
      {"23:59:59", TimeOfDay{23, 59, 59, 0}},  {"23:59:59.50", TimeOfDay{23, 59, 59, 50}},
      {"03:59:59.5", TimeOfDay{3, 59, 59, 50}}, {"00:00:00.05", TimeOfDay{0, 0, 0, 5}},
      {"24:00", std::nullopt},  {"12:60", std::nullopt},   {"12:30:60", std::nullopt},
      {"12", std::nullopt},     {"12:3", std::nullopt},    {"12:30:", std::nullopt},
      {"12:30.5", std::nullopt}, {"12:30:00.", std::nullopt}, {"12:30:00.123", std::nullopt},
      {"", std::nullopt},       {"ab:cd", std::nullopt},   {"12:30:00:00", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto time = parse_clock(c.text);
    ASSERT_EQ(time.has_value(), c.time.has_value()) << c.text;
    if (!time) continue;
    EXPECT_EQ(time->hour, c.time->hour) << c.text;
    EXPECT_EQ(time->minute, c.time->minute) << c.text;
    EXPECT_EQ(time->second, c.time->second) << c.text;
    EXPECT_EQ(time->hundredths, c.time->hundredths) << c.text;
  }
}

TEST(CheckOptions, OptionsAsGnuToolsSpellThem) {
  EXPECT_EQ(parse({}).action, CheckAction::kCheck);
  EXPECT_EQ(parse({"--help"}).action, CheckAction::kHelp);
  EXPECT_EQ(parse({"--at=07:00", "--version"}).action, CheckAction::kVersion);
  EXPECT_EQ(parse({"--at", "07:15"}).at->minute, 15);
  EXPECT_EQ(parse({"--at=07:15"}).at->hour, 7);
  EXPECT_EQ(parse({"--color"}).colour, ColourWhen::kAlways);
  EXPECT_EQ(parse({"--color=never"}).colour, ColourWhen::kNever);
  EXPECT_EQ(parse({"--color=always", "--color=auto"}).colour, ColourWhen::kAuto);
}

// One line that names what is wrong; the caller exits with status 2.
TEST(CheckOptions, BadArgumentsAreNamed) {
  const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
      {{"--frobnicate"}, "sundial-check: unrecognized option '--frobnicate'"},
      {{"-x"}, "sundial-check: invalid option -- 'x'"},
      {{"SUNDIAL.CFG"}, "sundial-check: unexpected argument 'SUNDIAL.CFG'"},
      {{"--", "--help"}, "sundial-check: unexpected argument '--help'"},
      {{"--at"}, "sundial-check: --at needs a time HH:MM[:SS[.hh]], not ''"},
      {{"--at=25:00"}, "sundial-check: --at needs a time HH:MM[:SS[.hh]], not '25:00'"},
      {{"--color=sometimes"},
       "sundial-check: --color takes auto, always or never, not 'sometimes'"},
  };
  for (const auto& [arguments, complaint] : cases) {
    const CheckCommandLine line = parse(arguments);
    EXPECT_EQ(line.action, CheckAction::kUsageError) << complaint;
    EXPECT_EQ(line.complaint, complaint);
  }
}

}  // namespace
}  // namespace sundial
