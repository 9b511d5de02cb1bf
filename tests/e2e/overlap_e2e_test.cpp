// End-to-end runs of sundial that overlap: many at once in one working
// directory, runs from two working directories that rebuild one screen,
// a slow interpreter, and a lock that is never given up.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;
using std::chrono::steady_clock;

constexpr const char* kReport = "Error 19 at pgm-ctr: 3590\n";
// The cause line of a run that waited out the lock of that directory.
std::string lock_held_line(const fs::path& directory) {
  return "sundial: the lock file " + (directory / "SUNDIAL.LCK").string() +
         " is held by another run, which did not give it up within the wait"
         " (SUNDIAL_LOCK_WAIT) (status 70)\n";
}

const std::string kTemplate = "WELCOME TO NORVEL\r\n";
const std::string kOldScreen = "OLD SCREEN\r\n";
// One greeting for every hour, so that the lines do not depend on the clock.
const std::string kSettings =
    "First line\r\nSecond line\r\n0\r\nHello\r\nHello\r\nHello\r\nHello\r\n10\r\n15\r\n"
    "WELCOME.SCR\r\nWELCOME.TPL\r\n";
const std::string kAddedLines =
    "@X0AHello, @X0F@FIRST@@X0A ,you are caller number@X0F @SYSTEMCALLS@\r\n \r\n@PAUSE@\r\n";

// The lock file that every locked run leaves, and the next one takes
// again, is not one of the files a run is judged by here.
std::set<std::string> names_in(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().filename() != "SUNDIAL.LCK") names.insert(entry.path().filename());
  return names;
}

// The lock every run takes, on any machine: an open file description
// lock on the byte far past the data of the directory's SUNDIAL.LCK.
bool set_run_lock(int fd, short type) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = 0x7FFFFFFF;
  region.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &region) == 0;
}

// A hold on a directory's lock from outside, as another run would have it.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& directory)
      : fd_(::open((directory / "SUNDIAL.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660)) {
    EXPECT_TRUE(set_run_lock(fd_, F_WRLCK));
  }
  ~LockHolder() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Drive C: with the display directory and its old screen, and working
// directories with the worked example's settings and template.
class OverlappingRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(display_);
    write_file(display_ / "WELCOME.SCR", kOldScreen);
    add_working_directory(work_);
  }

  void add_working_directory(const fs::path& directory) {
    fs::create_directories(directory);
    write_file(directory / "SUNDIAL.CFG", kSettings);
    write_file(directory / "WELCOME.TPL", kTemplate);
  }

  std::map<std::string, std::string> environment(const std::string& interpreter = DOSCMD_BINARY) {
    return {{"DOS_DRIVE_C", drive_c_.string()},
            {"COMSPEC", interpreter},
            {"PATH", "/usr/bin:/bin"}};
  }

  std::future<SplitRunResult> start(const fs::path& directory,
                                    std::map<std::string, std::string> env) {
    return std::async(std::launch::async, [directory, env] {
      return run_program_split(SUNDIAL_BINARY, {}, directory, env);
    });
  }

  // Starts every run at once, one per directory given, and waits for all.
  std::vector<SplitRunResult> run_together(const std::vector<fs::path>& directories) {
    std::vector<std::future<SplitRunResult>> runs;
    for (const auto& directory : directories) runs.push_back(start(directory, environment()));
    std::vector<SplitRunResult> results;
    for (auto& run : runs) results.push_back(run.get());
    return results;
  }

  void expect_one_rebuilt_screen(const std::vector<fs::path>& working_directories) {
    EXPECT_EQ(read_file(display_ / "WELCOME.SCR"), kTemplate + kAddedLines);
    EXPECT_EQ(names_in(display_), std::set<std::string>{"WELCOME.SCR"});
    for (const auto& directory : working_directories)
      EXPECT_EQ(names_in(directory), (std::set<std::string>{"SUNDIAL.CFG", "WELCOME.TPL"}))
          << directory;
  }

  ScratchDir scratch_;
  fs::path drive_c_ = scratch_ / "c";
  fs::path display_ = drive_c_ / "NORVEL" / "DISPLAY";
  fs::path work_ = scratch_ / "work";
};

