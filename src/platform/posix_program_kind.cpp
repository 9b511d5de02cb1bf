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

namespace sundial {
namespace {

struct Named {
  std::string_view name;
  ProgramKind kind;
};

constexpr std::array<Named, 4> kOwnPrograms = {{{"doscmd", ProgramKind::kDoscmd},
                                                {"sundial", ProgramKind::kOwnTool},
                                                {"sundial-check", ProgramKind::kOwnTool},
                                                {"sundial-preview", ProgramKind::kOwnTool}}};

// Shells that take "/C KILLOLD" for something else than a batch file.
constexpr std::array<std::string_view, 16> kUnixShells = {
    "sh",  "bash", "dash", "ash",  "ksh",  "ksh93", "mksh", "pdksh",
    "zsh", "csh",  "tcsh", "fish", "yash", "posh",  "rbash", "busybox"};

std::string own_directory() {
  char path[PATH_MAX + 1] = {};
  const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
  if (length <= 0) return {};
  const std::string text(path, static_cast<std::size_t>(length));
  return text.substr(0, text.rfind('/') + 1);
}

bool same_node(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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
    if (info.st_size == other.st_size && same_bytes(path, candidate)) return program.kind;
  }
  return std::nullopt;
}

}  // namespace

DosResult<ProgramKind> PosixPlatform::program_kind(std::string_view program) {
  const auto path = resolve_program(program);
  if (!path.ok()) return {ProgramKind::kUnknown, path.error};
  char real[PATH_MAX + 1] = {};
  struct stat info;
  if (!::realpath(path.value.c_str(), real) || ::stat(real, &info) != 0 || !S_ISREG(info.st_mode))
    return {ProgramKind::kUnknown};
  if (const auto own = own_program(real, info)) return {*own};
  const std::string_view name = std::string_view(real).substr(std::string_view(real).rfind('/') + 1);
  for (std::string_view shell : kUnixShells)
    if (name == shell) return {ProgramKind::kUnixShell};
  return {ProgramKind::kUnknown};
}

}  // namespace sundial
