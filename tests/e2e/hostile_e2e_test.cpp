// End-to-end runs on a host laid out to hold the programs up: FIFOs and
// sockets where the run, doscmd and the check expect files. Every run is
// given a deadline by timeout(1), so a program that would wait for ever
// fails its test instead of hanging the suite.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scratch.h"
#include "scratch_host.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;

constexpr const char* kTimeout = "/usr/bin/timeout";
constexpr const char* kDeadlineSeconds = "20";
// timeout(1) ends itself by the signal it sent, which the run gives as -1.
constexpr int kKilledByTimeout = -1;

// A FIFO with a writer that sends nothing: a read from it would wait for
// ever, whoever reads it.
class SilentFifo {
 public:
  explicit SilentFifo(const fs::path& path) : path_(path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~SilentFifo() { ::close(fd_); }
  bool still_there() const { return fs::is_fifo(path_); }

 private:
  fs::path path_;
  int fd_ = -1;
};

class HostileHost : public ::testing::Test, public ScratchHost {
 protected:
  HostileHost() {
    write_settings();
    write_file(display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
    write_file(work_dir_ / "WELCOME.TPL", "WELCOME TO NORVEL\r\n");
  }

  // The program run to its end or killed at the deadline.
  SplitRunResult run_bounded(const std::string& program) {
    return run_program_split(kTimeout, {"-s", "KILL", kDeadlineSeconds, program}, work_dir_,
                             env_);
  }

  // Puts a FIFO in place of a file the run or the check would open.
  std::unique_ptr<SilentFifo> fifo_at(const fs::path& path) {
    fs::remove(path);
    return std::make_unique<SilentFifo>(path);
  }
};

struct FifoCase {
  const char* name;
  std::function<fs::path(const HostileHost&)> where;
  bool without_template;  // so that nothing replaces an old screen
  int run_status;
};

void PrintTo(const FifoCase& c, std::ostream* out) { *out << c.name; }

class FifoInTheRun : public HostileHost, public ::testing::WithParamInterface<FifoCase> {};

// Deliberate change: a FIFO is refused like a file that may not be
// opened (75), instead of holding the run and its lock for ever.
TEST_P(FifoInTheRun, EndsTheRunInsteadOfWaiting) {
  const FifoCase& c = GetParam();
  if (c.without_template) fs::remove(work_dir_ / "WELCOME.TPL");
  const auto fifo = fifo_at(c.where(*this));
  const SplitRunResult ran = run_bounded(SUNDIAL_BINARY);
  ASSERT_NE(ran.exit_status, kKilledByTimeout) << "the run waited on the FIFO";
  EXPECT_EQ(ran.exit_status, c.run_status) << ran.standard_error;
  EXPECT_TRUE(fifo->still_there());
}

INSTANTIATE_TEST_SUITE_P(
    Names, FifoInTheRun,
    ::testing::Values(
        FifoCase{"SettingsFile", [](const HostileHost& h) { return h.work_dir_ / "SUNDIAL.CFG"; },
                 false, 75},
        FifoCase{"KillOldBatchFile",
                 [](const HostileHost& h) { return h.work_dir_ / "KILLOLD.BAT"; }, false, 75},
        FifoCase{"MakeNewBatchFile",
                 [](const HostileHost& h) { return h.work_dir_ / "MAKENEW.BAT"; }, false, 75},
        FifoCase{"OldScreenThatNothingReplaces",
                 [](const HostileHost& h) { return h.display_dir_ / "WELCOME.SCR"; }, true, 75}),
    [](const auto& info) { return std::string(info.param.name); });

// The check and the preview read the settings, the template and the
// screen through the same platform layer: no FIFO among them may stop
// either of them.
TEST_F(HostileHost, TheToolsEndOnFifos) {
  struct Case {
    const char* program;
    fs::path place;
  } const cases[] = {
      {CHECK_BINARY, work_dir_ / "SUNDIAL.CFG"},
      {CHECK_BINARY, work_dir_ / "WELCOME.TPL"},
      {SUNDIAL_PREVIEW_BINARY, work_dir_ / "SUNDIAL.CFG"},
      {SUNDIAL_PREVIEW_BINARY, display_dir_ / "WELCOME.SCR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " on " + c.place.string());
    const std::string before = read_file(c.place);
    {
      const auto fifo = fifo_at(c.place);
      const SplitRunResult ran = run_bounded(c.program);
      EXPECT_NE(ran.exit_status, kKilledByTimeout) << "it waited on the FIFO";
      EXPECT_TRUE(fifo->still_there());
    }
    fs::remove(c.place);
    write_file(c.place, before);
  }
}

}  // namespace
}  // namespace e2e
