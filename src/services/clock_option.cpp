/*
 * Splits the text at its colons and point into views, then has each piece checked for digits and
 * range in one go. A piece that fails makes the whole text fail, so a caller gets a complete time
 * or nothing.
 */
#include "services/clock_option.h"

namespace sundial {
namespace {

// Exactly count decimal digits, as a number up to limit.
std::optional<int> digits(std::string_view text, std::size_t count, int limit) {
  if (text.size() != count) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value <= limit ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

std::optional<TimeOfDay> parse_clock(std::string_view text) {
  const auto first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view hour = text.substr(0, first);
  std::string_view rest = text.substr(first + 1);
  const auto second_at = rest.find(':');
  // Without a second colon second_at is npos, and substr then takes all that is left.
  const std::string_view minute = rest.substr(0, second_at);
  std::string_view second, fraction;
  if (second_at != std::string_view::npos) {
    rest = rest.substr(second_at + 1);
    const auto point = rest.find('.');
    second = rest.substr(0, point);
    if (point != std::string_view::npos) {
      fraction = rest.substr(point + 1);
      if (fraction.empty() || fraction.size() > 2) return std::nullopt;
    }
    // Further down an empty second means that none was given and counts as 0, so "12:30:" has to
    // be refused here.
    if (second.empty()) return std::nullopt;
  }
  // "7:05" passes with one digit; an empty hour is asked for two and fails.
  const auto h = digits(hour, hour.size() == 1 ? 1 : 2, 23);
  const auto m = digits(minute, 2, 59);
  const auto s = second.empty() ? std::optional<int>(0) : digits(second, 2, 59);
  const auto f = fraction.empty() ? std::optional<int>(0) : digits(fraction, fraction.size(), 99);
  if (!h || !m || !s || !f) return std::nullopt;
  // The fraction is kept in hundredths: ".5" gives 50, ".05" gives 5.
  return TimeOfDay{*h, *m, *s, fraction.size() == 1 ? *f * 10 : *f};
}

}  // namespace sundial
