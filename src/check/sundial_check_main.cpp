// sundial-check: says what the next run of sundial will do where it is
// started, and changes nothing. See man/sundial-check.1.
#include <iostream>
#include <string_view>
#include <vector>

#include "check/check_options.h"
#include "check/check_report.h"

namespace {

// The status, once the text has reached standard output whole.
int after_writing(const std::string& text, int status) {
  std::cout << text << std::flush;
  if (std::cout) return status;
  std::cerr << "sundial-check: write error on standard output\n";
  return sundial::kUsageErrorStatus;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sundial;
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CheckCommandLine line = parse_check_command_line(arguments);
  switch (line.action) {
    case CheckAction::kHelp: return after_writing(check_help_text(), 0);
    case CheckAction::kVersion: return after_writing(check_version_text(), 0);
    case CheckAction::kUsageError: std::cerr << line.complaint << "\n"; return kUsageErrorStatus;
    case CheckAction::kCheck: break;
  }
  auto platform = make_host_platform();
  const CheckReport report = check_host(*platform, {line.at, host_rules()});
  // Readied either way: a Windows console shows the colours only then.
  const bool terminal = platform->ready_text_terminal();
  const bool colour = line.colour == ColourWhen::kAlways ||
                      (line.colour == ColourWhen::kAuto && terminal);
  return after_writing(render_report(report, colour), report.exit_status());
}
