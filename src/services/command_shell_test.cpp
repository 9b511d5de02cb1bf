/*
 * Checks the command tail byte by byte, the COMSPEC lookup entry by entry, and then running and
 * deleting against a FakePlatform. The fixtures build a small disk in SetUp; error_of turns a
 * raised run-time error into its number, with 0 for none, so that tables of cases can compare
 * numbers. Calls recorded by the fake show what was started or deleted, and in which form.
 */
#include "services/command_shell.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "services/error_of.h"

namespace sundial {
namespace {

TEST(CommandTail, Bytes) {
  // The count is 0Ah: 7 letters of the command and 3 for "/C ".
  EXPECT_EQ(command_tail("KILLOLD"), std::string("\x0a/C KILLOLD\r"));
  // The length is given because a string built from the bare literal would end at its leading zero
  // byte.
  EXPECT_EQ(command_tail(""), std::string("\0\r", 2));
  const std::string text124(124, 'x');
  EXPECT_EQ(command_tail(text124), std::string(1, char(127)) + "/C " + text124 + "\r");
  // The 125th byte is cut off, so both commands give the same tail.
  EXPECT_EQ(command_tail(text124 + "y"), command_tail(text124));
}

struct ComspecCase {
  const char* name;
  std::vector<std::string> environment;
  std::string path;  // empty: error 5
};

TEST(InterpreterPath, LookedUpEntryByEntry) {
  const std::vector<ComspecCase> cases = {
      {"plain", {"PATH=/bin", "COMSPEC=C:\\DOSCMD"}, "C:\\DOSCMD"},
      {"first match wins", {"COMSPEC=A", "COMSPEC=B"}, "A"},
      {"leading blanks skipped", {"COMSPEC=  /bin/doscmd"}, "/bin/doscmd"},
      {"blank ends the name", {"COMSPEC X"}, "X"},
      {"name alone", {"COMSPEC"}, ""},
      {"longer name", {"COMSPECX=Y", "COMSPEC=Z"}, "Z"},
      {"lower case is another name", {"comspec=Y"}, "<none>"},
      {"none", {"PATH=/bin"}, "<none>"},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.set_environment(c.environment);
    // This marker survives only if interpreter_path raises before the assignment. It keeps "no
    // entry" (error 5) apart from an entry with an empty path, which is a success.
    std::string path = "<none>";
    const int error = error_of([&] { path = interpreter_path(platform); });
    EXPECT_EQ(path, c.path) << c.name;
    EXPECT_EQ(error, c.path == "<none>" ? 5 : 0) << c.name;
  }
}

class RunCommandTest : public ::testing::Test {
 protected:
  // The interpreter has to exist on the fake disk, since a COMSPEC that names a missing file is a
  // failure case of its own below.
  void SetUp() override {
    platform_.add_directory("C:\\DOS");
    platform_.add_file("C:\\DOS\\DOSCMD", "program");
    platform_.set_environment({"COMSPEC=C:\\DOS\\DOSCMD"});
  }
  FakePlatform platform_;
};

TEST_F(RunCommandTest, StartsTheInterpreterWithTheTailAndWaits) {
  platform_.add_file("KILLOLD.BAT", "DEL OLD.TXT\r\n");
  platform_.add_file("OLD.TXT", "x");
  run_command(platform_, "KILLOLD");
  EXPECT_EQ(platform_.command_tails(), std::vector<std::string>{"\x0a/C KILLOLD\r"});
  // The batch file's DEL has taken effect by the time run_command returns, which shows that the
  // call waited for the command.
  EXPECT_FALSE(platform_.exists("OLD.TXT"));
}

// The first two cases fail through a path that is not on the disk; the others name a good path and
// have the failure injected into the execute call. All share one platform, so each sets its own
// COMSPEC.
TEST_F(RunCommandTest, FailuresCarryTheirNumbers) {
  struct Case {
    const char* name;
    std::string comspec;
    DosError injected;
    int error;
  };
  const std::vector<Case> cases = {
      {"no such file", "C:\\DOS\\NONE", 0, 53},
      {"no such directory", "C:\\NONE\\DOSCMD", 0, 76},
      {"access denied", "C:\\DOS\\DOSCMD", dos::kAccessDenied, 75},
      {"not enough memory", "C:\\DOS\\DOSCMD", dos::kNotEnoughMemory, 7},
      {"no handle", "C:\\DOS\\DOSCMD", dos::kTooManyOpenFiles, 67},
      {"bad environment", "C:\\DOS\\DOSCMD", dos::kInvalidEnvironment, 241},
      {"not a program", "C:\\DOS\\DOSCMD", dos::kInvalidFormat, 51},
  };
  for (const auto& c : cases) {
    platform_.set_environment({"COMSPEC=" + c.comspec});
    // An injected code of 0 means that nothing is injected.
    if (c.injected) platform_.fail_call_of_kind("execute", c.injected);
    EXPECT_EQ(error_of([&] { run_command(platform_, "KILLOLD"); }), c.error) << c.name;
  }
}

TEST_F(RunCommandTest, NoComspecStartsNothing) {
  platform_.set_environment({"PATH=C:\\DOS"});
  EXPECT_EQ(error_of([&] { run_command(platform_, "KILLOLD"); }), 5);
  // The lookup raises before the system is asked to execute anything.
  EXPECT_EQ(platform_.count_calls("execute"), 0);
}

TEST_F(RunCommandTest, ADeviceConditionMetMeanwhileIsRaisedAfterTheWait) {
  // The condition is tied to the number of the next fallible call, so the test holds only while
  // execute is the first such call that run_command makes.
  const int next = platform_.fallible_calls() + 1;
  platform_.raise_critical_at_call(next, dos::kWriteProtected);
  EXPECT_EQ(error_of([&] { run_command(platform_, "KILLOLD"); }), 70);
  EXPECT_EQ(platform_.fallible_call_of_kind("execute"), next);  // the condition came with it
  // The tail was recorded once: the program did start, and the error came on top of that.
  EXPECT_EQ(platform_.command_tails().size(), 1u);
}

class DeleteFilesTest : public ::testing::Test {
 protected:
  // B.BAK is read-only and lies between A.BAK and C.BAK, so a pattern that matches all three
  // deletes the first, stops at the second and leaves the third. The hidden file, the system file
  // and the directory also end in .BAK or fit a pattern, to show that they are passed over.
  void SetUp() override {
    platform_.add_directory("C:\\D");
    platform_.add_directory("C:\\D\\SUB.BAK");
    platform_.add_file("C:\\D\\A.BAK", "a");
    platform_.add_file("C:\\D\\B.BAK", "b", attr::kReadOnly);
    platform_.add_file("C:\\D\\C.BAK", "c");
    platform_.add_file("C:\\D\\H.BAK", "h", attr::kHidden);
    platform_.add_file("C:\\D\\S.BAK", "s", attr::kSystem);
    platform_.add_file("C:\\D\\NOEXT", "n");
  }
  // Lists hidden and system files and directories too, so the expected lists have to name them.
  std::vector<std::string> left() const { return platform_.list("C:\\D"); }
  FakePlatform platform_;
};

// An empty left means that the directory must be as it was before the call; it does not mean an
// empty directory.
TEST_F(DeleteFilesTest, Cases) {
  struct Case {
    const char* name;
    std::string pattern;
    int error;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"one file", "C:\\D\\NOEXT", 0, {"A.BAK", "B.BAK", "C.BAK", "H.BAK", "S.BAK", "SUB.BAK"}},
      {"lower case", "c:\\d\\noext", 0, {"A.BAK", "B.BAK", "C.BAK", "H.BAK", "S.BAK", "SUB.BAK"}},
      {"read-only midway", "C:\\D\\*.BAK", 75,
       {"B.BAK", "C.BAK", "H.BAK", "NOEXT", "S.BAK", "SUB.BAK"}},
      {"trailing backslash", "C:\\D\\", 75,
       {"B.BAK", "C.BAK", "H.BAK", "NOEXT", "S.BAK", "SUB.BAK"}},
      {"hidden only", "C:\\D\\H.BAK", 53, {}},
      {"system only", "C:\\D\\S.*", 53, {}},
      {"directory only", "C:\\D\\SUB.BAK", 53, {}},
      {"no match", "C:\\D\\*.TXT", 53, {}},
      {"missing directory", "C:\\NONE\\*.*", 76, {}},
      {"empty name", "", 5, {}},
      {"question marks", "C:\\D\\?.BAK", 75,
       {"B.BAK", "C.BAK", "H.BAK", "NOEXT", "S.BAK", "SUB.BAK"}},
  };
  for (const auto& c : cases) {
    // Deletions would carry over from case to case, so each starts with a new platform. That
    // platform has no files, hence SetUp is called again by hand.
    platform_ = FakePlatform();
    SetUp();
    const auto before = left();
    const int calls_before = platform_.count_calls("find_first");
    EXPECT_EQ(error_of([&] { delete_files(platform_, c.pattern); }), c.error) << c.name;
    EXPECT_EQ(left(), c.left.empty() ? before : c.left) << c.name;
    // An empty name has to be refused before any search begins.
    if (c.error == 5) {
      EXPECT_EQ(platform_.count_calls("find_first"), calls_before) << c.name;
    }
  }
}

// Only "no more files" ends the matches; any other failure of the search
// for the next one is raised, with the files deleted before left deleted.
TEST_F(DeleteFilesTest, AFailingSearchForTheNextMatchRaisesItsError) {
  for (const auto& [code, error] : {std::pair{dos::kDriveNotReady, 71},
                                    std::pair{dos::kGeneralFailure, 57}}) {
    platform_ = FakePlatform();
    SetUp();
    platform_.fail_call_of_kind("find_next", code);
    // The pattern fits one file. It is deleted first, and only the search for a second match meets
    // the injected failure.
    EXPECT_EQ(error_of([&] { delete_files(platform_, "C:\\D\\NOEXT"); }), error) << code;
    EXPECT_FALSE(platform_.exists("C:\\D\\NOEXT"));
  }
}

TEST_F(DeleteFilesTest, ABareDriveDeletesInTheCurrentDirectoryOfThatDrive) {
  platform_.set_current_directory("C:\\D");
  // Written again without the read-only attribute, as B.BAK would otherwise stop the deletion with
  // error 75.
  platform_.add_file("C:\\D\\B.BAK", "b");
  delete_files(platform_, "C:");
  // NOEXT is gone as well: the "*.*" added to the bare drive also matches a name without an
  // extension.
  EXPECT_EQ(left(), (std::vector<std::string>{"H.BAK", "S.BAK", "SUB.BAK"}));
}

// The pattern carries a directory but the search returns names without one; a delete call with the
// bare name would look in the current directory.
TEST_F(DeleteFilesTest, EveryMatchIsDeletedByItsFullName) {
  platform_.add_file("C:\\D\\B.BAK", "b");
  delete_files(platform_, "C:\\D\\*.BAK");
  std::vector<std::string_view> deleted;
  for (const auto& call : platform_.calls())
    if (call.kind == FakePlatform::CallKind::kDelete) deleted.push_back(platform_.name_of(call));
  EXPECT_EQ(deleted, (std::vector<std::string_view>{"C:\\D\\A.BAK", "C:\\D\\B.BAK",
                                                    "C:\\D\\C.BAK"}));
}

}  // namespace
}  // namespace sundial
