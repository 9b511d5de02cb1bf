// doscmd: the command interpreter that COMSPEC names on a Linux host. It
// carries out one command, "doscmd /C COMMAND", and ends: status 0 when
// everything it ran succeeded, 1 otherwise.
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/program_identity.h"
#include "platform/platform.h"
#include "services/option_parser.h"
#include "shell/command_line.h"
#include "shell/file_operations.h"
#include "shell/shell.h"

namespace {

constexpr int kSucceeded = 0;
constexpr int kFailed = 1;

std::string current_dos_directory(sundial::Platform& platform) {
  const auto here = platform.current_directory();
  return here.ok() ? here.value : std::string();
}

constexpr std::string_view kHelp =
    "Usage: doscmd /C COMMAND\n"
    "Carry out one MS-DOS command as the NORVEL host's command interpreter\n"
    "would, on the drives that DOS_DRIVE_C and the other drive variables name:\n"
    "DEL (ERASE), COPY, MOVE, ECHO, REM, PAUSE, CALL, or a batch file by its\n"
    "name. sundial starts it through COMSPEC.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status: 0 when everything the command ran succeeded, 1 otherwise.\n";

enum Option { kHelpOption, kVersionOption };
constexpr sundial::OptionRule kOptions[] = {{kHelpOption, "help"}, {kVersionOption, "version"}};

// --help and --version alone, or any beginning of them that the option
// parser takes ("--hel"); "/C --help" is a command like any other.
std::optional<std::string> help_or_version(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1 || !arguments[0].starts_with("--")) return std::nullopt;
  const sundial::CommandLine line = sundial::read_command_line(kOptions, arguments);
  if (!line.fault.empty() || line.options.size() != 1) return std::nullopt;
  if (line.options[0].id == kHelpOption) return std::string(kHelp);
  return sundial::version_text("doscmd");
}

int run_doscmd(int argc, char** argv) {
  const auto platform = sundial::make_host_platform();
  platform->open_missing_standard_streams();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const auto text = help_or_version(arguments)) {
    std::cout << *text << std::flush;
    return std::cout ? kSucceeded : kFailed;
  }
  const auto command = sundial::shell::command_from_arguments(arguments);
  if (!command) {
    std::cout << "doscmd runs one command only: doscmd /C COMMAND\n";
    return kFailed;
  }
  sundial::shell::Shell shell(*platform, current_dos_directory(*platform), std::cout, std::cin);
  return shell.run_line(*command) ? kSucceeded : kFailed;
}

}  // namespace

// Whatever the host fails with, the operator sees the MS-DOS message and
// the status of a failed command, never an abort.
SUNDIAL_PROGRAM_IDENTITY("doscmd")

int main(int argc, char** argv) {
  SUNDIAL_KEEP_PROGRAM_IDENTITY();
  try {
    return run_doscmd(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cout << sundial::shell::error_message(sundial::dos::kNotEnoughMemory) << std::endl;
  } catch (...) {
    std::cout << sundial::shell::error_message(sundial::dos::kGeneralFailure) << std::endl;
  }
  return kFailed;
}
