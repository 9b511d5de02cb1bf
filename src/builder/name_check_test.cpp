#include "builder/name_check.h"

#include <gtest/gtest.h>

#include "services/run_error.h"

namespace sundial {
namespace {

struct RefusedName {
  std::string screen;
  std::string template_file;
  std::string reason;  // a part of the refusal text that names the rule
};

// Each row is refused for the reason given; the text must say which byte
// or which rule, so that the operator can mend the settings.
TEST(NameCheck, ScreenNamesThatWouldWreckTheRunAreRefusedWithTheirReason) {
  const std::vector<RefusedName> cases = {
      {"", "WELCOME.TPL", "is empty"},
      {"   ", "WELCOME.TPL", "is empty"},
      {".", "WELCOME.TPL", "begins with \".\""},
      {"..", "WELCOME.TPL", "begins with \".\""},
      {".HIDDEN.SCR", "WELCOME.TPL", "begins with \".\""},
      {"*.SCR", "WELCOME.TPL", "0x2A (*), a wildcard"},
      {"W?.SCR", "WELCOME.TPL", "0x3F (?), a wildcard"},
      {"A B", "WELCOME.TPL", "a blank before \"B\""},
      {"A   B  ", "WELCOME.TPL", "a blank before \"B\""},
      {" WELCOME.SCR", "WELCOME.TPL", "a blank before \"WELCOME.SCR\""},
      {"A|B", "WELCOME.TPL", "0x7C (|), which the interpreter reads as a pipe"},
      {"A>B", "WELCOME.TPL", "0x3E (>), which the interpreter reads as a redirection"},
      {"A&B", "WELCOME.TPL", "0x26 (&)"},
      {"A,B", "WELCOME.TPL", "0x2C (,)"},
      {"A+B.SCR", "WELCOME.TPL", "0x2B (+), which COPY reads as joining two files"},
      {"%X%", "WELCOME.TPL", "0x25 (%)"},
      {"A\"B", "WELCOME.TPL", "0x22 (\")"},
      {"A\tB", "WELCOME.TPL", "control byte 0x09"},
      {"A\x7F" "B", "WELCOME.TPL", "control byte 0x7F"},
      {"A\rB", "WELCOME.TPL", "control byte 0x0D"},
      {"C:X", "WELCOME.TPL", "0x3A (:), a drive"},
      {"..\\X", "WELCOME.TPL", "0x5C (\\), a directory part"},
      {"SUB/X", "WELCOME.TPL", "0x2F (/), a directory part"},
      {"SUNDIAL.CFG", "WELCOME.TPL", "the settings file SUNDIAL.CFG"},
      {"sundial.cfg  ", "WELCOME.TPL", "the settings file SUNDIAL.CFG"},
      {"SUNDIAL.CFG.", "WELCOME.TPL", "the settings file SUNDIAL.CFG"},
      {"KILLOLD.BAT", "WELCOME.TPL", "the batch file KILLOLD.BAT"},
      {"MakeNew.Bat ", "WELCOME.TPL", "the batch file MAKENEW.BAT"},
      // The lock file that the move would replace in the display directory.
      {"SUNDIAL.LCK", "WELCOME.TPL", "the lock file SUNDIAL.LCK"},
      {"sundial.lck. ", "WELCOME.TPL", "the lock file SUNDIAL.LCK"},
      {"WELCOME.TPL", "WELCOME.TPL", "the template's own name WELCOME.TPL"},
      {"main.tpl", "C:\\TPL\\MAIN.TPL  ", "the template's own name MAIN.TPL,"},
      {"MAIN.TPL ", "..\\MAIN.TPL", "the template's own name MAIN.TPL"},
      {"MAIN.TPL", "D:MAIN.TPL", "the template's own name MAIN.TPL"},
      // The opening would cut the path at 255 bytes where DEL, COPY and
      // MOVE use all of it: 18 bytes of directory and 238 of name.
      {std::string(238, 'S'), "WELCOME.TPL", "makes the screen's path 256 bytes long"},
      {std::string(300, 'S') + "  ", "WELCOME.TPL", "318 bytes long"},
  };
  for (const auto& c : cases) {
    const auto refusal = screen_name_refusal(c.screen, c.template_file);
    ASSERT_TRUE(refusal.has_value()) << ::testing::PrintToString(c.screen);
    EXPECT_NE(refusal->find(c.reason), std::string::npos)
        << ::testing::PrintToString(c.screen) << " gave: " << *refusal;
  }
}

TEST(NameCheck, TemplateNamesThatTheInterpreterWouldMisreadAreRefused) {
  const std::vector<RefusedName> cases = {
      {"", "T*.TPL", "0x2A (*), a wildcard"},
      {"", "A B", "a blank before \"B\""},
      {"", "C:\\MY TPL\\X.TPL ", "a blank before \"TPL\\X.TPL\""},
      {"", "A;B", "0x3B (;)"},
      {"", "A<B", "0x3C (<)"},
      {"", "A^B", "0x5E (^)"},
      {"", "HEAD.TPL+TAIL.TPL", "0x2B (+)"},
      {"", "A\x01" "B", "control byte 0x01"},
      {"", "A\x7F", "control byte 0x7F"},
      // The run's own batch files, which MAKENEW would copy instead.
      {"", "KILLOLD.BAT", "the batch file KILLOLD.BAT"},
      {"", "makenew.bat. ", "the batch file MAKENEW.BAT"},
      {"", "C:\\WORK\\MakeNew.Bat", "the batch file MAKENEW.BAT"},
      {"", "..\\KILLOLD.BAT", "the batch file KILLOLD.BAT"},
      {"", "C:\\NORVEL\\DISPLAY\\Sundial.Lck", "the lock file SUNDIAL.LCK"},
      {"", std::string(256, 'T'), "makes the template's name 256 bytes long"},
  };
  for (const auto& c : cases) {
    const auto refusal = template_name_refusal(c.template_file);
    ASSERT_TRUE(refusal.has_value()) << ::testing::PrintToString(c.template_file);
    EXPECT_NE(refusal->find(c.reason), std::string::npos)
        << ::testing::PrintToString(c.template_file) << " gave: " << *refusal;
  }
}

// Blanks at the end are let through, as MS-DOS ignores them (an editor
// adds them unseen); the settings file is refused only as the screen, and
// a template may name a drive and directories.
TEST(NameCheck, NamesThatReplaceOnlyTheScreenAreLetThrough) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"WELCOME.SCR", "WELCOME.TPL"},
      {"WELCOME.SCR ", "WELCOME.TPL"},
      {"WELCOME.SCR   ", "WELCOME.TPL   "},
      {"welcome.scr", "C:\\TPL\\MAIN.TPL"},
      {"NOEXT", "..\\..\\ROOT.TPL"},
      {"A.B.C", "D:TPL/MAIN.TPL"},
      {"SUNDIAL.CF", "SUNDIAL.CFG"},
      {"KILLOLD.BA", "KILLOLD.BAX"},
      {"WELCOME.SCR", "MAKENEW.BA"},
      {"WELCOME.SCR", "MAKENEW.BAT.TPL"},
      {std::string(237, 'S'), std::string(255, 'T')},
      {std::string(237, 'S') + "   ", std::string(255, 'T') + " "},
      {"WELCOME.SCR", ".HIDDEN.TPL"},
      {"MAIN.TPLX", "C:\\TPL\\MAIN.TPL"},
      {"X~1.SCR", "-_!#$@()'{}~.TPL"},
      {"\x80\xFF.SCR", "\x80.TPL"},
  };
  for (const auto& [screen, tpl] : cases) {
    EXPECT_EQ(screen_name_refusal(screen, tpl), std::nullopt)
        << ::testing::PrintToString(screen) << " " << ::testing::PrintToString(tpl);
    EXPECT_EQ(template_name_refusal(tpl), std::nullopt) << ::testing::PrintToString(tpl);
  }
}

