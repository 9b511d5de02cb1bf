#include "shell/file_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/dos_names.h"
#include "platform/fake_platform.h"
#include "shell/shell_names.h"

namespace sundial::shell {
namespace {

// Every platform call of a move fails once in turn: whatever fails, the
// source is never lost, the old destination is kept (it used to be
// deleted first), and no file is left under a temporary name. Only when
// the source's own deletion fails, after its copy has taken the
// destination's place, are there two of it.
TEST(MoveFile, NeverLosesTheSourceOrTheOldDestinationWhicheverCallFails) {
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
      EXPECT_EQ(fake.list(directory_part(destination)), std::vector<std::string>{"A.TXT"});
      EXPECT_EQ(fake.open_handles(), 0);
      if (!error) {
        EXPECT_EQ(fake.contents(destination), "new");
        EXPECT_FALSE(fake.exists("C:\\WORK\\A.TXT"));
        if (n > fake.fallible_calls()) break;
        continue;
      }
      EXPECT_EQ(fake.contents("C:\\WORK\\A.TXT"), "new");
      const bool source_kept = n == fake.fallible_call_number("delete C:\\WORK\\A.TXT");
      EXPECT_EQ(fake.contents(destination), source_kept ? "new" : "old");
      EXPECT_EQ(fake.list("C:\\WORK"), (std::vector<std::string>{"A.TXT", "DATA"}));
    }
  }
}

// Three and a bit buffers' worth, so that a copy has a middle to fail in.
std::string large_file() {
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * 65536 + 10; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  return bytes;
}

// The number in each log entry of the call, e.g. 65536 for "read 5 65536".
std::vector<std::size_t> sizes_of(const FakePlatform& fake, std::string_view call) {
  std::vector<std::size_t> sizes;
  for (const auto& entry : fake.log())
    if (entry.starts_with(std::string(call) + " "))
      sizes.push_back(std::stoul(entry.substr(entry.rfind(' ') + 1)));
  return sizes;
}

