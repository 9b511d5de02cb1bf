// doscmd as the builder meets it: the real program on the host's disk,
// drive C: a scratch directory, no terminal to answer questions.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "scratch.h"

namespace {

using e2e::read_file;
using e2e::write_file;

// What the files of a directory hold, whatever their names' case.
std::vector<std::string> entries(const std::filesystem::path& directory) {
  std::vector<std::string> contents;
  // Directory iteration has no defined order, so compare the result directly just where a single
  // file is expected.
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    contents.push_back(read_file(entry.path()));
  return contents;
}

class DoscmdTest : public ::testing::Test {
 protected:
  // The member initialisers have run before this body, so both paths are already set. Creating the
  // parents as well brings drive C: itself into being.
  DoscmdTest() {
    std::filesystem::create_directories(display_);
    std::filesystem::create_directories(work_);
  }

  e2e::RunResult run(const std::string& command) { return run_in(work_, command); }

  // The whole command line travels as one argument after /C. The environment is read at each call,
  // so a test can add a drive before it runs a command.
  e2e::RunResult run_in(const std::filesystem::path& directory, const std::string& command) {
    return e2e::run_program(DOSCMD_BINARY, {"/C", command}, directory, environment_);
  }

  // The order of these members matters: the drive path is built from the scratch directory, the
  // two directories from the drive path, and the environment copies the drive path as text.
  e2e::ScratchDir scratch_;
  std::filesystem::path drive_c_ = scratch_ / "c";
  std::filesystem::path display_ = drive_c_ / "norvel" / "display";
  std::filesystem::path work_ = drive_c_ / "work";
  std::map<std::string, std::string> environment_{{"DOS_DRIVE_C", drive_c_.string()}};
};

TEST_F(DoscmdTest, DeletesThroughTheDriveLetterWhateverTheCaseOnDisk) {
  write_file(display_ / "welcome.scr", "old screen");
  write_file(display_ / "other.scr", "stays");
  const auto result = run("DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_FALSE(e2e::exists(display_ / "welcome.scr"));
  EXPECT_TRUE(e2e::exists(display_ / "other.scr"));
}

TEST_F(DoscmdTest, RunsKilloldAndMakenewByTheirBareNames) {
  // The length is given because the text holds a zero byte: 4 for the colour code, 5 for hello, 2
  // for the line end, then 1A, 00 and FF make 14. Without it the string would end after 12 bytes.
  // 1A is the MS-DOS end-of-text mark, so a copy that stopped there would be caught.
  const std::string screen("@X0Ahello\r\n\x1A\0\xFF", 14);
  write_file(display_ / "WELCOME.SCR", "old screen");
  write_file(work_ / "welcome.tpl", screen);
  write_file(work_ / "KILLOLD.BAT", "DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n");
  // COPY makes a second file in the working directory and MOVE takes that one away, which is why
  // the template must still be there at the end.
  write_file(work_ / "MAKENEW.BAT",
             "COPY WELCOME.TPL WELCOME.SCR\r\nMOVE WELCOME.SCR C:\\NORVEL\\DISPLAY\r\n");

  const auto killed = run("KILLOLD");
  EXPECT_EQ(killed.exit_status, 0) << killed.output;
  // Echo is on by default, so the prompt and the line come first. The directory shows in capitals,
  // and the output ends in a bare line feed although the batch file has CR LF.
  EXPECT_EQ(killed.output, "C:\\WORK>DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\n");
  EXPECT_FALSE(e2e::exists(display_ / "WELCOME.SCR"));

  const auto made = run("MAKENEW");
  EXPECT_EQ(made.exit_status, 0) << made.output;
  EXPECT_EQ(made.output,
            "C:\\WORK>COPY WELCOME.TPL WELCOME.SCR\n        1 file(s) copied\n"
            "C:\\WORK>MOVE WELCOME.SCR C:\\NORVEL\\DISPLAY\n");
  EXPECT_EQ(read_file(display_ / "WELCOME.SCR"), screen);
  EXPECT_FALSE(e2e::exists(work_ / "WELCOME.SCR"));
  EXPECT_EQ(read_file(work_ / "welcome.tpl"), screen);
}

TEST_F(DoscmdTest, MoveReplacesTheScreenAlreadyThere) {
  write_file(work_ / "WELCOME.SCR", "new");
  write_file(display_ / "welcome.scr", "old");
  const auto result = run("MOVE WELCOME.SCR C:\\NORVEL\\DISPLAY");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  // Contents are compared, not names: one entry holding "new" proves that the old screen was
  // replaced and did not stay beside it as a case twin, whichever spelling the name has.
  EXPECT_EQ(entries(display_), std::vector<std::string>{"new"});
  EXPECT_FALSE(e2e::exists(work_ / "WELCOME.SCR"));
}

TEST_F(DoscmdTest, MovesAcrossDrivesByCopyAndDelete) {
  std::filesystem::create_directories(scratch_ / "d");
  environment_["DOS_DRIVE_D"] = (scratch_ / "d").string();
  write_file(work_ / "a.txt", "a");
  const auto result = run("MOVE A.TXT D:\\");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  // The moved file keeps the lower-case name it had on disk, though the command spelled it in
  // capitals.
  EXPECT_EQ(read_file(scratch_ / "d" / "a.txt"), "a");
  EXPECT_FALSE(e2e::exists(work_ / "a.txt"));
}

TEST_F(DoscmdTest, AMissingBatchFileIsABadCommand) {
  const auto result = run("KILLOLD");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output, "Bad command or file name\n");
}

TEST_F(DoscmdTest, AFailingLineDoesNotStopTheNext) {
  write_file(work_ / "OLD.TXT", "x");
  write_file(work_ / "JOB.BAT", "@ECHO OFF\r\nDEL NOSUCH.TXT\r\nDEL OLD.TXT\r\n");
  const auto result = run("job");
  // The last DEL succeeds, yet the status is 1: a later success does not clear an earlier failure.
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output, "File not found\n");
  EXPECT_FALSE(e2e::exists(work_ / "OLD.TXT"));
}

