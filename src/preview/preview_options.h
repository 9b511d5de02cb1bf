// The command line of sundial-preview, read as GNU tools read theirs.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "preview/screen_model.h"
#include "services/clock_option.h"
#include "services/colour_option.h"
#include "services/option_parser.h"

namespace sundial::preview {

struct PreviewOptions {
  bool help = false;
  bool version = false;
  ColourWhen colour = ColourWhen::kAuto;
  SampleValues samples;
  std::optional<std::string> screen_file;
  std::optional<std::string> html_file;
  std::optional<std::string> png_file;
  bool next = false;            // the screen the next run would make
  std::optional<TimeOfDay> at;  // the clock of that run; now when none
};

inline constexpr std::size_t kMaxFirstNameLength = 32;
inline constexpr std::size_t kMaxCallsDigits = 9;

struct ParsedOptions {
  PreviewOptions options;
  std::string error;  // one line saying what is wrong; empty when nothing is
};

// The arguments after the program's name; dos_switches: "/?" asks for
// help too (Windows).
ParsedOptions parse_options(std::span<const std::string> arguments,
                            bool dos_switches = kDosHelpSwitch);

}  // namespace sundial::preview
