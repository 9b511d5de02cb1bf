/*
 * Explains, from the trace of how SUNDIAL.CFG was read, what is wrong with the file.
 * find_settings_errors reports a file that could not be opened or read through;
 * find_settings_warnings speaks only of a complete reading and looks for shifted values, odd
 * colours, high bytes and unread lines. Both lean on the same measure: value n belongs on line n,
 * and the byte offsets of each value show what ended it. sum_up_if_utf16 has to run after them,
 * since it takes the status from the findings gathered so far and replaces them all.
 */
#include "check/settings_findings.h"

#include "builder/greeting.h"
#include "builder/rebuild.h"
#include <algorithm>

#include "services/cp437.h"
#include "services/number_syntax.h"
#include "services/run_error.h"
#include "services/text.h"

namespace sundial {
namespace {

constexpr int kLastGreetingValue = 7;

// "a\nb" has one and "a\r\nb" has none. A line feed at the very start counts as bare, because the
// byte before it lies outside the range given.
bool has_bare_line_feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
  return false;
}

// Asks the file's byte, since the shown text of a quoted value lacks its quotes. Numbers are
// excluded: a quote at the start of a number field does not open a quoted text.
bool is_quoted(const SettingsTrace& trace, const TracedValue& value) {
  return !value.is_number && trace.bytes.at(value.field_start) == '"';
}

// A quoted text takes every byte up to its closing quote, so one with no
// closing quote is exactly its bytes and the opening quote.
bool quote_never_closed(const SettingsTrace& trace, const TracedValue& value) {
  // For "AB without a closing quote the field spans 3 bytes and 2 are shown, so 3 = 2 + 1 holds.
  // With the closing quote the field spans at least 4 and the test fails.
  return is_quoted(trace, value) && value.after - value.field_start == value.shown.size() + 1;
}

// The line ends ran together: an unquoted value over several lines that
// a line feed alone separates.
bool ran_on_over_line_feeds(const SettingsTrace& trace, const TracedValue& value) {
  // Quoted values are left out because they may hold line ends of either kind; those have their
  // own explanation in shift_cause.
  return !is_quoted(trace, value) && value.last_line > value.first_line &&
         has_bare_line_feed(trace.bytes.range(value.field_start, value.value_end));
}

// The rest of the line from offset on, without its line end.
std::string_view rest_of_line(const SettingsTrace& trace, std::uint32_t offset) {
  // Without a further line end, find_first_of gives npos and substr keeps everything up to the end
  // of the held bytes.
  const std::string_view rest = trace.bytes.range(offset, UINT32_MAX);
  return rest.substr(0, rest.find_first_of("\r\n"));
}

// "SUNDIAL.CFG lines 12-13", in a finding's words.
std::string unplaced_lines(int from, int to) {
  const std::string file(kSettingsFileName);
  if (to <= from) return file + " line " + std::to_string(from);
  return file + " lines " + std::to_string(from) + "-" + std::to_string(to);
}

// Gives the first such value, since later ones are read from a place that is already wrong. The
// pointer is into trace.values and is null when there is none.
const TracedValue* value_ran_on(const SettingsTrace& trace) {
  for (const auto& value : trace.values)
    if (ran_on_over_line_feeds(trace, value)) return &value;
  return nullptr;
}

const TracedValue* unclosed_quote(const SettingsTrace& trace) {
  for (const auto& value : trace.values)
    if (quote_never_closed(trace, value)) return &value;
  return nullptr;
}

PlacedText missing_values_text(const SettingsTrace& trace) {
  const int missing = trace.failed_value;
  // With the first value missing, trace.values is empty, so this return must stay ahead of the
  // values.back() below.
  if (missing == 1)
    return {{}, "SUNDIAL.CFG holds no value at all; write the eleven values, one per line"};
  // If value 9 is the missing one, the text says that the file ends after value 8 and asks for
  // value 9 and the ones after it. If value 11 is missing, nothing comes after it and that part is
  // left out.
  const TracedValue& last = trace.values.back();
  return {SettingsPlace::line(last.last_line),
          "the file ends after " + value_label(missing - 1) +
              ", but sundial reads eleven values; add " + value_label(missing) +
              (missing < kSettingsValueCount ? " and the ones after it" : "") + ", one per line"};
}

// The file ended too early, and the causes are tried from the most specific to the plainest.
// Asking for more values is the last resort: in a file whose lines ran together or whose quote
// never closes, the values may all be there, and adding lines would not cure it.
PlacedText read_past_end_text(const SettingsTrace& trace) {
  const std::string next = value_label(trace.failed_value);
  if (const TracedValue* value = value_ran_on(trace))
    return {SettingsPlace::of(*value),
            "the lines end with line feeds without carriage returns, so " +
                value_label(value->number) + " ran on over lines " +
                std::to_string(value->first_line) + "-" + std::to_string(value->last_line) +
                " and the file ended before " + next + "; save the file with CR LF line ends"};
  // The byte at which reading stopped tells an end-of-file mark from the real end of the file.
  if (trace.bytes.at(trace.failed_at) == kEndOfFileMark)
    return {SettingsPlace::line(trace.failed_line),
            "an end-of-file mark (0x1A) ends the file before " + next + "; remove it"};
  if (const TracedValue* value = unclosed_quote(trace))
    return {SettingsPlace::line(value->first_line),
            "the double quote that opens " + value_label(value->number) +
                " is never closed, so it took in the rest of the file and " + next +
                " is missing; close the quote"};
  return missing_values_text(trace);
}

PlacedText too_long_text(const SettingsTrace& trace) {
  // The value that failed is not in trace.values, so its start is worked out: from the end of the
  // value before it, or from offset 0 for the first, past any blanks.
  const std::uint32_t start = trace.values.empty() ? 0 : trace.values.back().after;
  std::uint32_t field = start;
  while (trace.bytes.at(field) == ' ') ++field;
  // The finding points to the line where the value begins, where an open quote can be seen, and
  // not to the line on which the limit was passed.
  const int line = trace.bytes.line_of(field);
  const bool quoted = trace.bytes.at(field) == '"';
  const std::string limit(kMaxTextLengthWords);
  return {SettingsPlace::line(line),
          value_label(trace.failed_value) +
              (quoted ? ", which opens a double quote here, is longer than " + limit +
                            "; close the quote or shorten the value"
                      : " is longer than " + limit + "; shorten it")};
}

PlacedText read_failure_text(const SettingsTrace& trace) {
  switch (trace.read_error) {
    case error::kReadPastEnd: return read_past_end_text(trace);
    case error::kTextTooLong: return too_long_text(trace);
    default:
      return {SettingsPlace::line(trace.failed_line),
              "reading " + value_label(trace.failed_value) + " failed (error " +
                  std::to_string(trace.read_error) + ", " +
                  std::string(error_meaning(trace.read_error)) + ")"};
  }
}

// --- Values out of place ---

// Why the value after previous does not start on its own line.
PlacedText shift_cause(const SettingsTrace& trace, const TracedValue& previous,
                       const TracedValue& shifted) {
  // Each test looks at what ended the previous value, because that is where the shift began. The
  // tests for one shared line come first, then those for a value that spread over several lines;
  // the last return only states where the value was read, without a cause.
  const SettingsPlace where = SettingsPlace::line(previous.last_line);
  // The bytes between the end of the previous value and the place where reading went on, so a
  // comma here is one that separated and not one inside a quoted text.
  const std::string_view separator = trace.bytes.range(previous.value_end, previous.after);
  const bool same_line = shifted.first_line == previous.last_line;
  const std::string became = value_label(shifted.number) + " " + visible(shifted.shown);
  if (same_line && separator.find(',') != std::string_view::npos) {
    // From a line "7,5" the number is 7 and the next value becomes 5, so a decimal point is the
    // likely cure. From a line "Hello, caller" the text ends at Hello, and the advice shows the
    // whole line again, taken from the start of the field, as what belongs in quotes.
    if (previous.is_number)
      return {where, "a comma ends the number of " + value_label(previous.number) +
                         ", and the rest of the line became " + became +
                         "; write a decimal point, not a comma"};
    return {where, "a comma ends " + value_label(previous.number) + " after " +
                       visible(previous.shown) + ", and the rest of the line became " + became +
                       "; a greeting with a comma needs double quotes: " +
                       visible(rest_of_line(trace, previous.field_start))};
  }
  // Reached only when no comma separated the two, so in "7 5" it was the blank that ended the
  // number.
  if (same_line && previous.is_number)
    return {where, "a blank ends the number " + visible(previous.shown) + " of " +
                       value_label(previous.number) + ", and the rest of the line became " +
                       became + "; write one number per line"};
  if (same_line && is_quoted(trace, previous))
    return {where, "more follows the closing double quote of " + value_label(previous.number) +
                       ", and it became " + became + "; remove what follows the quote"};
  if (ran_on_over_line_feeds(trace, previous))
    return {SettingsPlace::of(previous),
            "these lines end with line feeds without carriage returns, so " +
                value_label(previous.number) +
                " ran on over all of them; save the file with CR LF line ends"};
  // Must follow the test for line feeds, which passes over quoted values; here the kind of line
  // end does not matter, only that the quote spans more than one line.
  if (is_quoted(trace, previous) && previous.last_line > previous.first_line)
    return {SettingsPlace::of(previous),
            value_label(previous.number) +
                " holds line ends inside its double quotes and took all these lines; close the "
                "quote on the line where it opens"};
  return {SettingsPlace::line(shifted.first_line),
          value_label(shifted.number) + " was read from this line, not from line " +
              std::to_string(shifted.number)};
}

// Lists from index from onwards and skips values that stand on their own lines again, as happens
// when one line holds two values and a later value takes up two lines.
std::string out_of_place_list(const SettingsTrace& trace, std::size_t from) {
  std::string list;
  for (std::size_t i = from; i < trace.values.size(); ++i) {
    const TracedValue& value = trace.values[i];
    if (value.first_line == value.number) continue;
    if (!list.empty()) list += ", ";
    list += std::to_string(value.number) + " " + std::string(value.name) + " from line " +
            std::to_string(value.first_line);
  }
  return list;
}

// A screen's name read from another line names another file: the run
// makes that one, and the screen the host shows goes stale.
std::string screen_taken(const SettingsTrace& trace, std::size_t from) {
  constexpr std::size_t kScreen = kScreenFileValue;
  // The index from counts from 0 and kScreen from 1, so from >= kScreen means that the shift
  // begins after the screen's name and cannot have touched it. The size test keeps the access
  // below in range.
  if (trace.values.size() < kScreen || from >= kScreen) return "";
  const TracedValue& screen = trace.values[kScreen - 1];
  if (screen.first_line == kScreenFileValue) return "";
  return "; the run would rebuild " + visible(std::string(kDisplayDirectory) + screen.shown) +
         " instead";
}

void find_shift(const SettingsTrace& trace, Findings& findings) {
  // Starts at the second value, because shift_cause needs the one before it. Only the first shift
  // is explained: the values behind it are mostly moved by the same cause, so they go into one
  // list and the loop ends.
  for (std::size_t i = 1; i < trace.values.size(); ++i) {
    const TracedValue& value = trace.values[i];
    if (value.first_line == value.number) continue;
    findings.warning(shift_cause(trace, trace.values[i - 1], value));
    findings.warning(SettingsPlace::whole_file(),
                     "values that do not start on their own lines, one per line as sundial "
                     "expects them: " + out_of_place_list(trace, i) + screen_taken(trace, i));
    return;
  }
}

// --- Colour numbers ---

bool written_as_zero(std::string_view shown) {
  // At most one sign and then one point are dropped before the first character decides: "-.0" and
  // "0" count as zero, "red" and an empty text do not. A leading & counts as well, so such a value
  // is not reported as "not a number".
  if (!shown.empty() && (shown.front() == '+' || shown.front() == '-')) shown.remove_prefix(1);
  if (shown.starts_with(".")) shown.remove_prefix(1);
  return !shown.empty() && (shown.front() == '0' || shown.front() == '&');
}

// Gives at most one warning for a colour, from the case that explains most: text behind the
// number, a number without a colour code, then a 0 that nobody wrote as 0.
void find_colour(const TracedValue& value, Findings& findings) {
  const SettingsPlace place = SettingsPlace::of(value);
  const std::string start = std::string(value.name) + " " + visible(value.shown);
  const std::string_view shown_in =
      value.number == kTextColourValue ? "the greeting and the caller-number words are"
                                       : "the host's two macros are";
  // A length of 0 means that no number starts the text and is left to the cases below; the full
  // length means that nothing is left over. For "14x" with a length of 2, the warning names "x" as
  // unread and "14" as what was read.
  if (const std::size_t read = number_syntax_length(value.shown);
      read > 0 && read < value.shown.size()) {
    const ColourCode code = colour_code(value.value);
    findings.warning(place, start + " has " + visible(value.shown.substr(read)) +
                     " after its number, which the run does not read: it reads " +
                     visible(value.shown.substr(0, read)) + " as " + number_text(value.value) +
                     (code.empty() ? ", which gives no colour code" : ", the colour code " + code) +
                     "; write the colour as a decimal number from 0 to 15 and nothing after it");
  } else if (colour_code(value.value).empty()) {
    findings.warning(place, start + " reads as " + number_text(value.value) +
                     ", which gives no colour code, so " + std::string(shown_in) +
                     " shown in whatever colour comes before them; use a whole number from 0 "
                     "to 15");
  } else if (value.value == 0 && !written_as_zero(value.shown)) {
    // The value 0 is a valid colour, so only the written text shows that a word such as "red" was
    // meant as something else. Number fields keep their quotes in shown, and the size test stops a
    // single quote from counting as both ends.
    const bool quoted =
        value.shown.size() >= 2 && value.shown.front() == '"' && value.shown.back() == '"';
    findings.warning(place, start + (quoted ? " is in double quotes, so it" : " is not a number and") +
                     " reads as 0, the colour code @X00 (black); write a number from 0 to 15" +
                     (quoted ? " without quotes" : ""));
  }
}

// Greetings with bytes above 0x7F, such as ones saved as UTF-8: what the
// callers' PC shows for them.
void find_high_bytes(const TracedValue& value, Findings& findings) {
  // The cast is needed where char is signed: a byte such as 0xE9 would be negative there and never
  // greater than 0x7F.
  const bool high = std::any_of(value.shown.begin(), value.shown.end(),
                                [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
  if (!high) return;
  findings.note(SettingsPlace::of(value), std::string(value.name) +
                " holds bytes above 0x7F, which callers see in code page 437 as \"" +
                cp437_text(value.shown) + "\"" +
                (looks_like_utf8(value.shown) ? "; it looks saved as UTF-8: save it in code page 437"
                                              : ""));
}

void find_unread_lines(const SettingsTrace& trace, Findings& findings) {
  const TracedValue& last = trace.values.back();
  // Starts where the eleventh value's reading ended and stops at the first end-of-file mark, so
  // what stands behind such a mark is not mentioned. Blank lines alone give no note.
  std::string_view rest = trace.bytes.range(last.after, UINT32_MAX);
  rest = rest.substr(0, rest.find(kEndOfFileMark));
  const auto first = rest.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return;
  const auto final = rest.find_last_not_of(" \t\r\n");
  // The positions found count from last.after, which is added back to get offsets in the file.
  // Cutting rest at its end has not moved them.
  const int from = trace.bytes.line_of(last.after + std::uint32_t(first));
  const int to = trace.bytes.line_of(last.after + std::uint32_t(final));
  const std::string text = "never read; sundial stops after the eleventh value, on line " +
                           std::to_string(last.last_line);
  if (!trace.bytes_cut) {
    findings.note(SettingsPlace::lines(from, to), text);
    return;
  }
  // Only the start of a file that large is held, so the unread lines
  // run on past any line that can be counted: the note names them in its
  // words and is the program's own, not a place of the file.
  findings.note(unplaced_lines(from, to) + " and after: " + text);
}

// A byte order mark, or NUL bytes beside the first letters.
bool saved_as_utf16(const SettingsTrace& trace) {
  const std::string_view start = trace.bytes.range(0, 4);
  // The mark takes two bytes, so it is recognised even in a file too short for the pattern below.
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) return true;
  if (start.size() < 4) return false;
  // Without a mark, two characters in a row must show the pattern: "AB" is 41 00 42 00 in
  // little-endian order and 00 41 00 42 in big-endian. One stray NUL byte is not enough.
  const bool little = start[0] != 0 && start[1] == 0 && start[2] != 0 && start[3] == 0;
  const bool big = start[0] == 0 && start[1] != 0 && start[2] == 0 && start[3] != 0;
  return little || big;
}

}  // namespace

void sum_up_if_utf16(const SettingsTrace& trace, Findings& findings) {
  if (trace.open_error || !saved_as_utf16(trace)) return;
  // Read before the findings are cleared, or it would be lost. A status above 1 is kept on the
  // single error that replaces them; otherwise a warning takes their place. The many findings that
  // the NUL bytes cause would only hide this one cause.
  const int status = findings.exit_status();
  const std::string text =
      "the file is saved as UTF-16 (two bytes for every character, as editors "
      "save \"Unicode\"), and sundial reads it byte by byte: every value has a NUL byte after "
      "each letter; save it as plain text (ASCII or code page 437) with CR LF line ends";
  findings = Findings();
  if (status > 1) findings.error(SettingsPlace::whole_file(), text, status);
  else findings.warning(SettingsPlace::whole_file(), text);
}

void find_settings_errors(const SettingsTrace& trace, std::string_view directory,
                          Findings& findings) {
  // A missing file is reported with kChannelNotOpen as the status and not with kFileNotFound; any
  // other opening error is passed on as its own status. At most one error comes from here, and an
  // opening error goes before a reading error.
  if (trace.open_error == error::kFileNotFound) {
    findings.error(SettingsPlace::whole_file(),
                   "there is no such file in " + std::string(directory) +
                       "; sundial reads its eleven values from there: create it, one value "
                       "per line",
                   error::kChannelNotOpen);
  } else if (trace.open_error) {
    findings.error("SUNDIAL.CFG in " + std::string(directory) + " cannot be read (error " +
                       std::to_string(trace.open_error) + ", " +
                       std::string(error_meaning(trace.open_error)) +
                       "); make it a file that can be read",
                   trace.open_error);
  } else if (trace.read_error) {
    findings.error(read_failure_text(trace), trace.read_error);
  }
}

// A run that ends while it reads the file uses none of its values, so
// nothing that follows from them is reported.
void find_settings_warnings(const SettingsTrace& trace, Findings& findings) {
  // This return also protects find_unread_lines, which takes the last value without asking whether
  // there is one.
  if (!trace.complete()) return;
  find_shift(trace, findings);
  for (const auto& value : trace.values) {
    if (value.number == kTextColourValue || value.number == kAccentColourValue)
      find_colour(value, findings);
    // Both ends belong to the range, so value 7 is still checked as a greeting.
    if (value.number >= kFirstGreetingValue && value.number <= kLastGreetingValue)
      find_high_bytes(value, findings);
  }
  find_unread_lines(trace, findings);
}

}  // namespace sundial
