/*
 * Settles whether to colour from two things gathered apart: the option's word, turned into a
 * ColourWhen, and the place the output goes to, read from the platform. use_colour joins the two
 * without asking the platform again.
 */
#include "services/colour_option.h"

namespace sundial {

std::optional<ColourWhen> colour_when(std::string_view word) {
  if (word == "auto" || word == "tty" || word == "if-tty") return ColourWhen::kAuto;
  if (word == "always" || word == "yes" || word == "force") return ColourWhen::kAlways;
  if (word == "never" || word == "no" || word == "none") return ColourWhen::kNever;
  return std::nullopt;
}

std::optional<ColourWhen> colour_choice(const GivenOption& option, std::string& complaint) {
  if (!option.value) return ColourWhen::kAlways;
  const auto when = colour_when(*option.value);
  if (!when)
    complaint = "invalid argument '" + *option.value + "' for '" + option.spelling +
                "' (auto, always or never)";
  return when;
}

ColourPlace colour_place(Platform& platform) {
  ColourPlace place;
  place.terminal = platform.ready_text_terminal();
  for (const std::string& entry : platform.environment()) {
    // The "=" belongs to the compared prefix, so "TERMX=dumb" is passed over. When a name comes
    // twice, the later entry wins.
    if (entry.starts_with("TERM=")) place.term = entry.substr(5);
    if (entry.starts_with("NO_COLOR=")) place.no_color = entry.substr(9);
  }
  return place;
}

bool use_colour(ColourWhen when, const ColourPlace& place) {
  if (when != ColourWhen::kAuto) return when == ColourWhen::kAlways;
  // An empty no_color stands both for an absent variable and for "NO_COLOR=".
  return place.terminal && place.term != "dumb" && place.no_color.empty();
}

}  // namespace sundial
