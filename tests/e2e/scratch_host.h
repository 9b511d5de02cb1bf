// The scratch host that the end-to-end tests of the programs share: a
// drive C: with the display directory, a working directory beside it, the
// worked example's settings, and the environment a run is given.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scratch.h"
#include "worked_settings.h"

namespace e2e {

// libfaketime, which sets a run's clock from outside; empty when it is
// not installed.
inline constexpr const char* kFakeTimeLibrary = FAKETIME_LIBRARY;
bool faketime_installed();
// Has the runs given env load libfaketime first; its FAKETIME is the
// caller's to set.
void preload_faketime(std::map<std::string, std::string>& env);

class ScratchHost {
 public:
  // The directories, and an environment naming the drive and doscmd as
  // the interpreter, in UTC.
  ScratchHost();

  // SUNDIAL.CFG in the working directory, from settings_.
  void write_settings(std::string_view line_end = "\r\n") const;
  std::filesystem::path host_file(const std::string& name) const { return scratch_ / name; }

  ScratchDir scratch_;
  std::filesystem::path drive_c_ = scratch_ / "c";
  std::filesystem::path display_dir_ = drive_c_ / "norvel" / "display";
  std::filesystem::path work_dir_ = scratch_ / "work";
  std::vector<std::string> settings_ = kWorkedSettings;
  std::map<std::string, std::string> env_;
};

}  // namespace e2e
