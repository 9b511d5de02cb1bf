// End-to-end runs under the limits a host or a scheduler may set on the
// programs: a file-size limit, a umask, a number of processes. Each run is
// started through prlimit(1) or a shell that sets the limit, with a
// deadline, so that a run that would wait fails its test instead.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "scratch.h"
#include "scratch_host.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;

constexpr const char* kPrlimit = "/usr/bin/prlimit";
constexpr const char* kTimeout = "/usr/bin/timeout";
constexpr const char* kDeadlineSeconds = "30";
// What a run ended by a signal gives.
constexpr int kKilledBySignal = -1;

bool prlimit_installed() { return fs::exists(kPrlimit); }

// The temporaries a COPY leaves when it ends before its rename.
std::vector<std::string> copy_temporaries(const fs::path& directory) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".$$$")) found.push_back(name);
  }
  return found;
}

class LimitedHost : public ::testing::Test, public ScratchHost {
 protected:
  LimitedHost() {
    write_settings();
    write_file(display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
    write_file(work_dir_ / "WELCOME.TPL", "WELCOME\r\n");
  }

  void SetUp() override {
    if (!prlimit_installed()) GTEST_SKIP() << "no prlimit";
  }

  // The program with its arguments under a file-size limit of that many
  // bytes.
  SplitRunResult run_with_file_size_limit(std::size_t bytes, const std::string& program,
                                          const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {"-s", "KILL", kDeadlineSeconds, kPrlimit,
                                    "--fsize=" + std::to_string(bytes), program};
    all.insert(all.end(), args.begin(), args.end());
    return run_program_split(kTimeout, all, work_dir_, env_);
  }
};

// Deliberate change: a write past the file-size limit is refused as on a
// full disk, instead of killing the program in the middle of it; the
// check, under the same limit, foresees that status.
TEST_F(LimitedHost, AFileSizeLimitIsAFullDiskForTheRun) {
  struct Case {
    std::size_t limit;
    const char* where;
  } const cases[] = {
      {40, "MAKENEW.BAT, after KILLOLD deleted the old screen"},
      // Past MAKENEW.BAT's 66 bytes, short of the 9 of the template and the
      // greeting line of any band (76 at the least).
      {80, "the greeting line appended to the fresh screen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    write_file(display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
    const SplitRunResult checked = run_with_file_size_limit(c.limit, CHECK_BINARY, {"-q"});
    EXPECT_EQ(checked.exit_status, 61) << checked.standard_output << checked.standard_error;
    const SplitRunResult ran = run_with_file_size_limit(c.limit, SUNDIAL_BINARY);
    EXPECT_EQ(ran.exit_status, 61) << ran.standard_error;
    EXPECT_NE(ran.standard_error.find("Error 19"), std::string::npos) << ran.standard_error;
  }
}

// COPY's own words for a full disk, and no temporary left behind it; the
// run then finds no fresh copy of the template (53).
TEST_F(LimitedHost, AFileSizeLimitStopsCopyAsAFullDisk) {
  write_file(work_dir_ / "WELCOME.TPL", std::string(300 * 1024, 'x') + "\r\n");
  const SplitRunResult copied = run_with_file_size_limit(
      100000, DOSCMD_BINARY, {"/C", "COPY WELCOME.TPL OTHER.SCR"});
  EXPECT_NE(copied.exit_status, kKilledBySignal) << copied.standard_error;
  EXPECT_NE(copied.standard_output.find("Insufficient disk space"), std::string::npos)
      << copied.standard_output;
  EXPECT_FALSE(fs::exists(work_dir_ / "OTHER.SCR"));
  EXPECT_TRUE(copy_temporaries(work_dir_).empty());

  const SplitRunResult checked = run_with_file_size_limit(100000, CHECK_BINARY, {"-q"});
  EXPECT_EQ(checked.exit_status, 53) << checked.standard_output << checked.standard_error;
  const SplitRunResult ran = run_with_file_size_limit(100000, SUNDIAL_BINARY);
  EXPECT_EQ(ran.exit_status, 53) << ran.standard_error;
  EXPECT_TRUE(copy_temporaries(work_dir_).empty());
  EXPECT_TRUE(copy_temporaries(display_dir_).empty());
}

// The tools write pages and read files as the run does: under a limit a
// page too long is a failure with its words, not a kill.
TEST_F(LimitedHost, AFileSizeLimitIsAFailureForThePreview) {
  const SplitRunResult shown = run_with_file_size_limit(
      10, SUNDIAL_PREVIEW_BINARY, {"--html=" + (work_dir_ / "page.html").string()});
  EXPECT_NE(shown.exit_status, kKilledBySignal);
  EXPECT_NE(shown.exit_status, 0);
  EXPECT_FALSE(shown.standard_error.empty());
}

// The program started by a shell with that umask.
SplitRunResult run_with_umask(const std::string& mask, const std::string& program,
                              const std::filesystem::path& directory,
                              const std::map<std::string, std::string>& env) {
  return run_program_split(kTimeout, {"-s", "KILL", kDeadlineSeconds, "/bin/sh", "-c",
                                      "umask " + mask + " && exec \"$0\"", program},
                           directory, env);
}

// Deliberate change: under a umask that takes the owner's write bit, the
// run made KILLOLD.BAT read-only, could not delete it once KILLOLD had
// deleted the screen, ended 75 and every later run ended 75 on it. The
// batch files are now made writable for the run's user, and every run
// goes through; the screen gets what the umask gives the group and others.
TEST_F(LimitedHost, AUmaskWithoutWriteBitsLosesNothing) {
  for (const char* mask : {"0222", "0277"}) {
    SCOPED_TRACE(std::string("umask ") + mask);
    for (int run = 1; run <= 2; ++run) {
      const SplitRunResult ran = run_with_umask(mask, SUNDIAL_BINARY, work_dir_, env_);
      EXPECT_EQ(ran.exit_status, 0) << "run " << run << ": " << ran.standard_error;
      EXPECT_TRUE(read_file(display_dir_ / "WELCOME.SCR").starts_with("WELCOME\r\n"));
      EXPECT_FALSE(fs::exists(work_dir_ / "KILLOLD.BAT"));
      EXPECT_FALSE(fs::exists(work_dir_ / "MAKENEW.BAT"));
    }
  }
}

// The same where a default ACL of the working directory, not the umask,
// gives new files no write bit (the run as root, whom the read-only
// attribute binds too).
TEST_F(LimitedHost, ADefaultAclWithoutWriteBitsLosesNothing) {
  constexpr const char* kSetfacl = "/usr/bin/setfacl";
  if (!fs::exists(kSetfacl)) GTEST_SKIP() << "no setfacl";
  if (run_program(kSetfacl, {"-d", "-m", "u::r-x,g::r-x,o::r-x", work_dir_.string()}, "/", {})
          .exit_status != 0)
    GTEST_SKIP() << "the file system here keeps no ACL";
  for (int run = 1; run <= 2; ++run) {
    const SplitRunResult ran = run_program_split(
        kTimeout, {"-s", "KILL", kDeadlineSeconds, SUNDIAL_BINARY}, work_dir_, env_);
    EXPECT_EQ(ran.exit_status, 0) << "run " << run << ": " << ran.standard_error;
    EXPECT_TRUE(read_file(display_dir_ / "WELCOME.SCR").starts_with("WELCOME\r\n"));
    EXPECT_FALSE(fs::exists(work_dir_ / "KILLOLD.BAT"));
    EXPECT_FALSE(fs::exists(work_dir_ / "MAKENEW.BAT"));
  }
}

// A read-only batch file that the run did not make still ends the run
// before anything is touched; and the check, under such a umask, says
// that the scheduler's may be another.
TEST_F(LimitedHost, AReadOnlyLeftoverStillEndsTheRunFirst) {
  write_file(work_dir_ / "KILLOLD.BAT", "DEL NOTHING\r\n");
  make_read_only(work_dir_ / "KILLOLD.BAT");
  // The lock files of earlier runs, which every run opens and leaves as
  // they are.
  write_file(work_dir_ / "SUNDIAL.LCK", "");
  write_file(display_dir_ / "SUNDIAL.LCK", "");
  const auto before = snapshot(scratch_.path());
  const SplitRunResult ran = run_with_umask("0222", SUNDIAL_BINARY, work_dir_, env_);
  EXPECT_EQ(ran.exit_status, 75) << ran.standard_error;
  EXPECT_EQ(snapshot(scratch_.path()), before);

  fs::permissions(work_dir_ / "KILLOLD.BAT", fs::perms::owner_write, fs::perm_options::add);
  fs::remove(work_dir_ / "KILLOLD.BAT");
  const SplitRunResult checked = run_with_umask("0222", CHECK_BINARY, work_dir_, env_);
  EXPECT_EQ(checked.exit_status, 1) << checked.standard_output << checked.standard_error;
  EXPECT_NE((checked.standard_output + checked.standard_error).find("umask"), std::string::npos);
}

// No process to be had for the interpreter (fork's EAGAIN) is MS-DOS's
// "not enough memory" to start it: 7, where it said 75; the check, under
// the same limit, foresees it. Run as an ordinary user, whom the limit
// binds (root's processes are not counted).
TEST_F(LimitedHost, NoProcessForTheInterpreterIsNotEnoughMemory) {
  // A sanitized build's leak check needs a process of its own at the end.
  env_["ASAN_OPTIONS"] = "detect_leaks=0";
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    if (!ordinary_user_may_run_the_programs()) GTEST_SKIP() << "no ordinary user to run as";
    for (const auto& entry : fs::recursive_directory_iterator(scratch_.path()))
      ::lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryGroup);
    ::chown(scratch_.path().c_str(), kOrdinaryUser, kOrdinaryGroup);
  }
  const auto run_limited = [&](const std::vector<std::string>& program) {
    std::vector<std::string> limited = {"--nproc=1"};
    limited.insert(limited.end(), program.begin(), program.end());
    return as_root
               ? run_as_ordinary_user(kPrlimit, limited, work_dir_, env_, std::chrono::seconds(30))
               : run_program_split(kPrlimit, limited, work_dir_, env_, std::chrono::seconds(30));
  };
  const SplitRunResult checked = run_limited({CHECK_BINARY, "-q"});
  EXPECT_EQ(checked.exit_status, 7) << checked.standard_output << checked.standard_error;
  const SplitRunResult ran = run_limited({SUNDIAL_BINARY});
  EXPECT_EQ(ran.exit_status, 7) << ran.standard_error;
}

