// The programs' command lines as an operator meets them: help and version
// change nothing, a bad option is named with the way to help, and the
// tools' own options work on a real host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch.h"
#include "scratch_host.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;

struct OptionCase {
  std::vector<std::string> args;
  int status;
  std::string output_start;  // the start of standard output
  std::string error;         // all of standard error
};

void PrintTo(const OptionCase& c, std::ostream* out) {
  for (const auto& arg : c.args) *out << arg << ' ';
}

// A host where a run would replace the screen, with an interpreter that
// leaves a mark when it is started.
class OptionRun : public ::testing::Test, public ScratchHost {
 public:
  OptionRun() {
    write_settings();
    write_file(display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
    write_file(work_dir_ / "WELCOME.TPL", "WELCOME TO NORVEL\r\n");
    write_file(host_file("marker-shell"), "#!/bin/sh\ntouch \"$0.started\"\n");
    fs::permissions(host_file("marker-shell"), fs::perms::owner_all, fs::perm_options::add);
  }

  SplitRunResult run(const char* program, const std::vector<std::string>& args) {
    return run_program_split(program, args, work_dir_, env_);
  }

  void expect_nothing_touched(const char* program, const std::vector<OptionCase>& cases) {
    env_["COMSPEC"] = host_file("marker-shell");
    const auto before = snapshot(scratch_.path());
    for (const OptionCase& c : cases) {
      const SplitRunResult result = run(program, c.args);
      EXPECT_EQ(result.exit_status, c.status) << testing::PrintToString(c);
      EXPECT_EQ(result.standard_output.substr(0, c.output_start.size()), c.output_start)
          << testing::PrintToString(c) << result.standard_output;
      EXPECT_EQ(result.standard_error, c.error) << testing::PrintToString(c);
      EXPECT_EQ(snapshot(scratch_.path()), before) << testing::PrintToString(c);
      EXPECT_FALSE(fs::exists(host_file("marker-shell.started"))) << testing::PrintToString(c);
    }
  }
};

const std::string kSundialHint = "Try 'sundial --help' for more information.\n";

// Deliberate change: asking sundial for help used to carry out a whole
// run and replace the live screen.
TEST_F(OptionRun, SundialHelpAndVersionChangeNothing) {
  expect_nothing_touched(
      SUNDIAL_BINARY,
      {
          {{"--help"}, 0, "Usage: sundial\n", ""},
          {{"-h"}, 0, "Usage: sundial\n", ""},
          {{"--hel"}, 0, "Usage: sundial\n", ""},
          {{"--version"}, 0, "sundial (SUNDIAL) ", ""},
          {{"--version", "--bogus"}, 0, "sundial (SUNDIAL) ", ""},
          {{"--bogus"}, 2, "", "sundial: unrecognized option '--bogus'\n" + kSundialHint},
          {{"-x"}, 2, "", "sundial: invalid option -- 'x'\n" + kSundialHint},
          {{"EVENT", "--help=1"}, 2, "",
           "sundial: option '--help' doesn't allow an argument\n" + kSundialHint},
      });
}

TEST_F(OptionRun, SundialLetsOtherWordsThrough) {
  const SplitRunResult result = run(SUNDIAL_BINARY, {"EVENT", "17", "-", "--", "--bogus"});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_TRUE(read_file(display_dir_ / "WELCOME.SCR").starts_with("WELCOME TO NORVEL\r\n@X"));
}

TEST_F(OptionRun, DoscmdHelpAndVersion) {
  expect_nothing_touched(DOSCMD_BINARY, {
                                            {{"--help"}, 0, "Usage: doscmd /C COMMAND\n", ""},
                                            {{"--version"}, 0, "doscmd (SUNDIAL) ", ""},
                                            {{"--hel"}, 0, "Usage: doscmd /C COMMAND\n", ""},
                                            {{"--vers"}, 0, "doscmd (SUNDIAL) ", ""},
                                            {{"--bogus"}, 1, "doscmd runs one command only", ""},
                                            {{"/?"}, 1, "doscmd runs one command only", ""},
                                        });
  const SplitRunResult typed = run(DOSCMD_BINARY, {"/C", "ECHO --help"});
  EXPECT_EQ(typed.exit_status, 0);
  EXPECT_EQ(typed.standard_output, "--help\n");
}

TEST_F(OptionRun, ToolsSpellTheirOptionsAlike) {
  const std::string check_hint = "Try 'sundial-check --help' for more information.\n";
  const std::string preview_hint = "Try 'sundial-preview --help' for more information.\n";
  expect_nothing_touched(
      CHECK_BINARY,
      {
          {{"-h"}, 0, "Usage: sundial-check [OPTION]...\n", ""},
          {{"--vers", "--bogus"}, 0, "sundial-check (SUNDIAL) ", ""},
          // The marker shell is no interpreter the check knows; not tried,
          // it is taken for one, and the check says so.
          {{"--colour=never", "-q", "--no-trial"}, 1, "sundial-check: warning: COMSPEC names ", ""},
          {{"--bogus", "--version"}, 2, "",
           "sundial-check: unrecognized option '--bogus'\n" + check_hint},
      });
  expect_nothing_touched(
      SUNDIAL_PREVIEW_BINARY,
      {
          {{"-h"}, 0, "Usage: sundial-preview [OPTION]... [FILE]\n", ""},
          {{"--vers", "--bogus"}, 0, "sundial-preview (SUNDIAL) ", ""},
          {{"--colour=never"}, 0, "OLD SCREEN\n", ""},
          {{"--c"}, 2, "",
           "sundial-preview: option '--c' is ambiguous; possibilities: '--color' '--colour'"
           " '--calls'\n" + preview_hint},
          {{"--bogus", "--version"}, 2, "",
           "sundial-preview: unrecognized option '--bogus'\n" + preview_hint},
      });
}

TEST_F(OptionRun, CheckFromAnotherDirectoryAndQuietly) {
  const fs::path elsewhere = scratch_ / "elsewhere";
  fs::create_directory(elsewhere);
  const auto from_here = run_program_split(CHECK_BINARY, {"--at=09:30"}, work_dir_, env_);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-C", work_dir_.string(), "--at=09:30"},
        std::vector<std::string>{"--directory=" + work_dir_.string(), "--at=09:30"}}) {
    const auto from_elsewhere = run_program_split(CHECK_BINARY, args, elsewhere, env_);
    EXPECT_EQ(from_elsewhere.exit_status, 0) << from_elsewhere.standard_error;
    EXPECT_EQ(from_elsewhere.standard_output, from_here.standard_output);
  }
  // A drive named relative to the directory: as a run started there sees it.
  auto relative = env_;
  relative["DOS_DRIVE_C"] = fs::relative(drive_c_, work_dir_).string();
  const fs::path deeper = elsewhere / "deeper";
  fs::create_directory(deeper);
  const auto with_relative_drive =
      run_program_split(CHECK_BINARY, {"-C", work_dir_.string(), "--at=09:30"}, deeper, relative);
  EXPECT_EQ(with_relative_drive.exit_status, 0) << with_relative_drive.standard_output;
  const auto missing =
      run_program_split(CHECK_BINARY, {"-C", (scratch_ / "nowhere").string()}, elsewhere, env_);
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.standard_error, "sundial-check: cannot change to directory '" +
                                        (scratch_ / "nowhere").string() + "': not found\n");
  const auto file = run_program_split(CHECK_BINARY, {"-C", (work_dir_ / "SUNDIAL.CFG").string()},
                                      elsewhere, env_);
  EXPECT_EQ(file.exit_status, 2);
  EXPECT_EQ(file.standard_error, "sundial-check: cannot change to directory '" +
                                     (work_dir_ / "SUNDIAL.CFG").string() +
                                     "': not a directory\n");

  EXPECT_EQ(run(CHECK_BINARY, {"-q"}).standard_output, "");
  settings_[kNight] = "Hello, night owl";
  write_settings();
  const auto quiet = run(CHECK_BINARY, {"-q", "--at=09:30"});
  EXPECT_EQ(quiet.exit_status, 53);  // the shifted template's name "15" names no file
  EXPECT_TRUE(quiet.standard_output.starts_with("SUNDIAL.CFG:7: warning: a comma ends value 7"))
      << quiet.standard_output;
  EXPECT_EQ(quiet.standard_output.find("read as sundial reads it"), std::string::npos);
  EXPECT_EQ(quiet.standard_output.find(": note: "), std::string::npos);
}

