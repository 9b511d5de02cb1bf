// doscmd: the command interpreter that COMSPEC names on a Linux host. It
// carries out one command, "doscmd /C COMMAND", and ends: status 0 when
// everything it ran succeeded, 1 otherwise.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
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

int run_doscmd(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto command = sundial::shell::command_from_arguments(arguments);
  if (!command) {
    std::cout << "doscmd runs one command only: doscmd /C COMMAND\n";
    return kFailed;
  }
  const auto platform = sundial::make_host_platform();
  sundial::shell::Shell shell(*platform, current_dos_directory(*platform), std::cout, std::cin);
  return shell.run_line(*command) ? kSucceeded : kFailed;
}

}  // namespace

// Whatever the host fails with, the operator sees the MS-DOS message and
// the status of a failed command, never an abort.
int main(int argc, char** argv) {
  try {
    return run_doscmd(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cout << sundial::shell::error_message(sundial::dos::kNotEnoughMemory) << std::endl;
  } catch (...) {
    std::cout << sundial::shell::error_message(sundial::dos::kGeneralFailure) << std::endl;
  }
  return kFailed;
}
