/*
 * Turns an error number into words by searching one constant table from the front, with fixed
 * words for a number that is not in it. It neither raises nor keeps anything.
 */
#include "services/error_meanings.h"

#include <algorithm>
#include <iterator>

#include "services/run_error.h"

namespace sundial {
namespace {

struct Meaning {
  int number;
  std::string_view words;
};

// The search compares numbers one by one, so the rows need no sorting. If a number were listed
// twice, the first row would win. A new error without a row here is reported with the general
// words.
constexpr Meaning kMeanings[] = {
    {error::kInvalidRequest, "invalid request"},
    {error::kOutOfMemory, "out of memory"},
    {error::kNoRoomForText, "no room for another text or channel"},
    {error::kTextTooLong, "text too long"},
    {error::kHandlerEndedWithoutResume, "the error handler ended without resuming"},
    {error::kResumeWithoutError, "resume without an error"},
    {error::kOutOfPaper, "printer out of paper"},
    {error::kNotAProgram, "not a program"},
    {error::kChannelNotOpen, "file not open"},
    {error::kFileNotFound, "file not found"},
    {error::kWrongChannelMode, "a device, not a file"},
    {error::kChannelOpenAlready, "file already open"},
    {error::kDeviceFailure, "device failure"},
    {error::kDiskFull, "disk full"},
    {error::kReadPastEnd, "read past the end"},
    {error::kBadFileName, "bad file name"},
    {error::kTooManyFiles, "too many open files"},
    {error::kNoSuchDrive, "drive not there"},
    {error::kWriteProtected, "write-protected or in use"},
    {error::kDriveNotReady, "drive not ready"},
    {error::kDiskError, "disk error"},
    {error::kNotSameDrive, "not the same drive"},
    {error::kAccessDenied, "access denied"},
    {error::kPathNotFound, "path not found"},
    {error::kFirstFatal, "the system's memory bookkeeping is damaged"},
    {error::kTextSpaceDamaged, "the text space's bookkeeping is damaged"},
};

}  // namespace

// The view returned points at a string literal, in the table or in the fallback, so it stays valid
// for the whole run and callers need not copy it.
std::string_view error_meaning(int number) {
  const auto found = std::find_if(std::begin(kMeanings), std::end(kMeanings),
                                  [number](const Meaning& m) { return m.number == number; });
  return found == std::end(kMeanings) ? "a failure of the system" : found->words;
}

}  // namespace sundial
