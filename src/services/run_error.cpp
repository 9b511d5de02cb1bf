/*
 * Raises numbered run-time errors and decides what happens after one. run_steps passes an error
 * from a step to ErrorTrap::dispatch, which either runs the armed handler or ends the run by
 * throwing RunEnded. If the handler calls resume_next, dispatch returns and the loop goes on with
 * the next step. in_handler_ and the handler_entry_ fields carry the state between these calls.
 */
#include "services/run_error.h"

#include <array>
#include <new>
#include <string>

namespace sundial {
namespace {

// Indexed by MS-DOS code 0 to 33; every code above is "any other cause".
constexpr std::array<int, 34> kOsErrorTable = {
    51, 75, 53, 76, 67, 75, 51, 241, 7, 241, 241, 51, 51, 51, 68, 68, 75,
    74, 53, 70, 68, 71, 51, 72, 51, 72, 72, 72, 27, 72, 72, 57, 70, 70};
constexpr int kOtherCauseError = 75;

}  // namespace

void raise_error(int number, int location) { throw RunError(number, location); }

void raise_error_because(int number, std::string cause) { throw RunError(number, std::move(cause)); }

int translate_os_error(DosError code) {
  return code < kOsErrorTable.size() ? kOsErrorTable[code] : kOtherCauseError;
}

void check_os_call(Platform& platform, DosError code) {
  // Asked for even when code reports success, so a device condition is raised in that case too.
  const DosError condition = platform.take_critical_condition();
  if (condition != dos::kNoError) raise_error(translate_os_error(condition));
  if (code != dos::kNoError) raise_error(translate_os_error(code));
}

void ErrorTrap::arm_error_trap(ErrorHandler handler) {
  handler_ = std::move(handler);
  current_error_ = 0;
}

void ErrorTrap::resume_next() {
  if (!in_handler_) {
    // Set before raising, so that dispatch finds a handler already active and ends the run with
    // error 20 instead of entering the handler for it.
    in_handler_ = true;
    raise_error(error::kResumeWithoutError);
  }
  current_error_ = 0;
  in_handler_ = false;
  // Cleared so that a later fatal error gives its own number as the exit status and not the one
  // already resumed from.
  handler_entry_error_ = 0;
}

void ErrorTrap::end_of_program_check(int location) {
  if (in_handler_) raise_error(error::kHandlerEndedWithoutResume, location);
}

void ErrorTrap::record(const RunError& raised) {
  current_error_ = raised.number();
  error_location_ = raised.location();
  current_cause_ = raised.cause();
}

void ErrorTrap::end_fatally() {
  // The error that entered the handler wins: if 53 entered it and the handler then raises 62, the
  // status is 53 while current_error_ is 62.
  exit_status_ = handler_entry_error_ ? handler_entry_error_ : current_error_;
  ending_cause_ = handler_entry_error_ ? handler_entry_cause_ : current_cause_;
  ending_step_ = handler_entry_error_ ? handler_entry_step_ : current_step_;
  in_handler_ = false;
  throw RunEnded{};
}

void ErrorTrap::dispatch(const RunError& raised, std::string_view step) {
  record(raised);
  current_step_ = step;
  // An error of 241 or above skips the handler, and so does one raised while the handler is
  // active.
  if (raised.number() >= error::kFirstFatal || in_handler_ || !handler_) end_fatally();
  in_handler_ = true;
  handler_entry_error_ = raised.number();
  handler_entry_cause_ = raised.cause();
  handler_entry_step_ = step;
  run_handler();
}

void ErrorTrap::run_handler() {
  // Error 19 from the check below is caught here as well, so a handler that returns without
  // resuming ends the run like one that fails.
  try {
    handler_(*this);
    // A handler that just returns has ended without resuming.
    end_of_program_check(0);
  } catch (const RunError& inner) {
    record(inner);
    end_fatally();
  }
}

// RunEnded and RunStopped are not caught here, so either one leaves the loop and the remaining
// steps do not run.
void run_steps(ErrorTrap& trap, std::span<const Step> steps) {
  for (const Step& step : steps) {
    try {
      step.action();
    } catch (const RunError& raised) {
      trap.dispatch(raised, step.name);
    } catch (const std::bad_alloc&) {
      // Error 7 is below the fatal range, so the handler may resume after it.
      trap.dispatch(RunError(error::kOutOfMemory), step.name);
    }
  }
}

std::string fatal_report_text(int number, int location) {
  std::string text = "Error " + std::to_string(number);
  if (location != 0) text += " at pgm-ctr: " + std::to_string(location);
  return text;
}

}  // namespace sundial
