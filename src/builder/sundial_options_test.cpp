#include "builder/sundial_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace sundial {
namespace {

TEST(SundialOptions, HelpVersionAndUnknownOptionsAreActedOnOtherWordsLetThrough) {
  struct Case {
    std::vector<std::string> arguments;
    SundialAction action;
    bool dos_switches = false;
  };
  const Case cases[] = {
      {{}, SundialAction::kRun},
      {{"EVENT", "17", "/NODE:2"}, SundialAction::kRun},
      {{"-"}, SundialAction::kRun},
      {{"--", "--bogus", "--help"}, SundialAction::kRun},
      {{"--help"}, SundialAction::kHelp},
      {{"-h"}, SundialAction::kHelp},
      {{"--he"}, SundialAction::kHelp},
      {{"EVENT", "--version"}, SundialAction::kVersion},
      {{"--version", "--bogus"}, SundialAction::kVersion},
      {{"--bogus", "--version"}, SundialAction::kBadOption},
      {{"-x"}, SundialAction::kBadOption},
      {{"--help=yes"}, SundialAction::kBadOption},
      {{"/?"}, SundialAction::kRun},
      {{"/?"}, SundialAction::kHelp, true},
      {{"EVENT", "/?"}, SundialAction::kHelp, true},
  };
  for (const Case& c : cases) {
    const SundialCommandLine line = parse_sundial_command_line(c.arguments, c.dos_switches);
    EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.arguments);
  }
}

TEST(SundialOptions, AnUnknownOptionIsNamedWithTheWayToHelp) {
  const std::pair<std::string, std::string> complaints[] = {
      {"--bogus", "sundial: unrecognized option '--bogus'"},
      {"-x", "sundial: invalid option -- 'x'"},
      {"--\x1b[2J", "sundial: unrecognized option '--<1B>[2J'"},
  };
  for (const auto& [argument, complaint] : complaints) {
    const std::vector<std::string> arguments = {argument};
    EXPECT_EQ(parse_sundial_command_line(arguments, false).complaint,
              complaint + "\nTry 'sundial --help' for more information.");
  }
}

}  // namespace
}  // namespace sundial
