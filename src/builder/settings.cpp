/*
 * Turns the settings table into steps that open the file, read one field per row in table order
 * and close it; nothing is read until they run.
 */
#include "builder/settings.h"

#include "services/field_reader.h"

namespace sundial {
namespace {

// The step keeps an address inside s, so s must outlive the steps and stay in place; a row without
// a number member is read as text.
Step read_value_into(Runtime& runtime, const SettingsValue& value, ScreenSettings& s) {
  if (value.number)
    return {value.step, [&runtime, target = &(s.*value.number)] {
              *target = read_number_field(runtime.channels(), kSettingsChannel);
            }};
  return {value.step, [&runtime, target = &(s.*value.text)] {
            *target = read_text_field(runtime.channels(), kSettingsChannel);
          }};
}

}  // namespace

std::vector<Step> settings_steps(Runtime& runtime, ScreenSettings& s) {
  ChannelList& channels = runtime.channels();
  std::vector<Step> steps = {
      {"open the settings file",
       [&channels] {
         channels.open_channel(kSettingsChannel, kSettingsFileName, ChannelMode::kInput,
                               kSettingsBufferLength);
       }},
  };
  for (const SettingsValue& value : kSettingsValues) steps.push_back(read_value_into(runtime, value, s));
  steps.push_back(
      {"close the settings file", [&channels] { channels.close_channel(kSettingsChannel); }});
  return steps;
}

}  // namespace sundial
