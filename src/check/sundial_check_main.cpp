// sundial-check: says what the next run of sundial will do where it is
// started, and changes nothing. See man/sundial-check.1.
#include <iostream>
#include <string_view>
#include <vector>

#include "check/check_options.h"
#include "check/check_report.h"

int main(int argc, char** argv) {
  using namespace sundial;
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CheckCommandLine line = parse_check_command_line(arguments);
  switch (line.action) {
    case CheckAction::kHelp: std::cout << check_help_text(); return 0;
    case CheckAction::kVersion: std::cout << check_version_text(); return 0;
    case CheckAction::kUsageError: std::cerr << line.complaint << "\n"; return kUsageErrorStatus;
    case CheckAction::kCheck: break;
  }
  auto platform = make_host_platform();
  const CheckReport report = check_host(*platform, {line.at, host_rules()});
  const bool colour = line.colour == ColourChoice::kAlways ||
                      (line.colour == ColourChoice::kAuto && platform->output_is_terminal());
  std::cout << render_report(report, colour) << std::flush;
  return report.exit_status();
}