// Deliberate change: runs take turns. Without the lock, eight runs at
// once left two to seven copies of the lines, and twenty made some fail.
TEST_F(OverlappingRuns, ManyRunsAtOnceInOneWorkingDirectoryLeaveOneScreen) {
  for (const int count : {8, 8, 8, 20, 20}) {
    SCOPED_TRACE(std::to_string(count) + " runs");
    const auto results = run_together(std::vector<fs::path>(count, work_));
    for (const auto& result : results) {
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.standard_error, "");
    }
    expect_one_rebuilt_screen({work_});
  }
}

TEST_F(OverlappingRuns, RunsFromTwoWorkingDirectoriesTakeTurnsOnTheScreen) {
  const fs::path other = scratch_ / "other";
  add_working_directory(other);
  for (int round = 0; round < 3; ++round) {
    std::vector<fs::path> directories;
    for (int i = 0; i < 6; ++i) directories.push_back(i % 2 ? other : work_);
    for (const auto& result : run_together(directories)) EXPECT_EQ(result.exit_status, 0);
    expect_one_rebuilt_screen({work_, other});
  }
}

// A run started while another one's interpreter is still at work waits
// for it and then does its own whole job.
TEST_F(OverlappingRuns, ASecondRunWaitsForASlowInterpreter) {
  const fs::path slow = scratch_ / "slow-interpreter";
  write_file(slow, std::string("#!/bin/sh\nsleep 1\nexec ") + DOSCMD_BINARY + " \"$@\"\n");
  fs::permissions(slow, fs::perms::owner_all);
  auto first = start(work_, environment(slow.string()));
  const auto given_up = steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(work_ / "KILLOLD.BAT") && steady_clock::now() < given_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(work_ / "KILLOLD.BAT")) << "the first run never started its interpreter";
  const auto second_started = steady_clock::now();
  const SplitRunResult second = run_program_split(SUNDIAL_BINARY, {}, work_, environment());
  const auto second_took = steady_clock::now() - second_started;
  EXPECT_EQ(first.get().exit_status, 0);
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_GT(second_took, std::chrono::milliseconds(900)) << "it waited for the first run";
  expect_one_rebuilt_screen({work_});
}

bool is_locked(const fs::path& directory) {
  const int fd = ::open((directory / "SUNDIAL.LCK").c_str(), O_RDWR | O_CLOEXEC);
  const bool locked = fd >= 0 && !set_run_lock(fd, F_WRLCK);
  if (fd >= 0) ::close(fd);
  return locked;
}

