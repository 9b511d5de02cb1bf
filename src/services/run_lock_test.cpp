/*
 * Checks how a run reads its lock wait and takes its two directory locks, against a fake platform
 * that can hold locks elsewhere, fail a chosen call and log what was asked of it. The outcome of
 * lock_run is read through error_of as an error number, 0 for none, or caught as a RunError where
 * the words of the cause matter. Tables of cases build a new platform for each case, so that a
 * lock held or a failure set for one does not carry over to the next.
 */
#include "services/run_lock.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "services/error_of.h"
#include "services/run_error.h"

namespace sundial {
namespace {

// A refused value gives the default of 60 seconds. 86401 is one past the longest wait, and
// 99999999999 is turned away by its length, before its digits could overflow 32 bits. The last
// case needs the '=' checked right after the name: SUNDIAL_LOCK_WAITS starts with the same
// letters, but the search must go on to the 7.
TEST(LockWait, WholeSecondsFromTheEnvironmentOrTheDefault) {
  const struct {
    std::vector<std::string> environment;
    std::uint32_t milliseconds;
  } cases[] = {
      {{}, 60000},
      {{"SUNDIAL_LOCK_WAIT=5"}, 5000},
      {{"SUNDIAL_LOCK_WAIT=0"}, 0},
      {{"SUNDIAL_LOCK_WAIT=86400"}, 86400000},
      {{"SUNDIAL_LOCK_WAIT=86401"}, 60000},
      {{"SUNDIAL_LOCK_WAIT=99999999999"}, 60000},
      {{"SUNDIAL_LOCK_WAIT="}, 60000},
      {{"SUNDIAL_LOCK_WAIT=5s"}, 60000},
      {{"SUNDIAL_LOCK_WAIT= 5"}, 60000},
      {{"SUNDIAL_LOCK_WAIT=-1"}, 60000},
      {{"SUNDIAL_LOCK_WAITS=5", "SUNDIAL_LOCK_WAIT=7"}, 7000},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.set_environment(c.environment);
    EXPECT_EQ(lock_wait_milliseconds(platform), c.milliseconds)
        << (c.environment.empty() ? "none" : c.environment.back());
  }
}

class RunLockTest : public ::testing::Test {
 protected:
  // lock_run asks for its own directory as ".", so the current directory must be set for that lock
  // to fall on C:\WORK.
  RunLockTest() {
    platform_.add_directory("C:\\WORK");
    platform_.add_directory("C:\\SHARED");
    platform_.set_current_directory("C:\\WORK");
  }
  // Keeps the lock requests alone, in the order they were made, so that other logged calls do not
  // affect the comparison.
  std::vector<std::string> lock_calls() const {
    std::vector<std::string> calls;
    for (const auto& entry : platform_.log())
      if (entry.starts_with("lock ")) calls.push_back(entry);
    return calls;
  }
  FakePlatform platform_;
};

TEST_F(RunLockTest, TheWorkingDirectoryFirstThenTheSharedOneWithTheWaitThatIsLeft) {
  // The other holder gives up C:\WORK after 1500 ms. That time comes back as the value of the
  // first lock and is taken off the wait: 60000 - 1500 leaves 58500 for the shared directory.
  platform_.hold_lock_elsewhere("C:\\WORK", 1500);
  EXPECT_EQ(error_of([&] { lock_run(platform_, "C:\\SHARED"); }), 0);
  EXPECT_EQ(lock_calls(), (std::vector<std::string>{"lock . 60000", "lock C:\\SHARED 58500"}));
  EXPECT_EQ(platform_.locked_directories(),
            (std::vector<std::string>{"C:\\WORK", "C:\\SHARED"}));
}

TEST_F(RunLockTest, AWaitThatRunsOutIsError70) {
  for (const char* held : {"C:\\WORK", "C:\\SHARED"}) {
    FakePlatform platform;
    platform.add_directory("C:\\WORK");
    platform.add_directory("C:\\SHARED");
    platform.set_current_directory("C:\\WORK");
    // One millisecond longer than the default wait, which applies because no environment is set.
    // With C:\SHARED held, the first lock costs no time, and the full 60000 is still too short.
    platform.hold_lock_elsewhere(held, 60001);
    EXPECT_EQ(error_of([&] { lock_run(platform, "C:\\SHARED"); }), 70) << held;
  }
}

// The two locks forgive different failures: a missing path or drive is passed over for the shared
// directory only, while an unsupported lock or a lock file that cannot be made is passed over for
// both. Other codes must still end the run, as the cases with 57 and 67 show.
TEST_F(RunLockTest, WhatCannotBeLockedIsPassedOver) {
  const struct {
    const char* name;
    // Which platform call fails: 1 is the lock of the working directory, 2 that of the shared one,
    // and 0 lets both go through.
    int failing_call;
    DosError code;
    const char* shared;
    int error;
  } cases[] = {
      {"no shared directory", 0, dos::kNoError, "C:\\NONE", 0},
      {"no drive for it", 0, dos::kNoError, "Q:\\SHARED", 0},
      {"a file, not a directory", 0, dos::kNoError, "C:\\WORK\\F.TXT", 0},
      {"working directory not lockable", 1, dos::kFunctionNotSupported, "C:\\SHARED", 0},
      {"shared directory not lockable", 2, dos::kFunctionNotSupported, "C:\\SHARED", 0},
      {"working directory failing", 1, dos::kGeneralFailure, "C:\\SHARED", 57},
      {"working directory without a lock file that may be made", 1, dos::kFileNotFound,
       "C:\\SHARED", 0},
      {"shared directory without a lock file that may be made", 2, dos::kFileNotFound,
       "C:\\SHARED", 0},
      {"working directory on a read-only disk", 1, dos::kWriteProtected, "C:\\SHARED", 0},
      {"shared directory failing", 2, dos::kTooManyOpenFiles, "C:\\SHARED", 67},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.add_directory("C:\\WORK");
    platform.add_directory("C:\\SHARED");
    platform.add_file("C:\\WORK\\F.TXT", "x");
    platform.set_current_directory("C:\\WORK");
    if (c.failing_call) platform.fail_call(c.failing_call, c.code);
    EXPECT_EQ(error_of([&] { lock_run(platform, c.shared); }), c.error) << c.name;
  }
}

// The operator is told which lock file kept the run out, and whose file
// stands at the lock file's name where the run may not open it.
TEST_F(RunLockTest, ALockFileThatStopsTheRunIsNamedInItsCause) {
  const struct {
    const char* name;
    // An empty held or read_only leaves that condition out of the case.
    const char* held;
    const char* read_only;
    const char* owner;
    int error;
    // Only the beginning of the cause is compared, so a case may stop before the end of the
    // sentence.
    const char* cause;
  } cases[] = {
      {"working directory held", "C:\\WORK", "", "", 70,
       "the lock file SUNDIAL.LCK is held by another run, which did not give it up within the "
       "wait (SUNDIAL_LOCK_WAIT)"},
      {"shared directory held", "C:\\SHARED", "", "", 70,
       "the lock file C:\\SHARED\\SUNDIAL.LCK is held by another run"},
      {"another user's lock file", "", "C:\\SHARED\\SUNDIAL.LCK", "mallory", 75,
       "the lock file C:\\SHARED\\SUNDIAL.LCK, which belongs to mallory, may not be opened "
       "for writing"},
      {"no owner known", "", "C:\\WORK\\SUNDIAL.LCK", "", 75,
       "the lock file SUNDIAL.LCK may not be opened for writing"},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.add_directory("C:\\WORK");
    platform.add_directory("C:\\SHARED");
    platform.set_current_directory("C:\\WORK");
    if (*c.held) platform.hold_lock_elsewhere(c.held);
    if (*c.read_only) {
      // Here the lock file exists but may not be written, which stops the run with 75. A directory
      // where no lock file can be made is passed over instead.
      platform.add_file(c.read_only, "", attr::kReadOnly);
      platform.set_owner(c.read_only, c.owner);
    }
    try {
      lock_run(platform, "C:\\SHARED");
      // Does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const RunError& raised) {
      EXPECT_EQ(raised.number(), c.error) << c.name;
      EXPECT_TRUE(raised.cause().starts_with(c.cause)) << c.name << " gave: " << raised.cause();
    }
  }
}

// A read-only directory without a lock file cannot be given one; the run
// goes on there without that lock and still takes the other.
TEST_F(RunLockTest, ADirectoryThatMayHaveNoLockFileIsPassedOver) {
  FakePlatform platform;
  platform.add_directory("C:\\WORK");
  platform.add_directory("C:\\SHARED", attr::kReadOnly);
  platform.set_current_directory("C:\\WORK");
  EXPECT_EQ(error_of([&] { lock_run(platform, "C:\\SHARED"); }), 0);
  // The shared directory is missing from the list though no error was raised: the run holds one
  // lock and goes on.
  EXPECT_EQ(platform.locked_directories(), std::vector<std::string>{"C:\\WORK"});
}

TEST_F(RunLockTest, ADirectoryThatIsBothIsLockedOnce) {
  // The same directory is asked for twice, as "." and by its full name. The second request must
  // neither wait for the run's own lock nor list the directory again.
  EXPECT_EQ(error_of([&] { lock_run(platform_, "C:\\WORK"); }), 0);
  EXPECT_EQ(platform_.locked_directories(), std::vector<std::string>{"C:\\WORK"});
  platform_.unlock_directories();
  EXPECT_TRUE(platform_.locked_directories().empty());
}

}  // namespace
}  // namespace sundial
