// End-to-end attacks by a second ordinary user who may write the display
// directory, as node operators on one machine share it: the run is one
// ordinary user, the attacker another. Both need root to be set up, and
// the tests skip without it.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scratch.h"
#include "scratch_host.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;

constexpr unsigned kAttacker = 65533;
constexpr unsigned kSharedGroup = 65532;
constexpr auto kRunLimit = std::chrono::seconds(20);
constexpr const char* kTemplateBytes = "WELCOME TO NORVEL\r\n";

class SharedDisplayDirectory : public ::testing::Test, public ScratchHost {
 protected:
  void SetUp() override {
    if (!ordinary_user_may_run_the_programs()) GTEST_SKIP() << "needs root and setpriv";
    write_settings();
    write_file(work_dir_ / "WELCOME.TPL", kTemplateBytes);
    write_file(display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
    write_file(outside_, "THE OPERATOR'S OWN FILE\n");
    for (const auto& entry : fs::recursive_directory_iterator(scratch_.path()))
      ::lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryGroup);
    for (const fs::path& directory :
         {scratch_.path(), drive_c_, drive_c_ / "norvel", work_dir_}) {
      ::chown(directory.c_str(), kOrdinaryUser, kOrdinaryGroup);
      ::chmod(directory.c_str(), 0755);
    }
  }

  SplitRunResult run(const std::string& program) {
    return run_as_ordinary_user(program, {}, work_dir_, env_, kRunLimit);
  }

  fs::path outside_ = scratch_ / "outside.txt";
};

// A child process that becomes the attacker (another ordinary user, in
// the shared group) and does its work until it is stopped, or for at most
// two minutes.
class Attacker {
 public:
  template <typename Work>
  explicit Attacker(Work work) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    const gid_t groups[] = {kSharedGroup};
    if (::setgroups(1, groups) != 0 || ::setgid(kAttacker) != 0 || ::setuid(kAttacker) != 0)
      ::_exit(99);
    ::alarm(120);
    work();
    ::_exit(0);
  }
  ~Attacker() { stop(); }
  Attacker(const Attacker&) = delete;
  Attacker& operator=(const Attacker&) = delete;

  // Ended and waited for: true when it ended by itself.
  bool stop() {
    if (pid_ <= 0) return false;
    int status = 0;
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool ended = ::kill(pid_, 0) != 0 || ::waitpid(pid_, &status, WNOHANG) == pid_;
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
};

// Deliberate change: in a root-owned display directory of mode 1777 the
// attacker put a file of the template's size at the screen's name after
// KILLOLD; MOVE could not replace it (the sticky bit keeps another user's
// file) and the run appended its three lines to the attacker's file and
// exited 0. The interpreter makes the copy as the run's user, so a file of
// another user's at the screen's name is not the run's: it ends 53 and
// leaves that file alone. The check warns of such a directory.
TEST_F(SharedDisplayDirectory, AFilePlantedInAStickyDirectoryIsNotTheScreen) {
  ::chown(display_dir_.c_str(), 0, 0);
  ::chmod(display_dir_.c_str(), 01777);
  const fs::path screen = display_dir_ / "WELCOME.SCR";
  const std::string planted(std::string(kTemplateBytes).size(), 'x');
  // The interpreter waits (at most five seconds) for the planted file
  // before it carries out MAKENEW, so that the attack lands every time.
  const fs::path interpreter = scratch_ / "waiting-doscmd";
  write_file(interpreter, "#!/bin/sh\ncase \"$2\" in MAKENEW*) i=0; while [ ! -s \"$PLANTED\" ] "
                          "&& [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done;; esac\nexec " +
                              std::string(DOSCMD_BINARY) + " \"$@\"\n");
  ::chmod(interpreter.c_str(), 0755);
  env_["COMSPEC"] = interpreter.string();
  env_["PLANTED"] = screen.string();

  Attacker attacker([&] {
    for (int i = 0; i < 10000 && ::access(screen.c_str(), F_OK) == 0; ++i) ::usleep(1000);
    const int fd = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || ::write(fd, planted.data(), planted.size()) != ssize_t(planted.size()))
      ::_exit(1);
    ::close(fd);
  });
  const SplitRunResult ran = run(SUNDIAL_BINARY);
  ASSERT_TRUE(attacker.stop()) << "the attacker could not plant its file";
  EXPECT_EQ(ran.exit_status, 53) << ran.standard_error;
  EXPECT_NE(ran.standard_error.find("belongs to another user"), std::string::npos)
      << ran.standard_error;
  EXPECT_EQ(read_file(screen), planted);

  env_["COMSPEC"] = DOSCMD_BINARY;
  const SplitRunResult checked = run(CHECK_BINARY);
  EXPECT_NE(checked.standard_output.find("lets every user create files in it"), std::string::npos)
      << checked.standard_output;
}

