// The screen model as a self-contained HTML page: the 80-column screen in
// the standard VGA palette, blinking cells blinking.
#pragma once

#include <string>
#include <string_view>

#include "preview/screen_model.h"

namespace sundial::preview {

// title is the screen's name as given (code page 437 bytes).
std::string html_page(const Screen& screen, std::string_view title);

}  // namespace sundial::preview
