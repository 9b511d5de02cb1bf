// sundial-check: says what the next run of sundial will do where it is
// started, and changes nothing. See man/sundial-check.1.
#include <iostream>
#include <string>
#include <vector>

#include "platform/program_identity.h"
#include "check/check_options.h"
#include "check/check_report.h"
#include "services/colour_option.h"
#include "services/visible_bytes.h"

namespace {

// The status, once the text has reached standard output whole.
int after_writing(const std::string& text, int status) {
  std::cout << text << std::flush;
  if (std::cout) return status;
  std::cerr << "sundial-check: write error on standard output\n";
  return sundial::kUsageErrorStatus;
}

std::string_view directory_failure(sundial::DosError failed) {
  switch (failed) {
    case sundial::dos::kAccessDenied: return "access denied";
    case sundial::dos::kFileExists: return "not a directory";
    default: return "not found";
  }
}

// -C DIR: the host as a run started in DIR sees it, its drives included.
bool entered(sundial::Platform& platform, const std::string& directory) {
  const sundial::DosError failed = platform.change_host_directory(directory);
  if (!failed) return true;
  std::cerr << "sundial-check: cannot change to directory '" << sundial::escaped_bytes(directory)
            << "': " << directory_failure(failed) << "\n";
  return false;
}

}  // namespace

SUNDIAL_PROGRAM_IDENTITY("sundial-check")

int main(int argc, char** argv) {
  SUNDIAL_KEEP_PROGRAM_IDENTITY();
  using namespace sundial;
  auto platform = make_host_platform();
  platform->open_missing_standard_streams();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CheckCommandLine line = parse_check_command_line(arguments);
  switch (line.action) {
    case CheckAction::kHelp: return after_writing(check_help_text(), 0);
    case CheckAction::kVersion: return after_writing(check_version_text(), 0);
    case CheckAction::kUsageError:
      std::cerr << line.complaint << "\n" << try_help_line("sundial-check") << "\n";
      return kUsageErrorStatus;
    case CheckAction::kCheck: break;
  }
  if (line.directory) {
    if (!entered(*platform, *line.directory)) return kUsageErrorStatus;
    platform = make_host_platform();
  }
  const CheckReport report = check_host(*platform, {line.at, host_rules(), line.trial});
  // Readied either way: a Windows console shows the colours only then.
  const bool colour = use_colour(line.colour, colour_place(*platform));
  const bool utf8 = utf8_locale(platform->environment());
  return after_writing(render_report(report, colour, line.quiet, utf8), report.exit_status());
}
