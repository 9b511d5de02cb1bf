// What sundial-check finds: each finding one line for the operator,
// naming the line of SUNDIAL.CFG or the file concerned and what to change;
// an error carries the exit status that sundial would end with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/settings_trace.h"
#include "services/error_meanings.h"

namespace sundial {

enum class Severity { kError, kWarning, kNote };

struct Finding {
  Severity severity = Severity::kNote;
  std::string text;
  int status = 0;  // an error's: the exit status of the run it ends
  // An error of a run that does all its steps but not its job: any error
  // that ends the run comes first.
  bool at_end = false;
};

// Where the run differs from the MS-DOS host of the original.
struct HostRules {
  // cmd.exe's COPY keeps the read-only attribute; doscmd's makes a new file.
  bool copy_keeps_read_only = false;
  // Drives are host directories named by DOS_DRIVE_C and so on.
  bool drives_from_environment = true;
  // The interpreter as installed beside the programs, "" where the system
  // brings its own.
  std::string_view installed_interpreter;
};

// The rules of the machine the program was built for.
HostRules host_rules();

class Findings {
 public:
  void error(std::string text, int status) {
    list_.push_back({Severity::kError, std::move(text), status});
  }
  // The run completes and then ends with status, the screen not made
  // from the template.
  void error_at_end(std::string text, int status) {
    list_.push_back({Severity::kError, std::move(text), status, true});
  }
  void warning(std::string text) { list_.push_back({Severity::kWarning, std::move(text)}); }
  void note(std::string text) { list_.push_back({Severity::kNote, std::move(text)}); }
  const std::vector<Finding>& list() const { return list_; }
  // The first error's status, one that ends the run before one at its end;
  // else 1 with a warning, 0 with none.
  int exit_status() const;

 private:
  std::vector<Finding> list_;
};

// "SUNDIAL.CFG line 8" or "SUNDIAL.CFG lines 1-11".
std::string settings_place(int first_line, int last_line);
std::string settings_place(const TracedValue& value);
// "value 8 (text_colour)".
std::string value_label(int number);
// Bytes for a message: in double quotes, control bytes and bytes above
// 0x7E as <HH>, long texts cut with their length given.
std::string visible(std::string_view bytes, std::size_t limit = 60);
// A number as short as it can be written and still read back the same.
std::string number_text(float value);
// " (sundial exits with N)".
std::string exits_with(int status);

}  // namespace sundial
