/*
 * Runs the settings check against a simulated host and compares its findings, exit status and
 * printed report with expected text. A large table drives one parameterised test: each row gives
 * the bytes of the settings file and a function that damages a worked example host, then lists the
 * findings in order and the status. Findings are flattened to single strings first, so a row can
 * hold plain words instead of structures. The remaining tests share a fixture with the undamaged
 * host and cover the full report layout, rounding of the clock, colouring, failing system calls,
 * large random input and the absence of side effects. Two last tests hold the value names and the
 * line numbering to their rules.
 */
#include "check/check_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "builder/settings.h"
#include "builder/worked_host.h"
#include "check/settings_trace.h"
#include "platform/fake_platform.h"
#include "services/runtime.h"

namespace sundial {
namespace {

using worked_host::kOldScreen;
using worked_host::kScreen;
using worked_host::kTemplate;
using worked_host::kWorkedLines;
using worked_host::lay_out;
using worked_host::settings_text;

// Line numbers count from 1, as in the findings, so with_line(8, "16") replaces the element at
// index 7. The line must exist already, because the index is not checked. The text may hold its
// own CR LF, and one element then covers two lines of the file and moves the later ones down by
// one.
std::vector<std::string> with_line(int line, std::string text) {
  // A copy, so that the shared worked example stays whole for the other cases.
  std::vector<std::string> lines = kWorkedLines;
  lines[static_cast<std::size_t>(line - 1)] = std::move(text);
  return lines;
}

// The place in words, as the cases below write it: "SUNDIAL.CFG line 8: ",
// "SUNDIAL.CFG lines 1-11: ", "SUNDIAL.CFG: ", or nothing.
std::string place_words(const SettingsPlace& place) {
  // This test comes first because the line numbers are only looked at for a place inside the
  // settings file. Findings about the environment, batch files or directories therefore get no
  // prefix.
  if (!place.in_file) return "";
  if (place.first_line == 0) return "SUNDIAL.CFG: ";
  if (place.last_line == place.first_line)
    return "SUNDIAL.CFG line " + std::to_string(place.first_line) + ": ";
  return "SUNDIAL.CFG lines " + std::to_string(place.first_line) + "-" +
         std::to_string(place.last_line) + ": ";
}

// Turns each finding into one string of severity, place and text, in the order the report holds
// them. The table test compares by position, so this order is part of what it checks.
std::vector<std::string> finding_lines(const CheckReport& report) {
  std::vector<std::string> lines;
  for (const auto& finding : report.findings.list()) {
    // Whatever is neither an error nor a warning is written as a note, so a further severity would
    // show up here under that word.
    const std::string_view word = finding.severity == Severity::kError     ? "error: "
                                  : finding.severity == Severity::kWarning ? "warning: "
                                                                           : "note: ";
    // With an empty place the text follows the severity directly, for example "error: environment:
    // COMSPEC is not set".
    lines.push_back(std::string(word) + place_words(finding.place) + finding.text);
  }
  return lines;
}

// One row of the table. The settings and the arrangement describe the host; the findings, the
// status and the rules describe what the check is told and what it must answer.
struct PitfallCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // characters that GoogleTest accepts there: letters, digits and underscores.
  const char* name;
  // The bytes of the file as they stand on disk, line ends included, so that rows can spoil the
  // line ends or the encoding too.
  std::string settings;
  // Called after the worked example has been laid out, so it only has to make the changes that set
  // this case apart.
  std::function<void(FakePlatform&)> arrange;
  std::vector<std::string> findings;  // each a part of the finding in that place
  // In these rows it is 0 when there are no findings or only notes, 1 when the gravest finding is
  // a warning, and the error's own number, such as 53 or 75, when there is an error.
  int status;
  // The default lets most rows leave this out. A row sets it when the outcome depends on the
  // host's behaviour, such as whether a copy keeps the read-only attribute.
  HostRules rules = {};
};

// Stands in the rows that change nothing on the host. A default-constructed std::function would
// throw std::bad_function_call when the test calls it.
void nothing(FakePlatform&) {}

// As Windows editors save "Unicode": a byte order mark, then each byte
// followed by a NUL.
std::string utf16_of(std::string_view text) {
  // The literal holds just the two bytes of the mark. The row without a byte order mark removes
  // them again with substr(2).
  std::string bytes = "\xFF\xFE";
  // The NUL goes in as a char in a braced list, because appending the literal "\0" would add
  // nothing: a C string ends at its first NUL. The text "a\r\n" comes out as 8 bytes, 2 for the
  // mark and 6 for the characters.
  for (char c : text) bytes += {c, '\0'};
  return bytes;
}

// The same, most significant byte first, as some editors save it.
std::string utf16_big_endian_of(std::string_view text) {
  std::string bytes = "\xFE\xFF";
  // The NUL comes before the character here, so a check that looks for NULs at odd offsets alone
  // would miss this form.
  for (char c : text) bytes += {'\0', c};
  return bytes;
}

// Longer than the 32,750 bytes that one value may have, so reading it as value 4 ends the run with
// status 15. The shorter greetings of 32700 bytes in later rows pass as values and fail only once
// the greeting line is put together.
const std::string kLong(40000, 'x');

std::string repeated(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Each case: the settings file and the host, the findings in the order a
// run meets them, and the status sundial would exit with.
const std::vector<PitfallCase>& pitfall_cases() {
  static const std::vector<PitfallCase> cases = {
      {"WorkedExample", settings_text(kWorkedLines), nothing, {}, 0},
      {"NoSettingsFile", "", [](FakePlatform& p) { p.remove("SUNDIAL.CFG"); },
       {"error: SUNDIAL.CFG: there is no such file in C:\\WORK"}, 52},
      {"EmptySettingsFile", "", nothing, {"error: SUNDIAL.CFG holds no value at all"}, 62},
      {"TenValues",
       settings_text({kWorkedLines.begin(), kWorkedLines.begin() + 10}), nothing,
       {"error: SUNDIAL.CFG line 10: the file ends after value 10 (screen_file), but sundial "
        "reads eleven values; add value 11 (template_file), one per line"},
       62},
      {"LineFeedsOnly", settings_text(with_line(7, "Hello night owl"), "\n"), nothing,
       {"error: SUNDIAL.CFG lines 1-11: the lines end with line feeds without carriage returns, "
        "so value 1 (ignored_text_1) ran on over lines 1-11 and the file ended before value 2 "
        "(ignored_text_2); save the file with CR LF line ends"},
       62},
      // A run that ends while it reads the file uses none of its values:
      // nothing is said that follows from them.
      {"LineFeedsOnlyWithCommaInAGreeting", settings_text(kWorkedLines, "\n"), nothing,
       {"error: SUNDIAL.CFG lines 1-7: the lines end with line feeds without carriage returns"},
       62},
      {"OneLineEndingInALineFeedOnly",
       settings_text({kWorkedLines.begin(), kWorkedLines.begin() + 7}) + "10\n15\r\n" +
           "WELCOME.SCR\r\nWELCOME.TPL\r\n",
       nothing,
       {"error: SUNDIAL.CFG lines 8-9: the lines end with line feeds without carriage returns, so "
        "value 8 (text_colour) ran on over lines 8-9 and the file ended before value 11"},
       62},
      {"ScreenNamedAsTheTemplateIsNotAdvisedAgain",
       settings_text(with_line(11, "WELCOME.SCR")),
       [](FakePlatform& p) { p.add_file("WELCOME.SCR", kTemplate); },
       {"error: SUNDIAL.CFG line 10: the screen's name \"WELCOME.SCR\" is the template's own "
        "name WELCOME.SCR, which the copy would overwrite and the move take away; give a bare "
        "MS-DOS name other than the template's"},
       64},
      {"SavedAsUtf16", utf16_of(settings_text(kWorkedLines)), nothing,
       {"error: SUNDIAL.CFG: the file is saved as UTF-16 (two bytes for every character"}, 64},
      // One finding for the whole file, not one for each value it spoils.
      {"SavedAsUtf16BigEndian", utf16_big_endian_of(settings_text(kWorkedLines)), nothing,
       {"error: SUNDIAL.CFG: the file is saved as UTF-16"}, 64},
      {"ColourWithALeadingPoint", settings_text(with_line(8, ".0")), nothing, {}, 0},
      // A mark 255 bytes before the end, where the lines start, after a
      // line that ends with CR LF: the mark is said, no missing line end.
      {"EndMarkWithTheLastLineEnded", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // The 40 letters and CR LF fill offsets 0 to 41, which puts the mark at byte 42, counted
         // from 0. The distance to the end counts the bytes after the mark, here 255, so the mark
         // itself is the 256th byte from the end and is still found by the look at the file's last
         // bytes.
         p.add_file("WELCOME.TPL", std::string(40, 'A') + "\r\n\x1a" + std::string(255, 'B'));
       },
       {"warning: SUNDIAL.CFG line 11: the template \"WELCOME.TPL\" holds an end-of-file mark "
        "(0x1A) at byte 42, 255 bytes before its end"},
       1},
      {"SavedAsUtf16WithoutByteOrderMark", utf16_of(settings_text(kWorkedLines)).substr(2),
       nothing, {"error: SUNDIAL.CFG: the file is saved as UTF-16"}, 64},
      {"ShortSavedAsUtf16", utf16_of("a\r\n"), nothing,
       {"error: SUNDIAL.CFG: the file is saved as UTF-16"}, 62},
      {"EndOfFileMark", settings_text(with_line(6, "\x1A")), nothing,
       {"error: SUNDIAL.CFG line 6: an end-of-file mark (0x1A) ends the file before value 6 "
        "(evening_greeting)"},
       62},
      {"QuoteNeverClosed", settings_text(with_line(7, "\"Hello, night owl")), nothing,
       {"error: SUNDIAL.CFG line 7: the double quote that opens value 7 (night_greeting) is "
        "never closed, so it took in the rest of the file and value 8 (text_colour) is missing"},
       62},
      {"ValueTooLong", settings_text(with_line(4, kLong)), nothing,
       {"error: SUNDIAL.CFG line 4: value 4 (morning_greeting) is longer than 32,750 bytes"}, 15},
      {"CommaShift", settings_text(with_line(7, "Hello, night owl")), nothing,
       {"warning: SUNDIAL.CFG line 7: a comma ends value 7 (night_greeting) after \"Hello\", and the rest of the line bec",
        "warning: SUNDIAL.CFG: values that do not start on their own lines, one per line as sundial expects them: 8 tex",
        "warning: SUNDIAL.CFG line 7: text_colour \"night\" is not a number and reads as 0, the colour code @X00 (black);",
        "warning: SUNDIAL.CFG line 7: accent_colour \"owl\" is not a number and reads as 0, the colour code @X00 (black);",
        "note: SUNDIAL.CFG lines 10-11: never read; sundial stops after the eleventh value, on line 9",
        "error: nothing was changed: the template 15 is not there, so the run would leave C:\\NORVEL\\DISPLAY\\10 no fresh"},
       53},
      {"BlankShift", settings_text(with_line(8, "10 20")), nothing,
       {"warning: SUNDIAL.CFG line 8: a blank ends the number \"10\" of value 8 (text_colour), and the rest of the line b",
        "warning: SUNDIAL.CFG: values that do not start on their own lines, one per line as sundial expects them: 9 acc",
        "warning: SUNDIAL.CFG line 8: accent_colour \"20\" reads as 20, which gives no colour code, so the host's two mac",
        "note: SUNDIAL.CFG line 11: never read; sundial stops after the eleventh value, on line 10",
        "error: nothing was changed: the template WELCOME.SCR is not there, so the run would leave C:\\NORVEL\\DISPLAY\\15"},
       53},
      {"QuotedGreetingFollowedByMore", settings_text(with_line(4, "\"Good morning\" friend")),
       nothing,
       {"warning: SUNDIAL.CFG line 4: more follows the closing double quote of value 4 (morning_greeting), and it becam",
        "warning: SUNDIAL.CFG: values that do not start on their own lines, one per line as sundial expects them: 5 aft",
        "warning: SUNDIAL.CFG line 7: text_colour \"\"Hello\" is not a number and reads as 0, the colour code @X00 (black)",
        "warning: SUNDIAL.CFG line 7: accent_colour \"night\" is not a number and reads as 0, the colour code @X00 (black",
        "note: SUNDIAL.CFG lines 9-11: never read; sundial stops after the eleventh value, on line 8",
        "error: SUNDIAL.CFG line 7: the screen's name \"owl\"\" holds the byte 0x22 (\"), which the interpreter reads as a "},
       64},
      {"ColourSixteen", settings_text(with_line(8, "16")), nothing,
       {"warning: SUNDIAL.CFG line 8: text_colour \"16\" reads as 16, which gives no colour "
        "code, so the greeting and the caller-number words are shown in whatever colour comes "
        "before them; use a whole number from 0 to 15"},
       1},
      {"ColourFraction", settings_text(with_line(9, "2.5")), nothing,
       {"warning: SUNDIAL.CFG line 9: accent_colour \"2.5\" reads as 2.5, which gives no colour "
        "code, so the host's two macros are"},
       1},
      {"ColourInQuotes", settings_text(with_line(8, "\"10\"")), nothing,
       {"warning: SUNDIAL.CFG line 8: text_colour \"\"10\"\" is in double quotes, so it reads as "
        "0"},
       1},
      {"ColourWrittenOtherwise", settings_text(with_line(8, "&HA")), nothing, {}, 0},
      // Letters after the digits: the run reads the digits and stops.
      {"ColourWithLetterAfterZero", settings_text(with_line(8, "0A")), nothing,
       {"warning: SUNDIAL.CFG line 8: text_colour \"0A\" has \"A\" after its number, which the "
        "run does not read: it reads \"0\" as 0, the colour code @X00"},
       1},
      {"ColourWithLetterO", settings_text(with_line(9, "1O")), nothing,
       {"warning: SUNDIAL.CFG line 9: accent_colour \"1O\" has \"O\" after its number, which "
        "the run does not read: it reads \"1\" as 1, the colour code @X01"},
       1},
      {"ColourInHexadecimalOfC", settings_text(with_line(8, "0x0A")), nothing,
       {"text_colour \"0x0A\" has \"x0A\" after its number"}, 1},
      {"ColourWithLetterAfterFive", settings_text(with_line(8, "5x")), nothing,
       {"text_colour \"5x\" has \"x\" after its number, which the run does not read: it reads "
        "\"5\" as 5, the colour code @X05"},
       1},
      {"ColourWithWordAfterTwelve", settings_text(with_line(9, "12abc")), nothing,
       {"accent_colour \"12abc\" has \"abc\" after its number"}, 1},
      // Zero written as a number is black as meant.
      {"ColourZero", settings_text(with_line(8, "0")), nothing, {}, 0},
      {"ColourDoubleZero", settings_text(with_line(8, "00")), nothing, {}, 0},
      {"ColourZeroPointZero", settings_text(with_line(8, "0.0")), nothing, {}, 0},
      {"ColourMinusZero", settings_text(with_line(8, "-0")), nothing, {}, 0},
      {"ColourHexadecimalZero", settings_text(with_line(9, "&H0")), nothing, {}, 0},
      // Bytes above 0x7F as the callers' PC shows them.
      {"GreetingSavedAsUtf8", settings_text(with_line(4, "Sch\xC3\xB6nen Morgen")), nothing,
       {"note: SUNDIAL.CFG line 4: morning_greeting holds bytes above 0x7F, which callers see in "
        "code page 437 as \"Sch\u251C\u2562nen Morgen\"; it looks saved as UTF-8"},
       0},
      {"GreetingInCodePage437", settings_text(with_line(7, "\"Gute Nacht, Gr\x81\xE1" "e\"")), nothing,
       {"note: SUNDIAL.CFG line 7: night_greeting holds bytes above 0x7F, which callers see in "
        "code page 437 as \"Gute Nacht, Gr\u00FC\u00DFe\""},
       0},
      {"TemplateSavedAsUtf8", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file("WELCOME.TPL", "Welcome\r\nSch\xC3\xB6n\r\n"); },
       {"note: SUNDIAL.CFG line 11: the template \"WELCOME.TPL\" holds bytes above 0x7F: its "
        "line 2 shows to callers in code page 437 as \"Sch\u251C\u2562n\"; it looks saved as "
        "UTF-8"},
       0},
      {"LinesAfterTheEleventh", settings_text(kWorkedLines) + "extra\r\nmore\r\n", nothing,
       {"note: SUNDIAL.CFG lines 12-13: never read; sundial stops after the eleventh value, on "
        "line 11"},
       0},
      // Held whole, though past the look-ahead: the last line is the file's.
      {"LinesAfterTheEleventhPastTheLookAhead", settings_text(kWorkedLines) + repeated("more\r\n", 2000),
       nothing,
       {"note: SUNDIAL.CFG lines 12-2011: never read; sundial stops after the eleventh value, on "
        "line 11"},
       0},
      // Beyond what the check reads of a long file, the lines are named in
      // the note's words, with no place to end at.
      {"LinesPastThoseRead", settings_text(kWorkedLines) + repeated("more\r\n", 20000), nothing,
       {"note: SUNDIAL.CFG lines 12-5509 and after: never read; sundial stops after the "
        "eleventh value, on line 11"},
       0},
      {"EndMarkAfterTheEleventh", settings_text(kWorkedLines) + "\x1A" "extra\r\n", nothing, {},
       0},
      {"BlanksAfterScreenName", settings_text(with_line(10, "WELCOME.SCR  ")), nothing,
       {"note: SUNDIAL.CFG line 10: the screen's name ends in 2 blanks, which are ignored, as "
        "MS-DOS ignores them"},
       0},
      {"PipeInScreenName", settings_text(with_line(10, "A|B")), nothing,
       {"error: SUNDIAL.CFG line 10: the screen's name \"A|B\" holds the byte 0x7C (|)"}, 64},
      {"BlankInsideScreenName", settings_text(with_line(10, "WELCOME SCR")), nothing,
       {"error: SUNDIAL.CFG line 10: the screen's name \"WELCOME SCR\" holds a blank before"},
       64},
      {"WildcardInTemplateName", settings_text(with_line(11, "T*.TPL")), nothing,
       {"error: SUNDIAL.CFG line 11: the template's name \"T*.TPL\" holds the byte 0x2A (*)"},
       64},
      {"ScreenNameOfDevice", settings_text(with_line(10, "NUL")), nothing,
       {"error: SUNDIAL.CFG line 10: the screen's name \"NUL\" is a device, not a file"},
       54},
      // The edges of MS-DOS names: eight characters, a dot and three.
      {"ScreenNameOfEightAndThree", settings_text(with_line(10, "ABCDEFGH.SCR")), nothing, {}, 0},
      {"ScreenNameWithoutExtension", settings_text(with_line(10, "NOEXT")), nothing, {}, 0},
      {"ScreenNameOfNine", settings_text(with_line(10, "ABCDEFGHI.SCR")), nothing,
       {"warning: SUNDIAL.CFG line 10: the screen's name \"ABCDEFGHI.SCR\" is not an MS-DOS 8.3 "
        "name"},
       1},
      {"ScreenNameWithLongExtension", settings_text(with_line(10, "A.SCRX")), nothing,
       {"warning: SUNDIAL.CFG line 10: the screen's name \"A.SCRX\" is not an MS-DOS 8.3 name"}, 1},
      {"ScreenNameWithTwoDots", settings_text(with_line(10, "A.B.C")), nothing,
       {"warning: SUNDIAL.CFG line 10: the screen's name \"A.B.C\" is not an MS-DOS 8.3 name"}, 1},
      // Control bytes at both ends of their range.
      {"ScreenNameWithNul", settings_text(with_line(10, std::string("WEL\0COME.SCR", 12))), nothing,
       {"error: SUNDIAL.CFG line 10: the screen's name \"WEL<00>COME.SCR\" holds the control byte "
        "0x00"},
       64},
      {"ScreenNameWithUnitSeparator", settings_text(with_line(10, "WEL\x1F" "COME.SCR")), nothing,
       {"error: SUNDIAL.CFG line 10: the screen's name \"WEL<1F>COME.SCR\" holds the control byte "
        "0x1F"},
       64},
      {"TemplateNameWithNul", settings_text(with_line(11, std::string("WEL\0COME.TPL", 12))),
       nothing,
       {"error: SUNDIAL.CFG line 11: the template's name \"WEL<00>COME.TPL\" holds the control "
        "byte 0x00"},
       64},
      {"TemplateNameWithUnitSeparator", settings_text(with_line(11, "WEL\x1F" "COME.TPL")),
       nothing,
       {"error: SUNDIAL.CFG line 11: the template's name \"WEL<1F>COME.TPL\" holds the control "
        "byte 0x1F"},
       64},
      {"ScreenNameNotShort", settings_text(with_line(10, "WELCOMESCREEN.SCR")), nothing,
       {"warning: SUNDIAL.CFG line 10: the screen's name \"WELCOMESCREEN.SCR\" is not an MS-DOS "
        "8.3 name"},
       1},
      {"ComspecUnset", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.set_environment({"PATH=C:\\DOS"}); },
       {"error: environment: COMSPEC is not set"}, 5},
      {"ComspecNamesNoFile", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.set_environment({"COMSPEC=C:\\DOS\\NOSHELL.EXE"}); },
       {"error: nothing was changed: COMSPEC names C:\\DOS\\NOSHELL.EXE, which is not there, so the run would leave C:\\NO"},
       53},
      {"ComspecDirectoryMissing", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.set_environment({"COMSPEC=C:\\NODIR\\DOSCMD"}); },
       {"error: environment: COMSPEC \"C:\\NODIR\\DOSCMD\" lies in a directory that does not "
        "exist"},
       76},
      // COMSPEC as the run reads it: its leading blanks skipped.
      {"ComspecAfterBlanksInAMissingDirectory", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.set_environment({"COMSPEC=  C:\\NODIR\\DOSCMD"}); },
       {"error: environment: COMSPEC \"C:\\NODIR\\DOSCMD\" lies in a directory that does not "
        "exist"},
       76},
      {"ComspecIsDirectory", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.set_environment({"COMSPEC=C:\\DOS"}); },
       {"error: environment: COMSPEC \"C:\\DOS\" cannot be started"}, 75},
      {"ComspecNotAProgram", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // The file is there but the host refuses to run it as a program. That gives 51, whereas a
         // name with no file behind it gives 53 and a directory 75.
         p.refuse_access("C:\\DOS\\DOSCMD", AccessProbe::kExecute, dos::kInvalidFormat);
       },
       {"error: environment: COMSPEC \"C:\\DOS\\DOSCMD\" is not a program that this system can "
        "start"},
       51},
      {"LeftoverBatchFile", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file("MAKENEW.BAT", "COPY X Y\r\n"); },
       {"warning: MAKENEW.BAT in C:\\WORK is left from a run that ended early; it will be "
        "replaced"},
       1},
      {"HiddenLeftoverBatchFile", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file("KILLOLD.BAT", "DEL X\r\n", attr::kHidden); },
       {"warning: KILLOLD.BAT in C:\\WORK is left from a run that ended early (hidden or "
        "system); it will be replaced"},
       1},
      {"ReadOnlyBatchFile", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file("KILLOLD.BAT", "DEL X\r\n", attr::kReadOnly); },
       {"error: KILLOLD.BAT in C:\\WORK is read-only"}, 75},
      {"BatchFileIsDirectory", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_directory("KILLOLD.BAT"); },
       {"error: KILLOLD.BAT in C:\\WORK is a directory"}, 75},
      {"BatchFileLeadingNowhereInAWorkingDirectoryNotWritable", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // Alone this refusal gives status 75, as WorkingDirectoryNotWritable shows. Together with
         // the next one, the single finding expected is about the batch file and the status is 52.
         p.refuse_access(".", AccessProbe::kCreateIn, dos::kAccessDenied);
         // The append probe answers "file not found" for this name, which the report words as a
         // link that may lead nowhere.
         p.refuse_access("KILLOLD.BAT", AccessProbe::kAppend, dos::kFileNotFound);
       },
       {"error: KILLOLD.BAT in C:\\WORK cannot be opened (a link that leads nowhere?), so the line sundial writes into i"},
       52},
      {"WorkingDirectoryNotWritable", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.refuse_access(".", AccessProbe::kCreateIn, dos::kAccessDenied); },
       {"error: the current directory C:\\WORK is not writable"}, 75},
      // A leftover batch file is deleted before the new one is written.
      {"LeftoverThatMayNotBeDeleted", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // The file has to be there for its deletion to matter, so it is added before the refusal
         // is set.
         p.add_file("KILLOLD.BAT", "DEL X\r\n");
         // Only deleting is refused. Without this line the same leftover is just a warning with
         // status 1, as in LeftoverBatchFile.
         p.refuse_access("KILLOLD.BAT", AccessProbe::kDelete, dos::kAccessDenied);
       },
       {"error: KILLOLD.BAT in C:\\WORK is left from an earlier run, and sundial cannot replace it (access denied): dele"},
       75},
      {"SearchForLeftoverFails", settings_text(kWorkedLines),
       // The check's own looks (the lock files, the template's bytes) and
       // the run's (its lock files, the template) come first: the seventh
       // search is the run's look at the screen's path.
       [](FakePlatform& p) { p.fail_call_of_kind("find_first", dos::kAccessDenied, 7); },
       {"error: C:\\NORVEL\\DISPLAY\\WELCOME.SCR cannot be reached (access denied): a link out of the drive, or a director"},
       75},
      {"BatchFileLeadingNowhere", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // The working directory stays writable here, and the outcome is still 52, so the finding
         // does not depend on the directory being closed.
         p.refuse_access("MAKENEW.BAT", AccessProbe::kAppend, dos::kFileNotFound);
       },
       {"error: MAKENEW.BAT in C:\\WORK cannot be opened (a link that leads nowhere?), so the line sundial writes into i"}, 52},
      {"InterpreterThatMayNotBeRead", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // Both settings are needed for the case: the program may not be read, and its kind is
         // unknown as well. The check then warns and goes on as if it were doscmd, so the status
         // is 1 and not an error's.
         p.refuse_access("C:\\DOS\\DOSCMD", AccessProbe::kReadProgram, dos::kAccessDenied);
         p.set_program_kind("C:\\DOS\\DOSCMD", ProgramKind::kUnknown);
       },
       // Said once, though both batch files meet it.
       {"warning: COMSPEC names C:\\DOS\\DOSCMD, an interpreter that SUNDIAL does not know and "
        "cannot try here: it is taken to carry out the batch files as doscmd does"},
       1},
      // MAKENEW's COPY and MOVE meet what stands at the screen's name here.
      {"ReadOnlyStaleCopyOnDriveC", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file("WELCOME.SCR", "stale\r\n", attr::kReadOnly); },
       {"error: C:\\NORVEL\\DISPLAY\\WELCOME.SCR cannot be written (access denied), and sundial appends to it: make it, an"},
       75},
      {"ReadOnlyStaleCopyOnAnotherDrive", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // The order of these steps matters: the drive and its directory must exist before the
         // current directory moves there, and the bare names added afterwards belong to the new
         // current directory.
         p.add_drive('D');
         p.add_directory("D:\\WORK");
         p.set_current_directory("D:\\WORK");
         // The settings file and the template were laid out for C:\WORK, so both are laid again
         // for the directory on D:.
         p.add_file("SUNDIAL.CFG", settings_text(kWorkedLines));
         p.add_file("WELCOME.TPL", kTemplate);
         // The same read-only file gives 75 when the work is done on drive C, where the run cannot
         // append to the screen. From drive D no copy reaches the display directory at all, and
         // the result is 53.
         p.add_file("WELCOME.SCR", "stale\r\n", attr::kReadOnly);
       },
       {"error: nothing replaced the old screen: MAKENEW brought no copy of the template WELCOME.TPL to C:\\NORVEL\\DISPL"},
       53},
      {"ReadOnlyStaleCopyWithoutDisplayDirectory", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // With the display directory gone, this stale copy no longer decides anything: the one
         // finding is the missing directory, with 76 instead of 75.
         p.add_file("WELCOME.SCR", "stale\r\n", attr::kReadOnly);
         // The screen goes first and its directory after it, as a directory must be empty before
         // MS-DOS removes it.
         p.remove(kScreen);
         p.remove("C:\\NORVEL\\DISPLAY");
       },
       {"error: C:\\NORVEL\\DISPLAY does not exist"}, 76},
      {"OtherFileAtTheScreensName", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file("WELCOME.SCR", "the operator's notes\r\n"); },
       {"warning: WELCOME.SCR in C:\\WORK is there already and is not a copy of the template: "
        "COPY overwrites it and MOVE takes it away"},
       1},
      {"CopyLeftByAFailedRun", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file("WELCOME.SCR", kTemplate); }, {}, 0},
      // KILLOLD deletes the old screen whether or not it may be written.
      {"ScreenThatMayBeDeletedNotWritten", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.refuse_access(kScreen, AccessProbe::kWrite, dos::kAccessDenied); },
       {}, 0},
      {"ScreenNeitherDeletedNorWritten", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // Refusing the write alone brings no finding, as the row above shows, because KILLOLD can
         // still delete the old screen. With deleting and appending refused too, the old screen
         // stays in place and the run fails with 75 when it appends.
         p.refuse_access(kScreen, AccessProbe::kWrite, dos::kAccessDenied);
         p.refuse_access(kScreen, AccessProbe::kAppend, dos::kAccessDenied);
         p.refuse_access(kScreen, AccessProbe::kDelete, dos::kAccessDenied);
       },
       {"error: C:\\NORVEL\\DISPLAY\\WELCOME.SCR cannot be written (access denied), and sundial appends to it: make it, an"},
       75},
      {"ScreenNotWrittenAndNoInterpreterToDeleteIt", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // No batch file can be carried out with this name, so the old screen is neither deleted
         // nor replaced.
         p.set_environment({"COMSPEC=C:\\DOS\\NOSHELL"});
         // The append probe is left alone, unlike in the row above. The one finding is therefore
         // about the interpreter, with status 53 and not 75.
         p.refuse_access(kScreen, AccessProbe::kWrite, dos::kAccessDenied);
       },
       {"error: nothing was changed: COMSPEC names C:\\DOS\\NOSHELL, which is not there"},
       53},
      // A screen that is a link leading nowhere: the end-to-end table
      // (ScreenLinkLeadingNowhere) lays a real one.
      // What the run refuses before it writes a batch file.
      {"TemplateNamedAsABatchFile", settings_text(with_line(11, "MAKENEW.BAT")), nothing,
       {"error: SUNDIAL.CFG line 11: the template's name \"MAKENEW.BAT\" is the batch file "
        "MAKENEW.BAT"},
       64},
      {"TemplateNamedAsAPrinter", settings_text(with_line(11, "C:\\PRN")), nothing,
       {"error: SUNDIAL.CFG line 11: the template's name \"C:\\PRN\" is a device, not a file"},
       54},
      {"TemplateThatIsADeviceOfTheHost", settings_text(with_line(11, "TTY.TPL")),
       [](FakePlatform& p) { p.add_device("TTY.TPL"); },
       {"error: SUNDIAL.CFG line 11: the template \"TTY.TPL\" is a device of the host"}, 54},
      {"ScreenPathIsADirectoryBeforeTheInterpreter", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // The old screen has to go before a directory can take its name.
         p.remove(kScreen);
         p.add_directory(kScreen);
         // An empty environment gives status 5 by itself. It is not mentioned here, because the
         // run meets the directory at the screen's path earlier and stops there with 75.
         p.set_environment({});
       },
       {"error: C:\\NORVEL\\DISPLAY\\WELCOME.SCR is a directory, not a screen, and sundial refuses it before it writes a b"},
       75},
      {"ComspecIsAUnixShell", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // The program must exist, or the finding would say that COMSPEC names something that is
         // not there. Its kind is set separately, so the contents of the file do not matter.
         p.add_file("C:\\DOS\\BASH", "program");
         p.set_program_kind("C:\\DOS\\BASH", ProgramKind::kUnixShell);
         // The list replaces the whole environment, so COMSPEC has this one value.
         p.set_environment({"COMSPEC=C:\\DOS\\BASH"});
       },
       {"error: nothing was changed: COMSPEC names C:\\DOS\\BASH, a Unix shell"}, 53},
      {"ComspecIsSundialItself", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         p.add_file("C:\\DOS\\SUNDIAL.EXE", "program");
         // The kind makes the difference: an existing program of this kind is refused as an
         // interpreter with 53, the status a missing one gives too.
         p.set_program_kind("C:\\DOS\\SUNDIAL.EXE", ProgramKind::kOwnTool);
         p.set_environment({"COMSPEC=C:\\DOS\\SUNDIAL.EXE"});
       },
       {"error: nothing was changed: COMSPEC names C:\\DOS\\SUNDIAL.EXE, one of SUNDIAL's own programs"},
       53},
      {"ComspecBareDoscmdIsAdvisedTheInstalledOne", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.set_environment({"COMSPEC=doscmd"}); },
       {"error: nothing was changed: COMSPEC names doscmd, which is not there, so the run would leave C:\\NORVEL\\DISPLAY"},
       53, {.copy_keeps_read_only = false, .drives_from_environment = true,
            .installed_interpreter = "/usr/local/bin/doscmd"}},
      {"OldScreenHiddenFromDel", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file(kScreen, kOldScreen, attr::kHidden); },
       {"error: KILLOLD did not delete the old screen, so C:\\NORVEL\\DISPLAY\\WELCOME.SCR is not a copy of the template W"}, 53},
      // A fatal error later in the run decides over a screen not replaced.
      {"FatalErrorAfterAScreenNotReplaced", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // By itself a missing interpreter gives 53, because the screen is not replaced.
         p.set_environment({"COMSPEC=C:\\DOS\\NOSHELL"});
         // The read-only attribute stops the append later in the run, and that error sets the
         // status to 75. The interpreter gets no finding of its own here, since the row expects
         // exactly one.
         p.add_file(kScreen, kOldScreen, attr::kReadOnly);
       },
       {"error: C:\\NORVEL\\DISPLAY\\WELCOME.SCR is read-only: sundial cannot append to it; clear the read-only attribute"},
       75},
      {"TemplateMissing", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.remove("WELCOME.TPL"); },
       {"error: nothing was changed: the template WELCOME.TPL is not there, so the run would leave C:\\NORVEL\\DISPLAY\\WE"},
       53},
      {"TemplateReadOnlyHere", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file("WELCOME.TPL", kTemplate, attr::kReadOnly); },
       {"warning: SUNDIAL.CFG line 11: the template \"WELCOME.TPL\" is read-only: the copy made "
        "here is writable, but on Windows"},
       1},
      {"TemplateReadOnlyOnWindows", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // The same attribute is only a warning in the row above, where the copy made by the
         // interpreter is writable.
         p.add_file("WELCOME.TPL", kTemplate, attr::kReadOnly);
         // Together with copy_keeps_read_only in this row's rules this turns the warning into an
         // error: the copy would be read-only like its template, and the lines could not be
         // appended to it.
         p.set_program_kind("C:\\DOS\\DOSCMD", ProgramKind::kWindowsCmd);
       },
       {"error: nothing was changed: the template WELCOME.TPL is read-only, and so would be its "
        "copy"},
       53, {.copy_keeps_read_only = true, .drives_from_environment = false, .installed_interpreter = ""}},
      {"TemplateWithoutLineEnd", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file("WELCOME.TPL", "Welcome"); },
       {"warning: SUNDIAL.CFG line 11: the template \"WELCOME.TPL\" does not end with CR LF, so "
        "the greeting line joins its last line"},
       1},
      {"TemplateWithEndMarkBeforeText", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file("WELCOME.TPL", "Welcome\r\n\x1A" "old tail\r\n"); },
       {"warning: SUNDIAL.CFG line 11: the template \"WELCOME.TPL\" holds an end-of-file mark "
        "(0x1A) at byte 9, 10 bytes before its end: the three lines are written over the file "
        "from the mark on, and what lies beyond their end stays in the file after them"},
       1},
      {"TemplateEndingInEndMark", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file("WELCOME.TPL", "Welcome\r\n\x1A"); }, {}, 0},
      {"TemplateEndMarkFarFromTheEnd", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // The mark stands at byte 9 with 302 bytes after it, 300 dashes and CR LF, so it lies
         // outside the last 256 bytes. The lines are then added at the end of the file instead of
         // at the mark. The mark also ends its literal, because a hexadecimal escape takes in
         // every hex digit that follows it; that is why other rows split theirs, as in "\x1A"
         // "extra".
         p.add_file("WELCOME.TPL", "Welcome\r\n\x1A" + std::string(300, '-') + "\r\n");
       },
       {"warning: SUNDIAL.CFG line 11: the template \"WELCOME.TPL\" holds an end-of-file mark "
        "(0x1A) at byte 9, more than 256 bytes before its end: the three lines are added at the "
        "end, after the mark, where callers never see them"},
       1},
      {"TemplateEndMarkJustBeforeTheLastBytes", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // 9 bytes of text and 5000 dashes put the mark at byte 5009. After it come 256 dashes and
         // CR LF, 258 bytes in all, so it falls just outside the window of 256.
         // EndMarkWithTheLastLineEnded, with 255 bytes after its mark, lies just inside.
         p.add_file("WELCOME.TPL", "Welcome\r\n" + std::string(5000, '-') + "\x1A" +
                                       std::string(256, '-') + "\r\n");
       },
       {"holds an end-of-file mark (0x1A) at byte 5009, more than 256 bytes before its end"}, 1},
      {"DisplayDirectoryMissing", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         p.remove(kScreen);
         // A missing display directory gives 76. The screen inside it is removed first and gets no
         // finding of its own.
         p.remove("C:\\NORVEL\\DISPLAY");
       },
       {"error: C:\\NORVEL\\DISPLAY does not exist"}, 76},
      {"DisplayDirectoryIsFile", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         p.remove(kScreen);
         p.remove("C:\\NORVEL\\DISPLAY");
         // A file now stands where the directory was. The status is 76 as for a missing directory,
         // but the words differ, so the operator learns what is in the way.
         p.add_file("C:\\NORVEL\\DISPLAY", "");
       },
       {"error: C:\\NORVEL\\DISPLAY is a file, not a directory"}, 76},
      {"ScreenReadOnly", settings_text(kWorkedLines),
       [](FakePlatform& p) { p.add_file(kScreen, "old\r\n", attr::kReadOnly); },
       {"error: C:\\NORVEL\\DISPLAY\\WELCOME.SCR is read-only"}, 75},
      {"ScreenIsDirectory", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         p.remove(kScreen);
         // A directory at the screen's own path gives 75, unlike trouble with the display
         // directory, which gives 76.
         p.add_directory(kScreen);
       },
       {"error: C:\\NORVEL\\DISPLAY\\WELCOME.SCR is a directory"}, 75},
      {"DisplayNotWritableWithScreen", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // This one refusal also keeps KILLOLD from deleting the screen that is there. The old
         // screen survives, and the run ends with 53 because nothing replaced it.
         p.refuse_access("C:\\NORVEL\\DISPLAY", AccessProbe::kCreateIn, dos::kAccessDenied);
       },
       {"error: KILLOLD did not delete the old screen, so C:\\NORVEL\\DISPLAY\\WELCOME.SCR is not a copy of the template W"},
       53},
      {"DisplayNotWritableWithoutScreen", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // Without an old screen there is nothing to delete, so the same refusal shows up as a
         // screen that cannot be made, with 75 instead of 53.
         p.remove(kScreen);
         p.refuse_access("C:\\NORVEL\\DISPLAY", AccessProbe::kCreateIn, dos::kAccessDenied);
       },
       {"error: C:\\NORVEL\\DISPLAY is not writable, so C:\\NORVEL\\DISPLAY\\WELCOME.SCR cannot "
        "be made"},
       75},
      {"GreetingLineTooLongNow", settings_text(with_line(4, std::string(32700, 'g'))), nothing,
       {"error: SUNDIAL.CFG line 4: with the morning greeting (32700 bytes) the greeting line "
        "passes 32,750 bytes, and the run ends with only the copied template in the screen"},
       15},
      {"GreetingTooLongToChoose", settings_text(with_line(4, std::string(32749, 'g'))), nothing,
       {"error: SUNDIAL.CFG line 4: with the morning greeting (32749 bytes) the greeting line "
        "passes 32,750 bytes; shorten it"},
       15},
      {"GreetingLineTooLongAtNight", settings_text(with_line(7, std::string(32700, 'n'))),
       nothing,
       {"warning: SUNDIAL.CFG line 7: with the night greeting (32700 bytes) the greeting line "
        "passes 32,750 bytes, and a run in the night (22:00-03:59) would end with error 15"},
       1},
      // The first error the run meets decides the status; later ones are listed too.
      {"TwoErrors", settings_text(kWorkedLines),
       [](FakePlatform& p) {
         // The unset COMSPEC is met first and gives the one finding expected here. The status is
         // its 5, not the 76 that the missing directory gives by itself in
         // DisplayDirectoryMissing.
         p.set_environment({});
         p.remove(kScreen);
         p.remove("C:\\NORVEL\\DISPLAY");
       },
       {"error: environment: COMSPEC is not set, and sundial carries out its batch files through the interpreter it nam"},
       5},
  };
  // The table is built on the first call and lives until the program ends, so the reference stays
  // valid for the callers.
  return cases;
}

