#include "services/runtime.h"

namespace sundial {

void Runtime::report_fatal_error() {
  platform_.screen_report(fatal_report_text(trap_.current_error(), trap_.error_location()));
}

int Runtime::end_run() {
  channels_.close_all_channels();
  platform_.unlock_directories();
  platform_.screen_restore();
  return trap_.exit_status();
}

int Runtime::run(std::span<const Step> steps) {
  try {
    run_steps(trap_, steps);
  } catch (const RunEnded&) {
    report_fatal_error();
  }
  return end_run();
}

}  // namespace sundial
