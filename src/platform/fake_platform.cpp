/*
 * Plays an MS-DOS host in memory, so that code written against the platform can be tested without
 * touching real files. Files, directories and devices are nodes in one map, keyed by the full
 * upper-case path such as "C:\NORVEL\A.BAT"; a drive's root has the bare key "C:". A fallible call
 * on a name first goes through begin_call, which records it and may return a planned failure, then
 * through resolve, which turns the name into a key, and then works on the nodes. Methods that lay
 * out files or plan failures are not recorded. The record holds compact entries, which log turns
 * into text when asked.
 */
#include "platform/fake_platform.h"

#include <algorithm>

#include "platform/command_tail.h"
#include "platform/dos_names.h"

namespace sundial {
namespace {

// Makes the key of an entry in a directory: "C:" and "Norvel" give "C:\NORVEL". Upper-casing here
// is what makes lookups ignore case; the spelling given is kept in the node's name.
std::string join(const std::string& directory, std::string_view part) {
  return directory + "\\" + upper_ascii(part);
}

// A root is its own parent: "C:\NORVEL" gives "C:", and "C:" has no backslash and gives "C:"
// again. Callers must stop at the root themselves.
std::string parent_of(const std::string& key) {
  const auto cut = key.rfind('\\');
  return cut == std::string::npos ? key.substr(0, 2) : key.substr(0, cut);
}

// The directory part of a search pattern, up to its last separator.
std::string_view directory_part(std::string_view pattern) {
  // A colon ends the directory part too, so "C:*.BAT" gives "C:". A pattern with no separator
  // gives an empty part, which resolve reads as the current directory.
  const auto cut = pattern.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view{} : pattern.substr(0, cut + 1);
}

struct SearchMatch {
  std::string name;
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
};

// The matches of a search, gathered in full by find_first; next is the index of the one to hand
// out. Files made or deleted between two steps don't change what the search returns.
struct SearchState {
  std::vector<SearchMatch> matches;
  std::size_t next = 0;
};

void take_match(DirectorySearch& search, SearchState& state) {
  const SearchMatch& match = state.matches[state.next++];
  search.name = match.name;
  search.attributes = match.attributes;
  search.size = match.size;
}

// An entry is found when the search asks for each special attribute it has: a hidden system file
// isn't found by a search for hidden alone, since the system bit is left after the mask. Read-only
// and archive bits play no part, and a volume label is refused whatever is asked for.
bool is_visible_to(std::uint8_t entry, std::uint8_t wanted) {
  const std::uint8_t special = attr::kHidden | attr::kSystem | attr::kDirectory;
  if (entry & attr::kVolumeLabel) return false;
  return (entry & special & ~wanted) == 0;
}

std::vector<std::string> batch_words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

using Call = FakePlatform::Call;
using CallKind = FakePlatform::CallKind;

// Calls on a file name, a pattern, a program or a text, as against calls
// on a handle or on nothing.
bool takes_name(CallKind kind) {
  // note_call and begin_call keep the text of these kinds and drop it for the rest. A new kind
  // that carries a name has to be listed here, or the log shows it without one.
  switch (kind) {
    case CallKind::kOpen: case CallKind::kCreate: case CallKind::kOpenOrCreate:
    case CallKind::kFindFirst: case CallKind::kDelete: case CallKind::kRename:
    case CallKind::kAttributes: case CallKind::kExecute: case CallKind::kScreenReport:
    case CallKind::kCreateNew: case CallKind::kReplace: case CallKind::kSameFile:
    case CallKind::kOther:
      return true;
    default:
      return false;
  }
}

Call named_call(CallKind kind, bool read_write = false) {
  Call call;
  call.kind = kind;
  call.read_write = read_write;
  return call;
}

Call handle_call(CallKind kind, FileHandle handle, std::int64_t amount = 0,
                 SeekOrigin origin = SeekOrigin::kStart) {
  Call call;
  call.kind = kind;
  call.handle = handle;
  call.amount = amount;
  call.origin = origin;
  return call;
}

}  // namespace

// The fuzzer makes two of these per input: nothing is made that a run may
// not need.
FakePlatform::FakePlatform() {
  calls_.reserve(16);
  add_drive('C');
}

// The letter must be upper case, because resolve compares it with the upper-cased drive of a name.
// Adding a drive again renews its root node and leaves the files below it, which have keys of
// their own.
void FakePlatform::add_drive(char letter) {
  if (drives_.find(letter) == std::string::npos) drives_ += letter;
  const std::string root{letter, ':'};
  nodes_[root] = Node{root, {}, attr::kDirectory, false};
}

// The path becomes the start of keys as it stands, without passing through resolve. It therefore
// needs a drive, backslashes and no separator at the end: "C:\NORVEL", or "C:" for the root.
void FakePlatform::set_current_directory(std::string_view path) {
  current_directory_ = upper_ascii(path);
}

// Directories are added from the top down: resolve gives no key for a path whose middle parts are
// missing, so "C:\A\B" needs "C:\A" first. The same holds for add_file and add_device.
void FakePlatform::add_directory(std::string_view path, std::uint8_t attributes) {
  const Resolved where = resolve(path);
  nodes_[where.key] = Node{where.last_part, {}, std::uint8_t(attributes | attr::kDirectory), false};
}

void FakePlatform::add_file(std::string_view path, std::string_view bytes,
                            std::uint8_t attributes) {
  const Resolved where = resolve(path);
  nodes_[where.key] = Node{where.last_part, std::string(bytes), attributes, false};
}

void FakePlatform::add_device(std::string_view path) {
  const Resolved where = resolve(path);
  nodes_[where.key] = Node{where.last_part, {}, attr::kSystem, true};
}

// Maps other to the key of path for same_file alone; opening or deleting by the other name doesn't
// follow it. The mapping is looked up once, so path must be the file's own name and not itself an
// other name.
void FakePlatform::add_other_name(std::string_view path, std::string_view other) {
  other_names_[resolve(other).key] = resolve(path).key;
}

bool FakePlatform::exists(std::string_view path) const {
  return find_node(resolve(path).key) != nullptr;
}

void FakePlatform::remove(std::string_view path) { erase_node(resolve(path).key); }

std::vector<std::string> FakePlatform::all_files() const {
  std::vector<std::string> keys;
  for (const auto& [key, node] : nodes_)
    if (!(node.attributes & attr::kDirectory)) keys.push_back(key);
  return keys;
}

// Counts from 1 and skips calls that cannot fail, so the number can be given to fail_call on a
// fresh platform that repeats the same calls; 0 means no fallible entry starts with the prefix.
// Entries and calls_ line up index for index because log formats the calls in order.
int FakePlatform::fallible_call_number(std::string_view prefix) const {
  const auto& entries = log();
  int number = 0;
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    if (!calls_[i].fallible) continue;
    ++number;
    if (entries[i].rfind(prefix, 0) == 0) return number;
  }
  return 0;
}

