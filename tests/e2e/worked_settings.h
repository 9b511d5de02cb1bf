// The settings of the worked example, one value per line, as the
// end-to-end tests lay them out and vary them.
#pragma once

#include <string>
#include <vector>

#include "builder/settings.h"
#include "builder/worked_lines.h"

namespace e2e {

inline const std::vector<std::string>& kWorkedSettings = sundial::worked_host::kWorkedLines;

// Indices into kWorkedSettings, from the settings' own numbers.
enum Setting {
  kMorning = sundial::kFirstGreetingValue - 1,
  kAfternoon,
  kEvening,
  kNight,
  kTextColour = sundial::kTextColourValue - 1,
  kAccentColour = sundial::kAccentColourValue - 1,
  kScreenFile = sundial::kScreenFileValue - 1,
  kTemplateFile = sundial::kTemplateFileValue - 1,
};

}  // namespace e2e
