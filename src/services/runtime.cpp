#include "services/runtime.h"

namespace sundial {

void Runtime::report_fatal_error() {
  platform_.screen_report(fatal_report_text(trap_.current_error(), trap_.error_location()));
}

void Runtime::end_with_status(int status, std::string message) {
  completed_status_ = status;
  completed_message_ = std::move(message);
}

std::string cause_line(std::string_view cause, int status) {
  return "sundial: " + std::string(cause) + " (status " + std::to_string(status) + ")\n";
}

int Runtime::end_run() {
  channels_.close_all_channels();
  platform_.unlock_directories();
  platform_.screen_restore();
  if (trap_.exit_status() != 0) {
    if (!trap_.ending_cause().empty())
      platform_.write_standard_error(cause_line(trap_.ending_cause(), trap_.exit_status()));
    return trap_.exit_status();
  }
  if (completed_status_ == 0) return 0;
  platform_.write_standard_error(completed_message_ + "\n");
  return completed_status_;
}

int Runtime::run(std::span<const Step> steps) {
  try {
    run_steps(trap_, steps);
  } catch (const RunEnded&) {
    report_fatal_error();
  } catch (const RunStopped&) {
    stopped_ = true;
  }
  return end_run();
}

}  // namespace sundial
