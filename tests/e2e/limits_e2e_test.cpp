// End-to-end runs under the limits a host or a scheduler may set on the
// programs: a file-size limit, a umask, a number of processes. Each run is
// started through prlimit(1) or a shell that sets the limit, with a
// deadline, so that a run that would wait fails its test instead.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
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
// full disk, instead of killing the program in the middle of it.
TEST_F(LimitedHost, AFileSizeLimitIsAFullDiskForTheRun) {
  struct Case {
    std::size_t limit;
    const char* where;
  } const cases[] = {
      {40, "MAKENEW.BAT, after KILLOLD deleted the old screen"},
      {100, "the greeting line appended to the fresh screen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    write_file(display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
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

}  // namespace
}  // namespace e2e