int FakePlatform::fallible_call_of_kind(std::string_view kind, int occurrence) const {
  int number = 0;
  for (const Call& call : calls_) {
    if (!call.fallible) continue;
    ++number;
    if (kind_name(call) == kind && --occurrence == 0) return number;
  }
  return 0;
}

std::string_view FakePlatform::name_of(const Call& call) const {
  return call.name == kNoName ? std::string_view{} : std::string_view(call_names_[call.name]);
}

std::string_view FakePlatform::kind_name(const Call& call) const {
  // Indexed by the value of CallKind, so the order here must follow that of the enumerators, and a
  // new kind needs its name in the same place.
  static constexpr std::string_view kNames[] = {
      "open",   "create",     "device_info",       "seek",        "read",
      "write",  "close",      "find_first",        "find_next",   "open_or_create", "delete",
      "rename", "attributes", "current_directory", "time_of_day", "environment",
      "execute", "create_new", "replace", "same_file", "screen_clear", "screen_report",  "screen_restore"};
  if (call.kind != CallKind::kOther) return kNames[static_cast<int>(call.kind)];
  // A call without a kind of its own is known by the first word of its text: "lock_held C:\NORVEL"
  // is of kind "lock_held", which is what fail_call_of_kind and count_calls compare.
  const std::string_view entry = name_of(call);
  return entry.substr(0, entry.find(' '));
}

std::vector<std::string> FakePlatform::call_kinds() const {
  std::vector<std::string> kinds;
  for (const Call& call : calls_) kinds.emplace_back(kind_name(call));
  return kinds;
}

// Builds one log entry, such as "open A.BAT r", "seek 5 0 end" or "read 5 128". A kind the switch
// doesn't list gets its name and, if it has one, its text.
std::string FakePlatform::format_call(const Call& call) const {
  using Kind = CallKind;
  static constexpr const char* kOrigins[] = {"start", "current", "end"};
  const std::string name(kind_name(call));
  const std::string handle = std::to_string(call.handle);
  const std::string argument(name_of(call));
  switch (call.kind) {
    case Kind::kOpen: return name + " " + argument + (call.read_write ? " rw" : " r");
    case Kind::kDeviceInfo:
    case Kind::kClose: return name + " " + handle;
    case Kind::kSeek:
      return name + " " + handle + " " + std::to_string(call.amount) + " " +
             kOrigins[static_cast<int>(call.origin)];
    case Kind::kRead:
    case Kind::kWrite: return name + " " + handle + " " + std::to_string(call.amount);
    case Kind::kOther: return argument;
    default: return call.name == kNoName ? name : name + " " + argument;
  }
}

// The three lists go together: log adds text from the size of log_ on, and calls hold indexes into
// call_names_. The count behind fail_call, fallible_calls_, is left running, so numbers planned
// later still count from the platform's first call.
void FakePlatform::forget_calls() {
  calls_.clear();
  call_names_.clear();
  log_.clear();
}

const std::vector<std::string>& FakePlatform::screen() const {
  if (screen_.empty()) screen_.resize(kScreenRows);
  return screen_;
}

const std::vector<std::string>& FakePlatform::log() const {
  for (std::size_t i = log_.size(); i < calls_.size(); ++i) log_.push_back(format_call(calls_[i]));
  return log_;
}

std::string FakePlatform::contents(std::string_view path) const {
  const Node* node = find_node(resolve(path).key);
  return node ? node->bytes : "<missing>";
}

std::vector<std::string> FakePlatform::list(std::string_view directory) const {
  std::vector<std::string> names;
  for (const auto& key : children(resolve(directory).key)) names.push_back(find_node(key)->name);
  return names;
}

// Plans a failure by number, counted from 1 over the fallible calls. fail_call(3, code, true)
// fails calls 3, 4, 5 and on; with persistent false just call 3 fails. The calls an interpreter
// hook makes on this platform are counted too.
void FakePlatform::fail_call(int n, DosError code, bool persistent) {
  fail_at_ = n;
  fail_code_ = code;
  fail_persistent_ = persistent;
}

// The occurrence counts from this moment, not from the first call: 2 lets the next call of the
// kind through and fails the one after. A new plan replaces the last.
void FakePlatform::fail_call_of_kind(std::string_view kind, DosError code, int occurrence) {
  fail_kind_ = std::string(kind);
  fail_kind_left_ = occurrence;
  fail_kind_code_ = code;
}

void FakePlatform::raise_critical_at_call(int n, DosError code) {
  critical_at_ = n;
  critical_code_ = code;
}

