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

// The trap itself, with handlers made for the case; the program's own
// handler is tested with the program flow.
TEST(ErrorTrap, AnErrorInsideTheHandlerIsFatal) {
  ErrorTrap trap;
  trap.arm_error_trap([](ErrorTrap&) { raise_error(61); });
  const std::vector<Step> steps = {{"fails", [] { raise_error(53); }}};
  EXPECT_THROW(run_steps(trap, steps), RunEnded);
  EXPECT_EQ(trap.current_error(), 61);
  // The exit status names the error that entered the handler (a deliberate
  // change: the original always exited with 0).
  EXPECT_EQ(trap.exit_status(), 53);
}

TEST(ErrorTrapUnarmed, AnyErrorIsFatal) {
  ErrorTrap trap;
  const std::vector<Step> steps = {{"fails", [] { raise_error(53); }}};
  EXPECT_THROW(run_steps(trap, steps), RunEnded);
  EXPECT_EQ(trap.exit_status(), 53);
}

}  // namespace
}  // namespace sundial
