// The --color[=WHEN] option of the operator tools, and when to colour.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "services/option_parser.h"

namespace sundial {

enum class ColourWhen { kAuto, kAlways, kNever };

// WHEN: auto, always or never, or a word that other tools take for one of
// them (tty and if-tty; yes and force; no and none).
std::optional<ColourWhen> colour_when(std::string_view word);

// The choice that a given --color (or --colour) makes: without a value,
// always. The complaint, or "", goes to complaint.
std::optional<ColourWhen> colour_choice(const GivenOption& option, std::string& complaint);

// What the tool's output looks like where it goes.
struct ColourPlace {
  bool terminal = false;  // standard output is a terminal
  std::string term;       // TERM
  std::string no_color;   // NO_COLOR
};

// Standard output readied for colour (a Windows console needs it whether
// colour is used or not), TERM and NO_COLOR.
ColourPlace colour_place(Platform& platform);

// Always and never as asked; auto colours on a terminal that is not
// "dumb", unless NO_COLOR is set to anything.
bool use_colour(ColourWhen when, const ColourPlace& place);

}  // namespace sundial
