// End-to-end runs of sundial with doscmd as its interpreter, in scratch
// drives, with the clock frozen from outside by libfaketime.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "scratch.h"
#include "scratch_host.h"
#include "worked_settings.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;

constexpr const char* kReport = "Error 19 at pgm-ctr: 3590\n";
constexpr const char* kMorningClock = "2026-12-22 09:30:00";

// What a failed run leaves on standard error without a terminal: the
// report, then its cause line.
std::string report_then(const std::string& cause, int status) {
  return kReport + ("sundial: " + cause + " (status " + std::to_string(status) + ")\n");
}

const std::string kTemplate = "WELCOME TO NORVEL\r\n@X07Template body\r\n";
const std::string kOldScreen = "OLD SCREEN\r\n";

std::string greeting_line(const std::string& text_code, const std::string& greeting,
                          const std::string& accent_code) {
  return text_code + greeting + ", " + accent_code + "@FIRST@" + text_code +
         " ,you are caller number" + accent_code + " @SYSTEMCALLS@";
}

// The three lines a run adds to the screen.
std::string added_lines(const std::string& line) { return line + "\r\n \r\n@PAUSE@\r\n"; }

const std::string kMorningLines = added_lines(greeting_line("@X0A", "Good morning", "@X0F"));

// Every file below a directory, by relative path, with its bytes; the
// lock files that the runs leave and share are left out.
std::map<std::string, std::string> snapshot(const fs::path& directory) {
  std::map<std::string, std::string> files;
  if (!fs::exists(directory)) return files;
  for (auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.path().filename() == "SUNDIAL.LCK") continue;
    const std::string name = fs::relative(entry.path(), directory).string();
    files[name] = entry.is_directory() ? "<dir>" : read_file(entry.path());
  }
  return files;
}

// The lock file that every locked run leaves, and the next one takes
// again, is not one of the files a run is judged by here.
std::set<std::string> names_in(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().filename() != "SUNDIAL.LCK") names.insert(entry.path().filename());
  return names;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A scratch drive C: with the display directory, a working directory with
// the worked example's settings and template, and the child's environment.
// Its runs are clocked where libfaketime is installed; a test whose outcome
// no clock changes runs on this fixture without it too.
class AnyTimeRun : public ::testing::Test, public ScratchHost {
 public:
  AnyTimeRun() {
    write_file(work_dir_ / "WELCOME.TPL", kTemplate);
    preload_faketime(env_);
  }

  // A clock given as "YYYY-MM-DD hh:mm:ss[.ff]" is stopped at that local
  // time for the whole run, interpreter included; an empty one keeps the
  // FAKETIME already in the environment.
  SplitRunResult run_at(const std::string& clock) {
    if (!clock.empty()) env_["FAKETIME"] = clock;
    return run_program_split(SUNDIAL_BINARY, {}, work_dir_, env_);
  }
  SplitRunResult run() {
    write_settings();
    return run_at(kMorningClock);
  }

  fs::path screen() const { return display_dir_ / "WELCOME.SCR"; }

  void expect_no_batch_files() const {
    EXPECT_FALSE(e2e::exists(work_dir_ / "KILLOLD.BAT"));
    EXPECT_FALSE(e2e::exists(work_dir_ / "MAKENEW.BAT"));
  }
};

// Runs whose greeting the test looks at need the stopped clock.
class SundialRun : public AnyTimeRun {
 public:
  void SetUp() override {
    if (!faketime_installed()) GTEST_SKIP() << "libfaketime is not installed";
  }
};

// Deliberate change: the exit status is the error number (52), and without a
// terminal the report goes to standard error, ended by a line break.
TEST_F(SundialRun, MissingSettingsFileGivesOnlyTheReport) {
  const SplitRunResult result = run_at(kMorningClock);
  EXPECT_EQ(result.exit_status, 52);
  EXPECT_EQ(result.standard_error, report_then("file not open", 52));
  EXPECT_EQ(result.standard_output, "");
}

TEST_F(SundialRun, WorkedExampleReplacesTheScreenAndLeavesNothingBehind) {
  write_file(screen(), kOldScreen);
  const SplitRunResult result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(read_file(screen()),
            kTemplate +
                "@X0AGood morning, @X0F@FIRST@@X0A ,you are caller number@X0F @SYSTEMCALLS@\r\n"
                " \r\n"
                "@PAUSE@\r\n");
  EXPECT_EQ(names_in(display_dir_), std::set<std::string>{"WELCOME.SCR"});
  EXPECT_EQ(names_in(work_dir_), (std::set<std::string>{"SUNDIAL.CFG", "WELCOME.TPL"}));
  EXPECT_EQ(read_file(work_dir_ / "WELCOME.TPL"), kTemplate);
}

