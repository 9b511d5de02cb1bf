#include "check/findings.h"

#include <algorithm>
#include <charconv>

#include "services/visible_bytes.h"

namespace sundial {

int Findings::exit_status() const {
  bool warned = false;
  int at_end = 0;
  for (const auto& finding : list_) {
    if (finding.severity == Severity::kError && !finding.at_end) return finding.status;
    if (finding.severity == Severity::kError && at_end == 0) at_end = finding.status;
    warned = warned || finding.severity == Severity::kWarning;
  }
  return at_end ? at_end : warned ? 1 : 0;
}

std::string settings_place(int first_line, int last_line) {
  if (last_line <= first_line) return "SUNDIAL.CFG line " + std::to_string(first_line);
  return "SUNDIAL.CFG lines " + std::to_string(first_line) + "-" + std::to_string(last_line);
}

std::string settings_place(const TracedValue& value) {
  return settings_place(value.first_line, value.last_line);
}

std::string value_label(int number) {
  return "value " + std::to_string(number) + " (" + std::string(settings_value_name(number)) + ")";
}

std::string visible(std::string_view bytes, std::size_t limit) {
  // Appended, not "\"" + ...: g++ 12 at -O3 warns falsely about the latter.
  std::string shown(1, '"');
  shown.append(escaped_bytes(bytes.substr(0, limit))).append(1, '"');
  if (bytes.size() > limit) shown += "... (" + std::to_string(bytes.size()) + " bytes)";
  return shown;
}

std::string number_text(float value) {
  char text[32];
  const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
  return std::string(text, end);
}

std::string exits_with(int status) {
  return " (sundial exits with " + std::to_string(status) + ")";
}

}  // namespace sundial
