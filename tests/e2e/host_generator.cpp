/*
 * Turns a seed into a list of odd changes to a test host, writes that list as one line of text,
 * reads such a line back, and makes the changes in a scratch directory. One table holds the kinds
 * of change, pairing a draw function, which invents an argument string, with an apply function,
 * which acts on that string. Drawing picks rows by weight. Laying out sorts the changes by rank
 * and runs them over a shared Layout, which carries the settings draft, the paths kept for root
 * and the user flag. The draft reaches the disk only after the changes to its text, so those must
 * come first.
 */
#include "host_generator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <set>
#include <stdexcept>

namespace e2e {
namespace {
namespace fs = std::filesystem;

// splitmix64: small, and the same numbers from a seed everywhere, which
// the standard library's distributions do not promise.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The state only moves on by a fixed odd step, and the mixing is done on the copy z. An odd
    // step visits all 2^64 states before one repeats, whatever the seed, zero included.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must not be zero. The result lies in 0 to n - 1, so one_in(4) is true for about one draw in
  // four and one_in(1) for every draw.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  bool one_in(std::size_t n) { return below(n) == 0; }
  // The list must not be empty. The result refers into the list, so a caller that passes a
  // temporary has to copy the element before the statement ends.
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

 private:
  std::uint64_t state_;
};

// ---- the settings file, as its lines are changed before it is written

struct SettingsDraft {
  // Starts as a copy of the worked settings, so a situation that leaves the draft alone still gets
  // a complete settings file.
  std::vector<std::string> lines = kWorkedSettings;
  // Runs parallel to lines: ends[i] closes lines[i]. Whatever adds or removes a line must do the
  // same here, because text() walks lines and uses the same index in both.
  std::vector<std::string> ends = std::vector<std::string>(kWorkedSettings.size(), "\r\n");
  std::string tail;      // bytes after the last line
  std::string encoding;  // "" for the bytes as they are, or utf16le, utf16be, utf8bom

  // Joins each line with its own ending, adds the tail, and encodes last, so that the line ends
  // and the tail are widened along with the rest.
  std::string text() const {
    std::string bytes;
    for (std::size_t i = 0; i < lines.size(); ++i) bytes += lines[i] + ends[i];
    bytes += tail;
    return encoded(bytes);
  }

  // Widens byte by byte and does not decode UTF-8: the two bytes C3 B6 become two 16-bit units,
  // not one. Each form starts with its byte order mark.
  std::string encoded(const std::string& bytes) const {
    if (encoding == "utf8bom") return "\xEF\xBB\xBF" + bytes;
    if (encoding != "utf16le" && encoding != "utf16be") return bytes;
    const bool little = encoding == "utf16le";
    std::string wide = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : bytes) {
      // The byte and its zero half trade places with the byte order: 'A' becomes 41 00 in little
      // endian and 00 41 in big endian.
      wide += little ? c : '\0';
      wide += little ? '\0' : c;
    }
    return wide;
  }
};

// What the apply functions share while one situation is being laid out. It refers to the host and
// does not own it, so the host must outlive it.
struct Layout {
  ScratchHost& host;
  SettingsDraft settings;
  // Filled while files and directories are made and read by put_user, which therefore has to run
  // after them.
  std::set<fs::path> root_owned;  // kept root's when the rest is given to the user
  bool as_ordinary_user = false;
};

// "N:rest" as a 1-based line number (at most 20) and the rest.
std::pair<std::size_t, std::string> numbered(const std::string& argument) {
  // Without a colon, find gives npos and the min below turns it into the length of the text. That
  // way "7" and "7:abc" are read by the same code, the first with an empty rest.
  const auto colon = argument.find(':');
  std::size_t number = 0;
  const auto end = argument.data() + std::min(colon, argument.size());
  // The digits must reach right up to the colon, so "3x:a" is refused. Empty text and a number too
  // large for the type both leave number at 0, which the range check refuses. The upper bound also
  // limits how far ensure_lines can stretch the draft.
  if (std::from_chars(argument.data(), end, number).ptr != end || number < 1 || number > 20)
    throw std::invalid_argument("not a line number: " + argument);
  return {number, colon == std::string::npos ? "" : argument.substr(colon + 1)};
}

void ensure_lines(SettingsDraft& draft, std::size_t count) {
  if (draft.lines.size() < count) {
    draft.lines.resize(count);
    draft.ends.resize(count, "\r\n");
  }
}

// ---- values for the lines: what the run's reader, number syntax and
// name checks each see at their edges

const std::vector<std::string> kNumbers = {
    "0",    "00",    "-0",   "15",    "16",         "-1",        "2.5",        "10.0",   "1E1",
    "1e1",  "1D1",   "&HA",  "&ha",   "&H0",        "&O12",      "&12",        "&B1010", "&HFFFF",
    "&H10", "65535", "1E39", "-1E39", "1E-45",      ".5E1",      "+10",        "10 20",  "\"10\"",
    "ten",  "",      "0A",   "1O",    "0x0A",       "5x",        "12abc",      "   7",   "7,8",
    "\t7",  "1E",    "&",    "&H",    "9999999999", "15.000001", "14.9999999", "1.5E1",  "-15"};

