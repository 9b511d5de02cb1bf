// sundial-check against the run, on host situations drawn from seeds: on
// each the check must change nothing and foresee the status the run then
// ends with. A fixed run of seeds belongs to the suite; SUNDIAL_DIFF_SECONDS
// searches from SUNDIAL_DIFF_FROM for that long (tests/e2e/run_differential.sh),
// and SUNDIAL_DIFF_SEED or SUNDIAL_DIFF_CASE replays one situation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_generator.h"
#include "scratch.h"
#include "scratch_host.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;
using std::chrono::steady_clock;

// Long enough for a loaded machine; a program still running then is held
// by something (a FIFO, a lock) and counts as a disagreement.
constexpr std::chrono::seconds kTimeLimit{5};
constexpr int kTimedOut = -2;

struct Outcome {
  int check_status = kTimedOut;
  int run_status = kTimedOut;
  bool check_changed_host = false;
  std::string check_said;  // the check's first error, or its standard error
  std::string run_said;    // the run's standard error

  bool agrees() const {
    if (check_changed_host || check_status == kTimedOut || run_status == kTimedOut) return false;
    if (check_status == 0 || check_status == 1) return run_status == 0;
    return check_status == run_status && check_status != 2;
  }
};

std::string status_text(int status) {
  return status == kTimedOut ? "timed out" : std::to_string(status);
}

std::string first_line_with(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find(start) != std::string::npos) return line;
  return "";
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The run's clock is stopped at 09:30 where libfaketime is there;
// elsewhere the check looks at the clock as the run will, a moment later.
std::vector<std::string> check_options() {
  if (faketime_installed()) return {"--at=09:30"};
  return {};
}

// Runs program for the situation: as the ordinary user where it asks for
// one and the tests run as root (an ordinary user running them is one),
// and root may let that user run the programs here.
SplitRunResult run_for(bool ordinary_user, const std::string& program,
                       const std::vector<std::string>& args, const ScratchHost& host,
                       const std::map<std::string, std::string>& env) {
  if (!ordinary_user || !ordinary_user_may_run_the_programs())
    return run_program_split(program, args, host.work_dir_, env, kTimeLimit);
  return run_as_ordinary_user(program, args, host.work_dir_, env, kTimeLimit);
}

Outcome check_then_run(const HostSituation& situation) {
  ScratchHost host;
  const bool ordinary_user = lay_out(situation, host);
  Outcome outcome;
  const auto before = snapshot(host.scratch_.path());
  const SplitRunResult checked =
      run_for(ordinary_user, CHECK_BINARY, check_options(), host, host.env_);
  outcome.check_changed_host = snapshot(host.scratch_.path()) != before;
  if (!checked.timed_out) outcome.check_status = checked.exit_status;
  outcome.check_said = checked.standard_error.empty()
                           ? first_line_with(checked.standard_output, "error:")
                           : first_line(checked.standard_error);

  auto env = host.env_;
  if (faketime_installed()) {
    preload_faketime(env);
    env["FAKETIME"] = "2026-12-22 09:30:00";
  }
  const SplitRunResult ran = run_for(ordinary_user, SUNDIAL_BINARY, {}, host, env);
  if (!ran.timed_out) outcome.run_status = ran.exit_status;
  outcome.run_said = first_line(ran.standard_error);
  return outcome;
}

std::string report(const std::string& situation, const Outcome& outcome) {
  std::string text = situation + ": check " + status_text(outcome.check_status) + ", run " +
                     status_text(outcome.run_status);
  if (outcome.check_changed_host) text += ", and the check changed the host";
  if (!outcome.check_said.empty()) text += "\n  check: " + outcome.check_said;
  if (!outcome.run_said.empty()) text += "\n  run: " + outcome.run_said;
  return text;
}

// Every disagreement found, as the situation that shows it, with the two
// statuses as they were found. Once mended (no note) the two must agree.
// A row with a note is a disagreement not yet mended: while the statuses
// are still these, the row is skipped with its note, and the search counts
// a disagreement like it as known, not as a failure (below).
struct FoundCase {
  const char* situation;
  int check_status;
  int run_status;
  const char* note;
  bool stands_for_its_statuses = false;
};

