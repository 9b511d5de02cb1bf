// How the report shows its findings: as compilers show theirs, so that
// editors and scripts find the file and line.
#include <gtest/gtest.h>

#include "check/check_report.h"

namespace sundial {
namespace {

// Plain fields rather than a Finding inside: g++ 12 at -O3 takes the
// nested initialisers for uninitialised strings.
struct Given {
  Severity severity;
  const char* text;
  int status = 0;
  SettingsPlace place = {};
};

CheckReport report_of(const std::vector<Given>& list) {
  CheckReport report;
  report.directory = "C:\\WORK";
  report.values = {"   1 ..."};
  report.greeting = {"Greeting line ..."};
  for (const Given& f : list) {
    if (f.severity == Severity::kError) report.findings.error(f.place, f.text, f.status);
    else if (f.severity == Severity::kWarning) report.findings.warning(f.place, f.text);
    else report.findings.note(f.place, f.text);
  }
  return report;
}

SettingsPlace line(int number) { return SettingsPlace::line(number); }

TEST(CheckReportFormat, FindingsReadFileLineSeverity) {
  struct Case {
    Given given;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {{Severity::kWarning, "text_colour \"16\" gives no colour", 0, line(8)},
       "SUNDIAL.CFG:8: warning: text_colour \"16\" gives no colour"},
      {{Severity::kError, "line feeds", 62, SettingsPlace::lines(1, 11)},
       "SUNDIAL.CFG:1-11: error: line feeds (sundial exits with 62)"},
      {{Severity::kError, "there is no such file in C:\\WORK", 52, SettingsPlace::whole_file()},
       "SUNDIAL.CFG: error: there is no such file in C:\\WORK (sundial exits with 52)"},
      {{Severity::kNote, "the name ends in blanks", 0, line(10)},
       "SUNDIAL.CFG:10: note: the name ends in blanks"},
      // No line of the file: the program names itself, as compilers do.
      {{Severity::kError, "environment: COMSPEC is not set", 5},
       "sundial-check: error: environment: COMSPEC is not set (sundial exits with 5)"},
      {{Severity::kNote, "SUNDIAL.CFG lines 12-13 and after: never read"},
       "sundial-check: note: SUNDIAL.CFG lines 12-13 and after: never read"},
      {{Severity::kWarning, "SUNDIAL.CFG line x: odd"},
       "sundial-check: warning: SUNDIAL.CFG line x: odd"},
      {{Severity::kWarning, "SUNDIAL.CFG holds no value"},
       "sundial-check: warning: SUNDIAL.CFG holds no value"},
      // Words that begin as a place would be written are words, not a place.
      {{Severity::kWarning, "SUNDIAL.CFG line 3: an old name"},
       "sundial-check: warning: SUNDIAL.CFG line 3: an old name"},
      {{Severity::kNote, "SUNDIAL.CFG: in C:\\WORK"},
       "sundial-check: note: SUNDIAL.CFG: in C:\\WORK"},
      // And a place's words may say "line 3:" themselves.
      {{Severity::kNote, "line 3: is where value 4 starts", 0, line(9)},
       "SUNDIAL.CFG:9: note: line 3: is where value 4 starts"},
  };
  for (const Case& c : cases) {
    const std::string text = render_report(report_of({c.given}), false);
    EXPECT_NE(text.find("\nFindings:\n" + std::string(c.shown) + "\n"), std::string::npos) << text;
  }
}

TEST(CheckReportFormat, QuietShowsOnlyErrorsAndWarnings) {
  const CheckReport report = report_of({
      {Severity::kNote, "a note", 0, line(10)},
      {Severity::kWarning, "a warning", 0, line(8)},
      {Severity::kError, "environment: an error", 5},
  });
  EXPECT_EQ(render_report(report, false, true),
            "SUNDIAL.CFG:8: warning: a warning\n"
            "sundial-check: error: environment: an error (sundial exits with 5)\n");
  EXPECT_EQ(render_report(report_of({{Severity::kNote, "a note"}}), false, true), "");
  EXPECT_EQ(render_report(report_of({}), false, true), "");
  const std::string full = render_report(report, false);
  EXPECT_EQ(full.rfind("SUNDIAL.CFG in C:\\WORK, read as sundial reads it:\n", 0), 0u);
  EXPECT_NE(full.find("SUNDIAL.CFG:10: note: a note\n"), std::string::npos);
}

// A host directory's name or a screen's name may hold bytes a terminal
// acts on; the report shows them instead.
TEST(CheckReportFormat, NamesInTheReportShowTheirControlBytes) {
  CheckReport report = report_of({});
  report.directory = "C:\\W\x1b]2;X\x07";
  report.screen = "C:\\NORVEL\\DISPLAY\\\x1b[2J";
  report.template_file = "T\x9b";
  const std::string clean = render_report(report, false);
  EXPECT_EQ(clean.find('\x1b'), std::string::npos) << clean;
  EXPECT_NE(clean.find("SUNDIAL.CFG in C:\\W<1B>]2;X<07>, read"), std::string::npos) << clean;
  EXPECT_NE(clean.find("rebuilds C:\\NORVEL\\DISPLAY\\<1B>[2J from T<9B>."), std::string::npos)
      << clean;
  report.findings.error("the current directory C:\\W\x1b]2;X\x07 is not writable", 75);
  EXPECT_NE(render_report(report, true).find("directory C:\\W<1B>]2;X<07> is not writable"),
            std::string::npos);
}

}  // namespace
// What callers see in code page 437 is shown as characters on a UTF-8
// terminal and as hex elsewhere; control bytes are hex on both.
TEST(CheckReportFormat, AUtf8TerminalSeesTheCharactersCallersSee) {
  const CheckReport report = report_of(
      {{Severity::kNote, "callers see \"Sch\u251C\u2562nen\" \x1b[2J", 0, SettingsPlace::line(4)}});
  EXPECT_NE(render_report(report, false, false, true)
                .find("SUNDIAL.CFG:4: note: callers see \"Sch\u251C\u2562nen\" <1B>[2J\n"),
            std::string::npos);
  EXPECT_NE(render_report(report, false, false, false)
                .find("callers see \"Sch<E2><94><9C><E2><95><A2>nen\" <1B>[2J\n"),
            std::string::npos);
}

}  // namespace sundial
