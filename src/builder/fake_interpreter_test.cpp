// Every fake platform of the tests carries out its batch files with the
// interpreter the run is tried with: the real shell, the one doscmd is.
#include "builder/dry_run.h"
#include "platform/fake_platform.h"

namespace sundial {
namespace {

const bool kShellInstalled = [] {
  FakePlatform::set_default_interpreter(interpreter_in_process());
  return true;
}();

}  // namespace
}  // namespace sundial
