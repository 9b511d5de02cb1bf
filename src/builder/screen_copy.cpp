#include "builder/screen_copy.h"

#include <vector>

#include "builder/rebuild.h"
#include "services/run_error.h"
#include "services/visible_bytes.h"

namespace sundial {
namespace {

constexpr std::uint8_t kEveryEntry = attr::kHidden | attr::kSystem | attr::kDirectory;

bool is_absence(DosError code) {
  return code == dos::kFileNotFound || code == dos::kPathNotFound || code == dos::kNoMoreFiles;
}

bool is_directory(const FoundEntry& entry) { return entry.attributes & attr::kDirectory; }

struct FoundName {
  std::string name;
  std::uint8_t attributes = 0;
};

std::string not_a_copy(const ScreenCopyWatch& watch) {
  return watch.screen_path + " is not a copy of the template " + watch.template_file;
}

std::optional<std::string> template_fault(const ScreenCopyWatch& watch) {
  if (!watch.template_entry)
    return "the template " + watch.template_file + " is not there, so " + not_a_copy(watch);
  if (is_directory(*watch.template_entry))
    return "the template " + watch.template_file + " is a directory, so " + not_a_copy(watch);
  if (watch.template_entry->attributes & attr::kNotAFile)
    return "the template " + watch.template_file +
           " is not a file (a fifo, a socket or a link that leads nowhere), so " +
           not_a_copy(watch);
  return std::nullopt;
}

std::optional<std::string> screen_fault(const ScreenCopyWatch& watch,
                                        const std::optional<FoundEntry>& screen) {
  if (watch.old_screen_stayed)
    return "KILLOLD did not delete the old screen, so " + not_a_copy(watch);
  if (!screen)
    return "nothing replaced the old screen: MAKENEW brought no copy of the template " +
           watch.template_file + " to " + watch.screen_path;
  const std::uint64_t expected = watch.template_entry->size;
  if (!is_directory(*screen) && screen->size != expected)
    return watch.screen_path + " holds " + std::to_string(screen->size) +
           " bytes where the template " + watch.template_file + " holds " +
           std::to_string(expected) + ", so it is not a fresh copy";
  return std::nullopt;
}

// Every entry that the screen's name finds, the ones whose names differ
// from it only in case included (a host may keep WELCOME.SCR beside
// welcome.scr).
std::vector<FoundName> entries_answering_to(Platform& platform, std::string_view name) {
  std::vector<FoundName> found;
  DirectorySearch search;
  DosError code = platform.find_first(name, kEveryEntry, search);
  for (; code == dos::kNoError; code = platform.find_next(search))
    found.push_back({search.name, search.attributes});
  check_os_call(platform, is_absence(code) ? dos::kNoError : code);
  return found;
}

// KILLOLD's DEL takes a directory for all the files in it. Where another
// entry answers to the screen's name as well, DEL removes one and MOVE
// and the opening of the screen then meet the other (a directory they
// cannot replace or append to, another user's file): the run cannot tell
// which of them is the screen.
void refuse_what_answers_to_the_screen(Platform& platform, std::string_view screen_path) {
  const auto found = entries_answering_to(platform, screen_path);
  if (found.size() > 1)
    raise_error_because(translate_os_error(dos::kAccessDenied),
                        escaped_bytes(std::string(kDisplayDirectoryName) + " holds both " +
                                      found[0].name + " and " + found[1].name +
                                      ", whose names differ only in case, so the screen's name "
                                      "does not name one file"));
  if (found.size() == 1 && (found[0].attributes & attr::kDirectory))
    raise_error(translate_os_error(dos::kAccessDenied));
}

// A name that leads to nothing, or to nothing the run may reach (a link
// out of the drive), is no other name of the template: the steps that
// meet it decide what comes of it.
bool is_the_template(Platform& platform, const ScreenCopyWatch& watch, std::string_view name) {
  const auto same = platform.same_file(watch.template_file, name);
  const bool unreached = is_absence(same.error) || same.error == dos::kAccessDenied;
  check_os_call(platform, unreached ? dos::kNoError : same.error);
  return same.ok() && same.value;
}

// The copy is made under the screen's name in the working directory and
// moved over the screen: a template that is either of them by the file
// system's rules (a link, a hard link, another case of its name, its
// short name) would be deleted or overwritten before it was copied.
void refuse_template_that_is_the_screen(Platform& platform, const ScreenCopyWatch& watch) {
  const std::string_view copy_name =
      std::string_view(watch.screen_path).substr(kDisplayDirectory.size());
  for (const std::string_view name : {std::string_view(watch.screen_path), copy_name})
    if (is_the_template(platform, watch, name))
      raise_error_because(error::kBadFileName,
                          escaped_bytes("the template " + watch.template_file + " and " +
                                        std::string(name) +
                                        " are one file, which the run would delete or "
                                        "overwrite before it is copied"));
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The path the system's calls are given for a name the batch lines hold:
// from the working directory, unless the name starts at a root.
std::string full_path_of(std::string_view name, std::string_view working_directory) {
  if (name.size() >= 3 && name[1] == ':' && is_separator(name[2])) return std::string(name);
  if (!name.empty() && is_separator(name.front()))
    return std::string(working_directory.substr(0, 2)) + std::string(name);
  return std::string(working_directory) + "\\" + std::string(name);
}

// Where the system cuts full paths, COPY and MOVE would refuse the copy's
// or the template's path after KILLOLD had deleted the old screen.
void refuse_paths_past_the_systems_limit(Platform& platform, const ScreenCopyWatch& watch) {
  const std::size_t longest = platform.longest_full_path();
  if (longest == 0) return;
  const auto here = platform.current_directory();
  check_os_call(platform, here.error);
  const std::string_view copy_name =
      std::string_view(watch.screen_path).substr(kDisplayDirectory.size());
  for (const std::string_view name : {copy_name, std::string_view(watch.template_file)}) {
    const std::string path = full_path_of(name, here.value);
    if (path.size() > longest)
      raise_error_because(error::kBadFileName,
                          escaped_bytes(path + " is " + std::to_string(path.size()) +
                                        " characters long, past the " + std::to_string(longest) +
                                        " that the system takes in a path"));
  }
}

}  // namespace

std::optional<FoundEntry> look_up(Platform& platform, std::string_view name) {
  DirectorySearch search;
  const DosError code = platform.find_first(name, kEveryEntry, search);
  check_os_call(platform, is_absence(code) ? dos::kNoError : code);
  if (is_absence(code)) return std::nullopt;
  return FoundEntry{search.attributes, search.size};
}

void look_before_rebuild(Platform& platform, ScreenCopyWatch& watch) {
  refuse_paths_past_the_systems_limit(platform, watch);
  watch.template_entry = look_up(platform, watch.template_file);
  if (watch.template_entry && (watch.template_entry->attributes & attr::kDevice))
    raise_error(error::kWrongChannelMode);
  refuse_what_answers_to_the_screen(platform, watch.screen_path);
  if (watch.template_entry) refuse_template_that_is_the_screen(platform, watch);
}

void look_after_killold(Platform& platform, ScreenCopyWatch& watch) {
  watch.old_screen_stayed = look_up(platform, watch.screen_path).has_value();
}

std::optional<std::string> another_users_screen(Platform& platform, const ScreenCopyWatch& watch) {
  const auto theirs = platform.owned_by_another_user(watch.screen_path);
  if (is_absence(theirs.error)) return std::nullopt;
  check_os_call(platform, theirs.error);
  if (!theirs.value) return std::nullopt;
  return watch.screen_path + " belongs to another user: it is not the copy of " +
         watch.template_file + " that MAKENEW made, and nothing was written to it";
}

std::optional<std::string> screen_copy_fault(Platform& platform, const ScreenCopyWatch& watch) {
  if (auto fault = template_fault(watch)) return fault;
  return screen_fault(watch, look_up(platform, watch.screen_path));
}

}  // namespace sundial
