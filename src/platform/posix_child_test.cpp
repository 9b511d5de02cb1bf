#include "platform/posix_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace sundial {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kShortGrace{400};
constexpr milliseconds kLongestWait{5000};

std::string file_text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits, at most kLongestWait, for the file to hold a whole line.
std::string wait_for_line(const fs::path& file) {
  const auto given_up = Clock::now() + kLongestWait;
  while (Clock::now() < given_up) {
    const std::string text = file_text(file);
    if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
    std::this_thread::sleep_for(milliseconds(5));
  }
  return {};
}

// A process that has ended, reaped or not, is no longer running.
bool is_running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto state = line.find(") ");
  return state != std::string::npos && line[state + 2] != 'Z' && line[state + 2] != 'X';
}

bool ends_within(pid_t pid, milliseconds limit) {
  const auto given_up = Clock::now() + limit;
  while (is_running(pid) && Clock::now() < given_up)
    std::this_thread::sleep_for(milliseconds(5));
  return !is_running(pid);
}

struct RunEnd {
  std::optional<int> signal;  // the signal that ended the run, if one did
  milliseconds after{0};      // from the signal sent to the end
};

// A run in a process of its own, which starts sh with the script and
// waits for it; the script writes its own pid to pid.txt first. The run
// is sent the signal once the script is there, then waited for (the
// run's own wait is bounded, so this one is too).
class RelayTest : public ::testing::Test {
 protected:
  RelayTest() {
    std::string pattern = (fs::temp_directory_path() / "posix_child_XXXXXX").string();
    directory_ = ::mkdtemp(pattern.data());
  }
  // A program that outlived a failed test is not left running.
  ~RelayTest() override {
    if (program_ > 0 && is_running(program_)) ::kill(program_, SIGKILL);
    fs::remove_all(directory_);
  }

  // The traps are set before the pid is written, so that the signal sent
  // once the pid is there finds them.
  pid_t start_run(const std::string& traps, const std::string& script,
                  bool ignore_hangup = false) {
    const std::string text = "cd '" + directory_.string() + "' && " + traps +
                             "echo $$ > pid.txt.new && mv pid.txt.new pid.txt && " + script;
    const pid_t run = ::fork();
    if (run == 0) {
      if (ignore_hangup) ::signal(SIGHUP, SIG_IGN);
      char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                      const_cast<char*>(text.c_str()), nullptr};
      const ProgramRun ran = run_program_passing_signals("/bin/sh", argv, {}, kShortGrace);
      ::_exit(ran.cause == 0 ? 0 : 1);
    }
    program_ = static_cast<pid_t>(std::atoi(wait_for_line(directory_ / "pid.txt").c_str()));
    return run;
  }

  RunEnd signal_run(pid_t run, int number) {
    const auto sent = Clock::now();
    ::kill(run, number);
    int status = 0;
    ::waitpid(run, &status, 0);
    RunEnd end;
    end.after = std::chrono::duration_cast<milliseconds>(Clock::now() - sent);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
  }

  fs::path directory_;
  pid_t program_ = 0;
};

// Traps that say which signal reached the script, and end it.
constexpr const char* kReportingTraps =
    "trap 'echo TERM > got.txt; kill $!; exit 0' TERM; "
    "trap 'echo INT > got.txt; kill $!; exit 0' INT; "
    "trap 'echo HUP > got.txt; kill $!; exit 0' HUP; "
    "trap 'echo QUIT > got.txt; kill $!; exit 0' QUIT; ";

TEST_F(RelayTest, ASignalGoesOnToTheProgramAndEndsTheRunAfterIt) {
  const std::pair<int, const char*> signals[] = {
      {SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}, {SIGQUIT, "QUIT"}};
  for (const auto& [number, name] : signals) {
    SCOPED_TRACE(name);
    fs::remove(directory_ / "pid.txt");
    fs::remove(directory_ / "got.txt");
    const pid_t run = start_run(kReportingTraps, "sleep 5 & wait");
    ASSERT_GT(program_, 0);
    const RunEnd end = signal_run(run, number);
    EXPECT_EQ(end.signal, number) << "the run ends by the signal it got";
    EXPECT_LT(end.after, kShortGrace) << "the program ended when told";
    EXPECT_EQ(file_text(directory_ / "got.txt"), std::string(name) + "\n");
    EXPECT_FALSE(is_running(program_));
  }
}

TEST_F(RelayTest, AProgramThatKeepsOnIsKilledAfterTheGraceTime) {
  const pid_t run = start_run("trap '' TERM; ", "while :; do sleep 0.05; done");
  ASSERT_GT(program_, 0);
  const RunEnd end = signal_run(run, SIGTERM);
  EXPECT_EQ(end.signal, SIGTERM);
  EXPECT_GE(end.after, kShortGrace);
  EXPECT_LT(end.after, kShortGrace + milliseconds(1000));
  EXPECT_FALSE(is_running(program_)) << "the run ended only after its program";
}

TEST_F(RelayTest, AKilledRunTakesItsProgramWithIt) {
  const pid_t run = start_run("", "while :; do sleep 0.05; done");
  ASSERT_GT(program_, 0);
  EXPECT_EQ(signal_run(run, SIGKILL).signal, SIGKILL);
  EXPECT_TRUE(ends_within(program_, milliseconds(2000)));
}

// nohup leaves a hangup ignored: the run and its program go on.
TEST_F(RelayTest, AnIgnoredSignalStaysIgnored) {
  const pid_t run = start_run("", "sleep 0.3; echo done > got.txt", true);
  ASSERT_GT(program_, 0);
  const RunEnd end = signal_run(run, SIGHUP);
  EXPECT_EQ(end.signal, std::nullopt);
  EXPECT_EQ(file_text(directory_ / "got.txt"), "done\n");
}

TEST_F(RelayTest, AProgramThatEndsOnItsOwnLeavesTheRunGoingOn) {
  const pid_t run = start_run("", "exit 3");
  int status = 0;
  ::waitpid(run, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The run's locks are descriptors closed on exec; the ones it names stay
// open in the program, and so in whatever the program starts.
TEST_F(RelayTest, OnlyTheNamedDescriptorsAreInherited) {
  const int kept = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int closed = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(kept, 0);
  ASSERT_GE(closed, 0);
  const std::string script = "cd '" + directory_.string() + "' && for fd in " +
                             std::to_string(kept) + " " + std::to_string(closed) +
                             "; do if [ -e /dev/fd/$fd ]; then echo open; else echo closed; fi; "
                             "done > fds.txt";
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>(script.c_str()), nullptr};
  const int inherited[] = {kept};
  EXPECT_EQ(run_program_passing_signals("/bin/sh", argv, inherited).cause, 0);
  EXPECT_EQ(file_text(directory_ / "fds.txt"), "open\nclosed\n");
  EXPECT_EQ(::fcntl(kept, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "closed on exec here as before";
  ::close(kept);
  ::close(closed);
}

}  // namespace
}  // namespace sundial