// --- The clock chooses the greeting, rounded to the whole second. ---
// Every band is in the unit tests; here, what only the host's clock shows:
// its hundredths rounding up into the next band, and past midnight.

struct ClockCase {
  const char* clock;
  const char* greeting;
};

void PrintTo(const ClockCase& clock, std::ostream* out) { *out << clock.clock; }

class GreetingBand : public SundialRun, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(GreetingBand, ClockSelectsTheGreeting) {
  write_settings();
  const SplitRunResult result = run_at(GetParam().clock);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read_file(screen()),
            kTemplate + added_lines(greeting_line("@X0A", GetParam().greeting, "@X0F")));
}

INSTANTIATE_TEST_SUITE_P(
    Clock, GreetingBand,
    ::testing::Values(ClockCase{"2026-12-22 03:59:59.49", "Hello, night owl"},
                      ClockCase{"2026-12-22 03:59:59.50", "Good morning"},
                      ClockCase{"2026-12-22 23:59:59.50", "Hello, night owl"}));

// 11:30 UTC is 12:30 in Berlin: the local hour decides.
TEST_F(SundialRun, ClockIsReadInLocalTime) {
  if (!fs::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no zone data";
  write_settings();
  env_["FAKETIME_FMT"] = "%s";
  env_["FAKETIME"] = "1797939000";  // 2026-12-22 11:30:00 UTC
  ASSERT_EQ(run_at("").exit_status, 0);
  EXPECT_EQ(read_file(screen()), kTemplate + added_lines(greeting_line("@X0A", "Good morning", "@X0F")));

  env_["TZ"] = "Europe/Berlin";
  ASSERT_EQ(run_at("").exit_status, 0);
  EXPECT_EQ(read_file(screen()),
            kTemplate + added_lines(greeting_line("@X0A", "Good afternoon", "@X0F")));
}

// --- Colour numbers go through the number syntax. ---
// The unit tests hold every case; two here read from a file on disk.

struct ColourCase {
  const char* text_colour;
  const char* accent_colour;
  const char* text_code;
  const char* accent_code;
};

void PrintTo(const ColourCase& colour, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(colour.text_colour)) << " and "
       << ::testing::PrintToString(std::string(colour.accent_colour));
}

class ColourNumber : public SundialRun, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourNumber, SelectsCodeOnlyForWholeNumbersUpTo15) {
  settings_[kTextColour] = GetParam().text_colour;
  settings_[kAccentColour] = GetParam().accent_colour;
  ASSERT_EQ(run().exit_status, 0);
  EXPECT_EQ(read_file(screen()),
            kTemplate + added_lines(greeting_line(GetParam().text_code, "Good morning",
                                                  GetParam().accent_code)));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ColourNumber,
    ::testing::Values(ColourCase{"&HA", "15", "@X0A", "@X0F"},
                      ColourCase{"-1", "2.5", "", ""}));

// --- Failures: exit status, report, batch files and the screen. ---

struct FailureCase {
  const char* name;
  void (*arrange)(SundialRun&);
  int exit_status;
  bool report;
  std::optional<std::string> screen;        // nullopt: no screen file at all
  std::set<std::string> work_files;         // the working directory afterwards
  std::optional<std::string> killold_left;  // bytes of a KILLOLD.BAT left behind
  // For a run that did all its steps but made no fresh copy of the
  // template: a part of the one line it writes on standard error.
  const char* says = nullptr;
};

std::string print_failure(const ::testing::TestParamInfo<FailureCase>& info) {
  return info.param.name;
}
void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class RunFailure : public SundialRun, public ::testing::WithParamInterface<FailureCase> {};

