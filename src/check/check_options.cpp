/*
 * Turns the arguments into one CheckCommandLine: the rule table drives read_command_line,
 * take_option stores the values in the order given, and the first option that asks for help or the
 * version, or has a bad value, decides the action. Faults found by the parser and bad values found
 * here leave the same way through usage_error, so each complaint is built with the program's name.
 * The help and version texts are only returned; nothing here prints or exits.
 */
#include "check/check_options.h"

namespace sundial {
namespace {

constexpr std::string_view kProgram = "sundial-check";

// Starts from a fresh CheckCommandLine, so options taken before the fault do not reach the caller:
// after "-q --bogus" quiet is false again.
CheckCommandLine usage_error(std::string complaint) {
  CheckCommandLine line;
  line.action = CheckAction::kUsageError;
  line.complaint = std::move(complaint);
  return line;
}

enum Option { kHelpOption, kVersionOption, kAt, kColour, kDirectory, kQuiet, kNoTrial };

// Both spellings of the colour option carry the id kColour, so "--col", a prefix of both, still
// means one option. kRequired is what lets take_option read option.value without testing it first.
constexpr OptionRule kRules[] = {
    {kHelpOption, "help", 'h'},
    {kVersionOption, "version"},
    {kAt, "at", 0, OptionValue::kRequired},
    {kColour, "color", 0, OptionValue::kOptional},
    {kColour, "colour", 0, OptionValue::kOptional},
    {kDirectory, "directory", 'C', OptionValue::kRequired},
    {kQuiet, "quiet", 'q'},
    {kNoTrial, "no-trial"},
};

// What is wrong with the option's value, or "".
std::string take_option(const GivenOption& option, CheckCommandLine& line) {
  std::string complaint;
  switch (option.id) {
    case kAt:
      // A text that is no clock, such as "25:00", leaves line.at empty, and that is the sign of
      // the fault.
      line.at = parse_clock(*option.value);
      if (!line.at)
        complaint = "invalid time '" + *option.value + "' for '--at' (HH:MM[:SS[.hh]])";
      break;
    case kColour:
      // colour_choice gets complaint to fill in; when it returns no choice, line.colour keeps the
      // value it had.
      if (const auto when = colour_choice(option, complaint)) line.colour = *when;
      break;
    case kDirectory: line.directory = *option.value; break;
    case kQuiet: line.quiet = true; break;
    case kNoTrial: line.trial = false; break;
  }
  return complaint;
}

}  // namespace

CheckCommandLine parse_check_command_line(std::span<const std::string> arguments,
                                          bool dos_switches) {
  CheckCommandLine line;
  // Looked for before any option is read, so "--at=99:00 /?" gives the help and not a complaint
  // about the time.
  if (dos_switches && has_dos_help_switch(arguments)) {
    line.action = CheckAction::kHelp;
    return line;
  }
  const CommandLine given = read_command_line(kRules, arguments);
  // As GNU tools do: --help and --version act where they stand, so a
  // fault after them is not reached.
  for (const GivenOption& option : given.options) {
    if (option.id == kHelpOption || option.id == kVersionOption) {
      line.action = option.id == kHelpOption ? CheckAction::kHelp : CheckAction::kVersion;
      return line;
    }
    const std::string complaint = take_option(option, line);
    if (!complaint.empty()) return usage_error(command_line_fault(kProgram, complaint));
  }
  // Tested after the loop, because the options before the fault act first: "--version --bogus" has
  // already returned the version.
  if (!given.fault.empty()) return usage_error(command_line_fault(kProgram, given.fault));
  // The check takes no operands; the first is named, and only when no option was at fault.
  if (!given.operands.empty())
    return usage_error(
        command_line_fault(kProgram, "unexpected argument '" + given.operands.front() + "'"));
  return line;
}

std::string check_help_text() {
  return "Usage: sundial-check [OPTION]...\n"
         "Say what the next run of sundial in the current directory will do: read\n"
         "SUNDIAL.CFG as sundial reads it, show the eleven values and the lines they\n"
         "came from, the greeting line, and every error, warning and note found in\n"
         "the settings, the environment and the files the run uses. Nothing is\n"
         "changed: the run is tried on a copy-on-write view of the host, its\n"
         "interpreter carried out by doscmd's own shell. An interpreter that is not\n"
         "known is tried on scratch files in a directory of its own (5 seconds).\n"
         "\n"
         "      --at=HH:MM[:SS[.hh]]  show the greeting line of a run at that time\n"
         "                            (default: now)\n"
         "  -C, --directory=DIR       check the run started in DIR instead\n"
         "      --color[=WHEN]        colour the words error, warning and note; WHEN is\n"
         "                            auto (on a terminal, the default), always or never\n"
         "      --no-trial            do not try an unknown interpreter; take it to\n"
         "                            work as doscmd does, with a warning\n"
         "  -q, --quiet               show only the errors and warnings\n"
         "  -h, --help                display this help and exit\n"
         "      --version             output version information and exit\n"
         "\n"
         "Findings read FILE:LINE: error: TEXT, as compilers write them.\n"
         "Exit status: 0 if all is well, 1 with warnings only, otherwise the status\n"
         "with which sundial would end (the first error's), 2 for a bad option, a\n"
         "DIR that cannot be entered, or when the report cannot be written.\n"
         "Environment: DOS_DRIVE_C and the other drives, COMSPEC and TZ, as for sundial;\n"
         "NO_COLOR and TERM=dumb turn colour off unless --color=always.\n";
}

std::string check_version_text() {
  return version_text(kProgram);
}

}  // namespace sundial
