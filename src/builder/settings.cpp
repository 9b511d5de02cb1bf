#include "builder/settings.h"

#include "services/field_reader.h"

namespace sundial {
namespace {

Step read_text_into(Runtime& runtime, std::string_view name, std::string& value) {
  return {name, [&runtime, &value] {
            value = read_text_field(runtime.channels(), kSettingsChannel);
          }};
}

Step read_number_into(Runtime& runtime, std::string_view name, float& value) {
  return {name, [&runtime, &value] {
            value = read_number_field(runtime.channels(), kSettingsChannel);
          }};
}

}  // namespace

std::vector<Step> settings_steps(Runtime& runtime, ScreenSettings& s) {
  ChannelList& channels = runtime.channels();
  return {
      {"open the settings file",
       [&channels] {
         channels.open_channel(kSettingsChannel, kSettingsFileName, ChannelMode::kInput,
                               kSettingsBufferLength);
       }},
      read_text_into(runtime, "read ignored_text_1", s.ignored_text_1),
      read_text_into(runtime, "read ignored_text_2", s.ignored_text_2),
      read_number_into(runtime, "read ignored_number", s.ignored_number),
      read_text_into(runtime, "read morning_greeting", s.morning_greeting),
      read_text_into(runtime, "read afternoon_greeting", s.afternoon_greeting),
      read_text_into(runtime, "read evening_greeting", s.evening_greeting),
      read_text_into(runtime, "read night_greeting", s.night_greeting),
      read_number_into(runtime, "read text_colour", s.text_colour),
      read_number_into(runtime, "read accent_colour", s.accent_colour),
      read_text_into(runtime, "read screen_file", s.screen_file),
      read_text_into(runtime, "read template_file", s.template_file),
      {"close the settings file", [&channels] { channels.close_channel(kSettingsChannel); }},
  };
}

}  // namespace sundial
