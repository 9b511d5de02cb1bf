/*
 * Turns a command line into one screen, shown or written, and an exit status. The bytes come from
 * a named file, from the screen the settings name, or from a trial of the next run. They are
 * converted to one Screen, which is then rendered as HTML, PNG or terminal text. Failures travel
 * back as Failure values, so that run_preview alone prints them and returns their status. A note
 * on the next run goes to the error stream beside a screen that was shown, and leaves the status
 * at kShown.
 */
#include "preview/preview.h"

#include <optional>

#include "preview/html_output.h"
#include "preview/next_screen.h"
#include "preview/png_picture.h"
#include "preview/preview_options.h"
#include "preview/screen_model.h"
#include "preview/screen_source.h"
#include "preview/text_output.h"
#include "builder/rebuild.h"
#include "builder/settings.h"
#include "platform/dos_names.h"
#include "services/error_meanings.h"
#include "services/option_parser.h"
#include "services/run_error.h"
#include "services/text.h"

namespace sundial::preview {
namespace {

constexpr std::string_view kProgram = "sundial-preview";

// The limits and defaults quoted here are plain text, not built from the constants, so a change to
// kMaxScreenBytes, kMaxPictureRows or the sample values has to be repeated here by hand.
constexpr std::string_view kHelp = R"(Usage: sundial-preview [OPTION]... [FILE]
  or:  sundial-preview --next [--at=HH:MM[:SS]] [OPTION]...
Show a NORVEL display screen as the host shows it to a caller: colour codes
@X00 to @XFF in colour, @FIRST@ and @SYSTEMCALLS@ filled with sample values,
@PAUSE@ as the mark [PAUSE], 80 columns, code page 437.

FILE is named as sundial names files: relative to the current directory, or
with a drive (C:\NORVEL\DISPLAY\WELCOME.SCR) found through DOS_DRIVE_C and
the other drive variables; on Linux a FILE that begins with / is the host's
own path. Without FILE, the screen that SUNDIAL.CFG in the current directory
names, in C:\NORVEL\DISPLAY. With --next, the screen that the next run of
sundial there would make: the template with the three lines where the run
writes them; nothing is written and no interpreter is started.

