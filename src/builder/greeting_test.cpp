/*
 * Pins the greeting functions at their edges: rounding carries, band borders, empty greetings and
 * the longest line.
 */
#include "builder/greeting.h"

#include <gtest/gtest.h>

#include "services/error_of.h"

namespace sundial {
namespace {

TEST(ColourCode, WholeNumbersZeroToFifteenOnly) {
  // 15.000001f is a separate single-precision value just above 15, so it gets no code, while -0.0f
  // compares equal to 0.
  const std::vector<std::pair<float, std::string>> cases = {
      {0, "@X00"},  {9, "@X09"}, {10, "@X0A"}, {15, "@X0F"}, {14, "@X0E"}, {-0.0f, "@X00"},
      {16, ""},     {-1, ""},    {2.5f, ""},   {15.000001f, ""},
      // 3.00000001 reads as exactly 3 in single precision.
      {3.00000001f, "@X03"}};
  for (const auto& [number, code] : cases) EXPECT_EQ(colour_code(number), code) << number;
}

TEST(ClockText, RoundsToTheNearestWholeSecond) {
  struct Case {
    TimeOfDay time;
    std::string text;
  };
  // 49 hundredths stay and 50 round up, with the carry tried through seconds, minutes, hours and
  // midnight.
  const std::vector<Case> cases = {
      {{9, 30, 0, 0}, "09:30:00"},    {{0, 5, 7, 49}, "00:05:07"},
      {{3, 59, 59, 49}, "03:59:59"},  {{3, 59, 59, 50}, "04:00:00"},
      {{16, 59, 59, 50}, "17:00:00"}, {{23, 59, 59, 50}, "00:00:00"},
      {{12, 0, 58, 99}, "12:00:59"},  {{12, 9, 59, 50}, "12:10:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(clock_text(c.time), c.text) << c.text;
}

TEST(NumberFromText, SkipsBlanksTabsAndLineFeedsThenStopsAtTheColon) {
  EXPECT_EQ(number_from_text("09:30:00"), 9);
  EXPECT_EQ(number_from_text("00:05:07"), 0);
  EXPECT_EQ(number_from_text(" \t\n23:59:59"), 23);
  // A carriage return is not among the skipped characters, so the text does not start as a number
  // and gives 0.
  EXPECT_EQ(number_from_text("\r5"), 0);
  EXPECT_EQ(number_from_text("&HA"), 10);
  EXPECT_EQ(number_from_text(""), 0);
}

TEST(ChooseGreeting, BandsAreHalfOpen) {
  const Greetings greetings{"M", "A", "E", "N"};
  // The index is the hour: four N, eight M, five A, five E and two N make 24.
  const std::string by_hour = "NNNNMMMMMMMMAAAAAEEEEENN";
  for (int hour = 0; hour < 24; ++hour)
    EXPECT_EQ(choose_greeting(float(hour), greetings), std::string(1, by_hour[hour]) + ", ")
        << hour;
  // Hours outside 0 to 23 fall in no band and get the night greeting.
  EXPECT_EQ(choose_greeting(24, greetings), "N, ");
  EXPECT_EQ(choose_greeting(-1, greetings), "N, ");
}

TEST(ChooseGreeting, UsedAsReadEvenWhenEmpty) {
  EXPECT_EQ(choose_greeting(9, {"", "A", "E", "N"}), ", ");
  EXPECT_EQ(choose_greeting(9, {"Hi  @X0C", "A", "E", "N"}), "Hi  @X0C, ");
}

TEST(ComposeGreetingLine, ExactPieces) {
  EXPECT_EQ(compose_greeting_line("@X0A", "Good morning, ", "@X0F"),
            "@X0AGood morning, @X0F@FIRST@@X0A ,you are caller number@X0F @SYSTEMCALLS@");
  EXPECT_EQ(compose_greeting_line("@X0A", "Good morning, ", "@X0F").size(), 74u);
  EXPECT_EQ(compose_greeting_line("", ", ", ""), ", @FIRST@ ,you are caller number @SYSTEMCALLS@");
}

TEST(ComposeGreetingLine, TooLongIsErrorFifteen) {
  // The fixed pieces take 44 characters and the three codes 12, so 32702 makes a line of 32758,
  // which fails, while the 32750 below still passes.
  const std::string greeting = choose_greeting(9, {std::string(32700, 'g'), "", "", ""});
  EXPECT_EQ(greeting.size(), 32702u);
  EXPECT_EQ(error_of([&] { compose_greeting_line("@X0A", greeting, "@X0F"); }), 15);
  EXPECT_EQ(compose_greeting_line("", std::string(32750 - 44, 'g'), "").size(), 32750u);
}

}  // namespace
}  // namespace sundial
