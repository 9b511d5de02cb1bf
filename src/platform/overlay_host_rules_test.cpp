// The copy-on-write view holds to the host's own rules where the files it
// makes meet the host: a directory that keeps its entries, and the owners
// of the files it leaves as they are.
#include "platform/overlay_platform.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace sundial
