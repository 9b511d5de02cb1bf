// The screen that the next run of sundial in the current directory would
// make at a given time, composed with the run's own reader, name check,
// greeting and append rule, without writing, deleting or starting
// anything: the template as COPY takes it, and the three lines written
// where the run's append opening would start.
#pragma once

#include <optional>
#include <string>

#include "builder/settings.h"
#include "platform/platform.h"

namespace sundial::preview {

struct NextScreen {
  std::string name;   // C:\NORVEL\DISPLAY\ and the screen's name
  std::string bytes;  // the whole file the run would leave
  // What the operator should know that the screen cannot show (a missing
  // template); empty when nothing.
  std::string note;
  bool too_large = false;  // a template larger than any screen
};

// settings: as settings_as_the_run_reads gives them. Raises the run-time
// error with which the run would end before the three lines are written.
NextScreen next_screen(Platform& platform, const ScreenSettings& settings,
                       const std::optional<TimeOfDay>& at);

}  // namespace sundial::preview
