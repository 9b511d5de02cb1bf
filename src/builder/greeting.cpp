/*
 * Makes the pieces of the greeting line and joins them, with no state between calls. The text from
 * clock_text can go through number_from_text, which stops at the first colon, to give
 * choose_greeting its hour.
 */
#include "builder/greeting.h"

#include "services/number_syntax.h"
#include "services/text.h"

namespace sundial {
namespace {

constexpr int kColourCount = 16;


// Holds for 0 to 99 only; 100 would give a character that is no digit.
std::string two_digits(int value) {
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

ColourCode colour_code(float colour_number) {
  // Comparing instead of casting keeps 2.5 from passing as 2.
  for (int colour = 0; colour < kColourCount; ++colour)
    if (colour_number == static_cast<float>(colour))
      return std::string("@X0") + "0123456789ABCDEF"[colour];
  return {};
}

std::string clock_text(const TimeOfDay& time) {
  int hour = time.hour, minute = time.minute, second = time.second;
  // The carry runs up to the hour: 23:59:59 and 50 hundredths gives 00:00:00.
  if (time.hundredths >= 50 && ++second == 60) {
    second = 0;
    if (++minute == 60) {
      minute = 0;
      if (++hour == 24) hour = 0;
    }
  }
  return two_digits(hour) + ":" + two_digits(minute) + ":" + two_digits(second);
}

float number_from_text(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\n");
  return number_from_syntax(start == std::string_view::npos ? "" : text.substr(start));
}

std::string choose_greeting(float clock_hour, const Greetings& greetings) {
  // Night must stay the last band: 22 is not below 4, so the loop skips it and this default
  // stands.
  std::string_view chosen = greetings.*kGreetingBands.back().greeting;
  for (const GreetingBand& band : kGreetingBands) {
    if (band.from < band.below && clock_hour >= band.from && clock_hour < band.below) {
      chosen = greetings.*band.greeting;
      break;
    }
  }
  return concat_text({chosen, ", "});
}

std::string compose_greeting_line(std::string_view text_code, std::string_view greeting_text,
                                  std::string_view accent_code) {
  return concat_text({text_code, greeting_text, accent_code, "@FIRST@", text_code,
                      " ,you are caller number", accent_code, " @SYSTEMCALLS@"});
}

}  // namespace sundial
