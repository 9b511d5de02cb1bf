#include "preview/preview_options.h"

#include <gtest/gtest.h>

namespace sundial::preview {
namespace {

ParsedOptions parse(std::vector<std::string> arguments) { return parse_options(arguments); }

TEST(PreviewOptionsTest, ValuesInBothSpellings) {
  for (const auto& arguments :
       {std::vector<std::string>{"--first", "Zoë", "--calls", "77", "--html", "a.html", "--png",
                                 "b.png", "--color", "S.SCR"},
        std::vector<std::string>{"--first=Zoë", "--calls=77", "--html=a.html", "--png=b.png",
                                 "--color=always", "S.SCR"}}) {
    const ParsedOptions parsed = parse(arguments);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.samples.first_name, "Zo\x89");
    EXPECT_EQ(parsed.options.samples.system_calls, "77");
    EXPECT_EQ(parsed.options.html_file, "a.html");
    EXPECT_EQ(parsed.options.png_file, "b.png");
    EXPECT_EQ(parsed.options.colour, ColourWhen::kAlways);
    EXPECT_EQ(parsed.options.screen_file, "S.SCR");
  }
}

TEST(PreviewOptionsTest, DefaultsWithoutOptions) {
  const ParsedOptions parsed = parse({});
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.colour, ColourWhen::kAuto);
  EXPECT_EQ(parsed.options.samples.first_name, "Robin");
  EXPECT_EQ(parsed.options.samples.system_calls, "1234");
  EXPECT_FALSE(parsed.options.screen_file);
}

TEST(PreviewOptionsTest, DoubleDashBeforeAFileThatLooksLikeAnOption) {
  const ParsedOptions parsed = parse({"--", "--help"});
  EXPECT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.options.help);
  EXPECT_EQ(parsed.options.screen_file, "--help");
  EXPECT_EQ(parse({"-"}).options.screen_file, "-");
}

struct BadCase {
  std::vector<std::string> arguments;
  std::string error;
};

TEST(PreviewOptionsTest, BadCommandLinesSayWhatIsWrong) {
  const BadCase cases[] = {
      {{"--frist=Ann"}, "unknown option '--frist'"},
      {{"-x"}, "unknown option '-x'"},
      {{"A.SCR", "--help=yes"}, "option '--help' takes no argument"},
      {{"--html"}, "option '--html' needs an argument"},
      {{"--color=sometimes"}, "invalid argument 'sometimes' for '--color' (auto, always or never)"},
      {{"--calls", "12a"}, "invalid argument '12a' for '--calls' (a number of up to 9 digits)"},
      {{"--calls="}, "invalid argument '' for '--calls' (a number of up to 9 digits)"},
      {{"--calls=1234567890"},
       "invalid argument '1234567890' for '--calls' (a number of up to 9 digits)"},
      {{"--first="}, "'--first' takes a name of 1 to 32 characters"},
      {{"--first", std::string(33, 'a')}, "'--first' takes a name of 1 to 32 characters"},
      {{"A.SCR", "B.SCR"}, "one FILE at most (also given: 'B.SCR')"},
  };
  for (const BadCase& c : cases) EXPECT_EQ(parse(c.arguments).error, c.error);
}

TEST(PreviewOptionsTest, ColourWhenAsGnuToolsHaveIt) {
  struct Case {
    ColourWhen when;
    bool terminal;
    std::string_view term;
    bool colour;
  };
  const Case cases[] = {
      {ColourWhen::kAuto, true, "xterm", true},   {ColourWhen::kAuto, true, "", true},
      {ColourWhen::kAuto, true, "dumb", false},   {ColourWhen::kAuto, false, "xterm", false},
      {ColourWhen::kAlways, false, "dumb", true}, {ColourWhen::kNever, true, "xterm", false},
  };
  for (const Case& c : cases) EXPECT_EQ(use_colour(c.when, c.terminal, c.term), c.colour);
  EXPECT_EQ(parse({"--color=never"}).options.colour, ColourWhen::kNever);
  EXPECT_EQ(parse({"--color=auto"}).options.colour, ColourWhen::kAuto);
}

}  // namespace
}  // namespace sundial::preview
