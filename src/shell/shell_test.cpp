/*
 * Runs command lines and batch files through a Shell over a fake platform and compares what the
 * console shows and what run_line returns. A test first puts its batch files into the fake, then
 * names one by its word. What is shown piles up in the console until forget_shown, so tests that
 * look at each line's output by itself clear it in between. The last test swaps in a platform
 * whose writes throw.
 */
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/fake_platform.h"

namespace sundial::shell {
namespace {

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    fake_.add_directory("C:\\WORK");
    fake_.set_current_directory("C:\\WORK");
  }

  bool run(std::string_view line) { return shell_.run_line(line); }

  FakePlatform fake_;
  TextConsole console_;
  // Declared last because it is built from fake_ and console_, which have to exist before it;
  // C:\WORK reaches the fake only afterwards, in the constructor's body.
  Shell shell_{fake_, "C:\\WORK", console_};
};

// The last row ends the batch at the byte 0x1A, so "b" is not shown; "@" is no hexadecimal digit
// and so closes the escape.
TEST_F(ShellTest, EchoesBatchLinesTheWayEchoOnOffAndAtSignSay) {
  const struct {
    std::string batch;
    std::string expected;
  } kCases[] = {
      {"ECHO hi\r\n", "C:\\WORK>ECHO hi\nhi\n"},
      {"@ECHO hi\r\n", "hi\n"},
      {"  @ECHO hi\r\n", "hi\n"},
      {"@ECHO OFF\r\nECHO hi\r\nECHO\r\n", "hi\nECHO is off\n"},
      {"ECHO OFF\r\nECHO ON\r\nECHO\r\n", "C:\\WORK>ECHO OFF\nC:\\WORK>ECHO\nECHO is on\n"},
      {"REM nothing\r\n\r\n:LABEL\r\n   \r\n", ""},
      {"@ECHO.\r\n@ECHO.dot\r\n", "\ndot\n"},
      {"@ECHO  two\n", " two\n"},
      {"@ECHO a\r\n\x1A@ECHO b\r\n", "a\n"},
  };
  for (const auto& c : kCases) {
    fake_.add_file("C:\\WORK\\SHOW.BAT", c.batch);
    // A new Shell starts with echo on, whatever an ECHO OFF in the row before left behind.
    Shell shell(fake_, "C:\\WORK", console_);
    console_.forget_shown();
    EXPECT_TRUE(shell.run_line("SHOW")) << c.batch;
    EXPECT_EQ(console_.shown(), c.expected) << c.batch;
  }
}

TEST_F(ShellTest, ACommandGivenDirectlyIsNotEchoed) {
  EXPECT_TRUE(run("ECHO hello"));
  EXPECT_TRUE(run("echo"));
  EXPECT_EQ(console_.shown(), "hello\nECHO is on\n");
}

TEST_F(ShellTest, FindsTheBatchFileByTheWordAsWritten) {
  fake_.add_directory("C:\\X");
  fake_.add_file("C:\\X\\RUN.BAT", "@ECHO ran\r\n");
  fake_.add_file("C:\\WORK\\KILLOLD.BAT", "@ECHO ran\r\n");
  for (std::string_view word : {"KILLOLD", "killold", "KillOld.bat", "C:\\X\\RUN", "c:\\x\\run.BAT"}) {
    console_.forget_shown();
    EXPECT_TRUE(run(word)) << word;
    EXPECT_EQ(console_.shown(), "ran\n") << word;
  }
}

TEST_F(ShellTest, AWordThatIsNeitherBuiltInNorABatchFileIsABadCommand) {
  // A directory of that name must not be taken for the batch file of the word DIR.
  fake_.add_directory("C:\\WORK\\DIR.BAT");
  for (std::string_view word : {"MAKENEW", "DIR", "K*", "C:\\NOWHERE\\RUN"}) {
    console_.forget_shown();
    EXPECT_FALSE(run(word)) << word;
    EXPECT_EQ(console_.shown(), "Bad command or file name\n") << word;
  }
}