// On a terminal (script(1) gives one, for at most 30 seconds) the tools
// colour by default, unless TERM is dumb or NO_COLOR is set; --color=always
// wins. The check used to colour for TERM=dumb.
TEST_F(OptionRun, ColourOnATerminalFollowsTermAndNoColor) {
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "script(1) is not installed";
  settings_[kNight] = "Hello, night owl";
  write_settings();
  write_file(display_dir_ / "WELCOME.SCR", "@X0AGREEN\r\n");
  struct Case {
    std::string term, no_color, option;
    bool coloured;
  };
  const Case cases[] = {
      {"xterm", "", "", true},         {"dumb", "", "", false},
      {"xterm", "1", "", false},       {"xterm", "", "--color=never", false},
      {"dumb", "1", "--colour=always", true},
  };
  for (const char* program : {CHECK_BINARY, SUNDIAL_PREVIEW_BINARY}) {
    for (const Case& c : cases) {
      auto env = env_;
      env["TERM"] = c.term;
      if (!c.no_color.empty()) env["NO_COLOR"] = c.no_color;
      const std::string command = std::string(program) + " --at=09:30 " + c.option;
      const std::string preview_command =
          std::string(program) + " " + c.option + " " + (display_dir_ / "WELCOME.SCR").string();
      const auto shown = run_program_split(
          "/usr/bin/timeout",
          {"30", "/usr/bin/script", "-qec",
           program == std::string(CHECK_BINARY) ? command : preview_command, "/dev/null"},
          work_dir_, env);
      EXPECT_EQ(shown.standard_output.find("\x1b[") != std::string::npos, c.coloured)
          << program << " TERM=" << c.term << " NO_COLOR=" << c.no_color << " " << c.option
          << shown.standard_output << shown.standard_error;
    }
  }
}

