#include "check/check_options.h"

#include "sundial_version.h"

namespace sundial {
namespace {

constexpr std::string_view kProgram = "sundial-check";

CheckCommandLine usage_error(std::string complaint) {
  CheckCommandLine line;
  line.action = CheckAction::kUsageError;
  line.complaint = std::string(kProgram) + ": " + std::move(complaint);
  return line;
}

// Exactly count decimal digits, as a number up to limit.
std::optional<int> digits(std::string_view text, std::size_t count, int limit) {
  if (text.size() != count) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value <= limit ? std::optional<int>(value) : std::nullopt;
}

// "--name=value" or "--name value"; false when the option is not name.
bool option_value(std::string_view name, std::span<const std::string_view> arguments,
                  std::size_t& i, std::optional<std::string_view>& value) {
  const std::string_view argument = arguments[i];
  if (argument == name) {
    value = i + 1 < arguments.size() ? std::optional(arguments[++i]) : std::nullopt;
    return true;
  }
  if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=') {
    value = argument.substr(name.size() + 1);
    return true;
  }
  return false;
}

bool set_at(CheckCommandLine& line, std::optional<std::string_view> value) {
  if (!value) return false;
  line.at = parse_clock(*value);
  return line.at.has_value();
}

}  // namespace

std::optional<TimeOfDay> parse_clock(std::string_view text) {
  const auto first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view hour = text.substr(0, first);
  std::string_view rest = text.substr(first + 1);
  const auto second_at = rest.find(':');
  const std::string_view minute = rest.substr(0, second_at);
  std::string_view second, fraction;
  if (second_at != std::string_view::npos) {
    rest = rest.substr(second_at + 1);
    const auto point = rest.find('.');
    second = rest.substr(0, point);
    if (point != std::string_view::npos) {
      fraction = rest.substr(point + 1);
      if (fraction.empty() || fraction.size() > 2) return std::nullopt;
    }
    if (second.empty()) return std::nullopt;
  }
  const auto h = digits(hour, hour.size() == 1 ? 1 : 2, 23);
  const auto m = digits(minute, 2, 59);
  const auto s = second.empty() ? std::optional<int>(0) : digits(second, 2, 59);
  const auto f = fraction.empty() ? std::optional<int>(0) : digits(fraction, fraction.size(), 99);
  if (!h || !m || !s || !f) return std::nullopt;
  return TimeOfDay{*h, *m, *s, fraction.size() == 1 ? *f * 10 : *f};
}

CheckCommandLine parse_check_command_line(std::span<const std::string_view> arguments) {
  CheckCommandLine line;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    std::optional<std::string_view> value;
    if (options_ended || !argument.starts_with('-') || argument == "-")
      return usage_error("unexpected argument '" + std::string(argument) + "'");
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help") {
      line.action = CheckAction::kHelp;
      return line;
    } else if (argument == "--version") {
      line.action = CheckAction::kVersion;
      return line;
    } else if (option_value("--at", arguments, i, value)) {
      if (!set_at(line, value))
        return usage_error("--at needs a time HH:MM[:SS[.hh]], not '" +
                           std::string(value.value_or("")) + "'");
    } else if (argument == "--color") {
      line.colour = ColourWhen::kAlways;
    } else if (argument.starts_with("--color=")) {
      const auto choice = colour_when(argument.substr(8));
      if (!choice)
        return usage_error("--color takes auto, always or never, not '" +
                           std::string(argument.substr(8)) + "'");
      line.colour = *choice;
    } else if (argument.starts_with("--")) {
      return usage_error("unrecognized option '" + std::string(argument) + "'");
    } else {
      return usage_error("invalid option -- '" + std::string(argument.substr(1, 1)) + "'");
    }
  }
  return line;
}

std::string check_help_text() {
  return "Usage: sundial-check [OPTION]...\n"
         "Say what the next run of sundial in the current directory will do: read\n"
         "SUNDIAL.CFG as sundial reads it, show the eleven values and the lines they\n"
         "came from, the greeting line, and every error, warning and note found in\n"
         "the settings, the environment and the files the run uses. Nothing is\n"
         "changed and no interpreter is started.\n"
         "\n"
         "      --at=HH:MM[:SS[.hh]]  show the greeting line of a run at that time\n"
         "                            (default: now)\n"
         "      --color[=WHEN]        colour the words error, warning and note; WHEN is\n"
         "                            auto (on a terminal, the default), always or never\n"
         "      --help                display this help and exit\n"
         "      --version             output version information and exit\n"
         "\n"
         "Exit status: 0 if all is well, 1 with warnings only, otherwise the status\n"
         "with which sundial would end (the first error's), 2 for a bad option or\n"
         "when the report cannot be written.\n"
         "Environment: DOS_DRIVE_C and the other drives, COMSPEC and TZ, as for sundial.\n";
}

std::string check_version_text() {
  return std::string(kProgram) + " (SUNDIAL) " + std::string(kVersion) + "\n";
}

}  // namespace sundial
