// doscmd copies a file far larger than the memory it may use: COPY and
// MOVE hold one buffer of the file at a time (they used to read it whole
// and abort on the failed allocation, after the old screen was gone).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scratch.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr std::uintmax_t kFileSize = 400u << 20;
constexpr int kAddressSpaceKiB = 64 << 10;  // 64 MiB for the whole process
const std::string kHead = "HEAD OF THE TEMPLATE\r\n";
const std::string kTail = "TAIL\r\n";

// A sparse file of kFileSize bytes with a text at each end.
void write_large_file(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << kHead;
  out.seekp(std::streamoff(kFileSize - kTail.size()));
  out << kTail;
}

std::string bytes_at(const fs::path& file, std::uintmax_t offset, std::size_t count) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(std::streamoff(offset));
  std::string bytes(count, '\0');
  in.read(bytes.data(), std::streamsize(count));
  return bytes;
}

struct LargeCopy {
  const char* command;
  const char* destination;  // below the scratch directory
  bool source_stays;
};

void PrintTo(const LargeCopy& c, std::ostream* out) { *out << c.command; }

class LargeFile : public ::testing::TestWithParam<LargeCopy> {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "an address-space limit cannot work under the sanitizers";
    fs::create_directories(scratch_ / "c");
    fs::create_directories(scratch_ / "d");
    write_large_file(scratch_ / "c" / "BIG.TPL");
  }

  // doscmd with its address space limited (setrlimit RLIMIT_AS, through
  // the shell's ulimit) before it starts.
  RunResult doscmd_limited(const std::string& command) {
    return run_program("/bin/sh",
                       {"-c", "ulimit -v " + std::to_string(kAddressSpaceKiB) + " && exec \"$0\" \"$@\"",
                        DOSCMD_BINARY, "/C", command},
                       scratch_ / "c",
                       {{"DOS_DRIVE_C", (scratch_ / "c").string()},
                        {"DOS_DRIVE_D", (scratch_ / "d").string()}});
  }

  ScratchDir scratch_;
};

TEST_P(LargeFile, IsCopiedWithinAMemoryLimitFarBelowItsSize) {
  const RunResult result = doscmd_limited(GetParam().command);
  EXPECT_EQ(result.exit_status, 0) << result.output;
  const fs::path copy = scratch_ / GetParam().destination;
  ASSERT_TRUE(fs::exists(copy)) << result.output;
  EXPECT_EQ(fs::file_size(copy), kFileSize);
  EXPECT_EQ(bytes_at(copy, 0, kHead.size()), kHead);
  EXPECT_EQ(bytes_at(copy, kFileSize - kTail.size(), kTail.size()), kTail);
  EXPECT_EQ(fs::exists(scratch_ / "c" / "BIG.TPL"), GetParam().source_stays);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LargeFile,
    ::testing::Values(LargeCopy{"COPY BIG.TPL BIG.SCR", "c/BIG.SCR", true},
                      LargeCopy{"MOVE BIG.TPL D:\\BIG.TPL", "d/BIG.TPL", false}));

// A batch file is still read whole; one beyond the limit ends with the
// MS-DOS message and status 1, not an abort.
TEST_F(LargeFile, RunningOutOfMemoryIsReportedNotAnAbort) {
  fs::rename(scratch_ / "c" / "BIG.TPL", scratch_ / "c" / "BIG.BAT");
  const RunResult result = doscmd_limited("BIG");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output, "Insufficient memory\n");
}

}  // namespace
}  // namespace e2e
