/*
 * Works out what a run would do and lays it out as text. check_host reads the settings into a
 * SettingsTrace, tries the whole run on an overlay of the platform, and has the find_ functions
 * add to one Findings list; render_report turns the finished CheckReport into lines and asks the
 * platform nothing. The order of the find_ calls matters, since the first error gives the exit
 * status. The greeting part works from one GreetingPlan, so the line shown and the findings about
 * its length agree on the hour and the band.
 */
#include "check/check_report.h"

#include <array>
#include <optional>

#include "builder/greeting.h"
#include "builder/rebuild.h"
#include "builder/dry_run.h"
#include "builder/program_flow.h"
#include "check/host_findings.h"
#include "check/lock_findings.h"
#include "check/run_findings.h"
#include "platform/dos_names.h"
#include "check/settings_findings.h"
#include "check/settings_trace.h"
#include "check/shared_directory_findings.h"
#include "check/umask_findings.h"
#include "check/user_findings.h"
#include "services/run_error.h"
#include "services/visible_bytes.h"
#include "services/text.h"

namespace sundial {
namespace {

constexpr std::size_t kNameColumn = 19;
constexpr std::size_t kLinesColumn = 12;
constexpr std::size_t kLineShown = 200;

constexpr auto& kBands = kGreetingBands;

std::string two_digit_hour(int hour) {
  return {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10)};
}

// "04:00-11:59", from the band's own hours.
std::string hours_of(const GreetingBand& band) {
  // below is the first hour after the band. Adding 23 and taking the remainder steps back one hour
  // without going under zero: 12 gives 35 % 24 = 11, and 0 gives 23.
  return two_digit_hour(band.from) + ":00-" + two_digit_hour((band.below + 23) % 24) + ":59";
}

// An hour that the band holds.
float hour_inside(const GreetingBand& band) { return static_cast<float>(band.from); }

constexpr std::string_view kErrorColour = "\x1b[1;31m";
constexpr std::string_view kWarningColour = "\x1b[1;35m";
constexpr std::string_view kNoteColour = "\x1b[1;36m";
constexpr std::string_view kColourEnd = "\x1b[0m";

// A text wider than the column is kept whole, and the blank at the end still parts it from the
// next column.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text + ' ';
}

std::string lines_text(const TracedValue& value) {
  if (value.last_line > value.first_line)
    return "lines " + std::to_string(value.first_line) + "-" + std::to_string(value.last_line);
  return "line " + std::to_string(value.first_line);
}

// Tells of blanks that are hard to see in the printed value. For one blank, "ab" and two blanks,
// leading is 1 and trailing is 5 - 1 - 2 = 2, which gives " (1 blank at the start, 2 blanks at the
// end)".
std::string blank_counts(std::string_view text) {
  const std::size_t leading = text.find_first_not_of(' ');
  // A value of blanks only gets no count, as it has no last character from which to measure the
  // end.
  if (text.empty() || leading == std::string_view::npos) return text.empty() ? " (empty)" : "";
  const std::size_t trailing = text.size() - 1 - text.find_last_not_of(' ');
  std::string counts;
  if (leading)
    counts += std::to_string(leading) + (leading == 1 ? " blank" : " blanks") + " at the start";
  if (leading && trailing) counts += ", ";
  if (trailing)
    counts += std::to_string(trailing) + (trailing == 1 ? " blank" : " blanks") + " at the end";
  return counts.empty() ? "" : " (" + counts + ")";
}

// value.number is the value's place in the settings, value.value what it reads as. Numbers return
// inside the if, so the last line judges text values only.
std::string shown_value(const TracedValue& value) {
  std::string text = visible(value.shown) + blank_counts(value.shown);
  if (value.is_number) {
    text += " = " + number_text(value.value);
    if (value.number == kIgnoredNumberValue) return text + " (not used)";
    const ColourCode code = colour_code(value.value);
    return text + (code.empty() ? ", no colour code" : ", colour code " + code);
  }
  return value.number <= kLastIgnoredTextValue ? text + " (not used)" : text;
}

