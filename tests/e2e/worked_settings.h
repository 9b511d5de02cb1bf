// The settings of the worked example, one value per line, as the
// end-to-end tests lay them out and vary them.
#pragma once

#include <string>
#include <vector>

#include "builder/worked_lines.h"

namespace e2e {

inline const std::vector<std::string>& kWorkedSettings = sundial::worked_host::kWorkedLines;

// Indices into kWorkedSettings.
enum Setting { kMorning = 3, kAfternoon, kEvening, kNight, kTextColour, kAccentColour,
               kScreenFile, kTemplateFile };

}  // namespace e2e