int FakePlatform::count_calls(std::string_view name) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [&](const Call& call) { return kind_name(call) == name; }));
}

void FakePlatform::set_cursor(int row, int column) {
  cursor_row_ = row;
  cursor_column_ = column;
}

DosError FakePlatform::begin_call(std::string_view entry) { return begin_call(Call{}, entry); }

// For calls that meet no planned failure: the entry isn't marked fallible and fallible_calls_
// stays put, so adding such a call doesn't move the numbers that tests pass to fail_call.
void FakePlatform::note_call(CallKind kind, std::string_view name) {
  Call call;
  call.kind = kind;
  if (takes_name(kind)) {
    call.name = static_cast<std::uint32_t>(call_names_.size());
    call_names_.emplace_back(name);
  }
  calls_.push_back(call);
}

// The gate of the fallible calls. The call is recorded and counted before a failure is chosen, so
// a failed call is in the log as well. The caller must return an error at once, before changing a
// node; close is the exception and still gives up its handle.
DosError FakePlatform::begin_call(Call call, std::string_view name) {
  call.fallible = true;
  call.by_interpreter = interpreting_;
  if (takes_name(call.kind)) {
    call.name = static_cast<std::uint32_t>(call_names_.size());
    call_names_.emplace_back(name);
  }
  calls_.push_back(call);
  ++fallible_calls_;
  // A critical condition doesn't fail the call: it waits until take_critical_condition fetches it,
  // while the call goes on.
  if (fallible_calls_ == critical_at_) pending_critical_ = critical_code_;
  // The tests run left to right, so the counter goes down for a matching kind alone and stops at
  // 0. A failure planned by kind wins over one planned by number.
  if (fail_kind_left_ > 0 && kind_name(calls_.back()) == fail_kind_ && --fail_kind_left_ == 0)
    return fail_kind_code_;
  const bool failing = fallible_calls_ == fail_at_ || (fail_persistent_ && fail_at_ > 0 &&
                                                       fallible_calls_ > fail_at_);
  return failing ? fail_code_ : dos::kNoError;
}

// Turns a name into a key, one part at a time. The last part need not exist, so that a file can be
// made under it; finding it missing is left to the caller. On an error the key stays empty. With
// the current directory "C:\NORVEL", "..\A.BAT" goes to "C:" and then to "C:\A.BAT".
FakePlatform::Resolved FakePlatform::resolve(std::string_view name) const {
  const DosName parsed = parse_dos_name(name);
  Resolved result;
  const char drive = parsed.drive ? parsed.drive : current_directory_[0];
  if (drives_.find(drive) == std::string::npos) {
    result.error = dos::kInvalidDrive;
    return result;
  }
  // There is one current directory, not one for each drive, so "D:X" starts at the root of D:
  // unless D: is the current drive.
  const bool here = !parsed.rooted && drive == current_directory_[0];
  std::string key = here ? current_directory_ : std::string{drive, ':'};
  for (std::size_t i = 0; i < parsed.parts.size(); ++i) {
    const std::string& part = parsed.parts[i];
    const bool last = i + 1 == parsed.parts.size();
    if (part == ".") continue;
    if (part == "..") {
      // The root has no parent, as on MS-DOS.
      if (key.size() == 2) {
        result.error = dos::kPathNotFound;
        return result;
      }
      key = parent_of(key);
      continue;
    }
    result.parent_key = key;
    key = join(key, part);
    if (last) {
      result.last_part = part;
      result.device = is_dos_device_name(part);
    } else {
      const Node* node = find_node(key);
      if (!node || !(node->attributes & attr::kDirectory)) result.error = dos::kPathNotFound;
      if (result.error) return result;
    }
  }
  // Reached by names with no entry of their own, such as "\" or "."; the parent is then worked out
  // from the key, and last_part stays empty.
  if (result.parent_key.empty()) result.parent_key = parent_of(key);
  result.key = key;
  if (const Node* node = find_node(key); node && node->device) result.device = true;
  return result;
}

FakePlatform::Node* FakePlatform::find_node(const std::string& key) {
  auto found = nodes_.find(key);
  return found == nodes_.end() ? nullptr : &found->second;
}

const FakePlatform::Node* FakePlatform::find_node(const std::string& key) const {
  auto found = nodes_.find(key);
  return found == nodes_.end() ? nullptr : &found->second;
}

// Gives the direct entries alone: for "C:", "C:\A" counts and "C:\A\B" doesn't, as its parent is
// "C:\A". Roots are kept out by their length, since parent_of gives a root back as its own parent.
std::vector<std::string> FakePlatform::children(const std::string& directory_key) const {
  std::vector<std::string> keys;
  for (const auto& [key, node] : nodes_)
    if (key != directory_key && key.size() > 2 && parent_of(key) == directory_key)
      keys.push_back(key);
  return keys;
}

FileHandle FakePlatform::new_handle(const std::string& key, bool writable, bool device) {
  const FileHandle handle = next_handle_++;
  handles_[handle] = OpenFile{key, 0, writable, device, nullptr, erasures_ + 1};
  return handle;
}

// Reads and seeks come a byte at a time on small buffers; the node is
// looked up by name only when one may have gone.
FakePlatform::Node& FakePlatform::node_of(OpenFile& file) {
  if (file.erasures_seen != erasures_) {
    file.node = find_node(file.key);
    file.erasures_seen = erasures_;
  }
  return *file.node;
}

// Nodes are taken out here so that the ownership mark goes with them and erasures_ counts up,
// which makes handles already used look their node up again instead of following a pointer to one
// that may be gone.
void FakePlatform::erase_node(const std::string& key) {
  nodes_.erase(key);
  others_files_.erase(key);
  ++erasures_;
}