// GoogleTest finds this overload through the argument's namespace and uses it when it prints a
// parameter. Without it a failing case would be shown as the raw bytes of the structure.
void PrintTo(const PitfallCase& c, std::ostream* out) { *out << c.name; }

// Holds no state of its own: each case builds its platform inside the test, so no arrangement
// reaches the next row.
class Pitfall : public ::testing::TestWithParam<PitfallCase> {};

// Lays out the worked example, applies the row's change, runs the check once and compares the
// findings by position and then the status.
TEST_P(Pitfall, GivesItsFindingsAndStatus) {
  const PitfallCase& c = GetParam();
  FakePlatform platform;
  lay_out(platform, c.settings);
  // Must follow the layout, since rows remove or replace files that the layout has put there.
  c.arrange(platform);
  // Without a given time the check takes the platform's clock. The greeting rows rely on this: on
  // the simulated host it is morning, so an overlong morning greeting is an error and an overlong
  // night greeting only a warning.
  const CheckReport report = check_host(platform, {std::nullopt, c.rules});
  const std::vector<std::string> lines = finding_lines(report);
  // Setting DUMP_PITFALL in the environment of the test process prints the full finding lines and
  // both statuses, the expected one first. It comes before the assertions, so the output appears
  // for failing rows too, and it helps when the shortened texts in the table have to be renewed.
  if (getenv("DUMP_PITFALL")) {
    printf("CASE %s %d %d\n", c.name, c.status, report.exit_status());
    for (auto& l : lines) printf("LINE %s\n", l.c_str());
  }
  // An ASSERT, because the loop below uses one index for both lists and would read past the end of
  // the shorter one. It also makes any extra finding a failure, so a row with an empty list
  // demands silence.
  ASSERT_EQ(lines.size(), c.findings.size()) << ::testing::PrintToString(lines);
  // Each expected text needs to be only a part of the finding at the same position, so a row may
  // leave out the end of a long sentence but not change the order.
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(c.findings[i]), std::string::npos)
        << "finding " << i << ": " << lines[i] << "\nexpected: " << c.findings[i];
  EXPECT_EQ(report.exit_status(), c.status);
}

