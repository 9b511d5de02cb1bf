// SUNDIAL: rebuilds the host's display screen to greet the next caller by
// the time of day. Takes no arguments; see sundial --help.
#include <string>
#include <vector>

#include "platform/program_identity.h"
#include "builder/program_flow.h"
#include "builder/sundial_options.h"
#include "services/option_parser.h"

namespace {

// Help and version go to standard output, changing nothing else. The
// platform writes them: the C++ streams would be set up before every run
// for two messages that nearly no run prints.
int after_writing(sundial::Platform& platform, const std::string& text) {
  return platform.write_standard_output(text) ? 0 : sundial::kBadCommandLineStatus;
}

}  // namespace

SUNDIAL_PROGRAM_IDENTITY("sundial")

int main(int argc, char** argv) {
  SUNDIAL_KEEP_PROGRAM_IDENTITY();
  using namespace sundial;
  auto platform = make_host_platform();
  platform->open_missing_standard_streams();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const SundialCommandLine line = parse_sundial_command_line(arguments, kDosHelpSwitch);
  switch (line.action) {
    case SundialAction::kHelp: return after_writing(*platform, sundial_help_text());
    case SundialAction::kVersion: return after_writing(*platform, version_text("sundial"));
    case SundialAction::kBadOption:
      platform->write_standard_error(line.complaint + "\n");
      return kBadCommandLineStatus;
    case SundialAction::kRun: break;
  }
  return run_builder(*platform);
}
