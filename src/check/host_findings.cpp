/*
 * Adds warnings and notes about the names of the screen and the template and about files on the
 * host: leftover batch files, a file already at the screen's name, and the template's attributes
 * and bytes. find_name_findings works from the settings alone. find_host_findings asks the
 * platform, first about the working directory when the status is 0, then about the template. Files
 * are opened for reading only, and the helpers close their handles before they take the platform's
 * critical condition. A RunError from a look-up is caught here, so it ends some checks but never
 * reaches the caller.
 */
#include "check/host_findings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "builder/name_check.h"
#include "builder/rebuild.h"
#include "builder/screen_copy.h"
#include "platform/dos_names.h"
#include "services/channels.h"
#include "services/command_shell.h"
#include "services/cp437.h"
#include "services/run_error.h"
#include "services/text.h"

namespace sundial {
namespace {

constexpr std::string_view kDisplayPath = kDisplayDirectoryName;
constexpr std::size_t kCompareChunk = 4096;
// The run-time errors of these causes, as the translation table gives them.
const int kAccessDenied = translate_os_error(dos::kAccessDenied);
const int kPathNotFound = translate_os_error(dos::kPathNotFound);
const int kNoSuchDrive = translate_os_error(dos::kInvalidDrive);
const int kNotAProgram = translate_os_error(dos::kInvalidFormat);
// Bytes that MS-DOS does not allow in a short name.
constexpr std::string_view kNotInShortNames = " \"*+,/:;<=>?[\\]|";

const TracedValue& screen_value(const SettingsTrace& trace) {
  // Setting values are numbered from 1 while the array starts at 0.
  return trace.values[kScreenFileValue - 1];
}
const TracedValue& template_value(const SettingsTrace& trace) {
  return trace.values[kTemplateFileValue - 1];
}

// True when any one of the bits is set: callers pass several flags joined with |, and one match is
// enough.
bool has(std::uint8_t attributes, std::uint8_t bit) { return (attributes & bit) != 0; }

std::string blanks(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " blank" : " blanks");
}

// An empty part passes, so the caller must refuse an empty base itself, while an empty extension,
// as in "A.", is let through. The bytes are read as unsigned char because signed ones above 0x7F
// would be negative and count as control bytes.
bool is_short_part(std::string_view part, std::size_t longest) {
  if (part.size() > longest) return false;
  for (unsigned char c : part)
    if (c < 0x20 || kNotInShortNames.find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

// Eight characters, a dot and three, as MS-DOS keeps names.
bool is_short_dos_name(std::string_view name) {
  // The name is split at its first dot and the extension must not hold another: MAIN.SCR passes
  // with 4 and 3 characters, SCREEN.TEXT fails on its extension of 4, and A.B.C on its second dot.
  // Without a dot, substr takes the whole name as the base.
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || !is_short_part(base, 8)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return extension.find('.') == std::string_view::npos && is_short_part(extension, 3);
}

void note_trailing_blanks(const TracedValue& value, std::string_view what, Findings& findings) {
  // The blanks are counted as a difference in length: 7 characters that trim to 5 end in 2. A
  // value of nothing but blanks gets no note, since no name is left for them to end.
  const std::size_t trailing = value.shown.size() - without_trailing_blanks(value.shown).size();
  if (trailing == 0 || trailing == value.shown.size()) return;
  findings.note(SettingsPlace::of(value), std::string(what) + " ends in " +
                blanks(trailing) + ", which are ignored, as MS-DOS ignores them");
}

// --- The working directory, the batch files, the interpreter ---

std::string in_directory(const HostPlace& host) { return " in " + std::string(host.directory); }




// A leftover batch file is deleted first, as the run deletes it, hidden
// and system ones too; the operator should know that a run ended early.
void note_leftover(const HostPlace& host, std::string_view name, Findings& findings) {
  std::optional<FoundEntry> found;
  // Caught here rather than in find_host_findings, whose handler would also skip the checks that
  // come after this one.
  try {
    found = look_up(host.platform, name);
  } catch (const RunError&) {
    return;
  }
  // The warning says that the file will be replaced, so it is withheld for a read-only file and
  // for anything that is not a plain file.
  if (!found || has(found->attributes, attr::kReadOnly | attr::kDirectory | attr::kDevice |
                                            attr::kNotAFile))
    return;
  findings.warning(std::string(name) + in_directory(host) + " is left from a run that ended early" +
                   (has(found->attributes, attr::kHidden | attr::kSystem) ? " (hidden or system)" : "") +
                   "; it will be replaced, and its old lines are not carried out");
}

// --- The template ---

struct TemplateEnd {
  std::uint32_t size = 0;
  // Equal to size when no mark was found; otherwise the offset of the mark itself, which the three
  // lines overwrite.
  std::uint32_t append_at = 0;  // where the three lines will start
  bool line_ended = true;       // CR LF right before append_at
  // Set only once the seeks and the read have all succeeded; until then the other fields say
  // nothing about the file.
  bool known = false;
};

// Reads the end of the file as the append opening does: the first 0x1A
// among the last 256 bytes, else the end.
TemplateEnd template_end(Platform& platform, std::string_view name) {
  TemplateEnd end;
  const auto handle = platform.open_file(name, AccessMode::kRead);
  if (!handle.ok()) return end;
  // A device has no end to look at, and the terminal would wait for input.
  const auto info = platform.device_info(handle.value);
  if (!info.ok() || (info.value & kDeviceInfoIsDevice)) {
    platform.close(handle.value);
    platform.take_critical_condition();
    return end;
  }
  const auto size = platform.seek(handle.value, 0, SeekOrigin::kEnd);
  // The min keeps the start at 0 for a file shorter than the tail; with 1000 bytes and a tail of
  // 256 + 2, reading starts at 742. The results are checked only after the handle is closed, so
  // that no failure leaves it open.
  const std::uint32_t from = size.value - std::min(size.value, kAppendSearchLength + 2);
  std::array<std::uint8_t, kAppendSearchLength + 2> tail{};
  const auto moved = platform.seek(handle.value, std::int32_t(from), SeekOrigin::kStart);
  const auto got = platform.read(handle.value, tail);
  platform.close(handle.value);
  platform.take_critical_condition();
  if (!size.ok() || !moved.ok() || !got.ok()) return end;
  const std::string bytes(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(got.value));
  // The tail holds the last 256 bytes and the two before them, for the line end.
  const std::size_t at = append_position(bytes);
  end.size = size.value;
  // append_position counts within the tail, and from turns that into a file offset: position 200
  // in a tail read from 742 is byte 942. A position at the tail's end means no mark, so the lines
  // go at the end of the file.
  end.append_at = at == bytes.size() ? size.value : from + std::uint32_t(at);
  // At offset 0 there is no earlier line for the new ones to join. Otherwise the two bytes before
  // the append position must be CR LF, and the two extra bytes of the tail hold them even when the
  // mark is the first of the 256 bytes searched.
  end.line_ended = end.append_at == 0 || (at >= 2 && bytes.compare(at - 2, 2, "\r\n") == 0);
  end.known = true;
  return end;
}

// The first end-of-file mark before `before`, which the append opening
// does not look for; nullopt when there is none.
std::optional<std::uint32_t> early_end_mark(Platform& platform, std::string_view name,
                                            std::uint32_t before) {
  const auto handle = platform.open_file(name, AccessMode::kRead);
  if (!handle.ok()) return std::nullopt;
  std::optional<std::uint32_t> mark;
  std::array<std::uint8_t, kCompareChunk> chunk{};
  for (std::uint32_t offset = 0; offset < before && !mark;) {
    const auto got = platform.read(handle.value, chunk);
    if (!got.ok() || got.value == 0) break;
    const auto end = chunk.begin() + static_cast<std::ptrdiff_t>(got.value);
    const auto found = std::find(chunk.begin(), end, std::uint8_t{kEndOfFileMark});
    // The last piece may reach past before, so the offset is tested as well: with before at 5000
    // the second piece starts at 4096, and a mark at index 903 is byte 4999 and counts, while one
    // at 904 does not.
    if (found != end && offset + std::uint32_t(found - chunk.begin()) < before)
      mark = offset + std::uint32_t(found - chunk.begin());
    offset += std::uint32_t(got.value);
  }
  platform.close(handle.value);
  platform.take_critical_condition();
  return mark;
}

// The first line of the template's start that holds a byte above 0x7F.
std::optional<std::pair<int, std::string>> first_high_line(Platform& platform,
                                                           std::string_view name) {
  // There is a single read of this size: a high byte further on is not found, and a line that runs
  // over the limit is cut there.
  constexpr std::size_t kLooked = 65536;
  const auto handle = platform.open_file(name, AccessMode::kRead);
  if (!handle.ok()) return std::nullopt;
  std::vector<std::uint8_t> start(kLooked);
  const auto got = platform.read(handle.value, start);
  platform.close(handle.value);
  platform.take_critical_condition();
  if (!got.ok()) return std::nullopt;
  const std::string_view bytes(reinterpret_cast<const char*>(start.data()), got.value);
  const auto high = std::find_if(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
  if (high == bytes.end()) return std::nullopt;
  const std::size_t at = std::size_t(high - bytes.begin());
  const std::size_t from = bytes.rfind('\n', at) == std::string_view::npos ? 0 : bytes.rfind('\n', at) + 1;
  const std::size_t to = std::min(bytes.find_first_of("\r\n", at), bytes.size());
  const int line = 1 + int(std::count(bytes.begin(), bytes.begin() + std::ptrdiff_t(from), '\n'));
  return std::pair{line, std::string(bytes.substr(from, to - from))};
}

void find_template_high_bytes(const HostPlace& host, std::string_view name,
                              const PlacedText& the_template, Findings& findings) {
  const auto found = first_high_line(host.platform, name);
  if (!found) return;
  findings.note(the_template.place,
                the_template.text + " holds bytes above 0x7F: its line " +
                    std::to_string(found->first) + " shows to callers in code page 437 as \"" +
                    cp437_text(found->second) + "\"" +
                    (looks_like_utf8(found->second) ? "; it looks saved as UTF-8" : ""));
}

// The note on high bytes comes first because it does not need the end of the file, as the other
// checks do. The two warnings about a mark exclude each other: one needs append_at below size, the
// other equal to it. A mark that is the very last byte draws neither, since nothing lies beyond
// it.
void find_template_bytes(const HostPlace& host, std::string_view name,
                         const PlacedText& the_template, Findings& findings) {
  find_template_high_bytes(host, name, the_template, findings);
  const TemplateEnd end = template_end(host.platform, name);
  if (!end.known) return;
  // Written as a difference: append_at + 1 wraps for a file of 4 GiB less
  // one byte, whose end has no mark.
  if (end.size - end.append_at > 1)
    findings.warning(followed_by(
        the_template, " holds an end-of-file mark (0x1A) at byte " +
                          std::to_string(end.append_at) + ", " +
                          std::to_string(end.size - end.append_at - 1) +
                          " bytes before its end: the three lines are written over the file "
                          "from the mark on, and what lies beyond their end stays in the file "
                          "after them; remove the mark"));
  // The size test keeps the subtraction from wrapping and leaves at least one byte to search: in a
  // file of 1000 bytes, the search covers those before byte 744.
  if (end.append_at == end.size && end.size > kAppendSearchLength)
    if (const auto mark = early_end_mark(host.platform, name, end.size - kAppendSearchLength))
      findings.warning(followed_by(
          the_template, " holds an end-of-file mark (0x1A) at byte " + std::to_string(*mark) +
                            ", more than 256 bytes before its end: the three lines are added at "
                            "the end, after the mark, where callers never see them; remove the "
                            "mark"));
  // Where a mark was found, this concerns the line before the mark, since the new lines start
  // there.
  if (!end.line_ended)
    findings.warning(followed_by(the_template,
                                 " does not end with CR LF, so the greeting line joins its last "
                                 "line; end the file with a line break"));
}

// --- The copy in the working directory ---

// Whether two files hold the same bytes, read a piece at a time; false
// when either cannot be read.
bool same_bytes(Platform& platform, std::string_view a, std::string_view b) {
  const auto first = platform.open_file(a, AccessMode::kRead);
  if (!first.ok()) return false;
  const auto second = platform.open_file(b, AccessMode::kRead);
  bool same = second.ok();
  std::array<std::uint8_t, kCompareChunk> one{}, other{};
  while (same) {
    const auto got = platform.read(first.value, one);
    const auto got_other = platform.read(second.value, other);
    // Sizes are compared before bytes, so files of different length end the loop with false. Two
    // reads of 0 together mean that both files ended without a difference, which also makes two
    // empty files the same.
    same = got.ok() && got_other.ok() && got.value == got_other.value &&
           std::equal(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(got.value),
                      other.begin());
    if (got.value == 0) break;
  }
  platform.close(first.value);
  if (second.ok()) platform.close(second.value);
  platform.take_critical_condition();
  return same;
}


// MAKENEW's COPY makes the copy under the screen's name here, and its MOVE
// takes whatever then stands at that name into the display directory.
void find_working_copy(const HostPlace& host, const SettingsTrace& trace, Findings& findings) {
  const std::string_view name = without_trailing_blanks(trace.settings.screen_file);
  std::optional<FoundEntry> entry;
  try {
    entry = look_up(host.platform, name);
  } catch (const RunError&) {
    return;
  }
  // The warning tells of a file overwritten and moved, so a directory, a device or a read-only
  // file at this name gets none.
  if (!entry || has(entry->attributes, attr::kDirectory | attr::kNotAFile | attr::kDevice |
                                            attr::kReadOnly))
    return;
  const std::string_view templ = without_trailing_blanks(trace.settings.template_file);
  // An exact copy of the template gets no warning, since overwriting it with the same bytes loses
  // nothing.
  if (!same_bytes(host.platform, name, templ))
    findings.warning(std::string(name) + in_directory(host) +
                     " is there already and is not a copy of the template: COPY "
                     "overwrites it and MOVE takes it away into " +
                     std::string(kDisplayPath) + "; keep it elsewhere");
}

}  // namespace

// Empty when the host uses the name as given, so the result can be appended to a message without a
// test. The limit of 200 in place of the default 60 keeps longer paths whole.
std::string host_directory_note(Platform& platform, std::string_view name) {
  const std::string host = platform.host_name_of(name);
  return host == name ? "" : " (the host directory " + visible(host, 200) + ")";
}

void find_name_findings(const SettingsTrace& trace, Findings& findings) {
  const ScreenSettings& s = trace.settings;
  const TracedValue& screen = screen_value(trace);
  const TracedValue& templ = template_value(trace);
  const std::string_view screen_name = without_trailing_blanks(s.screen_file);
  note_trailing_blanks(screen, "the screen's name", findings);
  note_trailing_blanks(templ, "the template's name", findings);
  // The 8.3 form is judged only for a name that is neither refused nor a device's, and with its
  // trailing blanks removed, because a blank inside a short name would fail it.
  if (!screen_name_refusal(s.screen_file, s.template_file) && !is_device_screen_name(screen_name) &&
      !is_short_dos_name(screen_name))
    findings.warning(SettingsPlace::of(screen), "the screen's name " + visible(screen_name) +
                     " is not an MS-DOS 8.3 name (up to 8 characters, a dot and up to 3), which "
                     "the host on MS-DOS cannot find; shorten it");
}

void find_host_findings(const HostPlace& host, const SettingsTrace& trace, int status,
                        Findings& findings) {
  try {
    // These warnings tell what a run will do to files in the working directory, so they are given
    // only with status 0. The template checks below do not depend on the status.
    if (status == 0) {
      note_leftover(host, kKillOldFile, findings);
      note_leftover(host, kMakeNewFile, findings);
      find_working_copy(host, trace, findings);
    }
    const std::string_view name = without_trailing_blanks(trace.settings.template_file);
    // The name is judged before the disk is asked: an empty, refused or device name ends the
    // checks without a look-up.
    if (name.empty() || template_name_refusal(name) || is_device_template_name(name)) return;
    const auto entry = look_up(host.platform, name);
    if (!entry || has(entry->attributes, attr::kDirectory | attr::kDevice | attr::kNotAFile)) return;
    // Built once so that the findings on the template share one place and the same opening words.
    // followed_by takes it by value, so each warning extends its own copy.
    const PlacedText the_template{SettingsPlace::of(template_value(trace)),
                                  "the template " + visible(name)};
    if (has(entry->attributes, attr::kReadOnly) && !host.rules.copy_keeps_read_only)
      findings.warning(followed_by(the_template,
                                   " is read-only: the copy made here is writable, but on "
                                   "Windows it keeps the attribute and the run then fails; "
                                   "clear it"));
    find_template_bytes(host, name, the_template, findings);
  } catch (const RunError&) {
    // What cannot be looked at, the tried run has met and told.
  }
}

}  // namespace sundial