// Names each test after its row, so that a single case can be picked with a filter such as
// Table/Pitfall.GivesItsFindingsAndStatus/CommaShift.
INSTANTIATE_TEST_SUITE_P(
    Table, Pitfall, ::testing::ValuesIn(pitfall_cases()),
    [](const ::testing::TestParamInfo<PitfallCase>& info) { return std::string(info.param.name); });

// Gives each test its own platform with the undamaged worked example. GoogleTest makes a new
// fixture object for every test, so changes to the files or the environment do not carry over.
class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override { lay_out(platform_, settings_text(kWorkedLines)); }
  // Checks the platform as it stands at the moment of the call, so a test can change files and
  // check again. Leaving out the time means a run now, by the platform's clock.
  CheckReport check(std::optional<TimeOfDay> at = std::nullopt) {
    return check_host(platform_, {at, HostRules{}});
  }
  FakePlatform platform_;
};

// Compares the complete text, so the columns, the blanks and the order of the sections are all
// fixed here, and a change to the layout has to be repeated in this string.
TEST_F(CheckTest, ReportsValuesGreetingAndAllClearTopToBottom) {
  // The colours 10 and 15 become the hexadecimal digits A and F in @X0A and @X0F. Besides the
  // greeting's own text the greeting line holds 62 bytes, counting the comma and blank after it.
  // That is why a greeting of 32700 bytes, allowed as a value, fails in the table: 32700 + 62 =
  // 32762, which passes 32,750.
  EXPECT_EQ(render_report(check(), false),
            "SUNDIAL.CFG in C:\\WORK, read as sundial reads it:\n"
            "   1 ignored_text_1      line 1       \"First line\" (not used)\n"
            "   2 ignored_text_2      line 2       \"Second line\" (not used)\n"
            "   3 ignored_number      line 3       \"0\" = 0 (not used)\n"
            "   4 morning_greeting    line 4       \"Good morning\"\n"
            "   5 afternoon_greeting  line 5       \"Good afternoon\"\n"
            "   6 evening_greeting    line 6       \"Good evening\"\n"
            "   7 night_greeting      line 7       \"Hello, night owl\"\n"
            "   8 text_colour         line 8       \"10\" = 10, colour code @X0A\n"
            "   9 accent_colour       line 9       \"15\" = 15, colour code @X0F\n"
            "  10 screen_file         line 10      \"WELCOME.SCR\"\n"
            "  11 template_file       line 11      \"WELCOME.TPL\"\n"
            "\n"
            "Greeting line of a run now, at 09:30:00 (morning):\n"
            "  \"@X0AGood morning, @X0F@FIRST@@X0A ,you are caller number@X0F @SYSTEMCALLS@\"\n"
            "Greeting of each band:\n"
            "  morning   04:00-11:59 line 4     \"Good morning, \"\n"
            "  afternoon 12:00-16:59 line 5     \"Good afternoon, \"\n"
            "  evening   17:00-21:59 line 6     \"Good evening, \"\n"
            "  night     22:00-03:59 line 7     \"Hello, night owl, \"\n"
            "\n"
            "No findings: the next run rebuilds C:\\NORVEL\\DISPLAY\\WELCOME.SCR from "
            "WELCOME.TPL.\n");
}

