// Run-time errors: one exception type carrying the error number, one trap
// for the whole run, and a runner that walks a table of named steps so
// that "go on with the next step" is simply the next row.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace sundial {

namespace error {
inline constexpr int kInvalidRequest = 5;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kNoRoomForText = 14;
inline constexpr int kTextTooLong = 15;
inline constexpr int kHandlerEndedWithoutResume = 19;
inline constexpr int kResumeWithoutError = 20;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kNotAProgram = 51;
inline constexpr int kChannelNotOpen = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kWrongChannelMode = 54;
inline constexpr int kChannelOpenAlready = 55;
inline constexpr int kDeviceFailure = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kReadPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kNoSuchDrive = 68;
inline constexpr int kWriteProtected = 70;
inline constexpr int kDriveNotReady = 71;
inline constexpr int kDiskError = 72;
inline constexpr int kNotSameDrive = 74;
inline constexpr int kAccessDenied = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kFirstFatal = 241;
inline constexpr int kTextSpaceDamaged = 242;
}  // namespace error

class RunError {
 public:
  // The number 0 stands for an invalid request, as raising it gives 5.
  explicit RunError(int number, int location = 0)
      : number_(number == 0 ? error::kInvalidRequest : number), location_(location) {}
  RunError(int number, std::string cause) : RunError(number) { cause_ = std::move(cause); }
  int number() const { return number_; }
  int location() const { return location_; }
  // What the operator should be told besides the number; "" when the
  // number says enough.
  const std::string& cause() const { return cause_; }

 private:
  int number_;
  int location_;
  std::string cause_;
};

[[noreturn]] void raise_error(int number, int location = 0);
// The error with the words that name its cause for the operator, shown on
// a line of its own after the report of a run that it ends.
[[noreturn]] void raise_error_because(int number, std::string cause);

// The run-time error for an MS-DOS failure code.
int translate_os_error(DosError code);

// Raises the error for a failed operating-system call, or for a critical
// device condition met during it (which wins, as it names the cause).
void check_os_call(Platform& platform, DosError code);

// Thrown once the trap has decided that the run ends with the fatal
// report; nothing catches it but the top of the run.
struct RunEnded {};
// Thrown by a step that ends the run before it changes anything, with the
// status and the line it set (Runtime::end_with_status), and no report.
struct RunStopped {};

class ErrorTrap;
using ErrorHandler = std::function<void(ErrorTrap&)>;

class ErrorTrap {
 public:
  void arm_error_trap(ErrorHandler handler);
  // Only inside the handler: the run goes on with the step after the
  // failing one.
  void resume_next();
  // Where the handler's text ends without having resumed: error 19.
  void end_of_program_check(int location);

  // The runner's entry: returns when the handler resumed, throws RunEnded
  // when the run is to end with the fatal report.
  void dispatch(const RunError& raised, std::string_view step = {});

  int current_error() const { return current_error_; }
  int error_location() const { return error_location_; }
  bool in_handler() const { return in_handler_; }
  // 0 for a run that was not ended by an error; otherwise the error that
  // entered the handler, or the fatal error when none did.
  int exit_status() const { return exit_status_; }
  // The cause given with the error whose number is the exit status.
  const std::string& ending_cause() const { return ending_cause_; }
  // The step in which the error whose number is the exit status was raised.
  std::string_view ending_step() const { return ending_step_; }

 private:
  void record(const RunError& raised);
  [[noreturn]] void end_fatally();
  void run_handler();

  ErrorHandler handler_;
  int current_error_ = 0;
  int error_location_ = 0;
  int handler_entry_error_ = 0;
  std::string handler_entry_cause_;
  std::string current_cause_;
  int exit_status_ = 0;
  std::string ending_cause_;
  std::string_view handler_entry_step_;
  std::string_view current_step_;
  std::string_view ending_step_;
  bool in_handler_ = false;
};

struct Step {
  std::string_view name;
  std::function<void()> action;
};

// Runs each step in turn; an error in a step abandons the rest of it and
// goes to the trap, which either lets the next step run or ends the run.
void run_steps(ErrorTrap& trap, std::span<const Step> steps);

// "Error N", with " at pgm-ctr: L" when the place is known.
std::string fatal_report_text(int number, int location);

}  // namespace sundial
