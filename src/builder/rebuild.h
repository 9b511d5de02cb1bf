// The display screen rebuilt: the old one deleted and a copy of the
// template moved in by two batch files that the interpreter carries out,
// then the greeting line, a blank line and the pause code appended.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "builder/greeting.h"
#include "builder/settings.h"
#include "services/runtime.h"

namespace sundial {

inline constexpr std::string_view kDisplayDirectory = "C:\\NORVEL\\DISPLAY\\";
inline constexpr std::string_view kMoveDestination = " C:\\NORVEL\\DISPLAY";
// The display directory itself, as a name of its own.
inline constexpr std::string_view kDisplayDirectoryName =
    kDisplayDirectory.substr(0, kDisplayDirectory.size() - 1);

// The two lines after the greeting line: one blank, then the host's pause
// code.
inline constexpr std::string_view kBlankLine = " ";

// The run's two batch files, in the working directory.
inline constexpr std::string_view kKillOldFile = "KILLOLD.BAT";
inline constexpr std::string_view kMakeNewFile = "MAKENEW.BAT";
inline constexpr std::string_view kPauseLine = "@PAUSE@";

struct RebuildInput {
  const ScreenSettings& settings;
  const ColourCode& text_code;
  const ColourCode& accent_code;
  const std::string& greeting_text;
};

// The four greetings of the settings, for choose_greeting.
inline Greetings greetings_of(const ScreenSettings& s) {
  return {s.morning_greeting, s.afternoon_greeting, s.evening_greeting, s.night_greeting};
}

// Runs the rebuild's steps under the trap, each its own unit.
void rebuild_display_screen(Runtime& runtime, const RebuildInput& input);

}  // namespace sundial
