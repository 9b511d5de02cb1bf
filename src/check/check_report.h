// sundial-check: what the next run of sundial will do where it is started,
// found through the platform with the run's own reader and rules, and
// without changing anything. The report reads top to bottom: the eleven
// values as read, the greeting line, then one line per finding.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/findings.h"
#include "platform/platform.h"

namespace sundial {

struct CheckOptions {
  std::optional<TimeOfDay> at;  // the clock of the run; the platform's when none
  HostRules rules = host_rules();
  // An interpreter that SUNDIAL does not know is tried in a scratch
  // directory of its own, to see whether it carries out batch files.
  bool trial = true;
};

struct CheckReport {
  std::string directory;
  std::vector<std::string> values;
  std::vector<std::string> greeting;
  std::string screen;         // the display screen a run rebuilds
  std::string template_file;  // and its template
  Findings findings;
  // 0 for a clean host, 1 with warnings only, else the status with which
  // sundial would end (the first error's).
  int exit_status() const { return findings.exit_status(); }
};

CheckReport check_host(Platform& platform, const CheckOptions& options);

// The whole report as text; with colour the finding words are in ANSI
// colours. Quiet: only the errors and warnings, nothing for a clean host.
// For a UTF-8 terminal the findings' characters are shown, not escaped.
std::string render_report(const CheckReport& report, bool colour, bool quiet = false,
                          bool utf8 = false);

}  // namespace sundial
