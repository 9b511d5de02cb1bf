/*
 * Checks what parse_options makes of a command line: the values it stores, the defaults it keeps
 * and the one-line error it reports. Each test passes arguments to it, mostly through the parse
 * helper, and compares fields of the returned ParsedOptions. Arguments are read from left to right
 * and several tests depend on that order: --version takes effect where it stands, while an error
 * met before it remains. The colour test also gives use_colour chosen surroundings.
 */
#include "preview/preview_options.h"

#include <gtest/gtest.h>

namespace sundial::preview {
namespace {

// The vector lives until parse_options returns, and the result holds its own strings, so tests may
// keep it. The second parameter stays at its platform default here.
ParsedOptions parse(std::vector<std::string> arguments) { return parse_options(arguments); }

TEST(PreviewOptionsTest, ValuesInBothSpellings) {
  // Bare --color takes no value from the next argument, so S.SCR stays the file and the colour
  // becomes always. The other four options do take theirs from it.
  for (const auto& arguments :
       {std::vector<std::string>{"--first", "Zoë", "--calls", "77", "--html", "a.html", "--png",
                                 "b.png", "--color", "S.SCR"},
        std::vector<std::string>{"--first=Zoë", "--calls=77", "--html=a.html", "--png=b.png",
                                 "--color=always", "S.SCR"}}) {
    const ParsedOptions parsed = parse(arguments);
    EXPECT_EQ(parsed.error, "");
    // The name arrives as UTF-8 and is stored in code page 437: the two bytes of ë become the
    // single byte 0x89.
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
  // A lone dash is a file name, not an option without a letter.
  EXPECT_EQ(parse({"-"}).options.screen_file, "-");
}

struct BadCase {
  std::vector<std::string> arguments;
  std::string error;
};

TEST(PreviewOptionsTest, BadCommandLinesSayWhatIsWrong) {
  // Messages repeat the option as it was spelled, --color or --colour. The long values sit just
  // past their limits: ten digits against nine, 33 letters against 32.
  const BadCase cases[] = {
      {{"--frist=Ann"}, "unrecognized option '--frist=Ann'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"A.SCR", "--help=yes"}, "option '--help' doesn't allow an argument"},
      {{"--html"}, "option '--html' requires an argument"},
      {{"--colour=sometimes"},
       "invalid argument 'sometimes' for '--colour' (auto, always or never)"},
      {{"--at=07:00"}, "'--at' goes with '--next'"},
      {{"--next", "--at=7"}, "invalid time '7' for '--at' (HH:MM[:SS])"},
      {{"--next", "A.SCR"}, "'--next' shows the screen SUNDIAL.CFG names, so takes no FILE"},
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
    ColourPlace place;
    bool colour;
  };
  // Auto gives colour only when the first member of the place is true, the terminal isn't "dumb"
  // and no_color is empty; an empty terminal name is no obstacle. Always and never override all
  // three.
  const Case cases[] = {
      {ColourWhen::kAuto, {true, "xterm", ""}, true},
      {ColourWhen::kAuto, {true, "", ""}, true},
      {ColourWhen::kAuto, {true, "dumb", ""}, false},
      {ColourWhen::kAuto, {false, "xterm", ""}, false},
      {ColourWhen::kAuto, {true, "xterm", "1"}, false},
      {ColourWhen::kAlways, {false, "dumb", "1"}, true},
      {ColourWhen::kNever, {true, "xterm", ""}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(use_colour(c.when, c.place), c.colour) << c.place.term << "/" << c.place.no_color;
  EXPECT_EQ(parse({"--color=never"}).options.colour, ColourWhen::kNever);
  EXPECT_EQ(parse({"--color=auto"}).options.colour, ColourWhen::kAuto);
  EXPECT_EQ(parse({"--colour"}).options.colour, ColourWhen::kAlways);
}

TEST(PreviewOptionsTest, NextScreenAtAGivenTime) {
  const ParsedOptions parsed = parse({"--next", "--at", "17:30"});
  EXPECT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.options.next);
  ASSERT_TRUE(parsed.options.at);
  EXPECT_EQ(parsed.options.at->hour, 17);
  EXPECT_EQ(parsed.options.at->minute, 30);
  EXPECT_FALSE(parse({"--next"}).options.at);
}

TEST(PreviewOptionsTest, HelpAndVersionActWhereTheyStand) {
  EXPECT_TRUE(parse({"-h"}).options.help);
  // The abbreviation --vers is accepted, and it ends the reading before --bogus can become an
  // error. In the last line the unknown option comes first and wins.
  EXPECT_TRUE(parse({"--vers", "--bogus"}).options.version);
  EXPECT_EQ(parse({"--version", "A.SCR", "B.SCR"}).error, "");
  EXPECT_NE(parse({"--bogus", "--version"}).error, "");
}

// On Windows "/?" asks for help wherever it stands; elsewhere, and after
// "--", it is the name of a file.
TEST(PreviewOptionsTest, SlashQuestionMarkAsksForHelpOnWindows) {
  const std::vector<std::string> alone = {"/?"};
  const std::vector<std::string> after_bad_colour = {"--color=maybe", "/?"};
  const std::vector<std::string> after_dashes = {"--", "/?"};
  EXPECT_TRUE(parse_options(alone, true).options.help);
  // Unlike --version after --bogus, "/?" is found even behind an argument that is itself in error.
  EXPECT_TRUE(parse_options(after_bad_colour, true).options.help);
  EXPECT_FALSE(parse_options(alone, false).options.help);
  EXPECT_EQ(parse_options(alone, false).options.screen_file, "/?");
  EXPECT_EQ(parse_options(after_dashes, true).options.screen_file, "/?");
}

}  // namespace
}  // namespace sundial::preview
