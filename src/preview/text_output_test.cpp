/*
 * Checks the terminal text, the PC's ANSI text and the HTML page, mostly against screens made from
 * display codes by convert_display_codes, so a change in that conversion shows here too. One
 * colour table serves the foreground and background tests for all three outputs. The other tests
 * fix the exact text of a whole screen, the code page mapping, the handling of control bytes and
 * the escaping in the page.
 */
#include "preview/text_output.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "services/cp437.h"
#include "preview/html_output.h"

namespace sundial::preview {
namespace {

const std::string kRebuiltScreen =
    "@X0AGood morning, @X0F@FIRST@@X0A ,you are caller number@X0F @SYSTEMCALLS@\r\n"
    " \r\n@PAUSE@\r\n";

// The expected texts below rest on the default SampleValues: @FIRST@ comes out as Robin and
// @SYSTEMCALLS@ as 1234.
Screen screen_of(std::string_view bytes) { return convert_display_codes(bytes, SampleValues{}); }

// One row per colour code: the foreground digit, what a terminal gets,
// what a PC's ANSI driver gets, and the colour of the HTML page.
struct ColourCase {
  char digit;
  std::string_view terminal;
  std::string_view pc;
  std::string_view html;
};

// The background test uses the colour number as an index, so the rows must stay in the order of
// the digits 0 to F. ANSI counts red as 1 and blue as 4, the PC the other way round, hence 34 for
// digit 1 and 31 for digit 4.
const ColourCase kColourTable[] = {
    {'0', "30", "30", "#000000"},   {'1', "34", "34", "#0000AA"},
    {'2', "32", "32", "#00AA00"},   {'3', "36", "36", "#00AAAA"},
    {'4', "31", "31", "#AA0000"},   {'5', "35", "35", "#AA00AA"},
    {'6', "33", "33", "#AA5500"},   {'7', "37", "37", "#AAAAAA"},
    {'8', "90", "1;30", "#555555"}, {'9', "94", "1;34", "#5555FF"},
    {'A', "92", "1;32", "#55FF55"}, {'B', "96", "1;36", "#55FFFF"},
    {'C', "91", "1;31", "#FF5555"}, {'D', "95", "1;35", "#FF55FF"},
    {'E', "93", "1;33", "#FFFF55"}, {'F', "97", "1;37", "#FFFFFF"},
};

TEST(ColourTableTest, EveryForegroundInEveryOutput) {
  for (const ColourCase& c : kColourTable) {
    SCOPED_TRACE(std::string("colour ") + c.digit);
    const Screen screen = screen_of(std::string("@X0") + c.digit + "x");
    EXPECT_EQ(terminal_text(screen, true), "\x1b[0;" + std::string(c.terminal) + ";40mx\x1b[0m\n");
    // One cell is short of the 80 that wrap by themselves, so CR LF follows it here.
    EXPECT_EQ(pc_ansi_text(screen), "\x1b[0;" + std::string(c.pc) + ";40mx\r\n");
    EXPECT_NE(html_page(screen, "T").find("color:" + std::string(c.html) +
                                          ";background-color:#000000\">x</span>"),
              std::string::npos);
  }
}

// A background of 8 or more is its colour less 8, blinking.
TEST(ColourTableTest, EveryBackgroundInEveryOutput) {
  for (int background = 0; background < 16; ++background) {
    SCOPED_TRACE("background " + std::to_string(background));
    // Background 12 takes row 4, whose terminal code 31 ends in 1, so shown_as becomes 41 and then
    // 41;5.
    const ColourCase& c = kColourTable[background % 8];
    // Foreground 7 is not bright, so the terminal and the PC both get plain 37 and the two
    // expected sequences agree.
    const std::string code = "@X" + std::string(1, "0123456789ABCDEF"[background]) + "7x";
    std::string shown_as = "4";
    shown_as += c.terminal[1];
    if (background >= 8) shown_as += ";5";
    const Screen screen = screen_of(code);
    EXPECT_EQ(terminal_text(screen, true), "\x1b[0;37;" + shown_as + "mx\x1b[0m\n");
    EXPECT_EQ(pc_ansi_text(screen), "\x1b[0;37;" + shown_as + "mx\r\n");
    const std::string span = std::string(background >= 8 ? " class=\"blink\"" : "") +
                             " style=\"color:#AAAAAA;background-color:" + std::string(c.html);
    EXPECT_NE(html_page(screen, "T").find(span), std::string::npos);
  }
}

// The second row is a single blank that keeps colour 0F from the line above: a colour set by a
// code lasts past the line end, while the sequence for it is written again in each row.
TEST(TerminalTextTest, TheRebuiltScreenInColour) {
  EXPECT_EQ(terminal_text(screen_of(kRebuiltScreen), true),
            "\x1b[0;92;40mGood morning, \x1b[0;97;40mRobin\x1b[0;92;40m ,you are caller number"
            "\x1b[0;97;40m 1234\x1b[0m\n"
            "\x1b[0;97;40m \x1b[0m\n"
            "\x1b[0;30;47m[PAUSE]\x1b[0m\n");
}

TEST(TerminalTextTest, TheRebuiltScreenWithoutColour) {
  EXPECT_EQ(terminal_text(screen_of(kRebuiltScreen), false),
            "Good morning, Robin ,you are caller number 1234\n \n[PAUSE]\n");
}

TEST(TerminalTextTest, BytesAreCodePage437Characters) {
  // The length is given because the last of the 13 bytes is 00h, at which a string made from the
  // literal alone would end. It is shown as a blank.
  const std::string bytes("\x01\x1b\x7f\x80\x9b\xb0\xc9\xcd\xdb\xe1\xe3\xfe\x00", 13);
  EXPECT_EQ(terminal_text(screen_of(bytes), false),
            "☺←⌂Ç¢░╔═█ßπ■ \n");
}

// Whatever the file holds, the operator's terminal gets no control
// sequence of the file's own: an ESC in it is the character ←.
TEST(TerminalTextTest, RandomBytesCarryNoControlBytes) {
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(1991);
  std::string bytes(20000, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  for (const bool colour : {false, true}) {
    const std::string text = terminal_text(screen_of(bytes), colour);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == '\n' || byte >= 0x20) continue;
      // An ESC passes when colour is on and [0 follows it, which is how both the colour sequences
      // and the reset at the end of a row begin.
      ASSERT_TRUE(colour && byte == 0x1b && text.compare(i, 3, "\x1b[0") == 0)
          << "control byte " << int(byte) << " at " << i;
    }
  }
}

TEST(Cp437Test, EveryByteIsItsOwnPrintableCharacter) {
  std::set<char32_t> seen;
  // Starts at 1 because 00h is shown as a blank, like 20h, and would count as a repeat.
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t c = cp437_character(static_cast<std::uint8_t>(byte));
    // Leaves out the control ranges below 20h and from 7Fh to 9Fh, which a terminal could act on.
    EXPECT_TRUE(c >= 0xA0 || (c >= 0x20 && c < 0x7F)) << "byte " << byte;
    EXPECT_TRUE(seen.insert(c).second)
        << "byte " << byte << " repeats U+" << std::hex << std::uint32_t(c);
  }
}

