// Whether the rebuild made what it is for: after MAKENEW the display
// directory should hold a fresh copy of the template, the old screen
// having gone with KILLOLD. The interpreter's commands report nothing
// back, so the run looks at the names themselves, by directory search,
// which never opens (and so never waits on) what it finds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace sundial {

// A name as a directory search finds it.
struct FoundEntry {
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
};

// What is at the name, hidden, system and directory entries included;
// nullopt when nothing is. Any other failure is a run-time error.
std::optional<FoundEntry> look_up(Platform& platform, std::string_view name);

// What the run saw on its way, for judging the screen after MAKENEW.
struct ScreenCopyWatch {
  std::string template_file;  // as the settings give it, blanks at the end cut
  std::string screen_path;
  std::optional<FoundEntry> template_entry;
  bool old_screen_stayed = false;
};

// Before any batch file: records the template, refusing a device as the
// template (54), a directory at the screen's path (75), which KILLOLD's
// DEL would take for all the files in it, and any other entry whose name
// differs from the screen's only in case (75). Refuses with 64 a template
// that is one file with the screen or with the copy made under the
// screen's name (as the platform's same_file tells), and, where the
// system limits full paths, a copy's or template's path past that limit.
void look_before_rebuild(Platform& platform, ScreenCopyWatch& watch);
// After KILLOLD: whether the old screen is still there.
void look_after_killold(Platform& platform, ScreenCopyWatch& watch);
// After MAKENEW: the copy that MOVE brings is made by the run's own
// interpreter, as the run's user. A file at the screen's name that
// another user owns (planted in a display directory that others may
// write, and kept there by its sticky bit) is none of the run's: why the
// run must not write to it, or nullopt when the screen is the run's.
std::optional<std::string> another_users_screen(Platform& platform, const ScreenCopyWatch& watch);
// After MAKENEW: why the display screen is not a fresh copy of the
// template, in words an operator can act on, or nullopt when it is one.
std::optional<std::string> screen_copy_fault(Platform& platform, const ScreenCopyWatch& watch);

}  // namespace sundial