// Keeps the last handle found, so a run of reads on one file does without the map lookup. The
// result points into handles_ and is good until that handle is closed; null means the handle isn't
// open.
FakePlatform::OpenFile* FakePlatform::open_file_of(FileHandle handle) {
  if (last_file_ && last_handle_ == handle) return last_file_;
  auto found = handles_.find(handle);
  if (found == handles_.end()) return nullptr;
  last_handle_ = handle;
  last_file_ = &found->second;
  return last_file_;
}

// The answers come in a fixed order: planned failure, bad path, device, missing file, directory,
// read-only, refused reading. A device opens in either mode, since its attributes aren't tested.
DosResult<FileHandle> FakePlatform::open_file(std::string_view name, AccessMode mode) {
  const bool writable = mode == AccessMode::kReadWrite;
  if (DosError e = begin_call(named_call(CallKind::kOpen, writable), name))
    return {0, e};
  const Resolved where = resolve(name);
  if (where.error) return {0, where.error};
  if (where.device) return {new_handle(where.key, writable, true), dos::kNoError};
  const Node* node = find_node(where.key);
  if (!node) return {0, dos::kFileNotFound};
  if (node->attributes & attr::kDirectory) return {0, dos::kAccessDenied};
  if (writable && (node->attributes & attr::kReadOnly)) return {0, dos::kAccessDenied};
  // A file whose reading is refused (refuse_access with kReadProgram).
  const auto refused = refused_access_.find({where.key, AccessProbe::kReadProgram});
  if (refused != refused_access_.end()) return {0, refused->second};
  return {new_handle(where.key, writable, false), dos::kNoError};
}

// An existing file is emptied by putting a new node in its place, so its old attributes go and its
// name takes the new spelling.
DosResult<FileHandle> FakePlatform::create_file(std::string_view name) {
  if (DosError e = begin_call(named_call(CallKind::kCreate), name)) return {0, e};
  const Resolved where = resolve(name);
  if (where.error) return {0, where.error};
  if (where.device) return {new_handle(where.key, true, true), dos::kNoError};
  // resolve checks the middle parts of a name but not the current directory it starts from; this
  // catches a single name in a current directory that has no node.
  if (!find_node(where.parent_key)) return {0, dos::kPathNotFound};
  Node* node = find_node(where.key);
  if (node && (node->attributes & (attr::kReadOnly | attr::kDirectory)))
    return {0, dos::kAccessDenied};
  nodes_[where.key] = Node{where.last_part, {}, 0, false};
  return {new_handle(where.key, true, false), dos::kNoError};
}

// Differs from create_file in keeping an existing file's bytes and attributes; the handle starts
// at position 0, so a caller that wants to append must seek to the end.
DosResult<FileHandle> FakePlatform::open_or_create_file(std::string_view name) {
  if (DosError e = begin_call(named_call(CallKind::kOpenOrCreate), name)) return {0, e};
  const Resolved where = resolve(name);
  if (where.error) return {0, where.error};
  if (where.device) return {new_handle(where.key, true, true), dos::kNoError};
  if (!find_node(where.parent_key)) return {0, dos::kPathNotFound};
  const Node* node = find_node(where.key);
  if (node && (node->attributes & (attr::kReadOnly | attr::kDirectory)))
    return {0, dos::kAccessDenied};
  if (!node) nodes_[where.key] = Node{where.last_part, {}, 0, false};
  return {new_handle(where.key, true, false), dos::kNoError};
}

DosResult<FileHandle> FakePlatform::create_new_file(std::string_view name) {
  if (DosError e = begin_call(named_call(CallKind::kCreateNew), name)) return {0, e};
  const Resolved where = resolve(name);
  if (where.error) return {0, where.error};
  // A device name counts as taken, as does a directory, so the call makes a new file or nothing.
  if (where.device || find_node(where.key)) return {0, dos::kFileExists};
  if (!find_node(where.parent_key)) return {0, dos::kPathNotFound};
  nodes_[where.key] = Node{where.last_part, {}, 0, false};
  return {new_handle(where.key, true, false), dos::kNoError};
}

DosResult<std::uint16_t> FakePlatform::device_info(FileHandle handle) {
  if (DosError e = begin_call(handle_call(CallKind::kDeviceInfo, handle))) return {0, e};
  const OpenFile* file = open_file_of(handle);
  if (!file) return {0, dos::kInvalidHandle};
  return {std::uint16_t(file->device ? kDeviceInfoIsDevice : 0), dos::kNoError};
}

DosResult<std::uint32_t> FakePlatform::seek(FileHandle handle, std::int32_t offset,
                                            SeekOrigin origin) {
  if (DosError e = begin_call(handle_call(CallKind::kSeek, handle, offset, origin)))
    return {0, e};
  OpenFile* file = open_file_of(handle);
  if (!file) return {0, dos::kInvalidHandle};
  const std::int64_t size = file->device ? 0 : std::int64_t(node_of(*file).bytes.size());
  const std::int64_t base = origin == SeekOrigin::kStart     ? 0
                            : origin == SeekOrigin::kCurrent ? std::int64_t(file->position)
                                                             : size;
  // From the start the offset counts as unsigned, as MS-DOS takes it.
  const std::int64_t distance = origin == SeekOrigin::kStart
                                    ? std::int64_t{static_cast<std::uint32_t>(offset)}
                                    : std::int64_t{offset};
  // A target past the end is accepted, and a read there gives 0 bytes. One before the start is
  // refused and the position stays: with 10 bytes, -12 from the end gives -2 and kOtherCause.
  const std::int64_t target = base + distance;
  if (target < 0) return {0, dos::kOtherCause};
  file->position = static_cast<std::uint32_t>(target);
  return {file->position, dos::kNoError};
}