// Deliberate change: a failed run exits with the number of the error that ended
// it; the original exited with 0.
TEST_P(RunFailure, EndsAsDescribed) {
  write_file(screen(), kOldScreen);
  write_settings();
  GetParam().arrange(*this);
  const SplitRunResult result = run_at(kMorningClock);

  EXPECT_EQ(result.exit_status, GetParam().exit_status);
  // The run's cause line comes last, after the report or what the
  // interpreter said, and names the status.
  const std::string& said = result.standard_error;
  const auto line = said.rfind('\n', said.size() - 2) + 1;  // npos + 1 is the start
  EXPECT_EQ(said.compare(line, 9, "sundial: "), 0) << said;
  EXPECT_EQ(said.find("sundial: "), line) << said;
  EXPECT_TRUE(ends_with(said, " (status " + std::to_string(GetParam().exit_status) + ")\n"))
      << said;
  if (GetParam().says) {
    EXPECT_NE(said.find(GetParam().says, line), std::string::npos) << said;
  }
  if (GetParam().report) {
    EXPECT_TRUE(ends_with(said.substr(0, line), kReport)) << said;
  } else {
    EXPECT_EQ(said.find("Error"), std::string::npos) << said;
  }
  if (GetParam().screen) {
    EXPECT_EQ(read_file(screen()), *GetParam().screen);
  } else {
    EXPECT_FALSE(e2e::exists(screen()));
  }
  std::set<std::string> expected_work = GetParam().work_files;
  if (GetParam().killold_left) {
    expected_work.insert("KILLOLD.BAT");
    EXPECT_EQ(read_file(work_dir_ / "KILLOLD.BAT"), *GetParam().killold_left);
  }
  EXPECT_EQ(names_in(work_dir_), expected_work);
}

const std::set<std::string> kWorkFiles = {"SUNDIAL.CFG", "WELCOME.TPL"};

