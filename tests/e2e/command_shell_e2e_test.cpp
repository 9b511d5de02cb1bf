// Running a command and deleting files through the services, on the
// host's own platform, with the real doscmd as the interpreter.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/platform.h"
#include "scratch.h"
#include "services/command_shell.h"
#include "services/error_of.h"

namespace sundial {
namespace {

namespace fs = std::filesystem;

// The process's own environment and directory, set for one test: the
// platform reads both.
class HostCommandShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work_);
    setenv("DOS_DRIVE_C", (scratch_ / "c").c_str(), 1);
    setenv("COMSPEC", DOSCMD_BINARY, 1);
    fs::current_path(work_);
    // Made last, once the drive variable, the interpreter and the current directory are all in
    // place.
    platform_ = make_host_platform();
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the process has left work_ by the time scratch_
    // goes.
    fs::current_path(here_);
    unsetenv("DOS_DRIVE_C");
    unsetenv("COMSPEC");
  }

  // Initialised at construction, before SetUp changes directory, so it holds the directory to go
  // back to.
  fs::path here_ = fs::current_path();
  e2e::ScratchDir scratch_;
  // Built from scratch_, so it must stay declared after it: members are initialised in declaration
  // order.
  fs::path work_ = scratch_ / "c" / "work";
  std::unique_ptr<Platform> platform_;
};

TEST_F(HostCommandShellTest, RunCommandStartsTheInterpreterAndWaitsForIt) {
  e2e::write_file(work_ / "MAKENEW.BAT", "@COPY A.TXT B.TXT\r\n@DEL A.TXT\r\n");
  // The trailing 0x1A is the DOS end-of-file character; the copy must keep it and the CR LF.
  e2e::write_file(work_ / "A.TXT", "bytes\r\n\x1a");
  run_command(*platform_, "MAKENEW");
  EXPECT_EQ(e2e::read_file(work_ / "B.TXT"), "bytes\r\n\x1a");
  EXPECT_FALSE(e2e::exists(work_ / "A.TXT"));
}

TEST_F(HostCommandShellTest, AFailingBatchFileIsNoErrorAMissingInterpreterIsFileNotFound) {
  EXPECT_EQ(error_of([&] { run_command(*platform_, "NOSUCH"); }), 0);
  // Nothing creates this path, so the interpreter itself is missing (53), unlike the unknown
  // command above, which gives 0.
  setenv("COMSPEC", (scratch_ / "none").c_str(), 1);
  EXPECT_EQ(error_of([&] { run_command(*platform_, "NOSUCH"); }), 53);
  unsetenv("COMSPEC");
  EXPECT_EQ(error_of([&] { run_command(*platform_, "NOSUCH"); }), 5);
}

TEST_F(HostCommandShellTest, DeleteFilesOnTheHostsDisk) {
  e2e::write_file(work_ / "killold.bat", "x");
  e2e::write_file(work_ / ".hidden.bat", "x");
  e2e::write_file(work_ / "keep.txt", "x");
  // The upper-case pattern has to match the lower-case host name, yet pass over the dot file.
  delete_files(*platform_, "*.BAT");
  EXPECT_FALSE(e2e::exists(work_ / "killold.bat"));
  EXPECT_TRUE(e2e::exists(work_ / ".hidden.bat"));
  // The wildcard already removed killold.bat, so naming it now finds no file.
  EXPECT_EQ(error_of([&] { delete_files(*platform_, "KILLOLD.BAT"); }), 53);
  e2e::make_read_only(work_ / "keep.txt");
  // Drive C is the scratch "c" directory, so this names work_/keep.txt by its full DOS path.
  EXPECT_EQ(error_of([&] { delete_files(*platform_, "C:\\WORK\\KEEP.TXT"); }), 75);
  // A missing directory gives 76, where a missing file in an existing one gave 53.
  EXPECT_EQ(error_of([&] { delete_files(*platform_, "C:\\NONE\\*.*"); }), 76);
}

}  // namespace
}  // namespace sundial
