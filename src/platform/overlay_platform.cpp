/*
 * Answers file calls from entries held in memory over a host platform, so changes gather in the
 * view while the host is asked and read. place_of turns a name into a directory key and a last
 * part, and find then picks a held entry or the host's file. Once a directory has a held entry,
 * the view merges its own list with the host's listing; until then the host's search answers. A
 * host file is copied in when opened for writing, while an unchanged one is read through a host
 * handle. Answers of the host are kept, so its later changes may go unseen. lost_track_ records
 * where the view first could not follow.
 */
#include "platform/overlay_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/command_tail.h"
#include "platform/dos_names.h"

namespace sundial {
namespace {

// Used two ways: as the mask that makes a host search show hidden, system and directory entries
// too, and as the set of bits that hide an entry from a search that did not ask for them.
constexpr std::uint8_t kEveryEntry = attr::kHidden | attr::kSystem | attr::kDirectory;
// The bits a held copy takes over from the host and a caller may set. Directory, device and
// not-a-file bits are left out, since a held copy is a plain file.
constexpr std::uint8_t kKeptBits = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;
// More than any screen or template a host keeps; past it the view stops
// following rather than hold the host's disk in memory.
constexpr std::size_t kMostBytesHeld = std::size_t(64) << 20;
constexpr std::size_t kReadChunk = 64 * 1024;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// An entry shows when it has no hiding bit that the caller left out. A hidden file with wanted 0
// leaves the hidden bit standing and is skipped; a read-only or archive file shows whatever was
// wanted.
bool is_visible_to(std::uint8_t entry, std::uint8_t wanted) {
  return (entry & kEveryEntry & ~wanted) == 0;
}

// "C:\NORVEL\" for "C:\NORVEL\DISPLAY", "" for a bare name.
std::string directory_text(std::string_view name) {
  std::size_t cut = name.size();
  while (cut > 0 && !is_separator(name[cut - 1])) --cut;
  // "D:X.TXT" has no separator, so the drive prefix is the directory text. Dropping it would move
  // the name to the current drive.
  if (cut == 0 && name.size() >= 2 && name[1] == ':') cut = 2;
  return std::string(name.substr(0, cut));
}

// The name the platform takes for the directory itself.
std::string directory_name(const std::string& text) {
  if (text.empty()) return ".";
  if (text.size() == 2 && text[1] == ':') return text + ".";
  // "C:\WORK\" loses its last separator, but "C:\" keeps it: "C:" alone would mean the drive's
  // current directory and not its root.
  if (text.size() > 1 && is_separator(text.back()) &&
      !(text.size() == 3 && text[1] == ':'))
    return text.substr(0, text.size() - 1);
  return text;
}

// A whole name of the current directory's drive, "." and ".." taken out.
std::string absolute_name(std::string_view name, const std::string& current) {
  const DosName here = parse_dos_name(current);
  DosName given = parse_dos_name(name);
  std::vector<std::string> parts;
  // The current directory's parts come first only for a name without a root that is on the same
  // drive. In C:\NORVEL\SUNDIAL, "..\A" starts with NORVEL and SUNDIAL, loses SUNDIAL to the ".."
  // and ends as C:\NORVEL\A.
  if (!given.rooted && (!given.drive || given.drive == here.drive)) parts = here.parts;
  for (const auto& part : given.parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string text(1, given.drive ? given.drive : here.drive);
  text += ":";
  for (const auto& part : parts) text += "\\" + part;
  if (parts.empty()) text += "\\";
  return text;
}

}  // namespace

OverlayPlatform::OverlayPlatform(Platform& host) : host_(host) {}

// The view changes nothing of the host, so each answer of the host's is
// asked for once: every name costs the host a walk through its
// directories.
const OverlayPlatform::HostLook& OverlayPlatform::host_look(const std::string& name) {
  // try_emplace both looks and makes the empty slot, so a failed search is kept like a good one
  // and is not asked for again.
  auto [it, made] = host_looks_.try_emplace(name);
  if (!made) return it->second;
  DirectorySearch search;
  it->second.code = host_.find_first(name, kEveryEntry, search);
  // Only name, attributes and size are kept. The null state leaves the host's search to end with
  // the local variable.
  if (it->second.code == dos::kNoError)
    it->second.entry = DirectorySearch{search.name, search.attributes, search.size, nullptr};
  return it->second;
}

DosError OverlayPlatform::host_probe(std::string_view name, AccessProbe probe) {
  // The key is the name as spelled together with the probe, so two spellings of one file are asked
  // for separately. The same goes for the attributes kept below.
  auto [it, made] = host_probes_.try_emplace({std::string(name), probe});
  if (made) it->second = host_.probe_access(name, probe);
  return it->second;
}

DosResult<std::uint8_t> OverlayPlatform::host_attributes(std::string_view name) {
  auto [it, made] = host_attributes_.try_emplace(std::string(name));
  if (made) it->second = host_.file_attributes(name);
  return it->second;
}

void OverlayPlatform::lose_track(std::string why) {
  // The first reason stands: later trouble often follows from it and would hide the cause.
  if (!lost_track_) lost_track_ = std::move(why);
}

bool OverlayPlatform::keep_within_limit(std::size_t more) {
  // A running total over all files taken in or grown, so many small files reach the limit as one
  // large file does. A file that is cut or deleted gives nothing back.
  bytes_held_ += more;
  if (bytes_held_ <= kMostBytesHeld) return true;
  lose_track("a file larger than 64 MiB");
  return false;
}

OverlayPlatform::Place OverlayPlatform::place_of(std::string_view given) {
  Place place;
  place.name = std::string(without_trailing_blanks(given));
  // Asked for once. If the host cannot say, the empty string is kept; names are then used as
  // given, and one without a drive letter gets drive 0.
  if (!current_) {
    const auto here = host_.current_directory();
    current_ = here.ok() ? here.value : std::string();
  }
  const DosName parsed = parse_dos_name(place.name);
  place.part = parsed.parts.empty() ? std::string() : parsed.parts.back();
  place.dir_text = directory_text(place.name);
  place.drive = parsed.drive ? parsed.drive : (current_->empty() ? 0 : (*current_)[0]);
  const std::string whole =
      current_->empty() ? place.name : absolute_name(place.name, *current_);
  // The view makes no directories, so the host's name of one stays.
  const std::string directory = directory_text(whole);
  // Keyed by the directory's text, so further files in it cost no new host_name_of call. Spellings
  // for which the host gives the same name end at one key, and so share their held entries.
  auto known = host_directories_.find(directory);
  if (known == host_directories_.end()) {
    const std::string host = host_.host_name_of(whole);
    std::size_t cut = host.size();
    while (cut > 0 && !is_separator(host[cut - 1])) --cut;
    known = host_directories_.emplace(directory, upper_ascii(host.substr(0, cut))).first;
  }
  place.directory = known->second;
  return place;
}

// Matches the exact spelling and also returns entries marked as deleted. create_here and changed
// rely on that: a deleted name is one the view already knows about.
OverlayPlatform::Entry* OverlayPlatform::held_entry(const Place& place) {
  auto it = held_.find(place.directory);
  if (it == held_.end()) return nullptr;
  for (Entry& entry : it->second)
    if (entry.name == place.part) return &entry;
  return nullptr;
}

// The host's whole directory, read once. An error partway ends the loop like the normal end does,
// and the entries found up to then are kept.
const std::vector<DirectorySearch>& OverlayPlatform::host_listing(const Place& place) {
  auto [it, made] = listings_.try_emplace(place.directory);
  if (!made) return it->second;
  DirectorySearch search;
  DosError code = host_.find_first(place.dir_text + "*.*", kEveryEntry, search);
  while (code == dos::kNoError) {
    it->second.push_back({search.name, search.attributes, search.size, nullptr});
    code = host_.find_next(search);
  }
  return it->second;
}

// A deleted entry counts as well. Otherwise a directory whose only change is a deletion would go
// back to the host's search, which still shows the file.
bool OverlayPlatform::directory_is_held(const Place& place) const {
  auto it = held_.find(place.directory);
  return it != held_.end() && !it->second.empty();
}

// Where the view holds nothing of the directory, the host's own search
// decides; otherwise the view's entries and the host's that they do not
// hide, the exact name before any other spelling.
OverlayPlatform::Found OverlayPlatform::find(const Place& place) {
  Found found;
  if (!directory_is_held(place)) {
    const HostLook& look = host_look(place.name);
    found.host_code = look.code;
    if (look.code == dos::kNoError) found.host = look.entry;
    return found;
  }
  std::vector<Candidate> candidates = candidates_in(place);
  // The first pass takes only the exact spelling, the second ignores case. With README and Readme
  // on the host, "Readme" finds Readme, while "readme" finds whichever is listed first. Host
  // entries stand before held ones in the list.
  for (int pass = 0; pass < 2 && !found.entry && !found.host; ++pass)
    for (const Candidate& candidate : candidates) {
      const std::string& name = candidate.entry ? candidate.entry->name : candidate.host.name;
      if (pass == 0 ? name != place.part : !equal_ignoring_case(name, place.part)) continue;
      if (candidate.entry) found.entry = candidate.entry;
      else found.host = candidate.host;
      break;
    }
  found.host_code = (found.entry || found.host) ? dos::kNoError : dos::kFileNotFound;
  return found;
}

// The entries a caller should see in a directory: the host's that are not hidden, then the view's
// that are present. The entry pointers lead into the held_ vector, so they last only until an
// entry is added to that directory.
std::vector<OverlayPlatform::Candidate> OverlayPlatform::candidates_in(const Place& place) {
  std::vector<Candidate> candidates;
  std::vector<Entry>& held = held_[place.directory];
  for (const DirectorySearch& entry : host_listing(place)) {
    // Deleted entries hide the host's file here and are left out below, which is how a deletion
    // shows without touching the host. The comparison is exact, so names that differ only in case
    // stay two files.
    const bool hidden = std::any_of(held.begin(), held.end(),
                                    [&](const Entry& e) { return e.name == entry.name; });
    if (!hidden) candidates.push_back({nullptr, entry});
  }
  for (Entry& entry : held)
    if (entry.present) candidates.push_back({&entry, {}});
  return candidates;
}

// A device handle has no entry behind it: reads through it give nothing, and writes are counted as
// done and dropped.
DosResult<FileHandle> OverlayPlatform::open_device(bool writable) {
  const FileHandle handle = next_handle_++;
  open_[handle] = Open{{}, {}, 0, writable, true};
  return {handle};
}

DosResult<FileHandle> OverlayPlatform::open_entry(const Place& place, Entry& entry,
                                                  bool writable) {
  if (entry.attributes & attr::kDirectory) return {0, dos::kAccessDenied};
  if (writable && (entry.attributes & attr::kReadOnly)) return {0, dos::kAccessDenied};
  // The handle keeps the directory and name, not a pointer to the entry, because the vector may
  // move its entries while the file is open.
  const FileHandle handle = next_handle_++;
  open_[handle] = Open{place.directory, entry.name, 0, writable, false};
  return {handle};
}

// Keeps one entry for each exact name in a directory: an old one, deleted or not, is replaced. The
// reference returned holds only until another entry is added to the same directory.
OverlayPlatform::Entry& OverlayPlatform::hold(const Place& place, Entry entry) {
  std::vector<Entry>& held = held_[place.directory];
  for (Entry& old : held)
    if (old.name == entry.name) return old = std::move(entry);
  held.push_back(std::move(entry));
  return held.back();
}

// Gives the whole content of a host file. When the file is too much to hold or cannot be opened,
// it returns no bytes and records that the view lost track, so an empty result alone does not mean
// an empty file.
std::string OverlayPlatform::host_bytes(const std::string& name, std::uint64_t size) {
  if (!keep_within_limit(static_cast<std::size_t>(std::min<std::uint64_t>(size, SIZE_MAX))))
    return {};
  const auto opened = host_.open_file(name, AccessMode::kRead);
  if (!opened.ok()) {
    lose_track("the host's " + name + " could not be read");
    return {};
  }
  std::string bytes;
  // Sized by the search's size where it is known, so a small file costs
  // no large buffer.
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, kReadChunk)));
  // Reads until nothing comes, not until size is reached, so a file that has grown since the
  // search is still taken whole. For a 5-byte file the buffer is 6 bytes: one read gives 5, the
  // next 0. An empty file gets a 1-byte buffer, not one of no length.
  for (;;) {
    const auto got = host_.read(opened.value, chunk);
    if (!got.ok() || got.value == 0) break;
    bytes.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got.value));
  }
  host_.close(opened.value);
  return bytes;
}

