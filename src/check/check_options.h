// sundial-check's command line, as GNU tools spell their options.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "services/colour_option.h"

namespace sundial {

enum class CheckAction { kCheck, kHelp, kVersion, kUsageError };

struct CheckCommandLine {
  CheckAction action = CheckAction::kCheck;
  std::optional<TimeOfDay> at;
  ColourWhen colour = ColourWhen::kAuto;
  std::string complaint;  // for a usage error: the one line that says why
};

// A bad command line, or a report that could not be written.
inline constexpr int kUsageErrorStatus = 2;

// The arguments after the program's name.
CheckCommandLine parse_check_command_line(std::span<const std::string_view> arguments);

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.hh" (one or two digits of the
// fraction: ".5" is half a second).
std::optional<TimeOfDay> parse_clock(std::string_view text);

std::string check_help_text();
std::string check_version_text();

}  // namespace sundial
