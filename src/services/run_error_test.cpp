#include "services/run_error.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fake_platform.h"

namespace sundial {
namespace {

TEST(TranslateOsError, EveryCodeOfTheTable) {
  const std::vector<int> expected = {51, 75, 53, 76, 67, 75, 51, 241, 7,  241, 241, 51,
                                     51, 51, 68, 68, 75, 74, 53, 70, 68, 71,  51,  72,
                                     51, 72, 72, 72, 27, 72, 72, 57, 70, 70};
  for (DosError code = 0; code < expected.size(); ++code)
    EXPECT_EQ(translate_os_error(code), expected[code]) << "code " << code;
  EXPECT_EQ(translate_os_error(34), 75);
  EXPECT_EQ(translate_os_error(0x53), 75);
}

TEST(RaiseError, ZeroRaisesInvalidRequest) {
  EXPECT_EQ(RunError(0).number(), 5);
  EXPECT_EQ(RunError(62, 7).location(), 7);
}

TEST(CheckOsCall, CriticalConditionIsRaisedEvenWhenTheCallSucceeded) {
  FakePlatform platform;
  platform.raise_critical_at_call(1, dos::kDriveNotReady);
  platform.seek(0, 0, SeekOrigin::kStart);
  try {
    check_os_call(platform, dos::kNoError);
    FAIL() << "no error raised";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), 71);
  }
  EXPECT_NO_THROW(check_os_call(platform, dos::kNoError));
}

// A trap whose handler passes over 53 only, as the program's does, and a
// record of which steps ran.
class TrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trap_.arm_error_trap([](ErrorTrap& trap) {
      if (trap.current_error() == 53) {
        trap.resume_next();
        return;
      }
      trap.end_of_program_check(3590);
    });
  }
  Step step(std::string name, int raises = 0) {
    return {"step", [this, name, raises] {
              ran_.push_back(name);
              if (raises) raise_error(raises);
              ran_.push_back(name + " done");
            }};
  }
  bool ended_fatally(std::vector<Step> steps) {
    try {
      run_steps(trap_, steps);
      return false;
    } catch (const RunEnded&) {
      return true;
    }
  }
  ErrorTrap trap_;
  std::vector<std::string> ran_;
};

TEST_F(TrapTest, FileNotFoundResumesAtTheNextStep) {
  EXPECT_FALSE(ended_fatally({step("a", 53), step("b")}));
  EXPECT_EQ(ran_, (std::vector<std::string>{"a", "b", "b done"}));
  EXPECT_EQ(trap_.current_error(), 0);
  EXPECT_FALSE(trap_.in_handler());
  EXPECT_EQ(trap_.exit_status(), 0);
}

TEST_F(TrapTest, AnyOtherErrorEndsWithErrorNineteenAtTheHandlersEnd) {
  EXPECT_TRUE(ended_fatally({step("a", 62), step("b")}));
  EXPECT_EQ(ran_, (std::vector<std::string>{"a"}));
  EXPECT_EQ(trap_.current_error(), 19);
  EXPECT_EQ(trap_.error_location(), 3590);
  EXPECT_EQ(trap_.exit_status(), 62);
  EXPECT_EQ(fatal_report_text(trap_.current_error(), trap_.error_location()),
            "Error 19 at pgm-ctr: 3590");
}

TEST_F(TrapTest, FatalErrorsNeverReachTheHandler) {
  EXPECT_TRUE(ended_fatally({step("a", 241), step("b")}));
  EXPECT_EQ(trap_.current_error(), 241);
  EXPECT_EQ(trap_.exit_status(), 241);
  EXPECT_EQ(fatal_report_text(241, 0), "Error 241");
}

TEST_F(TrapTest, AnErrorInsideTheHandlerIsFatal) {
  trap_.arm_error_trap([](ErrorTrap&) { raise_error(61); });
  EXPECT_TRUE(ended_fatally({step("a", 53)}));
  EXPECT_EQ(trap_.current_error(), 61);
  EXPECT_EQ(trap_.exit_status(), 53);
}

TEST_F(TrapTest, ResumingWithNoErrorIsErrorTwenty) {
  EXPECT_TRUE(ended_fatally({{"resume", [this] { trap_.resume_next(); }}}));
  EXPECT_EQ(trap_.current_error(), 20);
  EXPECT_EQ(trap_.exit_status(), 20);
}

TEST(ErrorTrapUnarmed, AnyErrorIsFatal) {
  ErrorTrap trap;
  const std::vector<Step> steps = {{"fails", [] { raise_error(53); }}};
  EXPECT_THROW(run_steps(trap, steps), RunEnded);
  EXPECT_EQ(trap.exit_status(), 53);
}

}  // namespace
}  // namespace sundial
