/*
 * Carries a run from its first step to its exit status. The steps are walked under the trap, and
 * the two exceptions that end a run early become a fatal report or a stopped mark, after which
 * end_run cleans up just as it does for a run that finished. The trap's status comes first; the
 * one left by end_with_status counts only when the trap has none.
 */
#include "services/runtime.h"

#include "services/error_meanings.h"

namespace sundial {

void Runtime::report_fatal_error() {
  platform_.screen_report(fatal_report_text(trap_.current_error(), trap_.error_location()));
}

void Runtime::end_with_status(int status, std::string cause) {
  completed_status_ = status;
  completed_cause_ = std::move(cause);
}

std::string cause_line(std::string_view cause, int status) {
  return "sundial: " + std::string(cause) + " (status " + std::to_string(status) + ")\n";
}

// The words given with the error, else what the platform knows of a
// missing drive, else what the number means.
std::string Runtime::ending_cause() {
  if (!trap_.ending_cause().empty()) return trap_.ending_cause();
  if (trap_.exit_status() == error::kNoSuchDrive) {
    std::string drive = platform_.missing_drive_cause();
    if (!drive.empty()) return drive;
  }
  return std::string(error_meaning(trap_.exit_status()));
}

int Runtime::end_run() {
  // Channels close while the locks are still held, so that another run cannot enter with this
  // one's files open.
  channels_.close_all_channels();
  platform_.unlock_directories();
  platform_.screen_restore();
  if (trap_.exit_status() != 0) {
    platform_.screen_leave_report();
    platform_.write_standard_error(cause_line(ending_cause(), trap_.exit_status()));
    return trap_.exit_status();
  }
  if (completed_status_ == 0) return 0;
  platform_.write_standard_error(cause_line(completed_cause_, completed_status_));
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
