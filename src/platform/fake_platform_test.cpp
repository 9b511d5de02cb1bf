#include "platform/fake_platform.h"

#include <gtest/gtest.h>

namespace sundial {
namespace {

// The fake takes "." and ".." on the full MS-DOS path, as the hosts do:
// a climb within a drive works from any depth, one above a root is path
// not found (it used to stay at the root).
TEST(FakePlatformNames, DotDotClimbsWithinTheDriveAndNeverAboveItsRoot) {
  FakePlatform platform;
  platform.add_drive('D');
  platform.add_directory("C:\\NORVEL");
  platform.add_directory("C:\\NORVEL\\SUNDIAL");
  platform.add_file("C:\\ROOT.TPL", "root");
  platform.add_file("D:\\D.TXT", "d");
  platform.set_current_directory("C:\\NORVEL\\SUNDIAL");
  const struct {
    const char* name;
    DosError expected;
  } cases[] = {
      {"..\\..\\ROOT.TPL", dos::kNoError},
      {"C:..\\..\\ROOT.TPL", dos::kNoError},
      {"..\\.\\..\\ROOT.TPL", dos::kNoError},
      {"\\NORVEL\\..\\ROOT.TPL", dos::kNoError},
      {"D:D.TXT", dos::kNoError},
      {"..\\..\\..\\ROOT.TPL", dos::kPathNotFound},
      {"\\..\\ROOT.TPL", dos::kPathNotFound},
      {"C:\\..\\ROOT.TPL", dos::kPathNotFound},
      {"D:..\\D.TXT", dos::kPathNotFound},
      {"D:..", dos::kPathNotFound},
  };
  for (const auto& c : cases) {
    const auto opened = platform.open_file(c.name, AccessMode::kRead);
    EXPECT_EQ(opened.error, c.expected) << c.name;
    if (opened.ok()) platform.close(opened.value);
  }
}

}  // namespace
}  // namespace sundial
