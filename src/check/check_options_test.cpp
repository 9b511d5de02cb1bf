/*
 * Drives parse_check_command_line, and parse_clock on its own, with words as a user would type
 * them, and compares the fields or the complaint that come back. The tests go from the clock's
 * forms and the spellings of the options to which of help, version and a fault wins, then to the
 * wording of the complaints.
 */
#include "check/check_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace sundial {
namespace {

// Takes a vector so that a test can write the words in braces, which a std::span is not made from.
// dos_switches stays at the build's default, so the tests that need "/?" call the parser directly.
CheckCommandLine parse(std::vector<std::string> arguments) {
  return parse_check_command_line(arguments);
}

TEST(CheckOptions, ClockTakesHoursMinutesAndOptionalSecondsAndHundredths) {
  struct Case {
    std::string_view text;
    std::optional<TimeOfDay> time;
  };
  // The digits after the point are a decimal fraction: ".5" is 50 hundredths and ".05" is 5. The
  // hour may have one digit, minutes need two, and a fraction needs seconds before it, so
  // "12:30.5" is refused.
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
    // ASSERT and not EXPECT: the lines below read both optionals, so the test must stop when only
    // one of them holds a time.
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
  // The last one given wins, even when it names the default.
  EXPECT_EQ(parse({"--color=always", "--color=auto"}).colour, ColourWhen::kAuto);
  EXPECT_EQ(parse({"-h"}).action, CheckAction::kHelp);
  EXPECT_EQ(parse({"--hel"}).action, CheckAction::kHelp);
  EXPECT_EQ(parse({"--colour=never"}).colour, ColourWhen::kNever);
  // A prefix of both "--color" and "--colour"; with no WHEN it means always.
  EXPECT_EQ(parse({"--col"}).colour, ColourWhen::kAlways);
  EXPECT_EQ(parse({"-C", "/srv/bbs"}).directory, "/srv/bbs");
  // Short options may share a dash: q takes no value, so C can follow, and the rest of the word is
  // its directory.
  EXPECT_EQ(parse({"-qC/srv/bbs"}).directory, "/srv/bbs");
  EXPECT_EQ(parse({"--directory=/srv/bbs"}).directory, "/srv/bbs");
  EXPECT_TRUE(parse({"-q"}).quiet);
  EXPECT_TRUE(parse({"--qu"}).quiet);
  EXPECT_FALSE(parse({}).quiet);
}

// As GNU tools do: --help and --version act where they stand.
TEST(CheckOptions, HelpAndVersionActWhereTheyStand) {
  EXPECT_EQ(parse({"--version", "--bogus"}).action, CheckAction::kVersion);
  EXPECT_EQ(parse({"-h", "STRAY"}).action, CheckAction::kHelp);
  EXPECT_EQ(parse({"--bogus", "--version"}).action, CheckAction::kUsageError);
  // The bad time stands first, so it is met before the help.
  EXPECT_EQ(parse({"--at=99:00", "--help"}).action, CheckAction::kUsageError);
}

// On Windows "/?" asks for help wherever it stands; elsewhere, and after
// "--", it is an argument, which the check refuses.
TEST(CheckOptions, SlashQuestionMarkAsksForHelpOnWindows) {
  // dos_switches is given in each row, so the rules of both platforms are tested on any build.
  const struct {
    std::vector<std::string> arguments;
    bool dos_switches;
    CheckAction expected;
  } cases[] = {
      {{"/?"}, true, CheckAction::kHelp},
      {{"--at=99:00", "/?"}, true, CheckAction::kHelp},
      {{"/?"}, false, CheckAction::kUsageError},
      {{"--", "/?"}, true, CheckAction::kUsageError},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_check_command_line(c.arguments, c.dos_switches).action, c.expected)
        << c.arguments.back() << " " << c.dos_switches;
}

// One line that names what is wrong; the caller exits with status 2.
TEST(CheckOptions, BadArgumentsAreNamed) {
  // The complaint quotes a long option as it was spelled, "--color" or "--colour", and shows a
  // control byte as hex so that the terminal does not act on it.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--frobnicate"}, "sundial-check: unrecognized option '--frobnicate'"},
      {{"-x"}, "sundial-check: invalid option -- 'x'"},
      {{"SUNDIAL.CFG"}, "sundial-check: unexpected argument 'SUNDIAL.CFG'"},
      {{"--", "--help"}, "sundial-check: unexpected argument '--help'"},
      {{"--at"}, "sundial-check: option '--at' requires an argument"},
      {{"--at=25:00"}, "sundial-check: invalid time '25:00' for '--at' (HH:MM[:SS[.hh]])"},
      {{"--color=sometimes"},
       "sundial-check: invalid argument 'sometimes' for '--color' (auto, always or never)"},
      {{"--colour=sometimes"},
       "sundial-check: invalid argument 'sometimes' for '--colour' (auto, always or never)"},
      {{"-C"}, "sundial-check: option requires an argument -- 'C'"},
      {{"--quiet=yes"}, "sundial-check: option '--quiet' doesn't allow an argument"},
      {{"--\x1b[2J"}, "sundial-check: unrecognized option '--<1B>[2J'"},
  };
  for (const auto& [arguments, complaint] : cases) {
    const CheckCommandLine line = parse(arguments);
    EXPECT_EQ(line.action, CheckAction::kUsageError) << complaint;
    EXPECT_EQ(line.complaint, complaint);
  }
}

}  // namespace
}  // namespace sundial