// The origin set here ties the entry to its host file, and same_file asks the host by it. Entries
// made by the view alone have an empty origin.
OverlayPlatform::Entry& OverlayPlatform::copy_of_host(const Place& place,
                                                      const DirectorySearch& found,
                                                      bool with_bytes) {
  const std::string name = place.dir_text + found.name;
  Entry entry{found.name, true, std::uint8_t(found.attributes & kKeptBits), {}, name};
  if (with_bytes) entry.bytes = host_bytes(name, found.size);
  return hold(place, std::move(entry));
}

DosError OverlayPlatform::may_create_in(const Place& place) {
  const std::string directory = directory_name(place.dir_text);
  if (place.dir_text.size() > 0 && directory != "." ) {
    // Only something that exists and is no directory is refused here. When the look itself fails,
    // the probe below gives the host's own code.
    const auto bits = file_attributes(directory);
    if (bits.ok() && !(bits.value & attr::kDirectory)) return dos::kPathNotFound;
  }
  return host_probe(directory, AccessProbe::kCreateIn);
}

// What the host's opening gives for an entry that is no file (a fifo, a
// socket, a link that leads nowhere) or a device, none of which the view
// ever writes: the host's refusal, or for a device the device itself.
std::optional<DosError> OverlayPlatform::opening_refusal(const std::string& exact,
                                                         std::uint8_t attributes,
                                                         AccessProbe probe) {
  // No value means a plain file with nothing decided yet, and kNoError means a device that may be
  // opened. Callers therefore test both the optional and the code in it.
  if (attributes & attr::kNotAFile) {
    const auto bits = host_attributes(exact);
    return bits.ok() ? dos::kAccessDenied : bits.error;
  }
  if (attributes & attr::kDevice) return host_probe(exact, probe);
  return std::nullopt;
}

