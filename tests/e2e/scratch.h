// Scratch directories and program runs for the end-to-end tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// A fresh directory under the system's temporary directory, removed
// (with its contents, read-only files included) when the test ends.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A small tmpfs of its own, for a test that fills a disk: mounted on a
// scratch directory and unmounted when the test ends. Only root may mount
// one; elsewhere mounted() is false and the test skips.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t kibibytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return mount_point_.path(); }

 private:
  ScratchDir mount_point_;
  bool mounted_ = false;
};

void write_file(const std::filesystem::path& file, const std::string& bytes);
std::string read_file(const std::filesystem::path& file);
bool exists(const std::filesystem::path& file);
void make_read_only(const std::filesystem::path& file);
// Every entry below a directory (links not followed) with its kind,
// permission bits, modification time and, for a file its bytes, for a link
// its target: two snapshots differ when anything was written, created,
// deleted, renamed or had its mode changed.
std::map<std::string, std::string> snapshot(const std::filesystem::path& directory);

// A tmpfs of the given size mounted on a new directory, unmounted when
// the test ends; mounted() is false where mounting is not allowed (as an
// ordinary user), and the test should skip.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::filesystem::path& where, std::size_t kibibytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
};

struct RunResult {
  int exit_status = -1;  // -1 when killed by a signal
  std::string output;    // standard output and standard error, as one
};

// Runs program with args in directory, with exactly the environment env
// (PATH and HOME are not added), standard input from /dev/null and no
// controlling terminal; waits for it.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& directory,
                      const std::map<std::string, std::string>& env);

struct SplitRunResult {
  int exit_status = -1;  // -1 when killed by a signal
  std::string standard_output;
  std::string standard_error;
  bool timed_out = false;  // killed, with everything it started, at the time limit
};

inline constexpr std::chrono::milliseconds kNoTimeLimit{0};

// As run_program, but keeps standard output and standard error apart.
// With a time limit the program and every process it started are killed
// when it has not ended by then (a FIFO or a lock may hold it forever).
SplitRunResult run_program_split(const std::string& program, const std::vector<std::string>& args,
                                 const std::filesystem::path& directory,
                                 const std::map<std::string, std::string>& env,
                                 std::chrono::milliseconds time_limit = kNoTimeLimit);

// The ordinary user that tests run as root hand a host to.
inline constexpr unsigned kOrdinaryUser = 65534;
inline constexpr unsigned kOrdinaryGroup = 65534;

// Whether root can run the programs as that user here: setpriv is there,
// and the build does not lie in a directory that only root may enter.
bool ordinary_user_may_run_the_programs();

// As run_program_split, as that user (the tests run as root). libfaketime
// in LD_PRELOAD is loaded into the program alone: in setpriv, still root,
// it would make its shared memory root's.
SplitRunResult run_as_ordinary_user(const std::string& program,
                                    const std::vector<std::string>& args,
                                    const std::filesystem::path& directory,
                                    const std::map<std::string, std::string>& env,
                                    std::chrono::milliseconds time_limit = kNoTimeLimit);

// Starts program as run_program does, with standard output and error on
// the null device, and does not wait: the caller waits for the pid.
int start_program(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& directory,
                  const std::map<std::string, std::string>& env);

// Whether the process is there and has not ended (a zombie has).
bool process_is_running(int pid);

}  // namespace e2e
