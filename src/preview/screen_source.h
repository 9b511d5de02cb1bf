// Where the screen comes from: a file named as sundial names files (an
// MS-DOS name, through the platform's drives), or the screen that
// SUNDIAL.CFG in the current directory names, read with the builder's own
// settings steps. Failures are the run-time errors sundial would meet.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace sundial::preview {

// Far above any screen a host shows; a larger file is refused unread.
inline constexpr std::size_t kMaxScreenBytes = 256 * 1024;

// "C:\NORVEL\DISPLAY\" and the settings' screen_file. Raises the error
// that ended the reading of the settings.
std::string screen_named_by_settings(Platform& platform);

struct ScreenBytes {
  std::string bytes;       // up to the first 0x1A
  bool too_large = false;  // more than kMaxScreenBytes before it
};

// The file's bytes up to its first 0x1A. A device (CON, NUL, ...) is
// refused with error 54, as sundial refuses it for a screen.
ScreenBytes read_screen_file(Platform& platform, std::string_view name);

}  // namespace sundial::preview
