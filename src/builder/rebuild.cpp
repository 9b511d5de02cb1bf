#include "builder/rebuild.h"

#include "builder/dry_run.h"
#include "builder/name_check.h"
#include "builder/screen_copy.h"
#include "platform/dos_names.h"
#include "services/command_shell.h"
#include "services/run_error.h"
#include "services/text.h"
#include "services/visible_bytes.h"

namespace sundial {
namespace {

constexpr ChannelNumber kScreenChannel = 1;
constexpr ChannelNumber kKillOldChannel = 2;
constexpr ChannelNumber kMakeNewChannel = 4;
constexpr int kBufferLength = 128;

struct RebuildTexts {
  std::string screen_path;
  std::string copy_command;
  std::string move_command;
};

Step write_line(Runtime& runtime, std::string_view name, ChannelNumber channel,
                std::function<std::string()> text) {
  return {name, [&runtime, channel, text = std::move(text)] {
            runtime.channels().write_text(channel, text());
            runtime.channels().end_line(channel);
          }};
}

Step open_for_append(Runtime& runtime, std::string_view name, ChannelNumber channel,
                     const std::string& file) {
  return {name, [&runtime, channel, &file] {
            runtime.channels().open_channel(channel, file, ChannelMode::kAppend, kBufferLength);
          }};
}

Step close(Runtime& runtime, std::string_view name, ChannelNumber channel) {
  return {name, [&runtime, channel] { runtime.channels().close_channel(channel); }};
}

Step run(Runtime& runtime, std::string_view name, std::string_view command) {
  return {name, [&runtime, command] { run_command(runtime.platform(), command); }};
}

Step remove_batch_file(Runtime& runtime, std::string_view name, std::string_view file) {
  return {name, [&runtime, file] { delete_files(runtime.platform(), file); }};
}

// A batch file left by a run that failed before deleting it would be
// continued and its old lines carried out again; it goes first, hidden
// or system as it may be (DEL would pass those over). Its absence is the
// usual case; one that is read-only or no file stays, and its opening
// refuses it.
void remove_leftover(Platform& platform, std::string_view file) {
  const auto found = look_up(platform, file);
  constexpr std::uint8_t kKept =
      attr::kReadOnly | attr::kDirectory | attr::kDevice | attr::kNotAFile;
  if (!found || (found->attributes & kKept)) return;
  check_os_call(platform, platform.delete_file(file));
}

Step remove_leftover_batch_file(Runtime& runtime, std::string_view name, std::string_view file) {
  return {name, [&runtime, file] { remove_leftover(runtime.platform(), file); }};
}

// A run whose screen is not the template's fresh copy still ends as the
// steps leave it, but says so, with the status of a missing file. The
// names in the line may hold bytes a terminal would act on.
void judge_screen(Runtime& runtime, const ScreenCopyWatch& watch) {
  if (auto theirs = another_users_screen(runtime.platform(), watch)) {
    runtime.end_with_status(error::kFileNotFound, "sundial: " + escaped_bytes(*theirs));
    throw RunStopped{};
  }
  if (auto fault = screen_copy_fault(runtime.platform(), watch))
    runtime.end_with_status(error::kFileNotFound, escaped_bytes(*fault));
}


// The openings take the name by reference, as the screen's is composed
// by an earlier step.
const std::string kKillOldName(kKillOldFile);
const std::string kMakeNewName(kMakeNewFile);

}  // namespace

void rebuild_display_screen(Runtime& runtime, const RebuildInput& in) {
  const ScreenSettings& s = in.settings;
  RebuildTexts t;
  ScreenCopyWatch watch;
  Platform& platform = runtime.platform();
  const std::vector<Step> steps = {
      {"check the names", [&s] { check_rebuild_names(s); }},
      {"look at the template and the screen's path",
       [&] {
         watch.template_file = without_trailing_blanks(s.template_file);
         watch.screen_path = concat_text({kDisplayDirectory, without_trailing_blanks(s.screen_file)});
         look_before_rebuild(platform, watch);
       }},
      {"look first", [&] { look_first(runtime, in); }},
      {"compose screen_path",
       [&] { t.screen_path = concat_text({kDisplayDirectory, s.screen_file}); }},
      {"compose copy_command",
       [&] { t.copy_command = concat_text({"COPY ", s.template_file, " ", s.screen_file}); }},
      {"compose move_command",
       [&] { t.move_command = concat_text({"MOVE ", s.screen_file, kMoveDestination}); }},
      remove_leftover_batch_file(runtime, "remove a leftover KILLOLD.BAT", kKillOldFile),
      open_for_append(runtime, "open KILLOLD.BAT", kKillOldChannel, kKillOldName),
      write_line(runtime, "write the DEL line", kKillOldChannel,
                 [&t] { return concat_text({"DEL ", t.screen_path}); }),
      close(runtime, "close KILLOLD.BAT", kKillOldChannel),
      run(runtime, "run KILLOLD", "KILLOLD"),
      remove_batch_file(runtime, "delete KILLOLD.BAT", kKillOldFile),
      {"see whether the old screen went", [&] { look_after_killold(platform, watch); }},
      remove_leftover_batch_file(runtime, "remove a leftover MAKENEW.BAT", kMakeNewFile),
      open_for_append(runtime, "open MAKENEW.BAT", kMakeNewChannel, kMakeNewName),
      write_line(runtime, "write the COPY line", kMakeNewChannel, [&t] { return t.copy_command; }),
      write_line(runtime, "write the MOVE line", kMakeNewChannel, [&t] { return t.move_command; }),
      close(runtime, "close MAKENEW.BAT", kMakeNewChannel),
      run(runtime, "run MAKENEW", "MAKENEW"),
      remove_batch_file(runtime, "delete MAKENEW.BAT", kMakeNewFile),
      {"see whether the screen is the template's copy", [&] { judge_screen(runtime, watch); }},
      open_for_append(runtime, "open the display screen", kScreenChannel, t.screen_path),
      write_line(runtime, "write the greeting line", kScreenChannel,
                 [&in] {
                   return compose_greeting_line(in.text_code, in.greeting_text, in.accent_code);
                 }),
      write_line(runtime, "write the blank line", kScreenChannel,
                 [] { return std::string(kBlankLine); }),
      write_line(runtime, "write the pause code", kScreenChannel,
                 [] { return std::string(kPauseLine); }),
      close(runtime, "close the display screen", kScreenChannel),
  };
  run_steps(runtime.trap(), steps);
}

}  // namespace sundial
