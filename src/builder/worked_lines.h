// The settings of the worked example, line by line, for every test that
// lays them out, on the in-memory platform or in a scratch directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sundial::worked_host {

inline const std::vector<std::string> kWorkedLines = {
    "First line",   "Second line",          "0",  "Good morning", "Good afternoon",
    "Good evening", "\"Hello, night owl\"", "10", "15",           "WELCOME.SCR",
    "WELCOME.TPL"};

// The lines as SUNDIAL.CFG, each ended by end.
inline std::string settings_text(const std::vector<std::string>& lines,
                                 std::string_view end = "\r\n") {
  std::string text;
  for (const auto& line : lines) text += line + std::string(end);
  return text;
}

}  // namespace sundial::worked_host
