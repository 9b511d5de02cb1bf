#include "builder/program_flow.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <set>

#include "builder/worked_host.h"
#include "platform/fake_platform.h"

namespace sundial {
namespace {

using worked_host::kOldScreen;
using worked_host::kScreen;
using worked_host::kTemplate;
using worked_host::kWorkedLines;
using worked_host::settings_text;

const std::string kWorkedExample = settings_text(kWorkedLines);
const std::string kAddedLines =
    "@X0AGood morning, @X0F@FIRST@@X0A ,you are caller number@X0F @SYSTEMCALLS@\r\n"
    " \r\n@PAUSE@\r\n";
const std::string kReport = "Error 19 at pgm-ctr: 3590";

enum Line { kTextColourLine = 7, kAccentColourLine = 8 };

std::string greeting_line(const std::string& text_code, const std::string& greeting,
                          const std::string& accent_code) {
  return text_code + greeting + ", " + accent_code + "@FIRST@" + text_code +
         " ,you are caller number" + accent_code + " @SYSTEMCALLS@";
}

// The three lines a run adds to the screen.
std::string added_lines(const std::string& line) { return line + "\r\n \r\n@PAUSE@\r\n"; }

std::string filler(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

// Every file with its bytes.
std::map<std::string, std::string> snapshot(const FakePlatform& platform) {
  std::map<std::string, std::string> files;
  for (const auto& file : platform.all_files()) files[file] = platform.contents(file);
  return files;
}

// The trap armed with the program's own handler, and a record of which
// steps ran.
class TrapTest : public ::testing::Test {
 protected:
  void SetUp() override { trap_.arm_error_trap(builder_error_handler); }
  Step step(std::string name, int raises = 0) {
    return {"step", [this, name, raises] {
              ran_.push_back(name);
              if (raises) raise_error(raises);
              ran_.push_back(name + " done");
            }};
  }
  bool ended_fatally(std::vector<Step> steps) {
    try {
      run_steps(trap_, steps);
      return false;
    } catch (const RunEnded&) {
      return true;
    }
  }
  ErrorTrap trap_;
  std::vector<std::string> ran_;
};

TEST_F(TrapTest, FileNotFoundResumesAtTheNextStep) {
  EXPECT_FALSE(ended_fatally({step("a", 53), step("b")}));
  EXPECT_EQ(ran_, (std::vector<std::string>{"a", "b", "b done"}));
  EXPECT_EQ(trap_.current_error(), 0);
  EXPECT_FALSE(trap_.in_handler());
  EXPECT_EQ(trap_.exit_status(), 0);
}

// The report names 19 as the original's did; the exit status names the
// error that entered the handler (a deliberate change: the original always
// exited with 0).
TEST_F(TrapTest, AnyOtherErrorEndsWithErrorNineteenAtTheHandlersEnd) {
  for (int number : {5, 52, 62, 75}) {
    ran_.clear();
    trap_ = ErrorTrap();
    SetUp();
    EXPECT_TRUE(ended_fatally({step("a", number), step("b")})) << number;
    EXPECT_EQ(ran_, (std::vector<std::string>{"a"})) << number;
    EXPECT_EQ(trap_.current_error(), 19) << number;
    EXPECT_EQ(trap_.error_location(), 3590) << number;
    EXPECT_EQ(trap_.exit_status(), number);
    EXPECT_EQ(fatal_report_text(trap_.current_error(), trap_.error_location()),
              "Error 19 at pgm-ctr: 3590");
  }
}

TEST_F(TrapTest, FatalErrorsNeverReachTheHandler) {
  EXPECT_TRUE(ended_fatally({step("a", 241), step("b")}));
  EXPECT_EQ(ran_, (std::vector<std::string>{"a"}));
  EXPECT_EQ(trap_.current_error(), 241);
  EXPECT_EQ(trap_.exit_status(), 241);
  EXPECT_EQ(fatal_report_text(241, 0), "Error 241");
}

TEST_F(TrapTest, RunningOutOfMemoryIsErrorSeven) {
  EXPECT_TRUE(ended_fatally({{"allocates", [] { throw std::bad_alloc(); }}, step("b")}));
  EXPECT_TRUE(ran_.empty());
  EXPECT_EQ(trap_.current_error(), 19);
  EXPECT_EQ(trap_.exit_status(), 7);
}

TEST_F(TrapTest, ResumingWithNoErrorIsErrorTwenty) {
  EXPECT_TRUE(ended_fatally({{"resume", [this] { trap_.resume_next(); }}}));
  EXPECT_EQ(trap_.current_error(), 20);
  EXPECT_EQ(trap_.exit_status(), 20);
}

// A host as the program expects it: the display directory on drive C, the
// settings and the template in the current directory, an interpreter.
class BuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { lay_out(platform_); }
  static void lay_out(FakePlatform& p, const std::string& settings = kWorkedExample) {
    worked_host::lay_out(p, settings);
  }
  int run() { return run_builder(platform_); }
  std::vector<std::string> work_files() const { return platform_.list("C:\\WORK"); }
  FakePlatform platform_;
};

TEST_F(BuilderTest, ACompleteRun) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(platform_.contents(kScreen), kTemplate + kAddedLines);
  EXPECT_EQ(platform_.batch_texts(),
            (std::vector<std::string>{"DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n",
                                      "COPY WELCOME.TPL WELCOME.SCR\r\n"
                                      "MOVE WELCOME.SCR C:\\NORVEL\\DISPLAY\r\n"}));
  EXPECT_EQ(platform_.command_tails(),
            (std::vector<std::string>{"\x0a/C KILLOLD\r", "\x0a/C MAKENEW\r"}));
  EXPECT_EQ(work_files(), (std::vector<std::string>{"SUNDIAL.CFG", "WELCOME.TPL"}));
  EXPECT_EQ(platform_.clears(), 2);
  EXPECT_EQ(platform_.screen(), std::vector<std::string>(FakePlatform::kScreenRows));
  EXPECT_EQ(platform_.cursor_row(), 1);
  EXPECT_EQ(platform_.cursor_column(), 1);
  EXPECT_EQ(platform_.open_handles(), 0);
  EXPECT_TRUE(platform_.restored());
  EXPECT_EQ(platform_.standard_error(), "");
}

TEST_F(BuilderTest, TheSettingsFileIsClosedBeforeAnythingElse) {
  run();
  const auto kinds = platform_.call_kinds();
  const auto open = std::find(kinds.begin(), kinds.end(), "open");
  const auto close = std::find(kinds.begin(), kinds.end(), "close");
  const auto clock = std::find(kinds.begin(), kinds.end(), "time_of_day");
  ASSERT_NE(close, kinds.end());
  EXPECT_EQ(platform_.name_of(platform_.calls()[open - kinds.begin()]), "SUNDIAL.CFG");
  EXPECT_EQ(platform_.calls()[close - kinds.begin()].handle,
            platform_.calls()[open - kinds.begin() + 1].handle);  // the one the device query saw
  EXPECT_LT(close, clock);
  EXPECT_EQ(std::count_if(kinds.begin(), close, [](const std::string& kind) {
              return kind.starts_with("open") || kind == "create";
            }),
            1);
}

struct FailureCase {
  const char* name;
  std::function<void(FakePlatform&)> arrange;
  int status;
  std::vector<std::string> work_files;
  std::string screen;  // the display screen afterwards
};

// Deliberate change: a failed run exits with the number of the error that ended it
// (the original exited with 0); the report is the original's.
TEST_F(BuilderTest, FailuresEndTheRunWithTheReport) {
  const std::vector<FailureCase> cases = {
      {"no settings file", [](FakePlatform& p) { p.remove("SUNDIAL.CFG"); }, 52,
       {"WELCOME.TPL"}, kOldScreen},
      {"short settings file",
       [](FakePlatform& p) { p.add_file("SUNDIAL.CFG", "a\r\nb\r\n0\r\n"); }, 62,
       {"SUNDIAL.CFG", "WELCOME.TPL"}, kOldScreen},
      {"empty settings file", [](FakePlatform& p) { p.add_file("SUNDIAL.CFG", ""); }, 62,
       {"SUNDIAL.CFG", "WELCOME.TPL"}, kOldScreen},
      {"line feeds alone",
       [](FakePlatform& p) { p.add_file("SUNDIAL.CFG", "a\nb\n0\nc\nd\ne\nf\n1\n2\nS\nT\n"); }, 62,
       {"SUNDIAL.CFG", "WELCOME.TPL"}, kOldScreen},
      {"no COMSPEC", [](FakePlatform& p) { p.set_environment({"PATH=C:\\DOS"}); }, 5,
       {"KILLOLD.BAT", "SUNDIAL.CFG", "WELCOME.TPL"}, kOldScreen},
      // MOVE, as on MS-DOS, takes the missing directory's name for the
      // copy's new name.
      {"no display directory",
       [](FakePlatform& p) {
         p.remove(kScreen);
         p.remove("C:\\NORVEL\\DISPLAY");
       },
       76, {"SUNDIAL.CFG", "WELCOME.TPL"}, "<missing>"},
      {"read-only leftover batch file",
       [](FakePlatform& p) { p.add_file("KILLOLD.BAT", "REM\r\n", attr::kReadOnly); }, 75,
       {"KILLOLD.BAT", "SUNDIAL.CFG", "WELCOME.TPL"}, kOldScreen},
      // COPY cannot overwrite it, MOVE carries it in, the opening refuses
      // it: the error's own status, and no word of the screen's making.
      {"read-only stale copy of the screen",
       [](FakePlatform& p) { p.add_file("WELCOME.SCR", "stale", attr::kReadOnly); }, 75,
       {"SUNDIAL.CFG", "WELCOME.TPL"}, "stale"},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    lay_out(platform);
    c.arrange(platform);
    EXPECT_EQ(run_builder(platform), c.status) << c.name;
    EXPECT_EQ(platform.screen()[0], "") << c.name;
    EXPECT_EQ(platform.screen()[1], kReport) << c.name;
    EXPECT_EQ(platform.list("C:\\WORK"), c.work_files) << c.name;
    EXPECT_EQ(platform.contents(kScreen), c.screen) << c.name;
    EXPECT_EQ(platform.open_handles(), 0) << c.name;
    // One line after the report names the cause and the status.
    const std::string& said = platform.standard_error();
    EXPECT_TRUE(said.starts_with("sundial: ")) << c.name << ": " << said;
    EXPECT_TRUE(said.ends_with(" (status " + std::to_string(c.status) + ")\n")) << c.name;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.name;
  }
}

// Deliberate change: where the run's first look shows that its steps
// could only lose the old screen or pile the lines onto it (no template,
// an interpreter that carries out nothing), it changes nothing and ends
// with 53 and one line on standard error that says why.
TEST_F(BuilderTest, ARunThatCouldMakeNoCopyChangesNothingAndSaysWhy) {
  const struct {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    std::string why;
  } cases[] = {
      {"no interpreter", [](FakePlatform& p) { p.set_environment({"COMSPEC=C:\\DOS\\NONE"}); },
       "COMSPEC names C:\\DOS\\NONE, which is not there"},
      {"a Unix shell",
       [](FakePlatform& p) { p.set_program_kind("C:\\DOS\\DOSCMD", ProgramKind::kUnixShell); },
       "a Unix shell, which carries out no batch file"},
      {"one of SUNDIAL's programs",
       [](FakePlatform& p) { p.set_program_kind("C:\\DOS\\DOSCMD", ProgramKind::kOwnTool); },
       "one of SUNDIAL's own programs"},
      // The look takes COMSPEC as the run does: the first entry, its
      // leading blanks skipped.
      {"a Unix shell after blanks",
       [](FakePlatform& p) {
         p.set_program_kind("C:\\DOS\\DOSCMD", ProgramKind::kUnixShell);
         p.set_environment({"COMSPEC=  C:\\DOS\\DOSCMD"});
       },
       "COMSPEC names C:\\DOS\\DOSCMD, a Unix shell"},
      {"a Unix shell before another COMSPEC",
       [](FakePlatform& p) {
         p.add_file("C:\\DOS\\SH", "program");
         p.set_program_kind("C:\\DOS\\SH", ProgramKind::kUnixShell);
         p.set_environment({"COMSPEC=C:\\DOS\\SH", "COMSPEC=C:\\DOS\\DOSCMD"});
       },
       "COMSPEC names C:\\DOS\\SH, a Unix shell"},
      {"no template", [](FakePlatform& p) { p.remove("WELCOME.TPL"); },
       "the template WELCOME.TPL is not there"},
      {"template a directory",
       [](FakePlatform& p) {
         p.remove("WELCOME.TPL");
         p.add_directory("C:\\WORK\\WELCOME.TPL");
       },
       "the template WELCOME.TPL is a directory"},
      {"template not readable",
       [](FakePlatform& p) {
         p.refuse_access("WELCOME.TPL", AccessProbe::kReadProgram, dos::kAccessDenied);
       },
       "the template WELCOME.TPL may not be read"},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    lay_out(platform);
    c.arrange(platform);
    const auto before = snapshot(platform);
    EXPECT_EQ(run_builder(platform), 53) << c.name;
    EXPECT_EQ(snapshot(platform), before) << c.name;
    EXPECT_EQ(platform.count_calls("execute"), 0) << c.name;
    const std::string& said = platform.standard_error();
    EXPECT_TRUE(said.starts_with("sundial: nothing was changed: ") && said.ends_with("\n"))
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << c.name << " said " << said;
    EXPECT_EQ(platform.screen(), std::vector<std::string>(FakePlatform::kScreenRows)) << c.name;
    EXPECT_EQ(platform.open_handles(), 0) << c.name;
  }
}

// Where the steps fail for another cause the run goes on as before, and
// the disk is left as the steps leave it; deliberate change: such a run
// ends with 53 and one line on standard error, after the screen was put
// back.
TEST_F(BuilderTest, AScreenNotMadeFromTheTemplateEndsWith53AndSaysWhy) {
  const std::string kLost = "nothing replaced the old screen: MAKENEW brought no copy of the "
                            "template WELCOME.TPL to C:\\NORVEL\\DISPLAY\\WELCOME.SCR";
  const struct {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    std::string screen;
    std::string why;
  } cases[] = {
      // As when the disk fills during the copy, or the copy finds no
      // temporary name: the interpreter's COPY leaves nothing.
      {"COPY fails", [](FakePlatform& p) { p.refuse_batch_command("COPY"); }, kAddedLines, kLost},
      {"MOVE fails", [](FakePlatform& p) { p.refuse_batch_command("MOVE"); }, kAddedLines, kLost},
      {"MOVE brings a stale copy",
       [](FakePlatform& p) {
         p.add_file("WELCOME.SCR", "stale");
         p.refuse_batch_command("COPY");
       },
       "stale" + kAddedLines,
       "C:\\NORVEL\\DISPLAY\\WELCOME.SCR holds 5 bytes where the template WELCOME.TPL holds 22, "
       "so it is not a fresh copy"},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    lay_out(platform);
    c.arrange(platform);
    EXPECT_EQ(run_builder(platform), 53) << c.name;
    EXPECT_EQ(platform.contents(kScreen), c.screen) << c.name;
    const std::string& said = platform.standard_error();
    EXPECT_TRUE(said.starts_with("sundial: ") && said.ends_with("\n")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << c.name << " said " << said;
    // No report on the screen: the run did all its steps.
    EXPECT_EQ(platform.screen(), std::vector<std::string>(FakePlatform::kScreenRows)) << c.name;
    EXPECT_FALSE(platform.exists("KILLOLD.BAT") || platform.exists("MAKENEW.BAT")) << c.name;
    EXPECT_EQ(platform.open_handles(), 0) << c.name;
    const auto& log = platform.log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.end()[-2], "screen_restore") << c.name;
    EXPECT_EQ(log.back(), "standard_error") << c.name;
  }
}

// Deliberate change: the exit status is the error number, here 15.
TEST_F(BuilderTest, ATooLongGreetingLineLeavesTheCopiedTemplateOnly) {
  platform_.add_file("SUNDIAL.CFG",
                     "a\r\nb\r\n0\r\n" + std::string(32700, 'g') + "\r\nA\r\nE\r\nN\r\n10\r\n15\r\n"
                     "WELCOME.SCR\r\nWELCOME.TPL\r\n");
  EXPECT_EQ(run(), 15);
  EXPECT_EQ(platform_.contents(kScreen), kTemplate);
  EXPECT_EQ(platform_.screen()[1], kReport);
}

// Value 3 is a number: it ends at the blank, and the rest of its line is
// the morning greeting. Read as a text it would take the whole line and
// shift every later value.
TEST_F(BuilderTest, ABlankEndsTheThirdValueAndTheRestOfItsLineIsTheNext) {
  platform_.add_file("SUNDIAL.CFG",
                     "First line\r\nSecond line\r\n0 Good morning\r\nGood afternoon\r\n"
                     "Good evening\r\n\"Hello, night owl\"\r\n10\r\n15\r\nWELCOME.SCR\r\n"
                     "WELCOME.TPL\r\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(platform_.contents(kScreen), kTemplate + kAddedLines);
}

// The hour, rounded to the whole second, chooses the greeting.
TEST_F(BuilderTest, TheClockChoosesTheGreeting) {
  const struct {
    TimeOfDay time;
    const char* greeting;
  } cases[] = {
      {{0, 0, 0, 0}, "Hello, night owl"},      {{3, 59, 59, 49}, "Hello, night owl"},
      {{3, 59, 59, 50}, "Good morning"},       {{4, 0, 0, 0}, "Good morning"},
      {{8, 45, 10, 0}, "Good morning"},        {{9, 59, 59, 0}, "Good morning"},
      {{11, 59, 59, 49}, "Good morning"},      {{11, 59, 59, 50}, "Good afternoon"},
      {{12, 0, 0, 0}, "Good afternoon"},       {{16, 59, 59, 49}, "Good afternoon"},
      {{16, 59, 59, 50}, "Good evening"},      {{17, 0, 0, 0}, "Good evening"},
      {{21, 59, 59, 49}, "Good evening"},      {{21, 59, 59, 50}, "Hello, night owl"},
      {{22, 0, 0, 0}, "Hello, night owl"},     {{23, 59, 59, 50}, "Hello, night owl"},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    lay_out(platform);
    platform.set_time(c.time);
    const std::string when = std::to_string(c.time.hour) + ":" + std::to_string(c.time.minute) +
                             ":" + std::to_string(c.time.second) + "." +
                             std::to_string(c.time.hundredths);
    EXPECT_EQ(run_builder(platform), 0) << when;
    EXPECT_EQ(platform.contents(kScreen),
              kTemplate + added_lines(greeting_line("@X0A", c.greeting, "@X0F")))
        << when;
  }
}

// The colour numbers go through the number syntax; only the whole numbers
// 0 to 15 choose a code.
TEST_F(BuilderTest, TheColourNumbersChooseTheCodes) {
  const struct {
    const char* text_colour;
    const char* accent_colour;
    const char* text_code;
    const char* accent_code;
  } cases[] = {
      {"10.0", "15", "@X0A", "@X0F"}, {"1E1", "15", "@X0A", "@X0F"}, {"&HA", "15", "@X0A", "@X0F"},
      {"16", "15", "", "@X0F"},       {"-1", "15", "", "@X0F"},      {"2.5", "15", "", "@X0F"},
      {"ten", "15", "@X00", "@X0F"},  {"", "15", "@X00", "@X0F"},    {"9", "&HF", "@X09", "@X0F"},
      {"14", "14", "@X0E", "@X0E"},   {"0", "16", "@X00", ""},       {"-1", "2.5", "", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = kWorkedLines;
    lines[kTextColourLine] = c.text_colour;
    lines[kAccentColourLine] = c.accent_colour;
    FakePlatform platform;
    lay_out(platform, settings_text(lines));
    const std::string colours = std::string(c.text_colour) + " and " + c.accent_colour;
    EXPECT_EQ(run_builder(platform), 0) << colours;
    EXPECT_EQ(platform.contents(kScreen),
              kTemplate + added_lines(greeting_line(c.text_code, "Good morning", c.accent_code)))
        << colours;
  }
}

// The copy of the template is continued at its first end-of-file mark
// among its last 256 bytes; what follows the added lines stays.
TEST_F(BuilderTest, TheLinesStartAtTheTemplatesFirstMarkAmongItsLast256Bytes) {
  const struct {
    const char* name;
    std::string template_bytes;
    std::size_t append_at;
  } cases[] = {
      {"last byte", "HEAD\r\n\x1A", 6},
      {"followed by a short tail", "HEAD\x1A" "tail", 4},
      {"followed by a long tail", "HEAD\x1A" + filler(150), 4},
      {"first of two", "HEAD\x1A" + filler(100) + "\x1A" + filler(100), 4},
      {"exactly 256 from the end", filler(10) + "\x1A" + filler(255), 10},
      {"257 from the end", filler(10) + "\x1A" + filler(256), 267},
      {"far before the end", "HEAD\x1A" + filler(300), 305},
  };
  const std::string morning = added_lines(greeting_line("@X0A", "Good morning", "@X0F"));
  for (const auto& c : cases) {
    FakePlatform platform;
    lay_out(platform);
    platform.add_file("WELCOME.TPL", c.template_bytes);
    std::string expected = c.template_bytes.substr(0, c.append_at) + morning;
    if (c.template_bytes.size() > expected.size())
      expected += c.template_bytes.substr(expected.size());
    EXPECT_EQ(run_builder(platform), 0) << c.name;
    EXPECT_EQ(platform.contents(kScreen), expected) << c.name;
  }
}

TEST_F(BuilderTest, ColoursOutsideTheTableLeaveTheCodesEmpty) {
  platform_.add_file("SUNDIAL.CFG",
                     "a\r\nb\r\n0\r\nHi\r\nA\r\nE\r\nN\r\n2.5\r\n16\r\nWELCOME.SCR\r\nWELCOME.TPL\r\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(platform_.contents(kScreen),
            kTemplate + "Hi, @FIRST@ ,you are caller number @SYSTEMCALLS@\r\n \r\n@PAUSE@\r\n");
}

// Deliberate change: the exit status is the error number, here 71.
TEST_F(BuilderTest, ADeviceConditionDuringAWriteEndsTheRun) {
  FakePlatform probe;
  lay_out(probe);
  run_builder(probe);
  platform_.raise_critical_at_call(probe.fallible_call_number("write"), dos::kDriveNotReady);
  EXPECT_EQ(run(), 71);
  EXPECT_EQ(platform_.screen()[1], kReport);
  EXPECT_EQ(platform_.contents(kScreen), kOldScreen);
}

// Deliberate change: the exit status is the error number, here 61.
TEST_F(BuilderTest, AFullDiskEndsTheRun) {
  platform_.set_free_space(10);
  EXPECT_EQ(run(), 61);
  EXPECT_EQ(platform_.open_handles(), 0);
  EXPECT_EQ(platform_.contents("KILLOLD.BAT"), "DEL C:\\NOR");
}

// Deliberate change: these names are refused (64, or 54 for a device) before
// anything is touched; the original used them as read.
TEST_F(BuilderTest, DangerousNamesEndTheRunBeforeAnythingIsWritten) {
  struct Case {
    std::string screen;
    std::string tpl;
    int status = 64;
  };
  const std::vector<Case> cases = {
      {"", "WELCOME.TPL"},        {".", "WELCOME.TPL"},     {"..", "WELCOME.TPL"},
      {"*.SCR", "WELCOME.TPL"},   {"W?.SCR", "WELCOME.TPL"}, {"A B", "WELCOME.TPL"},
      {"A|B", "WELCOME.TPL"},     {"A&B", "WELCOME.TPL"},   {"A>B", "WELCOME.TPL"},
      {"..\\X", "WELCOME.TPL"},   {"C:X", "WELCOME.TPL"},   {"SUB/X", "WELCOME.TPL"},
      {"SUB/X.SCR", "WELCOME.TPL"},
      {"A%B", "WELCOME.TPL"},     {"A\"B", "WELCOME.TPL"},  {"A\x01" "B", "WELCOME.TPL"},
      {"A;B", "WELCOME.TPL"},     {"A=B", "WELCOME.TPL"},   {"A<B", "WELCOME.TPL"},
      {"A^B", "WELCOME.TPL"},     {"%X%", "WELCOME.TPL"},   {"A,B", "WELCOME.TPL"},
      {"A\tB", "WELCOME.TPL"},    {"WELCOME.SCR X", "WELCOME.TPL"},
      {"WELCOME.SCR", "T*.TPL"},  {"WELCOME.SCR", "A B"},   {"WELCOME.SCR", "A;B"},
      {"WELCOME.SCR", "T?.TPL"},  {"WELCOME.SCR", "A|B"},   {"WELCOME.SCR", "A&B"},
      {"WELCOME.SCR", "A,B"},
      // The run's own files as the screen, and 0x7F (a deliberate change).
      {"SUNDIAL.CFG", "WELCOME.TPL"}, {"killold.bat ", "WELCOME.TPL"},
      {"MAKENEW.BAT", "WELCOME.TPL"}, {"WELCOME.TPL", "WELCOME.TPL"},
      {".SCR", "WELCOME.TPL"},        {"A\x7F", "WELCOME.TPL"},
      {"sundial.cfg  ", "WELCOME.TPL"}, {"KILLOLD.BAT", "WELCOME.TPL"},
      {"MakeNew.Bat", "WELCOME.TPL"}, {"welcome.tpl", "WELCOME.TPL"},
      {".WELCOME.SCR", "WELCOME.TPL"}, {"A\x7F" "B", "WELCOME.TPL"},
      // A device as the screen is refused before MAKENEW's COPY could send
      // the template to it (a deliberate change: the opening of the screen
      // used to be the first to refuse it).
      {"PRN", "WELCOME.TPL", 54},     {"lpt1.txt ", "WELCOME.TPL", 54},
      {"COM9", "WELCOME.TPL", 54},    {"CONOUT$", "WELCOME.TPL", 54},
      {"NUL.SCR", "WELCOME.TPL", 54},
      // Deliberate changes: the run's own batch files as the template, a
      // path that the opening would cut, and a device as the template.
      {"WELCOME.SCR", "KILLOLD.BAT"},   {"WELCOME.SCR", "C:\\WORK\\makenew.bat"},
      {std::string(238, 'S'), "WELCOME.TPL"}, {"WELCOME.SCR", std::string(256, 'T')},
      {"WELCOME.SCR", "CON", 54},       {"WELCOME.SCR", "NUL.TPL", 54},
      {"WELCOME.SCR", "C:\\DOS\\COM1", 54}, {"WELCOME.SCR", "CONIN$", 54},
  };
  for (const auto& [screen, tpl, status] : cases) {
    FakePlatform platform;
    lay_out(platform, "a\r\nb\r\n0\r\nM\r\nA\r\nE\r\nN\r\n10\r\n15\r\n\"" + screen + "\"\r\n\"" +
                          tpl + "\"\r\n");
    // Batch files left by an earlier run survive too: nothing is replaced
    // before the names have passed.
    platform.add_file("KILLOLD.BAT", "DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n");
    platform.add_file("MAKENEW.BAT", "COPY WELCOME.TPL WELCOME.SCR\r\n");
    const auto before = snapshot(platform);
    EXPECT_EQ(run_builder(platform), status) << screen << " " << tpl;
    EXPECT_EQ(snapshot(platform), before) << screen << " " << tpl;
    EXPECT_TRUE(platform.batch_texts().empty()) << screen << " " << tpl;
    EXPECT_EQ(platform.count_calls("create") + platform.count_calls("open_or_create") +
                  platform.count_calls("delete") +
                  platform.count_calls("write") + platform.count_calls("execute"),
              0)
        << screen << " " << tpl;
    EXPECT_EQ(platform.screen()[1], kReport);
    EXPECT_EQ(std::count(platform.screen().begin(), platform.screen().end(), ""),
              FakePlatform::kScreenRows - 1);  // the report alone
  }
}

// Deliberate change: what the host holds at the two names is looked at
// before any batch file too. A directory at the screen's path would make
// KILLOLD's DEL ask whether to delete every file in it; a device as the
// template would make COPY read it, and wait.
TEST_F(BuilderTest, WhatIsAtTheNamesEndsTheRunBeforeAnyBatchFile) {
  const struct {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    int status;
  } cases[] = {
      {"a directory as the screen",
       [](FakePlatform& p) {
         p.remove(kScreen);
         p.add_directory(kScreen);
         p.add_file(kScreen + "\\NEWS.SCR", "news");
       },
       75},
      {"a hidden directory as the screen",
       [](FakePlatform& p) {
         p.remove(kScreen);
         p.add_directory(kScreen, attr::kHidden | attr::kDirectory);
       },
       75},
      {"a host device as the template",
       [](FakePlatform& p) {
         p.remove("WELCOME.TPL");
         p.add_device("WELCOME.TPL");
       },
       54},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    lay_out(platform);
    c.arrange(platform);
    const auto before = snapshot(platform);
    EXPECT_EQ(run_builder(platform), c.status) << c.name;
    EXPECT_EQ(snapshot(platform), before) << c.name;
    EXPECT_EQ(platform.count_calls("open_or_create") + platform.count_calls("delete") +
                  platform.count_calls("write") + platform.count_calls("execute"),
              0)
        << c.name;
    EXPECT_EQ(platform.screen()[1], kReport) << c.name;
  }
}

// Names that are the template's own file by the host's rules, though
// not by their letters: Windows folds the case of U-umlaut (0x81, 0x9A in
// code page 437) and answers to a short name. As the screen, or as the
// copy the run makes under the screen's name, the template would be
// deleted or overwritten before it is copied: 64, before any batch file.
TEST_F(BuilderTest, ATemplateThatIsTheScreenByTheHostsRulesEndsWith64BeforeAnyBatchFile) {
  const struct {
    const char* name;
    const char* template_file;
    const char* screen_file;
    const char* other_name;  // that the host gives the template
  } cases[] = {
      {"a case folded beyond ASCII", "men\x81.scr", "MEN\x9A.SCR", "C:\\WORK\\MEN\x9A.SCR"},
      {"the short name", "WelcomeLongTemplate.tpl", "WELC~2GF.TPL", "C:\\WORK\\WELC~2GF.TPL"},
      {"the live screen", "LINK.TPL", "WELCOME.SCR", "C:\\NORVEL\\DISPLAY\\WELCOME.SCR"},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    lay_out(platform);
    platform.add_file(std::string("C:\\WORK\\") + c.template_file, "TEMPLATE\r\n");
    platform.add_other_name(std::string("C:\\WORK\\") + c.template_file, c.other_name);
    std::vector<std::string> settings = kWorkedLines;
    settings[9] = c.screen_file;
    settings[10] = c.template_file;
    platform.add_file("C:\\WORK\\SUNDIAL.CFG", settings_text(settings));
    const auto before = snapshot(platform);
    EXPECT_EQ(run_builder(platform), 64) << c.name;
    EXPECT_EQ(snapshot(platform), before) << c.name;
    EXPECT_EQ(platform.count_calls("open_or_create") + platform.count_calls("delete") +
                  platform.count_calls("execute"),
              0)
        << c.name;
    EXPECT_NE(platform.standard_error().find("are one file"), std::string::npos)
        << c.name << ": " << platform.standard_error();
  }
}

// Where the system takes at most 259 characters in a full path, the
// working directory, a backslash and the screen's or the template's name
// must fit in them: COPY and MOVE would refuse them after KILLOLD. 260
// is refused with 64 before anything is touched; 259 is a good run.
TEST_F(BuilderTest, ACopysPathPastTheSystemsLimitEndsWith64BeforeAnything) {
  const std::string directory = "C:\\" + std::string(120, 'D');  // 123 characters
  const struct {
    const char* name;
    std::string screen;
    std::string template_file;
    int status;
  } cases[] = {
      {"the screen at the limit", std::string(135, 'S'), "WELCOME.TPL", 0},
      {"the screen past it", std::string(136, 'S'), "WELCOME.TPL", 64},
      {"the template at the limit", "WELCOME.SCR", std::string(135, 'T'), 0},
      {"the template past it", "WELCOME.SCR", std::string(136, 'T'), 64},
      // From the root of the drive, the working directory is no part of it.
      {"the template from the root", "WELCOME.SCR",
       "\\" + std::string(120, 'D') + "\\" + std::string(133, 'T'), 0},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    lay_out(platform);
    platform.set_longest_full_path(259);
    platform.add_directory(directory);
    platform.set_current_directory(directory);
    std::vector<std::string> settings = kWorkedLines;
    settings[9] = c.screen;
    settings[10] = c.template_file;
    platform.add_file("SUNDIAL.CFG", settings_text(settings));
    platform.add_file(c.template_file.starts_with("\\") ? c.template_file
                                                        : directory + "\\" + c.template_file,
                      kTemplate);
    const auto before = snapshot(platform);
    EXPECT_EQ(run_builder(platform), c.status) << c.name << ": " << platform.standard_error();
    if (c.status == 0) continue;
    EXPECT_EQ(snapshot(platform), before) << c.name;
    EXPECT_NE(platform.standard_error().find("characters long, past the 259"), std::string::npos)
        << c.name << ": " << platform.standard_error();
  }
}

TEST_F(BuilderTest, TheLineAboutTheScreenShowsBytesBeyond0x7EAsHex) {
  platform_.add_file("SUNDIAL.CFG",
                     "a\r\nb\r\n0\r\nM\r\nA\r\nE\r\nN\r\n10\r\n15\r\nWELCOME.SCR\r\nT\x9B" "2J.TPL\r\n");
  EXPECT_EQ(run(), 53);
  EXPECT_EQ(platform_.standard_error(),
            "sundial: nothing was changed: the template T<9B>2J.TPL is not there, so the run "
            "would leave C:\\NORVEL\\DISPLAY\\WELCOME.SCR no fresh copy of the template "
            "(status 53)\n");
}

TEST_F(BuilderTest, NamesThatWorkStillWork) {
  platform_.add_directory("C:\\TPL");
  platform_.add_file("C:\\TPL\\MAIN.TPL", "main\r\n");
  platform_.add_file("SUNDIAL.CFG",
                     "a\r\nb\r\n0\r\nM\r\nA\r\nE\r\nN\r\n10\r\n15\r\nwelcome.scr\r\nC:\\TPL\\MAIN.TPL\r\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(platform_.contents(kScreen).substr(0, 6), "main\r\n");
}

// Blanks at the end of the names are ignored, as MS-DOS ignores them (a
// deliberate change: they used to be refused).
TEST_F(BuilderTest, TrailingBlanksInTheNamesAreIgnored) {
  platform_.add_file("SUNDIAL.CFG",
                     "a\r\nb\r\n0\r\nGood morning\r\nA\r\nE\r\nN\r\n10\r\n15\r\n"
                     "WELCOME.SCR  \r\n\"WELCOME.TPL \"\r\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(platform_.contents(kScreen), kTemplate + kAddedLines);
  EXPECT_EQ(platform_.list("C:\\NORVEL\\DISPLAY"), std::vector<std::string>{"WELCOME.SCR"});
  EXPECT_EQ(work_files(), (std::vector<std::string>{"SUNDIAL.CFG", "WELCOME.TPL"}));
}

// Deliberate change: each batch file is written fresh; the original continued a
// leftover one and ran its old lines again.
// Hidden and system ones too, which DEL passes over.
TEST_F(BuilderTest, LeftoverBatchFilesAreReplacedNotContinued) {
  for (const std::uint8_t attributes :
       std::vector<std::uint8_t>{0, attr::kHidden, attr::kSystem, attr::kHidden | attr::kSystem}) {
    FakePlatform platform;
    lay_out(platform);
    platform.add_file("C:\\NORVEL\\DISPLAY\\OTHER.SCR", "keep");
    platform.add_file("KILLOLD.BAT", "DEL C:\\NORVEL\\DISPLAY\\OTHER.SCR\r\n", attributes);
    platform.add_file("MAKENEW.BAT", "DEL C:\\NORVEL\\DISPLAY\\OTHER.SCR\r\n", attributes);
    EXPECT_EQ(run_builder(platform), 0) << int(attributes);
    EXPECT_TRUE(platform.exists("C:\\NORVEL\\DISPLAY\\OTHER.SCR")) << int(attributes);
    EXPECT_EQ(platform.batch_texts(),
              (std::vector<std::string>{"DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n",
                                        "COPY WELCOME.TPL WELCOME.SCR\r\n"
                                        "MOVE WELCOME.SCR C:\\NORVEL\\DISPLAY\r\n"}))
        << int(attributes);
    EXPECT_EQ(platform.contents(kScreen), kTemplate + kAddedLines) << int(attributes);
  }
}

// Deliberate change: runs sharing a directory take turns, the second
// waiting for the first, so that their batch files and lines never mix.
TEST_F(BuilderTest, ARunWaitsForTheLockOfAnotherRunThenDoesItsWholeJob) {
  platform_.hold_lock_elsewhere("C:\\WORK", 2000);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(platform_.contents(kScreen), kTemplate + kAddedLines);
  const auto& log = platform_.log();
  const auto lock = std::find(log.begin(), log.end(), "lock . 60000");
  const auto settings = std::find(log.begin(), log.end(), "open SUNDIAL.CFG r");
  ASSERT_NE(lock, log.end());
  EXPECT_LT(lock, settings);
  EXPECT_EQ(lock[1], "lock C:\\NORVEL\\DISPLAY 58000");
  EXPECT_LT(std::find(log.rbegin(), log.rend(), "unlock"),
            std::find_if(log.rbegin(), log.rend(),
                         [](const std::string& e) { return e.starts_with("close"); }));
  EXPECT_TRUE(platform_.locked_directories().empty());
}

TEST_F(BuilderTest, ALockNotGivenUpInTimeEndsTheRunWith70AndTouchesNothing) {
  const struct {
    const char* name;
    const char* held;
    const char* wait_variable;
    const char* failed_lock;
  } cases[] = {
      {"same working directory", "C:\\WORK", "", "lock . 60000"},
      {"same display directory", "C:\\NORVEL\\DISPLAY", "", "lock C:\\NORVEL\\DISPLAY 60000"},
      {"shorter wait", "C:\\WORK", "SUNDIAL_LOCK_WAIT=2", "lock . 2000"},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    lay_out(platform);
    platform.add_file("KILLOLD.BAT", "DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n");
    platform.set_environment({"COMSPEC=C:\\DOS\\DOSCMD", c.wait_variable});
    platform.hold_lock_elsewhere(c.held);
    EXPECT_EQ(run_builder(platform), 70) << c.name;
    EXPECT_EQ(platform.screen()[1], kReport) << c.name;
    const auto& log = platform.log();
    EXPECT_EQ(std::find(log.begin(), log.end(), c.failed_lock) + 1,
              std::find(log.begin(), log.end(), "screen_report " + kReport))
        << c.name;
    EXPECT_EQ(platform.count_calls("open") + platform.count_calls("open_or_create") +
                  platform.count_calls("create") + platform.count_calls("delete") +
                  platform.count_calls("write") + platform.count_calls("execute"),
              0)
        << c.name;
    EXPECT_EQ(platform.contents("KILLOLD.BAT"), "DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n");
    EXPECT_EQ(platform.contents(kScreen), kOldScreen) << c.name;
    EXPECT_TRUE(platform.locked_directories().empty()) << c.name;
  }
}

// The fallible calls of a run, each with its kind and whether it belongs
// to opening a file on a channel: the open itself, the device query, and
// the seeks and reads that place the channel (the first block of a file
// read; the search for the end of one appended to).
struct SweptCall {
  std::string kind;
  bool opening = false;
  // Missing, it leaves the screen no fresh copy of the template: a batch
  // file's run or line, the look at the template, or the look at the
  // screen after MAKENEW.
  bool makes_screen = false;
  // Made by the first look, which only leaves the run to its steps when
  // it fails.
  bool looking = false;
  // Made by the interpreter, whose failures the run never hears of: at
  // most the screen is then no fresh copy.
  bool interpreting = false;
};

// Writes to a batch file, both runs, and the looks that judge the screen.
bool makes_screen(const FakePlatform& platform, const FakePlatform::Call& call,
                  std::string_view file_open, int screen_looks) {
  using Kind = FakePlatform::CallKind;
  if (call.kind == Kind::kExecute) return true;
  if (call.kind == Kind::kWrite) return file_open.ends_with(".BAT");
  if (call.kind != Kind::kFindFirst) return false;
  const std::string_view name = platform.name_of(call);
  return name == "WELCOME.TPL" || (name == kScreen && screen_looks == 3);
}

// The first look's calls: from its first question to the host to the
// run's look for a leftover KILLOLD.BAT, the last before the run opens it.
std::pair<std::size_t, std::size_t> first_look_calls(const FakePlatform& platform) {
  using Kind = FakePlatform::CallKind;
  const auto& calls = platform.calls();
  std::size_t start = 0, end = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string_view name = platform.name_of(calls[i]);
    // The run's own steps never ask what they may do; the look begins by
    // asking whether the interpreter may be started.
    if (calls[i].kind == Kind::kOther && name.starts_with("probe ") && start == 0) start = i;
    if (calls[i].kind == Kind::kFindFirst && name == "KILLOLD.BAT") end = i;
    if (calls[i].kind == Kind::kOpenOrCreate && name == "KILLOLD.BAT") break;
  }
  return {start, end};
}

std::vector<SweptCall> swept_calls(const FakePlatform& platform) {
  using Kind = FakePlatform::CallKind;
  const auto [look_start, look_end] = first_look_calls(platform);
  std::vector<SweptCall> swept;
  bool opening = false;
  bool input = false;
  std::string_view file_open;
  std::size_t last_write = 0;
  int screen_looks = 0;
  for (std::size_t i = 0; i < platform.calls().size(); ++i) {
    const auto& call = platform.calls()[i];
    if (!call.fallible) continue;
    const bool looking = i >= look_start && i < look_end;
    if (looking || call.by_interpreter) {
      SweptCall swept_call{std::string(platform.kind_name(call))};
      swept_call.looking = looking;
      swept_call.interpreting = call.by_interpreter;
      swept.push_back(swept_call);
      continue;
    }
    const bool opens = call.kind == Kind::kOpen || call.kind == Kind::kOpenOrCreate;
    if (opens) input = call.kind == Kind::kOpen && !call.read_write;
    if (opens) file_open = platform.name_of(call);
    if (call.kind == Kind::kFindFirst && platform.name_of(call) == kScreen) ++screen_looks;
    const bool places = call.kind == Kind::kDeviceInfo || call.kind == Kind::kSeek ||
                        call.kind == Kind::kRead;
    opening = opens || (opening && places);
    swept.push_back({std::string(platform.kind_name(call)), opening,
                     makes_screen(platform, call, file_open, screen_looks)});
    // The line end of a batch file's last line is not needed to run it.
    if (call.kind == Kind::kWrite) last_write = swept.size() - 1;
    if (call.kind == Kind::kClose && file_open.ends_with(".BAT")) swept[last_write].makes_screen = false;
    if (opening && input && call.kind == Kind::kRead) opening = false;  // the first block
  }
  return swept;
}

// What a failure of one call must end the run with. A general failure is
// error 57 wherever it comes. A missing file is passed over at every step:
// when the step was opening a channel, the next step finds the channel
// closed (52); where it leaves the screen no copy of the template, the
// run ends with 53; anywhere else the run goes on to its end (0), a
// failed lock leaving the run unguarded.
int status_after(const SweptCall& call, DosError code) {
  if (code == dos::kGeneralFailure) return 57;
  if (call.opening) return 52;
  return call.makes_screen ? 53 : 0;
}

// Fails each platform call of a complete run in turn: the run ends with
// the status that the kind of call and its step call for, with no file
// left open and nothing touched beyond the files it names.
TEST_F(BuilderTest, AFailureAtEveryCallInTurn) {
  const std::set<std::string> named = {"C:\\WORK\\SUNDIAL.CFG", "C:\\WORK\\WELCOME.TPL",
                                       "C:\\WORK\\KILLOLD.BAT", "C:\\WORK\\MAKENEW.BAT",
                                       "C:\\WORK\\WELCOME.SCR", kScreen, "C:\\DOS\\DOSCMD"};
  ASSERT_EQ(run(), 0);
  const std::vector<SweptCall> calls = swept_calls(platform_);
  // Each kind of call of a run is swept, an opening of either mode included.
  std::set<std::string> kinds;
  for (const auto& call : calls) kinds.insert(call.kind + (call.opening ? " (opening)" : ""));
  for (const char* kind : {"open (opening)", "open_or_create (opening)", "read (opening)",
                           "seek (opening)", "device_info (opening)", "write", "close",
                           "execute", "find_first", "find_next", "delete", "lock"})
    EXPECT_TRUE(kinds.count(kind)) << kind;

  for (DosError code : {dos::kGeneralFailure, dos::kFileNotFound}) {
    for (std::size_t i = 0; i <= calls.size(); ++i) {
      const int call = static_cast<int>(i) + 1;
      FakePlatform platform;
      lay_out(platform);
      platform.fail_call(call, code);
      const int status = run_builder(platform);
      const std::string where = "call " + std::to_string(call) + " code " + std::to_string(code) +
                                (i < calls.size() ? " (" + calls[i].kind + ")" : "");
      if (i < calls.size()) {
        EXPECT_GE(platform.fallible_calls(), call) << where << ": not reached";
        if (calls[i].looking)
          EXPECT_EQ(status, 0) << where << " (the first look)";
        else if (calls[i].interpreting)
          EXPECT_TRUE(status == 0 || status == 53) << where << " (the interpreter): " << status;
        else
          EXPECT_EQ(status, status_after(calls[i], code)) << where;
      } else {
        EXPECT_EQ(platform.fallible_calls(), int(calls.size())) << where;
        EXPECT_EQ(status, 0) << where;
      }
      EXPECT_EQ(platform.open_handles(), 0) << where;
      EXPECT_TRUE(platform.locked_directories().empty()) << where;
      EXPECT_EQ(platform.screen()[1] == kReport, status != 0 && status != 53) << where;
      EXPECT_EQ(platform.standard_error().empty(), status == 0) << where;
      for (const auto& file : platform.all_files())
        EXPECT_TRUE(named.count(file)) << where << " touched " << file;
    }
  }
}

}  // namespace
}  // namespace sundial
