// SUNDIAL.CFG read exactly as a run reads it (the builder's own settings
// steps on the one channel service and field reader), with the read
// position taken before and after each value so that every value can be
// traced back to the lines it came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/settings.h"
#include "platform/platform.h"

namespace sundial {


// Line numbers of a file's bytes, counted from 1. A line ends after a
// line feed, or after a carriage return that no line feed follows, as an
// editor shows the file.
class LineMap {
 public:
  LineMap() = default;
  explicit LineMap(std::string_view bytes);
  int line_of(std::uint32_t offset) const;
  // The offset where line n (from 1) begins.

 private:
  std::vector<std::uint32_t> starts_{0};
};

// Parts of the file as the report needs them, each a run of bytes with the
// line it begins on, so that a file of any size is looked at in bounded
// memory.
class FileExcerpt {
 public:
  struct Piece {
    std::uint32_t start = 0;
    int first_line = 1;
    std::string bytes;
  };
  // Pieces come in file order and apart from each other.
  void add(Piece piece);
  // The byte at offset, or -1 where none is held.
  int at(std::uint32_t offset) const;
  // The bytes held from `from` on and before `to`, as far as the piece
  // that holds `from` goes.
  std::string_view range(std::uint32_t from, std::uint32_t to) const;
  // The line of the byte at offset, counted from 1; beyond what is held,
  // the last line of the piece before it.
  int line_of(std::uint32_t offset) const;

 private:
  struct Held {
    Piece piece;
    LineMap lines;
  };
  const Held* holding(std::uint32_t offset) const;
  std::vector<Held> pieces_;
};

struct TracedValue {
  int number = 0;               // 1 to 11, as in the file's order
  std::string_view name;        // the ScreenSettings field
  bool is_number = false;
  std::uint32_t before = 0;     // the read position before the read
  std::uint32_t after = 0;      // and after it
  std::uint32_t field_start = 0;  // the first byte after the skipped blanks
  std::uint32_t value_end = 0;    // the end of its bytes, before the separator
  int first_line = 0;
  int last_line = 0;
  std::string shown;            // a text as read; a number's bytes in the file
  float value = 0;              // for numbers
};

struct SettingsTrace {
  int open_error = 0;           // the run-time error of opening, 0 when it opened
  std::vector<TracedValue> values;  // the values read, in order
  int read_error = 0;           // the error of the first read that failed, 0 for none
  int failed_value = 0;         // the number of that value
  std::uint32_t failed_at = 0;  // where that read stood when it failed
  int failed_line = 0;
  ScreenSettings settings;
  FileExcerpt bytes;            // the parts of the file around the values read
  bool bytes_cut = false;       // the file goes on beyond the part after the last value
  bool complete() const { return open_error == 0 && read_error == 0; }
};

// The ScreenSettings field of value n (1 to 11), and whether it is a number.
std::string_view settings_value_name(int number);

SettingsTrace trace_settings(Platform& platform);

}  // namespace sundial
