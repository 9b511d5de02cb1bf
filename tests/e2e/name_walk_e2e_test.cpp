// The name walk of the Linux layer, which sundial and doscmd share, on
// scratch drives: "." and ".." are taken on the full MS-DOS path, so a
// climb within a drive works from any depth and no name reaches a host
// file outside the directory that stands for its drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "scratch.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;

const std::string kOutside = "OUTSIDE THE DRIVES\r\n";

struct WalkCase {
  const char* here;     // the current directory, below drive C's directory
  const char* command;  // given to doscmd
  const char* copied;   // what C:\GOT.TXT then holds, nullptr for nothing
};

void PrintTo(const WalkCase& c, std::ostream* out) {
  *out << "in C:\\" << c.here << ": " << c.command;
}

// Drive C: and D: side by side in the scratch directory, next to a host
// file that belongs to neither; links in C: that lead inside and outside.
class NameWalk : public ::testing::TestWithParam<WalkCase> {
 protected:
  NameWalk() {
    fs::create_directories(drive_c_ / "NORVEL" / "SUNDIAL");
    fs::create_directories(drive_c_ / "NORVEL" / "DISPLAY");
    fs::create_directories(drive_d_);
    write_file(scratch_ / "outside.txt", kOutside);
    write_file(drive_c_ / "ROOT.TPL", "ROOT");
    write_file(drive_c_ / "NORVEL" / "SUNDIAL" / "LOCAL.TPL", "LOCAL");
    write_file(drive_d_ / "D.TXT", "D");
    fs::create_symlink("NORVEL/SUNDIAL/LOCAL.TPL", drive_c_ / "IN.LNK");
    fs::create_directory_symlink("NORVEL", drive_c_ / "INDIR");
    fs::create_symlink("../outside.txt", drive_c_ / "OUT.LNK");
    fs::create_directory_symlink(scratch_.path(), drive_c_ / "OUTDIR");
    fs::create_symlink("../nowhere.txt", drive_c_ / "DANGLE");
  }

  RunResult doscmd(const fs::path& here, const std::string& command) {
    return run_program(DOSCMD_BINARY, {"/C", command}, here, environment_);
  }

  // Nothing outside the drives' directories was made, changed or removed.
  void expect_outside_untouched() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_.path()))
      names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"c", "d", "outside.txt"}));
    EXPECT_EQ(read_file(scratch_ / "outside.txt"), kOutside);
  }

  ScratchDir scratch_;
  fs::path drive_c_ = scratch_ / "c";
  fs::path drive_d_ = scratch_ / "d";
  std::map<std::string, std::string> environment_{{"DOS_DRIVE_C", drive_c_.string()},
                                                  {"DOS_DRIVE_D", drive_d_.string()}};
};

TEST_P(NameWalk, StaysInsideTheDrive) {
  const WalkCase& c = GetParam();
  const RunResult result = doscmd(drive_c_ / c.here, c.command);
  if (c.copied) {
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(read_file(drive_c_ / "GOT.TXT"), c.copied);
  } else {
    EXPECT_NE(result.exit_status, 0) << result.output;
    EXPECT_FALSE(e2e::exists(drive_c_ / "GOT.TXT"));
  }
  expect_outside_untouched();
}

// A climb out of the drive used to reach the host directory above it
// (a deliberate change: it is now path not found, as on MS-DOS).
INSTANTIATE_TEST_SUITE_P(
    ClimbingOut, NameWalk,
    ::testing::Values(WalkCase{"", "COPY ..\\outside.txt C:\\GOT.TXT", nullptr},
                      WalkCase{"", "COPY C:..\\outside.txt C:\\GOT.TXT", nullptr},
                      WalkCase{"", "COPY NORVEL\\..\\..\\outside.txt C:\\GOT.TXT", nullptr},
                      WalkCase{"", "COPY \\..\\outside.txt C:\\GOT.TXT", nullptr},
                      WalkCase{"", "COPY C:\\..\\outside.txt C:\\GOT.TXT", nullptr},
                      WalkCase{"", "COPY .\\..\\outside.txt C:\\GOT.TXT", nullptr},
                      WalkCase{"", "COPY ../outside.txt C:\\GOT.TXT", nullptr},
                      WalkCase{"NORVEL/SUNDIAL", "COPY ..\\..\\..\\outside.txt C:\\GOT.TXT", nullptr},
                      WalkCase{"", "COPY D:..\\outside.txt C:\\GOT.TXT", nullptr},
                      WalkCase{"", "COPY D:\\..\\c\\ROOT.TPL C:\\GOT.TXT", nullptr},
                      WalkCase{"", "COPY ROOT.TPL ..\\ROOT.TPL", nullptr},
                      WalkCase{"", "COPY ROOT.TPL D:..", nullptr},
                      WalkCase{"", "COPY ROOT.TPL C:..\\x", nullptr},
                      WalkCase{"", "DEL ..\\outside.txt", nullptr},
                      WalkCase{"", "DEL C:..\\*.*", nullptr},
                      WalkCase{"", "MOVE ..\\outside.txt C:\\NORVEL", nullptr},
                      WalkCase{"", "MOVE ROOT.TPL ..", nullptr}));

