#include "preview/preview_options.h"

#include <algorithm>

#include "preview/cp437.h"

namespace sundial::preview {
namespace {

using Setter = std::string (*)(PreviewOptions&, const std::string& value);

// Whether an option takes a value: none, one always (the next argument
// when no "=" gives it), or one only after "=", with a default.
enum class Value { kNone, kRequired, kOptional };

struct OptionRule {
  std::string_view name;
  Value value;
  Setter set;  // gives what is wrong with the value, or ""
  std::string_view default_value = {};
};

std::string set_colour(PreviewOptions& o, const std::string& value) {
  const auto when = colour_when(value);
  if (!when) return "invalid argument '" + value + "' for '--color' (auto, always or never)";
  o.colour = *when;
  return {};
}

std::string set_first(PreviewOptions& o, const std::string& value) {
  const std::string name = cp437_from_utf8(value);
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
  o.samples.system_calls = value;
  return {};
}

std::string set_help(PreviewOptions& o, const std::string&) {
  o.help = true;
  return {};
}

std::string set_version(PreviewOptions& o, const std::string&) {
  o.version = true;
  return {};
}

std::string set_html(PreviewOptions& o, const std::string& value) {
  o.html_file = value;
  return {};
}

std::string set_png(PreviewOptions& o, const std::string& value) {
  o.png_file = value;
  return {};
}

constexpr OptionRule kOptions[] = {
    {"help", Value::kNone, set_help},
    {"version", Value::kNone, set_version},
    {"color", Value::kOptional, set_colour, "always"},
    {"colour", Value::kOptional, set_colour, "always"},
    {"first", Value::kRequired, set_first},
    {"calls", Value::kRequired, set_calls},
    {"html", Value::kRequired, set_html},
    {"png", Value::kRequired, set_png},
};

const OptionRule* find_rule(std::string_view name) {
  for (const OptionRule& rule : kOptions)
    if (rule.name == name) return &rule;
  return nullptr;
}

class Parser {
 public:
  explicit Parser(std::span<const std::string> arguments) : arguments_(arguments) {}

  ParsedOptions run() {
    bool options_end = false;
    for (next_ = 0; next_ < arguments_.size() && result_.error.empty();) {
      const std::string& argument = arguments_[next_++];
      if (!options_end && argument == "--") options_end = true;
      else if (!options_end && argument.size() > 1 && argument[0] == '-') take_option(argument);
      else take_file(argument);
    }
    return result_;
  }

 private:
  void take_option(const std::string& argument) {
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const OptionRule* rule = name.starts_with("--") ? find_rule(name.substr(2)) : nullptr;
    if (!rule) {
      result_.error = "unknown option '" + name + "'";
      return;
    }
    const auto value = value_of(*rule, argument, equals);
    if (value) result_.error = rule->set(result_.options, *value);
  }

  std::optional<std::string> value_of(const OptionRule& rule, const std::string& argument,
                                      std::size_t equals) {
    if (equals != std::string::npos) {
      if (rule.value != Value::kNone) return argument.substr(equals + 1);
      result_.error = "option '--" + std::string(rule.name) + "' takes no argument";
      return std::nullopt;
    }
    if (rule.value != Value::kRequired) return std::string(rule.default_value);
    if (next_ < arguments_.size()) return arguments_[next_++];
    result_.error = "option '--" + std::string(rule.name) + "' needs an argument";
    return std::nullopt;
  }

  void take_file(const std::string& argument) {
    if (!result_.options.screen_file) result_.options.screen_file = argument;
    else result_.error = "one FILE at most (also given: '" + argument + "')";
  }

  std::span<const std::string> arguments_;
  std::size_t next_ = 0;
  ParsedOptions result_;
};

}  // namespace

ParsedOptions parse_options(std::span<const std::string> arguments) {
  return Parser(arguments).run();
}

bool use_colour(ColourWhen when, bool output_is_terminal, std::string_view term) {
  if (when != ColourWhen::kAuto) return when == ColourWhen::kAlways;
  return output_is_terminal && term != "dumb";
}

}  // namespace sundial::preview
