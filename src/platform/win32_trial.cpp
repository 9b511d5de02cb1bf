// The trial of an interpreter in a scratch directory of its own: made
// under the user's temporary directory, the program started there with
// its output thrown away and nothing to read, in a job that ends it and
// all it started once the wait is over, and the directory read back and
// removed.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32_platform.h"

namespace sundial {
namespace {

std::string new_scratch_directory() {
  char root[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(MAX_PATH, root);
  // GetTempPathA gives 0 on failure and the size it needs when the buffer is too small; in both
  // cases root holds no usable path.
  if (length == 0 || length > MAX_PATH) return {};
  const std::string base = std::string(root, length) + "sundial-trial.";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // With process 812 at tick 5000 the first name ends in 812.5000, and if that is taken within
    // the same tick the next ends in 812.5001.
    const std::string directory =
        base + std::to_string(GetCurrentProcessId()) + "." + std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryA(directory.c_str(), nullptr)) return directory;
    // Only a name already taken is worth another attempt; a missing or unwritable root would fail
    // the same way each time.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

bool write_whole(const std::string& path, const std::string& bytes) {
  // CREATE_NEW refuses an existing file, so two files laid under one name make the second write
  // fail instead of replacing the first.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                               nullptr) &&
                     written == bytes.size();
  CloseHandle(file);
  return whole;
}

std::string read_whole(const std::string& path) {
  std::string bytes;
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[4096];
  DWORD got = 0;
  // The size is tested before each chunk, so reading stops once 1 MiB is held: 256 full chunks of
  // 4096 bytes. A longer file comes back cut short, and one that can't be opened comes back empty.
  while (bytes.size() < (1u << 20) && ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
    bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

// Everything in the directory, removed as it is read; what the program
// made below it is removed too.
void empty_and_read(const std::string& directory, std::vector<ScratchFile>* found) {
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  // The listing is finished and its handle closed before anything is deleted, because an open
  // search handle can keep the directory itself from being removed.
  std::vector<WIN32_FIND_DATAA> entries;
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") entries.push_back(entry);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  for (const WIN32_FIND_DATAA& each : entries) {
    const std::string path = directory + "\\" + each.cFileName;
    // A read-only attribute left by the program would make the deletion below fail.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (each.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      empty_and_read(path, nullptr);
      RemoveDirectoryA(path.c_str());
      continue;
    }
    // The list is null for subdirectories, so only files directly in the scratch directory are
    // reported.
    if (found) found->push_back({each.cFileName, read_whole(path)});
    DeleteFileA(path.c_str());
  }
}

// Whether the program ended within the wait; false also where it could
// not be started.
bool started_and_ended(const std::string& program, std::span<const std::uint8_t> tail,
                       const std::string& directory, std::uint32_t wait_milliseconds,
                       DosError* failure) {
  const HANDLE job = win32_job_ended_on_close();
  const HANDLE nothing = win32_inheritable_null_device();
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nothing;
  PROCESS_INFORMATION process{};
  std::string line = win32_command_line(program, tail);
  bool ended = false;
  // Started suspended so that it joins the job before it runs; a child it started earlier would be
  // outside the job. Handles are inherited because the null device must be usable in the new
  // process.
  if (CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                     CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, directory.c_str(), &startup,
                     &process)) {
    if (job) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    ended = WaitForSingleObject(process.hProcess, wait_milliseconds) == WAIT_OBJECT_0;
    if (!ended) {
      if (job) TerminateJobObject(job, 1);
      else TerminateProcess(process.hProcess, 1);
      // Termination only begins with the call above. The process may hold files and its current
      // directory open until it is gone, which would hinder the reading and removal that follow.
      WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    *failure = dos_error_from_win32(GetLastError());
  }
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (job) CloseHandle(job);
  return ended;
}

std::string full_path(std::string_view name) {
  const std::string given(name);
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetFullPathNameA(given.c_str(), MAX_PATH, path, nullptr);
  // If the path can't be resolved or doesn't fit, the name is used as given.
  return length == 0 || length > MAX_PATH ? given : std::string(path, length);
}

}  // namespace

DosResult<ScratchTrial> win32_try_in_scratch_directory(std::string_view program,
                                                       std::span<const std::uint8_t> tail,
                                                       std::span<const ScratchFile> files,
                                                       std::uint32_t wait_milliseconds) {
  // Resolved against the caller's current directory, since the program will run with the scratch
  // directory as its own.
  const std::string path = full_path(program);
  const std::string directory = new_scratch_directory();
  if (directory.empty()) return {{}, dos::kAccessDenied};
  bool laid = true;
  // After one failed write the rest are skipped, and the program isn't started.
  for (const ScratchFile& file : files) laid = laid && write_whole(directory + "\\" + file.name, file.bytes);
  ScratchTrial trial;
  DosError failure = laid ? dos::kNoError : dos::kAccessDenied;
  if (laid) trial.ended = started_and_ended(path, tail, directory, wait_milliseconds, &failure);
  // Runs whether or not the program started, so files already laid are cleared after a failure
  // too. Input files the program left in place are reported along with its own.
  empty_and_read(directory, &trial.files);
  RemoveDirectoryA(directory.c_str());
  // Running out of time is not an error: the trial is returned with ended false and whatever files
  // were found. Only a failure to lay the files or start the program discards it.
  if (failure != dos::kNoError) return {{}, failure};
  return {trial};
}

}  // namespace sundial