constexpr const char* kChattr = "/usr/bin/chattr";

// An attribute or a mount that root sets for one test and takes away.
class HostChange {
 public:
  virtual ~HostChange() = default;
  virtual bool made() const = 0;
};

class Attribute : public HostChange {
 public:
  Attribute(fs::path path, const char* flag) : path_(std::move(path)) {
    made_ = run_program(kChattr, {flag, path_.string()}, "/", {}).exit_status == 0;
  }
  ~Attribute() override { run_program(kChattr, {"-ai", path_.string()}, "/", {}); }
  bool made() const override { return made_; }

 private:
  fs::path path_;
  bool made_ = false;
};

class ReadOnlyBind : public HostChange {
 public:
  explicit ReadOnlyBind(fs::path path) : path_(std::move(path)) {
    made_ = ::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (made_ && ::mount(nullptr, path_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                         nullptr) != 0)
      made_ = false;
  }
  ~ReadOnlyBind() override { ::umount2(path_.c_str(), MNT_DETACH); }
  bool made() const override { return made_; }

 private:
  fs::path path_;
  bool made_ = false;
};

// The working directory on a tmpfs whose last inode the settings and the
// template take: the first batch file finds none.
class NoFreeInodes : public HostChange {
 public:
  explicit NoFreeInodes(const LimitedHost& host) : where_(host.work_dir_) {
    const std::string settings = read_file(where_ / "SUNDIAL.CFG");
    const std::string template_bytes = read_file(where_ / "WELCOME.TPL");
    made_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=256k,nr_inodes=3") == 0;
    if (!made_) return;
    write_file(where_ / "SUNDIAL.CFG", settings);
    write_file(where_ / "WELCOME.TPL", template_bytes);
  }
  ~NoFreeInodes() override {
    if (made_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool made() const override { return made_; }

 private:
  fs::path where_;
  bool made_ = false;
};

struct RefusingHostCase {
  const char* name;
  std::function<std::unique_ptr<HostChange>(const LimitedHost&)> change;
  int run_status;
};

void PrintTo(const RefusingHostCase& c, std::ostream* out) { *out << c.name; }

class RefusingHost : public LimitedHost, public ::testing::WithParamInterface<RefusingHostCase> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set attributes and mount";
    if (!fs::exists(kChattr)) GTEST_SKIP() << "no chattr";
  }
};