DosResult<std::size_t> FakePlatform::read(FileHandle handle, std::span<std::uint8_t> buffer) {
  if (DosError e = begin_call(handle_call(CallKind::kRead, handle, std::int64_t(buffer.size()))))
    return {0, e};
  OpenFile* file = open_file_of(handle);
  if (!file) return {0, dos::kInvalidHandle};
  if (file->device) return {0, dos::kNoError};
  const std::string& bytes = node_of(*file).bytes;
  if (file->position >= bytes.size()) return {0, dos::kNoError};
  // The rest of the file limits the count: 30 bytes at position 20 and a buffer of 100 give 10.
  const std::size_t count = std::min(buffer.size(), bytes.size() - file->position);
  std::copy_n(bytes.begin() + file->position, count, buffer.begin());
  file->position += static_cast<std::uint32_t>(count);
  return {count, dos::kNoError};
}

DosResult<std::size_t> FakePlatform::write(FileHandle handle,
                                           std::span<const std::uint8_t> bytes) {
  if (DosError e = begin_call(handle_call(CallKind::kWrite, handle, std::int64_t(bytes.size()))))
    return {0, e};
  OpenFile* file = open_file_of(handle);
  if (!file) return {0, dos::kInvalidHandle};
  if (!file->writable) return {0, dos::kAccessDenied};
  if (file->device) return {bytes.size(), dos::kNoError};
  std::string& data = node_of(*file).bytes;
  // free_space_ pays for growth alone; bytes written over old ones cost nothing. With 10 bytes,
  // position 8 and 6 to write, end is 14 and growth 4; with 3 bytes free, allowed is 3 and count 6
  // - 1 = 5. A full disk thus shows as a short count with kNoError, which the caller has to
  // compare.
  const std::size_t end = file->position + bytes.size();
  const std::size_t growth = end > data.size() ? end - data.size() : 0;
  const std::size_t allowed = std::min(growth, free_space_);
  const std::size_t count = bytes.size() - (growth - allowed);
  free_space_ -= allowed;
  if (data.size() < file->position + count) data.resize(file->position + count);
  std::copy_n(bytes.begin(), count, data.begin() + file->position);
  file->position += static_cast<std::uint32_t>(count);
  return {count, dos::kNoError};
}

DosError FakePlatform::close(FileHandle handle) {
  const DosError e = begin_call(handle_call(CallKind::kClose, handle));
  // Cleared before the entry goes, because last_file_ points into it.
  if (last_handle_ == handle) last_file_ = nullptr;
  // The erase comes first in the test so that the handle is given up even when a failure is
  // planned; the planned error then wins over kInvalidHandle.
  if (!handles_.erase(handle) && !e) return dos::kInvalidHandle;
  return e;
}

// Resolves the directory part, then collects the matching entries at once and hands out the first.
// No match gives kNoMoreFiles, and a missing directory kPathNotFound. There are no "." and ".."
// entries, since children lists nodes alone.
DosError FakePlatform::find_first(std::string_view pattern, std::uint8_t attributes,
                                  DirectorySearch& search) {
  if (DosError e = begin_call(named_call(CallKind::kFindFirst), pattern)) return e;
  const Resolved directory = resolve(directory_part(pattern));
  if (directory.error) return directory.error;
  const Node* node = find_node(directory.key);
  if (!node || !(node->attributes & attr::kDirectory)) return dos::kPathNotFound;
  const std::string_view name_pattern = pattern.substr(directory_part(pattern).size());
  auto state = std::make_shared<SearchState>();
  for (const auto& key : children(directory.key)) {
    const Node& child = *find_node(key);
    if (is_visible_to(child.attributes, attributes) && wildcard_match(name_pattern, child.name))
      state->matches.push_back({child.name,
                                std::uint8_t(child.attributes | (child.device ? attr::kDevice : 0)),
                                child.bytes.size()});
  }
  search.state = state;
  if (state->matches.empty()) return dos::kNoMoreFiles;
  take_match(search, *state);
  return dos::kNoError;
}

DosError FakePlatform::find_next(DirectorySearch& search) {
  if (DosError e = begin_call(handle_call(CallKind::kFindNext, 0))) return e;
  auto* state = static_cast<SearchState*>(search.state.get());
  if (!state || state->next >= state->matches.size()) return dos::kNoMoreFiles;
  take_match(search, *state);
  return dos::kNoError;
}

DosError FakePlatform::delete_file(std::string_view name) {
  if (DosError e = begin_call(named_call(CallKind::kDelete), name)) return e;
  return remove_ordinary_file(name);
}

DosError FakePlatform::remove_ordinary_file(std::string_view name) {
  const Resolved where = resolve(name);
  if (where.error) return where.error;
  const Node* node = find_node(where.key);
  if (!node) return dos::kFileNotFound;
  if (node->attributes & (attr::kReadOnly | attr::kDirectory)) return dos::kAccessDenied;
  erase_node(where.key);
  return dos::kNoError;
}

DosError FakePlatform::rename_file(std::string_view from, std::string_view to) {
  return move_entry(CallKind::kRename, from, to);
}

DosError FakePlatform::replace_file(std::string_view from, std::string_view to) {
  return move_entry(CallKind::kReplace, from, to);
}

