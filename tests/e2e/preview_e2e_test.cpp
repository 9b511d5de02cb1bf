// End-to-end runs of sundial-preview on a scratch host: drive C: with the
// display directory, a working directory with SUNDIAL.CFG, and sundial
// itself making the screen that the preview then shows.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "scratch.h"
#include "scratch_host.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;

constexpr bool kPreviewMakesPictures = PREVIEW_MAKES_PICTURES;

const std::string kTemplate = "@X0F\xc9\xcd\xcd\xbb NORVEL\r\n\x1a";

class PreviewRun : public ::testing::Test, public ScratchHost {
 public:
  PreviewRun() {
    write_settings();
    write_file(work_dir_ / "WELCOME.TPL", kTemplate);
  }

  SplitRunResult preview(const std::vector<std::string>& args) {
    // Bounded: an output that is a fifo must not keep it waiting.
    return run_program_split(SUNDIAL_PREVIEW_BINARY, args, work_dir_, env_,
                             std::chrono::seconds(30));
  }
};

// The screen that sundial rebuilt at 09:30, with doscmd as the
// interpreter: the clock is stopped with libfaketime, so without it these
// tests are skipped, here in SetUp, before their bodies start.
class PreviewAfterRun : public PreviewRun {
 protected:
  void SetUp() override {
    if (!faketime_installed()) GTEST_SKIP() << "libfaketime is not installed";
    auto env = env_;
    preload_faketime(env);
    env["FAKETIME"] = "@2026-12-22 09:30:00";
    ASSERT_EQ(run_program(SUNDIAL_BINARY, {}, work_dir_, env).exit_status, 0);
  }
};

const std::string kMorningScreen =
    "╔══╗ NORVEL\nGood morning, Robin ,you are caller number 1234\n \n[PAUSE]\n";

TEST_F(PreviewAfterRun, ShowsTheScreenThatSundialRebuilt) {
  const auto shown = preview({});
  EXPECT_EQ(shown.exit_status, 0);
  EXPECT_EQ(shown.standard_output, kMorningScreen);
  EXPECT_EQ(shown.standard_error, "");

  const auto coloured = preview({"--color=always", "--first", "Zoë", "--calls=42"});
  EXPECT_EQ(coloured.exit_status, 0);
  EXPECT_NE(coloured.standard_output.find("\x1b[0;92;40mGood morning, \x1b[0;97;40mZoë"),
            std::string::npos);
  EXPECT_NE(coloured.standard_output.find(" 42\x1b[0m\n"), std::string::npos);
}

// The page of the screen rebuilt at 09:30.
void expect_morning_page(const std::string& page) {
  EXPECT_NE(page.find("color:#55FF55;background-color:#000000\">Good morning, </span>"),
            std::string::npos);
  EXPECT_NE(page.find("<title>C:\\NORVEL\\DISPLAY\\WELCOME.SCR - sundial-preview</title>"),
            std::string::npos);
}

TEST_F(PreviewAfterRun, WritesThePage) {
  const auto written = preview({"--html", (scratch_ / "screen.html").string()});
  EXPECT_EQ(written.exit_status, 0);
  EXPECT_EQ(written.standard_output, "");
  EXPECT_EQ(written.standard_error, "");
  expect_morning_page(read_file(scratch_ / "screen.html"));
}

// A build without libansilove makes no pictures; its refusal of --png is
// a unit test of the preview.
TEST_F(PreviewAfterRun, WritesThePageAndThePicture) {
  if (!kPreviewMakesPictures) GTEST_SKIP() << "sundial-preview was built without pictures";
  const auto written = preview({"--html", (scratch_ / "screen.html").string(),
                                "--png=" + (scratch_ / "screen.png").string()});
  EXPECT_EQ(written.exit_status, 0);
  EXPECT_EQ(written.standard_output, "");
  EXPECT_EQ(written.standard_error, "");
  expect_morning_page(read_file(scratch_ / "screen.html"));
  const std::string png = read_file(scratch_ / "screen.png");
  ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
  // The header's width and height: 80 columns of 8 pixels, 4 rows of 16.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\0\x40", 8));
}

TEST_F(PreviewRun, AFileNamedThroughTheDrives) {
  write_file(display_dir_ / "OTHER.SCR", "@X0CRed alert\r\n");
  for (const std::string name : {"C:\\NORVEL\\DISPLAY\\OTHER.SCR", "c:/norvel/display/other.scr"}) {
    const auto shown = preview({"--color=never", name});
    EXPECT_EQ(shown.exit_status, 0) << name;
    EXPECT_EQ(shown.standard_output, "Red alert\n") << name;
  }
}

// A FIFO as the screen is refused before anything is read from it: with
// no writer the opening would wait for one, and with a writer that holds
// it open and writes nothing the read would wait or find an empty screen.
TEST_F(PreviewRun, AFifoAsTheScreenIsRefusedWithoutWaiting) {
  const fs::path fifo = display_dir_ / "WELCOME.SCR";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::vector<std::vector<std::string>> namings = {
      {"--color=never"}, {"--color=never", fifo.string()}, {"--color=never", "C:\\NORVEL\\DISPLAY\\WELCOME.SCR"}};
  for (const bool writer : {false, true}) {
    // Both ends in this process: the FIFO has a writer that never writes.
    const int held = writer ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
    for (const auto& args : namings) {
      const std::string what = (writer ? "held open, " : "") + args.back();
      const auto result = run_program_split(SUNDIAL_PREVIEW_BINARY, args, work_dir_, env_,
                                            std::chrono::seconds(20));
      EXPECT_EQ(result.exit_status, 1) << what;
      EXPECT_EQ(result.standard_output, "") << what;
      EXPECT_TRUE(result.standard_error.ends_with(": access denied (error 75)\n"))
          << what << ": " << result.standard_error;
    }
    if (held >= 0) ::close(held);
  }
}

