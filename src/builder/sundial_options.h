// sundial's command line. The run takes no arguments and lets through any
// word a scheduler or a host's event line passes; only asking for help or
// the version, or an option it does not know, is acted on, and each of
// these ends the program before anything is touched.
#pragma once

#include <span>
#include <string>

namespace sundial {

enum class SundialAction { kRun, kHelp, kVersion, kBadOption };

struct SundialCommandLine {
  SundialAction action = SundialAction::kRun;
  std::string complaint;  // for kBadOption: "sundial: ..." and the hint, two lines
};

// dos_switches: a Windows build, where "/?" asks for help too.
SundialCommandLine parse_sundial_command_line(std::span<const std::string> arguments,
                                              bool dos_switches);

std::string sundial_help_text();

}  // namespace sundial