// Deliberate change: in a display directory of mode 2775 shared through a
// group, the attacker swapped the fresh screen with a link to a file of
// the operator's outside drive C: and back, over and over; the run checked
// the name, then opened it by path and followed the link, and its three
// lines went into that file with exit status 0. The opening now holds to
// what was checked: however the swaps fall, no line lands outside the
// drive, and a run that met the swap at its opening ends 75 and says so.
TEST_F(SharedDisplayDirectory, AScreenSwappedForALinkOutsideTheDriveIsNeverWritten) {
  ::chown(display_dir_.c_str(), kOrdinaryUser, kSharedGroup);
  ::chmod(display_dir_.c_str(), 02775);
  // The operator's file as long as the template: the fresh-copy judgement
  // that meets the link passes, so that more rounds reach the opening.
  write_file(outside_, std::string(std::string(kTemplateBytes).size() - 1, 'o') + "\n");
  const std::string outside_before = read_file(outside_);
  const fs::path link = display_dir_ / "swap";
  // Each time MOVE brings a fresh screen, a burst of swaps (an even
  // number, so that the file is back in place after it) over the next
  // milliseconds, in which the run opens the screen to append to it; the
  // link is laid anew for every round, as KILLOLD may have deleted it.
  Attacker attacker([&] {
    const int directory = ::open(display_dir_.c_str(), O_PATH | O_DIRECTORY);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(watch, display_dir_.c_str(), IN_MOVED_TO);
    alignas(inotify_event) char events[4096];
    for (;;) {
      ::unlink(link.c_str());
      if (::symlink(outside_.c_str(), link.c_str()) != 0) ::_exit(1);
      if (::read(watch, events, sizeof events) <= 0) ::_exit(1);
      int swapped = 0;
      for (int tries = 0; tries < 40000 && (swapped < 4000 || swapped % 2 != 0); ++tries)
        if (::renameat2(directory, "WELCOME.SCR", directory, "swap", RENAME_EXCHANGE) == 0)
          ++swapped;
      ::fcntl(watch, F_SETFL, O_NONBLOCK);
      while (::read(watch, events, sizeof events) > 0) {
      }
      ::fcntl(watch, F_SETFL, 0);
    }
  });
  // Without the mend about one round in thirty lands outside; with it
  // about one in four meets the swap at the opening. 500 rounds take
  // about eight seconds.
  constexpr int kRounds = 500;
  const auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  int said_changed = 0;
  while (rounds < kRounds && std::chrono::steady_clock::now() - start < std::chrono::minutes(2)) {
    const SplitRunResult ran = run(SUNDIAL_BINARY);
    ++rounds;
    ASSERT_EQ(read_file(outside_), outside_before) << "round " << rounds << " wrote outside";
    EXPECT_TRUE(ran.exit_status == 0 || ran.exit_status == 53 || ran.exit_status == 75)
        << "round " << rounds << ": " << ran.exit_status << " " << ran.standard_error;
    if (ran.exit_status == 75 &&
        ran.standard_error.find("WELCOME.SCR changed while it was being opened") !=
            std::string::npos)
      ++said_changed;
  }
  attacker.stop();
  EXPECT_GE(rounds, 60);
  EXPECT_GT(said_changed, 0) << "no run of " << rounds << " met the swap at its opening";
}