struct FailureCase {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string message;
};

TEST_F(PreviewRun, ClearMessagesAndStatuses) {
  write_file(display_dir_ / "WELCOME.SCR", "Hi\r\n");
  fs::create_directories(scratch_ / "out.html");
  ASSERT_EQ(::mkfifo((scratch_ / "fifo.html").c_str(), 0644), 0);
  const std::string lost = (scratch_ / "no-such-dir" / "out.html").string();
  const FailureCase cases[] = {
      {"unknown option", {"--colr"}, 2,
       "sundial-preview: unrecognized option '--colr'\n"
       "Try 'sundial-preview --help' for more information.\n"},
      {"missing file", {"NOSUCH.SCR"}, 1,
       "sundial-preview: NOSUCH.SCR: file not found (error 53)\n"},
      {"a drive not given", {"Q:\\X.SCR"}, 1,
       "sundial-preview: Q:\\X.SCR: drive Q: not there, set DOS_DRIVE_Q to the directory that "
       "stands for it (error 68)\n"},
      {"output not writable", {"--html", (scratch_ / "out.html").string()}, 1,
       "sundial-preview: " + (scratch_ / "out.html").string() +
           ": cannot write: access denied (error 75)\n"},
      {"output a fifo that nobody reads", {"--html", (scratch_ / "fifo.html").string()}, 1,
       "sundial-preview: " + (scratch_ / "fifo.html").string() +
           ": cannot write: access denied (error 75)\n"},
      {"output in a missing directory", {"--html", lost}, 1,
       "sundial-preview: " + lost + ": cannot write: path not found (error 76)\n"},
  };
  for (const FailureCase& c : cases) {
    const auto result = preview(c.args);
    EXPECT_EQ(result.exit_status, c.status) << c.name;
    EXPECT_EQ(result.standard_error, c.message) << c.name;
    EXPECT_EQ(result.standard_output, "") << c.name;
  }
  fs::remove(display_dir_ / "WELCOME.SCR");
  const auto not_made = preview({});
  EXPECT_EQ(not_made.exit_status, 1);
  EXPECT_EQ(not_made.standard_error,
            "sundial-preview: C:\\NORVEL\\DISPLAY\\WELCOME.SCR: the screen does not exist yet "
            "(no run has made it); --next shows the screen the next run would make\n");
  fs::remove(work_dir_ / "SUNDIAL.CFG");
  const auto no_settings = preview({});
  EXPECT_EQ(no_settings.exit_status, 1);
  EXPECT_EQ(no_settings.standard_error,
            "sundial-preview: SUNDIAL.CFG: not there, so no value could be read (sundial ends "
            "the same way) (error 52)\n");
}

// A device named with a colon at the end is a device to the preview as
// to the run: 54 whichever device it is, and nothing is read from it.
TEST_F(PreviewRun, NextWithADeviceNamedWithAColonIs54) {
  for (const std::string device : {"CON:", "COM1:", "NUL:", "SUB\\aux:"}) {
    settings_[kTemplateFile] = device;
    write_settings();
    const auto result = preview({"--next", "--at=09:30"});
    EXPECT_EQ(result.exit_status, 1) << device;
    EXPECT_NE(result.standard_error.find("ends with status 54"), std::string::npos)
        << device << ": " << result.standard_error;
  }
}

TEST_F(PreviewRun, HelpAndVersion) {
  const auto version = preview({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_TRUE(version.standard_output.starts_with("sundial-preview (SUNDIAL) "))
      << version.standard_output;
  const auto help = preview({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.standard_output.find("--png=OUT"), std::string::npos);
  EXPECT_EQ(help.standard_error, "");
}

// Random bytes are shown, a file of megabytes refused, both at once.
TEST_F(PreviewRun, RandomAndHugeScreensQuickly) {
  std::mt19937 random(22);
  std::string noise(200 * 1024, '\0');
  for (char& b : noise) b = static_cast<char>(random() & 0xFF);
  write_file(display_dir_ / "NOISE.SCR", noise);
  write_file(display_dir_ / "HUGE.SCR", std::string(50 << 20, 'x'));
  const auto started = std::chrono::steady_clock::now();
  const auto shown = preview({"--color=always", "C:\\NORVEL\\DISPLAY\\NOISE.SCR"});
  EXPECT_EQ(shown.exit_status, 0);
  const auto page = preview({"--html", (scratch_ / "noise.html").string(),
                             "C:\\NORVEL\\DISPLAY\\NOISE.SCR"});
  EXPECT_EQ(page.exit_status, 0);
  const auto huge = preview({"C:\\NORVEL\\DISPLAY\\HUGE.SCR"});
  EXPECT_EQ(huge.exit_status, 1);
  EXPECT_EQ(huge.standard_error,
            "sundial-preview: C:\\NORVEL\\DISPLAY\\HUGE.SCR: larger than 256 KiB, not a display "
            "screen\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace e2e
