#include "services/runtime.h"

namespace sundial {

void Runtime::report_fatal_error() {
  platform_.screen_report(fatal_report_text(trap_.current_error(), trap_.error_location()));
}

void Runtime::end_with_status(int status, std::string message) {
  completed_status_ = status;
  completed_message_ = std::move(message);
}

int Runtime::end_run() {
  channels_.close_all_channels();
  platform_.unlock_directories();
  platform_.screen_restore();
  if (trap_.exit_status() != 0 || completed_status_ == 0) return trap_.exit_status();
  platform_.write_standard_error(completed_message_ + "\n");
  return completed_status_;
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