TEST_F(DoscmdTest, LeavesAReadOnlyFile) {
  write_file(work_ / "keep.txt", "k");
  // POSIX lets a file be unlinked by the permissions of its directory, not its own, so a missing
  // write bit alone would not make the host refuse.
  e2e::make_read_only(work_ / "keep.txt");
  const auto result = run("DEL KEEP.TXT");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output, "Access denied\n");
  EXPECT_TRUE(e2e::exists(work_ / "keep.txt"));
}

TEST_F(DoscmdTest, DoesNotDeleteAWholeDirectoryWithoutATerminalToAsk) {
  write_file(display_ / "welcome.scr", "s");
  const auto result = run("DEL C:\\NORVEL\\DISPLAY\\");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output,
            "All files in directory will be deleted!\nNot confirmed: no terminal to answer\n");
  EXPECT_TRUE(e2e::exists(display_ / "welcome.scr"));
}

TEST_F(DoscmdTest, CopyOfAMissingFileCopiesNothing) {
  const auto result = run("COPY WELCOME.TPL WELCOME.SCR");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output, "File not found\n        0 file(s) copied\n");
  EXPECT_FALSE(e2e::exists(work_ / "WELCOME.SCR"));
}

TEST_F(DoscmdTest, CopyOntoItselfKeepsTheFile) {
  write_file(work_ / "a.txt", "a");
  const auto result = run("COPY A.TXT C:\\WORK\\A.TXT");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output, "File cannot be copied onto itself\n        0 file(s) copied\n");
  EXPECT_EQ(read_file(work_ / "a.txt"), "a");
}

// "NUL:" is the null device as "NUL" is, not a directory to copy into:
// no file of a name like "NUL:A.TXT" is left behind.
TEST_F(DoscmdTest, CopyToADeviceWithAColonLeavesNoFile) {
  write_file(work_ / "A.TXT", "a");
  // The device is tried in both cases and behind a directory path.
  for (const std::string device : {"NUL:", "nul:", "C:\\WORK\\NUL:"}) {
    const auto result = run("COPY A.TXT " + device);
    EXPECT_EQ(result.exit_status, 0) << device << ": " << result.output;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work_))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"A.TXT"}) << device;
  }
}