// An interpreter that leaves a process behind, which two seconds later
// writes the bare template over the screen, as a late MOVE would. That
// process holds the run's locks until it ends, so the next run waits for
// it and its screen keeps the three lines. Before, the next run went
// ahead, exited 0, and its screen was overwritten.
TEST_F(OverlappingRuns, WhatTheInterpreterLeftRunningHoldsTheLock) {
  const fs::path leaving = scratch_ / "leaving-interpreter";
  const fs::path done = scratch_ / "leftovers-done";
  write_file(leaving, "#!/bin/sh\n(sleep 2; cat WELCOME.TPL > '" +
                          (display_ / "WELCOME.SCR").string() + "'; echo >> '" + done.string() +
                          "') </dev/null >/dev/null 2>&1 &\nexec " + DOSCMD_BINARY + " \"$@\"\n");
  fs::permissions(leaving, fs::perms::owner_all);
  const SplitRunResult first =
      run_program_split(SUNDIAL_BINARY, {}, work_, environment(leaving.string()));
  EXPECT_EQ(first.exit_status, 0) << first.standard_error;
  EXPECT_TRUE(is_locked(work_)) << "the leftover holds the working directory";
  EXPECT_TRUE(is_locked(display_)) << "the leftover holds the display directory";
  const SplitRunResult second = run_program_split(SUNDIAL_BINARY, {}, work_, environment());
  EXPECT_EQ(second.exit_status, 0) << second.standard_error;
  const auto given_up = steady_clock::now() + std::chrono::seconds(10);
  while ((is_locked(work_) || is_locked(display_)) && steady_clock::now() < given_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(is_locked(work_) || is_locked(display_)) << "the leftovers have ended";
  // One leftover from each batch file.
  const auto leftovers_ended = [&done] { return fs::exists(done) && fs::file_size(done) == 2; };
  while (!leftovers_ended() && steady_clock::now() < given_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(leftovers_ended());
  expect_one_rebuilt_screen({work_});
}

// The interpreter writes its pid down and takes its time, the first one
// started longer than the run's test waits for it; a second run, started
// while the first one's interpreter is at work, waits for the lock. Then the first run is signalled as timeout(1) or kill(1)
// would do it, and only it.
class KilledRun : public OverlappingRuns, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    OverlappingRuns::SetUp();
    const std::string pids = "'" + pids_.string() + "'";
    write_file(slow_, "#!/bin/sh\necho $$ >> " + pids + "\n" +
                          "if [ $(wc -l < " + pids + ") = 1 ]; then sleep 3; else sleep 0.2; fi\n" +
                          "exec " + DOSCMD_BINARY + " \"$@\"\n");
    fs::permissions(slow_, fs::perms::owner_all);
  }

  // The pid of the first interpreter that the runs started.
  int first_interpreter() {
    const auto given_up = steady_clock::now() + std::chrono::seconds(10);
    std::string pids;
    while ((pids = read_file(pids_)).find('\n') == std::string::npos &&
           steady_clock::now() < given_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::atoi(pids.c_str());
  }

  // The signal that ended the run; 0 for an exit. A run still there after
  // ten seconds is killed, so that the test ends.
  static int wait_for_end(int run) {
    const auto given_up = steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(run, &status, WNOHANG) == 0) {
      if (steady_clock::now() > given_up) ::kill(run, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

  fs::path slow_ = scratch_ / "slow-interpreter";
  fs::path pids_ = scratch_ / "interpreters";
};

// Deliberate change: the signal is passed on to the interpreter, the run
// waits for it and then ends by the same signal; SIGKILL takes the
// interpreter with it. Before, the run ended at once and freed its lock,
// and the orphan interpreter went on with the next run's batch files.
TEST_P(KilledRun, TheInterpreterEndsWithTheRunAndTheNextRunKeepsItsScreen) {
  const int signal = GetParam();
  const int first = start_program(SUNDIAL_BINARY, {}, work_, environment(slow_.string()));
  const int interpreter = first_interpreter();
  ASSERT_GT(interpreter, 0) << "the first run never started its interpreter";
  auto second = start(work_, environment(slow_.string()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(first, signal);
  EXPECT_EQ(wait_for_end(first), signal);
  if (signal != SIGKILL) {
    EXPECT_FALSE(process_is_running(interpreter)) << "it outlived the run";
  }
  const auto given_up = steady_clock::now() + std::chrono::seconds(2);
  while (process_is_running(interpreter) && steady_clock::now() < given_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(process_is_running(interpreter));
  if (process_is_running(interpreter)) ::kill(interpreter, SIGKILL);
  const SplitRunResult ran = second.get();
  EXPECT_EQ(ran.exit_status, 0) << ran.standard_error;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // for an orphan to act
  expect_one_rebuilt_screen({work_});
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledRun, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGKILL),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// The lock file stays, empty and shared by owner and group, and the next
// run takes turns on the same file: it is never deleted or replaced.
TEST_F(OverlappingRuns, EachDirectoryKeepsTheOneLockFileTheRunsTakeTurnsOn) {
  const auto identity = [](const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return std::pair(info.st_ino, info.st_mode);
  };
  ASSERT_EQ(run_program_split(SUNDIAL_BINARY, {}, work_, environment()).exit_status, 0);
  const auto work_lock = identity(work_ / "SUNDIAL.LCK");
  const auto display_lock = identity(display_ / "SUNDIAL.LCK");
  for (const auto& [inode, mode] : {work_lock, display_lock}) EXPECT_EQ(mode, S_IFREG | 0660);
  ASSERT_EQ(run_program_split(SUNDIAL_BINARY, {}, work_, environment()).exit_status, 0);
  EXPECT_EQ(identity(work_ / "SUNDIAL.LCK"), work_lock);
  EXPECT_EQ(identity(display_ / "SUNDIAL.LCK"), display_lock);
  EXPECT_EQ(fs::file_size(display_ / "SUNDIAL.LCK"), 0u);
}

// A lock that is not given up in time ends the run with 70 before the
// settings are read: nothing is written, deleted or left behind.
TEST_F(OverlappingRuns, ALockHeldTooLongEndsTheRunWith70) {
  for (const fs::path& held : {work_, display_}) {
    SCOPED_TRACE(held);
    LockHolder holder(held);
    auto env = environment();
    env["SUNDIAL_LOCK_WAIT"] = "1";
    const auto started = steady_clock::now();
    const SplitRunResult result = run_program_split(SUNDIAL_BINARY, {}, work_, env);
    EXPECT_GE(steady_clock::now() - started, std::chrono::milliseconds(1000));
    EXPECT_EQ(result.exit_status, 70);
    EXPECT_EQ(result.standard_error, kReport + lock_held_line(held));
    EXPECT_EQ(read_file(display_ / "WELCOME.SCR"), kOldScreen);
    EXPECT_EQ(names_in(work_), (std::set<std::string>{"SUNDIAL.CFG", "WELCOME.TPL"}));
  }
}

// The check asks without taking the lock or waiting for it, and says
// which lock file keeps the runs out.
TEST_F(OverlappingRuns, TheCheckNotesALockHeldNowWithoutWaitingForIt) {
  ASSERT_EQ(run_program_split(SUNDIAL_BINARY, {}, work_, environment()).exit_status, 0);
  const auto checked = [&] {
    return run_program(CHECK_BINARY, {}, work_, environment()).output;
  };
  EXPECT_EQ(checked().find("is held now"), std::string::npos) << checked();
  LockHolder holder(display_);
  const auto started = steady_clock::now();
  const std::string said = checked();
  EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(30)) << "it did not wait";
  EXPECT_NE(said.find("the lock file " + (display_ / "SUNDIAL.LCK").string() + " is held now"),
            std::string::npos)
      << said;
}

TEST_F(OverlappingRuns, ALockGivenUpDuringTheWaitLetsTheRunThrough) {
  LockHolder holder(work_);
  auto env = environment();
  env["SUNDIAL_LOCK_WAIT"] = "10";
  auto run = start(work_, env);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(read_file(display_ / "WELCOME.SCR"), kOldScreen) << "it waits";
  holder.release();
  EXPECT_EQ(run.get().exit_status, 0);
  expect_one_rebuilt_screen({work_});
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Another ordinary user than the one the runs are handed to.
constexpr unsigned kOtherUser = 65533;

// A user who may only read both directories takes every shared lock it
// can get, on the directories and on every file in them, and holds them:
// a lock on each directory (flock -s), and on each file it may open a
// flock, a whole-file read lock and a read lock on the run's byte. It
// writes what it holds to a file of its own, then waits to be killed.
constexpr const char* kReader = R"(
import fcntl, os, struct, sys, time
report, held = sys.argv[1], []
for directory in sys.argv[2:]:
    fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
    held.append(directory)
    for name in os.listdir(directory):
        try:
            f = os.open(os.path.join(directory, name), os.O_RDONLY | os.O_NONBLOCK)
        except OSError:
            held.append(name + " refused")
            continue
        fcntl.flock(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
        fcntl.lockf(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
        fcntl.fcntl(f, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_RDLCK, 0, 0x7FFFFFFF, 1, 0))
        held.append(name)
with open(report + ".new", "w") as out:
    out.write("\n".join(held) + "\n")
os.rename(report + ".new", report)
time.sleep(60)
)";

// The runs' user owns the host; others may read it, not write it.
class TwoUsers : public OverlappingRuns {
 protected:
  void SetUp() override {
    if (!ordinary_user_may_run_the_programs() || ::access(kPython, X_OK) != 0)
      GTEST_SKIP() << "needs root, setpriv and python3";
    OverlappingRuns::SetUp();
    ::chmod(scratch_.path().c_str(), 0755);
    ::chown(scratch_.path().c_str(), kOrdinaryUser, kOrdinaryGroup);
    for (const auto& entry : fs::recursive_directory_iterator(scratch_.path()))
      ::lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryGroup);
  }

  SplitRunResult run_as_owner(std::map<std::string, std::string> env) {
    env["SUNDIAL_LOCK_WAIT"] = "2";
    return run_as_ordinary_user(SUNDIAL_BINARY, {}, work_, env, std::chrono::seconds(30));
  }

  static constexpr const char* kPython = "/usr/bin/python3";
};

TEST_F(TwoUsers, AReaderHoldingEverySharedLockItCanKeepsNoRunOut) {
  ASSERT_EQ(run_as_owner(environment()).exit_status, 0) << "the lock files are made";
  const fs::path reports = scratch_ / "reader";
  fs::create_directory(reports);
  ::chown(reports.c_str(), kOtherUser, kOtherUser);
  const fs::path report = reports / "held";
  const int reader = start_program(
      "/usr/bin/setpriv",
      {"--reuid=" + std::to_string(kOtherUser), "--regid=" + std::to_string(kOtherUser),
       "--clear-groups", kPython, "-c", kReader, report.string(), work_.string(), display_.string()},
      "/", {});
  const auto given_up = steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(report) && process_is_running(reader) && steady_clock::now() < given_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(report)) << "the reader took no locks";
  const std::string held = read_file(report);
  for (const char* expected : {"WELCOME.SCR\n", "SUNDIAL.CFG\n", "SUNDIAL.LCK refused\n"})
    EXPECT_NE(held.find(expected), std::string::npos) << held;
  const SplitRunResult ran = run_as_owner(environment());
  ::kill(reader, SIGKILL);
  ::waitpid(reader, nullptr, 0);
  EXPECT_EQ(ran.exit_status, 0) << ran.standard_error;
  expect_one_rebuilt_screen({work_});
}

std::string user_name_of(unsigned uid) {
  std::ifstream passwords("/etc/passwd");
  for (std::string line; std::getline(passwords, line);) {
    const auto first = line.find(':');
    const auto second = line.find(':', first + 1);
    const auto third = line.find(':', second + 1);
    if (third != std::string::npos &&
        line.compare(second + 1, third - second - 1, std::to_string(uid)) == 0)
      return line.substr(0, first);
  }
  return "uid " + std::to_string(uid);
}

// Another user's lock file in a shared directory is no lock this run can
// take: it ends with 75, touches nothing, and says whose file it is.
TEST_F(TwoUsers, AnotherUsersLockFileEndsTheRunWith75NamingItsOwner) {
  const fs::path lock_file = display_ / "SUNDIAL.LCK";
  write_file(lock_file, "");
  ::chmod(lock_file.c_str(), 0644);
  ::lchown(lock_file.c_str(), kOtherUser, kOtherUser);
  const SplitRunResult ran = run_as_owner(environment());
  EXPECT_EQ(ran.exit_status, 75);
  EXPECT_EQ(ran.standard_error, kReport + std::string("sundial: the lock file ") +
                                    lock_file.string() + ", which belongs to " +
                                    user_name_of(kOtherUser) +
                                    ", may not be opened for writing (status 75)\n");
  EXPECT_EQ(read_file(display_ / "WELCOME.SCR"), kOldScreen);
}

}  // namespace
}  // namespace e2e
