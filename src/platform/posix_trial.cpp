// The trial of an interpreter in a scratch directory of its own: made
// under TMPDIR (or /tmp), the program started there with its output
// thrown away and nothing to read, ended with all it started once the
// wait is over, and the directory read back and removed.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/command_tail.h"
#include "platform/posix_platform.h"

namespace sundial {
namespace {

constexpr long kLookEveryNanoseconds = 10'000'000;

std::string scratch_root() {
  const char* root = std::getenv("TMPDIR");
  return root && *root ? root : "/tmp";
}

bool write_whole(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  ::close(fd);
  return done == bytes.size();
}

std::string read_whole(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return bytes;
  char chunk[4096];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0 && bytes.size() < (1u << 20);)
    bytes.append(chunk, static_cast<std::size_t>(got));
  ::close(fd);
  return bytes;
}

// Everything in the directory, removed as it is read (one level: the
// trial lays files only; what the program made below is removed too).
void empty_and_read(const std::string& directory, std::vector<ScratchFile>* found) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string path = directory + "/" + name;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      empty_and_read(path, nullptr);
      ::rmdir(path.c_str());
      continue;
    }
    if (found && S_ISREG(info.st_mode)) found->push_back({name, read_whole(path)});
    ::unlink(path.c_str());
  }
}

[[noreturn]] void start_there(const std::string& directory, const std::string& program,
                              const std::vector<std::string>& arguments) {
  ::setpgid(0, 0);
  const int nothing = ::open("/dev/null", O_RDWR);
  if (nothing >= 0) {
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(nothing, STDOUT_FILENO);
    ::dup2(nothing, STDERR_FILENO);
  }
  if (::chdir(directory.c_str()) != 0) ::_exit(127);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

// Whether the child ended within the wait; ended with all it started
// otherwise.
bool waited(pid_t child, std::uint32_t wait_milliseconds) {
  const timespec step{0, kLookEveryNanoseconds};
  for (std::uint64_t waited_ns = 0;; waited_ns += kLookEveryNanoseconds) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return true;
    if (waited_ns >= std::uint64_t(wait_milliseconds) * 1'000'000) break;
    ::nanosleep(&step, nullptr);
  }
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace

DosResult<ScratchTrial> PosixPlatform::try_in_scratch_directory(
    std::string_view program, std::span<const std::uint8_t> command_tail,
    std::span<const ScratchFile> files, std::uint32_t wait_milliseconds) {
  const auto path = resolve_program(program);
  if (!path.ok()) return {{}, path.error};
  std::string directory = scratch_root() + "/sundial-trial.XXXXXX";
  if (!::mkdtemp(directory.data())) return {{}, dos::kAccessDenied};
  ScratchTrial trial;
  bool laid = true;
  for (const ScratchFile& file : files) laid = laid && write_whole(directory + "/" + file.name, file.bytes);
  const pid_t child = laid ? ::fork() : -1;
  if (child == 0) start_there(directory, path.value, command_tail_arguments(command_tail));
  if (child > 0) trial.ended = waited(child, wait_milliseconds);
  listings_.forget();  // the program may have changed any directory
  empty_and_read(directory, &trial.files);
  ::rmdir(directory.c_str());
  if (child < 0) return {{}, dos::kNotEnoughMemory};
  return {trial};
}

}  // namespace sundial
