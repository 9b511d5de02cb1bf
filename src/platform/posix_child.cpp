#include "platform/posix_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>

extern char** environ;

namespace sundial {
namespace {

constexpr int kPassedOn[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
// Without a process descriptor the wait looks again this often.
constexpr auto kLookAgainStep = std::chrono::milliseconds(10);

// What the handler shares with the waiting code: the program to pass a
// signal on to, and the last signal that came.
std::atomic<pid_t> running_program{0};
std::atomic<int> signal_received{0};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void pass_signal_on(int number) {
  const int saved_errno = errno;
  signal_received = number;
  if (const pid_t program = running_program; program > 0) ::kill(program, number);
  errno = saved_errno;
}

sigset_t passed_on_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int number : kPassedOn) ::sigaddset(&set, number);
  return set;
}

// From the start of the child to the end of the wait the signals are
// caught; they are blocked whenever the program's pid is being set or
// cleared, so that the handler never signals a pid that is not (or no
// longer) ours.
class SignalRelay {
 public:
  SignalRelay() {
    const sigset_t set = passed_on_set();
    ::sigprocmask(SIG_BLOCK, &set, &old_mask_);
    signal_received = 0;
    struct sigaction relay {};
    relay.sa_handler = pass_signal_on;
    relay.sa_mask = set;  // no SA_RESTART: the wait must see each signal
    for (std::size_t i = 0; i < std::size(kPassedOn); ++i) {
      ::sigaction(kPassedOn[i], nullptr, &old_actions_[i]);
      // An ignored signal (nohup) stays ignored, for the program too.
      if (old_actions_[i].sa_handler != SIG_IGN) ::sigaction(kPassedOn[i], &relay, nullptr);
    }
  }
  ~SignalRelay() {
    const sigset_t set = passed_on_set();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    running_program = 0;
    for (std::size_t i = 0; i < std::size(kPassedOn); ++i)
      ::sigaction(kPassedOn[i], &old_actions_[i], nullptr);
    if (const int number = signal_received) end_by(number);
    ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  SignalRelay(const SignalRelay&) = delete;
  SignalRelay& operator=(const SignalRelay&) = delete;

  // In the parent: from here on a signal goes on to the program.
  void relay_to(pid_t program) {
    running_program = program;
    ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  // While waiting: the signals are held back but inside the wait itself,
  // which the mask given for it lets them end.
  void hold_back() const {
    const sigset_t set = passed_on_set();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
  }
  const sigset_t& mask_while_waiting() const { return old_mask_; }
  // In the child, before exec: the signals as the program gets them from
  // this process's own, and before the mask lets them in: an ignored one
  // stays ignored, a caught one takes its default action, as exec would
  // give it (a handler must not run in the memory the child shares).
  void restore_for_program() const {
    struct sigaction taken_by_default {};
    taken_by_default.sa_handler = SIG_DFL;
    for (std::size_t i = 0; i < std::size(kPassedOn); ++i)
      if (old_actions_[i].sa_handler != SIG_IGN)
        ::sigaction(kPassedOn[i], &taken_by_default, nullptr);
    ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  }

 private:
  // Raised while blocked, delivered when the old mask comes back; a mask
  // that blocks it too (the run was started with it blocked) is lifted.
  void end_by(int number) {
    struct sigaction fatal {};
    fatal.sa_handler = SIG_DFL;
    ::sigaction(number, &fatal, nullptr);
    ::raise(number);
    ::sigdelset(&old_mask_, number);
  }

  sigset_t old_mask_{};
  struct sigaction old_actions_[std::size(kPassedOn)]{};
};

// Only calls that are safe in a child that shares the parent's memory
// until its exec: no heap, no handler of ours, nothing written but errno.
// A parent that died before the death signal was set is seen by the
// changed parent id.
// Never inlined: its locals then lie below the parent's frame, which the
// child shares until its exec.
[[noreturn, gnu::noinline]] void become_program(const SignalRelay& relay, pid_t parent,
                                                const char* program, char* const* argv,
                                                std::span<const int> inherited, int report) {
  relay.restore_for_program();
  for (const int descriptor : inherited) ::fcntl(descriptor, F_SETFD, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  ::execve(program, argv, environ);
  const int cause = errno;
  [[maybe_unused]] const auto ignored = ::write(report, &cause, sizeof cause);
  ::_exit(127);
}

// The child's exec failure comes back through a pipe that a successful
// exec closes; nothing read means the program started.
int read_start_failure(int pipe_end) {
  int cause = 0;
  ssize_t got = 0;
  do {
    got = ::read(pipe_end, &cause, sizeof cause);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof cause) ? cause : 0;
}

// Looks without reaping, so that the pid stays the program's until the
// relay has let go of it.
bool has_ended(pid_t program) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOWAIT | WNOHANG) != 0)
    if (errno != EINTR) return true;  // nothing left to wait for
  return info.si_pid == program;
}

// A descriptor that becomes readable when the program ends; -1 where the
// kernel has none (before Linux 5.3), and the wait then looks again every
// few milliseconds.
int open_process_descriptor(pid_t program) {
  return static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
}

using Clock = std::chrono::steady_clock;

// Blocks until the program ends, a signal comes or the time is up. The
// passed-on signals are let through only inside ppoll, so one that comes
// just before it still ends it: no signal is lost between a look at the
// flag and the wait, and the run never sleeps.
void wait_once(int process, std::optional<Clock::duration> limit, const sigset_t& mask) {
  if (process < 0) limit = std::min<Clock::duration>(limit.value_or(kLookAgainStep), kLookAgainStep);
  timespec timeout{};
  if (limit) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max<Clock::duration>(*limit, Clock::duration::zero()));
    timeout.tv_sec = static_cast<time_t>(nanoseconds.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(nanoseconds.count() % 1'000'000'000);
  }
  pollfd end{process, POLLIN, 0};
  ::ppoll(process < 0 ? nullptr : &end, process < 0 ? 0 : 1, limit ? &timeout : nullptr, &mask);
}

// After a passed-on signal the program has the grace time to end; then
// it is killed, and waited for without a limit.
void wait_for_end(pid_t program, std::chrono::milliseconds grace, const SignalRelay& relay) {
  const int process = open_process_descriptor(program);
  relay.hold_back();
  std::optional<Clock::time_point> given_up;
  bool killed = false;
  while (!has_ended(program)) {
    if (!given_up && signal_received != 0) given_up = Clock::now() + grace;
    if (given_up && !killed && Clock::now() >= *given_up) {
      ::kill(program, SIGKILL);
      killed = true;
    }
    std::optional<Clock::duration> limit;
    if (given_up && !killed) limit = *given_up - Clock::now();
    wait_once(process, limit, relay.mask_while_waiting());
  }
  if (process >= 0) ::close(process);
}

void reap(pid_t program) {
  int status = 0;
  while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

ProgramRun run_program_passing_signals(const char* program, char* const* argv,
                                       std::span<const int> inherited,
                                       std::chrono::milliseconds grace) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {errno, false};
  SignalRelay relay;
  const pid_t parent = ::getpid();
  // The child shares this process's memory until its exec: no page table
  // is copied for a process that replaces itself at once, and nothing
  // this process writes afterwards is copied on the write.
  const pid_t child = ::vfork();
  if (child == 0) become_program(relay, parent, program, argv, inherited, report[1]);
  if (child < 0) {
    const int cause = errno;
    ::close(report[0]);
    ::close(report[1]);
    return {cause, false};
  }
  ::close(report[1]);
  relay.relay_to(child);
  const int cause = read_start_failure(report[0]);
  ::close(report[0]);
  wait_for_end(child, grace, relay);
  reap(child);
  return {cause, cause != 0};
}

}  // namespace sundial