// Beside a file whose name differs only in case, a name without a
// wildcard is the file of that exact name, for COPY, MOVE and DEL alike.
TEST_F(DoscmdTest, ANameMeansItsExactFileBesideACaseTwin) {
  // Each command names one twin exactly. For COPY WELCOME.TPL the file welcome.tpl must still hold
  // "lower", and X.SCR must hold "UPPER".
  const struct {
    std::string command;
    std::string kept;  // the twin that the command must leave alone
  } cases[] = {
      {"COPY WELCOME.TPL X.SCR", "welcome.tpl"},
      {"COPY welcome.tpl X.SCR", "WELCOME.TPL"},
      {"MOVE WELCOME.TPL X.SCR", "welcome.tpl"},
      {"DEL welcome.tpl", "WELCOME.TPL"},
  };
  for (const auto& c : cases) {
    // MOVE and DEL use up a twin and the others leave X.SCR behind, so each case starts from an
    // empty directory.
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
    write_file(work_ / "WELCOME.TPL", "UPPER");
    write_file(work_ / "welcome.tpl", "lower");
    const auto result = run(c.command);
    EXPECT_EQ(result.exit_status, 0) << c.command << ": " << result.output;
    EXPECT_EQ(read_file(work_ / c.kept), c.kept == "WELCOME.TPL" ? "UPPER" : "lower") << c.command;
    if (c.command.starts_with("DEL")) {
      EXPECT_FALSE(e2e::exists(work_ / "welcome.tpl")) << c.command;
    } else {
      EXPECT_EQ(read_file(work_ / "X.SCR"), c.kept == "WELCOME.TPL" ? "lower" : "UPPER")
          << c.command;
    }
  }
}

TEST_F(DoscmdTest, PromptIsBareOutsideEveryDrive) {
  // The scratch directory is the parent of drive C:, so no drive letter covers it and the prompt
  // has no path to show.
  write_file(scratch_ / "SHOW.BAT", "ECHO hi\n");
  const auto result = run_in(scratch_.path(), "SHOW");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, ">ECHO hi\nhi\n");
}

TEST_F(DoscmdTest, TakesTheCommandSpreadOverSeveralArguments) {
  write_file(work_ / "a.txt", "a");
  const auto result =
      e2e::run_program(DOSCMD_BINARY, {"/c", "DEL", "a.txt"}, work_, environment_);
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_FALSE(e2e::exists(work_ / "a.txt"));
}

// What a terminal shows of a program until the text comes or the time
// is up, whichever is first.
std::string shown_until(int terminal, std::string_view text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string shown;
  // The search covers all that was gathered, because the text may arrive split between two reads.
  while (shown.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{terminal, POLLIN, 0};
    // Waiting in slices of 100 ms lets the loop check the deadline even when the program stays
    // silent.
    if (::poll(&ready, 1, 100) <= 0) continue;
    char block[256];
    const ssize_t got = ::read(terminal, block, sizeof block);
    if (got <= 0) break;  // the program ended and the terminal closed
    shown.append(block, static_cast<std::size_t>(got));
  }
  // The result is the same kind of text on success, timeout or a closed terminal, so the caller
  // must look for what it wants. Bytes read beyond the match are returned here and will not appear
  // in the next call.
  return shown;
}

// The interpreter shows its lines at once, not only when it ends: the
// question of a PAUSE stands on the terminal, after the lines before it,
// while the interpreter waits for the key.
TEST_F(DoscmdTest, APauseOnATerminalAsksBeforeItWaits) {
  write_file(work_ / "GO.BAT", "@ECHO one\r\n@PAUSE\r\n@ECHO two\r\n");
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child leaves through _exit when a step fails, so it does not go on as a second copy of
    // the test program or flush buffers inherited from it.
    if (::chdir(work_.c_str()) != 0) ::_exit(126);
    ::setenv("DOS_DRIVE_C", drive_c_.c_str(), 1);
    ::execl(DOSCMD_BINARY, DOSCMD_BINARY, "/C", "GO", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string asked = shown_until(terminal, "Press any key", std::chrono::seconds(20));
  // The newline completes a line, so it gets through even if the terminal hands over input by
  // lines. A failed write needs no check of its own, as "two" would then not appear.
  [[maybe_unused]] const auto sent = ::write(terminal, "\n", 1);
  const std::string after = shown_until(terminal, "two", std::chrono::seconds(20));
  ::kill(child, SIGKILL);  // ended by now, unless it still waits for the key
  // The kill comes before this wait, so the wait cannot hang on a paused interpreter. The status
  // is not judged, since the signal may arrive before the interpreter has exited by itself.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(terminal);
  EXPECT_NE(asked.find("one"), std::string::npos) << asked;
  EXPECT_NE(asked.find("Press any key to continue . . ."), std::string::npos) << asked;
  EXPECT_NE(after.find("two"), std::string::npos) << after;
}

TEST_F(DoscmdTest, WithoutSlashCItRunsNothing) {
  // Had the batch file run, it would have deleted itself too, so its survival shows that nothing
  // was executed.
  write_file(work_ / "KILLOLD.BAT", "DEL *.*\r\n");
  const auto result = e2e::run_program(DOSCMD_BINARY, {"KILLOLD"}, work_, environment_);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(e2e::exists(work_ / "KILLOLD.BAT"));
}

}  // namespace
