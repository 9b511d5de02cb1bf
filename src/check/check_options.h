// sundial-check's command line, as GNU tools spell their options.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "services/clock_option.h"
#include "services/colour_option.h"
#include "services/option_parser.h"

namespace sundial {

enum class CheckAction { kCheck, kHelp, kVersion, kUsageError };

struct CheckCommandLine {
  CheckAction action = CheckAction::kCheck;
  std::optional<TimeOfDay> at;
  ColourWhen colour = ColourWhen::kAuto;
  std::optional<std::string> directory;  // -C DIR: the host directory to check from
  bool quiet = false;                    // errors and warnings only
  bool trial = true;  // an unknown interpreter tried in a scratch directory
  std::string complaint;  // for a usage error: the one line that says why
};

// A bad command line, or a report that could not be written.
inline constexpr int kUsageErrorStatus = kBadCommandLineStatus;

// The arguments after the program's name.
// dos_switches: "/?" asks for help too (Windows).
CheckCommandLine parse_check_command_line(std::span<const std::string> arguments,
                                          bool dos_switches = kDosHelpSwitch);

std::string check_help_text();
std::string check_version_text();

}  // namespace sundial