// The clock is rounded as the run rounds it, so the band can change.
TEST_F(CheckTest, GreetingAtAGivenTimeIsRoundedAsTheRunRoundsIt) {
  // The last field decides the rounding: 49 goes down and 50 goes up. 03:59:59 with 50 becomes
  // 04:00:00, the first second of the morning band, and 23:59:59 with 50 wraps round to 00:00:00
  // and stays in the night.
  const std::vector<std::pair<TimeOfDay, std::string>> cases = {
      {{3, 59, 59, 49}, "at 03:59:59 (night)"},
      {{3, 59, 59, 50}, "at 04:00:00 (morning)"},
      {{16, 59, 59, 50}, "at 17:00:00 (evening)"},
      {{23, 59, 59, 50}, "at 00:00:00 (night)"},
  };
  // The first line of the greeting section is its heading. With a time given it names that time
  // without the word "now" of the default report.
  for (const auto& [time, heading] : cases)
    EXPECT_EQ(check(time).greeting.front(), "Greeting line of a run " + heading + ":") << heading;
}

TEST_F(CheckTest, ValuesShowTheirLinesBlanksAndControlBytes) {
  // The quoted value holds a CR LF of its own, so the file has 12 lines for 11 values, and each
  // value after the fifth stands one line lower than in the worked example.
  platform_.add_file("SUNDIAL.CFG",
                     settings_text(with_line(5, "\"  Good\x01 afternoon,\r\n friend\"")));
  const CheckReport report = check();
  // Values count from 1 and the vector from 0, so index 4 is value 5. The quotes that enclose the
  // value in the file are not part of it; the leading blanks are kept and counted, and control
  // bytes appear as two hexadecimal digits in angle brackets.
  EXPECT_EQ(report.values[4],
            "   5 afternoon_greeting  lines 5-6    \"  Good<01> afternoon,<0D><0A> friend\" (2 "
            "blanks at the start)");
  EXPECT_EQ(report.values[5], "   6 evening_greeting    line 7       \"Good evening\"");
}

