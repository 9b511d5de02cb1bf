// DEL (ERASE), COPY and MOVE as an operator's batch lines use them: the
// arguments checked, the files found, the work done through the platform
// and the outcome told in the words an MS-DOS interpreter uses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shell/console.h"

namespace sundial::shell {

// Where an interpreter's commands differ from doscmd's own.
struct Dialect {
  // cmd.exe's COPY gives the copy the source's read-only attribute.
  bool copy_keeps_read_only = false;
};

class FileCommands {
 public:
  // current_directory: e.g. "C:\WORK", or "" when it is not known; it
  // tells when two names written differently are the same file.
  FileCommands(Platform& platform, std::string_view current_directory, Console& console,
               Dialect dialect = {});

  // Each takes the text after its command word; false when it failed.
  bool del(std::string_view tail);
  bool copy(std::string_view tail);
  bool move(std::string_view tail);

 private:
  enum class Answer { kYes, kNo, kNoOneToAsk };
  struct FileList {
    std::vector<std::string> names;
    bool all_found = true;
  };
  struct CopyCount {
    int copied = 0;
    bool all_copied = true;
  };

  bool switches_allowed(const std::vector<std::string>& switches,
                        const std::vector<std::string_view>& allowed);
  bool name_count_allowed(const std::vector<std::string>& names,
                          std::size_t fewest, std::size_t most);
  Answer confirm_whole_directory();
  void keep_read_only(std::string_view from, std::string_view to);
  bool delete_matches(std::string_view pattern);
  std::string whole_directory_pattern(std::string_view name);
  CopyCount copy_matches(std::string_view source, std::string_view destination);
  bool copy_one(std::string_view from, std::string_view to);
  FileList files_to_move(const std::vector<std::string>& sources);
  bool move_matches(const std::vector<std::string>& sources,
                    std::string_view destination);
  bool fail(std::string_view message);

  Platform& platform_;
  std::string current_directory_;
  Console& console_;
  Dialect dialect_;
};

}  // namespace sundial::shell
