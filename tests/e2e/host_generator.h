// Host situations drawn at random from a seed, for comparing what
// sundial-check foresees with what the run then does. A situation is the
// worked host with a few changes an operator or an attacker might make;
// each change is written as "kind=argument", so that a situation reads as
// one line that replays it exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_host.h"

namespace e2e {

struct HostChange {
  std::string kind;
  std::string argument;  // bytes, any of them
  bool operator==(const HostChange&) const = default;
};

struct HostSituation {
  std::vector<HostChange> changes;
  bool operator==(const HostSituation&) const = default;

  // "kind=argument; kind=argument", with every byte that is not printable
  // (and "\", ";", "{") escaped as \xHH and long runs of one byte as {c*N}.
  std::string describe() const;
  // The situation that describe() gave; throws std::invalid_argument on a
  // line that it cannot have given.
  static HostSituation parse(std::string_view line);
};

// The same seed gives the same situation on every machine.
HostSituation draw_situation(std::uint64_t seed);

// The worked host (settings, template WELCOME.TPL, old screen WELCOME.SCR,
// doscmd as the interpreter) laid out on host with the changes made, in
// order. Everything it makes stays inside host's scratch directory.
// Whether the programs are to run as the ordinary user nobody, who then
// owns the scratch directory (all of it but what is kept root's).
bool lay_out(const HostSituation& situation, ScratchHost& host);

// The kinds of change there are, for the tests of the generator.
std::vector<std::string> change_kinds();

}  // namespace e2e
