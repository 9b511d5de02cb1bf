// Running a command through the interpreter named by COMSPEC, and
// deleting files by name or pattern.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace sundial {

// Like typing the command at the interpreter's prompt: waits for it to
// end, and reports nothing of what the command itself did.
void run_command(Platform& platform, std::string_view command);

// Like DEL with wildcards: the first miss is an error, the end of the
// matches is not; hidden and system files and directories are never
// matched; a read-only match stops the deletion with error 75.
void delete_files(Platform& platform, std::string_view name);

// The interpreter's path as the run takes it from the environment: the
// first entry named COMSPEC, its leading blanks skipped; nullopt when
// there is none. The run, its first look and sundial-check all read it
// here, so that none of them takes another interpreter than the run.
std::optional<std::string> interpreter_in_environment(Platform& platform);

// The same, error 5 when there is none.
std::string interpreter_path(Platform& platform);

// Count byte, "/C", a blank, the command cut to 124 bytes, carriage return.
std::string command_tail(std::string_view command);

}  // namespace sundial
