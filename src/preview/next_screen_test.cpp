#include "preview/next_screen.h"

#include <gtest/gtest.h>

#include <optional>

#include "builder/program_flow.h"
#include "builder/worked_host.h"
#include "preview/screen_source.h"
#include "services/error_of.h"

namespace sundial::preview {
namespace {

using worked_host::kScreen;
using worked_host::kWorkedLines;

struct NextCase {
  const char* name;
  std::string template_bytes;  // none: no template
  TimeOfDay time;
  std::vector<std::string> lines = kWorkedLines;
};

void PrintTo(const NextCase& c, std::ostream* out) { *out << c.name; }

FakePlatform host_of(const NextCase& c) {
  FakePlatform platform;
  worked_host::lay_out(platform, worked_host::settings_text(c.lines));
  if (c.template_bytes.empty()) platform.remove("C:\\WORK\\WELCOME.TPL");
  else platform.add_file("WELCOME.TPL", c.template_bytes);
  platform.set_time(c.time);
  return platform;
}

class NextScreenTest : public ::testing::TestWithParam<NextCase> {};

// What the preview says the run will make is what the run then makes, on
// the same host; and the preview changes nothing there.
TEST_P(NextScreenTest, IsTheScreenTheRunThenMakes) {
  FakePlatform previewed = host_of(GetParam());
  const auto files_before = previewed.all_files();
  const NextScreen next =
      next_screen(previewed, settings_as_the_run_reads(previewed), std::nullopt);
  EXPECT_EQ(previewed.all_files(), files_before);
  for (const std::string& file : files_before)
    EXPECT_EQ(previewed.contents(file), host_of(GetParam()).contents(file)) << file;
  EXPECT_EQ(previewed.count_calls("execute"), 0);
  EXPECT_EQ(next.name, kScreen);

  FakePlatform ran = host_of(GetParam());
  EXPECT_EQ(next.status, run_builder(ran));
  EXPECT_EQ(next.bytes, ran.contents(kScreen));
  EXPECT_EQ(next.message.empty(), !GetParam().template_bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, NextScreenTest,
    ::testing::Values(
        NextCase{"Morning", "Welcome\r\n", {9, 30, 0, 0}},
        NextCase{"Night", "Welcome\r\n", {23, 59, 59, 60}},
        NextCase{"EndMarkAtTheEnd", "Welcome\r\n\x1a", {12, 0, 0, 0}},
        NextCase{"EndMarkWithBytesAfterIt", "Welcome\r\n\x1a" + std::string(40, 'x'),
                 {17, 0, 0, 0}},
        NextCase{"EndMarkFarFromTheEnd", "Welcome\x1a" + std::string(300, 'x'), {4, 0, 0, 0}},
        NextCase{"NoTemplate", "", {9, 30, 0, 0}},
        NextCase{"Colours",
                 "T\r\n",
                 {9, 30, 0, 0},
                 {"a", "b", "0", "Hi", "Hi", "Hi", "Hi", "12", "16", "WELCOME.SCR",
                  "WELCOME.TPL"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that refuses its settings, or stops before it changes anything,
// leaves the screen as it is: that screen is shown, with the run's status.
TEST(NextScreenRefusals, TheOldScreenStaysWithTheRunsStatus) {
  struct Case {
    std::size_t line;
    std::string value;
    int error;
    std::optional<std::string> left;  // none: no screen of that name
  };
  const Case cases[] = {
      {9, "*.SCR", 64, std::nullopt},
      {9, "NUL", 54, std::nullopt},
      {10, "NONE.TPL", 53, worked_host::kOldScreen},
      // The copy is made; the line that does not fit is never written.
      {3, std::string(32700, 'g'), 15, "T\r\n"},
  };
  for (const Case& c : cases) {
    NextCase host{"refused", "T\r\n", {9, 30, 0, 0}};
    host.lines[c.line] = c.value;
    FakePlatform platform = host_of(host);
    const ScreenSettings settings = settings_as_the_run_reads(platform);
    const NextScreen next = next_screen(platform, settings, std::nullopt);
    EXPECT_EQ(next.status, c.error) << c.value.substr(0, 10);
    EXPECT_EQ(next.exists, c.left.has_value()) << c.value.substr(0, 10);
    if (c.left) {
      EXPECT_EQ(next.bytes, *c.left) << c.value.substr(0, 10);
    }
  }
}

}  // namespace
}  // namespace sundial::preview