// The long runs stay readable in a described situation, because escaped() shortens them: 255 times
// 'g' is written {g*255}.
const std::vector<std::string> kGreetings = {"Good morning",
                                             "Hello, friend",
                                             "\"Hello, friend\"",
                                             "\"unclosed, quote",
                                             "tab\there",
                                             "trailing  ",
                                             "",
                                             " leading",
                                             "good morning",
                                             "Sch\xC3\xB6nen Tag",
                                             "\xE1\xE9",
                                             "end\x1A"
                                             "mark",
                                             "nul\0byte",
                                             "\"\"",
                                             "\"a\"b",
                                             "@X0F@FIRST@",
                                             "a,b,c",
                                             "\r",
                                             "\x7F",
                                             std::string(255, 'g'),
                                             std::string(32750, 'g'),
                                             std::string(32751, 'g'),
                                             std::string(40000, 'g'),
                                             std::string(16000, 'h')};

// One name is written as two adjacent literals because a hex escape takes in every hex digit that
// follows it; joined, \x01 and B would be read as the single escape \x01B.
const std::vector<std::string> kNames = {"WELCOME.SCR",
                                         "welcome.scr",
                                         "WELCOME.TPL",
                                         "welcome.tpl",
                                         "NEW.SCR",
                                         "NUL",
                                         "nul.scr",
                                         "CON",
                                         "AUX",
                                         "PRN",
                                         "COM1",
                                         "COM4",
                                         "COM5",
                                         "LPT3.TXT",
                                         "LPT4",
                                         "CLOCK$",
                                         "A*B",
                                         "?.SCR",
                                         "*.*",
                                         "W*",
                                         "A|B",
                                         "A>B",
                                         "A<B",
                                         "A B",
                                         "A+B",
                                         "A\"B",
                                         "\"QUOTED.SCR\"",
                                         "C:\\X.SCR",
                                         "C:X.SCR",
                                         "D:\\X.SCR",
                                         "Z:\\X.SCR",
                                         "..\\X.SCR",
                                         "..\\..\\X.SCR",
                                         "SUB\\X.SCR",
                                         "\\NORVEL\\DISPLAY\\X.SCR",
                                         "C:\\NORVEL\\DISPLAY\\WELCOME.SCR",
                                         "/tmp-x",
                                         ".",
                                         "..",
                                         "KILLOLD.BAT",
                                         "killold.bat",
                                         "MAKENEW.BAT",
                                         "MAKENEW",
                                         "SUNDIAL.CFG",
                                         "DOSCMD00.$$$",
                                         "WELCOME.SCR   ",
                                         " WELCOME.SCR",
                                         "WELCOME.SCR.",
                                         "A\x01"
                                         "B",
                                         "A\x1F",
                                         "\x7F",
                                         "\xE9.SCR",
                                         "NOEXT",
                                         "ABCDEFGH.SCR",
                                         "ABCDEFGHI.SCR",
                                         "A.SCRX",
                                         "A.B.C",
                                         "",
                                         std::string(200, 'N'),
                                         std::string(236, 'N'),
                                         std::string(237, 'N'),
                                         std::string(255, 'N'),
                                         std::string(300, 'N')};

const std::vector<std::string> kAnyValue = {"WELCOME.SCR", "10", "Good evening", ""};

// The line number chooses the pool, so that most values are of the sort that line is tested with.
// Lines not listed, such as 1, 2, 12 and 13, use the default.
std::string draw_value(Rng& rng, std::size_t line) {
  // One draw in eight ignores the line and takes a number or a greeting, so that number lines also
  // meet text and name lines also meet numbers.
  if (rng.one_in(8)) return rng.pick(rng.one_in(2) ? kNumbers : kGreetings);
  switch (line) {
    case 3:
    case 8:
    case 9:
      return rng.pick(kNumbers);
    case 4:
    case 5:
    case 6:
    case 7:
      return rng.pick(kGreetings);
    case 10:
    case 11:
      return rng.pick(kNames);
    default:
      return rng.pick(rng.one_in(2) ? kAnyValue : kGreetings);
  }
}

std::string draw_line_number(Rng& rng) {
  return std::to_string(rng.one_in(10) ? 12 + rng.below(2) : 1 + rng.below(11));
}

const std::vector<std::string> kLineEnds = {"\n",    "\r",     "\r\n", "\r\r\n",   "\n\r",  ",", "",
                                            " \r\n", "\t\r\n", "\x1A", "\r\n\x1A", "\0\r\n"};

// ---- files and directories of the host

const std::vector<std::string> kFileStates = {"missing",  "readonly", "unreadable", "directory",
                                              "fifo",     "empty",    "link-in",    "link-out",
                                              "dangling", "device",   "bytes",      "root-owned"};

