#include "preview/next_screen.h"

#include <gtest/gtest.h>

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
  run_builder(ran);
  EXPECT_EQ(next.bytes, ran.contents(kScreen));
  EXPECT_EQ(next.note.empty(), !GetParam().template_bytes.empty());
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

// A run that ends before the three lines are written makes no screen to
// show: the error it ends with is raised.
TEST(NextScreenRefusals, TheRunsOwnErrorIsRaised) {
  struct Case {
    std::size_t line;
    std::string value;
    int error;
  };
  const Case cases[] = {
      {9, "*.SCR", 64},
      {9, "NUL", 54},
      {3, std::string(32700, 'g'), 15},
  };
  for (const Case& c : cases) {
    NextCase host{"refused", "T\r\n", {9, 30, 0, 0}};
    host.lines[c.line] = c.value;
    FakePlatform platform = host_of(host);
    const ScreenSettings settings = settings_as_the_run_reads(platform);
    EXPECT_EQ(error_of([&] { next_screen(platform, settings, std::nullopt); }), c.error)
        << c.value.substr(0, 10);
  }
}

}  // namespace
}  // namespace sundial::preview
