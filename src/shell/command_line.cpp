/*
 * Cuts command text into pieces by scanning with offsets: one scanner skips delimiters, the other
 * finds the end of a word, and the command and argument splitters are built from these two. Batch
 * bytes are cut separately, at line feeds. Nothing is kept between calls, and each result owns its
 * strings, so the caller's buffer may go away afterwards.
 */
#include "shell/command_line.h"

#include "platform/dos_names.h"
#include "services/text.h"

namespace sundial::shell {
namespace {


std::size_t skip_delimiters(std::string_view text, std::size_t from) {
  while (from < text.size() && is_argument_delimiter(text[from])) ++from;
  return from;
}

std::size_t end_of_word(std::string_view text, std::size_t from) {
  while (from < text.size() && !is_argument_delimiter(text[from])) ++from;
  return from;
}

// The length test comes first because it guards the read of word[4]; plain "ECHO" gives false and
// needs no cut.
bool is_echo_with_dot(std::string_view word) {
  return word.size() > 4 && word[4] == '.' &&
         equal_ignoring_case(word.substr(0, 4), "ECHO");
}

std::string without_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

}  // namespace

bool is_argument_delimiter(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';';
}

CommandText split_command(std::string_view line) {
  const std::size_t start = skip_delimiters(line, 0);
  std::size_t end = end_of_word(line, start);
  if (is_echo_with_dot(line.substr(start, end - start))) end = start + 4;
  return {std::string(line.substr(start, end - start)),
          std::string(line.substr(end))};
}

std::vector<std::string> split_arguments(std::string_view tail) {
  std::vector<std::string> arguments;
  // Each word ends past its start, so none is empty and the loop always moves on: "  A,B" gives
  // words at 2 and 4.
  for (std::size_t start = skip_delimiters(tail, 0); start < tail.size();) {
    const std::size_t end = end_of_word(tail, start);
    arguments.emplace_back(tail.substr(start, end - start));
    start = skip_delimiters(tail, end);
  }
  return arguments;
}

std::vector<std::string> batch_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndOfFileMark));
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    lines.push_back(without_carriage_return(bytes.substr(0, end)));
    // Without a line feed end is npos, and end + 1 would wrap to 0, remove nothing and loop for
    // ever.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  return lines;
}

std::optional<std::string> command_from_arguments(
    const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments[0].size() < 2) return std::nullopt;
  if (!equal_ignoring_case(arguments[0].substr(0, 2), "/C")) return std::nullopt;
  // Empty for a bare "/C", so no blank is put before the first word that follows.
  std::string command = arguments[0].substr(2);
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (!command.empty()) command += ' ';
    command += arguments[i];
  }
  return command;
}

}  // namespace sundial::shell
