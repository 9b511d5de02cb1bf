// sundial-preview: shows a display screen as the NORVEL host shows it to
// a caller. See sundial-preview --help.
#include <iostream>
#include <string>
#include <vector>

#include "platform/program_identity.h"
#include "preview/platform_output.h"
#include "preview/preview.h"

SUNDIAL_PROGRAM_IDENTITY("sundial-preview")

int main(int argc, char** argv) {
  SUNDIAL_KEEP_PROGRAM_IDENTITY();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto platform = sundial::make_host_platform();
  sundial::preview::PlatformOutput out(*platform);
  return sundial::preview::run_preview(*platform, arguments, out, std::cerr);
}