TEST_F(CheckTest, ValuesAfterAFailedReadAreNotShownAsRead) {
  // Three values and then the end of the file, so reading breaks off at value 4.
  platform_.add_file("SUNDIAL.CFG", settings_text({"a", "b", "0"}));
  const CheckReport report = check();
  // The value at which reading failed carries the error number, and the ones after it are only
  // marked as not read. The list keeps its places, so a reader sees how far the run would get.
  EXPECT_EQ(report.values[3], "   4 morning_greeting    -            the run ends here (error 62)");
  EXPECT_EQ(report.values[4], "   5 afternoon_greeting  -            not read");
}

TEST_F(CheckTest, FindingWordsAreColouredOnlyWhenAsked) {
  // Two findings of different kinds are needed: this one is a warning with a line in the settings
  // file, and the empty environment below gives an error without a place.
  platform_.add_file("WELCOME.TPL", "no line end");
  platform_.set_environment({});
  const CheckReport report = check();
  const std::string plain = render_report(report, false);
  const std::string coloured = render_report(report, true);
  // The line feed at the front of the pattern makes sure that the finding starts a line. A finding
  // without a place begins with the program's name, one with a place begins with the file and
  // line, as in "SUNDIAL.CFG:11: ".
  EXPECT_NE(plain.find("\nsundial-check: error: environment"), std::string::npos);
  // No escape character anywhere, so the plain report can go to a file or a pipe.
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  // Only the severity word is coloured, bold red for an error and bold magenta for a warning, and
  // the reset follows straight after it, so that the colour does not run on into the text.
  EXPECT_NE(coloured.find("\nsundial-check: \x1b[1;31merror:\x1b[0m environment"),
            std::string::npos);
  EXPECT_NE(coloured.find("\nSUNDIAL.CFG:11: \x1b[1;35mwarning:\x1b[0m the template"),
            std::string::npos);
  // The error's status 5 is printed, although the report holds a warning as well.
  EXPECT_NE(plain.find("(sundial exits with 5)\n"), std::string::npos);
}

