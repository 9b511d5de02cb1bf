/*
 * Lays out the scratch host's directories, run environment and settings file, and adds the clock
 * library to an environment on request.
 */
#include "scratch_host.h"

namespace e2e {
namespace fs = std::filesystem;

bool faketime_installed() { return *kFakeTimeLibrary && fs::exists(kFakeTimeLibrary); }

void preload_faketime(std::map<std::string, std::string>& env) {
  env["LD_PRELOAD"] = kFakeTimeLibrary;
#if defined(__SANITIZE_ADDRESS__)
  env["ASAN_OPTIONS"] = "verify_asan_link_order=0";  // libfaketime is loaded before it
#endif
}

ScratchHost::ScratchHost() {
  // The path members are initialised before this body runs; creating the deepest directory also
  // creates drive_c_ above it.
  fs::create_directories(display_dir_);
  fs::create_directories(work_dir_);
  env_ = {{"DOS_DRIVE_C", drive_c_.string()},
          {"COMSPEC", DOSCMD_BINARY},
          {"TZ", "UTC"},
          {"PATH", "/usr/bin:/bin"}};
}

void ScratchHost::write_settings(std::string_view line_end) const {
  write_file(work_dir_ / "SUNDIAL.CFG", sundial::worked_host::settings_text(settings_, line_end));
}

}  // namespace e2e
