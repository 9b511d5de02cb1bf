// The command line of sundial-preview, as GNU tools spell options:
// "--name VALUE" or "--name=VALUE", "--" before a FILE that begins with
// "-".
#pragma once

#include <optional>
#include <span>
#include <string>

#include "preview/screen_model.h"
#include "services/colour_option.h"

namespace sundial::preview {

struct PreviewOptions {
  bool help = false;
  bool version = false;
  ColourWhen colour = ColourWhen::kAuto;
  SampleValues samples;
  std::optional<std::string> screen_file;
  std::optional<std::string> html_file;
  std::optional<std::string> png_file;
};

inline constexpr std::size_t kMaxFirstNameLength = 32;
inline constexpr std::size_t kMaxCallsDigits = 9;

struct ParsedOptions {
  PreviewOptions options;
  std::string error;  // one line saying what is wrong; empty when nothing is
};

// The arguments after the program's name.
ParsedOptions parse_options(std::span<const std::string> arguments);

// Colour for the terminal: always, never, or when standard output is a
// terminal that is not "dumb".
bool use_colour(ColourWhen when, bool output_is_terminal, std::string_view term);

}  // namespace sundial::preview