// The checker reads and looks; it never writes, creates, deletes, renames
// or starts anything, whatever it finds.
TEST_F(CheckTest, ChangesNothingAndStartsNothing) {
  // The leftover batch file and the comma shift give the check something to report, so the test
  // also covers the paths that a clean host would never enter.
  platform_.add_file("KILLOLD.BAT", "DEL X\r\n");
  platform_.add_file("SUNDIAL.CFG", settings_text(with_line(7, "Hello, night owl")));
  // Names and contents are taken before the check, because the comparison afterwards needs the
  // state from before.
  const auto files = platform_.all_files();
  std::vector<std::string> contents;
  for (const auto& file : files) contents.push_back(platform_.contents(file));
  check();
  // Equal name lists show that nothing was created, deleted or renamed, and they keep the index in
  // the loop below valid for both vectors.
  EXPECT_EQ(platform_.all_files(), files);
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(platform_.contents(files[i]), contents[i]);
  // Comparing files would miss a write of the same bytes, or a file made and deleted again, so the
  // calls themselves must not have happened.
  for (const char* call :
       {"write", "create", "open_or_create", "delete", "rename", "execute", "lock"})
    EXPECT_EQ(platform_.count_calls(call), 0) << call;
  // Looks for the mode in the log entries, since a file opened for writing but never written would
  // leave no trace in the counts above.
  for (const auto& entry : platform_.log())
    EXPECT_EQ(entry.find(" rw"), std::string::npos) << entry;
  EXPECT_EQ(platform_.open_handles(), 0);
}