TEST(NameCheck, RefusalTextsLeaveOutTheIgnoredBlanks) {
  EXPECT_EQ(*screen_name_refusal("A B   ", "T.TPL"),
            "holds a blank before \"B\", which splits the name in two on the batch line");
  EXPECT_EQ(screen_name_refusal("T.TPL  ", "C:\\T.TPL   ")->find("T.TPL "), std::string::npos);
}

TEST(NameCheck, ADeviceAsTheTemplateIsError54) {
  for (const char* tpl : {"CON", "PRN", "AUX", "COM1", "LPT1", "NUL.TPL", "CONIN$", "C:\\TPL\\con ",
                          "..\\LPT3.TXT", "D:COM9"}) {
    ScreenSettings settings;
    settings.screen_file = "WELCOME.SCR";
    settings.template_file = tpl;
    EXPECT_TRUE(is_device_template_name(tpl)) << tpl;
    try {
      check_rebuild_names(settings);
      ADD_FAILURE() << tpl << " passed";
    } catch (const RunError& raised) {
      EXPECT_EQ(raised.number(), error::kWrongChannelMode) << tpl;
    }
  }
  for (const char* tpl : {"CONSOLE.TPL", "C:\\CON\\MAIN.TPL", "NULL"})
    EXPECT_FALSE(is_device_template_name(tpl)) << tpl;
}