// doscmd's openings hold to what was checked as the run's do: a file of
// the display directory that the attacker swaps with a link to the
// operator's file outside drive C:, back and forth without a pause, is
// never what COPY reads (the source's opening followed the link that the
// look before it had not seen, and copied that file into the drive).
TEST_F(SharedDisplayDirectory, ASourceSwappedForALinkOutsideTheDriveIsNeverCopied) {
  ::chown(display_dir_.c_str(), kOrdinaryUser, kSharedGroup);
  ::chmod(display_dir_.c_str(), 02775);
  const std::string drive_file = "ON DRIVE C:\n";
  const fs::path source = display_dir_ / "NEWS.TXT";
  write_file(source, drive_file);
  ::lchown(source.c_str(), kOrdinaryUser, kOrdinaryGroup);
  const std::string outside_bytes = read_file(outside_);
  const fs::path swap = display_dir_ / "swap";
  Attacker attacker([&] {
    if (::symlink(outside_.c_str(), swap.c_str()) != 0) ::_exit(1);
    const int directory = ::open(display_dir_.c_str(), O_PATH | O_DIRECTORY);
    for (;;) ::renameat2(directory, "NEWS.TXT", directory, "swap", RENAME_EXCHANGE);
  });
  const fs::path copy = work_dir_ / "NEWS.TXT";
  constexpr int kRounds = 600;
  const auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  for (; rounds < kRounds && std::chrono::steady_clock::now() - start < std::chrono::minutes(2);
       ++rounds) {
    fs::remove(copy);
    run_as_ordinary_user(DOSCMD_BINARY, {"/C", "COPY C:\\NORVEL\\DISPLAY\\NEWS.TXT"}, work_dir_,
                         env_, kRunLimit);
    if (fs::exists(copy)) {
      ASSERT_EQ(read_file(copy), drive_file) << "round " << rounds << " copied the outside file";
    }
  }
  attacker.stop();
  EXPECT_GE(rounds, 60);
  EXPECT_EQ(read_file(outside_), outside_bytes);
}

// Deliberate change: where the group may also write the directory above
// the display directory, the attacker swapped the display directory itself
// with a link to a directory outside drive C:, and DEL, which had checked
// every directory of the name, deleted the file of that name there. A
// deletion now acts in the directory it checked, and only while that
// directory still lies in the drive.
TEST_F(SharedDisplayDirectory, ADirectorySwappedForALinkOutsideTheDriveLosesNothingThere) {
  const fs::path norvel = drive_c_ / "norvel";
  ::chown(norvel.c_str(), kOrdinaryUser, kSharedGroup);
  ::chmod(norvel.c_str(), 02775);
  const fs::path elsewhere = scratch_ / "elsewhere";
  fs::create_directory(elsewhere);
  ::chown(elsewhere.c_str(), kOrdinaryUser, kOrdinaryGroup);
  const fs::path swap = norvel / "swap";
  Attacker attacker([&] {
    if (::symlink(elsewhere.c_str(), swap.c_str()) != 0) ::_exit(1);
    const int directory = ::open(norvel.c_str(), O_PATH | O_DIRECTORY);
    for (;;) ::renameat2(directory, "display", directory, "swap", RENAME_EXCHANGE);
  });
  constexpr int kRounds = 600;
  const auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  for (; rounds < kRounds && std::chrono::steady_clock::now() - start < std::chrono::minutes(2);
       ++rounds) {
    write_file(elsewhere / "WELCOME.SCR", "NOT ON DRIVE C:\n");
    ::lchown((elsewhere / "WELCOME.SCR").c_str(), kOrdinaryUser, kOrdinaryGroup);
    run_as_ordinary_user(DOSCMD_BINARY, {"/C", "DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR"},
                         work_dir_, env_, kRunLimit);
    ASSERT_TRUE(fs::exists(elsewhere / "WELCOME.SCR")) << "round " << rounds << " deleted it";
  }
  attacker.stop();
  EXPECT_GE(rounds, 60);
}

}  // namespace
}  // namespace e2e