const std::vector<std::string> kFileBytes = {"WELCOME TO NORVEL",
                                             "WELCOME\r\n\x1A",
                                             "WELCOME\r\n\x1A"
                                             "after\r\n",
                                             std::string(300, 'w') + "\x1A" + std::string(300, 'w'),
                                             "\x1A" + std::string(400, 'w'),
                                             "DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n",
                                             "COPY WELCOME.TPL WELCOME.SCR\r\n",
                                             "@X0F\xB0\xB1\xB2\r\n",
                                             std::string(70000, 'b'),
                                             "\0\0\0\0"};

// Only "bytes" needs more than its name: the content is put after a colon, and put_file cuts it
// off again. The other states are passed on as they are.
std::string draw_file_state(Rng& rng) {
  const std::string& state = rng.pick(kFileStates);
  if (state != "bytes") return state;
  return "bytes:" + rng.pick(kFileBytes);
}

fs::path outside(const ScratchHost& host) { return host.host_file("outside"); }

void make_fifo(const fs::path& path) {
  // mkfifo fails if something already has that name, so the caller removes the old entry first.
  // The mode is still subject to the umask.
  if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path.string());
}

void replace_with_link(const fs::path& path, const fs::path& target_directory,
                       const std::string& bytes) {
  fs::create_directories(target_directory);
  // The target keeps the file's name behind a prefix, so SUNDIAL.CFG becomes a link to
  // target-SUNDIAL.CFG in the target directory.
  const fs::path target = target_directory / ("target-" + path.filename().string());
  write_file(target, bytes);
  fs::remove_all(path);
  fs::create_symlink(target, path);
}

void set_mode(const fs::path& path, fs::perms mode) { fs::permissions(path, mode); }

// Puts path (a file whose ordinary bytes are usual) into state.
void put_file(Layout& layout, const fs::path& path, const std::string& usual,
              const std::string& state) {
  ScratchHost& host = layout.host;
  // Read before anything is removed, because the link, read-only and root-owned states keep the
  // content an earlier change gave the file. A fifo, directory or device is not a regular file, so
  // it is not opened here and the usual bytes are used.
  const std::string bytes = fs::is_regular_file(path) ? read_file(path) : usual;
  if (state.rfind("bytes:", 0) == 0) {
    fs::remove_all(path);
    // 6 is the length of "bytes:". What follows is taken whole, so the content may itself contain
    // colons, as the DEL line with its C: path does.
    write_file(path, state.substr(6));
    return;
  }
  // The two mode states keep the file and change only its permissions. The others start from an
  // empty place, and remove_all takes a link away without touching its target.
  if (state != "readonly" && state != "unreadable") fs::remove_all(path);
  if (state == "missing") return;
  if (state == "readonly" || state == "unreadable") {
    // The test follows links, so a link to a regular file stays a link and the mode is set on its
    // target. Anything else, a missing path included, is first replaced by a regular file.
    if (!fs::is_regular_file(path)) {
      fs::remove_all(path);
      write_file(path, bytes);
    }
    set_mode(path, state == "readonly" ? fs::perms(0444) : fs::perms::none);
  } else if (state == "directory") {
    fs::create_directory(path);
  } else if (state == "fifo") {
    make_fifo(path);
  } else if (state == "empty") {
    write_file(path, "");
  } else if (state == "link-in") {
    replace_with_link(path, host.drive_c_ / "elsewhere", bytes);
  } else if (state == "link-out") {
    replace_with_link(path, outside(host), bytes);
  } else if (state == "dangling") {
    // The link is made without its target, so the name exists in the directory but opening it for
    // reading fails.
    fs::create_symlink(outside(host) / "nothing", path);
  } else if (state == "device") {
    // Reading through this link gives end of file at once, and what is written through it is
    // discarded.
    fs::create_symlink("/dev/null", path);
  } else if (state == "root-owned") {
    write_file(path, bytes);
    // Set outright so that the umask has no say: others may read the file, but only its owner may
    // write it. Who owns it matters once put_user hands over the rest.
    set_mode(path, fs::perms(0644));
    layout.root_owned.insert(path);
  } else {
    throw std::invalid_argument("no such state of a file: " + state);
  }
}

enum class Where { kWorkDirectory, kDisplayDirectory };

std::function<void(Layout&, const std::string&)> file_change(Where where, std::string name,
                                                             std::string usual) {
  // Captures copies of the name and the usual bytes, since the function lives in the static table
  // long after the arguments are gone. The directory is looked up on each call because the host is
  // known only then.
  return [=](Layout& layout, const std::string& state) {
    const ScratchHost& host = layout.host;
    const fs::path& directory = where == Where::kWorkDirectory ? host.work_dir_ : host.display_dir_;
    put_file(layout, directory / name, usual, state);
  };
}

const std::vector<std::string> kDirectoryStates = {"missing",    "file",       "readonly",
                                                   "unreadable", "searchonly", "link-in",
                                                   "link-out",   "dangling",   "root-owned"};

