#include "services/run_error.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/fake_platform.h"

namespace sundial {
namespace {

// The MS-DOS codes grouped by what went wrong, each group with the number
// the run-time errors give that cause; every code from 0 to 33 is in one
// group, and every cause above 33 is access denied.
TEST(TranslateOsError, EachCauseGivesItsNumber) {
  struct Cause {
    const char* what;
    std::vector<DosError> codes;
    int error;
  };
  const std::vector<Cause> causes = {
      {"the file is not there, or no more files match", {2, 18}, 53},
      {"a directory of the path is not there", {3}, 76},
      {"no handle is free", {4}, 67},
      {"access is refused", {1, 5, 16}, 75},
      {"any cause without a code of its own", {34, 0x53, 0xFFFF}, 75},
      {"not enough memory", {8}, 7},
      {"the memory bookkeeping is damaged", {7, 9, 10}, 241},
      {"a request the system cannot carry out", {0, 6, 11, 12, 13, 22, 24}, 51},
      {"no such drive or unit", {14, 15, 20}, 68},
      {"not the same device", {17}, 74},
      {"a write-protected disk, a sharing or lock conflict", {19, 32, 33}, 70},
      {"the drive is not ready", {21}, 71},
      {"the medium cannot be read or written", {23, 25, 26, 27, 29, 30}, 72},
      {"the printer is out of paper", {28}, 27},
      {"a general failure of the device", {31}, 57},
  };
  std::set<DosError> grouped;
  for (const auto& cause : causes) {
    for (DosError code : cause.codes) {
      EXPECT_EQ(translate_os_error(code), cause.error) << cause.what << ", code " << code;
      EXPECT_TRUE(grouped.insert(code).second) << "code " << code << " in two groups";
    }
  }
  for (DosError code = 0; code <= 33; ++code) EXPECT_TRUE(grouped.count(code)) << "code " << code;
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