DosError OverlayPlatform::absence_code(const Place& place, const Found& found) {
  if (directory_is_held(place)) return dos::kFileNotFound;
  // A search that matches nothing ends with "no more files", but opening or deleting a missing
  // file reports "file not found". Other codes, such as path not found, pass through.
  return found.host_code == dos::kNoMoreFiles ? dos::kFileNotFound : found.host_code;
}

DosResult<FileHandle> OverlayPlatform::open_file(std::string_view name, AccessMode mode) {
  const Place place = place_of(name);
  Found found = find(place);
  const bool writable = mode == AccessMode::kReadWrite;
  if (found.entry) return open_entry(place, *found.entry, writable);
  if (!found.host) {
    // In a directory with held entries the merged list has the last word. Asking the host here
    // could bring back a file the view has deleted.
    if (directory_is_held(place)) return {0, dos::kFileNotFound};
    // What the host's search does not show, its opening may still reach.
    if (writable) return {0, host_probe(name, AccessProbe::kWrite)
                                 ? host_probe(name, AccessProbe::kWrite)
                                 : absence_code(place, found)};
    return host_reading(name);
  }
  const std::string exact = place.dir_text + found.host->name;
  if (writable)
    if (auto refused = opening_refusal(exact, found.host->attributes, AccessProbe::kWrite); refused && *refused)
      return {0, *refused};
  if (found.host->attributes & attr::kDevice) return open_device(writable);
  // The handle is the host's own, so it goes on reading the host's file even if the view writes
  // its own copy of that file later.
  if (!writable) return host_reading(exact);
  // Asked before copying, so a file the host would refuse is neither read in nor held.
  if (DosError refused = host_probe(exact, AccessProbe::kWrite)) return {0, refused};
  return open_entry(place, copy_of_host(place, *found.host, true), true);
}