// These states change only the permission bits. rank() asks here too, so that they are applied
// after the states that move, replace or remove the directory.
bool display_mode_state(const std::string& state) {
  return state == "readonly" || state == "unreadable" || state == "searchonly";
}

void put_display_directory(Layout& layout, const std::string& state) {
  ScratchHost& host = layout.host;
  const fs::path display = host.display_dir_;
  if (state == "root-owned") {
    layout.root_owned.insert(display);
    return;
  }
  if (display_mode_state(state)) {
    if (!fs::is_directory(display)) return;  // a later change than one that took it away
    // The mode is set through a link if the directory has become one. Searchonly (0111) lets a
    // known name be opened but not the directory be listed; readonly (0555) allows both but no new
    // or removed entries.
    set_mode(display, state == "readonly"     ? fs::perms(0555)
                      : state == "searchonly" ? fs::perms(0111)
                                              : fs::perms::none);
    return;
  }
  if (state != "file" && state != "missing" && state != "link-in" && state != "link-out" &&
      state != "dangling")
    throw std::invalid_argument("no such state of the display directory: " + state);
  // Used by the three link states only. For dangling, the target is named but not created here.
  const fs::path target = (state == "link-in" ? host.drive_c_ : outside(host)) / "display";
  if (state == "link-in" || state == "link-out") {
    fs::create_directories(target.parent_path());
    fs::remove_all(target);
    // Moving the directory keeps the files already put in it reachable through the link. If the
    // display is no longer a directory, for instance because an earlier change made it a file, the
    // link gets a new empty one.
    if (fs::is_directory(display))
      fs::rename(display, target);
    else
      fs::create_directory(target);
  }
  // After a rename nothing is left here and this does nothing. Otherwise it clears the name,
  // without which the file or link below could not be put in place.
  fs::remove_all(display);
  if (state == "file") write_file(display, "not a directory\r\n");
  if (state != "file" && state != "missing") fs::create_directory_symlink(target, display);
}

const std::vector<std::string> kWorkStates = {"readonly", "0333", "0111", "0700", "root-owned"};

// Apart from the two named states, the argument is itself the mode in octal: "0333" gives write
// and search without read, and "0700" shuts out everyone but the owner.
void put_work_directory(Layout& layout, const std::string& state) {
  if (state == "root-owned") {
    layout.root_owned.insert(layout.host.work_dir_);
    return;
  }
  unsigned mode = 0;
  if (state == "readonly")
    mode = 0555;
  else if (std::from_chars(state.data(), state.data() + state.size(), mode, 8).ec != std::errc{})
    throw std::invalid_argument("no such state of the working directory: " + state);
  set_mode(layout.host.work_dir_, fs::perms(mode));
}

// The states of one thing of the host, each with how it is made.
using StateTable = std::vector<std::pair<std::string, std::function<void(ScratchHost&)>>>;

// Looks the name up from the top and runs the first match. An unknown name throws instead of
// leaving the host unchanged, so a mistyped situation cannot pass for a tested one.
void make_state(const StateTable& table, ScratchHost& host, const std::string& state) {
  for (const auto& [name, make] : table)
    if (name == state) return make(host);
  throw std::invalid_argument("no such state: " + state);
}

void set_drive(ScratchHost& host, const std::string& directory) {
  host.env_["DOS_DRIVE_C"] = directory;
}

// States of DOS_DRIVE_C, from unset to other spellings of a path. "relative" and "dot-dot" lead
// back to the drive only while its directory is called c, and "relative" also depends on the
// directory the program is started in.
const StateTable kDriveStates = {
    {"unset", [](ScratchHost& h) { h.env_.erase("DOS_DRIVE_C"); }},
    {"empty", [](ScratchHost& h) { set_drive(h, ""); }},
    {"blank", [](ScratchHost& h) { set_drive(h, " "); }},
    {"missing", [](ScratchHost& h) { set_drive(h, h.host_file("no-drive").string()); }},
    {"file",
     [](ScratchHost& h) {
       write_file(h.host_file("drive-file"), "");
       set_drive(h, h.host_file("drive-file").string());
     }},
    {"deep", [](ScratchHost& h) { set_drive(h, (h.drive_c_ / "norvel").string()); }},
    {"shallow", [](ScratchHost& h) { set_drive(h, h.scratch_.path().string()); }},
    {"relative", [](ScratchHost& h) { set_drive(h, "../c"); }},
    {"trailing-slash", [](ScratchHost& h) { set_drive(h, h.drive_c_.string() + "/"); }},
    {"dot-dot", [](ScratchHost& h) { set_drive(h, h.drive_c_.string() + "/../c"); }},
};

const StateTable kDriveDStates = {
    {"work", [](ScratchHost& h) { h.env_["DOS_DRIVE_D"] = h.work_dir_.string(); }},
    {"other",
     [](ScratchHost& h) {
       fs::create_directories(h.host_file("d"));
       h.env_["DOS_DRIVE_D"] = h.host_file("d").string();
     }},
};