TEST_F(ShellTest, AFailingLineDoesNotStopTheNextButFailsTheRun) {
  // Two lines fail and the last succeeds, so the result cannot be just that of the last line.
  fake_.add_file("C:\\WORK\\JOB.BAT", "@DEL NONE.TXT\r\n@NOSUCH\r\n@ECHO still here\r\n");
  EXPECT_FALSE(run("JOB"));
  EXPECT_EQ(console_.shown(), "File not found\nBad command or file name\nstill here\n");
}

TEST_F(ShellTest, ABatchFileWhoseLinesAllSucceedSucceeds) {
  fake_.add_file("C:\\WORK\\OLD.SCR", "x");
  fake_.add_file("C:\\WORK\\JOB.BAT", "@ECHO OFF\r\nREM clean up\r\nDEL OLD.SCR\r\n");
  EXPECT_TRUE(run("JOB"));
  EXPECT_FALSE(fake_.exists("C:\\WORK\\OLD.SCR"));
}

TEST_F(ShellTest, NamingAnotherBatchFileHandsOverButCallComesBack) {
  fake_.add_file("C:\\WORK\\INNER.BAT", "@ECHO inner\r\n");
  // HANDOVER's second line is not reached once it names INNER; CALL is what brings CALLER back to
  // show "after".
  fake_.add_file("C:\\WORK\\HANDOVER.BAT", "@INNER\r\n@ECHO after\r\n");
  fake_.add_file("C:\\WORK\\CALLER.BAT", "@CALL INNER\r\n@ECHO after\r\n");
  EXPECT_TRUE(run("HANDOVER"));
  EXPECT_EQ(console_.shown(), "inner\n");
  console_.forget_shown();
  EXPECT_TRUE(run("CALLER"));
  EXPECT_EQ(console_.shown(), "inner\nafter\n");
}

TEST_F(ShellTest, ABatchFileThatRunsItselfStillEnds) {
  // LOOP hands over to itself and does not come back, DEEP nests one CALL in another; both have to
  // end, and with failure.
  fake_.add_file("C:\\WORK\\LOOP.BAT", "@LOOP\r\n");
  fake_.add_file("C:\\WORK\\DEEP.BAT", "@CALL DEEP\r\n");
  EXPECT_FALSE(run("LOOP"));
  EXPECT_FALSE(run("DEEP"));
}

TEST_F(ShellTest, PauseDoesNotWaitWithoutATerminal) {
  fake_.set_console_can_answer(false);
  EXPECT_TRUE(run("PAUSE"));
  EXPECT_EQ(console_.shown(), "Press any key to continue . . .\n");
}

TEST_F(ShellTest, ADeviceFailureDuringACommandFailsIt) {
  fake_.add_file("C:\\WORK\\A.TXT", "x");
  fake_.raise_critical_at_call(1, dos::kDriveNotReady);
  EXPECT_FALSE(run("DEL A.TXT"));
  EXPECT_EQ(console_.shown(), "Not ready\n");
}

// A host whose writes fail by exception: out of memory, or anything else.
class ThrowingPlatform : public FakePlatform {
 public:
  explicit ThrowingPlatform(bool memory) : memory_(memory) {}
  DosResult<std::size_t> write(FileHandle, std::span<const std::uint8_t>) override {
    if (memory_) throw std::bad_alloc();
    throw std::runtime_error("host failure");
  }

 private:
  bool memory_;
};

// A failure of the host that comes as an exception fails the one command
// with the MS-DOS message; the batch file goes on with its next line.
TEST(ShellHostFailure, AnExceptionFailsTheCommandWithTheMsDosMessage) {
  for (const bool memory : {true, false}) {
    ThrowingPlatform fake(memory);
    fake.add_file("C:\\A.TXT", "a");
    fake.add_file("C:\\GO.BAT", "@COPY A.TXT B.TXT\r\n@ECHO next\r\n");
    TextConsole console;
    Shell shell(fake, "C:\\", console);
    EXPECT_FALSE(shell.run_line("GO"));
    EXPECT_EQ(console.shown(), std::string(memory ? "Insufficient memory" : "General failure") + "\nnext\n");
    // The copy begun before the write threw must be gone and its handles closed, so only the two
    // files made here are left.
    EXPECT_EQ(fake.list("C:\\"), (std::vector<std::string>{"A.TXT", "GO.BAT"}));
    EXPECT_EQ(fake.open_handles(), 0);
  }
}

}  // namespace
}  // namespace sundial::shell
