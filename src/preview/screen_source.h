// Where the screen comes from: a file named as sundial names files (an
// MS-DOS name, through the platform's drives), or the screen that
// SUNDIAL.CFG in the current directory names, read with the builder's own
// settings steps. Failures are the run-time errors sundial would meet.
#pragma once

#include <string>
#include <string_view>

#include "builder/settings.h"
#include "platform/platform.h"

namespace sundial::preview {

// Far above any screen a host shows; a larger file is refused unread.
inline constexpr std::size_t kMaxScreenBytes = 256 * 1024;

// The eleven values of SUNDIAL.CFG in the current directory, read as the
// run reads them. Raises the error with which the run would end there.
ScreenSettings settings_as_the_run_reads(Platform& platform);

struct ScreenBytes {
  std::string bytes;       // up to the first 0x1A
  bool too_large = false;  // more than kMaxScreenBytes before it
};

// The file's bytes up to its first 0x1A. A device (CON, NUL, ...) is
// refused with error 54, as sundial refuses it for a screen. On a host
// whose own paths are not MS-DOS names (Linux), a name that begins with
// '/' is the host's path.
ScreenBytes read_screen_file(Platform& platform, std::string_view name);

// All of the file's bytes, end-of-file marks and what follows them
// included (too_large past the same limit): a template, as COPY takes it.
ScreenBytes read_whole_file(Platform& platform, std::string_view name);

}  // namespace sundial::preview
