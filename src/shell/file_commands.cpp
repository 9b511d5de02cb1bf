/*
 * Carries out DEL, COPY and MOVE on the text left after the command word. Each command parses its
 * tail into names and switches, rejects what it does not take, and finds the matching files before
 * it works through them one at a time. A file that fails is told on the console and makes the
 * result false, but the remaining files are still tried. Failures are told through one function
 * that returns false, so a caller can tell and fail in one expression.
 */
#include "shell/file_commands.h"

#include <limits>

#include "platform/dos_names.h"
#include "services/visible_bytes.h"
#include "shell/command_line.h"
#include "shell/file_operations.h"
#include "shell/shell_names.h"

namespace sundial::shell {
namespace {

constexpr std::string_view kAllFiles = "*.*";
constexpr std::size_t kCountWidth = 9;
// No count of names can exceed this limit, so MOVE takes as many sources as are given.
constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

struct Arguments {
  std::vector<std::string> names;
  std::vector<std::string> switches;
};

// Names keep their order, so the last one can be the destination, while switches may stand
// anywhere. A device name loses its colon here, before any name is looked up, so that "NUL:" is
// not taken for a drive or directory.
Arguments parse_arguments(std::string_view tail) {
  Arguments arguments;
  for (auto& word : split_arguments(tail))
    if (word.front() == '/') arguments.switches.push_back(word);
    else arguments.names.push_back(without_device_colon(word));
  return arguments;
}

// "        1 file(s) copied": the count right-aligned in its column.
std::string copied_line(int copied) {
  std::string count = std::to_string(copied);
  // The subtraction is unsigned and would wrap for a count of ten digits, hence the test; 12 gets
  // seven blanks.
  if (count.size() < kCountWidth) count.insert(0, kCountWidth - count.size(), ' ');
  return count + " file(s) copied\n";
}

// Gives 0 for an empty or blank reply, which matches neither letter, so the question is put again.
char first_non_blank(std::string_view reply) {
  const std::size_t at = reply.find_first_not_of(" \t");
  return at == std::string_view::npos ? 0 : upper_ascii(reply.substr(at, 1))[0];
}

}  // namespace

FileCommands::FileCommands(Platform& platform, std::string_view current_directory,
                           Console& console, Dialect dialect)
    : platform_(platform),
      current_directory_(current_directory),
      console_(console),
      dialect_(dialect) {}

// A whole directory is deleted only after a Y. An N leaves the files and still returns true, as
// the operator's choice was carried out; when no reply can be had the result is false.
bool FileCommands::del(std::string_view tail) {
  const Arguments arguments = parse_arguments(tail);
  if (!switches_allowed(arguments.switches, {})) return false;
  if (!name_count_allowed(arguments.names, 1, 1)) return false;
  const std::string whole = whole_directory_pattern(arguments.names[0]);
  if (whole.empty()) return delete_matches(arguments.names[0]);
  switch (confirm_whole_directory()) {
    case Answer::kYes: return delete_matches(whole);
    case Answer::kNo: return true;
    case Answer::kNoOneToAsk: break;
  }
  return false;
}

// The count line is shown after a failed search or copy too, with the number that did succeed.
// Wrong switches or a wrong number of names return before it.
bool FileCommands::copy(std::string_view tail) {
  const Arguments arguments = parse_arguments(tail);
  if (!switches_allowed(arguments.switches, {"/B", "/V", "/Y", "/-Y"})) return false;
  if (!name_count_allowed(arguments.names, 1, 2)) return false;
  const std::string whole = whole_directory_pattern(arguments.names[0]);
  const std::string& source = whole.empty() ? arguments.names[0] : whole;
  const std::string destination = arguments.names.size() > 1 ? arguments.names[1] : "";
  const CopyCount count = copy_matches(source, destination);
  console_.show(copied_line(count.copied));
  return count.all_copied;
}

bool FileCommands::move(std::string_view tail) {
  Arguments arguments = parse_arguments(tail);
  if (!switches_allowed(arguments.switches, {"/Y", "/-Y"})) return false;
  if (!name_count_allowed(arguments.names, 2, kAnyNumber)) return false;
  // A copy, not a reference, because the next line destroys the last element.
  const std::string destination = arguments.names.back();
  arguments.names.pop_back();
  return move_matches(arguments.names, destination);
}

bool FileCommands::switches_allowed(const std::vector<std::string>& switches,
                                    const std::vector<std::string_view>& allowed) {
  for (const auto& given : switches) {
    bool known = false;
    for (auto name : allowed) known = known || equal_ignoring_case(given, name);
    if (!known) return fail("Invalid switch - " + given);
  }
  return true;
}

bool FileCommands::name_count_allowed(const std::vector<std::string>& names,
                                      std::size_t fewest, std::size_t most) {
  if (names.size() < fewest) return fail("Required parameter missing");
  // names[most] is the first name too many: with most at 1, "A.TXT B.TXT" reports B.TXT.
  if (names.size() > most) return fail("Too many parameters - " + names[most]);
  return true;
}

// Never waits for a reply that cannot come: without a terminal the
// answer is no, and the command fails.
FileCommands::Answer FileCommands::confirm_whole_directory() {
  console_.show("All files in directory will be deleted!\n");
  if (!platform_.console_can_answer()) {
    fail("Not confirmed: no terminal to answer");
    return Answer::kNoOneToAsk;
  }
  // Only the first non-blank character of a reply counts, so "yes" is a Y. Anything but Y or N
  // asks again, until the input runs out.
  for (;;) {
    console_.show("Are you sure (Y/N)?");
    const auto reply = console_.answer();
    if (!reply) break;
    const char answer = first_non_blank(*reply);
    if (answer == 'Y') return Answer::kYes;
    if (answer == 'N') return Answer::kNo;
  }
  // Shows just a line end, so that later output does not stand on the line of the unanswered
  // question.
  fail("");
  return Answer::kNoOneToAsk;
}

// Every match is tried: a read-only one stays, the others still go.
bool FileCommands::delete_matches(std::string_view pattern) {
  const auto found = find_ordinary_files(platform_, pattern);
  if (!found.ok()) return fail(error_message(found.error));
  bool all_deleted = true;
  for (const auto& entry : found.value) {
    const DosError error = platform_.delete_file(name_in(directory_part(pattern), entry));
    // Nothing sets this back to true, so one refusal decides the result however many deletions
    // succeed after it.
    if (error) all_deleted = fail(error_message(error));
  }
  return all_deleted;
}

// The pattern for "every file in it" when the name means a whole
// directory; empty when it does not.
std::string FileCommands::whole_directory_pattern(std::string_view name) {
  if (ends_with_separator(name)) return std::string(name) + std::string(kAllFiles);
  // Such a name is already the pattern, but it is still returned, so that DEL asks before it acts
  // on it.
  if (last_part(name) == kAllFiles) return std::string(name);
  if (!has_wildcard(name) && is_directory(platform_, name)) return name_in(name, kAllFiles);
  return {};
}

FileCommands::CopyCount FileCommands::copy_matches(std::string_view source,
                                                   std::string_view destination) {
  const auto found = find_ordinary_files(platform_, source);
  if (!found.ok()) return {0, fail(error_message(found.error))};
  const bool into_directory = destination.empty() || ends_with_separator(destination) ||
                              is_directory(platform_, destination);
  // Matches are counted, not wildcards: *.TXT into ONE.TXT goes ahead when a single file matches.
  if (!into_directory && found.value.size() > 1)
    return {0, fail("Cannot copy several files into one file")};
  const bool name_each = has_wildcard(last_part(source));
  CopyCount count;
  for (const auto& entry : found.value) {
    const std::string from = name_in(directory_part(source), entry);
    if (name_each) console_.show(escaped_bytes(from) + '\n');
    const bool copied = copy_one(from, into_directory ? name_in(destination, entry)
                                                      : std::string(destination));
    count.copied += copied ? 1 : 0;
    count.all_copied = count.all_copied && copied;
  }
  return count;
}

bool FileCommands::copy_one(std::string_view from, std::string_view to) {
  // Checked before the copy, which would otherwise write over the file it reads. The current
  // directory lets A.TXT and C:\WORK\A.TXT count as one file when it is C:\WORK.
  if (same_file_name(from, to, current_directory_)) return fail("File cannot be copied onto itself");
  const DosError error = copy_file(platform_, from, to);
  if (error) return fail(error_message(error));
  if (dialect_.copy_keeps_read_only) keep_read_only(from, to);
  return true;
}

// Called once the copy exists. The copy counts as done whether or not the attribute could be read
// or set.
void FileCommands::keep_read_only(std::string_view from, std::string_view to) {
  const auto source = platform_.file_attributes(from);
  if (source.ok() && (source.value & attr::kReadOnly))
    platform_.set_file_attributes(to, attr::kReadOnly);
}

// A source that matches nothing is told and passed over.
FileCommands::FileList FileCommands::files_to_move(const std::vector<std::string>& sources) {
  FileList list;
  for (const auto& source : sources) {
    const auto found = find_ordinary_files(platform_, source);
    if (!found.ok()) list.all_found = fail(error_message(found.error));
    for (const auto& entry : found.value)
      list.names.push_back(name_in(directory_part(source), entry));
  }
  return list;
}

// All sources are searched before the first move, so a file just moved cannot turn up as a match
// of a later source. A source that is not found makes the result false, though the files found for
// the others are still moved.
bool FileCommands::move_matches(const std::vector<std::string>& sources,
                                std::string_view destination) {
  const auto [files, all_found] = files_to_move(sources);
  bool all_moved = all_found;
  const bool into_directory =
      ends_with_separator(destination) || is_directory(platform_, destination);
  if (!into_directory && files.size() > 1)
    return fail("Cannot move multiple files to a single file");
  for (const auto& from : files) {
    const std::string to = into_directory ? name_in(destination, last_part(from))
                                          : std::string(destination);
    if (const DosError error = move_file(platform_, from, to)) all_moved = fail(error_message(error));
  }
  return all_moved;
}

// Messages echo what was typed ("Invalid switch - /X") and names found on
// the disk; a terminal is shown their control bytes, never given them.
bool FileCommands::fail(std::string_view message) {
  console_.show(escaped_bytes(message) + '\n');
  return false;
}

}  // namespace sundial::shell
