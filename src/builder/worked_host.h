// The host of a good run on the in-memory platform, for the tests of the
// builder and of the tools beside it: the display directory with an old
// screen, SUNDIAL.CFG and the template in C:\WORK, an interpreter, 09:30.
#pragma once

#include <string>

#include "builder/worked_lines.h"
#include "platform/fake_platform.h"

namespace sundial::worked_host {

inline const std::string kTemplate = "Welcome to the board\r\n";
inline const std::string kOldScreen = "old screen\r\n";
inline const std::string kScreen = "C:\\NORVEL\\DISPLAY\\WELCOME.SCR";

inline void lay_out(FakePlatform& p, const std::string& settings) {
  p.add_directory("C:\\NORVEL");
  p.add_directory("C:\\NORVEL\\DISPLAY");
  p.add_directory("C:\\DOS");
  p.add_file("C:\\DOS\\DOSCMD", "program");
  p.add_directory("C:\\WORK");
  p.set_current_directory("C:\\WORK");
  p.add_file("SUNDIAL.CFG", settings);
  p.add_file("WELCOME.TPL", kTemplate);
  p.add_file(kScreen, kOldScreen);
  p.set_environment({"PATH=C:\\DOS", "COMSPEC=C:\\DOS\\DOSCMD"});
  p.set_time({9, 30, 0, 0});
}

}  // namespace sundial::worked_host
