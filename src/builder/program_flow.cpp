/*
 * Lays out the run as a list of steps carried out in order under the error trap. The steps share
 * one state: the settings fill it, the colour codes and greeting are worked out from it, and the
 * rebuild reads them all. The trap is armed first so that a failed lock is handled too.
 */
#include "builder/program_flow.h"

#include "builder/greeting.h"
#include "builder/rebuild.h"
#include "builder/settings.h"
#include "services/run_lock.h"
#include "services/runtime.h"

namespace sundial {
namespace {

// The values that pass from step to step.
struct BuilderState {
  ScreenSettings settings;
  ColourCode text_code;
  ColourCode accent_code;
  float clock_hour = 0;
  std::string greeting_text;
};

// The steps hold references to both arguments, which must outlive the returned list.
std::vector<Step> builder_steps(Runtime& runtime, BuilderState& state) {
  std::vector<Step> steps = {
      {"arm the error trap", [&runtime] { runtime.trap().arm_error_trap(builder_error_handler); }},
      {"clear the screen", [&runtime] { runtime.clear_screen(); }},
      // Runs from other working directories that rebuild the same screen
      // take turns too.
      {kLockStep, [&runtime] { lock_run(runtime.platform(), kDisplayDirectoryName); }},
  };
  for (Step& step : settings_steps(runtime, state.settings)) steps.push_back(std::move(step));
  const std::vector<Step> rest = {
      {"choose the colour codes",
       [&state] {
         state.text_code = colour_code(state.settings.text_colour);
         state.accent_code = colour_code(state.settings.accent_colour);
       }},
      {"choose the greeting",
       [&runtime, &state] {
         // The time is rounded to the whole second first, so 3:59:59.50 counts as hour 4.
         state.clock_hour = number_from_text(clock_text(runtime.platform().time_of_day()));
         state.greeting_text = choose_greeting(state.clock_hour, greetings_of(state.settings));
       }},
      {"rebuild the display screen",
       [&runtime, &state] {
         // Built when the step runs, so it sees what the earlier steps stored.
         rebuild_display_screen(runtime, {state.settings, state.text_code, state.accent_code,
                                          state.greeting_text});
       }},
      {"clear the screen", [&runtime] { runtime.clear_screen(); }},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  return steps;
}

}  // namespace

void builder_error_handler(ErrorTrap& trap) {
  if (trap.current_error() == error::kFileNotFound) {
    // The rest of the failed step is skipped.
    trap.resume_next();
    return;
  }
  // Error 62, for example, is reported as 19 here but stays the exit status.
  trap.end_of_program_check(kHandlerEndLocation);
}

int run_program(Runtime& runtime) {
  BuilderState state;
  return runtime.run(builder_steps(runtime, state));
}

int run_builder(Platform& platform) {
  Runtime runtime(platform);
  return run_program(runtime);
}

}  // namespace sundial
