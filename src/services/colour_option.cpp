#include "services/colour_option.h"

namespace sundial {

std::optional<ColourWhen> colour_when(std::string_view word) {
  if (word == "auto" || word == "tty" || word == "if-tty") return ColourWhen::kAuto;
  if (word == "always" || word == "yes" || word == "force") return ColourWhen::kAlways;
  if (word == "never" || word == "no" || word == "none") return ColourWhen::kNever;
  return std::nullopt;
}

}  // namespace sundial
