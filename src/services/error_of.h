// For the tests: the number of the run-time error an action raises, 0 if
// it raises none.
#pragma once

#include <functional>

#include "services/run_error.h"

namespace sundial {

inline int error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& e) {
    return e.number();
  }
  return 0;
}

}  // namespace sundial
