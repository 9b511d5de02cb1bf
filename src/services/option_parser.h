// The command line of every SUNDIAL program, read as GNU tools read
// theirs: short options ("-q"), bundled ("-qC DIR", "-qCDIR"), long ones
// ("--quiet") and any unambiguous beginning of them ("--qui"), a value as
// "--name=value" or "--name value", operands anywhere among the options,
// "--" before operands that begin with '-', and "-" as an operand.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sundial {

// Programs on Windows take "/?" for --help, as its own commands do.
#ifdef _WIN32
inline constexpr bool kDosHelpSwitch = true;
#else
inline constexpr bool kDosHelpSwitch = false;
#endif

// Whether "/?" stands among the arguments before any "--".
bool has_dos_help_switch(std::span<const std::string> arguments);

// A bad command line: every program ends with this status.
inline constexpr int kBadCommandLineStatus = 2;

enum class OptionValue {
  kNone,      // "--help"; "--help=x" is refused
  kRequired,  // "--at=HH:MM", "--at HH:MM", "-CDIR", "-C DIR"
  kOptional,  // "--color" or "--color=WHEN", never from the next argument
};

struct OptionRule {
  int id;                      // what the program acts on; spellings of one option share it
  std::string_view long_name;  // without "--"; empty for a short option only
  char short_name = 0;         // 0 for a long option only
  OptionValue value = OptionValue::kNone;
};

struct GivenOption {
  int id;
  std::string spelling;  // as messages name it: "--color" or "-C"
  std::optional<std::string> value;
};

struct CommandLine {
  // The options in the order given, up to the first fault.
  std::vector<GivenOption> options;
  std::vector<std::string> operands;
  // What is wrong, "unrecognized option '--bogus'", for
  // command_line_fault; empty when the line is good.
  std::string fault;
};

CommandLine read_command_line(std::span<const OptionRule> rules,
                              std::span<const std::string> arguments);

// What --version prints: "PROGRAM (SUNDIAL) 1.0.0" and a line end.
std::string version_text(std::string_view program);

// The line that follows every complaint about the command line.
std::string try_help_line(std::string_view program);

// "PROGRAM: complaint", the line a program prints first when its command
// line is bad; bytes that a terminal would act on are shown as <HH>.
std::string command_line_fault(std::string_view program, std::string_view complaint);

}  // namespace sundial