INSTANTIATE_TEST_SUITE_P(
    Table, RunFailure,
    ::testing::Values(
        FailureCase{"MissingSettingsFile",
                    [](SundialRun& t) { fs::remove(t.work_dir_ / "SUNDIAL.CFG"); }, 52, true,
                    kOldScreen, {"WELCOME.TPL"}, std::nullopt},
        FailureCase{"ShortSettingsFile",
                    [](SundialRun& t) {
                      t.settings_.resize(10);
                      t.write_settings();
                    },
                    62, true, kOldScreen, kWorkFiles, std::nullopt, "read past the end"},
        FailureCase{"EmptySettingsFile",
                    [](SundialRun& t) { write_file(t.work_dir_ / "SUNDIAL.CFG", ""); }, 62,
                    true, kOldScreen, kWorkFiles, std::nullopt},
        FailureCase{"EndMarkInSettings",
                    [](SundialRun& t) {
                      t.settings_[5] = "\x1A";
                      t.write_settings();
                    },
                    62, true, kOldScreen, kWorkFiles, std::nullopt},
        FailureCase{"SettingsWithLineFeedsOnly",
                    [](SundialRun& t) {
                      std::string text;
                      for (auto& line : kWorkedSettings) text += line + "\n";
                      write_file(t.work_dir_ / "SUNDIAL.CFG", text);
                    },
                    62, true, kOldScreen, kWorkFiles, std::nullopt},
        FailureCase{"ComspecUnset", [](SundialRun& t) { t.env_.erase("COMSPEC"); }, 5, true,
                    kOldScreen, kWorkFiles, "DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n",
                    "invalid request"},
        FailureCase{"DriveCNotGiven", [](SundialRun& t) { t.env_.erase("DOS_DRIVE_C"); }, 68,
                    true, kOldScreen, kWorkFiles, std::nullopt,
                    "drive C: not there, set DOS_DRIVE_C"},
        // Deliberate change: a run whose steps could make no fresh copy
        // of the template changes nothing, ends with 53 and says why.
        FailureCase{"ComspecNamesNoFile",
                    [](SundialRun& t) { t.env_["COMSPEC"] = (t.scratch_ / "NOSHELL.EXE").string(); },
                    53, false, kOldScreen, kWorkFiles, std::nullopt,
                    "nothing was changed: COMSPEC names"},
        // A Unix shell runs neither batch file.
        FailureCase{"ComspecIsAUnixShell", [](SundialRun& t) { t.env_["COMSPEC"] = "/bin/sh"; },
                    53, false, kOldScreen, kWorkFiles, std::nullopt,
                    "a Unix shell, which carries out no batch file"},
        FailureCase{"ComspecDirectoryMissing",
                    [](SundialRun& t) {
                      t.env_["COMSPEC"] = (t.scratch_ / "nodir" / "doscmd").string();
                    },
                    76, true, kOldScreen, kWorkFiles, "DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n"},
        FailureCase{"DisplayDirectoryMissing",
                    [](SundialRun& t) { fs::remove_all(t.drive_c_ / "norvel"); }, 76, true,
                    std::nullopt, {"SUNDIAL.CFG", "WELCOME.SCR", "WELCOME.TPL"}, std::nullopt},
        FailureCase{"TemplateMissing",
                    [](SundialRun& t) { fs::remove(t.work_dir_ / "WELCOME.TPL"); }, 53, false,
                    kOldScreen, {"SUNDIAL.CFG"}, std::nullopt,
                    "nothing was changed: the template WELCOME.TPL is not there"},
        FailureCase{"TemplateIsADirectory",
                    [](SundialRun& t) {
                      fs::remove(t.work_dir_ / "WELCOME.TPL");
                      fs::create_directory(t.work_dir_ / "WELCOME.TPL");
                    },
                    53, false, kOldScreen, kWorkFiles, std::nullopt,
                    "nothing was changed: the template WELCOME.TPL is a directory"},
        FailureCase{"TemplateIsAFifo",
                    [](SundialRun& t) {
                      fs::remove(t.work_dir_ / "WELCOME.TPL");
                      ::mkfifo((t.work_dir_ / "WELCOME.TPL").c_str(), 0644);
                    },
                    53, false, kOldScreen, kWorkFiles, std::nullopt,
                    "nothing was changed: the template WELCOME.TPL is not a file"},
        // What stands at the screen's name in the working directory keeps
        // the copy from being made or moved.
        FailureCase{"DirectoryAtTheCopysName",
                    [](SundialRun& t) { fs::create_directory(t.work_dir_ / "WELCOME.SCR"); },
                    53, false, kMorningLines, {"SUNDIAL.CFG", "WELCOME.SCR", "WELCOME.TPL"},
                    std::nullopt, "nothing replaced the old screen"},
        FailureCase{"FifoAtTheCopysName",
                    [](SundialRun& t) { ::mkfifo((t.work_dir_ / "WELCOME.SCR").c_str(), 0644); },
                    53, false, kMorningLines, {"SUNDIAL.CFG", "WELCOME.SCR", "WELCOME.TPL"},
                    std::nullopt, "nothing replaced the old screen"},
        FailureCase{"DanglingLinkAtTheCopysName",
                    [](SundialRun& t) { fs::create_symlink("nowhere", t.work_dir_ / "WELCOME.SCR"); },
                    53, false, kMorningLines, {"SUNDIAL.CFG", "WELCOME.SCR", "WELCOME.TPL"},
                    std::nullopt, "nothing replaced the old screen"},
        // COPY cannot overwrite it and doscmd's MOVE leaves it where it is.
        FailureCase{"ReadOnlyStaleCopy",
                    [](SundialRun& t) {
                      write_file(t.work_dir_ / "WELCOME.SCR", "STALE\r\n");
                      make_read_only(t.work_dir_ / "WELCOME.SCR");
                    },
                    53, false, kMorningLines, {"SUNDIAL.CFG", "WELCOME.SCR", "WELCOME.TPL"},
                    std::nullopt, "nothing replaced the old screen"},
        FailureCase{"TemplateIsTheConsole",
                    [](SundialRun& t) {
                      t.settings_[kTemplateFile] = "CON";
                      t.write_settings();
                    },
                    54, true, kOldScreen, kWorkFiles, std::nullopt},
        FailureCase{"TemplateIsAPortInADirectory",
                    [](SundialRun& t) {
                      t.settings_[kTemplateFile] = "C:\\NORVEL\\com1.tpl";
                      t.write_settings();
                    },
                    54, true, kOldScreen, kWorkFiles, std::nullopt},
        FailureCase{"ScreenFileIsDevice",
                    [](SundialRun& t) {
                      t.settings_[kScreenFile] = "NUL";
                      t.write_settings();
                    },
                    54, true, kOldScreen, kWorkFiles, std::nullopt},
        // Refused before the batch files, so nothing is copied to the
        // printer (a deliberate change).
        FailureCase{"ScreenFileIsPrinter",
                    [](SundialRun& t) {
                      t.settings_[kScreenFile] = "prn.scr";
                      t.write_settings();
                    },
                    54, true, kOldScreen, kWorkFiles, std::nullopt},
        // A colon at the end makes the name the device, as on MS-DOS.
        FailureCase{"ScreenFileIsPrinterWithAColon",
                    [](SundialRun& t) {
                      t.settings_[kScreenFile] = "PRN:";
                      t.write_settings();
                    },
                    54, true, kOldScreen, kWorkFiles, std::nullopt},
        FailureCase{"TemplateIsAPortWithAColon",
                    [](SundialRun& t) {
                      t.settings_[kTemplateFile] = "COM1:";
                      t.write_settings();
                    },
                    54, true, kOldScreen, kWorkFiles, std::nullopt},
        FailureCase{"GreetingLineTooLong",
                    [](SundialRun& t) {
                      t.settings_[kMorning] = std::string(32700, 'g');
                      t.write_settings();
                    },
                    15, true, kTemplate, kWorkFiles, std::nullopt}),
    print_failure);

