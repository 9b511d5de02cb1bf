// The Win32 side of the platform: what win32_platform.cpp offers beyond
// make_host_platform(), for its own tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace sundial {

// The MS-DOS code for a Win32 error code of the same cause; kOtherCause
// for a cause MS-DOS never had.
DosError dos_error_from_win32(std::uint32_t code);

// The first number handed out for a file: 0 to 4 are the standard
// handles of MS-DOS, and the services never meet a file below 5 there.
inline constexpr FileHandle kFirstWin32FileHandle = 5;

// What the program is, by file identity: cmd.exe of the system
// directory, one of SUNDIAL's programs beside this one, or unknown.
DosResult<ProgramKind> win32_program_kind(Platform& platform, std::string_view program);

// A job that Windows ends, with every process in it, when its last
// handle is closed; null where none can be made. (A HANDLE: this header
// includes no system header.)
void* win32_job_ended_on_close();

// The null device, opened for reading and writing, to be inherited by
// the programs started; INVALID_HANDLE_VALUE where it cannot be opened.
void* win32_inheritable_null_device();

// The command line that starts the program with the command tail.
std::string win32_command_line(std::string_view program, std::span<const std::uint8_t> tail);

// The trial of the program in a new scratch directory under the user's
// temporary directory (see Platform::try_in_scratch_directory).
DosResult<ScratchTrial> win32_try_in_scratch_directory(std::string_view program,
                                                       std::span<const std::uint8_t> tail,
                                                       std::span<const ScratchFile> files,
                                                       std::uint32_t wait_milliseconds);

}  // namespace sundial
