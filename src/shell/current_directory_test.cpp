/*
 * Checks how a host path is expected to read as a drive path: the root's part taken off, the rest
 * in capitals with backslashes.
 */
#include "shell/current_directory.h"

#include <gtest/gtest.h>

namespace sundial::shell {
namespace {

// The root itself keeps its backslash after the colon; drive 0 with no root expects an empty name.
TEST(DosDirectoryOf, NamesTheDriveAndTheDirectoryBelowItsRoot) {
  const struct {
    char drive;
    std::string_view root;
    std::string_view here;
    std::string expected;
  } kCases[] = {
      {'C', "/srv/dos", "/srv/dos", "C:\\"},
      {'C', "/srv/dos", "/srv/dos/norvel/Display", "C:\\NORVEL\\DISPLAY"},
      {'D', "/", "/tmp/work", "D:\\TMP\\WORK"},
      {0, "", "/tmp/work", ""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(dos_directory_of(c.drive, c.root, c.here), c.expected) << c.here;
}

}  // namespace
}  // namespace sundial::shell