// Drive C fills during MAKENEW's COPY of a 288 KB template: doscmd keeps
// no half copy, nothing replaces the old screen, and the run says so
// (a deliberate change: it exited 0 with a screen of three lines).
TEST_F(SundialRun, ADriveThatFillsDuringTheCopyEndsWith53) {
  const SmallTmpfs small(scratch_ / "small", 512);
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const fs::path drive = scratch_ / "small";
  const fs::path work = drive / "WORK";
  fs::create_directories(drive / "NORVEL" / "DISPLAY");
  fs::create_directories(work);
  write_file(work / "WELCOME.TPL", std::string(288 * 1000, 'T'));
  write_file(drive / "NORVEL" / "DISPLAY" / "WELCOME.SCR", kOldScreen);
  write_file(work / "SUNDIAL.CFG", sundial::worked_host::settings_text(settings_, "\r\n"));
  auto env = env_;
  env["DOS_DRIVE_C"] = drive.string();
  env["FAKETIME"] = kMorningClock;
  const SplitRunResult result = run_program_split(SUNDIAL_BINARY, {}, work, env);
  EXPECT_EQ(result.exit_status, 53) << result.standard_error;
  EXPECT_NE(result.standard_error.find("sundial: nothing replaced the old screen"),
            std::string::npos)
      << result.standard_error;
  EXPECT_EQ(read_file(drive / "NORVEL" / "DISPLAY" / "WELCOME.SCR"), kMorningLines);
  EXPECT_EQ(names_in(work), (std::set<std::string>{"SUNDIAL.CFG", "WELCOME.TPL"}));
}

// Deliberate change: a directory at the screen's path is refused before
// any batch file, so KILLOLD's DEL never asks whether to empty it.
TEST_F(SundialRun, AScreenThatIsADirectoryEndsWith75BeforeAnyBatchFile) {
  fs::create_directory(screen());
  write_file(screen() / "NEWS.SCR", "NEWS\r\n");
  write_file(work_dir_ / "KILLOLD.BAT", "REM\r\n");
  const auto before = snapshot(scratch_.path());
  const SplitRunResult result = run();
  EXPECT_EQ(result.exit_status, 75);
  EXPECT_EQ(result.standard_error, report_then("access denied", 75));
  EXPECT_EQ(result.standard_output, "");
  auto after = snapshot(scratch_.path());
  after.erase("work/SUNDIAL.CFG");
  auto expected = before;
  expected.erase("work/SUNDIAL.CFG");
  EXPECT_EQ(after, expected);
}

