// The one model of the run, held on hosts drawn from fixed seeds: what
// sundial-check foresees and what `sundial-preview --next` shows are what
// the run then does on a copy of the same host. Both sides run on the
// in-memory platform, so this holds the copy-on-write view to the
// platform beneath it; the end-to-end search holds the view to the real
// systems.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "builder/program_flow.h"
#include "builder/worked_host.h"
#include "check/check_report.h"
#include "platform/dos_names.h"
#include "preview/next_screen.h"
#include "preview/screen_source.h"

namespace sundial {
namespace {

using worked_host::kScreen;

using Arrange = std::function<void(FakePlatform&)>;

// One aspect of the host and the states it can take. The first choice must be the good host's,
// because draw favours index 0 and leaves it out of the description.
struct Dimension {
  const char* name;
  std::vector<std::pair<const char*, Arrange>> choices;
};

void nothing(FakePlatform&) {}

// The table is applied from top to bottom on one platform, so a later entry sees what the earlier
// ones did and must cope with it. Adding, removing or moving an entry changes which hosts the
// fixed seeds draw.
const std::vector<Dimension>& dimensions() {
  static const std::vector<Dimension> all = {
      // First, as the names of the others are the working directory's.
      {"working directory",
       {{"C:\\WORK", nothing},
        {"D:\\WORK",
         [](FakePlatform& p) {
           p.add_drive('D');
           p.add_directory("D:\\WORK");
           // Both files are read from C:\WORK here, so the copies have to be made before the
           // originals are removed.
           p.add_file("D:\\WORK\\SUNDIAL.CFG", p.contents("C:\\WORK\\SUNDIAL.CFG"));
           p.add_file("D:\\WORK\\WELCOME.TPL", p.contents("C:\\WORK\\WELCOME.TPL"));
           p.remove("C:\\WORK\\SUNDIAL.CFG");
           p.remove("C:\\WORK\\WELCOME.TPL");
           p.set_current_directory("D:\\WORK");
         }}}},
      {"template",
       {{"there", nothing},
        {"missing", [](FakePlatform& p) { p.remove("WELCOME.TPL"); }},
        {"directory",
         [](FakePlatform& p) {
           // The file goes first so that a directory can take its name.
           p.remove("WELCOME.TPL");
           p.add_directory("WELCOME.TPL");
         }},
        {"read-only", [](FakePlatform& p) { p.add_file("WELCOME.TPL", "T\r\n", attr::kReadOnly); }},
        {"end mark", [](FakePlatform& p) { p.add_file("WELCOME.TPL", "T\r\n\x1a" "after"); }},
        {"empty", [](FakePlatform& p) { p.add_file("WELCOME.TPL", ""); }}}},
      {"screen",
       {{"there", nothing},
        {"missing", [](FakePlatform& p) { p.remove(kScreen); }},
        {"read-only", [](FakePlatform& p) { p.add_file(kScreen, "old\r\n", attr::kReadOnly); }},
        {"hidden", [](FakePlatform& p) { p.add_file(kScreen, "old\r\n", attr::kHidden); }},
        {"directory",
         [](FakePlatform& p) {
           p.remove(kScreen);
           p.add_directory(kScreen);
         }}}},
      {"copy in the working directory",
       {{"none", nothing},
        {"stale", [](FakePlatform& p) { p.add_file("WELCOME.SCR", "stale\r\n"); }},
        {"read-only", [](FakePlatform& p) { p.add_file("WELCOME.SCR", "stale", attr::kReadOnly); }},
        {"directory", [](FakePlatform& p) { p.add_directory("WELCOME.SCR"); }}}},
      {"KILLOLD.BAT",
       {{"none", nothing},
        {"left", [](FakePlatform& p) { p.add_file("KILLOLD.BAT", "DEL X\r\n"); }},
        {"hidden", [](FakePlatform& p) { p.add_file("KILLOLD.BAT", "DEL X\r\n", attr::kHidden); }},
        {"read-only",
         [](FakePlatform& p) { p.add_file("KILLOLD.BAT", "DEL X\r\n", attr::kReadOnly); }},
        {"directory", [](FakePlatform& p) { p.add_directory("KILLOLD.BAT"); }}}},
      {"MAKENEW.BAT",
       {{"none", nothing},
        {"left", [](FakePlatform& p) { p.add_file("MAKENEW.BAT", "DEL X\r\n"); }},
        {"read-only",
         [](FakePlatform& p) { p.add_file("MAKENEW.BAT", "REM\r\n", attr::kReadOnly); }},
        {"directory", [](FakePlatform& p) { p.add_directory("MAKENEW.BAT"); }}}},
      {"COMSPEC",
       {{"doscmd", nothing},
        {"missing", [](FakePlatform& p) { p.set_environment({"COMSPEC=C:\\DOS\\NONE"}); }},
        {"unset", [](FakePlatform& p) { p.set_environment({"PATH=C:\\DOS"}); }},
        {"in a missing directory",
         [](FakePlatform& p) { p.set_environment({"COMSPEC=C:\\NONE\\DOSCMD"}); }},
        {"a directory", [](FakePlatform& p) { p.set_environment({"COMSPEC=C:\\DOS"}); }},
        {"a Unix shell",
         [](FakePlatform& p) { p.set_program_kind("C:\\DOS\\DOSCMD", ProgramKind::kUnixShell); }},
        {"one of SUNDIAL's programs",
         [](FakePlatform& p) { p.set_program_kind("C:\\DOS\\DOSCMD", ProgramKind::kOwnTool); }},
        {"cmd.exe",
         [](FakePlatform& p) { p.set_program_kind("C:\\DOS\\DOSCMD", ProgramKind::kWindowsCmd); }},
        {"unknown",
         [](FakePlatform& p) { p.set_program_kind("C:\\DOS\\DOSCMD", ProgramKind::kUnknown); }}}},
      {"display directory",
       {{"there", nothing},
        {"missing",
         [](FakePlatform& p) {
           // The screen may already be gone here, or be a directory, depending on what the screen
           // entry above chose.
           p.remove(kScreen);
           p.remove("C:\\NORVEL\\DISPLAY");
         }},
        {"a file",
         [](FakePlatform& p) {
           p.remove(kScreen);
           p.remove("C:\\NORVEL\\DISPLAY");
           p.add_file("C:\\NORVEL\\DISPLAY", "x");
         }},
        {"another screen", [](FakePlatform& p) { p.add_file("C:\\NORVEL\\DISPLAY\\B.SCR", "b"); }}}},
      {"settings",
       {{"worked", nothing},
        {"comma in a greeting",
         [](FakePlatform& p) {
           // The comma ends the greeting early, so "you" is read as value 5 and every later line
           // moves up by one: 15 becomes value 10, the screen's name, WELCOME.SCR becomes value
           // 11, the template's, and WELCOME.TPL is left unread.
           p.add_file("SUNDIAL.CFG", "a\r\nb\r\n0\r\nHi, you\r\nA\r\nE\r\nN\r\n10\r\n15\r\n"
                                     "WELCOME.SCR\r\nWELCOME.TPL\r\n");
         }},
        {"ten values",
         [](FakePlatform& p) {
           // The file ends after value 10, so the read of value 11, the template's name, finds
           // nothing left.
           p.add_file("SUNDIAL.CFG", "a\r\nb\r\n0\r\nM\r\nA\r\nE\r\nN\r\n10\r\n15\r\nWELCOME.SCR\r\n");
         }},
        {"wildcard screen",
         [](FakePlatform& p) {
           p.add_file("SUNDIAL.CFG",
                      "a\r\nb\r\n0\r\nM\r\nA\r\nE\r\nN\r\n10\r\n15\r\nW*.SCR\r\nWELCOME.TPL\r\n");
         }},
        {"device template",
         [](FakePlatform& p) {
           p.add_file("SUNDIAL.CFG",
                      "a\r\nb\r\n0\r\nM\r\nA\r\nE\r\nN\r\n10\r\n15\r\nWELCOME.SCR\r\nNUL\r\n");
         }},
        {"template in another directory",
         [](FakePlatform& p) {
           // The settings name a template by its full path, one that the template entry above has
           // not touched.
           p.add_directory("C:\\TPL");
           p.add_file("C:\\TPL\\MAIN.TPL", "main\r\n");
           p.add_file("SUNDIAL.CFG", "a\r\nb\r\n0\r\nM\r\nA\r\nE\r\nN\r\n10\r\n15\r\nWELCOME.SCR\r\n"
                                     "C:\\TPL\\MAIN.TPL\r\n");
         }}}},
  };
  return all;
}

// A recipe rather than a platform, with one arrangement for each dimension in table order, so that
// the same host can be built afresh as often as needed.
struct DrawnHost {
  std::string description;
  std::vector<Arrange> arrangements;
  TimeOfDay time;
};

// The same seed gives the same host with any standard library, since the output of mt19937 is
// fixed by the standard and the remainder is taken directly instead of through a distribution.
// About one draw in three picks among all choices, the first included: with the six template
// choices, the good one comes up in 2/3 + 1/3 * 1/6 = 13/18 of the hosts, about 72 percent.
DrawnHost draw(std::uint32_t seed) {
  std::mt19937 random(seed);
  DrawnHost host;
  for (const Dimension& dimension : dimensions()) {
    // The first choice, the good host's, most often.
    const std::size_t pick = random() % 3 == 0 ? random() % dimension.choices.size() : 0;
    // Only departures from the good host are named, so an empty description means that every
    // dimension took its first choice.
    if (pick != 0)
      host.description += std::string(dimension.name) + "=" + dimension.choices[pick].first + "; ";
    host.arrangements.push_back(dimension.choices[pick].second);
  }
  // The braces evaluate from left to right, so the hour always takes the earlier number and the
  // minute the next one.
  host.time = {static_cast<int>(random() % 24), static_cast<int>(random() % 60), 0, 0};
  return host;
}

// Builds a new platform on each call. The worked host has to be laid out first, because the
// arrangements remove or replace files in it.
FakePlatform host_of(const DrawnHost& drawn) {
  FakePlatform platform;
  worked_host::lay_out(platform, worked_host::settings_text(worked_host::kWorkedLines));
  for (const Arrange& arrange : drawn.arrangements) arrange(platform);
  platform.set_time(drawn.time);
  return platform;
}

// A run that completes is foreseen as 0 with no findings, or 1 with
// warnings only.
bool foresees(int checked, int ran) { return checked == ran || (ran == 0 && checked == 1); }

// Each seed's host is built three times, for the run, the check and the preview, so that none of
// them sees what another changed. The platform of the run is kept as the record of what really
// happened, and the other two are compared with it.
TEST(TriedRun, TheCheckAndThePreviewForeseeTheRunOnDrawnHosts) {
  constexpr std::uint32_t kFirstSeed = 20261226;
  // Seeds are consecutive from a fixed start, so a failure can be repeated from the seed in its
  // message.
  constexpr int kHosts = 400;
  int stopped_or_failed = 0;
  for (std::uint32_t seed = kFirstSeed; seed < kFirstSeed + kHosts; ++seed) {
    const DrawnHost drawn = draw(seed);
    const std::string where = "seed " + std::to_string(seed) + ": " + drawn.description;

    FakePlatform ran = host_of(drawn);
    const int run_status = run_builder(ran);
    // A nonzero status counts as 1. The last expectation needs more than 400 / 4 = 100 of them, so
    // at least 101 hosts must end badly.
    stopped_or_failed += run_status != 0;

    FakePlatform checked = host_of(drawn);
    const int check_status = check_host(checked, {std::nullopt, HostRules{}}).exit_status();
    EXPECT_TRUE(foresees(check_status, run_status))
        << where << "check " << check_status << ", run " << run_status;

    FakePlatform previewed = host_of(drawn);
    ScreenSettings settings;
    try {
      settings = preview::settings_as_the_run_reads(previewed);
    } catch (const RunError&) {
      continue;  // the preview has no screen to name; the check has told
    }
    const preview::NextScreen next = preview::next_screen(previewed, settings, std::nullopt);
    // The preview's status must equal the run's exactly; the allowance for a check that ends with
    // 1 on warnings does not apply here.
    EXPECT_EQ(next.status, run_status) << where;
    const std::string name(without_trailing_blanks(next.name));
    // A directory under the screen's name counts as no screen. The attributes are asked for only
    // once the name is known to exist.
    EXPECT_EQ(next.exists, ran.exists(name) && !(ran.file_attributes(name).value & attr::kDirectory))
        << where;
    // The bytes are compared even when the run failed, as a screen may still stand under that
    // name.
    if (next.exists) {
      EXPECT_EQ(next.bytes, ran.contents(name)) << where;
    }
  }
  // The drawn hosts reach the run's failures, not only good runs.
  EXPECT_GT(stopped_or_failed, kHosts / 4);
}

}  // namespace
}  // namespace sundial
