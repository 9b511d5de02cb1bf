// "SUNDIAL.CFG": eleven values, read one field each, in file order.
#pragma once

#include <string>
#include <vector>

#include "services/runtime.h"

namespace sundial {

struct ScreenSettings {
  std::string ignored_text_1;
  std::string ignored_text_2;
  float ignored_number = 0;
  std::string morning_greeting;
  std::string afternoon_greeting;
  std::string evening_greeting;
  std::string night_greeting;
  float text_colour = 0;
  float accent_colour = 0;
  std::string screen_file;
  std::string template_file;
};

inline constexpr std::string_view kSettingsFileName = "SUNDIAL.CFG";
inline constexpr ChannelNumber kSettingsChannel = 3;
inline constexpr int kSettingsBufferLength = 128;

// The steps that read the settings: open, one step per value, close. Each
// read stores its value as soon as it has it.
std::vector<Step> settings_steps(Runtime& runtime, ScreenSettings& settings);

}  // namespace sundial
