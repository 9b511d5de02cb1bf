#include "builder/screen_copy.h"

#include "services/run_error.h"

namespace sundial {
namespace {

constexpr std::uint8_t kEveryEntry = attr::kHidden | attr::kSystem | attr::kDirectory;

bool is_absence(DosError code) {
  return code == dos::kFileNotFound || code == dos::kPathNotFound || code == dos::kNoMoreFiles;
}

bool is_directory(const FoundEntry& entry) { return entry.attributes & attr::kDirectory; }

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

}  // namespace

std::optional<FoundEntry> look_up(Platform& platform, std::string_view name) {
  DirectorySearch search;
  const DosError code = platform.find_first(name, kEveryEntry, search);
  check_os_call(platform, is_absence(code) ? dos::kNoError : code);
  if (is_absence(code)) return std::nullopt;
  return FoundEntry{search.attributes, search.size};
}

void look_before_rebuild(Platform& platform, ScreenCopyWatch& watch) {
  watch.template_entry = look_up(platform, watch.template_file);
  if (watch.template_entry && (watch.template_entry->attributes & attr::kDevice))
    raise_error(error::kWrongChannelMode);
  const auto screen = look_up(platform, watch.screen_path);
  if (screen && is_directory(*screen)) raise_error(translate_os_error(dos::kAccessDenied));
}

void look_after_killold(Platform& platform, ScreenCopyWatch& watch) {
  watch.old_screen_stayed = look_up(platform, watch.screen_path).has_value();
}

std::optional<std::string> screen_copy_fault(Platform& platform, const ScreenCopyWatch& watch) {
  if (auto fault = template_fault(watch)) return fault;
  return screen_fault(watch, look_up(platform, watch.screen_path));
}

}  // namespace sundial