DosResult<FileHandle> OverlayPlatform::host_reading(std::string_view name) {
  const auto opened = host_.open_file(name, AccessMode::kRead);
  // Membership in host_handles_ is what sends later reads, seeks and closes to the host instead of
  // to open_.
  if (opened.ok()) host_handles_.insert(opened.value);
  return opened;
}

DosResult<FileHandle> OverlayPlatform::create_file(std::string_view name) {
  const Place place = place_of(name);
  Found found = find(place);
  if (found.entry) {
    if (found.entry->attributes & (attr::kReadOnly | attr::kDirectory))
      return {0, dos::kAccessDenied};
    // The file is cut in place and keeps its attributes and origin. Another handle still open on
    // it may now stand past the end, where a read gives nothing.
    found.entry->bytes.clear();
    return open_entry(place, *found.entry, true);
  }
  // Without bytes: the old content is about to be cut, so reading it would only use up the limit
  // on held bytes.
  if (found.host) return write_host_entry(place, *found.host, AccessProbe::kWrite, false);
  return create_here(place);
}

// The host's file opened for writing in the view, as the host would allow
// it: copied in (with its bytes, or cut to nothing), or the device as it
// is, or the host's refusal.
DosResult<FileHandle> OverlayPlatform::write_host_entry(const Place& place,
                                                        const DirectorySearch& found,
                                                        AccessProbe probe, bool with_bytes) {
  const std::string exact = place.dir_text + found.name;
  if (auto refused = opening_refusal(exact, found.attributes, probe); refused && *refused)
    return {0, *refused};
  if (found.attributes & attr::kDevice) return open_device(true);
  if (DosError refused = host_probe(exact, probe)) return {0, refused};
  return open_entry(place, copy_of_host(place, found, with_bytes), true);
}

// In a directory the view holds nothing of, the host's own answer for
// the opening that creates.
DosResult<FileHandle> OverlayPlatform::create_here(const Place& place) {
  DosError refused = directory_is_held(place) ? may_create_in(place) : dos::kNoError;
  // A name the view has deleted is not probed, since the host still has the old file and would
  // answer for that one.
  if (!refused && !held_entry(place)) refused = host_probe(place.name, AccessProbe::kAppend);
  if (refused) return {0, refused};
  // Takes the place of a deleted entry of the same spelling. The empty origin makes the new file
  // the view's own, no longer linked to the host's.
  return open_entry(place, hold(place, Entry{place.part, true, 0, {}, {}}), true);
}