// The values read are held in order, so value n is at n - 1. A number past their end is either the
// one on which reading failed or one that was not read, and it gets a line all the same.
std::vector<std::string> value_lines(const SettingsTrace& trace) {
  std::vector<std::string> lines;
  for (int n = 1; n <= kSettingsValueCount; ++n) {
    std::string line = (n < 10 ? "   " : "  ") + std::to_string(n) + " " +
                       padded(std::string(settings_value_name(n)), kNameColumn);
    if (static_cast<std::size_t>(n) <= trace.values.size()) {
      const TracedValue& value = trace.values[static_cast<std::size_t>(n) - 1];
      line += padded(lines_text(value), kLinesColumn) + shown_value(value);
    } else if (n == trace.failed_value) {
      line += padded("-", kLinesColumn) + "the run ends here (error " +
              std::to_string(trace.read_error) + ")";
    } else {
      line += padded("-", kLinesColumn) + "not read";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The band that choose_greeting takes for the hour, by its own rule.
std::size_t band_of(float hour) {
  // Each greeting passed is its own index as a digit, so the first character of the chosen text
  // gives the band. This needs choose_greeting to take its greetings in the order of kBands, and
  // at most ten of them.
  const std::string chosen = choose_greeting(hour, {"0", "1", "2", "3"});
  return static_cast<std::size_t>(chosen.front() - '0');
}

// Only for a trace that holds all its values, as the index is not checked. kFirstGreetingValue
// counts from 1, hence the - 1.
const TracedValue& greeting_value(const SettingsTrace& trace, std::size_t band) {
  return trace.values[kFirstGreetingValue - 1 + band];
}

struct Colours {
  ColourCode text;
  ColourCode accent;
};

// The greeting line of a run whose clock shows hour, or the error that
// ends the run while it is composed.
struct ComposedLine {
  std::string line;
  int error = 0;
};

// Choosing and composing stand in one try, so a RunError from either ends up in error. An error of
// 0 means that line is filled in.
ComposedLine compose_for(const ScreenSettings& s, const Colours& colours, float hour) {
  ComposedLine composed;
  try {
    const std::string greeting_text = choose_greeting(hour, greetings_of(s));
    composed.line = compose_greeting_line(colours.text, greeting_text, colours.accent);
  } catch (const RunError& e) {
    composed.error = e.number();
  }
  return composed;
}

PlacedText too_long_text(const SettingsTrace& trace, std::size_t band) {
  const TracedValue& value = greeting_value(trace, band);
  return {SettingsPlace::of(value),
          "with the " + std::string(kBands[band].name) + " greeting (" +
              std::to_string(value.shown.size()) + " bytes) the greeting line passes " +
              std::string(kMaxTextLengthWords)};
}


// hour is the number read from clock, and band the index into kBands for that hour, so the three
// have to be set together.
struct GreetingPlan {
  std::string clock;
  std::size_t band = 0;
  Colours colours;
  float hour = 0;
};

GreetingPlan plan_greeting(Platform& platform, const CheckOptions& options,
                           const ScreenSettings& s) {
  GreetingPlan plan;
  plan.colours = {colour_code(s.text_colour), colour_code(s.accent_colour)};
  plan.clock = clock_text(options.at ? *options.at : platform.time_of_day());
  plan.hour = number_from_text(plan.clock);
  plan.band = band_of(plan.hour);
  return plan;
}

// Chooses the greeting again only to see whether it throws; if it does not, the length was passed
// later, with the line.
bool greeting_choice_fails(const SettingsTrace& trace, const GreetingPlan& plan) {
  try {
    choose_greeting(plan.hour, greetings_of(trace.settings));
  } catch (const RunError&) {
    return true;
  }
  return false;
}

// A greeting too long for ", " fails while it is chosen, before any file
// is touched; one too long for the line fails after the copy is made.
void find_greeting_length(const SettingsTrace& trace, const GreetingPlan& plan,
                          Findings& findings) {
  if (greeting_choice_fails(trace, plan))
    findings.error(followed_by(too_long_text(trace, plan.band), "; shorten it"),
                   error::kTextTooLong);
  else
    findings.error(followed_by(too_long_text(trace, plan.band),
                               ", and the run ends with only the copied template in the "
                               "screen; shorten the greeting"),
                   error::kTextTooLong);
}

// The status does not say where the run ended, so the step is asked too. The step names are
// compared as text and must stay equal to those the tried run records.
bool ends_for_the_greeting(const TriedRun& tried) {
  return tried.status == error::kTextTooLong &&
         (tried.step == "choose the greeting" || tried.step == "write the greeting line");
}

// The run's own line at the hour of each other band: the run at the hour
// given is tried itself.
void find_line_length(const SettingsTrace& trace, const GreetingPlan& plan, Findings& findings) {
  for (std::size_t band = 0; band < kBands.size(); ++band) {
    const ComposedLine composed =
        compose_for(trace.settings, plan.colours, hour_inside(kBands[band]));
    // The plan's own band is passed over, as the tried run answers for it. For the others this is
    // only a warning, because it concerns a run at another hour.
    if (!composed.error || band == plan.band) continue;
    findings.warning(followed_by(too_long_text(trace, band),
                                 ", and a run in the " + std::string(kBands[band].name) + " (" +
                                     hours_of(kBands[band]) + ") would end with error " +
                                     std::to_string(composed.error) + "; shorten the greeting"));
  }
}

// A greeting can be short enough to choose and still too long for the line, so the first part
// composes the line in full while the band list only chooses. Both show the error number in place
// of a text that failed.
std::vector<std::string> greeting_lines(const SettingsTrace& trace, const GreetingPlan& plan,
                                        bool at_given) {
  std::vector<std::string> lines;
  const ComposedLine now = compose_for(trace.settings, plan.colours, plan.hour);
  lines.push_back(std::string("Greeting line of a run ") + (at_given ? "at " : "now, at ") +
                  plan.clock + " (" + std::string(kBands[plan.band].name) + "):");
  lines.push_back("  " + (now.error ? "none: the run ends with error " + std::to_string(now.error)
                                    : visible(now.line, kLineShown)));
  lines.push_back("Greeting of each band:");
  for (std::size_t band = 0; band < kBands.size(); ++band) {
    const TracedValue& value = greeting_value(trace, band);
    std::string greeting_text;
    try {
      greeting_text =
          visible(choose_greeting(hour_inside(kBands[band]), greetings_of(trace.settings)));
    } catch (const RunError& e) {
      greeting_text = "too long (error " + std::to_string(e.number()) + ")";
    }
    lines.push_back("  " + padded(std::string(kBands[band].name), 9) +
                    padded(hours_of(kBands[band]), 11) +
                    padded(lines_text(value), kLinesColumn - 2) + greeting_text);
  }
  return lines;
}

std::string current_directory_text(Platform& platform) {
  const auto directory = platform.current_directory();
  return directory.ok() ? directory.value : "the current directory";
}

std::string_view colour_of(Severity severity) {
  switch (severity) {
    case Severity::kError: return kErrorColour;
    case Severity::kWarning: return kWarningColour;
    case Severity::kNote: return kNoteColour;
  }
  return {};
}

std::string_view word_of(Severity severity) {
  switch (severity) {
    case Severity::kError: return "error:";
    case Severity::kWarning: return "warning:";
    case Severity::kNote: return "note:";
  }
  return {};
}

// The colour codes go around the severity word and do not pass through the escaping below, which
// would turn them into visible hex. An error's line ends with sundial's status, as in "(sundial
// exits with 62)".
std::string finding_line(const Finding& finding, bool colour, bool utf8) {
  std::string word(word_of(finding.severity));
  if (colour) word = std::string(colour_of(finding.severity)) + word + std::string(kColourEnd);
  // The text may name a host directory; its bytes reach the terminal
  // shown, not acted on. What callers see in code page 437 is written in
  // UTF-8, which a UTF-8 terminal shows as it is.
  const std::string text = utf8 ? escaped_for_utf8(finding.text) : escaped_bytes(finding.text);
  std::string line = place_text(finding.place) + ": " + word + " " + text;
  if (finding.severity == Severity::kError) line += exits_with(finding.status);
  return line;
}

}  // namespace

CheckReport check_host(Platform& platform, const CheckOptions& options) {
  CheckReport report;
  report.directory = current_directory_text(platform);
  const SettingsTrace trace = trace_settings(platform);
  Findings& findings = report.findings;
  find_lock_findings(platform, findings);
  const HostPlace host{platform, options.rules, report.directory};
  // The tried run works on this view and not on the host. Trials have to be allowed or refused
  // before try_program starts.
  OverlayPlatform view(platform);
  view.allow_trials(options.trial);
  const TriedRun tried = try_program(view, options.at);
  // The run locks its directories before it reads its settings: an end
  // there comes first.
  const bool ends_at_the_lock = tried.status != 0 && tried.step == kLockStep;
  if (ends_at_the_lock) find_run_findings(host, trace, tried, findings);
  find_settings_errors(trace, report.directory + host_directory_note(platform, "."), findings);
  find_settings_warnings(trace, findings);
  report.values = value_lines(trace);
  // The code below indexes the greetings and uses the settings to the last, which an incomplete
  // trace does not hold. screen and template_file stay empty on this way out.
  if (!trace.complete()) {
    report.greeting = {"Greeting line: none, as the run ends while it reads SUNDIAL.CFG."};
    sum_up_if_utf16(trace, findings);
    return report;
  }
  const GreetingPlan plan = plan_greeting(platform, options, trace.settings);
  report.greeting = greeting_lines(trace, plan, options.at.has_value());
  find_name_findings(trace, findings);
  // The run's end is told once: as a greeting that is too long, or by find_run_findings, unless an
  // end at the lock has been told above.
  if (ends_for_the_greeting(tried))
    find_greeting_length(trace, plan, findings);
  else if (!ends_at_the_lock)
    find_run_findings(host, trace, tried, findings);
  find_host_findings(host, trace, tried.status, findings);
  find_line_length(trace, plan, findings);
  find_umask_findings(platform, findings);
  find_shared_directory_findings(platform, findings);
  find_user_findings(platform, findings);
  sum_up_if_utf16(trace, findings);
  report.screen = std::string(kDisplayDirectory) +
                  std::string(without_trailing_blanks(trace.settings.screen_file));
  report.template_file = std::string(without_trailing_blanks(trace.settings.template_file));
  return report;
}

// The findings are rendered first because the quiet report is nothing but them; with notes alone
// it is an empty string.
std::string render_report(const CheckReport& report, bool colour, bool quiet, bool utf8) {
  std::string findings;
  for (const auto& finding : report.findings.list())
    if (!quiet || finding.severity != Severity::kNote)
      findings += finding_line(finding, colour, utf8) + "\n";
  if (quiet) return findings;
  std::string text =
      "SUNDIAL.CFG in " + escaped_bytes(report.directory) + ", read as sundial reads it:\n";
  for (const auto& line : report.values) text += line + "\n";
  text += "\n";
  for (const auto& line : report.greeting) text += line + "\n";
  text += "\n";
  // Tested on the list, so a single note is enough to show the findings in place of the sentence
  // that the next run rebuilds the screen.
  if (report.findings.list().empty())
    return text + "No findings: the next run rebuilds " + escaped_bytes(report.screen) + " from " +
           escaped_bytes(report.template_file) + ".\n";
  return text + "Findings:\n" + findings;
}

}  // namespace sundial
