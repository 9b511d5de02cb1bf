// doscmd: the command interpreter that COMSPEC names on a Linux host. It
// carries out one command, "doscmd /C COMMAND", and ends: status 0 when
// everything it ran succeeded, 1 otherwise.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_platform.h"
#include "shell/command_line.h"
#include "shell/current_directory.h"
#include "shell/shell.h"

namespace {

constexpr int kSucceeded = 0;
constexpr int kFailed = 1;

// The drive table is read the same way the platform reads it, so the
// directory named is the one the platform resolves names against.
std::string current_dos_directory() {
  const sundial::DriveTable drives;
  const char drive = drives.drive_of_current_directory();
  std::error_code ignored;
  const std::string here = std::filesystem::current_path(ignored).string();
  return sundial::shell::dos_directory_of(drive, drive ? drives.root_of(drive).value_or("") : "",
                                    here);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto command = sundial::shell::command_from_arguments(arguments);
  if (!command) {
    std::cout << "doscmd runs one command only: doscmd /C COMMAND\n";
    return kFailed;
  }
  const auto platform = sundial::make_host_platform();
  sundial::shell::Shell shell(*platform, current_dos_directory(), std::cout, std::cin);
  return shell.run_line(*command) ? kSucceeded : kFailed;
}