DosResult<FileHandle> OverlayPlatform::open_or_create_file(std::string_view name) {
  const Place place = place_of(name);
  Found found = find(place);
  if (found.entry) return open_entry(place, *found.entry, true);
  if (!found.host) return create_here(place);
  // Keeps the bytes, unlike create_file. The handle still starts at position 0, so a caller who
  // wants to append must seek to the end first.
  return write_host_entry(place, *found.host, AccessProbe::kAppend, true);
}

DosResult<FileHandle> OverlayPlatform::create_new_file(std::string_view name) {
  const Place place = place_of(name);
  const Found found = find(place);
  if (found.entry || found.host) return {0, dos::kFileExists};
  return create_here(place);
}

// Looked up by name on each call. It gives null for an unknown handle, a device or a file since
// deleted; if the name was created again, an older handle reaches the new file.
OverlayPlatform::Entry* OverlayPlatform::entry_of(FileHandle handle) {
  auto it = open_.find(handle);
  if (it == open_.end() || it->second.device) return nullptr;
  for (Entry& entry : held_[it->second.directory])
    if (entry.name == it->second.name && entry.present) return &entry;
  return nullptr;
}

DosResult<std::uint16_t> OverlayPlatform::device_info(FileHandle handle) {
  if (host_handles_.count(handle)) return host_.device_info(handle);
  auto it = open_.find(handle);
  if (it == open_.end()) return {0, dos::kInvalidHandle};
  return {std::uint16_t(it->second.device ? kDeviceInfoIsDevice : 0)};
}

DosResult<std::uint32_t> OverlayPlatform::seek(FileHandle handle, std::int32_t offset,
                                               SeekOrigin origin) {
  if (host_handles_.count(handle)) return host_.seek(handle, offset, origin);
  auto it = open_.find(handle);
  if (it == open_.end()) return {0, dos::kInvalidHandle};
  const Entry* entry = entry_of(handle);
  const std::int64_t size = entry ? static_cast<std::int64_t>(entry->bytes.size()) : 0;
  const std::int64_t base = origin == SeekOrigin::kStart     ? 0
                            : origin == SeekOrigin::kCurrent ? it->second.position
                                                             : size;
  // Worked out in 64 bits with a sign, so a move before the start shows as negative: position 10
  // with offset -12 gives -2, which is refused and leaves the position alone. A target past the
  // end is allowed.
  const std::int64_t target = base + offset;
  if (target < 0) return {0, dos::kFunctionNotSupported};
  it->second.position = static_cast<std::uint32_t>(target);
  return {it->second.position};
}

DosResult<std::size_t> OverlayPlatform::read(FileHandle handle, std::span<std::uint8_t> buffer) {
  if (host_handles_.count(handle)) return host_.read(handle, buffer);
  auto it = open_.find(handle);
  if (it == open_.end()) return {0, dos::kInvalidHandle};
  const Entry* entry = entry_of(handle);
  // The end of the file, a device and a file deleted while open all read as zero bytes without an
  // error.
  if (!entry || it->second.position >= entry->bytes.size()) return {0};
  const std::size_t count =
      std::min(buffer.size(), entry->bytes.size() - it->second.position);
  std::memcpy(buffer.data(), entry->bytes.data() + it->second.position, count);
  it->second.position += static_cast<std::uint32_t>(count);
  return {count};
}

DosResult<std::size_t> OverlayPlatform::write(FileHandle handle,
                                              std::span<const std::uint8_t> bytes) {
  // The handles in host_handles_ were opened for reading only, so a write through one is refused
  // before it can reach the host.
  if (host_handles_.count(handle)) return {0, dos::kAccessDenied};
  auto it = open_.find(handle);
  if (it == open_.end()) return {0, dos::kInvalidHandle};
  if (it->second.device) return {bytes.size()};
  if (!it->second.writable) return {0, dos::kAccessDenied};
  Entry* entry = entry_of(handle);
  if (!entry) return {0, dos::kInvalidHandle};
  const std::size_t at = it->second.position;
  // As the host's write: up to the file-size limit, and nothing past it.
  const std::uint64_t limit = file_size_limit();
  // With a limit of 10 and a position of 8, 8 bytes are cut to 2. The next write starts at 10 and
  // is cut to none.
  bytes = bytes.first(at >= limit ? 0 : std::min<std::uint64_t>(bytes.size(), limit - at));
  const std::size_t end = at + bytes.size();
  // Only growth counts against the held bytes; writing over old bytes is free. After a seek past
  // the end the gap is filled with zeros: 2 bytes written at 10 into a 4-byte file leave zeros at
  // 4 to 9.
  if (end > entry->bytes.size()) {
    if (!keep_within_limit(end - entry->bytes.size())) return {0};
    entry->bytes.resize(end, '\0');
  }
  std::memcpy(entry->bytes.data() + at, bytes.data(), bytes.size());
  it->second.position = static_cast<std::uint32_t>(end);
  return {bytes.size()};
}

