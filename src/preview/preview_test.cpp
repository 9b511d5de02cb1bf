/*
 * Runs the whole command through run_preview against a FakePlatform and checks exit status,
 * standard output and standard error. The fixture lays out a small host with settings and a
 * screen, and each test changes what it needs before it starts the command. Status 1 means that a
 * file or an output failed, 2 that the command line can't be carried out. Counts of platform calls
 * and open handles check what the output can't show: how much was read, whether files were closed
 * and whether the host was left unchanged.
 */
#include "preview/preview.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/fake_platform.h"
#include "preview/png_picture.h"
#include "sundial_version.h"

namespace sundial::preview {
namespace {

// Eleven values, one to a CR LF line, as the run expects. The tenth names the screen and the
// eleventh the template; the quotes keep the comma inside one value.
const std::string kSettings =
    "First line\r\nSecond line\r\n0\r\nGood morning\r\nGood afternoon\r\nGood evening\r\n"
    "\"Hello, night owl\"\r\n10\r\n15\r\nWELCOME.SCR\r\nWELCOME.TPL\r\n";
const std::string kScreen = "C:\\NORVEL\\DISPLAY\\WELCOME.SCR";
const std::string kRebuiltScreen =
    "@X0FWELCOME\r\n\x1a"
    "@X0AGood morning, @X0F@FIRST@@X0A ,you are caller number@X0F @SYSTEMCALLS@\r\n"
    " \r\n@PAUSE@\r\n";

// A host laid out as sundial leaves it: the settings in the current
// directory, the screen they name in the display directory.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_.add_directory("C:\\NORVEL");
    platform_.add_directory("C:\\NORVEL\\DISPLAY");
    platform_.add_directory("C:\\WORK");
    // The current directory must be set before SUNDIAL.CFG is added, because that bare name
    // resolves against it; later tests remove the file as C:\WORK\SUNDIAL.CFG.
    platform_.set_current_directory("C:\\WORK");
    platform_.add_file("SUNDIAL.CFG", kSettings);
    platform_.add_file(kScreen, "@X0AGood morning, @X0F@FIRST@\r\n@PAUSE@\r\n");
    platform_.add_directory("C:\\DOS");
    platform_.add_file("C:\\DOS\\DOSCMD", "program");
    platform_.set_environment({"COMSPEC=C:\\DOS\\DOSCMD"});
  }
  // Clears both streams first, so each run shows only its own output. Files on the platform carry
  // over between runs.
  int run(std::vector<std::string> arguments) {
    out_.str("");
    err_.str("");
    return run_preview(platform_, arguments, out_, err_);
  }
  FakePlatform platform_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(PreviewTest, WithoutFileTheScreenThatTheSettingsName) {
  EXPECT_EQ(run({"--first=Ann", "--calls=5"}), 0);
  EXPECT_EQ(out_.str(), "Good morning, Ann\n[PAUSE]\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(platform_.open_handles(), 0);
}

TEST_F(PreviewTest, AFileNamedAsSundialNamesFiles) {
  platform_.add_file("C:\\WORK\\OTHER.SCR", "@X0AOther");
  for (const std::string name : {"other.scr", "C:\\WORK\\OTHER.SCR", "..\\WORK\\OTHER.SCR"}) {
    EXPECT_EQ(run({"--color=always", name}), 0) << name;
    // Attribute 0x0A is light green on black, hence 92 for the foreground and 40 for the
    // background.
    EXPECT_EQ(out_.str(), "\x1b[0;92;40mOther\x1b[0m\n") << name;
  }
}

TEST_F(PreviewTest, TheScreenEndsAtItsFirstEndMark) {
  // The file is over 1 MiB, but bytes after the 0x1A don't count against the limit. The mark lies
  // in the first 64 KiB block, so one read is enough.
  platform_.add_file(kScreen, "@X0FWELCOME\r\n\x1a" + std::string(1 << 20, 'x'));
  EXPECT_EQ(run({kScreen}), 0);
  EXPECT_EQ(out_.str(), "WELCOME\n");
  EXPECT_EQ(platform_.count_calls("read"), 1);
}

// A file of megabytes is refused after reading a little more than the
// limit, not all of it.
TEST_F(PreviewTest, AScreenTooLargeIsRefusedUnread) {
  platform_.add_file(kScreen, std::string(16 << 20, 'x'));
  EXPECT_EQ(run({kScreen}), 1);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(),
            "sundial-preview: " + kScreen + ": larger than 256 KiB, not a display screen\n");
  // Four blocks of 64 KiB make exactly 256 KiB, which is still allowed; the fifth goes over and
  // stops the reading.
  EXPECT_LE(platform_.count_calls("read"), 5);
  EXPECT_EQ(platform_.open_handles(), 0);

  platform_.add_file(kScreen, std::string(256 * 1024, 'x'));
  EXPECT_EQ(run({}), 0);
}

// One way to fail: arrange alters the host after SetUp has run, and message is the expected line
// without its line end.
struct FailureCase {
  std::string name;
  void (*arrange)(FakePlatform&);
  std::vector<std::string> arguments;
  std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// These prefixes and kScreen must be defined above kFailures, which copies them: strings at
// namespace scope are initialized in the order they are written.
const std::string kCfg = "sundial-preview: SUNDIAL.CFG: ";
const std::string kShown = "sundial-preview: " + kScreen + ": ";

const FailureCase kFailures[] = {
    {"NoSettings", [](FakePlatform& p) { p.remove("C:\\WORK\\SUNDIAL.CFG"); }, {},
     // As the run ends: the opening is passed over, the first read fails.
     kCfg + "not there, so no value could be read (sundial ends the same way) (error 52)"},
    {"ShortSettings", [](FakePlatform& p) { p.add_file("SUNDIAL.CFG", "a\r\nb\r\n0\r\n"); }, {},
     kCfg + "fewer than eleven values (do its lines end with CR LF?) (error 62)"},
    {"LineFeedsOnly",
     [](FakePlatform& p) {
       // Eleven lines again, but a lone line feed doesn't end a value, so the reading runs out of
       // file early.
       p.add_file("SUNDIAL.CFG", "a\nb\n0\nm\na\ne\nn\n10\n15\nWELCOME.SCR\nWELCOME.TPL\n");
     },
     {}, kCfg + "fewer than eleven values (do its lines end with CR LF?) (error 62)"},
    {"NoScreen", [](FakePlatform& p) { p.remove(kScreen); }, {},
     kShown + "the screen does not exist yet (no run has made it); --next shows the screen the "
              "next run would make"},
    {"NoScreenNamed", [](FakePlatform& p) { p.remove(kScreen); }, {kScreen},
     kShown + "file not found (error 53)"},
    {"NoDisplayDirectory",
     [](FakePlatform& p) {
       p.remove(kScreen);
       p.remove("C:\\NORVEL\\DISPLAY");
     },
     {}, kShown + "path not found (error 76)"},
    {"ScreenIsADevice",
     [](FakePlatform& p) {
       // The device name opens without error; the refusal comes from the check that follows,
       // before any of it is read.
       p.add_file("SUNDIAL.CFG",
                  "a\r\nb\r\n0\r\nm\r\na\r\ne\r\nn\r\n10\r\n15\r\nNUL\r\nWELCOME.TPL\r\n");
     },
     {}, "sundial-preview: C:\\NORVEL\\DISPLAY\\NUL: a device, not a file (error 54)"},
    {"WildcardName", [](FakePlatform&) {}, {"*.SCR"},
     "sundial-preview: *.SCR: bad file name (error 64)"},
    {"NoSuchDrive", [](FakePlatform&) {}, {"D:\\X.SCR"},
     "sundial-preview: D:\\X.SCR: drive not there (error 68)"},
    {"ReadFails", [](FakePlatform& p) { p.fail_call_of_kind("read", dos::kReadFault); },
     {"C:\\WORK\\SUNDIAL.CFG"},
     "sundial-preview: C:\\WORK\\SUNDIAL.CFG: disk error (error 72)"},
    {"DirectoryAsFile", [](FakePlatform&) {}, {"C:\\NORVEL"},
     "sundial-preview: C:\\NORVEL: access denied (error 75)"},
    // Names reach the terminal with their control bytes shown (a change:
    // they were sent as they were, and could retitle or clear it).
    {"ControlBytesInAFileName", [](FakePlatform&) {}, {"\x1b]2;PWNED\x07\x1b[2J"},
     "sundial-preview: <1B>]2;PWNED<07><1B>[2J: file not found (error 53)"},
    {"ControlBytesInTheSettingsName",
     [](FakePlatform& p) {
       p.add_file("SUNDIAL.CFG",
                  "a\r\nb\r\n0\r\nm\r\na\r\ne\r\nn\r\n10\r\n15\r\nW\x1b[2J\r\nWELCOME.TPL\r\n");
     },
     {}, "sundial-preview: C:\\NORVEL\\DISPLAY\\W<1B>[2J: the screen does not exist yet (no run "
         "has made it); --next shows the screen the next run would make"},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from PreviewTest.
class PreviewFailureTest : public PreviewTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PreviewFailureTest, OneLineNamingTheFileAndStatusOne) {
  GetParam().arrange(platform_);
  EXPECT_EQ(run(GetParam().arguments), 1);
  EXPECT_EQ(err_.str(), GetParam().message + "\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(platform_.open_handles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, PreviewFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

TEST_F(PreviewTest, NextScreenChangesNothingAndStartsNothing) {
  // The next screen is this template followed by the greeting for 17:00. The counts below would
  // reveal any change made to the host on the way.
  platform_.add_file("WELCOME.TPL", "@X0FWELCOME\r\n");
  EXPECT_EQ(run({"--next", "--at=17:00", "--color=never"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "WELCOME\nGood evening, Robin ,you are caller number 1234\n \n[PAUSE]\n");
  for (const std::string kind : {"create", "open_or_create", "write", "delete", "rename", "execute"})
    EXPECT_EQ(platform_.count_calls(kind), 0) << kind;
  // The run changes nothing there: the old screen stays.
  platform_.remove("C:\\WORK\\WELCOME.TPL");
  // Without its template the run fails, yet the old screen remains and is shown, so the status is
  // 0 and the reason goes to standard error.
  EXPECT_EQ(run({"--next", "--at=17:00", "--color=never"}), 0);
  EXPECT_EQ(out_.str(), "Good morning, Robin\n[PAUSE]\n");
  EXPECT_EQ(err_.str(),
            "sundial-preview: the next run ends with status 53 (file not found): nothing was "
            "changed: the template WELCOME.TPL is not there, so the run would leave "
            "C:\\NORVEL\\DISPLAY\\WELCOME.SCR no fresh copy of the template\n");
  // A|B is no valid file name, so there is neither a new nor an old screen to show, and the status
  // is 1.
  platform_.add_file("SUNDIAL.CFG", "a\r\nb\r\n0\r\nm\r\na\r\ne\r\nn\r\n10\r\n15\r\nA|B\r\nT\r\n");
  EXPECT_EQ(run({"--next"}), 1);
  EXPECT_EQ(err_.str(),
            "sundial-preview: the next run ends with status 64 (bad file name), and leaves no "
            "screen at C:\\NORVEL\\DISPLAY\\A|B\n");
}

TEST_F(PreviewTest, HelpAndVersionOnStandardOutput) {
  EXPECT_EQ(run({"--version"}), 0);
  EXPECT_EQ(out_.str(), "sundial-preview (SUNDIAL) " + std::string(kVersion) + "\n");
  EXPECT_EQ(run({"--help", "--png=x.png"}), 0);
  EXPECT_TRUE(out_.str().starts_with("Usage: sundial-preview [OPTION]... [FILE]\n"));
  EXPECT_NE(out_.str().find("Exit status:"), std::string::npos);
  EXPECT_EQ(err_.str(), "");
  EXPECT_TRUE(platform_.log().empty()) << "help reads no file";
}

TEST_F(PreviewTest, AFailedWriteOfTheScreenIsReported) {
  // A stream without a buffer is in the bad state from the start, so every write to it fails. err_
  // is cleared by hand because run() isn't used.
  std::ostream broken(nullptr);
  for (const std::string argument : {"--version", "--color=never"}) {
    err_.str("");
    EXPECT_EQ(run_preview(platform_, std::vector<std::string>{argument}, broken, err_), 1);
    EXPECT_EQ(err_.str(), "sundial-preview: write error on standard output\n");
  }
}

TEST_F(PreviewTest, BadUsageIsNamedWithTheWayToHelpAndStatusTwo) {
  const std::string help_hint = "Try 'sundial-preview --help' for more information.\n";
  EXPECT_EQ(run({"--colour=maybe"}), 2);
  EXPECT_EQ(err_.str(),
            "sundial-preview: invalid argument 'maybe' for '--colour' (auto, always or never)\n" +
                help_hint);
  // The unknown option comes first, so the --help after it isn't acted on.
  EXPECT_EQ(run({"--bogus", "--help"}), 2);
  EXPECT_EQ(err_.str(), "sundial-preview: unrecognized option '--bogus'\n" + help_hint);
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(platform_.log().empty());
}

// The page is written by the platform; whatever stops it is told with
// its error, and the file is closed.
TEST_F(PreviewTest, APageThatCannotBeWrittenWholeIsAFailure) {
  // 100 bytes are too few for the page, so the writing fails after the file was created.
  platform_.set_free_space(100);
  EXPECT_EQ(run({"--html", "C:\\WORK\\PAGE.HTM"}), 1);
  EXPECT_EQ(err_.str(), "sundial-preview: C:\\WORK\\PAGE.HTM: cannot write: disk full (error 61)\n");
  EXPECT_EQ(platform_.open_handles(), 0);

  platform_.set_free_space(static_cast<std::size_t>(-1));
  platform_.fail_call_of_kind("create", dos::kAccessDenied);
  EXPECT_EQ(run({"--html", "C:\\WORK\\PAGE.HTM"}), 1);
  EXPECT_EQ(err_.str(),
            "sundial-preview: C:\\WORK\\PAGE.HTM: cannot write: access denied (error 75)\n");

  // The arranged failure was used up by the run before, so this one writes the page.
  EXPECT_EQ(run({"--html", "C:\\WORK\\PAGE.HTM"}), 0);
  EXPECT_NE(platform_.contents("C:\\WORK\\PAGE.HTM").find("Good morning"), std::string::npos);
}

TEST_F(PreviewTest, APictureOfTooManyRowsIsRefused) {
  if (!pictures_available()) GTEST_SKIP() << "this build makes no pictures";
  std::string rows;
  // Each CR LF makes one empty row, and the loop runs once more than the limit: 1001 rows in 2002
  // bytes, well below the file size limit.
  for (std::size_t i = 0; i <= kMaxPictureRows; ++i) rows += "\r\n";
  platform_.add_file(kScreen, rows);
  EXPECT_EQ(run({"--png=never-written.png"}), 1);
  EXPECT_EQ(err_.str(),
            "sundial-preview: never-written.png: the screen has 1001 rows; a picture holds at "
            "most 1000\n");
}

// A build runs either this test or the one above and skips the other. Asking for a picture here
// counts as wrong usage, status 2.
TEST_F(PreviewTest, PictureOptionWithoutPictures) {
  if (pictures_available()) GTEST_SKIP() << "this build makes pictures";
  EXPECT_EQ(run({"--png=x.png"}), 2);
  EXPECT_EQ(err_.str(),
            "sundial-preview: --png is not available: this build makes no pictures (it was "
            "built without libansilove)\n");
}

}  // namespace
}  // namespace sundial::preview
