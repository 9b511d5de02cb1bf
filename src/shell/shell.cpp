/*
 * Runs a command line by splitting it into a word and a tail, trying the word against the built-in
 * table and otherwise taking it as a batch file. The lines of a batch file come back through the
 * same path, so a CALL inside one nests, while a plain batch name is left in a shared field for
 * the loop that started the current file. Results travel back as true or false, and the message
 * for a failure is shown where it is found.
 */
#include "shell/shell.h"

#include <new>
#include <utility>

#include "platform/dos_names.h"
#include "shell/command_line.h"
#include "shell/current_directory.h"
#include "shell/file_operations.h"

namespace sundial::shell {
namespace {

// MS-DOS runs out of memory somewhere around here; we stop before a
// batch file that calls itself can exhaust ours.
constexpr int kDeepestCalls = 16;
// A batch file that hands over to itself would never end.
constexpr int kLongestChain = 100;
constexpr std::string_view kBatchExtension = ".BAT";

std::string_view without_leading_blanks(std::string_view text) {
  // Text of blanks alone gives npos, which substr would answer with an exception, hence the
  // separate empty result.
  const std::size_t start = text.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

std::string_view without_at_sign(std::string_view text) {
  text = without_leading_blanks(text);
  return text.starts_with('@') ? text.substr(1) : text;
}

std::string trimmed_upper(std::string_view text) {
  text = without_leading_blanks(text);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return upper_ascii(text);
}

// Lines that are never echoed: blank ones, remarks and labels.
bool is_silent_line(std::string_view text) {
  const std::string word = split_command(text).word;
  return word.empty() || word.front() == ':' || equal_ignoring_case(word, "REM");
}

std::string batch_file_name(std::string_view word) {
  // The length is tested first because the subtraction would wrap for a word shorter than the
  // extension. BUILD becomes BUILD.BAT, build.bat stays as it is, and RUN.TXT becomes RUN.TXT.BAT.
  const bool has_extension = word.size() >= kBatchExtension.size() &&
      equal_ignoring_case(word.substr(word.size() - kBatchExtension.size()), kBatchExtension);
  return has_extension ? std::string(word) : std::string(word) + std::string(kBatchExtension);
}

}  // namespace

const Shell::BuiltinCommand Shell::kBuiltins[] = {
    {"ECHO", &Shell::echo},   {"REM", &Shell::remark}, {"DEL", &Shell::del},
    {"ERASE", &Shell::del},   {"COPY", &Shell::copy},  {"MOVE", &Shell::move},
    {"PAUSE", &Shell::pause}, {"CALL", &Shell::call},
};

Shell::Shell(Platform& platform, std::string_view current_directory, Console& console,
             Dialect dialect)
    : platform_(platform),
      prompt_(prompt_for(current_directory)),
      console_(console),
      files_(platform, current_directory, console, dialect) {}

bool Shell::run_line(std::string_view line) { return run_command(line, false); }

bool Shell::run_command(std::string_view line, bool called) {
  const CommandText command = split_command(without_at_sign(line));
  if (command.word.empty()) return true;
  for (const auto& builtin : kBuiltins) {
    if (!equal_ignoring_case(command.word, builtin.word)) continue;
    const bool succeeded = run_builtin(builtin.run, command.tail);
    // The condition is asked for on the left of the &&, so that it is taken and reported even when
    // the built-in itself has failed.
    return report_critical_condition() && succeeded;
  }
  return run_batch_word(command.word, called);
}

// A failure of the host that comes as an exception (memory, above all)
// fails the command with the message MS-DOS gives; the batch goes on.
bool Shell::run_builtin(Builtin run, std::string_view tail) {
  try {
    return (this->*run)(tail);
  } catch (const std::bad_alloc&) {
    return fail(error_message(dos::kNotEnoughMemory));
  } catch (...) {
    return fail(error_message(dos::kGeneralFailure));
  }
}

// Inside a batch file, naming another one hands over to it for good, as
// MS-DOS does; CALL comes back.
bool Shell::run_batch_word(std::string_view word, bool called) {
  const std::string path = batch_file_name(word);
  const auto attributes = platform_.file_attributes(path);
  if (has_wildcard(word) || !attributes.ok() || (attributes.value & attr::kDirectory))
    return fail("Bad command or file name");
  // The name is only noted here and counts as success; run_batch starts it once run_batch_file has
  // stopped at this line. With CALL, or outside a batch, the file runs at once.
  if (batch_depth_ > 0 && !called) {
    chained_batch_ = path;
    return true;
  }
  return run_batch(path);
}

bool Shell::run_batch(std::string path) {
  if (batch_depth_ >= kDeepestCalls) return fail("Batch files nested too deep");
  ++batch_depth_;
  bool all_succeeded = true;
  // A chain runs at one depth: if A.BAT names B.BAT, the first pass ends early and the second runs
  // B.BAT. Passes 0 to 99 run, and a 101st file is refused.
  for (int runs = 0; !path.empty(); ++runs) {
    if (runs == kLongestChain) {
      all_succeeded = fail("Batch files chained too deep");
      break;
    }
    all_succeeded = run_batch_file(path) && all_succeeded;
    // Emptying the field ends the loop when no successor was named, and keeps a finished chain
    // from stopping the batch that made the CALL.
    path = std::exchange(chained_batch_, {});
  }
  --batch_depth_;
  return all_succeeded;
}

// A failing line does not stop the ones after it.
bool Shell::run_batch_file(const std::string& path) {
  const auto bytes = read_whole_file(platform_, path);
  if (!bytes.ok()) return fail("Batch file missing");
  bool all_succeeded = true;
  for (const auto& line : batch_lines(bytes.value)) {
    // The line stands left of the &&; the other way round, one failure would skip all later lines.
    all_succeeded = run_batch_line(line) && all_succeeded;
    if (!chained_batch_.empty()) break;
  }
  return all_succeeded;
}

bool Shell::run_batch_line(std::string_view line) {
  const std::string_view text = without_leading_blanks(line);
  const bool quiet = text.starts_with('@');
  const std::string_view command = quiet ? text.substr(1) : text;
  if (is_silent_line(command)) return true;
  if (echo_on_ && !quiet) console_.show(prompt_ + std::string(command) + '\n');
  return run_command(command, false);
}

bool Shell::echo(std::string_view tail) {
  if (tail.starts_with('.')) {
    console_.show(std::string(tail.substr(1)) + '\n');
    return true;
  }
  // A tail of " on " switches echoing on, while " on time" is shown as "on time", without its
  // first character only.
  const std::string setting = trimmed_upper(tail);
  if (setting.empty())
    console_.show(echo_on_ ? "ECHO is on\n" : "ECHO is off\n");
  else if (setting == "ON" || setting == "OFF")
    echo_on_ = setting == "ON";
  else
    console_.show(std::string(tail.substr(1)) + '\n');
  return true;
}

bool Shell::remark(std::string_view) { return true; }

// Waits only when someone can press the key.
bool Shell::pause(std::string_view) {
  console_.show("Press any key to continue . . .");
  if (!platform_.console_can_answer() || !console_.answer()) console_.show("\n");
  return true;
}

// Going through run_command lets CALL take a built-in as well as a batch file; an empty tail does
// nothing and succeeds.
bool Shell::call(std::string_view tail) { return run_command(tail, true); }

bool Shell::report_critical_condition() {
  const DosError condition = platform_.take_critical_condition();
  return condition ? fail(error_message(condition)) : true;
}

bool Shell::fail(std::string_view message) {
  console_.show(std::string(message) + '\n');
  return false;
}

}  // namespace sundial::shell
