/*
 * Pins down the notes that a lock held by another run produces, first from find_lock_findings
 * alone over a table of cases, then from check_host over the whole worked host. Each case gets a
 * fresh FakePlatform laid out by worked_host, and directory, environment and held locks are set
 * before the check is asked. The table compares whole texts, so a change of wording in the finding
 * has to be made here too.
 */
#include "check/lock_findings.h"

#include <gtest/gtest.h>

#include "builder/worked_host.h"
#include "check/check_report.h"
#include "platform/fake_platform.h"

namespace sundial {
namespace {

// Leaves out findings of other severities, so a warning elsewhere in the report does not disturb
// the count of notes.
std::vector<std::string> notes_of(const CheckReport& report) {
  std::vector<std::string> notes;
  for (const auto& finding : report.findings.list())
    if (finding.severity == Severity::kNote) notes.push_back(finding.text);
  return notes;
}

// The worked host, checked as a whole, with a lock held elsewhere: the
// operator is told which lock file keeps the next run waiting, and for
// how long it will wait.
TEST(LockCheck, ALockHeldNowIsANoteNamingItsFileAndTheWait) {
  // An empty wait keeps the environment as laid out; otherwise wait is a whole entry, so
  // SUNDIAL_LOCK_WAIT=5 must come out as "at most 5 seconds". In the last case the current
  // directory is the display directory, which the finder then skips on its second turn: one note,
  // with the bare file name.
  const struct {
    const char* name;
    std::vector<const char*> held;
    const char* current;
    const char* wait;
    std::vector<std::string> notes;
  } cases[] = {
      {"none held", {}, "C:\\WORK", "", {}},
      {"the working directory's",
       {"C:\\WORK"},
       "C:\\WORK",
       "",
       {"the lock file SUNDIAL.LCK is held now by another run, on this machine or another that "
        "shares the directory: sundial waits for it at most 60 seconds (SUNDIAL_LOCK_WAIT) and "
        "ends with 70 if it is still held then"}},
      {"the display directory's, with a wait set",
       {"C:\\NORVEL\\DISPLAY"},
       "C:\\WORK",
       "SUNDIAL_LOCK_WAIT=5",
       {"the lock file C:\\NORVEL\\DISPLAY\\SUNDIAL.LCK is held now by another run, on this "
        "machine or another that shares the directory: sundial waits for it at most 5 seconds "
        "(SUNDIAL_LOCK_WAIT) and ends with 70 if it is still held then"}},
      {"one directory that is both, named once",
       {"C:\\NORVEL\\DISPLAY"},
       "C:\\NORVEL\\DISPLAY",
       "",
       {"the lock file SUNDIAL.LCK is held now by another run, on this machine or another that "
        "shares the directory: sundial waits for it at most 60 seconds (SUNDIAL_LOCK_WAIT) and "
        "ends with 70 if it is still held then"}},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    worked_host::lay_out(platform, worked_host::settings_text(worked_host::kWorkedLines));
    platform.set_current_directory(c.current);
    if (*c.wait) platform.set_environment({"PATH=C:\\DOS", "COMSPEC=C:\\DOS\\DOSCMD", c.wait});
    for (const char* directory : c.held) platform.hold_lock_elsewhere(directory);
    Findings findings;
    find_lock_findings(platform, findings);
    std::vector<std::string> notes;
    for (const auto& finding : findings.list()) {
      EXPECT_EQ(finding.severity, Severity::kNote) << c.name;
      notes.push_back(finding.text);
    }
    EXPECT_EQ(notes, c.notes) << c.name;
  }
}

// Where the operator sees it: in the whole report, which still ends 0.
TEST(LockCheck, TheNoteIsInTheReportAndChangesNoStatus) {
  FakePlatform platform;
  worked_host::lay_out(platform, worked_host::settings_text(worked_host::kWorkedLines));
  platform.hold_lock_elsewhere("C:\\WORK");
  const CheckReport report = check_host(platform, {std::nullopt, HostRules{}});
  const auto notes = notes_of(report);
  // ASSERT ends the test here on a wrong count, before notes[0] is read.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0].starts_with("the lock file SUNDIAL.LCK is held now")) << notes[0];
  EXPECT_EQ(report.findings.exit_status(), 0);
}

}  // namespace
}  // namespace sundial