      --color[=WHEN]  colour the screen on the terminal: auto (the default,
                        when standard output is a terminal, TERM is not dumb
                        and NO_COLOR is unset), always, never
      --first=NAME    the caller's first name for @FIRST@ (default Robin)
      --calls=N       the number of calls for @SYSTEMCALLS@ (default 1234)
      --html=OUT      write the screen as an HTML page to OUT
      --png=OUT       write a picture of the screen (PNG, 8x16 font) to OUT
      --next          the screen the next run would make
      --at=HH:MM[:SS] with --next, the time of that run (default: now)
  -h, --help          show this help and exit
      --version       show the version and exit

With --html or --png nothing is shown on standard output.

Exit status:
 0  the screen was shown or written
 1  a file could not be read or written (the message names it), the
    screen is too large (over 256 KiB, or over 1000 rows for a picture),
    or with --next the run would end before it writes the three lines
 2  an unknown option, a bad value, or --png in a build without pictures
)";

// Follows kHelp directly; the leading line break leaves an empty line between them.
constexpr std::string_view kNoPicturesNote =
    "\nThis build makes no pictures (it was built without libansilove): --png ends\n"
    "with status 2.\n";

struct Failure {
  std::string what;
  int status;
  bool bad_command_line = false;  // followed by the way to --help
};

// Names from the command line and from SUNDIAL.CFG reach the terminal
// with their control bytes shown, not acted on.
void report(std::ostream& err, const Failure& failure) {
  err << command_line_fault(kProgram, failure.what) << '\n';
  if (failure.bad_command_line) err << try_help_line(kProgram) << '\n';
}

// The name "A.SCR", the words "not there" and the number 53 give "A.SCR: not there (error 53)".
std::string file_failure(std::string_view name, std::string_view words, int number) {
  return std::string(name) + ": " + std::string(words) + " (error " + std::to_string(number) + ")";
}

std::string file_failure(std::string_view name, int number) {
  return file_failure(name, error_meaning(number), number);
}

// A missing drive is named with what gives it on this host.
std::string words_for(Platform& platform, int number) {
  if (number == error::kNoSuchDrive) {
    std::string drive = platform.missing_drive_cause();
    // An empty cause falls through to the general meaning of the number.
    if (!drive.empty()) return drive;
  }
  return std::string(error_meaning(number));
}

// The screen SUNDIAL.CFG names is made by the first run: before it there
// is nothing to show, but the next run's screen can be.
std::string screen_not_made_yet(std::string_view name) {
  return std::string(name) +
         ": the screen does not exist yet (no run has made it); --next shows the screen "
         "the next run would make";
}

// The run reads SUNDIAL.CFG as it is and meets these errors where the
// file is missing or short, not where a channel or a read went wrong.
std::string settings_failure(int number) {
  if (number == error::kChannelNotOpen)
    return file_failure(kSettingsFileName,
                        "not there, so no value could be read (sundial ends the same way)", number);
  if (number == error::kReadPastEnd)
    return file_failure(kSettingsFileName,
                        "fewer than eleven values (do its lines end with CR LF?)", number);
  return file_failure(kSettingsFileName, number);
}

// The screen's name and bytes, or why there are none.
struct LoadedScreen {
  std::string name;
  std::string bytes;
  // Once this is set, run_preview reports it and does not look at bytes, which may be filled in
  // all the same.
  std::optional<Failure> failure;
  std::string note;  // for the operator, beside a screen that is shown
};

Failure too_large(const std::string& name) {
  return Failure{name + ": larger than " + std::to_string(kMaxScreenBytes / 1024) +
                     " KiB, not a display screen",
                 status::kCannotShow};
}

// What the screen cannot show: how the run ends, where it fails, and
// what its try took for granted.
std::string next_run_note(const NextScreen& next) {
  // Status 53 with a message and a caveat gives "the next run ends with status 53 (meaning):
  // message; caveat". With status 0 the message is left out and a caveat stands alone; with
  // neither, the note is empty and nothing is printed.
  std::string note;
  if (next.status != 0) {
    note = "the next run ends with status " + std::to_string(next.status) + " (" +
           std::string(error_meaning(next.status)) + ")";
    if (!next.message.empty()) note += ": " + next.message;
  }
  if (!next.caveat.empty()) note += (note.empty() ? "" : "; ") + next.caveat;
  return note;
}

// --next: what the run would leave, whatever its status; nothing is
// written or started.
LoadedScreen load_next_screen(Platform& platform, const PreviewOptions& options,
                              const ScreenSettings& settings) {
  LoadedScreen loaded;
  NextScreen next = next_screen(platform, settings, options.at);
  loaded.name = std::move(next.name);
  loaded.note = next_run_note(next);
  if (!next.exists) {
    // The note is folded into the failure's text because run_preview does not print a note when
    // there is a failure. It can be empty here, when a run ends with status 0 and still leaves no
    // screen.
    loaded.failure = Failure{loaded.note.empty() ? "the next run leaves no screen at " + loaded.name
                                                 : loaded.note + ", and leaves no screen at " +
                                                       loaded.name,
                             status::kCannotShow};
    return loaded;
  }
  if (next.too_large) loaded.failure = too_large(loaded.name);
  // next.bytes is the whole file, so it is cut at the first end-of-file mark: "Welcome", the mark
  // and 300 more bytes leave the 7 bytes of "Welcome". Without a mark, find gives npos and substr
  // keeps everything.
  const std::size_t mark = next.bytes.find(kEndOfFileMark);
  loaded.bytes = next.bytes.substr(0, mark);
  return loaded;
}

LoadedScreen load_screen(Platform& platform, const PreviewOptions& options) {
  LoadedScreen loaded;
  ScreenSettings settings;
  try {
    // The settings are read only when no FILE is given, so a named screen can be shown in a
    // directory without SUNDIAL.CFG. parse_options refuses --next together with a FILE, so
    // load_next_screen does not get the empty settings. This try is kept apart from the one below
    // so that its errors are put down to the settings file and not to the screen.
    if (!options.screen_file) settings = settings_as_the_run_reads(platform);
  } catch (const RunError& e) {
    loaded.failure = Failure{settings_failure(e.number()), status::kCannotShow};
    return loaded;
  }
  if (options.next) return load_next_screen(platform, options, settings);
  // A FILE is used as it was given; only a name from the settings gets the display directory in
  // front.
  loaded.name = options.screen_file ? *options.screen_file
                                    : std::string(kDisplayDirectory) + settings.screen_file;
  try {
    ScreenBytes read = read_screen_file(platform, loaded.name);
    if (read.too_large) loaded.failure = too_large(loaded.name);
    loaded.bytes = std::move(read.bytes);
  } catch (const RunError& e) {
    // The hint about --next fits only the screen the settings name. A FILE that is not found is
    // reported as a plain missing file.
    const bool not_made_yet = !options.screen_file && e.number() == error::kFileNotFound;
    loaded.failure = Failure{not_made_yet ? screen_not_made_yet(loaded.name)
                                          : file_failure(loaded.name, words_for(platform, e.number()),
                                                         e.number()),
                             status::kCannotShow};
  }
  return loaded;
}

// The page or the picture written whole, or the error that stopped it: 0
// when none did.
int error_of_writing(Platform& platform, const std::string& name, std::string_view bytes) {
  const auto created = platform.create_host_file(name);
  if (!created.ok()) return translate_os_error(created.error);
  const auto written = platform.write(
      created.value, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  // The file is closed before either result is looked at, so a failed write does not leave it
  // open. The write's error is reported ahead of the close's, being the earlier cause.
  const DosError closed = platform.close(created.value);
  if (!written.ok()) return translate_os_error(written.error);
  // A short write that reports no error is taken as a full disk: 1000 bytes written of 4096 end
  // here.
  if (written.value < bytes.size()) return error::kDiskFull;
  return closed ? translate_os_error(closed) : 0;
}

std::optional<Failure> write_file(Platform& platform, const std::string& name,
                                  std::string_view bytes) {
  const int number = error_of_writing(platform, name, bytes);
  if (number == 0) return std::nullopt;
  // For "out.html" and number 53 the message reads "out.html: cannot write: meaning (error 53)".
  return Failure{file_failure(name + ": cannot write", number), status::kCannotShow};
}

std::optional<Failure> write_picture(Platform& platform, const std::string& name,
                                     const Screen& screen) {
  // Checked before drawing, so that no memory is spent on a picture that would be refused: 1000
  // rows pass, 1001 do not.
  if (screen.rows.size() > kMaxPictureRows)
    return Failure{name + ": the screen has " + std::to_string(screen.rows.size()) +
                       " rows; a picture holds at most " + std::to_string(kMaxPictureRows),
                   status::kCannotShow};
  const Picture picture = png_picture(screen);
  // The picture is complete in memory before write_file is called, so a drawing error leaves a
  // file already at that name untouched.
  if (!picture.error.empty()) return Failure{name + ": " + picture.error, status::kCannotShow};
  return write_file(platform, name, picture.png);
}

std::optional<Failure> checked_output(std::ostream& out) {
  // Buffered output may fail only when it is flushed. The stream's state also keeps a failure of
  // the writes before it, so this one test covers them all.
  if (out.flush()) return std::nullopt;
  return Failure{"write error on standard output", status::kCannotShow};
}

std::optional<Failure> show(Platform& platform, const PreviewOptions& options,
                            const LoadedScreen& loaded, std::ostream& out) {
  const Screen screen = convert_display_codes(loaded.bytes, options.samples);
  // --html and --png can be given together and are drawn from the same Screen. The page goes
  // first: if it fails, the picture is not tried; if the picture fails, the page stays written.
  if (options.html_file)
    if (auto failed = write_file(platform, *options.html_file, html_page(screen, loaded.name)))
      return failed;
  if (options.png_file)
    if (auto failed = write_picture(platform, *options.png_file, screen)) return failed;
  if (options.html_file || options.png_file) return std::nullopt;
  const bool colour = use_colour(options.colour, colour_place(platform));
  out << terminal_text(screen, colour);
  return checked_output(out);
}

std::optional<Failure> usage_failure(const ParsedOptions& parsed) {
  // The true adds the line that points to --help. The refusal of --png below goes without it,
  // since that command line is well formed and only the build falls short.
  if (!parsed.error.empty()) return Failure{parsed.error, status::kBadUsage, true};
  if (parsed.options.png_file && !pictures_available())
    return Failure{"--png is not available: " + png_picture({}).error, status::kBadUsage};
  return std::nullopt;
}

}  // namespace

int run_preview(Platform& platform, std::span<const std::string> arguments, std::ostream& out,
                std::ostream& err) {
  const ParsedOptions parsed = parse_options(arguments);
  std::optional<Failure> failure = usage_failure(parsed);
  if (parsed.error.empty() && (parsed.options.help || parsed.options.version)) {
    if (parsed.options.help) out << kHelp << (pictures_available() ? "" : kNoPicturesNote);
    else out << version_text(kProgram);
    // Replaces whatever usage_failure found. With "--png=x --help" in a build without pictures,
    // the help is shown and its own output alone decides the status.
    failure = checked_output(out);
  } else if (!failure) {
    const LoadedScreen loaded = load_screen(platform, parsed.options);
    failure = loaded.failure ? loaded.failure : show(platform, parsed.options, loaded, out);
    // Printed after the screen has been shown or written, and only if that succeeded.
    if (!failure && !loaded.note.empty()) err << command_line_fault(kProgram, loaded.note) << '\n';
  }
  if (!failure) return status::kShown;
  report(err, *failure);
  return failure->status;
}

}  // namespace sundial::preview
