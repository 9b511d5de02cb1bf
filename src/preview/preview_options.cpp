/*
 * Turns the arguments into PreviewOptions or a single complaint. read_command_line sorts them by
 * kRules, then parse_options applies the options from left to right, with the setters checking the
 * values. What depends on the whole line, such as options that need or exclude each other, is
 * checked after that. The first complaint ends the work.
 */
#include "preview/preview_options.h"

#include <algorithm>

#include "services/cp437.h"
#include "services/option_parser.h"

namespace sundial::preview {
namespace {


enum Option { kHelp, kVersion, kColour, kFirst, kCalls, kHtml, kPng, kNext, kAt };

// Both spellings share kColour and so reach one case. take_option dereferences the values of the
// kRequired options without a test, so those rules must stay kRequired.
constexpr OptionRule kRules[] = {
    {kHelp, "help", 'h'},
    {kVersion, "version"},
    {kColour, "color", 0, OptionValue::kOptional},
    {kColour, "colour", 0, OptionValue::kOptional},
    {kFirst, "first", 0, OptionValue::kRequired},
    {kCalls, "calls", 0, OptionValue::kRequired},
    {kHtml, "html", 0, OptionValue::kRequired},
    {kPng, "png", 0, OptionValue::kRequired},
    {kNext, "next"},
    {kAt, "at", 0, OptionValue::kRequired},
};

std::string set_first(PreviewOptions& o, const std::string& value) {
  const std::string name = cp437_from_utf8(value);
  // The length is counted after conversion, in code page 437 bytes: "Zoë" counts as 3, though its
  // UTF-8 form has 4.
  if (name.empty() || name.size() > kMaxFirstNameLength)
    return "'--first' takes a name of 1 to " + std::to_string(kMaxFirstNameLength) + " characters";
  o.samples.first_name = name;
  return {};
}

std::string set_calls(PreviewOptions& o, const std::string& value) {
  const bool digits = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  if (!digits || value.size() > kMaxCallsDigits)
    return "invalid argument '" + value + "' for '--calls' (a number of up to " +
           std::to_string(kMaxCallsDigits) + " digits)";
  // Kept as text, so no number can overflow and "007" keeps its zeros.
  o.samples.system_calls = value;
  return {};
}

std::string set_at(PreviewOptions& o, const std::string& value) {
  o.at = parse_clock(value);
  // An empty o.at is the sign that the time could not be parsed.
  return o.at ? "" : "invalid time '" + value + "' for '--at' (HH:MM[:SS])";
}

// What is wrong with the option's value, or "".
std::string take_option(const GivenOption& option, PreviewOptions& o) {
  std::string complaint;
  switch (option.id) {
    case kColour:
      if (const auto when = colour_choice(option, complaint)) o.colour = *when;
      return complaint;
    case kFirst: return set_first(o, *option.value);
    case kCalls: return set_calls(o, *option.value);
    case kHtml: o.html_file = *option.value; return {};
    case kPng: o.png_file = *option.value; return {};
    case kNext: o.next = true; return {};
    case kAt: return set_at(o, *option.value);
  }
  return {};
}

// Starts from fresh options, so those taken before the complaint are dropped.
ParsedOptions failed(std::string complaint) {
  ParsedOptions parsed;
  parsed.error = std::move(complaint);
  return parsed;
}

}  // namespace

ParsedOptions parse_options(std::span<const std::string> arguments, bool dos_switches) {
  ParsedOptions parsed;
  parsed.options.help = dos_switches && has_dos_help_switch(arguments);
  if (parsed.options.help) return parsed;
  const CommandLine given = read_command_line(kRules, arguments);
  // As GNU tools do: --help and --version act where they stand, so a
  // fault after them is not reached.
  for (const GivenOption& option : given.options) {
    parsed.options.help = option.id == kHelp;
    parsed.options.version = option.id == kVersion;
    if (parsed.options.help || parsed.options.version) return parsed;
    // "--help --calls=x" shows the help, but "--calls=x --help" ends here with the complaint.
    if (const std::string complaint = take_option(option, parsed.options); !complaint.empty())
      return failed(complaint);
  }
  if (!given.fault.empty()) return failed(given.fault);
  if (given.operands.size() > 1)
    return failed("one FILE at most (also given: '" + given.operands[1] + "')");
  if (!given.operands.empty()) parsed.options.screen_file = given.operands.front();
  // Tested after the loop so that the order does not matter: "--at=09:30 --next" is accepted.
  if (parsed.options.at && !parsed.options.next) return failed("'--at' goes with '--next'");
  if (parsed.options.next && parsed.options.screen_file)
    return failed("'--next' shows the screen SUNDIAL.CFG names, so takes no FILE");
  return parsed;
}

}  // namespace sundial::preview