void write_program(const fs::path& file, const std::string& bytes, fs::perms mode) {
  // An earlier program here may be write-protected or a link. Removing it first means the new
  // bytes go into a fresh file, not through the link.
  fs::remove_all(file);
  write_file(file, bytes);
  set_mode(file, mode);
}

std::string doscmd_bytes() { return read_file(DOSCMD_BINARY); }

// COMSPEC naming a program "shell" beside the drive with these bytes.
std::function<void(ScratchHost&)> shell_of(std::function<std::string(const ScratchHost&)> bytes,
                                           fs::perms mode = fs::perms(0755)) {
  // The bytes are asked for when the state is made, not when the table is built. So doscmd is read
  // only for states that need it, and a script can contain paths of the host at hand.
  return [=](ScratchHost& h) {
    write_program(h.host_file("shell"), bytes(h), mode);
    h.env_["COMSPEC"] = h.host_file("shell").string();
  };
}

std::function<void(ScratchHost&)> script(std::string bytes) {
  return shell_of([bytes](const ScratchHost&) { return bytes; });
}

std::function<void(ScratchHost&)> comspec_of(std::function<std::string(const ScratchHost&)> value) {
  return [=](ScratchHost& h) { h.env_["COMSPEC"] = value(h); };
}

// C:\BIN\DOSCMD a copy of doscmd in the drive, or a link to one outside.
void put_doscmd_in_drive(ScratchHost& h, bool linked_out, bool dangling) {
  // Placed under the host's own drive directory, whatever DOS_DRIVE_C has been set to by another
  // change.
  const fs::path in_drive = h.drive_c_ / "bin" / "doscmd";
  fs::create_directories(in_drive.parent_path());
  fs::remove_all(in_drive);
  if (!linked_out) return write_program(in_drive, doscmd_bytes(), fs::perms(0755));
  fs::create_directories(outside(h));
  // Leaving out the program is all that makes the link dangle. The flag has no effect without
  // linked_out, since the copy has returned by then.
  if (!dangling) write_program(outside(h) / "doscmd", doscmd_bytes(), fs::perms(0755));
  fs::create_symlink(outside(h) / "doscmd", in_drive);
}

std::function<void(ScratchHost&)> doscmd_in_drive(std::string comspec, bool linked_out = false,
                                                  bool dangling = false) {
  return [=](ScratchHost& h) {
    put_doscmd_in_drive(h, linked_out, dangling);
    h.env_["COMSPEC"] = comspec;
  };
}

// Values of COMSPEC and, where needed, the program it names. Several states differ in one property
// only: "execute-only" holds the same bytes as doscmd but cannot be read by an ordinary user, and
// "wrapper" reaches doscmd through a shell script that passes its arguments on unchanged.
const StateTable kComspecStates = {
    {"unset", [](ScratchHost& h) { h.env_.erase("COMSPEC"); }},
    {"empty", comspec_of([](const ScratchHost&) { return ""; })},
    {"missing", comspec_of([](const ScratchHost& h) { return h.host_file("NOSHELL").string(); })},
    {"missing-dir",
     comspec_of([](const ScratchHost& h) { return h.host_file("nodir/doscmd").string(); })},
    {"directory", comspec_of([](const ScratchHost& h) { return h.work_dir_.string(); })},
    {"not-executable", shell_of([](const ScratchHost&) { return "#!/bin/sh\n"; }, fs::perms(0644))},
    {"not-program", script("not a program\n")},
    {"truncated-elf", shell_of([](const ScratchHost&) { return doscmd_bytes().substr(0, 200); })},
    {"script-missing", script("#!/nonexistent/sh\n")},
    {"script-dir",
     shell_of([](const ScratchHost& h) { return "#!" + h.work_dir_.string() + "\n"; })},
    {"script-text", script("#!/etc/passwd\n")},
    {"script-blank", script("#! \n")},
    {"script-noeol", script("#!")},
    {"sh", comspec_of([](const ScratchHost&) { return "/bin/sh"; })},
    {"dos-path", doscmd_in_drive("C:\\BIN\\DOSCMD")},
    {"dos-path-lower", doscmd_in_drive("c:/bin/doscmd")},
    {"unmapped", comspec_of([](const ScratchHost&) { return "Q:\\DOSCMD"; })},
    {"relative", comspec_of([](const ScratchHost&) { return "doscmd"; })},
    {"execute-only", shell_of([](const ScratchHost&) { return doscmd_bytes(); }, fs::perms(0111))},
    {"wrapper", script("#!/bin/sh\nexec '" + std::string(DOSCMD_BINARY) + "' \"$@\"\n")},
    {"link-out", doscmd_in_drive("C:\\BIN\\DOSCMD", true)},
    {"dangling", doscmd_in_drive("C:\\BIN\\DOSCMD", true, true)},
};

const std::vector<std::string> kEncodings = {"utf16le", "utf16be", "utf8bom"};


