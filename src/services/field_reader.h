// Reading a file opened for input field by field: texts and numbers
// separated by commas and line ends, texts optionally in double quotes.
#pragma once

#include <string>

#include "services/channels.h"

namespace sundial {

std::string read_text_field(ChannelList& channels, ChannelNumber number);
float read_number_field(ChannelList& channels, ChannelNumber number);

}  // namespace sundial
