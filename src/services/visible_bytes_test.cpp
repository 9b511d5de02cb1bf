#include "services/visible_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace sundial {
namespace {

TEST(VisibleBytes, ShowsWhatATerminalWouldActOnAsHex) {
  using namespace std::string_literals;
  EXPECT_EQ(escaped_bytes(" A~"), " A~");
  EXPECT_EQ(escaped_bytes("\x00\x1f\x7f"s), "<00><1F><7F>");
  EXPECT_EQ(escaped_bytes("\x1b]2;PWNED\x07\x1b[2J"), "<1B>]2;PWNED<07><1B>[2J");
  EXPECT_EQ(escaped_bytes("\x80\x9b\xff"), "<80><9B><FF>");
}

// On a UTF-8 terminal whole characters are shown; what it would act on or
// cannot show is still hex, byte by byte.
TEST(VisibleBytes, AUtf8TerminalSeesWholeCharactersAndHexForTheRest) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"Sch\u251C\u2562nen", "Sch\u251C\u2562nen"},
      {"Gr\u00FC\u00DFe \U0001F600", "Gr\u00FC\u00DFe \U0001F600"},
      {"\x1b[2J\x00\x7f"s, "<1B>[2J<00><7F>"},
      {"\u009B" "2J", "<C2><9B>2J"},                 // C1 control, acted on like ESC [
      {"\xC3(\xE2\x94", "<C3>(<E2><94>"},          // cut characters
      {"\xC0\xAF\xED\xA0\x80", "<C0><AF><ED><A0><80>"},  // overlong, surrogate
      {"\xF4\x90\x80\x80\xFF", "<F4><90><80><80><FF>"},  // above U+10FFFF
  };
  for (const auto& [bytes, shown] : cases) EXPECT_EQ(escaped_for_utf8(bytes), shown) << shown;
}

TEST(VisibleBytes, TheLocaleSaysWhetherTheTerminalTakesUtf8) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"LANG=de_DE.UTF-8"}, true},
      {{"LC_CTYPE=C.utf8", "LANG=C"}, true},
      {{"LC_ALL=C", "LC_CTYPE=en_US.UTF-8"}, false},  // LC_ALL wins
      {{"LC_ALL=", "LANG=en_GB.UTF-8"}, true},        // empty counts as unset
      {{"LANG=de_DE.ISO-8859-1"}, false},
      {{"XLANG=en_US.UTF-8"}, false},
      {{}, false},
  };
  for (const auto& [environment, utf8] : cases)
    EXPECT_EQ(utf8_locale(environment), utf8) << testing::PrintToString(environment);
}

}  // namespace
}  // namespace sundial
