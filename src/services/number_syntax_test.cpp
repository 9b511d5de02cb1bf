/*
 * Checks both results of the number syntax, the value and the count of bytes taken, each with a
 * table of short texts. The two tables share texts such as "1.2.3" and "1E+", which show that a
 * number ends where its value stops growing and not where the text does.
 */
#include "services/number_syntax.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace sundial {
namespace {

struct NumberCase {
  std::string text;
  float value;
};

TEST(NumberSyntax, Table) {
  // "&8" is 0 because a bare '&' means octal and 8 is no octal digit. Of the 22 digits in
  // "1234567890123456789012" 18 are kept, and the four dropped ones raise the scale to 4. The
  // zeros in front of the 1 in the 1e-21 case do not count towards the 18.
  const std::vector<NumberCase> cases = {
      {"10", 10},         {"10.0", 10},      {"1E1", 10},       {"1.5E1", 15},
      {"15.", 15},        {".5", 0.5f},      {"-3", -3},        {"+3", 3},
      {"1E-2", 0.01f},    {"1D2", 100},      {"1d2", 100},      {"1e+2", 100},
      {"12abc", 12},      {"12#", 12},       {"abc", 0},        {"007", 7},
      {"08", 8},          {"09", 9},         {"&HF", 15},       {"&h0f", 15},
      {"&O17", 15},       {"&Q17", 15},      {"&17", 15},       {"&B1111", 15},
      {"&o17", 15},       {"&q17", 15},      {"&b101", 5},
      // Past 65,535 the value is 0, not the low sixteen bits (which are 1 here).
      {"&H10001", 0},     {"&O200001", 0},
      {"&HFFFF", -1},     {"&H8000", -32768}, {"&H7FFF", 32767}, {"&H10000", 0},
      {"&", 0},           {"&H", 0},         {"&8", 0},         {"&B102", 2},
      {"3.00000001", 3},  {"", 0},           {"-", 0},          {".", 0},
      {"E5", 0},          {"1E", 1},         {"1E+", 1},        {"1.2.3", 1.2f},
      {"\"10\"", 0},      {"1,5", 1},        {"1 2", 1},        {"09:30:00", 9},
      {"-0", 0},          {"1E99999", std::numeric_limits<float>::infinity()}, {"1E-99999", 0},
      {"0.000000000000000000001", 1e-21f},
      // Only 18 digits count: before the point they still shift it.
      {"1234567890123456789012", 1.2345678901234568e21f},
      {"0.1234567890123456789999", 0.12345678901234568f},
  };
  for (const auto& c : cases) EXPECT_EQ(number_from_syntax(c.text), c.value) << c.text;
}

// Where the number ends: the bytes after it are not read.
TEST(NumberSyntax, LengthOfTheNumberRead) {
  // A lone "&" has length 1 though its value is 0, while "-" has length 0, so the length tells a
  // number worth 0 from no number. "0x0A" ends after its first 0, as 'x' is no part of the syntax.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"10", 2},    {"0A", 1},    {"1O", 1},      {"0x0A", 1},  {"5x", 1},   {"12abc", 2},
      {"-0", 2},    {"0.0", 3},   {"1E5", 3},     {"1E+", 3},   {"1.2.3", 3}, {"&H0", 3},
      {"&HAG", 3},  {"&", 1},     {"abc", 0},     {"", 0},      {"-", 0},    {".5", 2},
      {"12#", 2},   {"1d2x", 3},
  };
  for (const auto& [text, length] : cases) EXPECT_EQ(number_syntax_length(text), length) << text;
}

}  // namespace
}  // namespace sundial
