// The screen that MOVE leaves belongs to the run's user: a file there of
// another user's is none of the run's.
#include <gtest/gtest.h>

#include <string>

#include "builder/program_flow.h"
#include "builder/worked_host.h"
#include "platform/fake_platform.h"

namespace sundial {
namespace {

using worked_host::kScreen;
using worked_host::kTemplate;

// Another user who may write the display directory puts a file of the
// template's size at the screen's name once KILLOLD has deleted the old
// one; the directory's sticky bit then keeps MOVE from replacing it.
class PlantingPlatform : public FakePlatform {
 public:
  DosError execute(std::string_view program, std::span<const std::uint8_t> tail) override {
    const DosError ran = FakePlatform::execute(program, tail);
    const std::string command(tail.begin(), tail.end());
    if (command.find("KILLOLD") != std::string::npos) {
      add_file(kScreen, planted);
      set_owned_by_another_user(kScreen);
      refuse_batch_command("MOVE");
    }
    return ran;
  }
  const std::string planted = std::string(kTemplate.size(), 'x');
};

TEST(AnotherUsersScreen, EndsTheRunWith53AndIsNotWrittenTo) {
  PlantingPlatform platform;
  worked_host::lay_out(platform, worked_host::settings_text(worked_host::kWorkedLines));
  EXPECT_EQ(run_builder(platform), 53);
  EXPECT_EQ(platform.contents(kScreen), platform.planted);
  EXPECT_NE(platform.standard_error().find("C:\\NORVEL\\DISPLAY\\WELCOME.SCR belongs to another "
                                           "user"),
            std::string::npos)
      << platform.standard_error();
  EXPECT_FALSE(platform.exists("KILLOLD.BAT") || platform.exists("MAKENEW.BAT"));
  EXPECT_EQ(platform.open_handles(), 0);
}

// The run's own copy, as the interpreter leaves it, is written to.
TEST(AnotherUsersScreen, TheRunsOwnCopyIsWrittenTo) {
  FakePlatform platform;
  worked_host::lay_out(platform, worked_host::settings_text(worked_host::kWorkedLines));
  platform.set_owned_by_another_user(kScreen);  // the old screen, which KILLOLD deletes
  EXPECT_EQ(run_builder(platform), 0) << platform.standard_error();
  EXPECT_TRUE(platform.contents(kScreen).starts_with(kTemplate));
  EXPECT_GT(platform.contents(kScreen).size(), kTemplate.size());
}

}  // namespace
}  // namespace sundial
