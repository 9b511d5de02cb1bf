// The Win32 side of the platform: what win32_platform.cpp offers beyond
// make_host_platform(), for its own tests.
#pragma once

#include <cstdint>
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

}  // namespace sundial
