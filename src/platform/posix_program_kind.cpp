/*
 * Tells what kind of program a name leads to, trying the strongest evidence first. The name is
 * resolved to a real regular file, which is compared with the programs lying beside the running
 * one, by inode and then by content. Failing that, the file is searched for an embedded mark, and
 * last its bare name is looked up among the Unix shells. The first match decides, and a file that
 * matches nothing is reported as unknown. Nothing is kept between calls, so each one reads the
 * files again.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <climits>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "platform/program_identity.h"

namespace sundial {
namespace {

struct Named {
  std::string_view name;
  ProgramKind kind;
};

// The names serve twice: as file names to look for beside the running program, and as the names
// expected after the mark.
constexpr std::array<Named, 4> kOwnPrograms = {{{"doscmd", ProgramKind::kDoscmd},
                                                {"sundial", ProgramKind::kOwnTool},
                                                {"sundial-check", ProgramKind::kOwnTool},
                                                {"sundial-preview", ProgramKind::kOwnTool}}};

// Shells that take "/C KILLOLD" for something else than a batch file.
constexpr std::array<std::string_view, 16> kUnixShells = {
    "sh",  "bash", "dash", "ash",  "ksh",  "ksh93", "mksh", "pdksh",
    "zsh", "csh",  "tcsh", "fish", "yash", "posh",  "rbash", "busybox"};

// Keeps the final slash, so "/opt/bin/doscmd" gives "/opt/bin/" and a name can be appended
// directly. The result is empty if the link cannot be read.
std::string own_directory() {
  char path[PATH_MAX + 1] = {};
  const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
  if (length <= 0) return {};
  const std::string text(path, static_cast<std::size_t>(length));
  return text.substr(0, text.rfind('/') + 1);
}

// Inode numbers are unique only within one file system, so the device must match too.
bool same_node(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads both files in step, 64 KiB at a time. A file that cannot be opened, a read error or
// unequal counts give false; reaching both ends together gives true.
bool same_bytes(const std::string& a, const std::string& b) {
  const int first = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  const int second = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  bool same = first >= 0 && second >= 0;
  std::vector<char> one(1 << 16), other(1 << 16);
  while (same) {
    const ssize_t got = ::read(first, one.data(), one.size());
    const ssize_t also = ::read(second, other.data(), other.size());
    same = got == also && got >= 0 &&
           std::equal(one.begin(), one.begin() + (got > 0 ? got : 0), other.begin());
    if (got <= 0) break;
  }
  if (first >= 0) ::close(first);
  if (second >= 0) ::close(second);
  return same;
}

// The same file as one of SUNDIAL's programs beside this one, or a copy
// of it: a name alone proves nothing.
std::optional<ProgramKind> own_program(const std::string& path, const struct stat& info) {
  const std::string here = own_directory();
  if (here.empty()) return std::nullopt;
  for (const Named& program : kOwnPrograms) {
    const std::string candidate = here + std::string(program.name);
    struct stat other;
    if (::stat(candidate.c_str(), &other) != 0) continue;
    if (same_node(info, other)) return program.kind;
    // Comparing sizes first spares reading files that cannot be equal.
    if (info.st_size == other.st_size && same_bytes(path, candidate)) return program.kind;
  }
  return std::nullopt;
}

// The name a program of SUNDIAL's carries in its file, read a piece at a
// time; "" for any other file.
std::string marked_name(const std::string& path) {
  constexpr std::string_view kMark = SUNDIAL_PROGRAM_MARK;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  std::string window;
  std::vector<char> chunk(1 << 16);
  std::string found;
  // While no mark is seen, the last 64 bytes are kept, so a mark of up to 65 bytes split between
  // two reads is still found. Once it is seen, the window grows until the 0x7F byte that ends the
  // name arrives.
  for (ssize_t got; found.empty() && (got = ::read(fd, chunk.data(), chunk.size())) > 0;) {
    window.append(chunk.data(), static_cast<std::size_t>(got));
    const auto at = window.find(kMark);
    const auto end = at == std::string::npos ? at : window.find('\x7F', at + kMark.size());
    if (end != std::string::npos) found = window.substr(at + kMark.size(), end - at - kMark.size());
    else if (at == std::string::npos && window.size() > 64) window.erase(0, window.size() - 64);
  }
  ::close(fd);
  return found;
}

std::optional<ProgramKind> marked_program(const std::string& path) {
  const std::string name = marked_name(path);
  for (const Named& program : kOwnPrograms)
    if (name == program.name) return program.kind;
  return std::nullopt;
}

}  // namespace

DosResult<ProgramKind> PosixPlatform::program_kind(std::string_view program) {
  const auto path = resolve_program(program);
  if (!path.ok()) return {ProgramKind::kUnknown, path.error};
  char real[PATH_MAX + 1] = {};
  struct stat info;
  // Links are followed first, so a /bin/sh that points to dash is judged as "dash". Requiring a
  // regular file keeps devices and pipes from being read below.
  if (!::realpath(path.value.c_str(), real) || ::stat(real, &info) != 0 || !S_ISREG(info.st_mode))
    return {ProgramKind::kUnknown};
  if (const auto own = own_program(real, info)) return {*own};
  if (const auto marked = marked_program(real)) return {*marked};
  const std::string_view name = std::string_view(real).substr(std::string_view(real).rfind('/') + 1);
  for (std::string_view shell : kUnixShells)
    if (name == shell) return {ProgramKind::kUnixShell};
  return {ProgramKind::kUnknown};
}

}  // namespace sundial
