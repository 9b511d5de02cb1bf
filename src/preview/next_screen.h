// The screen that the next run of sundial in the current directory would
// leave at a given time: the run itself tried on a copy-on-write view of
// the host (the run's own steps, the interpreter's own shell), so that
// nothing is written, deleted or started, and what is shown is what the
// run's code does.
#pragma once

#include <optional>
#include <string>

#include "builder/settings.h"
#include "platform/platform.h"

namespace sundial::preview {

struct NextScreen {
  std::string name;    // C:\NORVEL\DISPLAY\ and the screen's name
  std::string bytes;   // the whole file the run would leave
  bool exists = true;  // false: the run leaves no screen at that name
  int status = 0;      // the status the run would end with
  // The run's line on standard error, where it writes one.
  std::string message;
  // Why the run could not be tried, or what the try took for granted.
  std::string caveat;
  bool too_large = false;  // a screen larger than any the preview shows
};

// settings: as settings_as_the_run_reads gives them, for the screen's name.
NextScreen next_screen(Platform& platform, const ScreenSettings& settings,
                       const std::optional<TimeOfDay>& at);

}  // namespace sundial::preview