// Everything in the scratch directory but what is kept root's becomes the
// user's; the programs then run as that user. An ordinary user running the
// tests is that user already.
void put_user(Layout& layout, const std::string& user) {
  if (user != "nobody") throw std::invalid_argument("no such user: " + user);
  layout.as_ordinary_user = true;
  // Only root can give files away. For anyone else the flag above is enough, as the files are
  // already theirs.
  if (::geteuid() != 0) return;
  const fs::path& scratch = layout.host.scratch_.path();
  const auto give = [&](const fs::path& path) {
    // lchown changes a link and not what it points to, so a "device" link does not hand over
    // /dev/null. Only the listed path itself is kept: files inside a root-owned directory still go
    // to the user.
    if (!layout.root_owned.count(path) && ::lchown(path.c_str(), kOrdinaryUser, kOrdinaryGroup) != 0)
      throw std::runtime_error("lchown " + path.string());
  };
  give(scratch);
  // The iterator does not follow links to directories. Running as root, it can still enter
  // directories whose permission bits were taken away by earlier changes.
  for (const auto& entry : fs::recursive_directory_iterator(scratch)) give(entry.path());
}

// ---- the table of kinds

struct ChangeKind {
  // The name used before the '=' in the one-line form, so it must contain neither '=' nor "; ",
  // which parse() splits at.
  const char* name;
  unsigned weight;  // how often it is drawn, against the others
  // Invents an argument that apply of the same row accepts. The two halves share nothing but this
  // string, which is what allows a situation to be written down and replayed.
  std::function<std::string(Rng&)> draw;
  std::function<void(Layout&, const std::string&)> apply;
};

std::function<std::string(Rng&)> one_of(const std::vector<std::string>& states) {
  // Holds a reference to the list, not a copy, so the list must live as long as the table of
  // kinds. The namespace-level constants do; a temporary would not.
  return [&states](Rng& rng) { return rng.pick(states); };
}

std::function<std::string(Rng&)> one_of_table(const StateTable& table) {
  return [&table](Rng& rng) { return rng.pick(table).first; };
}

std::function<void(Layout&, const std::string&)> made_by(const StateTable& table) {
  // Keeps a reference to the state table, under the same condition as one_of. Only the host is
  // passed on, as these states use neither the draft nor the list of root's paths.
  return
      [&table](Layout& layout, const std::string& state) { make_state(table, layout.host, state); };
}

// Built on the first call and shared afterwards. Rows are drawn by walking down the weights, so
// adding a row, moving one or changing a weight alters what a given seed produces.
const std::vector<ChangeKind>& kinds() {
  static const std::vector<ChangeKind> table = {
      {"line", 30,
       [](Rng& rng) {
         // Drawn in a statement of its own because the value depends on it, which also fixes the
         // order in which the two use up random numbers.
         const std::string line = draw_line_number(rng);
         return line + ":" + draw_value(rng, std::stoul(line));
       },
       [](Layout& l, const std::string& a) {
         auto [line, value] = numbered(a);
         ensure_lines(l.settings, line);
         l.settings.lines[line - 1] = value;
       }},
      {"drop", 4, [](Rng& rng) { return std::to_string(1 + rng.below(11)); },
       [](Layout& l, const std::string& a) {
         const std::size_t line = numbered(a).first;
         // Earlier drops may have left fewer lines than the argument asks for; then there is
         // nothing to remove. The erase below must hit both vectors to keep them paired.
         if (line > l.settings.lines.size()) return;
         l.settings.lines.erase(l.settings.lines.begin() + static_cast<long>(line - 1));
         l.settings.ends.erase(l.settings.ends.begin() + static_cast<long>(line - 1));
       }},
      {"double", 4, [](Rng& rng) { return std::to_string(1 + rng.below(11)); },
       [](Layout& l, const std::string& a) {
         const std::size_t line = numbered(a).first;
         if (line > l.settings.lines.size()) return;
         const auto at = static_cast<long>(line - 1);
         l.settings.lines.insert(l.settings.lines.begin() + at, l.settings.lines[line - 1]);
         l.settings.ends.insert(l.settings.ends.begin() + at, l.settings.ends[line - 1]);
       }},
      {"end", 8, [](Rng& rng) { return draw_line_number(rng) + ":" + rng.pick(kLineEnds); },
       [](Layout& l, const std::string& a) {
         auto [line, end] = numbered(a);
         ensure_lines(l.settings, line);
         l.settings.ends[line - 1] = end;
       }},
      {"ends", 3, one_of(kLineEnds),
       [](Layout& l, const std::string& a) {
         // Sets the endings of the lines present at this moment. A line added by a later change
         // gets CR LF again.
         std::fill(l.settings.ends.begin(), l.settings.ends.end(), a);
       }},
      {"tail", 2,
       [](Rng& rng) {
         // The list is a temporary, but the chosen element is copied into the returned string
         // before the list is destroyed.
         return rng.pick(std::vector<std::string>{"\x1A", "12th line\r\n", "\0"});
       },
       [](Layout& l, const std::string& a) { l.settings.tail += a; }},
      {"encoding", 1, one_of(kEncodings),
       [](Layout& l, const std::string& a) { l.settings.encoding = a; }},
      {"settings", 2,
       [](Rng& rng) {
         return rng.pick(std::vector<std::string>{"missing", "directory", "fifo", "readonly",
                                                  "unreadable", "link-in", "link-out", "dangling",
                                                  "device", "empty"});
       },
       file_change(Where::kWorkDirectory, "SUNDIAL.CFG", "")},
      {"template", 6, draw_file_state,
       file_change(Where::kWorkDirectory, "WELCOME.TPL", "WELCOME TO NORVEL\r\n")},
      {"screen", 6, draw_file_state,
       file_change(Where::kDisplayDirectory, "WELCOME.SCR", "OLD SCREEN\r\n")},
      {"stale-copy", 3, draw_file_state,
       file_change(Where::kWorkDirectory, "WELCOME.SCR", "STALE COPY\r\n")},
      {"killold", 3, draw_file_state,
       file_change(Where::kWorkDirectory, "KILLOLD.BAT",
                   "DEL C:\\NORVEL\\DISPLAY\\LEFTOVER.SCR\r\n")},
      {"makenew", 3, draw_file_state,
       file_change(Where::kWorkDirectory, "MAKENEW.BAT", "COPY WELCOME.TPL LEFTOVER.SCR\r\n")},
      {"display", 4, one_of(kDirectoryStates), put_display_directory},
      {"workdir", 2, one_of(kWorkStates), put_work_directory},
      {"drive", 3, one_of_table(kDriveStates), made_by(kDriveStates)},
      {"drive-d", 1, one_of_table(kDriveDStates), made_by(kDriveDStates)},
      {"comspec", 6, one_of_table(kComspecStates), made_by(kComspecStates)},
      {"user", 4, [](Rng&) { return std::string("nobody"); }, put_user},
  };
  return table;
}

