/*
 * Turns a list of findings into one exit status, and turns numbers, places and raw bytes into the
 * short pieces of text that findings are worded with. The text helpers keep no state; only
 * exit_status reads the list.
 */
#include "check/findings.h"

#include <algorithm>
#include <charconv>

#include "builder/settings.h"
#include "services/visible_bytes.h"

namespace sundial {

int Findings::exit_status() const {
  bool warned = false;
  int at_end = 0;
  for (const auto& finding : list_) {
    if (finding.severity == Severity::kError && !finding.at_end) return finding.status;
    // Kept rather than returned, since a later error that ends the run still wins: one at the end
    // with 3, then an ordinary one with 5, gives 5.
    if (finding.severity == Severity::kError && at_end == 0) at_end = finding.status;
    warned = warned || finding.severity == Severity::kWarning;
  }
  return at_end ? at_end : warned ? 1 : 0;
}

std::string place_text(const SettingsPlace& place) {
  if (!place.in_file) return "sundial-check";
  const std::string file(kSettingsFileName);
  if (place.first_line == 0) return file;
  if (place.last_line <= place.first_line) return file + ":" + std::to_string(place.first_line);
  return file + ":" + std::to_string(place.first_line) + "-" + std::to_string(place.last_line);
}

std::string value_label(int number) {
  return "value " + std::to_string(number) + " (" + std::string(settings_value_name(number)) + ")";
}

std::string visible(std::string_view bytes, std::size_t limit) {
  // Appended, not "\"" + ...: g++ 12 at -O3 warns falsely about the latter.
  std::string shown(1, '"');
  shown.append(escaped_bytes(bytes.substr(0, limit))).append(1, '"');
  // The limit counts raw bytes, before escaping: 70 bytes at limit 60 show the first 60, then "...
  // (70 bytes)".
  if (bytes.size() > limit) shown += "... (" + std::to_string(bytes.size()) + " bytes)";
  return shown;
}

std::string number_text(float value) {
  char text[32];
  // to_chars writes no terminating zero, so its end pointer sets the length.
  const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
  return std::string(text, end);
}

std::string exits_with(int status) {
  return " (sundial exits with " + std::to_string(status) + ")";
}

}  // namespace sundial
