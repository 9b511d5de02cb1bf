// The screen model as text: for a terminal (UTF-8, with or without ANSI
// colour sequences), and as the PC's own ANSI text for the picture.
#pragma once

#include <string>

#include "preview/screen_model.h"

namespace sundial::preview {

// One line of UTF-8 text per row. With colour, each run of cells is
// preceded by its colours as an ANSI sequence (bright foregrounds as 90
// to 97, a blinking background as 5), and each row ends with the
// terminal's own colours put back.
std::string terminal_text(const Screen& screen, bool colour);

// The sequences a PC's ANSI driver takes (bold for the bright colours),
// with the cells as code page 437 bytes and CR LF between rows: the input
// of the picture. A row of 80 cells wraps by itself, so no line end
// follows it; an empty row holds one blank so that it is not dropped at
// the end. The driver acts on bytes 09h, 0Ah, 0Dh and 1Bh; their cells
// are given as the glyphs next to them in the code page (07h, 08h, 0Eh,
// 11h).
std::string pc_ansi_text(const Screen& screen);

}  // namespace sundial::preview
