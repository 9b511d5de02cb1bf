// The --color[=WHEN] option of the operator tools.
#pragma once

#include <optional>
#include <string_view>

namespace sundial {

enum class ColourWhen { kAuto, kAlways, kNever };

// WHEN: auto, always or never, or a word that other tools take for one of
// them (tty and if-tty; yes and force; no and none).
std::optional<ColourWhen> colour_when(std::string_view word);

}  // namespace sundial