TEST_F(OptionRun, PreviewTakesHostPathsAndShowsTheNextScreen) {
  const std::string screen_path = (display_dir_ / "WELCOME.SCR").string();
  for (const std::string& name : {screen_path, std::string("C:\\NORVEL\\DISPLAY\\WELCOME.SCR")}) {
    const auto shown = run(SUNDIAL_PREVIEW_BINARY, {"--color=never", name});
    EXPECT_EQ(shown.exit_status, 0) << name << shown.standard_error;
    EXPECT_EQ(shown.standard_output, "OLD SCREEN\n") << name;
  }
  const auto missing = run(SUNDIAL_PREVIEW_BINARY, {(scratch_ / "NOSUCH.SCR").string()});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.standard_error,
            "sundial-preview: " + (scratch_ / "NOSUCH.SCR").string() + ": file not found (error 53)\n");

  env_["COMSPEC"] = DOSCMD_BINARY;
  const auto before = snapshot(scratch_.path());
  const auto evening = run(SUNDIAL_PREVIEW_BINARY, {"--next", "--at=19:00", "--color=never"});
  EXPECT_EQ(evening.exit_status, 0) << evening.standard_error;
  EXPECT_EQ(evening.standard_output,
            "WELCOME TO NORVEL\nGood evening, Robin ,you are caller number 1234\n \n[PAUSE]\n");
  EXPECT_EQ(snapshot(scratch_.path()), before);
  EXPECT_FALSE(fs::exists(host_file("marker-shell.started")));
}

// Deliberate change: started with its standard streams closed, a program
// used to give the first file it opened descriptor 0, 1 or 2, and a failed
// run wrote its report into the screen. Every greeting too long for the
// line makes the run fail after the copy, at any hour.
TEST_F(OptionRun, ClosedStandardStreamsTakeNoFile) {
  for (int band = kMorning; band <= kNight; ++band) settings_[band] = std::string(32700, 'g');
  write_settings();
  const std::string closed = " <&- >&- 2>&-";
  const auto ran = run_program_split(
      "/bin/sh", {"-c", "exec " + std::string(SUNDIAL_BINARY) + closed}, work_dir_, env_);
  EXPECT_EQ(ran.exit_status, 15);
  EXPECT_EQ(read_file(display_dir_ / "WELCOME.SCR"), "WELCOME TO NORVEL\r\n");
}

}  // namespace
}  // namespace e2e
