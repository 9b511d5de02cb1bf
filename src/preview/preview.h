// sundial-preview: shows a display screen as the NORVEL host shows it to
// a caller, on the terminal, as an HTML page or as a picture.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "platform/platform.h"
#include "services/option_parser.h"

namespace sundial::preview {

// The exit statuses, as --help and the manual page give them.
namespace status {
inline constexpr int kShown = 0;
inline constexpr int kCannotShow = 1;  // a file could not be read or written
// an unknown option, a bad value, --png unavailable
inline constexpr int kBadUsage = kBadCommandLineStatus;
}  // namespace status

// arguments: those after the program's name. The screen goes to out,
// messages to err; the result is the exit status.
int run_preview(Platform& platform, std::span<const std::string> arguments, std::ostream& out,
                std::ostream& err);

}  // namespace sundial::preview