// A failing system call anywhere gives a report, never a crash, and
// leaves no file open.
TEST_F(CheckTest, AnyFailingCallStillGivesAReport) {
  // A run without failures comes first, to learn how many calls can fail; the loop then fails them
  // one at a time.
  check();
  const int calls = platform_.fallible_calls();
  for (int n = 1; n <= calls; ++n) {
    // Each round needs a new platform, so that exactly one call fails and nothing is left over
    // from the round before.
    FakePlatform platform;
    lay_out(platform, settings_text(kWorkedLines));
    platform.fail_call(n, dos::kGeneralFailure);
    const CheckReport report = check_host(platform, {std::nullopt, HostRules{}});
    EXPECT_FALSE(render_report(report, false).empty());
    // Checked after every failure, because a handle is most easily forgotten on a path that
    // returns early.
    EXPECT_EQ(platform.open_handles(), 0) << "call " << n;
  }
}

TEST_F(CheckTest, RandomAndHugeSettingsFilesAreReadQuickly) {
  // The seed is fixed and the standard defines this generator's sequence, so a failure comes back
  // with the same bytes on the next run.
  std::mt19937 random(20261222);
  // From a single byte, through a small file, to five million bytes, far more than one value may
  // hold.
  for (std::size_t size : {std::size_t{1}, std::size_t{300}, std::size_t{5'000'000}}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 256);
    platform_.add_file("SUNDIAL.CFG", bytes);
    const CheckReport report = check();
    // The list has an entry for each of the eleven values, even when reading breaks off at the
    // first one.
    EXPECT_EQ(report.values.size(), 11u);
    EXPECT_FALSE(render_report(report, false).empty());
  }
  // Three million line ends without one carriage return. The run finds no complete set of values
  // in them and ends with 62, the status of LineFeedsOnly.
  platform_.add_file("SUNDIAL.CFG", std::string(3'000'000, '\n'));
  EXPECT_EQ(check().exit_status(), 62);
}