const std::vector<FoundCase> kFound = {
    // Links as the old screen and the leftover batch files: the run does
    // not follow one out of the drive, nor one to a device or to nothing.
    {"screen=link-out", 0, 75, nullptr},
    {"screen=dangling", 0, 52, nullptr},
    {"screen=device", 0, 75, nullptr},
    {"killold=link-out", 0, 75, nullptr},
    {"makenew=link-out", 0, 75, nullptr},
    {"killold=link-in", 0, 75, nullptr},
    {"makenew=link-in", 0, 75, nullptr},
    {"killold=device", 0, 75, nullptr},
    {"makenew=device", 0, 75, nullptr},
    {"killold=dangling", 0, 52, nullptr},
    {"makenew=dangling", 0, 52, nullptr},
    // The batch file is met before the drive and the display directory.
    {"killold=device; drive=missing", 76, 75, nullptr},
    {"makenew=link-out; display=link-out", 76, 75, nullptr},
    // FIFOs: the run waited on them until it refused them.
    {"killold=fifo", 0, kTimedOut, nullptr},
    {"makenew=fifo", 0, kTimedOut, nullptr},
    {"screen=fifo", 0, 75, nullptr},
    {"screen=fifo; template=missing", 0, 75, nullptr},
    {"screen=fifo; template=fifo", 0, 75, nullptr},
    // Interpreters as the kernel starts them (the second meets COMSPEC
    // before the display directory).
    {"comspec=script-dir", 0, 75, nullptr},
    {"comspec=script-blank", 0, 51, nullptr},
    {"comspec=script-blank; display=file", 76, 51, nullptr},
    {"comspec=script-noeol", 51, 75, nullptr},
    {"comspec=script-text", 0, 75, nullptr},
    {"comspec=truncated-elf", 0, 51, nullptr},
    // As an ordinary user only; root agrees: a program that may be run and
    // not read, and a working directory that may not be read, where no
    // search finds the batch files.
    {"comspec=execute-only", 75, 0, nullptr},
    {"workdir=0333", 0, 75, nullptr},
    // The run's refusals of a template, and its status for a screen not
    // made from the template.
    {"template=missing", 1, 53, nullptr},
    {"line=11:COM1", 0, 54, nullptr},
    {"line=11:Z:\\x5CX.SCR", 1, 68, nullptr},
    {"template=link-out", 1, 75, nullptr},
    {"template=link-in", 1, 75, nullptr},
    {"template=device", 1, 75, nullptr},
    {"template=device; comspec=missing-dir", 76, 75, nullptr},
    {"display=searchonly", 1, 75, nullptr},
    // What the run refuses before it writes a batch file, the check once
    // named after the batch files' faults.
    {"line=11:COM1; screen=readonly", 75, 54, nullptr},
    {"drive=empty; killold=directory", 75, 68, nullptr},
    {"template=link-in; comspec=not-program", 51, 75, nullptr},
    {"template=link-out; display=dangling", 76, 75, nullptr},
    {"screen=link-out; comspec=truncated-elf", 51, 75, nullptr},
    {"screen=device; killold=dangling", 52, 75, nullptr},
    {"display=unreadable; comspec=unset", 5, 75, nullptr},  // as an ordinary user
    // MOVE takes the link or the device itself into the display
    // directory, which is no copy of the template.
    {"stale-copy=link-in", 0, 53, nullptr},
    {"stale-copy=link-out", 0, 53, nullptr},
    {"stale-copy=device", 0, 53, nullptr},
    // As an ordinary user: COPY may not read the template.
    {"template=unreadable", 1, 53, nullptr},
    // An empty template's name, also where values are read from the wrong
    // lines.
    {"line=11:", 0, 53, nullptr},
    // The dangling link is met before the working directory's mode, which
    // root may pass over.
    {"killold=dangling; workdir=readonly; user=nobody", 75, 52, nullptr},
    // The run locks the display directory before it reads its settings: a
    // directory that may not be searched refuses the lock file (75), one
    // that may be searched but not written is passed over, and the
    // settings then decide.
    {"drop=6; display=unreadable; user=nobody", 62, 75, nullptr},
    {"drop=6; display=searchonly; user=nobody", 75, 62, nullptr},
    {"line=11:CON; display=unreadable; user=nobody", 54, 75, nullptr},
    // Without the display directory MOVE carries no stale copy there: the
    // run meets the missing directory first.
    {"drive=shallow; stale-copy=unreadable; user=nobody", 75, 76, nullptr},
    {"stale-copy=readonly; drive=shallow; user=nobody", 75, 76, nullptr},
};

void PrintTo(const FoundCase& c, std::ostream* out) { *out << c.situation; }

