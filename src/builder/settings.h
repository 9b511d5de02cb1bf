// "SUNDIAL.CFG": eleven values, read one field each, in file order.
#pragma once

#include <array>
#include <string>
#include <string_view>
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

// The eleven values in file order, each once: the name the reports use,
// the run's step that reads it, and where the settings keep it (a text or
// a number).
struct SettingsValue {
  std::string_view name;
  std::string_view step;
  std::string ScreenSettings::*text = nullptr;
  float ScreenSettings::*number = nullptr;
};

inline constexpr std::array<SettingsValue, 11> kSettingsValues = {{
    {"ignored_text_1", "read ignored_text_1", &ScreenSettings::ignored_text_1},
    {"ignored_text_2", "read ignored_text_2", &ScreenSettings::ignored_text_2},
    {"ignored_number", "read ignored_number", nullptr, &ScreenSettings::ignored_number},
    {"morning_greeting", "read morning_greeting", &ScreenSettings::morning_greeting},
    {"afternoon_greeting", "read afternoon_greeting", &ScreenSettings::afternoon_greeting},
    {"evening_greeting", "read evening_greeting", &ScreenSettings::evening_greeting},
    {"night_greeting", "read night_greeting", &ScreenSettings::night_greeting},
    {"text_colour", "read text_colour", nullptr, &ScreenSettings::text_colour},
    {"accent_colour", "read accent_colour", nullptr, &ScreenSettings::accent_colour},
    {"screen_file", "read screen_file", &ScreenSettings::screen_file},
    {"template_file", "read template_file", &ScreenSettings::template_file},
}};
inline constexpr int kSettingsValueCount = static_cast<int>(kSettingsValues.size());

// Values by their number in the file (1 to 11), for the reports.
inline constexpr int kLastIgnoredTextValue = 2;
inline constexpr int kIgnoredNumberValue = 3;
inline constexpr int kFirstGreetingValue = 4;
inline constexpr int kTextColourValue = 8;
inline constexpr int kAccentColourValue = 9;
inline constexpr int kScreenFileValue = 10;
inline constexpr int kTemplateFileValue = 11;

inline constexpr std::string_view kSettingsFileName = "SUNDIAL.CFG";
inline constexpr ChannelNumber kSettingsChannel = 3;
inline constexpr int kSettingsBufferLength = 128;

// The steps that read the settings: open, one step per value, close. Each
// read stores its value as soon as it has it.
std::vector<Step> settings_steps(Runtime& runtime, ScreenSettings& settings);

}  // namespace sundial