// The names the report gives the values are those of the settings steps.
TEST(SettingsTrace, ValueNamesAreThoseOfTheSettingsSteps) {
  FakePlatform platform;
  // The steps are built from a runtime and a settings object but not carried out here; only their
  // names are compared.
  Runtime runtime(platform);
  ScreenSettings settings;
  const std::vector<Step> steps = settings_steps(runtime, settings);
  // One step stands before the reads and one after them, hence the 2. It is an ASSERT because the
  // loop below indexes the steps.
  ASSERT_EQ(steps.size(), std::size_t{kSettingsValueCount} + 2);
  // Step 0 is not a read, so step n reads value n and the numbers from 1 fit both sides without a
  // shift.
  for (int n = 1; n <= kSettingsValueCount; ++n)
    EXPECT_EQ(steps[static_cast<std::size_t>(n)].name,
              "read " + std::string(settings_value_name(n)));
}

// A CR LF pair counts as one line end, and each end belongs to the line that it closes.
TEST(LineMap, LinesEndAtLineFeedsAndLoneCarriageReturns) {
  const LineMap lines("a\r\nb\rc\nd");
  const std::vector<std::pair<std::uint32_t, int>> cases = {
      {0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {100, 4}};
  for (const auto& [offset, line] : cases) EXPECT_EQ(lines.line_of(offset), line) << offset;
}

}  // namespace
}  // namespace sundial
