/*
 * Runs the parser over tables of command lines and compares the action, and for unknown options
 * the exact two-line complaint, then searches the help text for a phrase it must hold and one it
 * must not. Each parse passes dos_switches itself, so the results do not depend on the platform
 * that builds the tests.
 */
#include "builder/sundial_options.h"

#include "builder/rebuild.h"

#include <gtest/gtest.h>

#include <vector>

namespace sundial {
namespace {

TEST(SundialOptions, HelpVersionAndUnknownOptionsAreActedOnOtherWordsLetThrough) {
  struct Case {
    std::vector<std::string> arguments;
    SundialAction action;
    // Left out of a row it is false, so only the rows that want "/?" taken as a help switch set
    // it.
    bool dos_switches = false;
  };
  // Order decides between options: "--version --bogus" gives the version, "--bogus --version" the
  // complaint. After "--" no word is an option.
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

// The help says what the run appends: the greeting, then the blank line
// and the pause code that the host acts on, not values of its own.
TEST(SundialOptions, TheHelpNamesTheLinesTheRunAdds) {
  const std::string help = sundial_help_text();
  // kPauseLine comes from the builder, so this fails when the help and the builder's own line part
  // ways.
  EXPECT_NE(help.find("the greeting, a line holding one\nblank, and " + std::string(kPauseLine)),
            std::string::npos)
      << help;
  EXPECT_EQ(help.find("system values"), std::string::npos) << help;
}

}  // namespace
}  // namespace sundial