// A character the code page lacks becomes one question mark however many bytes it took: the six
// bytes of the two Japanese characters give two. A stray byte, a tab and a sequence cut short give
// one each.
TEST(Cp437Test, CommandLineTextInTheCodePage) {
  EXPECT_EQ(cp437_from_utf8("Zoë"), "Zo\x89");
  EXPECT_EQ(cp437_from_utf8("Ångström"), "\x8fngstr\x94m");
  EXPECT_EQ(cp437_from_utf8("日本"), "??");
  EXPECT_EQ(cp437_from_utf8("a\xff" "b\tc"), "a?b?c");
  EXPECT_EQ(cp437_from_utf8("\xc3"), "?");
}

// In the last row LF comes before CR, so the two are not taken as a line end and become cells like
// the tab and the ESC.
TEST(PcAnsiTextTest, RowsAsTheDriverTakesThem) {
  const std::string x80(80, 'x');
  // A full row wraps by itself; an empty row keeps a blank; the driver's
  // control bytes are given as their neighbours in the code page.
  EXPECT_EQ(pc_ansi_text(screen_of(x80 + "\r\n\r\n\t\n\r\x1b@X0F!")),
            "\x1b[0;37;40m" + x80 + "\x1b[0;37;40m \r\n\x1b[0;37;40m\x07\x08\x0e\x11"
            "\x1b[0;1;37;40m!\r\n");
}

// The second line holds no colour code, yet is expected in a span of its own with the colour 0A
// carried over from the first.
TEST(HtmlPageTest, SelfContainedWithTheScreenEscaped) {
  const std::string page = html_page(screen_of("@X0A<b>&\"Hi\"\r\n\xdb"), "A&B<1>.SCR");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<title>A&amp;B&lt;1&gt;.SCR - sundial-preview</title>"), std::string::npos);
  EXPECT_NE(page.find("color:#55FF55;background-color:#000000\">"
                      "&lt;b&gt;&amp;&quot;Hi&quot;</span>\n"
                      "<span style=\"color:#55FF55;background-color:#000000\">█</span>\n"),
            std::string::npos);
  EXPECT_NE(page.find("width: 80ch"), std::string::npos);
  EXPECT_EQ(page.find("://"), std::string::npos) << "the page must need nothing from elsewhere";
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

}  // namespace
}  // namespace sundial::preview
