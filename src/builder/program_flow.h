// The run from start to end: one straight table of steps under the error
// trap, which passes over a missing file and ends the run on anything else.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "services/run_error.h"

namespace sundial {

// The step that locks the run's directories, before the settings are read.
inline constexpr std::string_view kLockStep = "lock the run";

// Where the handler's text ends; the report of a failed run names it.
inline constexpr int kHandlerEndLocation = 3590;

void builder_error_handler(ErrorTrap& trap);

// The whole job; gives the program's exit status: 0 for a complete run,
// else the number of the error that ended it.
int run_builder(Platform& platform);

class Runtime;
// The same on a runtime of the caller's, to look at afterwards.
int run_program(Runtime& runtime);

}  // namespace sundial
