#include "services/run_lock.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "services/error_of.h"

namespace sundial {
namespace {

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
  RunLockTest() {
    platform_.add_directory("C:\\WORK");
    platform_.add_directory("C:\\SHARED");
    platform_.set_current_directory("C:\\WORK");
  }
  std::vector<std::string> lock_calls() const {
    std::vector<std::string> calls;
    for (const auto& entry : platform_.log())
      if (entry.starts_with("lock ")) calls.push_back(entry);
    return calls;
  }
  FakePlatform platform_;
};

TEST_F(RunLockTest, TheWorkingDirectoryFirstThenTheSharedOneWithTheWaitThatIsLeft) {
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
    platform.hold_lock_elsewhere(held, 60001);
    EXPECT_EQ(error_of([&] { lock_run(platform, "C:\\SHARED"); }), 70) << held;
  }
}

TEST_F(RunLockTest, WhatCannotBeLockedIsPassedOver) {
  const struct {
    const char* name;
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
      {"working directory not readable", 1, dos::kAccessDenied, "C:\\SHARED", 0},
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

TEST_F(RunLockTest, ADirectoryThatIsBothIsLockedOnce) {
  EXPECT_EQ(error_of([&] { lock_run(platform_, "C:\\WORK"); }), 0);
  EXPECT_EQ(platform_.locked_directories(), std::vector<std::string>{"C:\\WORK"});
  platform_.unlock_directories();
  EXPECT_TRUE(platform_.locked_directories().empty());
}

}  // namespace
}  // namespace sundial
