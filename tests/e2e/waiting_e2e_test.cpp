// How the shipped sundial waits for its interpreter and what its lock
// costs, seen from outside with strace: where strace is not installed, or
// may not trace here, the test skips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.h"
#include "scratch_host.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;

// strace on this process's PATH; empty when there is none.
std::string find_strace() {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path ? path : "/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');)
    if (!directory.empty() && ::access((fs::path(directory) / "strace").c_str(), X_OK) == 0)
      return (fs::path(directory) / "strace").string();
  return {};
}

std::vector<std::string> lines_with(const std::string& text, const std::string& word) {
  std::vector<std::string> found;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find(word) != std::string::npos) found.push_back(line);
  return found;
}

class TracedRun : public ::testing::Test, public ScratchHost {
 protected:
  TracedRun() {
    write_settings();
    write_file(display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
    write_file(work_dir_ / "WELCOME.TPL", "WELCOME TO NORVEL\r\n");
#if defined(__SANITIZE_ADDRESS__)
    env_["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak check cannot run under a tracer
#endif
  }

  // Runs program under strace -f, tracing the named calls into trace_.
  SplitRunResult traced(const std::string& program, const std::string& calls) {
    return run_program_split(strace_, {"-f", "-qq", "-o", trace_.string(), "-e", "trace=" + calls, program},
                             work_dir_, env_, std::chrono::seconds(30));
  }

  bool strace_works() {
    return !strace_.empty() && traced("/bin/true", "execve").exit_status == 0;
  }

  std::string strace_ = find_strace();
  fs::path trace_ = host_file("trace.txt");
};

// A run whose locks are free blocks in the wait for each interpreter
// instead of sleeping and looking again: neither it nor what it starts
// calls nanosleep or clock_nanosleep.
TEST_F(TracedRun, ARunWithFreeLocksNeverSleeps) {
  if (!strace_works()) GTEST_SKIP() << "strace is not installed or may not trace here";
  const SplitRunResult run = traced(SHIPPED_SUNDIAL_BINARY, "execve,nanosleep,clock_nanosleep");
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  const std::string trace = read_file(trace_);
  EXPECT_EQ(lines_with(trace, "execve(\"" DOSCMD_BINARY).size(), 2u)
      << "the trace follows the run into both interpreters:\n" << trace;
  EXPECT_EQ(lines_with(trace, "nanosleep(").size(), 0u) << trace;
  EXPECT_NE(read_file(display_dir_ / "WELCOME.SCR").find("@PAUSE@"), std::string::npos);
}

// The lock of each directory costs the run one opening of its lock file,
// one lock call and one look at the name after it (that the file locked
// is still the one there): no file is made again, no lock asked twice,
// and no lock is taken on the directories themselves.
TEST_F(TracedRun, EachLockedDirectoryCostsOneOpeningOneLockAndOneLookAtTheName) {
  if (!strace_works()) GTEST_SKIP() << "strace is not installed or may not trace here";
  ASSERT_EQ(run_program_split(SHIPPED_SUNDIAL_BINARY, {}, work_dir_, env_).exit_status, 0)
      << "the first run makes the lock files";
  const SplitRunResult run =
      traced(SHIPPED_SUNDIAL_BINARY, "openat,fcntl,flock,newfstatat,statx");
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  const std::string trace = read_file(trace_);
  std::size_t openings = 0;
  std::size_t looks = 0;
  for (const std::string& line : lines_with(trace, "\"SUNDIAL.LCK\"")) {
    if (line.find("openat(") != std::string::npos) ++openings;
    else ++looks;
  }
  EXPECT_EQ(openings, 2u) << trace;
  EXPECT_EQ(lines_with(trace, "F_OFD_SETLK").size(), 2u) << trace;
  EXPECT_EQ(looks, 2u) << trace;
  EXPECT_EQ(lines_with(trace, "flock(").size(), 0u) << trace;
}

}  // namespace
}  // namespace e2e