std::string row_name(const ::testing::TestParamInfo<FoundCase>& info) {
  std::string name;
  for (char c : std::string(info.param.situation))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

bool holds_all_of(const HostSituation& situation, const HostSituation& part) {
  for (const auto& change : part.changes)
    if (std::find(situation.changes.begin(), situation.changes.end(), change) ==
        situation.changes.end())
      return false;
  return true;
}

// A warning is a clean bill for the run: 0 and 1 foresee the same.
bool same_foresight(int a, int b) { return a == b || ((a == 0 || a == 1) && (b == 0 || b == 1)); }

bool still_as_found(const FoundCase& found, const Outcome& outcome) {
  return found.note && !outcome.agrees() && !outcome.check_changed_host &&
         same_foresight(found.check_status, outcome.check_status) &&
         found.run_status == outcome.run_status;
}

// A disagreement is taken for a known one when the run ends with the
// row's status, the check names an error where the row's check did (or no
// error where it did not), and either the situation holds the row's first
// change, the fault the run meets (with more changes the check may well
// name another error first), or the row stands for its statuses.
bool names_an_error(int check_status) { return check_status != 0 && check_status != 1; }

const FoundCase* known_disagreement(const HostSituation& situation, const Outcome& outcome) {
  if (outcome.agrees()) return nullptr;
  for (const auto& found : kFound) {
    if (!found.note || outcome.check_changed_host || found.run_status != outcome.run_status ||
        names_an_error(found.check_status) != names_an_error(outcome.check_status))
      continue;
    const HostSituation row = HostSituation::parse(found.situation);
    if (found.stands_for_its_statuses || holds_all_of(situation, {{row.changes.front()}}))
      return &found;
  }
  return nullptr;
}

class FoundDisagreement : public ::testing::TestWithParam<FoundCase> {};

TEST_P(FoundDisagreement, CheckForeseesTheRun) {
  const HostSituation situation = HostSituation::parse(GetParam().situation);
  const Outcome outcome = check_then_run(situation);
  if (still_as_found(GetParam(), outcome))
    GTEST_SKIP() << "known disagreement: " << GetParam().note;
  // As another user, or after a change of the run, it may show as another
  // known one.
  if (const FoundCase* known = known_disagreement(situation, outcome))
    GTEST_SKIP() << "known disagreement: " << known->note << ": "
                 << report(situation.describe(), outcome);
  EXPECT_TRUE(outcome.agrees()) << report(situation.describe(), outcome);
}

INSTANTIATE_TEST_SUITE_P(Table, FoundDisagreement, ::testing::ValuesIn(kFound), row_name);

std::optional<std::uint64_t> number_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::strtoull(value, nullptr, 10);
}

struct SearchResult {
  std::size_t cases = 0;
  std::size_t known = 0;
  std::vector<std::string> failures;
};

bool same_disagreement(const Outcome& a, const Outcome& b) {
  return !b.agrees() && a.check_status == b.check_status && a.run_status == b.run_status &&
         a.check_changed_host == b.check_changed_host;
}

// The situation with every change left out that the disagreement does not
// need: the row to keep in the table.
HostSituation smallest(HostSituation situation, const Outcome& outcome) {
  for (std::size_t i = situation.changes.size(); i-- > 0 && situation.changes.size() > 1;) {
    HostSituation fewer = situation;
    fewer.changes.erase(fewer.changes.begin() + static_cast<long>(i));
    if (same_disagreement(outcome, check_then_run(fewer))) situation = std::move(fewer);
  }
  return situation;
}

void search_one(std::uint64_t seed, SearchResult& result) {
  const HostSituation situation = draw_situation(seed);
  const Outcome outcome = check_then_run(situation);
  ++result.cases;
  if (outcome.agrees()) return;
  std::string line = "seed " + std::to_string(seed) +
                     " (replay with SUNDIAL_DIFF_SEED=" + std::to_string(seed) +
                     "): " + report(situation.describe(), outcome);
  if (const FoundCase* known = known_disagreement(situation, outcome)) {
    ++result.known;
    std::cout << "known disagreement (" << known->note << "): " << line << "\n";
    return;
  }
  if (situation.changes.size() > 1)
    line += "\n  the same with only: " + smallest(situation, outcome).describe();
  result.failures.push_back(line);
}

void expect_no_failures(const SearchResult& result) {
  std::cout << result.cases << " situations, " << result.known << " known disagreements, "
            << result.failures.size() << " new\n";
  for (const auto& failure : result.failures) ADD_FAILURE() << failure;
}

