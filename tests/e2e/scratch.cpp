/*
 * Gives the end-to-end tests temporary directories, small mounted disks, file snapshots and child
 * processes. The directory and disk classes tie each resource to an object's lifetime, so cleanup
 * follows scope. Runs go through start_child, which prepares the descriptors, session, directory
 * and environment; the callers differ in where output goes and whether they wait. A split run
 * drains both pipes first, then checks that the child has ended, kills its group if time ran out,
 * and reaps it last. Runs as the ordinary user are split runs with setpriv put in front.
 */
#include "scratch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "sundial-e2e-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern must be writable and holds the real name
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// Removing an entry needs write and search permission on its directory, so owner rights are
// restored before the removal. The iterator enters a directory only on its next step, after that
// directory's mode has been widened.
ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A change of mode follows a link, and a test's link may lead to a
  // host file such as /dev/null: only what lives here is opened up.
  for (auto& entry : fs::recursive_directory_iterator(path_, ignored))
    if (!entry.is_symlink(ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

SmallDisk::SmallDisk(std::size_t kibibytes) {
  const std::string options = "size=" + std::to_string(kibibytes) + "k";
  mounted_ = ::mount("tmpfs", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

// This body runs before mount_point_ is destroyed, so the tmpfs is detached before ScratchDir
// removes the directory under it. MNT_DETACH works even while files on it are still open.
SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(path().c_str(), MNT_DETACH);
}

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // An unreadable file yields a marker such as "<missing WELCOME.SCR>" instead of an exception, so
  // a comparison in a test fails with a telling text.
  if (!in) return "<missing " + file.filename().string() + ">";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const fs::path& file) { return fs::exists(file); }

void make_read_only(const fs::path& file) {
  if (fs::is_symlink(file)) throw std::logic_error("would change the mode through a link: " + file.string());
  // Only the write bits go: mode 0644 becomes 0444 and 0755 becomes 0555.
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

namespace {

std::string entry_state(const fs::path& path) {
  struct stat st {};
  // lstat describes a link itself, not its target. An entry deleted since the walk listed it gets
  // a marker.
  if (::lstat(path.c_str(), &st) != 0) return "<vanished>";
  std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                      std::to_string(st.st_gid) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                      std::to_string(st.st_mtim.tv_nsec) + " ";
  std::error_code ignored;
  // Contents are read from regular files only, since opening a FIFO here could block for want of a
  // writer.
  if (S_ISREG(st.st_mode)) state += read_file(path);
  if (S_ISLNK(st.st_mode)) state += fs::read_symlink(path, ignored).string();
  return state;
}

}  // namespace

std::map<std::string, std::string> snapshot(const fs::path& directory) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied,
                                           error), end;
       !error && it != end; it.increment(error))
    entries[fs::relative(it->path(), directory).string()] = entry_state(it->path());
  // The walk yields only what lies below, so the directory's own mode, owner and time are added
  // under ".".
  entries["."] = entry_state(directory);
  return entries;
}