// A rename never meets a file of the new name; a replacement takes the
// place of any but a directory or a read-only file.
DosError FakePlatform::move_entry(CallKind kind, std::string_view from, std::string_view to) {
  if (DosError e = begin_call(named_call(kind), std::string(from) + " " + std::string(to)))
    return e;
  const Resolved source = resolve(from);
  const Resolved target = resolve(to);
  if (source.error) return source.error;
  if (target.error) return target.error;
  if (!find_node(source.key)) return dos::kFileNotFound;
  if (source.key[0] != target.key[0]) return dos::kNotSameDevice;
  if (source.device || target.device || !find_node(target.parent_key)) return dos::kAccessDenied;
  if (const Node* old = find_node(target.key)) {
    if (kind == CallKind::kRename) return dos::kAccessDenied;
    // Replacing a file by itself is let through whatever its attributes: the node is copied,
    // erased and put back under the same key.
    if (target.key != source.key && (old->attributes & (attr::kReadOnly | attr::kDirectory)))
      return dos::kAccessDenied;
  }
  Node moved = *find_node(source.key);
  moved.name = target.last_part;
  // Read before erase_node, which drops the mark. The mark travels with the moved file, and that
  // of a replaced file goes.
  const bool theirs = others_files_.contains(source.key);
  erase_node(source.key);
  others_files_.erase(target.key);
  if (theirs) others_files_.insert(target.key);
  nodes_[target.key] = std::move(moved);
  return dos::kNoError;
}

// The fake's drives never overlap and it has no links: one file, one name,
// but for the other names given to a file.
DosResult<bool> FakePlatform::same_file(std::string_view a, std::string_view b) {
  if (DosError e = begin_call(named_call(CallKind::kSameFile), std::string(a) + " " + std::string(b)))
    return {false, e};
  const Resolved first = resolve(a);
  const Resolved second = resolve(b);
  if (first.error) return {false, first.error};
  if (second.error) return {false, second.error};
  // Maps an other name to its file's key, and leaves a key with no mapping as it is. The other
  // name itself needs no node; the file it stands for does.
  const auto file_of = [this](const std::string& key) {
    const auto other = other_names_.find(key);
    return other == other_names_.end() ? key : other->second;
  };
  const std::string first_file = file_of(first.key);
  const std::string second_file = file_of(second.key);
  if (!find_node(first_file) || !find_node(second_file)) return {false, dos::kFileNotFound};
  return {first_file == second_file, dos::kNoError};
}

void FakePlatform::set_owned_by_another_user(std::string_view path) {
  others_files_.insert(resolve(path).key);
}

void FakePlatform::set_open_to_every_user(std::string_view directory) {
  open_directories_.insert(resolve(directory).key);
}

DosResult<bool> FakePlatform::owned_by_another_user(std::string_view name) {
  if (DosError e = begin_call("owned_by_another_user " + std::string(name))) return {false, e};
  const Resolved where = resolve(name);
  if (where.error) return {false, where.error};
  if (!find_node(where.key)) return {false, dos::kFileNotFound};
  return {others_files_.contains(where.key)};
}

DosResult<bool> FakePlatform::open_to_every_user(std::string_view directory) {
  if (DosError e = begin_call("open_to_every_user " + std::string(directory))) return {false, e};
  const Resolved where = resolve(directory);
  if (where.error) return {false, where.error};
  if (!find_node(where.key)) return {false, dos::kPathNotFound};
  return {open_directories_.contains(where.key)};
}

DosResult<std::uint8_t> FakePlatform::file_attributes(std::string_view name) {
  if (DosError e = begin_call(named_call(CallKind::kAttributes), name)) return {0, e};
  const Resolved where = resolve(name);
  if (where.error) return {0, where.error};
  const Node* node = find_node(where.key);
  if (!node) return {0, dos::kFileNotFound};
  return {node->attributes, dos::kNoError};
}

// released_after is the wait in milliseconds after which the other holder lets go; lock_directory
// compares it with its own limit, and no real time passes.
void FakePlatform::hold_lock_elsewhere(std::string_view directory, std::uint32_t released_after) {
  locks_elsewhere_[resolve(directory).key] = released_after;
}

void FakePlatform::set_owner(std::string_view path, std::string name) {
  owners_[resolve(path).key] = std::move(name);
}

std::string FakePlatform::owner_name_of(std::string_view name) {
  const auto owner = owners_.find(resolve(name).key);
  return owner == owners_.end() ? std::string() : owner->second;
}

// Answers whether the lock file could be opened or made; it adds no node for it, so tests don't
// see a lock file appear. The directory must exist, which lock_directory tests first. A read-only
// directory is a refusal just when the lock file isn't there yet.
DosError FakePlatform::lock_file_refusal(const std::string& directory_key) {
  const Node* directory = find_node(directory_key);
  const Node* file = find_node(join(directory_key, kLockFileName));
  if (!file) return (directory->attributes & attr::kReadOnly) ? dos::kFileNotFound : dos::kNoError;
  return (file->attributes & (attr::kReadOnly | attr::kDirectory)) || file->device
             ? dos::kAccessDenied
             : dos::kNoError;
}

DosResult<std::uint32_t> FakePlatform::lock_directory(std::string_view name,
                                                      std::uint32_t wait_milliseconds) {
  if (DosError e = begin_call("lock " + std::string(name) + " " + std::to_string(wait_milliseconds)))
    return {0, e};
  const Resolved where = resolve(name);
  if (where.error) return {0, where.error};
  const Node* node = find_node(where.key);
  if (!node || !(node->attributes & attr::kDirectory)) return {0, dos::kPathNotFound};
  if (const DosError refused = lock_file_refusal(where.key)) return {0, refused};
  // Locking a directory this platform already holds succeeds at once and adds no second entry.
  if (std::count(held_locks_.begin(), held_locks_.end(), where.key)) return {0, dos::kNoError};
  std::uint32_t waited = 0;
  if (const auto other = locks_elsewhere_.find(where.key); other != locks_elsewhere_.end()) {
    // With released_after 300, a limit of 200 gives 200 and kLockViolation, and the other lock
    // stays as it was, so a second try with 200 fails too. A limit of 500 gives a wait of 300 and
    // takes the lock; equal values succeed.
    if (other->second > wait_milliseconds) return {wait_milliseconds, dos::kLockViolation};
    waited = other->second;
    locks_elsewhere_.erase(other);
  }
  held_locks_.push_back(where.key);
  return {waited, dos::kNoError};
}

