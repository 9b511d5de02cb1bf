// What one run owns: the platform it runs on, its channels and its error
// trap, with the screen and life-cycle services of the run.
#pragma once

#include <string>

#include "platform/platform.h"
#include "services/channels.h"
#include "services/run_error.h"

namespace sundial {

// The line on standard error that names why a run ended with status: one
// form for every cause the run can name.
std::string cause_line(std::string_view cause, int status);

// A run of the host itself; the whole run tried on a view of the host
// (its first look tries the rebuild once more on a view of that view);
// or the first look's own try, which looks no further ahead.
enum class RunMode { kReal, kTried, kLookAhead };

class Runtime {
 public:
  explicit Runtime(Platform& platform, RunMode mode = RunMode::kReal)
      : platform_(platform), channels_(platform), mode_(mode) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Platform& platform() { return platform_; }
  ChannelList& channels() { return channels_; }
  ErrorTrap& trap() { return trap_; }
  RunMode mode() const { return mode_; }
  // Whether a step ended the run before it changed anything (RunStopped).
  bool stopped() const { return stopped_; }

  void clear_screen() { platform_.screen_clear(); }
  // "Error N at pgm-ctr: L" on the line below the cursor.
  void report_fatal_error();
  // Closes every channel still open, gives up the run's locks and puts
  // the screen back; a run that did not end well then says why on the
  // cause line. The result is the program's exit status.
  int end_run();

  // For a run that does all its steps but not its job: it ends with that
  // status instead of 0, and the cause on the cause line once the screen
  // is back. A run that an error ends keeps that error's status, report
  // and cause.
  void end_with_status(int status, std::string cause);
  int completed_status() const { return completed_status_; }
  const std::string& completed_cause() const { return completed_cause_; }

  // Walks the steps under the trap; an error the trap does not pass over
  // ends the run with the fatal report. Gives the exit status.
  int run(std::span<const Step> steps);

 private:
  Platform& platform_;
  ChannelList channels_;
  ErrorTrap trap_;
  RunMode mode_;
  bool stopped_ = false;

  std::string ending_cause();

  int completed_status_ = 0;
  std::string completed_cause_;
};

}  // namespace sundial