// However large the file, the copy holds one buffer of 64 KiB of it (it
// used to read the whole file into memory first).
TEST(CopyFile, ReadsAndWritesInBuffersOfBoundedSize) {
  FakePlatform fake;
  const std::string bytes = large_file();
  fake.add_file("C:\\A.TXT", bytes);
  ASSERT_EQ(copy_file(fake, "C:\\A.TXT", "C:\\B.TXT"), dos::kNoError);
  EXPECT_EQ(fake.contents("C:\\B.TXT"), bytes);
  EXPECT_EQ(sizes_of(fake, "read"), std::vector<std::size_t>(5, 65536));
  const auto written = sizes_of(fake, "write");
  EXPECT_EQ(written, (std::vector<std::size_t>{65536, 65536, 65536, bytes.size() - 3 * 65536}));
  EXPECT_EQ(fake.list("C:\\"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// Every platform call of a copy fails once in turn: the destination then
// holds its old bytes or is absent, never part of the new ones; the source
// is unchanged, even where the destination is the source under another
// name; nothing is left under a temporary name and no file stays open.
TEST(CopyFile, LeavesNoHalfCopyWhicheverCallFails) {
  const std::string bytes = large_file();
  const struct {
    std::string_view destination;
    const char* before;  // nullptr: there is none
  } cases[] = {
      {"C:\\WORK\\NEW.TXT", nullptr},
      {"C:\\WORK\\OLD.TXT", "old"},
      {"\\WORK\\A.TXT", nullptr},  // the source itself
      {"D:\\OLD.TXT", "old"},
  };
  for (const auto& c : cases) {
    for (int n = 1;; ++n) {
      FakePlatform fake;
      fake.add_drive('D');
      fake.add_directory("C:\\WORK");
      fake.add_file("C:\\WORK\\A.TXT", bytes);
      if (c.before) fake.add_file(c.destination, c.before);
      const auto listing = [&] { return std::make_pair(fake.list("C:\\WORK"), fake.list("D:\\")); };
      auto expected_listing = listing();
      fake.fail_call(n, dos::kWriteFault);
      const DosError error = copy_file(fake, "C:\\WORK\\A.TXT", c.destination);
      SCOPED_TRACE(std::string(c.destination) + " call " + std::to_string(n));
      EXPECT_EQ(fake.contents("C:\\WORK\\A.TXT"), bytes);
      EXPECT_EQ(fake.open_handles(), 0);
      if (!error) {
        EXPECT_EQ(fake.contents(c.destination), bytes);
        if (n > fake.fallible_calls()) break;
        continue;
      }
      if (c.before) {
        EXPECT_EQ(fake.contents(c.destination), c.before);
      } else if (c.destination != "\\WORK\\A.TXT") {
        EXPECT_FALSE(fake.exists(c.destination));
      }
      EXPECT_EQ(listing(), expected_listing);
    }
  }
}

TEST(CopyFile, AFullDiskMidwayLeavesTheOldDestination) {
  FakePlatform fake;
  fake.add_file("C:\\A.TXT", large_file());
  fake.add_file("C:\\B.TXT", "old");
  fake.set_free_space(100000);
  EXPECT_EQ(copy_file(fake, "C:\\A.TXT", "C:\\B.TXT"), kDiskFull);
  EXPECT_EQ(fake.contents("C:\\B.TXT"), "old");
  EXPECT_EQ(fake.list("C:\\"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// A host that runs out of memory in the middle of a write.
class MemoryFailingPlatform : public FakePlatform {
 public:
  DosResult<std::size_t> write(FileHandle handle, std::span<const std::uint8_t> bytes) override {
    if (++writes_ == 2) throw std::bad_alloc();
    return FakePlatform::write(handle, bytes);
  }

 private:
  int writes_ = 0;
};

TEST(CopyFile, AnExceptionMidwayClosesEverythingAndLeavesNoHalfCopy) {
  MemoryFailingPlatform fake;
  fake.add_file("C:\\A.TXT", large_file());
  fake.add_file("C:\\B.TXT", "old");
  EXPECT_THROW(copy_file(fake, "C:\\A.TXT", "C:\\B.TXT"), std::bad_alloc);
  EXPECT_EQ(fake.open_handles(), 0);
  EXPECT_EQ(fake.contents("C:\\B.TXT"), "old");
  EXPECT_EQ(fake.list("C:\\"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// Within a drive a move is a rename: no byte of the file is read.
TEST(MoveFile, WithinADriveRenamesWithoutReading) {
  for (std::string_view destination : {"C:\\DATA\\A.TXT", "C:\\DATA\\OLD.TXT"}) {
    FakePlatform fake;
    fake.add_directory("C:\\DATA");
    fake.add_file("C:\\A.TXT", large_file());
    fake.add_file("C:\\DATA\\OLD.TXT", "old");
    ASSERT_EQ(move_file(fake, "C:\\A.TXT", destination), dos::kNoError) << destination;
    EXPECT_EQ(fake.contents(destination), large_file());
    EXPECT_EQ(fake.count_calls("read") + fake.count_calls("write"), 0) << destination;
  }
}

// A move that cannot be done leaves both files as they were: the old
// destination used to be deleted before the move had a chance to fail.
TEST(MoveFile, AFailedMoveLeavesBothFilesAsTheyWere) {
  const struct {
    const char* name;
    std::string_view destination;
    std::uint8_t source_attributes;
    std::uint8_t destination_attributes;
    std::size_t free_space;
    DosError error;
  } cases[] = {
      {"disk full on the other drive", "D:\\OLD.TXT", 0, 0, 1000, kDiskFull},
      {"read-only source across drives", "D:\\OLD.TXT", attr::kReadOnly, 0, SIZE_MAX,
       dos::kAccessDenied},
      {"read-only destination", "C:\\OLD.TXT", 0, attr::kReadOnly, SIZE_MAX, dos::kAccessDenied},
      {"read-only destination across drives", "D:\\OLD.TXT", 0, attr::kReadOnly, SIZE_MAX,
       dos::kAccessDenied},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    fake.add_drive('D');
    fake.add_file("C:\\BIG.TXT", large_file(), c.source_attributes);
    fake.add_file(c.destination, "old", c.destination_attributes);
    fake.set_free_space(c.free_space);
    EXPECT_EQ(move_file(fake, "C:\\BIG.TXT", c.destination), c.error) << c.name;
    EXPECT_EQ(fake.contents("C:\\BIG.TXT"), large_file()) << c.name;
    EXPECT_EQ(fake.contents(c.destination), "old") << c.name;
    EXPECT_EQ(fake.list(directory_part(c.destination)).size(),
              c.destination.starts_with("C:") ? 2u : 1u)
        << c.name;
  }
}

// The copies' temporary names: a destination that looks like one, and
// leftovers of earlier copies, neither stop a copy nor are touched by it.
TEST(CopyFile, TemporaryNamesNeverMeetTheDestinationOrAnotherFile) {
  const struct {
    const char* name;
    std::string_view destination;
    int leftovers;  // DOSCMD00.$$$ to DOSCMD99.$$$ in C:\WORK
  } cases[] = {
      {"onto the first temporary name", "C:\\WORK\\DOSCMD00.$$$", 0},
      {"onto a name of the other case", "C:\\WORK\\doscmd00.$$$", 0},
      {"onto a leftover", "C:\\WORK\\DOSCMD05.$$$", 100},
      {"beside 100 leftovers", "C:\\WORK\\NEW.TXT", 100},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    fake.add_directory("C:\\WORK");
    fake.add_file("C:\\A.TXT", "source");
    std::vector<std::string> expected{"C:\\WORK\\" + upper_ascii(last_part(c.destination))};
    for (int i = 0; i < c.leftovers; ++i) {
      const std::string name = "C:\\WORK\\DOSCMD" + std::to_string(i / 10) +
                               std::to_string(i % 10) + ".$$$";
      fake.add_file(name, "leftover");
      expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(copy_file(fake, "C:\\A.TXT", c.destination), dos::kNoError) << c.name;
    EXPECT_EQ(fake.contents(c.destination), "source") << c.name;
    std::vector<std::string> files = fake.all_files();
    files.erase(std::remove(files.begin(), files.end(), "C:\\A.TXT"), files.end());
    EXPECT_EQ(files, expected) << c.name;
    for (const auto& name : expected) {
      if (equal_ignoring_case(name, c.destination)) continue;
      EXPECT_EQ(fake.contents(name), "leftover") << c.name << " " << name;
    }
  }
}

// Another process that makes a file of the name the copy is about to
// take, between any look at the directory and the creation.
class RacingPlatform : public FakePlatform {
 public:
  DosResult<FileHandle> create_file(std::string_view name) override {
    take_the_name_first(name);
    return FakePlatform::create_file(name);
  }
  DosResult<FileHandle> create_new_file(std::string_view name) override {
    take_the_name_first(name);
    return FakePlatform::create_new_file(name);
  }

 private:
  void take_the_name_first(std::string_view name) {
    if (!raced_ && name.ends_with(".$$$")) add_file(name, "theirs");
    raced_ = true;
  }
  bool raced_ = false;
};

TEST(CopyFile, ATemporaryNameTakenMeanwhileIsLeftToItsOwner) {
  RacingPlatform fake;
  fake.add_file("C:\\A.TXT", "source");
  ASSERT_EQ(copy_file(fake, "C:\\A.TXT", "C:\\B.TXT"), dos::kNoError);
  EXPECT_EQ(fake.contents("C:\\B.TXT"), "source");
  EXPECT_EQ(fake.contents("C:\\DOSCMD00.$$$"), "theirs");
  EXPECT_EQ(fake.all_files().size(), 3u);
}

TEST(FindOrdinaryFiles, ReportsNoMatchAsFileNotFound) {
  FakePlatform fake;
  fake.add_file("C:\\HIDDEN.TXT", "h", attr::kHidden);
  EXPECT_EQ(find_ordinary_files(fake, "C:\\*.TXT").error, dos::kFileNotFound);
  EXPECT_EQ(find_ordinary_files(fake, "C:\\NONE\\*.TXT").error, dos::kPathNotFound);
}

}  // namespace
}  // namespace sundial::shell