DosResult<bool> FakePlatform::directory_lock_held(std::string_view name) {
  note_call(CallKind::kOther, "lock_held " + std::string(name));
  const Resolved where = resolve(name);
  if (where.error) return {false, where.error};
  const Node* node = find_node(where.key);
  if (!node || !(node->attributes & attr::kDirectory)) return {false, dos::kPathNotFound};
  // Reports locks held elsewhere; one this platform took itself gives false.
  return {locks_elsewhere_.count(where.key) > 0, dos::kNoError};
}

void FakePlatform::unlock_directories() {
  note_call(CallKind::kOther, "unlock");
  held_locks_.clear();
}

DosResult<std::string> FakePlatform::current_directory() {
  note_call(CallKind::kCurrentDirectory);
  const bool at_root = current_directory_.size() == 2;
  return {at_root ? current_directory_ + "\\" : current_directory_, dos::kNoError};
}

TimeOfDay FakePlatform::time_of_day() {
  note_call(CallKind::kTimeOfDay);
  return time_;
}

std::vector<std::string> FakePlatform::environment() {
  note_call(CallKind::kEnvironment);
  return environment_;
}

namespace {
InterpreterHook& default_interpreter() {
  // Made on first use, so a hook can be set from another file's static initialiser; it serves the
  // platforms that have no interpreter of their own.
  static InterpreterHook hook;
  return hook;
}

}  // namespace

void FakePlatform::set_default_interpreter(InterpreterHook hook) {
  default_interpreter() = std::move(hook);
}

void FakePlatform::set_program_kind(std::string_view path, ProgramKind kind) {
  program_kinds_[resolve(path).key] = kind;
}

// Doesn't ask whether the program exists, and takes one without a set kind as kDoscmd. The call
// isn't recorded.
DosResult<ProgramKind> FakePlatform::program_kind(std::string_view program) {
  const Resolved where = resolve(program);
  if (where.error) return {ProgramKind::kUnknown, where.error};
  const auto kind = program_kinds_.find(where.key);
  return {kind == program_kinds_.end() ? ProgramKind::kDoscmd : kind->second};
}

DosError FakePlatform::set_file_attributes(std::string_view name, std::uint8_t attributes) {
  if (DosError e = begin_call("set_attributes " + std::string(name))) return e;
  Node* node = find_node(resolve(name).key);
  if (!node) return dos::kFileNotFound;
  constexpr std::uint8_t kSettable =
      attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive;
  // Swaps the four settable bits and keeps the others: a directory given kReadOnly stays a
  // directory, and loses kHidden if it had it.
  node->attributes = std::uint8_t((node->attributes & ~kSettable) | (attributes & kSettable));
  return dos::kNoError;
}

// Prepares the batch file the command names for the interpreter hook: "KILLOLD" means
// "KILLOLD.BAT". If verbs are refused, the node's text is changed in place, and the key and old
// text are returned for execute to put back; nullopt means there is nothing to put back.
std::optional<std::pair<std::string, std::string>> FakePlatform::leave_out_refused_lines(
    std::string_view command) {
  const std::string key = resolve(std::string(command) + ".BAT").key;
  Node* batch = find_node(key);
  if (!batch) return std::nullopt;
  // Kept before lines are taken out, so tests see the text as it stood when the command was
  // started, even with no refused verbs.
  batch_texts_.push_back(batch->bytes);
  if (refused_verbs_.empty()) return std::nullopt;
  std::string kept;
  const std::string& text = batch->bytes;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    end = end == std::string::npos ? text.size() : end + 2;
    const auto words = batch_words(std::string_view(text).substr(start, end - start));
    if (words.empty() || !refused_verbs_.count(upper_ascii(words[0])))
      kept += text.substr(start, end - start);
    start = end;
  }
  std::pair<std::string, std::string> saved{key, batch->bytes};
  batch->bytes = kept;
  return saved;
}

// Runs the hook in place of a program. The tail is recorded once no planned failure stops the
// call, even when the program turns out to be missing. With no hook set the program does nothing
// and succeeds.
DosError FakePlatform::execute(std::string_view program,
                               std::span<const std::uint8_t> command_tail) {
  if (DosError e = begin_call(named_call(CallKind::kExecute), program)) return e;
  command_tails_.emplace_back(command_tail.begin(), command_tail.end());
  const Resolved where = resolve(program);
  if (where.error) return where.error;
  const Node* node = find_node(where.key);
  if (!node) return dos::kFileNotFound;
  if (node->attributes & attr::kDirectory) return dos::kAccessDenied;
  const std::string command = command_of_tail(command_tail);
  const auto saved = leave_out_refused_lines(command);
  const InterpreterHook& hook = interpreter_ ? interpreter_ : default_interpreter();
  const auto kind = program_kind(program);
  // While this is set, begin_call marks the calls the hook makes as the interpreter's, which keeps
  // them apart from the run's own.
  interpreting_ = true;
  const DosError result = hook ? hook(*this, kind.value, program, command) : dos::kNoError;
  interpreting_ = false;
  // Looked up again, because the batch may have deleted or renamed itself; a file that is gone
  // isn't brought back.
  if (saved)
    if (Node* batch = find_node(saved->first)) batch->bytes = saved->second;
  return result;
}

// Hands the condition over once: a second call gives kNoError until another is raised.
DosError FakePlatform::take_critical_condition() {
  const DosError condition = pending_critical_;
  pending_critical_ = dos::kNoError;
  return condition;
}

