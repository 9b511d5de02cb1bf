/*
 * Sorts a program's arguments into options, operands and at most one fault, following a table of
 * rules. read_command_line makes a Reader for one pass: run picks a method by how the argument
 * begins, and that method may also take the next argument as a value. All of them share next_, the
 * index of the first argument not yet taken, and line_, the result being built. A fault set in
 * line_ ends the loop, and what was read before it stays in the result.
 */
#include "services/option_parser.h"

#include "services/visible_bytes.h"
#include "sundial_version.h"

namespace sundial {
namespace {

// Built by appending: g++ 12 at -O3 warns falsely about "'" + string.
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.append(1, '\'').append(text).append(1, '\'');
  return out;
}

// Good for one run, since run moves line_ out. The spans own nothing, so the rules and arguments
// must outlive the Reader.
class Reader {
 public:
  Reader(std::span<const OptionRule> rules, std::span<const std::string> arguments)
      : rules_(rules), arguments_(arguments) {}

  CommandLine run() {
    while (next_ < arguments_.size() && line_.fault.empty()) {
      // next_ moves on before the argument is looked at, so that a method needing a value finds it
      // at arguments_[next_].
      const std::string& argument = arguments_[next_++];
      // "--" must be tested before the long options, because it starts with "--" too. A lone "-"
      // fails the size test below and becomes an operand.
      if (argument == "--") take_the_rest_as_operands();
      else if (argument.starts_with("--")) take_long(argument);
      else if (argument.size() > 1 && argument[0] == '-') take_short_cluster(argument);
      else line_.operands.push_back(argument);
    }
    return std::move(line_);
  }

 private:
  void take_the_rest_as_operands() {
    while (next_ < arguments_.size()) line_.operands.push_back(arguments_[next_++]);
  }

  // Only records the complaint; callers must return at once, and run then stops at its loop
  // condition.
  void fail(const std::string& complaint) { line_.fault = complaint; }

  // The rule that the name or an unambiguous beginning of it names.
  const OptionRule* long_rule(std::string_view name, std::string_view argument) {
    const OptionRule* found = nullptr;
    std::string possibilities;
    bool ambiguous = false;
    for (const OptionRule& rule : rules_) {
      if (rule.long_name.empty() || !rule.long_name.starts_with(name)) continue;
      // A full name wins at once, even if it also begins the name of another option.
      if (rule.long_name == name) return &rule;
      // Two spellings of one option ("--color", "--colour") are one choice.
      if (found && (found->id != rule.id || found->value != rule.value)) ambiguous = true;
      // The first match in table order gives the spelling, so with "color" listed before "colour",
      // "--col" is reported as "--color".
      if (!found) found = &rule;
      possibilities += " '--" + std::string(rule.long_name) + "'";
    }
    // An empty name, as in "--=x", is a beginning of every long name and has to be refused here.
    if (name.empty() || !found) {
      fail("unrecognized option " + quoted(argument));
      return nullptr;
    }
    if (ambiguous) {
      fail("option " + quoted("--" + std::string(name)) + " is ambiguous; possibilities:" +
           possibilities);
      return nullptr;
    }
    return found;
  }

  void take_long(std::string_view argument) {
    // The first '=' splits: in "--at=09:30" it is at 4, so the name is the 2 bytes from position
    // 2. Later ones stay in the value.
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(2, equals == std::string_view::npos
                                                         ? std::string_view::npos
                                                         : equals - 2);
    const OptionRule* rule = long_rule(name, argument);
    if (!rule) return;
    GivenOption given{rule->id, "--" + std::string(rule->long_name), std::nullopt};
    if (equals != std::string_view::npos) {
      if (rule->value == OptionValue::kNone)
        return fail("option " + quoted(given.spelling) + " doesn't allow an argument");
      // "--directory=" gives a value that is present but empty, unlike an option without '='.
      given.value = std::string(argument.substr(equals + 1));
    } else if (rule->value == OptionValue::kRequired) {
      if (next_ >= arguments_.size())
        return fail("option " + quoted(given.spelling) + " requires an argument");
      // Taken whatever it looks like: "--at --help" makes "--help" the value.
      given.value = arguments_[next_++];
    }
    line_.options.push_back(std::move(given));
  }

  // Rules without a short name hold 0, which must not match a zero byte in an argument.
  const OptionRule* short_rule(char letter) const {
    for (const OptionRule& rule : rules_)
      if (rule.short_name != 0 && rule.short_name == letter) return &rule;
    return nullptr;
  }

  // "-qC DIR" or "-qCDIR": letters until one that takes a value, which is
  // the rest of the argument or else the next one.
  void take_short_cluster(std::string_view argument) {
    for (std::size_t i = 1; i < argument.size(); ++i) {
      const char letter = argument[i];
      const OptionRule* rule = short_rule(letter);
      if (!rule) return fail("invalid option -- " + quoted(std::string(1, letter)));
      // The braces make a string of two characters; parentheses would take '-' as a repeat count.
      GivenOption given{rule->id, std::string{'-', letter}, std::nullopt};
      const std::string_view rest = argument.substr(i + 1);
      // In "-qCD" the rest after 'C' is "D", so 'D' is not read as a letter. An optional value is
      // also taken from here, but never from the next argument.
      if (rule->value != OptionValue::kNone && !rest.empty()) {
        given.value = std::string(rest);
        line_.options.push_back(std::move(given));
        return;
      }
      // Reached only when the letter is the last of its cluster, as any rest was used above.
      if (rule->value == OptionValue::kRequired) {
        if (next_ >= arguments_.size())
          return fail("option requires an argument -- " + quoted(std::string(1, letter)));
        given.value = arguments_[next_++];
        line_.options.push_back(std::move(given));
        return;
      }
      line_.options.push_back(std::move(given));
    }
  }

  std::span<const OptionRule> rules_;
  std::span<const std::string> arguments_;
  std::size_t next_ = 0;
  CommandLine line_;
};

}  // namespace

CommandLine read_command_line(std::span<const OptionRule> rules,
                              std::span<const std::string> arguments) {
  return Reader(rules, arguments).run();
}

// Knows no rules, so "/?" counts even where it stands as the value of an option.
bool has_dos_help_switch(std::span<const std::string> arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (argument == "/?") return true;
  }
  return false;
}

std::string version_text(std::string_view program) {
  return std::string(program) + " (SUNDIAL) " + std::string(kVersion) + "\n";
}

std::string try_help_line(std::string_view program) {
  return "Try '" + std::string(program) + " --help' for more information.";
}

std::string command_line_fault(std::string_view program, std::string_view complaint) {
  // The complaint can repeat bytes of an argument, so it is escaped here, while CommandLine::fault
  // keeps them as given.
  return std::string(program) + ": " + escaped_bytes(complaint);
}

}  // namespace sundial