std::uint64_t OverlayPlatform::file_size_limit() {
  if (!file_size_limit_) file_size_limit_ = host_.file_size_limit();
  return *file_size_limit_;
}

DosError OverlayPlatform::close(FileHandle handle) {
  // Nothing is written out on closing, as each write has already gone into the held entry, which
  // stays after its handle is gone.
  if (host_handles_.erase(handle)) return host_.close(handle);
  return open_.erase(handle) ? dos::kNoError : dos::kInvalidHandle;
}

// A search is of one kind from its start: either passed on to the host, or a list of matches fixed
// in find_first. Files made or deleted while a caller walks the list do not change it.
struct OverlayPlatform::SearchState {
  bool host = false;
  DirectorySearch host_search;
  std::vector<DirectorySearch> matches;
  std::size_t next = 0;
};

DosError OverlayPlatform::take_next(DirectorySearch& search) {
  // The cast trusts that the state came from this class's find_first; a search begun on another
  // platform must not be passed in.
  auto* state = static_cast<SearchState*>(search.state.get());
  if (state->host) {
    if (DosError code = host_.find_next(state->host_search)) return code;
    search.name = state->host_search.name;
    search.attributes = state->host_search.attributes;
    search.size = state->host_search.size;
    return dos::kNoError;
  }
  if (state->next >= state->matches.size()) return dos::kNoMoreFiles;
  const DirectorySearch& match = state->matches[state->next++];
  search.name = match.name;
  search.attributes = match.attributes;
  search.size = match.size;
  return dos::kNoError;
}

DosError OverlayPlatform::find_first(std::string_view pattern, std::uint8_t attributes,
                                     DirectorySearch& search) {
  const Place place = place_of(pattern);
  auto state = std::make_shared<SearchState>();
  search.state = state;
  if (!directory_is_held(place)) {
    state->host = true;
    const DosError code = host_.find_first(pattern, attributes, state->host_search);
    if (code) return code;
    search.name = state->host_search.name;
    search.attributes = state->host_search.attributes;
    search.size = state->host_search.size;
    return dos::kNoError;
  }
  // A name without wildcards can still match several spellings. The exact one goes to the front,
  // so that a caller who looks only at the first match gets the file it named.
  const bool exact = !has_wildcard(place.part);
  for (const Candidate& candidate : candidates_in(place)) {
    DirectorySearch match =
        candidate.entry ? DirectorySearch{candidate.entry->name, candidate.entry->attributes,
                                          candidate.entry->bytes.size(), nullptr}
                        : candidate.host;
    if (!is_visible_to(match.attributes, attributes) || !wildcard_match(place.part, match.name))
      continue;
    if (exact && match.name == place.part)
      state->matches.insert(state->matches.begin(), std::move(match));
    else
      state->matches.push_back(std::move(match));
  }
  if (state->matches.empty()) return dos::kNoMoreFiles;
  return take_next(search);
}

DosError OverlayPlatform::find_next(DirectorySearch& search) {
  if (!search.state) return dos::kNoMoreFiles;
  return take_next(search);
}

DosError OverlayPlatform::delete_file(std::string_view name) {
  const Place place = place_of(name);
  const Found found = find(place);
  if (found.entry) {
    if (found.entry->attributes & (attr::kReadOnly | attr::kDirectory)) return dos::kAccessDenied;
    // A file that the view alone made: the host's directory may still
    // keep every entry put in it (append-only, immutable, read-only).
    if (found.entry->origin.empty()) {
      // The host has no such file, so "file not found" is an expected answer and is ignored. Only
      // the two codes that say the directory will not let an entry go count as a refusal.
      const DosError kept = host_probe(name, AccessProbe::kDelete);
      if (kept == dos::kAccessDenied || kept == dos::kWriteProtected) return kept;
    }
    // The entry stays as a marker: it goes on hiding a host file of that name, and changed still
    // reports it.
    found.entry->present = false;
    found.entry->bytes.clear();
    return dos::kNoError;
  }
  if (!found.host) return absence_code(place, found);
  const std::string exact = place.dir_text + found.host->name;
  if (found.host->attributes & (attr::kDirectory | attr::kDevice)) return dos::kAccessDenied;
  if (DosError refused = host_probe(exact, AccessProbe::kDelete)) return refused;
  hold(place, Entry{found.host->name, false, 0, {}, exact});
  return dos::kNoError;
}

