// Starting a program and waiting for it on a POSIX host, so that it
// never outlives the run that started it: the run's locks are given up
// only when the process ends, and a program left behind would go on
// changing what the next run holds.
#pragma once

#include <chrono>
#include <span>

namespace sundial {

// The signals that end a run from outside: hangup, interrupt, quit and
// terminate. While the program runs, each one that this process does
// not ignore is passed on to it; once the program has ended, this
// process ends by the same signal, with its default action, so that its
// own parent sees why it ended.
inline constexpr std::chrono::milliseconds kProgramGraceTime{3000};

struct ProgramRun {
  int cause = 0;             // errno of a failed start; 0 when it started
  bool started_exec = false;  // the cause is execve's, not the pipe's or fork's
};

// Runs program (argv[0] is its name) in this process's environment and
// waits for it. A program that a passed-on signal has not ended within
// the grace time is killed. On Linux the program is also killed when
// this process dies without passing anything on (SIGKILL). The
// descriptors in inherited stay open in the program, though they are
// closed on exec here.
ProgramRun run_program_passing_signals(const char* program, char* const* argv,
                                       std::span<const int> inherited = {},
                                       std::chrono::milliseconds grace = kProgramGraceTime);

}  // namespace sundial
