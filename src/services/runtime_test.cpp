#include "services/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake_platform.h"

namespace sundial {
namespace {

struct EndingCase {
  const char* name;
  std::vector<Step> steps;
  int status;
  std::string standard_error;
};

void fail_with_cause() { raise_error_because(error::kInvalidRequest, "COMSPEC is not set"); }
void fail_plainly() { raise_error(error::kDiskFull); }

// Every run that does not end well says why on one line of its own, also
// when the error brought no words: then its number's meaning stands.
TEST(RuntimeEnding, AFailedRunNamesItsCauseAndStatusOnOneLine) {
  const std::vector<EndingCase> cases = {
      {"words given", {{"fail", fail_with_cause}}, 5, "sundial: COMSPEC is not set (status 5)\n"},
      {"no words", {{"fail", fail_plainly}}, 61, "sundial: disk full (status 61)\n"},
      {"an error of no service", {{"fail", [] { raise_error(3); }}}, 3,
       "sundial: a failure of the system (status 3)\n"},
      {"a run that went well", {{"pass", [] {}}}, 0, ""},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    Runtime runtime(platform);
    EXPECT_EQ(runtime.run(c.steps), c.status) << c.name;
    EXPECT_EQ(platform.standard_error(), c.standard_error) << c.name;
  }
}

// The report leaves the cursor after its last character: the cause line
// must not run on from it where both reach one screen.
TEST(RuntimeEnding, TheCauseLineFollowsTheReportOnALineOfItsOwn) {
  FakePlatform platform;
  Runtime runtime(platform);
  const std::vector<Step> steps = {{"fail", fail_plainly}};
  runtime.run(steps);
  const auto& log = platform.log();
  const auto report = std::find(log.begin(), log.end(), "screen_report Error 61");
  ASSERT_NE(report, log.end());
  const auto leave = std::find(report, log.end(), "screen_leave_report");
  ASSERT_NE(leave, log.end());
  EXPECT_EQ(std::find(report, leave, "standard_error"), leave);
  EXPECT_EQ(std::vector<std::string>(leave + 1, log.end()), std::vector<std::string>{"standard_error"});
}

TEST(RuntimeEnding, ARunThatDidNotDoItsJobSaysSoInTheSameForm) {
  FakePlatform platform;
  Runtime runtime(platform);
  const std::vector<Step> steps = {
      {"judge", [&runtime] { runtime.end_with_status(error::kFileNotFound, "no fresh copy"); }}};
  EXPECT_EQ(runtime.run(steps), 53);
  EXPECT_EQ(platform.standard_error(), "sundial: no fresh copy (status 53)\n");
  EXPECT_EQ(platform.log().back(), "standard_error");
  EXPECT_EQ(platform.count_calls("screen_leave_report"), 0);
}

}  // namespace
}  // namespace sundial
