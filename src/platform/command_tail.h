// An interpreter's command tail as the run hands it over: a count byte,
// that many bytes of text ("/C " and the command), a carriage return.
// Read in one place for every platform, so that the interpreter the run
// starts, the one the check carries out in process and the one it tries
// in a scratch directory are all given the same command.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sundial {

// The counted text; a count past the bytes given is cut to them.
std::string command_tail_text(std::span<const std::uint8_t> tail);

// The command an interpreter carried out in process is given: the text
// after "/C" (either case) and its blanks; "" when there is none.
std::string command_of_tail(std::span<const std::uint8_t> tail);

// The arguments of a started interpreter: "/C command" stays one
// command; any other text is split at blanks, as a shell would.
std::vector<std::string> command_tail_arguments(std::span<const std::uint8_t> tail);

}  // namespace sundial
