// The interpreter itself: one command line, a built-in command or a batch
// file, carried out the way an MS-DOS operator expects to see it.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shell/console.h"
#include "shell/file_commands.h"

namespace sundial::shell {

class Shell {
 public:
  // current_directory: e.g. "C:\NORVEL", or "" when it is not known.
  Shell(Platform& platform, std::string_view current_directory, Console& console,
        Dialect dialect = {});

  // False when the command, or any line of the batch file it started,
  // failed.
  bool run_line(std::string_view line);

 private:
  using Builtin = bool (Shell::*)(std::string_view tail);

  bool run_command(std::string_view line, bool called);
  bool run_builtin(Builtin run, std::string_view tail);
  bool run_batch_word(std::string_view word, bool called);
  bool run_batch(std::string path);
  bool run_batch_file(const std::string& path);
  bool run_batch_line(std::string_view line);

  bool echo(std::string_view tail);
  bool remark(std::string_view tail);
  bool pause(std::string_view tail);
  bool call(std::string_view tail);
  bool del(std::string_view tail) { return files_.del(tail); }
  bool copy(std::string_view tail) { return files_.copy(tail); }
  bool move(std::string_view tail) { return files_.move(tail); }
  bool report_critical_condition();
  bool fail(std::string_view message);

  struct BuiltinCommand {
    std::string_view word;
    Builtin run;
  };
  static const BuiltinCommand kBuiltins[];

  Platform& platform_;
  std::string prompt_;
  Console& console_;
  FileCommands files_;
  bool echo_on_ = true;
  int batch_depth_ = 0;
  std::string chained_batch_;  // where the running batch file hands over
};

}  // namespace sundial::shell
