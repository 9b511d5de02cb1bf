// The file work behind DEL, COPY and MOVE, on the platform alone. Each
// operation reports an MS-DOS error code and prints nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace sundial::shell {

// A write that could not put all its bytes on the disk. MS-DOS reports no
// code for it; 39 is the one its later versions give a full disk.
inline constexpr DosError kDiskFull = 39;

bool is_directory(Platform& platform, std::string_view name);

// Like the search behind DEL: only ordinary files (read-only ones
// included), in search order; no match at all is kFileNotFound. A name
// without a wildcard finds one file, the one of its exact name first
// where the host keeps others that differ from it only in case.
DosResult<std::vector<std::string>> find_ordinary_files(
    Platform& platform, std::string_view pattern);

DosResult<std::string> read_whole_file(Platform& platform, std::string_view name);

// Like COPY /B, in bounded memory (one buffer of 64 KiB, whatever the
// file's size). The bytes go to a new file beside the destination, under a
// name that nothing else had (DOSCMDxx.$$$), which takes the destination's
// place in one rename only once it is complete: a failed copy leaves the
// destination as it was and no half file, and a destination that turns
// out to be the source itself under another name keeps its bytes. A
// device is written where it is. An exception from the host (memory)
// passes through, after the files have been closed and the unfinished one
// removed.
DosError copy_file(Platform& platform, std::string_view from, std::string_view to);

// Like MOVE of one file: an existing destination is replaced. Within a
// drive that is one rename; across drives the file is copied as by
// copy_file and the source deleted after that, or moved in one step where
// the host can do so with the same result. A move that fails leaves
// the source and the destination as they were; only a source that cannot
// be deleted once its copy is in place (for a cause other than being
// read-only, which is found out first) stays beside the copy. Names on
// two drives that lead to one file leave it where it is.
DosError move_file(Platform& platform, std::string_view from, std::string_view to);

// The words an MS-DOS interpreter shows for the code.
std::string_view error_message(DosError error);

}  // namespace sundial::shell
