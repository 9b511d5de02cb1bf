/*
 * Checks the MS-DOS name functions against literal names: splitting, upper-casing, wildcards,
 * device names and the DOS directory for a host path. The loops print the failing name, so a new
 * case needs one more table entry and no more code. The names that must be refused matter as much
 * as the others, since they hold the limits of the rules.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace sundial {
namespace {

TEST(ParseDosName, DriveRootAndParts) {
  // One name covers a lower-case drive, both separators, a doubled separator and blanks at the
  // end; the parts keep their case, unlike the drive letter.
  const DosName name = parse_dos_name("c:\\NORVEL/display\\\\WELCOME.SCR  ");
  EXPECT_EQ(name.drive, 'C');
  EXPECT_TRUE(name.rooted);
  EXPECT_EQ(name.parts, (std::vector<std::string>{"NORVEL", "display", "WELCOME.SCR"}));
  const DosName relative = parse_dos_name("D:SUB\\X");
  EXPECT_EQ(relative.drive, 'D');
  EXPECT_FALSE(relative.rooted);
  EXPECT_EQ(parse_dos_name("").parts.size(), 0u);
}

TEST(UpperAscii, TheTwentySixLettersOnly) {
  EXPECT_EQ(upper_ascii("abcdefghijklmnopqrstuvwxyz"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // The bytes next to the letters, and those above 0x7F, stay as they are.
  EXPECT_EQ(upper_ascii("`{@[az\xe1\x81"), "`{@[AZ\xe1\x81");
}

TEST(WildcardMatch, TheMsDosRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // "*" has no dot, so its extension pattern is empty and refuses "WELCOME.SCR", while "*.*"
  // accepts "NOEXT" because "*" matches an empty extension.
  const Case cases[] = {
      {"*.*", "WELCOME.SCR", true},   {"*.*", "NOEXT", true},
      {"*", "NOEXT", true},           {"*", "WELCOME.SCR", false},
      {"*.SCR", "welcome.scr", true}, {"*.SCR", "WELCOME.SC", false},
      {"W*.SCR", "WELCOME.SCR", true}, {"W*E.SCR", "WX.SCR", true},  // "*" takes the rest
      {"?.BAK", "A.BAK", true},       {"?.BAK", "AB.BAK", false},
      {"FILE?.TXT", "FILE.TXT", true}, {"A.*", "A", true},
      {"KILLOLD.BAT", "KILLOLD.BAT", true}, {"KILLOLD.BAT", "KILLOLD.BAK", false},
      {"*.", "NOEXT", true},          {"*.", "A.B", false},
      {"*.*", ".hidden", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(IsDosDeviceName, WithOrWithoutAnExtension) {
  for (const char* name : {"NUL", "nul", "CON.TXT", "AUX", "PRN", "COM1", "COM4", "LPT3",
                           "LPT1  ", "lpt2.dat", "CON:", "com1:", "NUL.TXT:", "PRN :"})
    EXPECT_TRUE(is_dos_device_name(name)) << name;
  // A single colon is dropped, so "CON::" leaves "CON:", and a drive in front is not split off, so
  // "C:CON" stays whole.
  for (const char* name : {"NULL", "COM5", "LPT4", "CONSOLE", "XNUL", "", ":", "CON::", "C:CON"})
    EXPECT_FALSE(is_dos_device_name(name)) << name;
}

TEST(IsWindowsDeviceName, TheMsDosNamesAndEveryPortAndTheConsole) {
  for (const char* name : {"NUL", "con.txt", "COM5", "COM9", "com0", "LPT4.SCR", "LPT9", "LPT0",
                           "CONIN$", "conout$", "CONOUT$.TXT", "COM\xB9", "LPT\xB3.TXT", "AUX  ", "COM9:"})
    EXPECT_TRUE(is_windows_device_name(name)) << name;
  // The byte 0xB4 lies just past the accepted 0xB3, as "COM10" lies past the one digit a port may
  // have.
  for (const char* name : {"COM10", "LPT", "COM", "CONIN", "CONOUT", "CON$", "COMA", "XCOM1",
                           "COM\xB4", ""})
    EXPECT_FALSE(is_windows_device_name(name)) << name;
}

TEST(DosDirectoryOf, NamesTheDriveAndTheDirectoryBelowItsRoot) {
  const struct {
    char drive;
    std::string_view root;
    std::string_view here;
    std::string expected;
  } cases[] = {
      {'C', "/srv/dos", "/srv/dos", "C:\\"},
      {'C', "/srv/dos", "/srv/dos/norvel/Display", "C:\\NORVEL\\DISPLAY"},
      {'D', "/", "/tmp/work", "D:\\TMP\\WORK"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos_directory_of(c.drive, c.root, c.here), c.expected) << c.here;
}

}  // namespace
}  // namespace sundial
