/*
 * Drives DEL, COPY and MOVE against a fake disk and a console that records what is shown. Each
 * test puts files on the disk, runs commands on their tail text, and compares the return value and
 * the files left, often with the text shown as well. Replies are queued before the command runs,
 * since it reads them itself. Where shown text is compared for several tails in one test, it is
 * cleared before each, because the console otherwise goes on collecting.
 */
#include "shell/file_commands.h"

#include <gtest/gtest.h>


#include "platform/fake_platform.h"

namespace sundial::shell {
namespace {

// commands_ holds references to fake_ and console_, so it is declared after them. The current
// directory is given both to the disk and to commands_, and the two must agree: relative names are
// found by the one and compared by the other.
class FileCommandsTest : public ::testing::Test {
 protected:
  FileCommandsTest() {
    fake_.add_directory("C:\\WORK");
    fake_.add_directory("C:\\WORK\\DATA");
    fake_.set_current_directory("C:\\WORK");
  }

  // Replaces any replies left over and starts again from the first. With terminal false the
  // replies are still queued, so a test can show that they are not used.
  void answer(std::string replies, bool terminal = true) {
    fake_.set_console_can_answer(terminal);
    console_.give_answers(std::move(replies));
  }

  FakePlatform fake_;
  TextConsole console_;
  FileCommands commands_{fake_, "C:\\WORK", console_};
};

// Hidden and system files stay, and so does a directory whose name matches. Case is ignored, as
// b.bak goes too, and a DEL that succeeds shows nothing.
TEST_F(FileCommandsTest, DelRemovesOnlyTheOrdinaryFilesThatMatch) {
  fake_.add_file("C:\\WORK\\A.BAK", "a");
  fake_.add_file("C:\\WORK\\b.bak", "b");
  fake_.add_file("C:\\WORK\\KEEP.TXT", "k");
  fake_.add_file("C:\\WORK\\HIDDEN.BAK", "h", attr::kHidden);
  fake_.add_file("C:\\WORK\\SYSTEM.BAK", "s", attr::kSystem);
  fake_.add_directory("C:\\WORK\\DIR.BAK");
  EXPECT_TRUE(commands_.del(" *.BAK"));
  EXPECT_EQ(fake_.list("C:\\WORK"),
            (std::vector<std::string>{"DATA", "DIR.BAK", "HIDDEN.BAK", "KEEP.TXT", "SYSTEM.BAK"}));
  EXPECT_EQ(console_.shown(), "");
}

// R.BAK comes between the two others, so the loss of both shows that the loop goes on after a
// refusal. The refusal is told once and makes the result false.
TEST_F(FileCommandsTest, DelLeavesAReadOnlyFileAndStillDeletesTheOthers) {
  fake_.add_file("C:\\WORK\\A.BAK", "a");
  fake_.add_file("C:\\WORK\\R.BAK", "r", attr::kReadOnly);
  fake_.add_file("C:\\WORK\\Z.BAK", "z");
  EXPECT_FALSE(commands_.del(" C:\\WORK\\*.BAK"));
  EXPECT_EQ(console_.shown(), "Access denied\n");
  EXPECT_EQ(fake_.list("C:\\WORK"), (std::vector<std::string>{"DATA", "R.BAK"}));
}

// A hidden file is reported like a missing one, and the last check shows that it is still on the
// disk.
TEST_F(FileCommandsTest, DelTellsWhyNothingWasDeleted) {
  fake_.add_file("C:\\WORK\\HIDDEN.TXT", "h", attr::kHidden);
  const struct {
    std::string_view tail;
    std::string message;
  } kCases[] = {
      {" NONE.TXT", "File not found"},
      {" HIDDEN.TXT", "File not found"},
      {" C:\\NOWHERE\\X.TXT", "Path not found"},
      {" Q:\\X.TXT", "Invalid drive specified"},
      {"", "Required parameter missing"},
      {" /P X.TXT", "Invalid switch - /P"},
      {" A.TXT B.TXT", "Too many parameters - B.TXT"},
      // What was typed is echoed with its control bytes shown (a change).
      {" /\x1b[2J X.TXT", "Invalid switch - /<1B>[2J"},
  };
  for (const auto& c : kCases) {
    console_.forget_shown();
    EXPECT_FALSE(commands_.del(c.tail)) << c.tail;
    EXPECT_EQ(console_.shown(), c.message + "\n") << c.tail;
  }
  EXPECT_TRUE(fake_.exists("C:\\WORK\\HIDDEN.TXT"));
}

// Each of these spellings means a whole directory and has to stop at the confirmation: a plain
// name, a last backslash, *.* with or without a directory, and a bare drive. The queued Y must
// have no effect without a terminal.
TEST_F(FileCommandsTest, DelOfAWholeDirectoryRefusesWhenNoOneCanAnswer) {
  fake_.add_file("C:\\WORK\\DATA\\A.TXT", "a");
  fake_.add_file("C:\\WORK\\TOP.TXT", "t");
  answer("Y\n", false);
  for (std::string_view tail : {" C:\\WORK\\DATA", " data\\", " DATA\\*.*", " *.*", " C:"}) {
    console_.forget_shown();
    EXPECT_FALSE(commands_.del(tail)) << tail;
    EXPECT_EQ(console_.shown(),
              "All files in directory will be deleted!\nNot confirmed: no terminal to answer\n")
        << tail;
  }
  EXPECT_TRUE(fake_.exists("C:\\WORK\\DATA\\A.TXT"));
  EXPECT_TRUE(fake_.exists("C:\\WORK\\TOP.TXT"));
}

TEST_F(FileCommandsTest, DelOfAWholeDirectoryDoesWhatTheOperatorAnswers) {
  fake_.add_file("C:\\WORK\\DATA\\A.TXT", "a");
  fake_.add_directory("C:\\WORK\\DATA\\SUB");
  // "maybe" starts with neither letter, so the question comes twice; the n then ends the command
  // with success and nothing deleted.
  answer("maybe\nn\n");
  EXPECT_TRUE(commands_.del(" DATA"));
  EXPECT_EQ(console_.shown(),
            "All files in directory will be deleted!\nAre you sure (Y/N)?Are you sure (Y/N)?");
  EXPECT_TRUE(fake_.exists("C:\\WORK\\DATA\\A.TXT"));

  // The blank before the y is skipped. SUB stays because DEL removes only files.
  answer(" y\n");
  EXPECT_TRUE(commands_.del(" DATA"));
  EXPECT_EQ(fake_.list("C:\\WORK\\DATA"), std::vector<std::string>{"SUB"});
}

// "what" is no answer and nothing follows it, so the second question gets nullopt and the command
// fails without deleting.
TEST_F(FileCommandsTest, DelOfAWholeDirectoryFailsWhenTheAnswersRunOut) {
  fake_.add_file("C:\\WORK\\DATA\\A.TXT", "a");
  answer("what\n");
  EXPECT_FALSE(commands_.del(" DATA\\"));
  EXPECT_TRUE(fake_.exists("C:\\WORK\\DATA\\A.TXT"));
}

TEST_F(FileCommandsTest, CopyKeepsEveryByte) {
  // The explicit length carries the string past its NUL byte. The 0x1A that ends a batch file must
  // not end a copy.
  const std::string bytes("line\r\n\0\x1A\xFF tail", 13);
  fake_.add_file("C:\\WORK\\WELCOME.TPL", bytes);
  EXPECT_TRUE(commands_.copy(" welcome.tpl WELCOME.SCR"));
  EXPECT_EQ(fake_.contents("C:\\WORK\\WELCOME.SCR"), bytes);
  EXPECT_EQ(console_.shown(), "        1 file(s) copied\n");
}

// The copy takes the old file's place: nothing else stays behind, no
// temporary file either.
TEST_F(FileCommandsTest, CopyOntoAnExistingFileLeavesJustTheTwoFiles) {
  fake_.add_directory("C:\\PLAIN");
  fake_.add_file("C:\\PLAIN\\WELCOME.TPL", "new bytes\r\n");
  // Longer than the new contents, so that any bytes left over from it would show.
  fake_.add_file("C:\\PLAIN\\WELCOME.SCR", "old bytes, longer than the new\r\n");
  EXPECT_TRUE(commands_.copy(" C:\\PLAIN\\WELCOME.TPL C:\\PLAIN\\WELCOME.SCR"));
  EXPECT_EQ(fake_.list("C:\\PLAIN"), (std::vector<std::string>{"WELCOME.SCR", "WELCOME.TPL"}));
  EXPECT_EQ(fake_.contents("C:\\PLAIN\\WELCOME.SCR"), "new bytes\r\n");
}

TEST_F(FileCommandsTest, CopyIntoADirectoryKeepsTheSourceName) {
  fake_.add_file("C:\\WORK\\A.TXT", "a");
  fake_.add_directory("C:\\OUT");
  for (std::string_view tail : {" A.TXT C:\\WORK\\DATA", " A.TXT DATA\\", " C:\\WORK\\A.TXT C:\\OUT"})
    EXPECT_TRUE(commands_.copy(tail)) << tail;
  EXPECT_EQ(fake_.contents("C:\\WORK\\DATA\\A.TXT"), "a");
  EXPECT_EQ(fake_.contents("C:\\OUT\\A.TXT"), "a");
}

// "NUL:" is the device NUL, not a drive or directory "NUL" to copy into:
// nothing lands on the disk.
TEST_F(FileCommandsTest, CopyToADeviceWithAColonWritesTheDevice) {
  fake_.add_file("C:\\WORK\\A.TXT", "a");
  // The last tail puts a device behind a directory, which must not make a file in DATA either;
  // com1: shows that case does not matter.
  for (std::string_view tail : {" A.TXT NUL:", " A.TXT com1:", " A.TXT CON:", " A.TXT DATA\\LPT1:"}) {
    console_.forget_shown();
    EXPECT_TRUE(commands_.copy(tail)) << tail;
    EXPECT_EQ(console_.shown(), "        1 file(s) copied\n") << tail;
    EXPECT_EQ(fake_.list("C:\\WORK"), (std::vector<std::string>{"A.TXT", "DATA"})) << tail;
    EXPECT_EQ(fake_.list("C:\\WORK\\DATA"), std::vector<std::string>{}) << tail;
  }
}

TEST_F(FileCommandsTest, CopyWithoutDestinationCopiesIntoTheCurrentDirectory) {
  fake_.add_file("C:\\WORK\\DATA\\A.TXT", "a");
  EXPECT_TRUE(commands_.copy(" DATA\\A.TXT"));
  EXPECT_EQ(fake_.contents("C:\\WORK\\A.TXT"), "a");
}

// A wildcard source lists each file before the count. C.DOC does not match, so it is neither
// listed nor counted.
TEST_F(FileCommandsTest, CopyOfSeveralFilesNamesEachAndCountsThem) {
  fake_.add_file("C:\\WORK\\A.TXT", "a");
  fake_.add_file("C:\\WORK\\B.TXT", "b");
  fake_.add_file("C:\\WORK\\C.DOC", "c");
  EXPECT_TRUE(commands_.copy(" *.TXT DATA"));
  EXPECT_EQ(console_.shown(), "A.TXT\nB.TXT\n        2 file(s) copied\n");
  EXPECT_EQ(fake_.list("C:\\WORK\\DATA"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// The reason is told first and the count line still follows, here with 0. Given alone,
// C:\WORK\A.TXT would be copied into the current directory, where it already is, so it counts as a
// copy onto itself.
TEST_F(FileCommandsTest, CopyThatCannotBeDoneCopiesNothing) {
  fake_.add_file("C:\\WORK\\A.TXT", "a");
  fake_.add_file("C:\\WORK\\B.TXT", "b");
  fake_.add_file("C:\\WORK\\LOCKED.TXT", "l", attr::kReadOnly);
  const struct {
    std::string_view tail;
    std::string message;
  } kCases[] = {
      {" NONE.TXT B.TXT", "File not found"},
      {" A.TXT a.txt", "File cannot be copied onto itself"},
      {" A.TXT C:\\WORK\\A.TXT", "File cannot be copied onto itself"},
      {" C:\\WORK\\A.TXT", "File cannot be copied onto itself"},
      {" DATA\\..\\A.TXT A.TXT", "File cannot be copied onto itself"},
      {" *.TXT ONE.TXT", "Cannot copy several files into one file"},
      {" A.TXT LOCKED.TXT", "Access denied"},
      {" A.TXT C:\\NOWHERE\\A.TXT", "Path not found"},
  };
  for (const auto& c : kCases) {
    console_.forget_shown();
    EXPECT_FALSE(commands_.copy(c.tail)) << c.tail;
    EXPECT_EQ(console_.shown(), c.message + "\n        0 file(s) copied\n") << c.tail;
  }
  EXPECT_EQ(fake_.contents("C:\\WORK\\A.TXT"), "a");
  EXPECT_EQ(fake_.contents("C:\\WORK\\LOCKED.TXT"), "l");
  EXPECT_FALSE(fake_.exists("C:\\WORK\\ONE.TXT"));
}

// Six bytes do not fit into the three that are free, and no B.TXT may be left behind.
TEST_F(FileCommandsTest, CopyOntoAFullDiskLeavesNoHalfCopy) {
  fake_.add_file("C:\\WORK\\A.TXT", "abcdef");
  fake_.set_free_space(3);
  EXPECT_FALSE(commands_.copy(" A.TXT B.TXT"));
  EXPECT_EQ(console_.shown(), "Insufficient disk space\n        0 file(s) copied\n");
  EXPECT_FALSE(fake_.exists("C:\\WORK\\B.TXT"));
}

TEST_F(FileCommandsTest, MoveIntoADirectoryKeepsTheName) {
  fake_.add_file("C:\\WORK\\WELCOME.SCR", "new");
  EXPECT_TRUE(commands_.move(" WELCOME.SCR C:\\WORK\\DATA"));
  EXPECT_EQ(fake_.contents("C:\\WORK\\DATA\\WELCOME.SCR"), "new");
  EXPECT_FALSE(fake_.exists("C:\\WORK\\WELCOME.SCR"));
  EXPECT_EQ(console_.shown(), "");
}

// The old file's name differs only in case, so it is the one to be replaced.
TEST_F(FileCommandsTest, MoveReplacesAnExistingFile) {
  fake_.add_file("C:\\WORK\\WELCOME.SCR", "new");
  fake_.add_file("C:\\WORK\\DATA\\welcome.scr", "old");
  EXPECT_TRUE(commands_.move(" WELCOME.SCR DATA"));
  EXPECT_EQ(fake_.contents("C:\\WORK\\DATA\\WELCOME.SCR"), "new");
  EXPECT_EQ(fake_.list("C:\\WORK"), std::vector<std::string>{"DATA"});
}

TEST_F(FileCommandsTest, MoveToAnotherNameRenames) {
  fake_.add_file("C:\\WORK\\A.TXT", "a");
  fake_.add_file("C:\\WORK\\B.TXT", "b");
  EXPECT_TRUE(commands_.move(" A.TXT DATA\\C.TXT"));
  EXPECT_TRUE(commands_.move(" B.TXT DATA\\C.TXT"));
  EXPECT_EQ(fake_.contents("C:\\WORK\\DATA\\C.TXT"), "b");
}

// D: already has an A.TXT, so the move across drives has to replace a file as well as remove its
// source.
TEST_F(FileCommandsTest, MoveToAnotherDriveCopiesAndDeletes) {
  fake_.add_drive('D');
  fake_.add_file("C:\\WORK\\A.TXT", "a");
  fake_.add_file("D:\\A.TXT", "old");
  EXPECT_TRUE(commands_.move(" A.TXT D:\\"));
  EXPECT_EQ(fake_.contents("D:\\A.TXT"), "a");
  EXPECT_FALSE(fake_.exists("C:\\WORK\\A.TXT"));
}

// COPY refuses a file onto itself, but MOVE succeeds and must keep it: deleting the target first,
// or the source afterwards, would lose the only copy.
TEST_F(FileCommandsTest, MoveOntoTheSameFileUnderAnotherNameKeepsIt) {
  fake_.add_file("C:\\WORK\\A.TXT", "a");
  EXPECT_TRUE(commands_.move(" A.TXT C:\\WORK"));
  EXPECT_TRUE(commands_.move(" a.txt C:\\WORK\\A.TXT"));
  EXPECT_EQ(fake_.contents("C:\\WORK\\A.TXT"), "a");
  EXPECT_EQ(fake_.list("C:\\WORK"), (std::vector<std::string>{"A.TXT", "DATA"}));
}

// *.TXT matches both A.TXT and B.TXT, so a single target name is refused before either moves. The
// closing checks come after all the cases, so a file moved or replaced by one of them would show
// there.
TEST_F(FileCommandsTest, MoveThatCannotBeDoneLeavesBothFiles) {
  fake_.add_file("C:\\WORK\\A.TXT", "a");
  fake_.add_file("C:\\WORK\\B.TXT", "b");
  fake_.add_file("C:\\WORK\\DATA\\A.TXT", "locked", attr::kReadOnly);
  const struct {
    std::string_view tail;
    std::string message;
  } kCases[] = {
      {" NONE.TXT DATA", "File not found"},
      {" A.TXT DATA", "Access denied"},
      {" A.TXT", "Required parameter missing"},
      {" *.TXT ONE.TXT", "Cannot move multiple files to a single file"},
      {" A.TXT C:\\NOWHERE\\A.TXT", "Path not found"},
      {" /S A.TXT DATA", "Invalid switch - /S"},
  };
  for (const auto& c : kCases) {
    console_.forget_shown();
    EXPECT_FALSE(commands_.move(c.tail)) << c.tail;
    EXPECT_EQ(console_.shown(), c.message + "\n") << c.tail;
  }
  EXPECT_EQ(fake_.list("C:\\WORK"), (std::vector<std::string>{"A.TXT", "B.TXT", "DATA"}));
  EXPECT_EQ(fake_.contents("C:\\WORK\\DATA\\A.TXT"), "locked");
}

// The comma parts names as a blank does, so the last of the three names is the directory and the
// first two are sources.
TEST_F(FileCommandsTest, MoveTakesSeveralSourcesIntoOneDirectory) {
  fake_.add_file("C:\\WORK\\A.TXT", "a");
  fake_.add_file("C:\\WORK\\B.TXT", "b");
  EXPECT_TRUE(commands_.move(" A.TXT,B.TXT DATA"));
  EXPECT_EQ(fake_.list("C:\\WORK\\DATA"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

}  // namespace
}  // namespace sundial::shell
