// The settings of the worked example, one value per line, as the
// end-to-end tests lay them out and vary them.
#pragma once

#include <string>
#include <vector>

namespace e2e {

inline const std::vector<std::string> kWorkedSettings = {
    "First line",   "Second line",          "0",  "Good morning", "Good afternoon",
    "Good evening", "\"Hello, night owl\"", "10", "15",           "WELCOME.SCR",
    "WELCOME.TPL"};

// Indices into kWorkedSettings.
enum Setting { kMorning = 3, kAfternoon, kEvening, kNight, kTextColour, kAccentColour,
               kScreenFile, kTemplateFile };

}  // namespace e2e
