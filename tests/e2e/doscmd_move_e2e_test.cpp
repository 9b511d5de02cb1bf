// doscmd's MOVE and COPY on real files, where a failed or confused move
// used to lose a file: a full disk on the other drive, a file beside a
// directory whose name differs only in case, a link to the destination,
// and names that look like the copies' temporary ones; alone and inside a
// run of sundial.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "scratch.h"
#include "scratch_host.h"
#include "worked_settings.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;

// The lock file that every locked run leaves, and the next one takes
// again, is not one of the files a run is judged by here.
std::set<std::string> entry_names(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().filename() != "SUNDIAL.LCK") names.insert(entry.path().filename());
  return names;
}

// DOSCMD00.$$$ to DOSCMD99.$$$, as copies killed midway would leave them.
std::set<std::string> leave_temporary_files(const fs::path& directory) {
  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) {
    const std::string name = "DOSCMD" + std::to_string(i / 10) + std::to_string(i % 10) + ".$$$";
    write_file(directory / name, "leftover");
    names.insert(name);
  }
  return names;
}

class DoscmdMove : public ::testing::Test {
 protected:
  DoscmdMove() {
    fs::create_directories(drive_c_);
    fs::create_directories(drive_d_);
  }

  RunResult run(const std::string& command) {
    return run_program(DOSCMD_BINARY, {"/C", command}, drive_c_, environment_);
  }

  ScratchDir scratch_;
  fs::path drive_c_ = scratch_ / "c";
  fs::path drive_d_ = scratch_ / "d";
  std::map<std::string, std::string> environment_{{"DOS_DRIVE_C", drive_c_.string()},
                                                   {"DOS_DRIVE_D", drive_d_.string()}};
};

// Deliberate change: the old destination was deleted before the copy to
// the other drive had failed.
TEST_F(DoscmdMove, AFullDiskOnTheOtherDriveKeepsTheOldDestination) {
  SmallDisk disk(512);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  environment_["DOS_DRIVE_D"] = disk.path().string();
  const std::string big(800 * 1000, 'b');
  write_file(drive_c_ / "BIG.TXT", big);
  write_file(disk.path() / "OLD.TXT", "old");
  const auto result = run("MOVE C:\\BIG.TXT D:\\OLD.TXT");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output, "Insufficient disk space\n");
  EXPECT_EQ(read_file(disk.path() / "OLD.TXT"), "old");
  EXPECT_EQ(entry_names(disk.path()), std::set<std::string>{"OLD.TXT"});
  EXPECT_EQ(read_file(drive_c_ / "BIG.TXT"), big);
}

// Deliberate change: MS-DOS has one entry per name; where the host keeps
// a file "Target" and a directory "target", TARGET means the directory,
// and the file was deleted before the move into it failed.
TEST_F(DoscmdMove, AFileBesideADirectoryOfTheSameNameIsLeftAlone) {
  write_file(drive_c_ / "A.TXT", "a");
  write_file(drive_c_ / "Target", "file");
  fs::create_directory(drive_c_ / "target");
  const auto result = run("MOVE A.TXT TARGET");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(read_file(drive_c_ / "Target"), "file");
  EXPECT_EQ(read_file(drive_c_ / "target" / "A.TXT"), "a");
  EXPECT_EQ(entry_names(drive_c_), (std::set<std::string>{"Target", "target"}));
}

// Deliberate change: the link was set aside, the file deleted, and then
// nothing was left to move but a dangling link under a temporary name.
TEST_F(DoscmdMove, MovingALinkOntoItsOwnFileKeepsTheFile) {
  write_file(drive_c_ / "DATA.TXT", "data");
  fs::create_symlink("DATA.TXT", drive_c_ / "LINK.TXT");
  const auto result = run("MOVE LINK.TXT DATA.TXT");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(entry_names(drive_c_), std::set<std::string>{"DATA.TXT"});
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(drive_c_ / "DATA.TXT")));
  EXPECT_EQ(read_file(drive_c_ / "DATA.TXT"), "data");
}

// Deliberate change: where drive D: is a directory of drive C:, the copy
// took the file's place and deleting the source then deleted it.
TEST_F(DoscmdMove, AMoveBetweenOverlappingDrivesKeepsTheFile) {
  fs::create_directories(drive_c_ / "SUB");
  write_file(drive_c_ / "SUB" / "A.TXT", "a");
  environment_["DOS_DRIVE_D"] = (drive_c_ / "SUB").string();
  const auto result = run("MOVE C:\\SUB\\A.TXT D:\\A.TXT");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(read_file(drive_c_ / "SUB" / "A.TXT"), "a");
  EXPECT_EQ(entry_names(drive_c_ / "SUB"), std::set<std::string>{"A.TXT"});
}