// What the file system refuses beyond the mode bits, root included: the
// run's status for each, which the check foresees.
TEST_P(RefusingHost, EndsTheRunWithItsStatus) {
  const auto change = GetParam().change(*this);
  if (!change->made()) GTEST_SKIP() << "the file system here does not take it";
  const SplitRunResult checked = run_program_split(
      kTimeout, {"-s", "KILL", kDeadlineSeconds, CHECK_BINARY, "-q"}, work_dir_, env_);
  EXPECT_EQ(checked.exit_status, GetParam().run_status) << checked.standard_output;
  const SplitRunResult ran = run_program_split(
      kTimeout, {"-s", "KILL", kDeadlineSeconds, SUNDIAL_BINARY}, work_dir_, env_);
  EXPECT_EQ(ran.exit_status, GetParam().run_status) << ran.standard_error;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, RefusingHost,
    ::testing::Values(
        RefusingHostCase{"NoFreeInodesInTheWorkingDirectory",
                         [](const LimitedHost& h) -> std::unique_ptr<HostChange> {
                           return std::make_unique<NoFreeInodes>(h);
                         },
                         75},
        RefusingHostCase{"AppendOnlyWorkingDirectory",
                         [](const LimitedHost& h) -> std::unique_ptr<HostChange> {
                           return std::make_unique<Attribute>(h.work_dir_, "+a");
                         },
                         75},
        RefusingHostCase{"ImmutableScreen",
                         [](const LimitedHost& h) -> std::unique_ptr<HostChange> {
                           return std::make_unique<Attribute>(h.display_dir_ / "WELCOME.SCR", "+i");
                         },
                         75},
        RefusingHostCase{"AppendOnlyScreen",
                         [](const LimitedHost& h) -> std::unique_ptr<HostChange> {
                           return std::make_unique<Attribute>(h.display_dir_ / "WELCOME.SCR", "+a");
                         },
                         75},
        RefusingHostCase{"AppendOnlyDisplayDirectory",
                         [](const LimitedHost& h) -> std::unique_ptr<HostChange> {
                           return std::make_unique<Attribute>(h.display_dir_, "+a");
                         },
                         53},
        RefusingHostCase{"ReadOnlyBindMountOfTheScreen",
                         [](const LimitedHost& h) -> std::unique_ptr<HostChange> {
                           return std::make_unique<ReadOnlyBind>(h.display_dir_ / "WELCOME.SCR");
                         },
                         70}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
