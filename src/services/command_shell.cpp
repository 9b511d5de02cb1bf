/*
 * Looks up the command interpreter in the environment and starts it with a DOS command tail, and
 * deletes files by walking a directory search. Results of the system calls go through
 * check_os_call, which turns a failure into a run-time error, so the steps after a call rely on
 * its success.
 */
#include "services/command_shell.h"

#include <optional>

#include "services/run_error.h"

namespace sundial {
namespace {

constexpr std::string_view kInterpreterVariable = "COMSPEC";
constexpr std::size_t kMaxCommandLength = 124;
constexpr std::size_t kMaxDeleteNameLength = 256;

// "COMSPEC=path": the name ends at "=", a blank or the end of the entry.
std::optional<std::string> interpreter_from_entry(std::string_view entry) {
  const std::size_t length = kInterpreterVariable.size();
  if (entry.substr(0, length) != kInterpreterVariable) return std::nullopt;
  if (entry.size() > length && entry[length] != '=' && entry[length] != ' ') return std::nullopt;
  // An entry that is the name alone has 7 bytes, and substr from 8 would throw; the min makes it
  // an empty path instead.
  std::string_view rest = entry.substr(std::min(entry.size(), length + 1));
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return std::string(rest);
}

bool ends_directory(char c) { return c == ':' || c == '\\' || c == '/'; }

std::string directory_part(std::string_view name) {
  // The separator stays in the result, so a found name can be appended directly: "C:\D\*.BAK"
  // gives "C:\D\", and "C:" stays "C:".
  const auto cut = name.find_last_of(":\\/");
  return cut == std::string_view::npos ? std::string() : std::string(name.substr(0, cut + 1));
}

void delete_match(Platform& platform, const std::string& directory, const std::string& found) {
  check_os_call(platform, platform.delete_file(directory + found));
}

}  // namespace

std::optional<std::string> interpreter_in_environment(Platform& platform) {
  for (const std::string& entry : platform.environment())
    if (auto path = interpreter_from_entry(entry)) return path;
  return std::nullopt;
}

std::string interpreter_path(Platform& platform) {
  if (auto path = interpreter_in_environment(platform)) return *path;
  raise_error(error::kInvalidRequest);
}

std::string command_tail(std::string_view command) {
  const std::string_view text = command.substr(0, kMaxCommandLength);
  // An empty command gets no "/C": the count is 0 and only the carriage return follows.
  if (text.empty()) return std::string{'\0', '\r'};
  // The count covers "/C " and the text but not the carriage return; at the 124-byte cut it is
  // 127.
  std::string tail(1, static_cast<char>(text.size() + 3));
  tail += "/C ";
  tail += text;
  tail += '\r';
  return tail;
}

void run_command(Platform& platform, std::string_view command) {
  const std::string program = interpreter_path(platform);
  const std::string tail = command_tail(command);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(tail.data());
  check_os_call(platform, platform.execute(program, std::span(bytes, tail.size())));
}

void delete_files(Platform& platform, std::string_view name) {
  std::string pattern(name.substr(0, kMaxDeleteNameLength));
  if (pattern.empty()) raise_error(error::kInvalidRequest);
  // A name that ends in a separator means everything in that place: "C:" becomes "C:*.*".
  if (ends_directory(pattern.back())) pattern += "*.*";
  const std::string directory = directory_part(pattern);
  DirectorySearch search;
  check_os_call(platform, platform.find_first(pattern, 0, search));
  for (;;) {
    // The search yields bare names, so the directory goes in front. A match is deleted before the
    // next is sought, and an error midway leaves the earlier ones deleted.
    delete_match(platform, directory, search.name);
    const DosError next = platform.find_next(search);
    if (next == dos::kNoMoreFiles || next == dos::kFileNotFound) {
      // Running out of matches is passed on as success, unlike a miss of the first search, which
      // raises its error.
      check_os_call(platform, dos::kNoError);
      return;
    }
    check_os_call(platform, next);
  }
}

}  // namespace sundial