// Deliberate change: a destination named like a temporary file made the
// copy fail ("File not found"), and 100 leftovers left it no name.
TEST_F(DoscmdMove, NamesLikeTheTemporaryOnesNeitherStopACopyNorAreTouched) {
  const struct {
    const char* command;
    fs::path destination;
    bool leftovers;
  } cases[] = {
      {"COPY A.TXT DOSCMD00.$$$", drive_c_ / "DOSCMD00.$$$", false},
      {"MOVE A.TXT D:\\DOSCMD00.$$$", drive_d_ / "DOSCMD00.$$$", false},
      {"COPY A.TXT NEW.TXT", drive_c_ / "NEW.TXT", true},
      {"MOVE A.TXT D:\\NEW.TXT", drive_d_ / "NEW.TXT", true},
  };
  for (const auto& c : cases) {
    for (const auto& drive : {drive_c_, drive_d_}) {
      fs::remove_all(drive);
      fs::create_directories(drive);
    }
    write_file(drive_c_ / "A.TXT", "source");
    const fs::path directory = c.destination.parent_path();
    std::set<std::string> expected = c.leftovers ? leave_temporary_files(directory)
                                                 : std::set<std::string>{};
    expected.insert(c.destination.filename());
    if (directory == drive_c_) expected.insert("A.TXT");  // copied, not moved
    const auto result = run(c.command);
    EXPECT_EQ(result.exit_status, 0) << c.command << ": " << result.output;
    EXPECT_EQ(read_file(c.destination), "source") << c.command;
    EXPECT_EQ(entry_names(directory), expected) << c.command;
    if (!c.leftovers) continue;
    EXPECT_EQ(read_file(directory / "DOSCMD42.$$$"), "leftover") << c.command;
  }
}

// A whole run with doscmd as its interpreter: the screen must be the
// template with the three lines after it.
class RunWithDoscmd : public ::testing::Test, public ScratchHost {
 protected:
  RunWithDoscmd() { write_file(work_dir_ / "WELCOME.TPL", kTemplate); }

  SplitRunResult run() {
    write_settings();
    return run_program_split(SUNDIAL_BINARY, {}, work_dir_, env_);
  }

  // The template, then a greeting line, a blank line and the pause code.
  void expect_screen_from_the_template(const fs::path& screen) const {
    const std::string bytes = read_file(screen);
    EXPECT_EQ(bytes.substr(0, kTemplate.size()), kTemplate);
    const std::string added = bytes.substr(std::min(bytes.size(), kTemplate.size()));
    EXPECT_TRUE(added.ends_with("\r\n \r\n@PAUSE@\r\n")) << added;
    EXPECT_EQ(added.find("\r\n"), added.size() - 14) << added;
  }

  static inline const std::string kTemplate = "TEMPLATE\r\n";
};

// Deliberate change: the file was deleted, the run appended to the old
// screen and exited 0.
TEST_F(RunWithDoscmd, AFileBesideTheDisplayDirectoryIsLeftAlone) {
  const fs::path file = display_dir_.parent_path() / "Display";
  write_file(file, "precious");
  write_file(display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
  const auto result = run();
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(read_file(file), "precious");
  expect_screen_from_the_template(display_dir_ / "WELCOME.SCR");
  EXPECT_EQ(entry_names(display_dir_), std::set<std::string>{"WELCOME.SCR"});
}

// Deliberate change: the screen held only the three lines.
TEST_F(RunWithDoscmd, TemporaryLookingNamesStillGiveTheTemplate) {
  const struct {
    const char* name;
    const char* screen_file;
    bool leftovers;
  } cases[] = {
      {"screen named like a temporary file", "DOSCMD00.$$$", false},
      {"100 leftovers in the working directory", "WELCOME.SCR", true},
  };
  for (const auto& c : cases) {
    fs::remove_all(display_dir_);
    fs::create_directories(display_dir_);
    std::set<std::string> leftovers;
    if (c.leftovers) leftovers = leave_temporary_files(work_dir_);
    settings_[kScreenFile] = c.screen_file;
    const auto result = run();
    EXPECT_EQ(result.exit_status, 0) << c.name << ": " << result.standard_error;
    expect_screen_from_the_template(display_dir_ / c.screen_file);
    EXPECT_EQ(entry_names(display_dir_), std::set<std::string>{c.screen_file}) << c.name;
    leftovers.insert({"SUNDIAL.CFG", "WELCOME.TPL"});
    EXPECT_EQ(entry_names(work_dir_), leftovers) << c.name;
  }
}

}  // namespace
}  // namespace e2e