// A climb that stays within the drive works from any depth; the legitimate
// "..\..\ROOT.TPL" used to be refused.
INSTANTIATE_TEST_SUITE_P(
    WithinTheDrive, NameWalk,
    ::testing::Values(WalkCase{"NORVEL/SUNDIAL", "COPY ..\\..\\ROOT.TPL C:\\GOT.TXT", "ROOT"},
                      WalkCase{"NORVEL/SUNDIAL", "COPY C:..\\..\\ROOT.TPL C:\\GOT.TXT", "ROOT"},
                      WalkCase{"NORVEL/SUNDIAL", "COPY ..\\.\\..\\ROOT.TPL \\GOT.TXT", "ROOT"},
                      WalkCase{"NORVEL/SUNDIAL",
                               "COPY ..\\..\\NORVEL\\SUNDIAL\\LOCAL.TPL ..\\..\\GOT.TXT", "LOCAL"},
                      WalkCase{"NORVEL/SUNDIAL", "COPY \\NORVEL\\..\\ROOT.TPL C:\\GOT.TXT", "ROOT"},
                      WalkCase{"", "COPY NORVEL\\..\\ROOT.TPL C:\\GOT.TXT", "ROOT"},
                      WalkCase{"", "COPY D:D.TXT C:\\GOT.TXT", "D"},
                      WalkCase{"NORVEL", "COPY D:\\.\\D.TXT ..\\GOT.TXT", "D"}));

// A link is followed where its target lies inside the drive; one that
// leads out of it, or nowhere (a copy would create its target), is refused.
INSTANTIATE_TEST_SUITE_P(
    Links, NameWalk,
    ::testing::Values(WalkCase{"", "COPY IN.LNK C:\\GOT.TXT", "LOCAL"},
                      WalkCase{"", "COPY INDIR\\SUNDIAL\\LOCAL.TPL C:\\GOT.TXT", "LOCAL"},
                      WalkCase{"", "COPY INDIR\\..\\ROOT.TPL C:\\GOT.TXT", "ROOT"},
                      WalkCase{"", "COPY OUT.LNK C:\\GOT.TXT", nullptr},
                      WalkCase{"", "COPY OUTDIR\\outside.txt C:\\GOT.TXT", nullptr},
                      WalkCase{"", "COPY OUTDIR\\c\\ROOT.TPL C:\\GOT.TXT", nullptr},
                      WalkCase{"", "COPY ROOT.TPL DANGLE", nullptr},
                      WalkCase{"", "COPY ROOT.TPL OUT.LNK", nullptr},
                      WalkCase{"", "COPY ROOT.TPL OUTDIR\\GOT.TXT", nullptr}));

// The builder as the fault was first seen: a template named from the
// root of drive C: with "..".
class SundialNameWalk : public NameWalk {
 protected:
  SplitRunResult sundial(const fs::path& here, const std::string& template_file) {
    write_file(here / "SUNDIAL.CFG",
               "a\r\nb\r\n0\r\nM\r\nA\r\nE\r\nN\r\n10\r\n15\r\nWELCOME.SCR\r\n" + template_file +
                   "\r\n");
    auto env = environment_;
    env["COMSPEC"] = DOSCMD_BINARY;
    return run_program_split(SUNDIAL_BINARY, {}, here, env);
  }
  std::string screen() const {
    return read_file(drive_c_ / "NORVEL" / "DISPLAY" / "WELCOME.SCR");
  }
};

TEST_F(SundialNameWalk, TemplateAboveTheDriveIsNotCopiedIntoTheScreen) {
  for (const char* name : {"..\\outside.txt", "C:..\\outside.txt", "NORVEL\\..\\..\\outside.txt"}) {
    const SplitRunResult result = sundial(drive_c_, name);
    // Not there for the run, which changes nothing: 53 (a deliberate change).
    EXPECT_EQ(result.exit_status, 53) << name << ": " << result.standard_error;
    EXPECT_NE(result.standard_error.find("nothing was changed"), std::string::npos) << name;
    EXPECT_NE(result.standard_error.find("is not there"), std::string::npos) << name;
    EXPECT_EQ(screen().find("OUTSIDE"), std::string::npos) << name;
    EXPECT_EQ(screen().find("@PAUSE@"), std::string::npos) << name;
    expect_outside_untouched();
  }
}

TEST_F(SundialNameWalk, TemplateTwoLevelsUpWithinTheDriveIsCopied) {
  const SplitRunResult result = sundial(drive_c_ / "NORVEL" / "SUNDIAL", "..\\..\\ROOT.TPL");
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(screen().substr(0, 4), "ROOT");
  expect_outside_untouched();
}

}  // namespace
}  // namespace e2e