// Throws for an unknown name, which parse() uses as its check and lay_out relies on to get a row
// it can apply.
const ChangeKind& kind_named(std::string_view name) {
  for (const auto& kind : kinds())
    if (name == kind.name) return kind;
  throw std::invalid_argument("no such change: " + std::string(name));
}

// The order in which changes are made: the settings draft (written before
// any file, so that "settings=missing" wins over it), the files, the
// environment, and last the modes of the directories, which may keep an
// ordinary user from making anything in them.
int rank(const HostChange& change) {
  // "settings" is not in this list because it acts on the file on disk, not on the draft. It falls
  // through to rank 1 with the other files.
  for (const char* kind : {"line", "drop", "double", "end", "ends", "tail", "encoding"})
    if (change.kind == kind) return 0;
  // Moving, linking or removing the display comes after the files have been put in it, and its
  // modes come after that, so that they land on whatever directory is there in the end.
  if (change.kind == "display") return display_mode_state(change.argument) ? 4 : 3;
  if (change.kind == "workdir") return 5;
  // Last of all, so that everything made by the other changes is there to be handed over.
  if (change.kind == "user") return 6;
  for (const char* kind : {"drive", "drive-d", "comspec"})
    if (change.kind == kind) return 2;
  return 1;
}

HostSituation in_making_order(HostSituation situation) {
  std::stable_sort(situation.changes.begin(), situation.changes.end(),
                   [](const HostChange& a, const HostChange& b) { return rank(a) < rank(b); });
  return situation;
}

// ---- the one-line form

bool plain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '\\' && c != ';' && c != '{'; }

void escape_byte(std::string& out, char c) {
  static const char* digits = "0123456789ABCDEF";
  // Through unsigned char, since a plain char above 0x7F may be negative and would give a negative
  // index into the digits.
  const auto u = static_cast<unsigned char>(c);
  if (plain(u)) {
    out += c;
    return;
  }
  out += "\\x";
  out += digits[u >> 4];
  out += digits[u & 15];
}

// Keeps an argument on one line and free of ';', so that "; " can separate changes. '*' and '}'
// need no escape, as they mean something only after an opening '{', which is itself escaped.
std::string escaped(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
    // Shorter runs are written out byte by byte: fifteen N stay as they are, sixteen become
    // {N*16}. The repeated byte may itself be escaped, as in {\x1A*20}.
    if (run >= 16) {
      out += "{";
      escape_byte(out, bytes[i]);
      out.append(1, '*').append(std::to_string(run)).append(1, '}');
    } else {
      for (std::size_t k = 0; k < run; ++k) escape_byte(out, bytes[i]);
    }
    i += run;
  }
  return out;
}

