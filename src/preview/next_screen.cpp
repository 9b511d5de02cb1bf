/*
 * Tries the whole run on an overlay, then reads the screen back through that same overlay, so it
 * finds what the trial wrote where the host still has the old file.
 */
#include "preview/next_screen.h"

#include "builder/dry_run.h"
#include "builder/rebuild.h"
#include "platform/dos_names.h"
#include "preview/screen_source.h"
#include "services/run_error.h"

namespace sundial::preview {
namespace {

std::string caveat_of(const TriedRun& tried) {
  // Losing track outranks the assumptions, of which the first alone is passed on.
  if (tried.lost_track) return "the next run could not be followed to its end: " + *tried.lost_track;
  return tried.assumptions.empty() ? std::string() : tried.assumptions.front();
}

}  // namespace

NextScreen next_screen(Platform& platform, const ScreenSettings& settings,
                       const std::optional<TimeOfDay>& at) {
  NextScreen next;
  next.name = std::string(kDisplayDirectory) + settings.screen_file;
  OverlayPlatform view(platform);
  view.allow_trials(true);
  const TriedRun tried = try_program(view, at);
  next.status = tried.status;
  next.message = tried.message;
  next.caveat = caveat_of(tried);
  try {
    ScreenBytes left = read_whole_file(view, without_trailing_blanks(next.name));
    next.too_large = left.too_large;
    next.bytes = std::move(left.bytes);
  } catch (const RunError&) {
    // Whatever RunError the read raises counts as no screen at that name.
    next.exists = false;
  }
  return next;
}

}  // namespace sundial::preview
