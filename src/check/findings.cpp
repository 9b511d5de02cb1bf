#include "check/findings.h"

#include <algorithm>
#include <charconv>

#include "services/visible_bytes.h"

namespace sundial {
namespace {

struct Meaning {
  int number;
  std::string_view words;
};

constexpr Meaning kMeanings[] = {
    {5, "invalid request"},      {7, "out of memory"},        {15, "text too long"},
    {51, "not a program"},       {52, "file not open"},       {53, "file not found"},
    {54, "a device, not a file"}, {57, "device failure"},     {61, "disk full"},
    {62, "read past the end"},   {64, "bad file name"},       {67, "too many open files"},
    {68, "drive not there"},     {70, "write-protected or in use"},
    {71, "drive not ready"},     {72, "disk error"},          {74, "not the same drive"},
    {75, "access denied"},       {76, "path not found"},
};

}  // namespace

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

std::string_view error_meaning(int number) {
  const auto found = std::find_if(std::begin(kMeanings), std::end(kMeanings),
                                  [number](const Meaning& m) { return m.number == number; });
  return found == std::end(kMeanings) ? "a failure of the system" : found->words;
}

std::string exits_with(int status) {
  return " (sundial exits with " + std::to_string(status) + ")";
}

}  // namespace sundial