void FakePlatform::screen_clear() {
  note_call(CallKind::kScreenClear);
  ++clears_;
  screen_.assign(kScreenRows, std::string());
  cursor_row_ = 1;
  cursor_column_ = 1;
}

// Moves up one row at most, which is enough for screen_report, as it goes down one row at a time.
// The call to screen makes the rows if there are none yet.
void FakePlatform::scroll_if_needed() {
  screen();
  if (cursor_row_ <= kScreenRows) return;
  screen_.erase(screen_.begin());
  screen_.emplace_back();
  cursor_row_ = kScreenRows;
}

void FakePlatform::put_text(std::string_view text) {
  screen();
  std::string& line = screen_[cursor_row_ - 1];
  // Columns count from 1. Blanks fill the line up to the cursor: "AB" with the cursor in column 5
  // is padded to 4 characters, "XY" goes in after them, and the cursor ends in column 7. Longer
  // text isn't wrapped.
  line.resize(std::max<std::size_t>(line.size(), cursor_column_ - 1), ' ');
  line.replace(cursor_column_ - 1, text.size(), text);
  cursor_column_ += static_cast<int>(text.size());
}

void FakePlatform::screen_report(std::string_view text) {
  note_call(CallKind::kScreenReport, text);
  // The report goes to the start of the row below the cursor; on the last row the screen scrolls,
  // and the top row is lost.
  ++cursor_row_;
  cursor_column_ = 1;
  scroll_if_needed();
  put_text(text);
}

void FakePlatform::screen_restore() {
  note_call(CallKind::kScreenRestore);
  restored_ = true;
}

void FakePlatform::screen_leave_report() { note_call(CallKind::kOther, "screen_leave_report"); }

bool FakePlatform::console_can_answer() { return console_can_answer_; }

// The refusal holds for one kind of probe on one path. open_file obeys a kReadProgram refusal too,
// and a kCreateIn refusal on a directory also makes probe_access refuse deleting in it and
// appending to a file that isn't there.
void FakePlatform::refuse_access(std::string_view path, AccessProbe probe, DosError code) {
  refused_access_[{resolve(path).key, probe}] = code;
}

// Like the POSIX host: a directory is neither written, deleted nor
// started, a read-only file neither written nor deleted, and a directory
// to create in must be there.
DosError FakePlatform::probe_access(std::string_view name, AccessProbe probe) {
  if (DosError e = begin_call("probe " + std::string(name))) return e;
  const Resolved where = resolve(name);
  if (where.error) return where.error;
  const auto refused = refused_access_.find({where.key, probe});
  if (refused != refused_access_.end()) return refused->second;
  const bool writes = probe == AccessProbe::kWrite || probe == AccessProbe::kAppend;
  if (where.device) return writes ? dos::kNoError : dos::kAccessDenied;
  const Node* node = find_node(where.key);
  const bool directory = node && (node->attributes & attr::kDirectory);
  if (probe == AccessProbe::kCreateIn) return directory ? dos::kNoError : dos::kPathNotFound;
  // Deleting and creating change the directory, as creating in it does.
  const auto directory_refused = refused_access_.find({where.parent_key, AccessProbe::kCreateIn});
  // Appending to a file that isn't there changes its directory, since the file has to be made; a
  // kWrite probe on a missing file ends as kFileNotFound instead.
  const bool changes_directory = probe == AccessProbe::kDelete || (!node && probe == AccessProbe::kAppend);
  if (changes_directory && directory_refused != refused_access_.end())
    return directory_refused->second;
  if (!node && probe == AccessProbe::kAppend) {
    const Node* parent = find_node(where.parent_key);
    return parent && (parent->attributes & attr::kDirectory) ? dos::kNoError : dos::kPathNotFound;
  }
  if (!node) return dos::kFileNotFound;
  if (directory) return dos::kAccessDenied;
  const bool read_only = node->attributes & attr::kReadOnly;
  const bool changes = writes || probe == AccessProbe::kDelete;
  return changes && read_only ? dos::kAccessDenied : dos::kNoError;
}

bool FakePlatform::output_is_terminal() { return output_is_terminal_; }

void FakePlatform::open_missing_standard_streams() {
  note_call(CallKind::kOther, "open_missing_standard_streams");
}

DosResult<FileHandle> FakePlatform::create_host_file(std::string_view host_path) {
  // A host path is read by the same DOS name rules, and the call is recorded as a plain create.
  return create_file(host_path);
}

DosError FakePlatform::change_host_directory(std::string_view host_path) {
  if (const DosError failed = begin_call("change_host_directory " + std::string(host_path)))
    return failed;
  const Resolved where = resolve(host_path);
  const auto node = nodes_.find(where.key);
  // A root passes without a look at its node. A name that doesn't resolve has an empty key and
  // ends as kPathNotFound, whatever resolve reported.
  const bool root = where.error == dos::kNoError && where.key.size() <= 3;
  if (!root && (node == nodes_.end() || !(node->second.attributes & attr::kDirectory)))
    return dos::kPathNotFound;
  set_current_directory(host_path);
  return dos::kNoError;
}

bool FakePlatform::write_standard_error(std::string_view bytes) {
  // The log notes that something was written, not what; the bytes gather in standard_error_.
  note_call(CallKind::kOther, "standard_error");
  standard_error_ += bytes;
  return true;
}

// Stored in upper case because leave_out_refused_lines compares upper-cased words; the verb "copy"
// thus refuses the line "Copy A B".
void FakePlatform::refuse_batch_command(std::string_view verb) {
  refused_verbs_.insert(upper_ascii(verb));
}

}  // namespace sundial
