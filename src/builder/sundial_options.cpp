/*
 * Reduces the command line to one action, settled by a DOS help switch or else by the first
 * option, and supplies the help text. Plain words decide nothing: a line holding only them comes
 * back as constructed.
 */
#include "builder/sundial_options.h"

#include "services/option_parser.h"

namespace sundial {
namespace {

constexpr std::string_view kProgram = "sundial";

enum Option { kHelpOption, kVersionOption };

constexpr OptionRule kRules[] = {
    {kHelpOption, "help", 'h'},
    {kVersionOption, "version"},
};

}  // namespace

SundialCommandLine parse_sundial_command_line(std::span<const std::string> arguments,
                                              bool dos_switches) {
  SundialCommandLine line;
  // Tested before the loop, so this switch wins even over a bad option.
  if (dos_switches && has_dos_help_switch(arguments)) {
    line.action = SundialAction::kHelp;
    return line;
  }
  for (const std::string& argument : arguments) {
    // What follows is not looked at: "-- --help" asks for no help.
    if (argument == "--") break;
    if (!argument.starts_with('-') || argument == "-") continue;
    // Arguments are parsed one at a time, so the first option decides: "--version --bad" gives the
    // version, "--bad --version" the complaint.
    const CommandLine given = read_command_line(kRules, std::span(&argument, 1));
    for (const GivenOption& option : given.options) {
      // With two rules, whatever is not help is the version; a third rule needs its own case here.
      line.action = option.id == kHelpOption ? SundialAction::kHelp : SundialAction::kVersion;
      return line;
    }
    // Reached only when the argument yielded no option.
    line.action = SundialAction::kBadOption;
    line.complaint = command_line_fault(kProgram, given.fault) + "\n" + try_help_line(kProgram);
    return line;
  }
  return line;
}

std::string sundial_help_text() {
  return "Usage: sundial\n"
         "Rebuild the NORVEL host's display screen to greet the next caller by the\n"
         "time of day: read SUNDIAL.CFG in the current directory, have the command\n"
         "interpreter named by COMSPEC delete the old screen and copy the template\n"
         "in its place, then add three lines: the greeting, a line holding one\n"
         "blank, and @PAUSE@.\n"
         "Words on the command line are ignored; a run asks for nothing.\n"
         "\n"
         "  -h, --help     display this help and exit\n"
         "      --version  output version information and exit\n"
         "\n"
         "Exit status: 0 when the screen was rebuilt; otherwise the number of the\n"
         "run-time error that ended the run (see sundial(1)), named with its cause on\n"
         "standard error; 2 for an unknown option.\n"
         "Environment: DOS_DRIVE_C and the other drives, COMSPEC, SUNDIAL_LOCK_WAIT.\n"
         "Before a change goes live, sundial-check says what the next run will do.\n";
}

}  // namespace sundial
