// What sundial-check finds: each finding one line for the operator,
// naming the line of SUNDIAL.CFG or the file concerned and what to change;
// an error carries the exit status that sundial would end with.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/settings_trace.h"
#include "services/error_meanings.h"

namespace sundial {

enum class Severity { kError, kWarning, kNote };

// Where in SUNDIAL.CFG a finding lies: nowhere in it (the host, the
// environment), the file as a whole, or a line or a range of lines. Kept
// as numbers, so that the words of a finding are never read for a place.
struct SettingsPlace {
  bool in_file = false;
  int first_line = 0;  // 0 for the file as a whole
  int last_line = 0;

  static SettingsPlace whole_file() { return {true, 0, 0}; }
  // One line where last_line is not past first_line.
  static SettingsPlace lines(int first_line, int last_line) {
    return {true, first_line, std::max(first_line, last_line)};
  }
  static SettingsPlace line(int number) { return lines(number, number); }
  static SettingsPlace of(const TracedValue& value) {
    return lines(value.first_line, value.last_line);
  }
};

// A finding's words with their place, for the helpers that compose them.
// Words alone (not explicit, so that a helper may return them as they
// are) lie outside the file.
struct PlacedText {
  PlacedText(std::string words) : text(std::move(words)) {}
  PlacedText(SettingsPlace where, std::string words) : place(where), text(std::move(words)) {}

  SettingsPlace place;
  std::string text;
};

// The same place, more words.
inline PlacedText followed_by(PlacedText placed, std::string_view more) {
  placed.text += more;
  return placed;
}

struct Finding {
  Severity severity = Severity::kNote;
  std::string text;
  int status = 0;  // an error's: the exit status of the run it ends
  // An error of a run that does all its steps but not its job: any error
  // that ends the run comes first.
  bool at_end = false;
  SettingsPlace place;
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

// Each adder without a place is for a finding outside SUNDIAL.CFG.
class Findings {
 public:
  void error(std::string text, int status) { error({}, std::move(text), status); }
  void error(SettingsPlace place, std::string text, int status) {
    list_.push_back({Severity::kError, std::move(text), status, false, place});
  }
  void error(PlacedText placed, int status) {
    error(placed.place, std::move(placed.text), status);
  }
  // The run completes and then ends with status, the screen not made
  // from the template.
  void error_at_end(std::string text, int status) {
    list_.push_back({Severity::kError, std::move(text), status, true, {}});
  }
  void warning(std::string text) { warning({}, std::move(text)); }
  void warning(SettingsPlace place, std::string text) {
    list_.push_back({Severity::kWarning, std::move(text), 0, false, place});
  }
  void warning(PlacedText placed) { warning(placed.place, std::move(placed.text)); }
  void note(std::string text) { note({}, std::move(text)); }
  void note(SettingsPlace place, std::string text) {
    list_.push_back({Severity::kNote, std::move(text), 0, false, place});
  }
  const std::vector<Finding>& list() const { return list_; }
  // The first error's status, one that ends the run before one at its end;
  // else 1 with a warning, 0 with none.
  int exit_status() const;

 private:
  std::vector<Finding> list_;
};

// The place as editors and scripts read it, as compilers write it:
// "SUNDIAL.CFG:8", "SUNDIAL.CFG:1-11", "SUNDIAL.CFG", or the program's
// own name for a finding outside the file.
std::string place_text(const SettingsPlace& place);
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
