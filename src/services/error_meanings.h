// What each run-time error stands for, in a few words an operator reads:
// the one table behind the run's cause line, the check's findings and the
// preview's messages.
#pragma once

#include <string_view>

namespace sundial {

// The meaning of a run-time error; "a failure of the system" for a number
// that no service raises.
std::string_view error_meaning(int number);

}  // namespace sundial