// The suite's fixed seeds, in shards that ctest runs side by side.
constexpr std::uint64_t kFixedSeed = 20261224;
constexpr std::uint64_t kShards = 6;
constexpr std::uint64_t kCasesPerShard = 120;

class FixedSeeds : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(FixedSeeds, CheckForeseesTheRun) {
  SearchResult result;
  for (std::uint64_t i = 0; i < kCasesPerShard; ++i)
    search_one(kFixedSeed + GetParam() + i * kShards, result);
  expect_no_failures(result);
}

INSTANTIATE_TEST_SUITE_P(Shard, FixedSeeds, ::testing::Range<std::uint64_t>(0, kShards));

TEST(DifferentialSearch, ForAWhile) {
  const auto seconds = number_from_environment("SUNDIAL_DIFF_SECONDS");
  if (!seconds) GTEST_SKIP() << "set SUNDIAL_DIFF_SECONDS (and SUNDIAL_DIFF_FROM) to search";
  const std::uint64_t from = number_from_environment("SUNDIAL_DIFF_FROM").value_or(1);
  std::cout << "searching from seed " << from << " for " << *seconds << " s\n";
  const auto end = steady_clock::now() + std::chrono::seconds(*seconds);
  SearchResult result;
  for (std::uint64_t seed = from; steady_clock::now() < end; ++seed) search_one(seed, result);
  expect_no_failures(result);
}

TEST(DifferentialSearch, Replay) {
  const auto seed = number_from_environment("SUNDIAL_DIFF_SEED");
  const char* line = std::getenv("SUNDIAL_DIFF_CASE");
  if (!seed && !(line && *line))
    GTEST_SKIP() << "set SUNDIAL_DIFF_SEED or SUNDIAL_DIFF_CASE to replay one situation";
  const HostSituation situation = seed ? draw_situation(*seed) : HostSituation::parse(line);
  const Outcome outcome = check_then_run(situation);
  std::cout << report(situation.describe(), outcome) << "\n";
  EXPECT_TRUE(outcome.agrees());
}

// The generator itself: a seed gives one situation, its line gives it
// back, and every kind of change is drawn and can be made.
TEST(HostGenerator, SeedsRepeatAndLinesReplay) {
  std::set<std::string> kinds_seen;
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    const HostSituation situation = draw_situation(seed);
    ASSERT_EQ(draw_situation(seed), situation) << seed;
    ASSERT_EQ(HostSituation::parse(situation.describe()), situation) << situation.describe();
    for (const auto& change : situation.changes) kinds_seen.insert(change.kind);
  }
  const auto all = change_kinds();
  EXPECT_EQ(kinds_seen, std::set<std::string>(all.begin(), all.end()));
}

TEST(HostGenerator, LinesEscapeEveryByteAndLongRuns) {
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
  const HostSituation situation{
      {{"line", "4:" + every_byte + std::string(40000, 'g')}, {"template", "bytes:;{\\x"}}};
  const std::string line = situation.describe();
  EXPECT_LT(line.size(), 1200u);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(HostSituation::parse(line), situation);
  for (const char* bad : {"line", "nosuch=1", "line=4:\\x4", "line=4:{g*}", "line=4:\\q00"})
    EXPECT_THROW(HostSituation::parse(bad), std::invalid_argument) << bad;
}

TEST(HostGenerator, EveryStateCanBeMade) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    ScratchHost host;
    EXPECT_NO_THROW(lay_out(draw_situation(seed), host)) << draw_situation(seed).describe();
  }
}

// A program held by something is killed at the time limit, with what it
// started, even a child that keeps the output pipes open.
TEST(BoundedRun, EndsAHeldProgramAndWhatItStartedAtTheLimit) {
  ScratchDir scratch;
  const auto start = steady_clock::now();
  const SplitRunResult held =
      run_program_split("/bin/sh", {"-c", "sleep 30 & echo started; sleep 30"}, scratch.path(), {},
                        std::chrono::milliseconds(300));
  EXPECT_TRUE(held.timed_out);
  EXPECT_EQ(held.standard_output, "started\n");
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(5));

  const SplitRunResult quick =
      run_program_split("/bin/sh", {"-c", "exit 7"}, scratch.path(), {}, std::chrono::seconds(5));
  EXPECT_FALSE(quick.timed_out);
  EXPECT_EQ(quick.exit_status, 7);
}

}  // namespace
}  // namespace e2e
