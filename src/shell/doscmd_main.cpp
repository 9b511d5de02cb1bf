// doscmd: the command interpreter that COMSPEC names on a Linux host. It
// carries out one command, "doscmd /C COMMAND", and ends: status 0 when
// everything it ran succeeded, 1 otherwise.
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/program_identity.h"
#include "platform/platform.h"
#include "services/option_parser.h"
#include "shell/command_line.h"
#include "shell/console.h"
#include "shell/file_operations.h"
#include "shell/shell.h"

namespace {

constexpr int kSucceeded = 0;
constexpr int kFailed = 1;

// Standard output and input. What is shown waits in memory until an
// answer is asked for or the command ends, so that a command's lines go
// out in one write, as a buffered standard output would send them; a
// terminal is sent each line as it ends.
class StandardConsole : public sundial::shell::Console {
 public:
  explicit StandardConsole(sundial::Platform& platform)
      : platform_(platform), by_line_(platform.output_is_terminal()) {}
  ~StandardConsole() override { send(); }
  StandardConsole(const StandardConsole&) = delete;
  StandardConsole& operator=(const StandardConsole&) = delete;

  void show(std::string_view text) override {
    waiting_ += text;
    if (by_line_ && text.find('\n') != std::string_view::npos) send();
  }
  std::optional<std::string> answer() override {
    send();
    std::string line;
    for (int c; (c = std::getchar()) != EOF;) {
      if (c == '\n') return line;
      line += static_cast<char>(c);
    }
    if (line.empty()) return std::nullopt;
    return line;
  }
  // False when standard output took not all of it.
  bool send() {
    const bool sent = waiting_.empty() || platform_.write_standard_output(waiting_);
    waiting_.clear();
    return sent;
  }

 private:
  sundial::Platform& platform_;
  const bool by_line_;
  std::string waiting_;
};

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
  if (const auto text = help_or_version(arguments))
    return platform->write_standard_output(*text) ? kSucceeded : kFailed;
  const auto command = sundial::shell::command_from_arguments(arguments);
  if (!command) {
    platform->write_standard_output("doscmd runs one command only: doscmd /C COMMAND\n");
    return kFailed;
  }
  StandardConsole console(*platform);
  sundial::shell::Shell shell(*platform, current_dos_directory(*platform), console);
  return shell.run_line(*command) ? kSucceeded : kFailed;
}

// Written without the platform, which is gone by then, and without
// taking memory, which may have run out.
void tell(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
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
    tell(sundial::shell::error_message(sundial::dos::kNotEnoughMemory));
  } catch (...) {
    tell(sundial::shell::error_message(sundial::dos::kGeneralFailure));
  }
  return kFailed;
}
