/*
 * Checks convert_display_codes by turning its cells back into readable strings. shown() converts
 * bytes with the default sample values and runs_of() writes each row with its colours in brackets,
 * so an expected screen is a short list of strings. A table covers the codes, and separate tests
 * cover wrapping and other sample values.
 */
#include "preview/screen_model.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace sundial::preview {
namespace {

// Each row as its runs, "[AA]text" with AA the colours of the run.
std::vector<std::string> runs_of(const Screen& screen) {
  std::vector<std::string> rows;
  for (const Row& row : screen.rows) {
    std::string text;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // A new run starts at the first cell and wherever the colours change, so a code that sets
      // the same colours again leaves no trace. A row without cells stays an empty string.
      if (i == 0 || row[i].attribute != row[i - 1].attribute) {
        char code[8];
        std::snprintf(code, sizeof code, "[%02X]", row[i].attribute);
        text += code;
      }
      text += static_cast<char>(row[i].character);
    }
    rows.push_back(text);
  }
  return rows;
}

std::vector<std::string> shown(std::string_view bytes) {
  return runs_of(convert_display_codes(bytes, SampleValues{}));
}

struct CodeCase {
  std::string_view name;
  std::string_view bytes;
  std::vector<std::string> rows;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class DisplayCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(DisplayCodeTest, ShowsTheScreenAsTheHostDoes) {
  EXPECT_EQ(shown(GetParam().bytes), GetParam().rows);
}

// Where a letter follows \x1a the literal is split, because the hexadecimal escape would take the
// C or A as a further digit. In EndMarkInsideACode the mark cuts the file first, so the incomplete
// @X0 is shown as text.
const CodeCase kCodeCases[] = {
    {"StartsLightGreyOnBlack", "Hi", {"[07]Hi"}},
    {"ColourCodeIsBackgroundThenForeground", "@X1EHi", {"[1E]Hi"}},
    {"HexDigitsInEitherCase", "@X0aHi@Xf1!", {"[0A]Hi[F1]!"}},
    {"ColoursLastAcrossLines", "@X0AOne\r\nTwo", {"[0A]One", "[0A]Two"}},
    {"TheGreetingLine",
     "@X0AGood morning, @X0F@FIRST@@X0A ,you are caller number@X0F @SYSTEMCALLS@",
     {"[0A]Good morning, [0F]Robin[0A] ,you are caller number[0F] 1234"}},
    {"PauseMarkInItsOwnColours", "@X0E@PAUSE@after", {"[70][PAUSE][0E]after"}},
    {"LowerCaseXIsText", "@x0AHi", {"[07]@x0AHi"}},
    {"IncompleteCodesStandAsTheyAre", "@X0 @XG1 @X1", {"[07]@X0 @XG1 @X1"}},
    {"OtherAtSequencesStandAsTheyAre", "@USER@ @first@ @", {"[07]@USER@ @first@ @"}},
    {"AtBeforeACodeIsText", "@@X0AHi", {"[07]@[0A]Hi"}},
    {"CrLfEndsALine", "A\r\nB", {"[07]A", "[07]B"}},
    {"FinalCrLfStartsNoRow", "A\r\n", {"[07]A"}},
    {"EmptyLinesAreRows", "\r\n\r\nA", {"", "", "[07]A"}},
    {"LoneCrAndLfAreCharacters", "A\nB\rC", {"[07]A\nB\rC"}},
    {"FirstEndMarkEndsTheFile", "A\r\nB\x1a" "C\r\nD\x1a", {"[07]A", "[07]B"}},
    {"EndMarkInsideACode", "@X0\x1a" "A", {"[07]@X0"}},
    {"EmptyFile", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Codes, DisplayCodeTest, ::testing::ValuesIn(kCodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenWrapTest, LinesWrapAtEightyColumns) {
  const std::string x80(80, 'x');
  EXPECT_EQ(shown(x80 + "y"), (std::vector<std::string>{"[07]" + x80, "[07]y"}));
  // A line of exactly 80 is one row: its line end starts no empty one.
  EXPECT_EQ(shown(x80 + "\r\ny"), (std::vector<std::string>{"[07]" + x80, "[07]y"}));
  // The first line end closes the full row; the second finds none open and adds an empty one.
  EXPECT_EQ(shown(x80 + "\r\n\r\ny"), (std::vector<std::string>{"[07]" + x80, "", "[07]y"}));
  // Codes take no room on the screen.
  EXPECT_EQ(shown("@X0A" + std::string(79, 'x') + "@X0Fy"),
            (std::vector<std::string>{"[0A]" + std::string(79, 'x') + "[0F]y"}));
}

TEST(ScreenWrapTest, MacroValuesWrapLikeText) {
  SampleValues samples;
  samples.first_name = "Alexandra";
  // 76 dots leave 4 columns: "Alex" fills them and "andra" starts the next row in the same
  // colours.
  const Screen screen = convert_display_codes(std::string(76, '.') + "@FIRST@", samples);
  EXPECT_EQ(runs_of(screen), (std::vector<std::string>{"[07]" + std::string(76, '.') + "Alex",
                                                       "[07]andra"}));
}

TEST(ScreenModelTest, SampleValuesFillTheMacros) {
  const SampleValues samples{"Zoe", "7"};
  EXPECT_EQ(runs_of(convert_display_codes("@FIRST@/@SYSTEMCALLS@", samples)),
            (std::vector<std::string>{"[07]Zoe/7"}));
}

}  // namespace
}  // namespace sundial::preview
