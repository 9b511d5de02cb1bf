// The sixteen colours of the PC text mode, as the display codes number
// them, with what each output makes of them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sundial::preview {

struct PcColour {
  std::string_view name;
  std::uint32_t vga_rgb;  // the standard VGA palette, 0xRRGGBB
  int ansi_colour;        // 0 to 7 of the ANSI colour sequences
  bool bright;            // colours 8 to 15: the ANSI colour made bright
};

inline constexpr std::array<PcColour, 16> kPcColours = {{
    {"black", 0x000000, 0, false},
    {"blue", 0x0000AA, 4, false},
    {"green", 0x00AA00, 2, false},
    {"cyan", 0x00AAAA, 6, false},
    {"red", 0xAA0000, 1, false},
    {"magenta", 0xAA00AA, 5, false},
    {"brown", 0xAA5500, 3, false},
    {"light grey", 0xAAAAAA, 7, false},
    {"dark grey", 0x555555, 0, true},
    {"light blue", 0x5555FF, 4, true},
    {"light green", 0x55FF55, 2, true},
    {"light cyan", 0x55FFFF, 6, true},
    {"light red", 0xFF5555, 1, true},
    {"light magenta", 0xFF55FF, 5, true},
    {"yellow", 0xFFFF55, 3, true},
    {"white", 0xFFFFFF, 7, true},
}};

// A cell's colours as the PC keeps them in one byte: background in the
// high half, foreground in the low; a background of 8 or more is shown as
// its colour less 8, blinking.
using Attribute = std::uint8_t;

inline constexpr Attribute kLightGreyOnBlack = 0x07;

constexpr int foreground_of(Attribute a) { return a & 0x0F; }
constexpr int background_of(Attribute a) { return (a >> 4) & 0x07; }
constexpr bool blinks(Attribute a) { return (a & 0x80) != 0; }

}  // namespace sundial::preview
