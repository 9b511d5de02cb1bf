/*
 * Sorts a program into Windows' own command interpreter, one of this project's tools, or unknown,
 * by asking the platform whether two paths lead to the same file rather than comparing names. The
 * interpreter is tried first, then each tool beside the running executable.
 */
#include <windows.h>

#include <array>
#include <string>

#include "platform/win32_platform.h"

namespace sundial {
namespace {

constexpr std::array<const char*, 3> kOwnTools = {"sundial.exe", "sundial-check.exe",
                                                  "sundial-preview.exe"};

std::string own_directory() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string text(path, length);
  const auto cut = text.find_last_of("\\/");
  // The separator stays on, so a tool's name can be appended directly: C:\Apps\sundial.exe gives
  // C:\Apps\.
  return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

std::string system_interpreter() {
  char path[MAX_PATH + 1] = {};
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  return std::string(path, length) + "\\cmd.exe";
}

bool is_same(Platform& platform, std::string_view program, const std::string& other) {
  const auto same = platform.same_file(program, other);
  // A comparison that fails counts as no match.
  return same.ok() && same.value;
}

}  // namespace

DosResult<ProgramKind> win32_program_kind(Platform& platform, std::string_view program) {
  if (is_same(platform, program, system_interpreter())) return {ProgramKind::kWindowsCmd};
  const std::string here = own_directory();
  for (const char* tool : kOwnTools)
    if (is_same(platform, program, here + tool)) return {ProgramKind::kOwnTool};
  return {ProgramKind::kUnknown};
}

}  // namespace sundial
