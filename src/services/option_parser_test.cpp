/*
 * Runs read_command_line over whole command lines with one small rule table. One test takes good
 * lines and the other bad ones; both compare the result through summary, which flattens options
 * and operands into one string, and then the fault text. The bad lines also check what was kept
 * from before the fault.
 */
#include "services/option_parser.h"

#include <gtest/gtest.h>

#include <vector>

namespace sundial {
namespace {

enum Id { kHelp, kQuiet, kDirectory, kColour, kCalls, kAt };

// "color" and "colour" share an id and a value kind, so "--col" is one choice, while "calls" makes
// "--c" ambiguous. Zero marks options without a short form.
constexpr OptionRule kRules[] = {
    {kHelp, "help", 'h'},
    {kQuiet, "quiet", 'q'},
    {kDirectory, "directory", 'C', OptionValue::kRequired},
    {kColour, "color", 0, OptionValue::kOptional},
    {kColour, "colour", 0, OptionValue::kOptional},
    {kCalls, "calls", 0, OptionValue::kRequired},
    {kAt, "at", 0, OptionValue::kRequired},
};

// The options as "spelling" or "spelling=value", then "|" and the operands.
std::string summary(const CommandLine& line) {
  // The '=' is written whenever a value is present, so "--directory=" with an empty value differs
  // from an option without one. Options come first, so "A -q B" reads as "-q | A B".
  std::string text;
  for (const GivenOption& option : line.options)
    text += option.spelling + (option.value ? "=" + *option.value : "") + " ";
  text += "|";
  for (const std::string& operand : line.operands) text += " " + operand;
  return text;
}

struct Case {
  std::vector<std::string> arguments;
  std::string read;  // as summary() gives it
  // Empty by default, so that the rows for good lines can leave it out.
  std::string fault = {};
};

TEST(OptionParser, ReadsTheLineAsGnuToolsDo) {
  const Case cases[] = {
      {{}, "|"},
      {{"-h"}, "-h |"},
      {{"--help"}, "--help |"},
      {{"--he"}, "--help |"},
      {{"-qh"}, "-q -h |"},
      {{"-qC", "D"}, "-q -C=D |"},
      {{"-qCD"}, "-q -C=D |"},
      {{"-C", "-q"}, "-C=-q |"},
      {{"--directory=D"}, "--directory=D |"},
      {{"--dir", "D"}, "--directory=D |"},
      {{"--directory="}, "--directory= |"},
      {{"--at", "--help"}, "--at=--help |"},
      {{"--color"}, "--color |"},
      {{"--color", "never"}, "--color | never"},
      {{"--colour=never"}, "--colour=never |"},
      // Both spellings of one option: no ambiguity.
      {{"--col=always"}, "--color=always |"},
      {{"A", "-q", "B"}, "-q | A B"},
      {{"-", "--", "-q", "--help"}, "| - -q --help"},
      {{"--", "--"}, "| --"},
  };
  for (const Case& c : cases) {
    const CommandLine line = read_command_line(kRules, c.arguments);
    EXPECT_EQ(summary(line), c.read) << c.read;
    EXPECT_EQ(line.fault, "") << c.read;
  }
}

TEST(OptionParser, FaultsAreNamedAsGnuToolsNameThem) {
  // "-qx" keeps the "-q" read before the bad letter, and the "-h" after it is never reached.
  // "--he=yes" is reported under the full name, but an unrecognized option is quoted as typed,
  // with its value and raw control bytes.
  const Case cases[] = {
      {{"--bogus"}, "|", "unrecognized option '--bogus'"},
      {{"--bogus=1"}, "|", "unrecognized option '--bogus=1'"},
      {{"--=x"}, "|", "unrecognized option '--=x'"},
      {{"-x"}, "|", "invalid option -- 'x'"},
      {{"-qx", "-h"}, "-q |", "invalid option -- 'x'"},
      {{"--c"}, "|", "option '--c' is ambiguous; possibilities: '--color' '--colour' '--calls'"},
      {{"--help=yes"}, "|", "option '--help' doesn't allow an argument"},
      {{"--he=yes"}, "|", "option '--help' doesn't allow an argument"},
      {{"--calls"}, "|", "option '--calls' requires an argument"},
      {{"-q", "-C"}, "-q |", "option requires an argument -- 'C'"},
      // Reading stops at the first fault: later arguments are not read.
      {{"A", "--bogus", "B", "-h"}, "| A", "unrecognized option '--bogus'"},
      {{"--\x1b]2;X\x07"}, "|", "unrecognized option '--\x1b]2;X\x07'"},
  };
  for (const Case& c : cases) {
    const CommandLine line = read_command_line(kRules, c.arguments);
    EXPECT_EQ(summary(line), c.read) << c.fault;
    EXPECT_EQ(line.fault, c.fault);
  }
  EXPECT_EQ(try_help_line("prog"), "Try 'prog --help' for more information.");
  // What a terminal would act on is shown, not sent.
  EXPECT_EQ(command_line_fault("prog", "unrecognized option '--\x1b]2;X\x07'"),
            "prog: unrecognized option '--<1B>]2;X<07>'");
}

}  // namespace
}  // namespace sundial
