#include "shell/file_operations.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace sundial::shell {
namespace {

// Every platform call of a move fails once in turn: whatever fails, the
// source is never lost and no file is left under a temporary name.
TEST(MoveFile, NeverLosesTheSourceWhicheverCallFails) {
  for (std::string_view destination : {"C:\\WORK\\DATA\\A.TXT", "D:\\A.TXT"}) {
    for (int n = 1;; ++n) {
      FakePlatform fake;
      fake.add_drive('D');
      fake.add_directory("C:\\WORK");
      fake.add_directory("C:\\WORK\\DATA");
      fake.add_file("C:\\WORK\\A.TXT", "new");
      fake.add_file(destination, "old");
      fake.fail_call(n, dos::kWriteFault);
      const DosError error = move_file(fake, "C:\\WORK\\A.TXT", destination);
      SCOPED_TRACE(std::string(destination) + " call " + std::to_string(n));
      if (!error) {
        EXPECT_EQ(fake.contents(destination), "new");
        EXPECT_FALSE(fake.exists("C:\\WORK\\A.TXT"));
        if (n > fake.fallible_calls()) break;
        continue;
      }
      EXPECT_EQ(fake.contents("C:\\WORK\\A.TXT"), "new");
      EXPECT_NE(fake.contents(destination), "new");
      EXPECT_EQ(fake.list("C:\\WORK"), (std::vector<std::string>{"A.TXT", "DATA"}));
      EXPECT_EQ(fake.open_handles(), 0);
    }
  }
}

TEST(FindOrdinaryFiles, ReportsNoMatchAsFileNotFound) {
  FakePlatform fake;
  fake.add_file("C:\\HIDDEN.TXT", "h", attr::kHidden);
  EXPECT_EQ(find_ordinary_files(fake, "C:\\*.TXT").error, dos::kFileNotFound);
  EXPECT_EQ(find_ordinary_files(fake, "C:\\NONE\\*.TXT").error, dos::kPathNotFound);
}

}  // namespace
}  // namespace sundial::shell
