// The greeting line's colour codes and greeting, chosen by the clock.
#pragma once

#include <array>

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace sundial {

// "@X0" and one upper-case hex digit; empty for anything but 0 to 15.
using ColourCode = std::string;

struct Greetings {
  std::string_view morning;
  std::string_view afternoon;
  std::string_view evening;
  std::string_view night;
};

// The four bands of the day and the greeting of each, from the hour it
// starts to the hour the next one does; night is what none of the day's
// bands holds, 22 and after, before 4.
struct GreetingBand {
  std::string_view name;
  int from;
  int below;
  std::string_view Greetings::*greeting;
};
inline constexpr std::array<GreetingBand, 4> kGreetingBands = {{
    {"morning", 4, 12, &Greetings::morning},
    {"afternoon", 12, 17, &Greetings::afternoon},
    {"evening", 17, 22, &Greetings::evening},
    {"night", 22, 4, &Greetings::night},
}};

ColourCode colour_code(float colour_number);
// "HH:MM:SS", rounded to the nearest whole second.
std::string clock_text(const TimeOfDay& time);
float number_from_text(std::string_view text);
// The greeting of the hour's band followed by ", ".
std::string choose_greeting(float clock_hour, const Greetings& greetings);
std::string compose_greeting_line(std::string_view text_code, std::string_view greeting_text,
                                  std::string_view accent_code);

}  // namespace sundial
