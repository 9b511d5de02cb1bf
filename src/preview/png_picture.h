// A picture of the screen in the PC's 8x16 text font and the VGA palette,
// as PNG. Made from pc_ansi_text by libansilove where the build has it
// (png_ansilove.cpp); png_unavailable.cpp stands in elsewhere.
#pragma once

#include <string>

#include "preview/screen_model.h"

namespace sundial::preview {

inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
// 16,000 pixels high; a display screen of more rows is not one a caller
// reads, and its picture would take memory for nothing.
inline constexpr std::size_t kMaxPictureRows = 1000;

struct Picture {
  std::string png;    // the file's bytes
  std::string error;  // why there is none
};

// Whether this build can make pictures at all.
bool pictures_available();

Picture png_picture(const Screen& screen);

}  // namespace sundial::preview