DosError OverlayPlatform::rename_file(std::string_view from, std::string_view to) {
  return move(from, to, false);
}

DosError OverlayPlatform::replace_file(std::string_view from, std::string_view to) {
  return move(from, to, true);
}

// All refusals come before the first held change, so a failed move leaves both names as they were.
// Renaming and replacing differ only in whether an existing target is refused.
DosError OverlayPlatform::move(std::string_view from, std::string_view to, bool replace) {
  const Place source = place_of(from);
  const Place target = place_of(to);
  Found moving = find(source);
  if (!moving.entry && !moving.host) return absence_code(source, moving);
  const std::uint8_t kind = moving.entry ? moving.entry->attributes : moving.host->attributes;
  if (kind & attr::kDirectory) {
    lose_track("a directory renamed");
    return dos::kAccessDenied;
  }
  if (source.drive != target.drive) return dos::kNotSameDevice;
  const Found there = find(target);
  if (there.entry || there.host) {
    if (!replace) return dos::kAccessDenied;
    if (there.host && (there.host->attributes & (attr::kNotAFile | attr::kDevice)))
      return dos::kAccessDenied;
    const std::uint8_t bits = there.entry ? there.entry->attributes : there.host->attributes;
    if (bits & (attr::kDirectory | attr::kReadOnly)) return dos::kAccessDenied;
    const auto same = same_file(from, to);
    if (same.ok() && same.value) {
      // When both names lead to the very same entry there is nothing to do, and deleting the
      // source would lose the file. When they are two names of one file, the target already has
      // the content, so only the source name goes.
      if (source.directory == target.directory &&
          (moving.entry ? moving.entry->name : moving.host->name) ==
              (there.entry ? there.entry->name : there.host->name))
        return dos::kNoError;
      return delete_file(from);
    }
  } else if (!there.host && !directory_is_held(target) && there.host_code == dos::kPathNotFound) {
    return dos::kPathNotFound;
  }
  // A rename takes the name out of its directory, whatever the file's
  // own attributes.
  if (moving.host)
    if (DosError refused = may_create_in(source)) return refused;
  if (there.host) {
    // Replacing takes the host's old file away, so it needs the right to delete. A new name needs
    // the right to create instead.
    const std::string exact = target.dir_text + there.host->name;
    if (DosError refused = host_probe(exact, AccessProbe::kDelete)) return refused;
  } else if (!there.entry) {
    if (DosError refused = may_create_in(target)) return refused;
  }
  Entry moved = moving.entry ? *moving.entry : copy_of_host(source, *moving.host, true);
  const std::string source_name = moved.name;
  // Leaves a deleted marker under the old name, without which the host's file would show there
  // again. The moved entry keeps its origin as well, so same_file can still ask the host about it.
  hold(source, Entry{source_name, false, 0, {}, moved.origin});
  moved.name = there.entry ? there.entry->name : there.host ? there.host->name : target.part;
  moved.present = true;
  hold(target, std::move(moved));
  return dos::kNoError;
}

DosResult<bool> OverlayPlatform::same_file(std::string_view a, std::string_view b) {
  const Place first = place_of(a);
  const Place second = place_of(b);
  const Found one = find(first);
  const Found other = find(second);
  if ((!one.entry && !one.host) || (!other.entry && !other.host)) return {false};
  if (one.entry && other.entry) {
    if (one.entry == other.entry) return {true};
    // A file the view made has no host file behind it, so it cannot be the same as another entry.
    // Two entries with origins may still be links to one host file, which only the host can tell.
    if (one.entry->origin.empty() || other.entry->origin.empty()) return {false};
    return host_.same_file(one.entry->origin, other.entry->origin);
  }
  const std::string left = one.entry ? one.entry->origin : first.dir_text + one.host->name;
  const std::string right = other.entry ? other.entry->origin : second.dir_text + other.host->name;
  if (left.empty() || right.empty()) return {false};
  return host_.same_file(left, right);
}

DosResult<std::uint8_t> OverlayPlatform::file_attributes(std::string_view name) {
  const Place place = place_of(name);
  const Found found = find(place);
  if (found.entry) return {found.entry->attributes};
  if (found.host) {
    if (!directory_is_held(place)) return host_attributes(name);
    return {std::uint8_t(found.host->attributes & (kKeptBits | attr::kDirectory))};
  }
  // The host may know attributes for a name its search does not show, so it is asked all the same,
  // and its error is the answer if it knows none.
  if (!directory_is_held(place)) return host_attributes(name);
  return {0, dos::kFileNotFound};
}