// Every form Windows takes for a device: a colon at the end, dots and
// blanks, a drive or a directory before it, the device namespace. Each is
// 54 as the screen and as the template, before any rule of the names
// (the colon) could give 64.
TEST(NameCheck, EveryFormOfADeviceIsError54) {
  for (const char* name :
       {"COM1:", "AUX:", "NUL:", "CON:", "PRN:", "LPT1:", "com1:", "COM1 :", "COM1.", "COM1. .",
        "NUL.TXT:", "C:COM1:", "C:\\PORTS\\AUX:", "..\\PRN:", "\\\\.\\COM1", "//./COM1",
        "\\\\.\\C:", "\\\\.\\PIPE\\X", "\\\\?\\COM1", "COM9:"}) {
    for (const bool as_screen : {true, false}) {
      ScreenSettings settings;
      settings.screen_file = as_screen ? name : "WELCOME.SCR";
      settings.template_file = as_screen ? "WELCOME.TPL" : name;
      EXPECT_TRUE(as_screen ? is_device_screen_name(name) : is_device_template_name(name)) << name;
      try {
        check_rebuild_names(settings);
        ADD_FAILURE() << name << " passed";
      } catch (const RunError& raised) {
        EXPECT_EQ(raised.number(), error::kWrongChannelMode) << name << " as_screen " << as_screen;
      }
    }
  }
  for (const char* name : {"COM1X:", "C:", "\\\\SERVER\\SHARE\\A.TPL", "A:B", "COMA:", "CON.D\\X"})
    EXPECT_FALSE(is_device_template_name(name)) << name;
}

TEST(NameCheck, EitherRefusalIsError64) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SUNDIAL.CFG", "WELCOME.TPL"}, {"WELCOME.SCR", "A B"}, {"WELCOME.SCR", "WELCOME.SCR"}};
  for (const auto& [screen, tpl] : cases) {
    ScreenSettings settings;
    settings.screen_file = screen;
    settings.template_file = tpl;
    try {
      check_rebuild_names(settings);
      ADD_FAILURE() << screen << " " << tpl << " passed";
    } catch (const RunError& raised) {
      EXPECT_EQ(raised.number(), error::kBadFileName) << screen << " " << tpl;
    }
  }
  ScreenSettings fine;
  fine.screen_file = "WELCOME.SCR ";
  fine.template_file = "WELCOME.TPL ";
  EXPECT_NO_THROW(check_rebuild_names(fine));
}

}  // namespace
}  // namespace sundial
