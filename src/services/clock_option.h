// A time of day given on a command line (--at).
#pragma once

#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace sundial {

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.hh" (one or two digits of the
// fraction: ".5" is half a second).
std::optional<TimeOfDay> parse_clock(std::string_view text);

}  // namespace sundial