SmallTmpfs::SmallTmpfs(const fs::path& where, std::size_t kibibytes) : where_(where) {
  fs::create_directories(where_);
  const std::string options = "size=" + std::to_string(kibibytes) + "k";
  mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Only the mount is undone; the directory made for it stays.
SmallTmpfs::~SmallTmpfs() {
  if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
}

namespace {

// Starts program in directory with exactly env, standard input from
// /dev/null, standard output and error on the given pipe ends, and no
// controlling terminal.
pid_t start_child(const std::string& program, const std::vector<std::string>& args,
                  const fs::path& directory, const std::map<std::string, std::string>& env,
                  int out_fd, int err_fd) {
  // All strings are complete before any pointer into them is taken, as a growing vector could move
  // them. Building them before fork also leaves the child only system calls to make.
  std::vector<std::string> env_strings;
  for (auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<std::string> arg_strings{program};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> envp, argv;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  for (auto& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // Besides dropping the terminal, this makes the child leader of a process group numbered as
    // its pid, which kill(-pid) in run_program_split relies on.
    setsid();
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    // The copies made by dup2 stay open across execve, while descriptors opened with O_CLOEXEC
    // close there.
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    // execve does not search PATH, so program has to be a path; a relative one is resolved from
    // directory.
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers inherited
    // from the test process.
    _exit(127);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using Clock = std::chrono::steady_clock;

// Whether pid has ended (it is not reaped) by the deadline, or at all.
bool ended_by(pid_t pid, std::optional<Clock::time_point> deadline) {
  // Without a deadline there is nothing to poll for: the caller's wait_for blocks until the end.
  if (!deadline) return true;
  siginfo_t info{};
  // WNOWAIT leaves the child waitable, so wait_for can still collect its status and its pid cannot
  // be reused before a kill. si_pid stays 0 while it runs.
  while (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0) {
    if (Clock::now() >= *deadline) return false;
    ::usleep(1000);
  }
  return true;
}

// What is left of the time until deadline, for poll; -1 for no deadline.
int poll_timeout(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  // Rounding up turns 0.4 ms left into 1, not 0, which would give up early. A passed deadline is
  // clamped to 0, because poll takes a negative value as no limit.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Reads both pipes until each is closed or the deadline passes (then
// false); polling keeps a child that fills one of them from blocking while
// the other is read.
bool drain_pipes(int out_fd, int err_fd, std::string& out, std::string& err,
                 std::optional<Clock::time_point> deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buffer[4096];
  while (open_count > 0) {
    const int ready = poll(fds, 2, poll_timeout(deadline));
    // poll returns 0 only when a deadline is set and has passed; both read ends still open are
    // closed here.
    if (ready == 0) {
      for (auto& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
      return false;
    }
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a closed writer may show as POLLHUP alone, and read
      // then reports the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, n);
        continue;
      }
      close(fds[i].fd);
      // poll skips negative descriptors, so the other pipe can go on alone.
      fds[i].fd = -1;
      --open_count;
    }
  }
  return true;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const fs::path& directory, const std::map<std::string, std::string>& env) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = start_child(program, args, directory, env, fds[1], fds[1]);
  // While the parent held this write end, the read loop below would never see end of file.
  close(fds[1]);
  RunResult result;
  char buffer[4096];
  // Output is read before waiting, as a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, n);
  close(fds[0]);
  result.exit_status = wait_for(pid);
  return result;
}

int start_program(const std::string& program, const std::vector<std::string>& args,
                  const fs::path& directory, const std::map<std::string, std::string>& env) {
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = start_child(program, args, directory, env, null_fd, null_fd);
  close(null_fd);
  return pid;
}

bool process_is_running(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state letter follows the parenthesised name: in "42 (sleep) S 1" the match is at 9 and the
  // letter at 11.
  const auto state = line.find(") ");
  return state != std::string::npos && line[state + 2] != 'Z' && line[state + 2] != 'X';
}

SplitRunResult run_program_split(const std::string& program, const std::vector<std::string>& args,
                                 const fs::path& directory,
                                 const std::map<std::string, std::string>& env,
                                 std::chrono::milliseconds time_limit) {
  int out_fds[2], err_fds[2];
  if (pipe2(out_fds, O_CLOEXEC) != 0 || pipe2(err_fds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t pid = start_child(program, args, directory, env, out_fds[1], err_fds[1]);
  close(out_fds[1]);
  close(err_fds[1]);
  SplitRunResult result;
  std::optional<Clock::time_point> deadline;
  // The clock starts after the fork, and one deadline covers both draining and ending.
  if (time_limit != kNoTimeLimit) deadline = Clock::now() + time_limit;
  const bool drained = drain_pipes(out_fds[0], err_fds[0], result.standard_output,
                                   result.standard_error, deadline);
  // Time can run out in two ways: a pipe is still held open, perhaps by a descendant, or both are
  // closed but the child lives on. The kill comes before wait_for, which would otherwise block.
  if (!drained || !ended_by(pid, deadline)) {
    // The child leads its own session: its group holds all it started.
    ::kill(-pid, SIGKILL);
    result.timed_out = true;
  }
  result.exit_status = wait_for(pid);
  return result;
}

namespace {
constexpr const char* kSetpriv = "/usr/bin/setpriv";

std::vector<std::string> as_ordinary_user() {
  return {"--reuid=" + std::to_string(kOrdinaryUser), "--regid=" + std::to_string(kOrdinaryGroup),
          "--clear-groups"};
}
}  // namespace

bool ordinary_user_may_run_the_programs() {
  // The static is initialised once, so the probes run on the first call and later calls reuse the
  // answer.
  static const bool may = [] {
    if (::geteuid() != 0 || ::access(kSetpriv, X_OK) != 0) return false;
    for (const char* program : {CHECK_BINARY, SUNDIAL_BINARY, DOSCMD_BINARY}) {
      auto args = as_ordinary_user();
      // The test runs as the ordinary user, because root's own check would pass through
      // directories closed to that user. A probe that times out counts as no.
      args.insert(args.end(), {"/usr/bin/test", "-x", program});
      if (run_program_split(kSetpriv, args, "/", {}, std::chrono::seconds(10)).exit_status != 0)
        return false;
    }
    return true;
  }();
  return may;
}

SplitRunResult run_as_ordinary_user(const std::string& program,
                                    const std::vector<std::string>& args,
                                    const fs::path& directory,
                                    const std::map<std::string, std::string>& env,
                                    std::chrono::milliseconds time_limit) {
  auto setpriv_args = as_ordinary_user();
  // setpriv changes user and then executes env, which sets LD_PRELOAD and executes program:
  // "setpriv ... env LD_PRELOAD=lib program args". Each replaces the last under one pid, so the
  // time limit still reaches the program.
  setpriv_args.push_back("/usr/bin/env");
  auto user_env = env;
  if (const auto preload = user_env.find("LD_PRELOAD"); preload != user_env.end()) {
    setpriv_args.push_back("LD_PRELOAD=" + preload->second);
    // Left in user_env, the variable would already act on setpriv.
    user_env.erase(preload);
  }
  setpriv_args.push_back(program);
  setpriv_args.insert(setpriv_args.end(), args.begin(), args.end());
  return run_program_split(kSetpriv, setpriv_args, directory, user_env, time_limit);
}

}  // namespace e2e
