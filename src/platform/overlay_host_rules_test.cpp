// The copy-on-write view holds to the host's own rules where the files it
// makes meet the host: a directory that keeps its entries, and the owners
// of the files it leaves as they are.
#include "platform/overlay_platform.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fake_platform.h"

namespace sundial {
namespace {

class OverlayHostRules : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.add_directory("C:\\WORK");
    host_.set_current_directory("C:\\WORK");
    host_.add_file("THEIRS.SCR", "theirs");
  }
  FakePlatform host_;
};

// As an append-only working directory: the view may make KILLOLD.BAT in
// it, but not delete it again, as the host would not.
TEST_F(OverlayHostRules, AFileTheViewMadeIsKeptWhereTheHostKeepsEveryEntry) {
  host_.refuse_access("KILLOLD.BAT", AccessProbe::kDelete, dos::kAccessDenied);
  host_.refuse_access("MAKENEW.BAT", AccessProbe::kDelete, dos::kWriteProtected);
  OverlayPlatform view(host_);
  for (const char* name : {"KILLOLD.BAT", "MAKENEW.BAT", "OTHER.BAT"}) {
    const auto made = view.create_file(name);
    ASSERT_TRUE(made.ok()) << name;
    view.close(made.value);
  }
  EXPECT_EQ(view.delete_file("KILLOLD.BAT"), dos::kAccessDenied);
  EXPECT_EQ(view.delete_file("MAKENEW.BAT"), dos::kWriteProtected);
  EXPECT_EQ(view.delete_file("OTHER.BAT"), dos::kNoError);
  EXPECT_FALSE(host_.exists("KILLOLD.BAT"));
}

TEST_F(OverlayHostRules, OwnersAreTheHostsUntilTheViewReplacesTheFile) {
  host_.set_owned_by_another_user("THEIRS.SCR");
  host_.set_open_to_every_user("C:\\WORK");
  OverlayPlatform view(host_);
  EXPECT_TRUE(view.owned_by_another_user("THEIRS.SCR").value);
  EXPECT_TRUE(view.open_to_every_user("C:\\WORK").value);
  const auto made = view.create_file("THEIRS.SCR");
  ASSERT_TRUE(made.ok());
  view.close(made.value);
  EXPECT_FALSE(view.owned_by_another_user("THEIRS.SCR").value);
}

// Under a file-size limit the host's write stops at the limit and the
// next one writes nothing, as on a full disk; the view's writes, which
// stand for the run's and its interpreter's, stop there as well.
TEST_F(OverlayHostRules, WritesStopAtTheHostsFileSizeLimit) {
  host_.set_file_size_limit(10);
  OverlayPlatform view(host_);
  const auto made = view.create_file("MAKENEW.BAT");
  ASSERT_TRUE(made.ok());
  const std::vector<std::uint8_t> line(8, 'x');
  EXPECT_EQ(view.write(made.value, line).value, 8u);
  EXPECT_EQ(view.write(made.value, line).value, 2u);
  EXPECT_EQ(view.write(made.value, line).value, 0u);
  view.close(made.value);
  const auto reopened = view.open_file("MAKENEW.BAT", AccessMode::kRead);
  ASSERT_TRUE(reopened.ok());
  std::vector<std::uint8_t> held(64);
  EXPECT_EQ(view.read(reopened.value, held).value, 10u);
  view.close(reopened.value);
}

// With the user's processes at their limit the interpreter cannot be
// started: the tools' view asks the host and fails the start as the run's
// would; the run's own look leaves that to the run's start.
TEST_F(OverlayHostRules, OnlyTheToolsViewAsksWhetherAProcessMayBeHad) {
  host_.add_directory("C:\\BIN");
  host_.add_file("C:\\BIN\\DOSCMD", "program");
  host_.refuse_process_start(dos::kNotEnoughMemory);
  for (const bool tools : {true, false}) {
    OverlayPlatform view(host_);
    view.allow_trials(tools);
    EXPECT_EQ(view.execute("C:\\BIN\\DOSCMD", {}),
              tools ? dos::kNotEnoughMemory : dos::kNoError)
        << (tools ? "the tools' view" : "the run's look");
  }
}

}  // namespace
}  // namespace sundial
