#include "preview/next_screen.h"

#include "builder/greeting.h"
#include "builder/name_check.h"
#include "builder/rebuild.h"
#include "platform/dos_names.h"
#include "preview/screen_source.h"
#include "services/channels.h"
#include "services/run_error.h"

namespace sundial::preview {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string greeting_line(const ScreenSettings& s, const TimeOfDay& time) {
  const float hour = number_from_text(clock_text(time));
  const std::string greeting = choose_greeting(hour, greetings_of(s));
  return compose_greeting_line(colour_code(s.text_colour), greeting, colour_code(s.accent_colour));
}

std::string three_lines(const ScreenSettings& s, const TimeOfDay& time) {
  return greeting_line(s, time) + std::string(kLineEnd) + std::string(kBlankLine) +
         std::string(kLineEnd) + std::string(kPauseLine) + std::string(kLineEnd);
}

}  // namespace

NextScreen next_screen(Platform& platform, const ScreenSettings& settings,
                       const std::optional<TimeOfDay>& at) {
  check_rebuild_names(settings);
  NextScreen next;
  next.name = std::string(kDisplayDirectory) + settings.screen_file;
  const std::string template_name(without_trailing_blanks(settings.template_file));
  try {
    ScreenBytes copied = read_whole_file(platform, template_name);
    next.too_large = copied.too_large;
    next.bytes = std::move(copied.bytes);
  } catch (const RunError& e) {
    if (e.number() != error::kFileNotFound) throw;
    next.note = template_name +
                ": not there, so the screen holds only the three lines, and sundial ends with 53";
  }
  const std::string lines = three_lines(settings, at ? *at : platform.time_of_day());
  next.bytes.replace(append_position(next.bytes), lines.size(), lines);
  return next;
}

}  // namespace sundial::preview