// Deliberate change: a character device of the host as the template is
// refused before any batch file, as a device name is.
TEST_F(SundialRun, AHostDeviceAsTheTemplateEndsWith54BeforeAnyBatchFile) {
  fs::remove(work_dir_ / "WELCOME.TPL");
  if (::mknod((work_dir_ / "WELCOME.TPL").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device here";
  write_file(screen(), kOldScreen);
  const SplitRunResult result = run();
  EXPECT_EQ(result.exit_status, 54);
  EXPECT_EQ(result.standard_error, report_then("a device, not a file", 54));
  EXPECT_EQ(read_file(screen()), kOldScreen);
  EXPECT_EQ(names_in(work_dir_), (std::set<std::string>{"SUNDIAL.CFG", "WELCOME.TPL"}));
}

// Names that are another by the file system's rules: an entry whose name
// differs from the screen's only in case, which DEL, MOVE and the opening
// would take in turn for the screen (75), and a template that is the
// screen or the copy the run makes under the screen's name, through a
// link or a hard link (64). Each is refused before anything is touched,
// with a line that says why.
TEST_F(AnyTimeRun, ANameThatIsAnotherByTheFileSystemEndsTheRunBeforeAnything) {
  const struct {
    const char* name;
    void (*arrange)(AnyTimeRun&);
    int status;
    const char* says;
  } cases[] = {
      {"a directory beside the screen",
       [](AnyTimeRun& t) {
         fs::create_directory(t.display_dir_ / "welcome.scr");
         write_file(t.display_dir_ / "welcome.scr" / "NEWS.SCR", "news");
       },
       75, "differ only in case"},
      {"another file beside the screen",
       [](AnyTimeRun& t) { write_file(t.display_dir_ / "Welcome.Scr", "someone else's"); }, 75,
       "differ only in case"},
      {"the template a hard link of the screen",
       [](AnyTimeRun& t) {
         fs::remove(t.work_dir_ / "WELCOME.TPL");
         fs::create_hard_link(t.screen(), t.work_dir_ / "WELCOME.TPL");
       },
       64, "are one file"},
      {"the copy's name a hard link of the template",
       [](AnyTimeRun& t) {
         fs::create_hard_link(t.work_dir_ / "WELCOME.TPL", t.work_dir_ / "WELCOME.SCR");
       },
       64, "are one file"},
      // Last: the working directory moves onto drive C, where a link may
      // lead to the display directory.
      {"the template a link to the screen, on drive C",
       [](AnyTimeRun& t) {
         t.work_dir_ = t.drive_c_ / "WORK";
         fs::create_directories(t.work_dir_);
         fs::create_symlink("../norvel/display/WELCOME.SCR", t.work_dir_ / "WELCOME.TPL");
         t.write_settings();
       },
       64, "are one file"},
  };
  for (const auto& c : cases) {
    fs::remove_all(display_dir_);
    fs::create_directories(display_dir_);
    fs::remove_all(work_dir_);
    fs::create_directories(work_dir_);
    write_file(work_dir_ / "WELCOME.TPL", kTemplate);
    write_file(screen(), kOldScreen);
    write_settings();
    c.arrange(*this);
    const auto before = snapshot(scratch_.path());
    const SplitRunResult result = run_at("");
    EXPECT_EQ(result.exit_status, c.status) << c.name << ": " << result.standard_error;
    EXPECT_NE(result.standard_error.find(c.says), std::string::npos)
        << c.name << ": " << result.standard_error;
    EXPECT_EQ(snapshot(scratch_.path()), before) << c.name;
  }
}

// The greeting line just within the text limit is written whole.
TEST_F(SundialRun, LongestGreetingThatFitsIsWritten) {
  const std::string greeting(32750 - 62, 'g');
  settings_[kMorning] = greeting;
  ASSERT_EQ(run().exit_status, 0);
  EXPECT_EQ(read_file(screen()), kTemplate + added_lines(greeting_line("@X0A", greeting, "@X0F")));
}

// --- Where the lines go when the template holds an end-of-file mark. ---
// The unit tests hold every case; here, that the interpreter's COPY keeps
// the bytes after a mark and that the screen on disk is not cut behind
// the added lines.

struct EndMarkCase {
  const char* name;
  std::string template_bytes;
  std::size_t append_at;  // offset where the added lines start
};

class TemplateEndMark : public SundialRun, public ::testing::WithParamInterface<EndMarkCase> {};

TEST_P(TemplateEndMark, LinesStartAtTheFirstMarkAmongTheLast256Bytes) {
  const std::string& bytes = GetParam().template_bytes;
  write_file(work_dir_ / "WELCOME.TPL", bytes);
  ASSERT_EQ(run().exit_status, 0);
  const std::size_t at = GetParam().append_at;
  std::string expected = bytes.substr(0, at) + kMorningLines;
  if (bytes.size() > expected.size()) expected += bytes.substr(expected.size());
  EXPECT_EQ(read_file(screen()), expected);
}

std::string filler(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

std::string print_end_mark(const ::testing::TestParamInfo<EndMarkCase>& info) {
  return info.param.name;
}
void PrintTo(const EndMarkCase& mark, std::ostream* out) { *out << mark.name; }

INSTANTIATE_TEST_SUITE_P(
    Template, TemplateEndMark,
    ::testing::Values(
        EndMarkCase{"FollowedByLongTail", "HEAD\x1A" + filler(150), 4},
        EndMarkCase{"257FromEnd", filler(10) + "\x1A" + filler(256), 267}),
    print_end_mark);

// --- Dangerous names are refused before anything is written. ---
// Deliberate change: the original used them as read. The unit tests hold
// every name; here, a few of each kind against the real interpreter and
// disk: a wiped or widened DEL, a climb, the interpreter's own bytes, a
// tab that reaches the check, a name that Linux hides, the run's own file.

struct NameCase {
  Setting setting;
  const char* value;
};

// 18 bytes of C:\NORVEL\DISPLAY\ and 238 of name make 256.
const std::string kLongScreenName = std::string(234, 'S') + ".SCR";
const std::string kLongTemplateName = std::string(252, 'T') + ".TPL";

void PrintTo(const NameCase& name, std::ostream* out) {
  *out << (name.setting == kScreenFile ? "screen_file " : "template_file ")
       << ::testing::PrintToString(std::string(name.value));
}

class DangerousName : public AnyTimeRun, public ::testing::WithParamInterface<NameCase> {};

// Batch files left by an earlier run must survive as well: nothing is
// replaced before the names have passed.
TEST_P(DangerousName, EndsWithError64AndTouchesNothing) {
  write_file(screen(), kOldScreen);
  write_file(work_dir_ / "KILLOLD.BAT", "DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n");
  write_file(work_dir_ / "MAKENEW.BAT", "COPY WELCOME.TPL WELCOME.SCR\r\n");
  settings_[GetParam().setting] = GetParam().value;
  write_settings();
  const auto display_before = snapshot(drive_c_);
  const auto work_before = snapshot(work_dir_);

  const SplitRunResult result = run_at(kMorningClock);
  EXPECT_EQ(result.exit_status, 64);
  EXPECT_EQ(result.standard_error, report_then("bad file name", 64));
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(snapshot(drive_c_), display_before);
  EXPECT_EQ(snapshot(work_dir_), work_before);
}

INSTANTIATE_TEST_SUITE_P(
    ScreenFile, DangerousName,
    ::testing::Values(NameCase{kScreenFile, ""}, NameCase{kScreenFile, "*.SCR"},
                      NameCase{kScreenFile, ".."}, NameCase{kScreenFile, "..\\X"},
                      NameCase{kScreenFile, "X|Y"}, NameCase{kScreenFile, "A&B"},
                      NameCase{kScreenFile, "%X%"}, NameCase{kScreenFile, "\"A\tB\""},
                      NameCase{kScreenFile, ".WELCOME.SCR"},
                      NameCase{kScreenFile, "sundial.cfg  "}));

INSTANTIATE_TEST_SUITE_P(
    TemplateFile, DangerousName,
    ::testing::Values(NameCase{kTemplateFile, "T*.TPL"}, NameCase{kTemplateFile, "A|B"},
                      // Deliberate changes: the run's own batch files, and
                      // names that the opening would cut at 255 bytes.
                      NameCase{kTemplateFile, "KILLOLD.BAT"},
                      NameCase{kTemplateFile, "makenew.bat"},
                      NameCase{kTemplateFile, kLongTemplateName.c_str()}));

INSTANTIATE_TEST_SUITE_P(LongScreenFile, DangerousName,
                         ::testing::Values(NameCase{kScreenFile, kLongScreenName.c_str()}));

// Blanks that an editor left at the end of a value are ignored, as MS-DOS
// ignores them: the run replaces the one screen (a deliberate change).
struct TrailingBlanks {
  const char* screen_file;
  const char* template_file;
};

void PrintTo(const TrailingBlanks& names, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(names.screen_file)) << " "
       << ::testing::PrintToString(std::string(names.template_file));
}

class TrailingBlankName : public SundialRun,
                          public ::testing::WithParamInterface<TrailingBlanks> {};

TEST_P(TrailingBlankName, ReplacesTheOneScreen) {
  write_file(screen(), kOldScreen);
  settings_[kScreenFile] = GetParam().screen_file;
  settings_[kTemplateFile] = GetParam().template_file;
  const SplitRunResult result = run();
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(names_in(display_dir_), std::set<std::string>{"WELCOME.SCR"});
  EXPECT_EQ(read_file(screen()), kTemplate + kMorningLines);
  EXPECT_EQ(names_in(work_dir_), (std::set<std::string>{"SUNDIAL.CFG", "WELCOME.TPL"}));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TrailingBlankName,
    ::testing::Values(TrailingBlanks{"WELCOME.SCR ", "WELCOME.TPL"},
                      TrailingBlanks{"WELCOME.SCR", "WELCOME.TPL   "},
                      TrailingBlanks{"\"WELCOME.SCR  \"", "\"welcome.tpl \""}));

// Drive and directory stay allowed in the template's name.
struct TemplatePlace {
  const char* setting;
  const char* host_path;  // below the scratch directory
};

void PrintTo(const TemplatePlace& place, std::ostream* out) { *out << place.setting; }

class TemplateName : public SundialRun, public ::testing::WithParamInterface<TemplatePlace> {};

TEST_P(TemplateName, CopiesFromWhereItPoints) {
  fs::remove(work_dir_ / "WELCOME.TPL");
  const fs::path place = scratch_ / GetParam().host_path;
  fs::create_directories(place.parent_path());
  write_file(place, kTemplate);
  settings_[kTemplateFile] = GetParam().setting;
  ASSERT_EQ(run().exit_status, 0);
  EXPECT_EQ(read_file(screen()), kTemplate + kMorningLines);
  expect_no_batch_files();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TemplateName,
    ::testing::Values(TemplatePlace{"C:\\TPL\\WELCOME.TPL", "c/tpl/welcome.tpl"},
                      TemplatePlace{"C:WELCOME.TPL", "c/WELCOME.TPL"},
                      TemplatePlace{"TPL\\WELCOME.TPL", "work/TPL/WELCOME.TPL"},
                      TemplatePlace{"welcome.tpl", "work/Welcome.Tpl"}));

// The screen's name is raised to upper case when it is opened; the host
// finds it whatever case the copy was given.
TEST_F(SundialRun, LowerCaseScreenFileIsTheSameScreen) {
  write_file(screen(), kOldScreen);
  settings_[kScreenFile] = "welcome.scr";
  ASSERT_EQ(run().exit_status, 0);
  const auto files = snapshot(display_dir_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->second, kTemplate + kMorningLines);
  expect_no_batch_files();
}

// The interpreter may be named by an MS-DOS path through the drives.
TEST_F(SundialRun, ComspecAsDosPath) {
  fs::copy_file(DOSCMD_BINARY, drive_c_ / "command.com");
  env_["COMSPEC"] = "C:\\COMMAND.COM";
  write_file(screen(), kOldScreen);
  ASSERT_EQ(run().exit_status, 0);
  EXPECT_EQ(read_file(screen()), kTemplate + kMorningLines);
  expect_no_batch_files();
}

// --- Batch files left by a failed run are replaced, not continued. ---

struct StaleCase {
  const char* name;
  std::string killold;
  std::string makenew;
};

void PrintTo(const StaleCase& stale, std::ostream* out) { *out << stale.name; }

const std::string kStaleKill = "DEL C:\\NORVEL\\DISPLAY\\OTHER.SCR\r\n";
const std::string kStaleMake = "COPY OTHER.TPL OTHER.SCR\r\nMOVE OTHER.SCR C:\\NORVEL\\DISPLAY\r\n";

class StaleBatchFile : public SundialRun, public ::testing::WithParamInterface<StaleCase> {
 public:
  void SetUp() override {
    SundialRun::SetUp();
    write_file(screen(), kOldScreen);
    write_file(display_dir_ / "OTHER.SCR", "OTHER SCREEN\r\n");
    write_file(work_dir_ / "OTHER.TPL", "NEW OTHER\r\n");
    write_file(work_dir_ / "KILLOLD.BAT", GetParam().killold);
    write_file(work_dir_ / "MAKENEW.BAT", GetParam().makenew);
  }
};

// Deliberate change: a leftover batch file is replaced, not continued.
TEST_P(StaleBatchFile, IsReplacedNotCarriedOut) {
  const SplitRunResult result = run();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read_file(display_dir_ / "OTHER.SCR"), "OTHER SCREEN\r\n");
  EXPECT_EQ(read_file(screen()), kTemplate + kMorningLines);
  EXPECT_EQ(result.standard_output.find("OTHER"), std::string::npos) << result.standard_output;
  EXPECT_EQ(names_in(work_dir_), (std::set<std::string>{"OTHER.TPL", "SUNDIAL.CFG", "WELCOME.TPL"}));
}

// A run that stops after writing KILLOLD.BAT leaves the new line alone
// (deliberate changes: a fresh batch file, and exit status 5).
TEST_P(StaleBatchFile, LeftBehindHoldsOnlyTheNewLine) {
  env_.erase("COMSPEC");
  EXPECT_EQ(run().exit_status, 5);
  EXPECT_EQ(read_file(work_dir_ / "KILLOLD.BAT"), "DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n");
  EXPECT_EQ(read_file(screen()), kOldScreen);
  EXPECT_EQ(read_file(display_dir_ / "OTHER.SCR"), "OTHER SCREEN\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Leftover, StaleBatchFile,
    ::testing::Values(
        StaleCase{"OneRunsWorth", kStaleKill, kStaleMake},
        // Longer than the new contents: no old tail may survive.
        StaleCase{"Long", kStaleKill + kStaleKill + "ECHO OTHER\r\n",
                  kStaleMake + kStaleKill + "ECHO OTHER\r\n"},
        // An end-of-file mark would set the append position of a continued file.
        StaleCase{"WithEndMark", kStaleKill + "\x1A" + kStaleKill, kStaleMake + "\x1A" + kStaleKill}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