// True only if the whole text is digits and fits the type. Empty text, a sign or anything after
// the digits fails.
bool whole_number(std::string_view text, std::size_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// Reads one byte, plain or escaped, and moves i past it: by 1 for 'A', by 4 for \x1A.
char unescape_byte(std::string_view text, std::size_t& i) {
  if (text[i] != '\\') return text[i++];
  unsigned value = 0;
  // Both digits must be used up, so \x1G is refused because reading stops after the 1. Small hex
  // letters are accepted too, although escape_byte writes capitals.
  if (i + 4 > text.size() || text[i + 1] != 'x' ||
      std::from_chars(text.data() + i + 2, text.data() + i + 4, value, 16).ptr !=
          text.data() + i + 4)
    throw std::invalid_argument("bad escape in " + std::string(text));
  i += 4;
  return static_cast<char>(value);
}

std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '{') {
      out += unescape_byte(text, i);
      continue;
    }
    ++i;
    const char c = unescape_byte(text, i);
    // Searched for only after the repeated byte has been read, so a run of '}' works: in {}*20}
    // the first brace is the byte and the second one closes the run.
    const auto close = text.find('}', i);
    std::size_t count = 0;
    if (i >= text.size() || text[i] != '*' || close == std::string_view::npos ||
        !whole_number(text.substr(i + 1, close - i - 1), count))
      throw std::invalid_argument("bad run in " + std::string(text));
    // For {w*300}, c is 'w', the text between '*' and '}' is 300, and reading goes on after the
    // brace.
    out.append(count, c);
    i = close + 1;
  }
  return out;
}

}  // namespace

std::string HostSituation::describe() const {
  std::string line;
  for (const auto& change : changes) {
    if (!line.empty()) line += "; ";
    line.append(change.kind).append(1, '=').append(escaped(change.argument));
  }
  // An empty list gets a name of its own, which parse() recognises, so that a report is never
  // blank.
  return line.empty() ? "worked host" : line;
}

HostSituation HostSituation::parse(std::string_view line) {
  HostSituation situation;
  if (line == "worked host") return situation;
  while (!line.empty()) {
    // The last change has no separator after it; find then gives npos and the part runs to the end
    // of the line.
    const auto end = std::min(line.find("; "), line.size());
    const std::string_view part = line.substr(0, end);
    // Only the first '=' splits, so the argument may contain more of them unescaped.
    const auto equals = part.find('=');
    if (equals == std::string_view::npos)
      throw std::invalid_argument("no '=' in " + std::string(part));
    HostChange change{std::string(part.substr(0, equals)), unescaped(part.substr(equals + 1))};
    // Called for its exception alone: an unknown kind is reported here, before any host is
    // touched. Arguments are checked later, when the change is applied.
    kind_named(change.kind);
    situation.changes.push_back(std::move(change));
    line.remove_prefix(std::min(end + 2, line.size()));
  }
  return situation;
}

HostSituation draw_situation(std::uint64_t seed) {
  Rng rng(seed);
  unsigned total = 0;
  for (const auto& kind : kinds()) total += kind.weight;
  HostSituation situation;
  // One to three changes, and in about a quarter of the situations up to two more, so five at the
  // most.
  const std::size_t count = 1 + rng.below(3) + (rng.one_in(4) ? rng.below(3) : 0);
  for (std::size_t i = 0; i < count; ++i) {
    auto ticket = static_cast<unsigned>(rng.below(total));
    for (const auto& kind : kinds()) {
      // Walks down the weights. Ticket 40 passes line (30, leaving 10), drop (4, leaving 6) and
      // double (4, leaving 2), and stops at end, as 2 is less than 8. The ticket is below the
      // total, so some row always takes it.
      if (ticket >= kind.weight) {
        ticket -= kind.weight;
        continue;
      }
      situation.changes.push_back({kind.name, kind.draw(rng)});
      break;
    }
  }
  // Sorted already here, so that the described line shows the changes in the order they are made.
  return in_making_order(std::move(situation));
}

// Makes the situation on a host whose display and working directories are there already. Returns
// whether the programs are to be run as the ordinary user, which the caller has to see to.
bool lay_out(const HostSituation& situation, ScratchHost& host) {
  Layout layout{host, {}, {}, false};
  write_file(host.display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
  write_file(host.work_dir_ / "WELCOME.TPL", "WELCOME TO NORVEL\r\n");
  bool settings_written = false;
  // Sorted again because a parsed situation keeps the order of its text, which may have been typed
  // by hand.
  for (const auto& change : in_making_order(situation).changes) {
    // The first change past rank 0 means the draft is finished. Writing it now lets a "settings"
    // change replace or remove the file, and gets it on disk before the working directory can lose
    // its write permission.
    if (rank(change) > 0 && !settings_written) {
      write_file(host.work_dir_ / "SUNDIAL.CFG", layout.settings.text());
      settings_written = true;
    }
    kind_named(change.kind).apply(layout, change.argument);
  }
  // Reached when the situation is empty or holds draft changes only, so that no later change
  // caused the file to be written.
  if (!settings_written) write_file(host.work_dir_ / "SUNDIAL.CFG", layout.settings.text());
  return layout.as_ordinary_user;
}

// Gives the names in table order, copied, so the caller may keep or change the list freely.
std::vector<std::string> change_kinds() {
  std::vector<std::string> names;
  for (const auto& kind : kinds()) names.push_back(kind.name);
  return names;
}

}  // namespace e2e
