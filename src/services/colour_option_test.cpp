#include "services/colour_option.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace sundial {
namespace {

// On a terminal, colour by default: only a NO_COLOR that is set and not
// empty, or TERM=dumb, turns it off; a variable that merely begins with
// those names does not.
TEST(ColourPlace, TheEnvironmentTurnsColourOffOnlyByItsOwnNames) {
  struct Case {
    std::vector<std::string> environment;
    bool colour;
  };
  const Case cases[] = {
      {{"TERM=xterm"}, true},
      {{"TERM=xterm", "NO_COLOR=1"}, false},
      {{"TERM=xterm", "NO_COLOR=0"}, false},
      {{"TERM=xterm", "NO_COLOR="}, true},
      {{"TERM=xterm", "NO_COLORX=1"}, true},
      {{"TERM=xterm", "XNO_COLOR=1"}, true},
      {{"TERM=dumb"}, false},
      {{"TERM=dumber"}, true},
      {{"TERMX=dumb", "TERM=xterm"}, true},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.set_output_is_terminal(true);
    platform.set_environment(c.environment);
    EXPECT_EQ(use_colour(ColourWhen::kAuto, colour_place(platform)), c.colour)
        << testing::PrintToString(c.environment);
  }
}

}  // namespace
}  // namespace sundial
