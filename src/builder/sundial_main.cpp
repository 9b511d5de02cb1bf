// SUNDIAL: rebuilds the host's display screen to greet the next caller by
// the time of day. Takes no arguments.
#include "builder/program_flow.h"

int main() {
  auto platform = sundial::make_host_platform();
  return sundial::run_builder(*platform);
}