DosError OverlayPlatform::set_file_attributes(std::string_view name, std::uint8_t attributes) {
  const Place place = place_of(name);
  Found found = find(place);
  if (!found.entry && !found.host) return absence_code(place, found);
  // The bytes are copied although only attributes change: from now on reads come from the held
  // entry, and without them the file would look empty.
  Entry& entry = found.entry ? *found.entry : copy_of_host(place, *found.host, true);
  entry.attributes = std::uint8_t((entry.attributes & attr::kDirectory) | (attributes & kKeptBits));
  return dos::kNoError;
}

// No lock is taken; what the host's lock file would refuse is said as
// the run's locking would meet it, so a lock file that may not be opened
// for writing is foreseen. One held by another run is not: the wait
// decides that.
DosResult<std::uint32_t> OverlayPlatform::lock_directory(std::string_view name, std::uint32_t) {
  const std::string directory(name);
  const std::string file =
      (directory == "." ? std::string() : directory + "\\") + std::string(kLockFileName);
  const Place place = place_of(file);
  const Found found = find(place);
  if (found.entry) return {0, (found.entry->attributes & (attr::kDirectory | attr::kReadOnly))
                                  ? dos::kAccessDenied
                                  : dos::kNoError};
  if (found.host) {
    if (found.host->attributes & (attr::kDirectory | attr::kDevice | attr::kNotAFile))
      return {0, dos::kAccessDenied};
    const DosError refused = host_probe(place.dir_text + found.host->name, AccessProbe::kWrite);
    // Only these two codes are foreseen as a refusal of the lock; other answers of the probe count
    // as no obstacle.
    return {0, refused == dos::kAccessDenied || refused == dos::kWriteProtected ? refused
                                                                                 : dos::kNoError};
  }
  // Where the directory may not be listed, the lock file is opened by its
  // name alone, as the run opens it: a directory that may not even be
  // searched refuses it.
  if (found.host_code == dos::kAccessDenied) {
    const auto held = host_.directory_lock_held(directory);
    if (!held.ok() && held.error == dos::kAccessDenied) return {0, dos::kAccessDenied};
  }
  // A directory that cannot be looked at otherwise is the rebuild's to meet.
  const auto bits = file_attributes(directory);
  if (!bits.ok() || !(bits.value & attr::kDirectory)) return {0, dos::kPathNotFound};
  // The lock file does not exist yet, so the question is whether it could be made. Whatever the
  // reason it could not, the answer is "file not found".
  return {0, may_create_in(place) ? dos::kFileNotFound : dos::kNoError};
}

DosError OverlayPlatform::probe_access(std::string_view name, AccessProbe probe) {
  const Place place = place_of(name);
  const Found found = find(place);
  if (!found.entry) return host_probe(name, probe);
  const bool read_only = found.entry->attributes & attr::kReadOnly;
  // For a held file only its read-only bit in the view decides these three, as the host's file may
  // differ or not exist. Other probes are about things the view does not hold and go to the host.
  switch (probe) {
    case AccessProbe::kWrite:
    case AccessProbe::kAppend:
    case AccessProbe::kDelete: return read_only ? dos::kAccessDenied : dos::kNoError;
    default: return host_probe(name, probe);
  }
}

DosError OverlayPlatform::execute(std::string_view program,
                                  std::span<const std::uint8_t> command_tail) {
  if (DosError refused = host_probe(program, AccessProbe::kExecute)) return refused;
  // A view that may start programs of its own (the tools') also asks
  // whether a process may be had; the run's own look leaves that to its
  // start, which every run would otherwise pay for twice.
  if (trials_allowed_)
    if (DosError refused = host_.probe_process_start()) return refused;
  const auto kind = host_.program_kind(program);
  if (!kind.ok()) return kind.error;
  // Without an interpreter the program counts as having run, but its effects are missing from the
  // view, so the loss is recorded for callers to check.
  if (!interpreter_) {
    lose_track("no interpreter to carry out the batch files");
    return dos::kNoError;
  }
  // The interpreter is given this view as its platform, so the files it writes and deletes are
  // held here too.
  return interpreter_(*this, kind.value, program, command_of_tail(command_tail));
}

// No value covers an untouched host file, a missing one and a deleted one alike; changed tells a
// deletion from the others.
std::optional<std::string> OverlayPlatform::held_bytes(std::string_view name) {
  const Place place = place_of(name);
  const Found found = find(place);
  if (found.entry) return found.entry->bytes;
  return std::nullopt;
}

// True as soon as an entry is held under this exact spelling, even if it was deleted or was opened
// for writing and never written to.
bool OverlayPlatform::changed(std::string_view name) {
  const Place place = place_of(name);
  return held_entry(place) != nullptr;
}

}  // namespace sundial
