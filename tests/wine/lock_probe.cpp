// A probe of the locks for the two-machine Wine test: it takes a lock of
// the display directory, or asks once whether another process holds it.
//
//   LOCKPROBE.EXE mutex|byte hold|try DIRECTORY
//
// "mutex" is the named mutex that runs once took, named after the
// directory's volume and file number in the namespace every session
// shares; "byte" is the run's lock, the byte at 0x7FFFFFFF of
// DIRECTORY\SUNDIAL.LCK. "hold" takes it, writes "held NAME" and keeps it
// until it is killed (a minute at most); "try" writes "held NAME" or
// "free NAME" and gives back what it took.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kLockedByte = 0x7FFFFFFF;
constexpr DWORD kLongestHoldMilliseconds = 60000;

std::string mutex_name(const char* directory) {
  const HANDLE opened = CreateFileA(directory, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = opened != INVALID_HANDLE_VALUE && GetFileInformationByHandle(opened, &info);
  if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
  if (!known) return {};
  char name[64];
  std::snprintf(name, sizeof name, "Global\\SUNDIAL-%08lX-%08lX%08lX",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  return name;
}

// Whether the mutex was had; the handle stays open while it is held.
bool take_mutex(const std::string& name) {
  const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (!mutex) return false;
  const DWORD outcome = WaitForSingleObject(mutex, 0);
  return outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED;
}

bool take_byte(const std::string& lock_file) {
  const HANDLE file = CreateFileA(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED region{};
  region.Offset = kLockedByte;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const bool mutex = std::strcmp(argv[1], "mutex") == 0;
  const bool hold = std::strcmp(argv[2], "hold") == 0;
  const std::string name = mutex ? mutex_name(argv[3]) : std::string(argv[3]) + "\\SUNDIAL.LCK";
  if (name.empty()) return 3;
  const bool taken = mutex ? take_mutex(name) : take_byte(name);
  if (hold && !taken) return 4;
  std::printf("%s %s\n", taken && !hold ? "free" : "held", name.c_str());
  std::fflush(stdout);
  if (hold) Sleep(kLongestHoldMilliseconds);
  // The process's end gives back what it took.
  return 0;
}
