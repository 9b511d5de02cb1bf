// sundial-check and sundial side by side on the same scratch hosts: for
// every error the check must give the status that the run then exits
// with, and the check itself must leave the whole host as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "scratch.h"
#include "scratch_host.h"
#include "worked_settings.h"

namespace e2e {
namespace {
namespace fs = std::filesystem;

// The scratch host with an old screen in the display directory and a template of other text in the
// working directory. The tests change settings_, env_ or the files, then start the two programs
// through check() and run(), which hand back status, standard output and standard error apart. The
// members are public because the arrange functions of the cases below are plain lambdas that reach
// in from outside the class.
class CheckBesideRun : public ::testing::Test, public ScratchHost {
 public:
  CheckBesideRun() {
    write_file(display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
    write_file(work_dir_ / "WELCOME.TPL", "WELCOME TO NORVEL\r\n");
  }

  // The default time is the one at which run() stops the clock, so both programs pick their
  // greeting for the same hour. Arguments given by a test replace it altogether.
  SplitRunResult check(std::vector<std::string> args = {"--at=09:30"}) {
    return run_as_user(CHECK_BINARY, std::move(args), env_);
  }

  // The run at 09:30 when libfaketime is there to stop the clock.
  SplitRunResult run() {
    // A copy, so that the preloaded library and the stopped time reach only this one start and not
    // the check or a later test step that uses env_.
    auto env = env_;
    if (faketime_installed()) {
      preload_faketime(env);
      env["FAKETIME"] = "2026-12-22 09:30:00";
    }
    return run_as_user(SUNDIAL_BINARY, {}, env);
  }

  // From here on the programs run as an ordinary user who owns the whole
  // host; files that root makes afterwards are root's.
  void hand_host_to_ordinary_user() {
    // lchown changes a symbolic link itself; chown would follow it and change the owner of its
    // target, or fail on a link that leads nowhere. An ASSERT only leaves this function, so
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    for (const auto& entry : fs::recursive_directory_iterator(scratch_.path()))
      ASSERT_EQ(::lchown(entry.path().c_str(), kOrdinaryUser, kOrdinaryGroup), 0) << entry.path();
    // The iterator gives what lies below the scratch directory but not the directory itself, which
    // needs its own call.
    ASSERT_EQ(::chown(scratch_.path().c_str(), kOrdinaryUser, kOrdinaryGroup), 0) << scratch_.path();
    // Set last: the programs change user only once the whole host belongs to that user.
    as_ordinary_user_ = true;
  }

 private:
  SplitRunResult run_as_user(const std::string& program, std::vector<std::string> args,
                             const std::map<std::string, std::string>& env) {
    // Until the host is handed over, both programs run as whoever runs the tests, which may be
    // root.
    if (!as_ordinary_user_) return run_program_split(program, args, work_dir_, env);
    return run_as_ordinary_user(program, args, work_dir_, env);
  }

  bool as_ordinary_user_ = false;
};

// Who the programs of a case run as.
enum class User {
  kAny,       // whoever runs the tests
  kOrdinary,  // not root: root may write where the mode bits say no
  kBesideRoot,  // an ordinary user among files of root's: needs root to make them
};

// One host and what both programs must make of it. arrange gets the host with its settings already
// written and, where the case asks for an ordinary user, already handed over, so what it creates
// under root is root's. The two statuses are equal for errors; they differ where the check only
// warns, with 1 from the check and 0 from the run.
struct HostCase {
  const char* name;
  std::function<void(CheckBesideRun&)> arrange;
  int check_status;
  int run_status;
  // An empty text is found in any report, so a case that gives "" compares the statuses and the
  // untouched host but not the wording.
  const char* finding;  // a part of the report's findings
  User user = User::kAny;
  // An instrumented program reads its own file when it starts.
  bool readable_programs_only = false;
};

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the cases marked readable_programs_only are skipped: they take away the
// right to read the program, which an instrumented one needs in order to start. The macro is set
// by the compiler for the tests, so it stands for the programs only when both are built alike.
constexpr bool kProgramsReadThemselves = true;
#else
constexpr bool kProgramsReadThemselves = false;
#endif

// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name;
// without it the struct would be shown as raw bytes.
void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

// Joins the host with a HostCase as parameter. The suites below all instantiate this one class,
// each under its own prefix, so every host in them goes through the same test body.
class SideBySide : public CheckBesideRun, public ::testing::WithParamInterface<HostCase> {};

// The order matters. The host is handed over first, then the settings are written and the case
// arranged, so that root's later files stay root's. The snapshot comes after all of that and is
// compared before the run, because the run does change the host. Check and run therefore start
// from the same state, and the check's forecast can be held against what the run really returns.
TEST_P(SideBySide, CheckChangesNothingAndForeseesTheRunsStatus) {
  const bool root = ::geteuid() == 0;
  const User user = GetParam().user;
  // Someone who is not root cannot leave root's files behind, so these cases have no meaning then.
  // A kOrdinary case needs no such skip, as that person already is an ordinary user.
  if (user == User::kBesideRoot && !root) GTEST_SKIP() << "only root can make root's files";
  if (GetParam().readable_programs_only && kProgramsReadThemselves)
    GTEST_SKIP() << "the sanitizers' programs must read their own file";
  // Only root has to change user here. A kAny case stays with whoever runs the tests, and a
  // kOrdinary case started by an ordinary user already has the rights it needs.
  if (user != User::kAny && root) {
    if (!ordinary_user_may_run_the_programs())
      GTEST_SKIP() << "root cannot run the programs as an ordinary user here (no setpriv, or "
                      "the build lies in a directory that only root may enter)";
    ASSERT_NO_FATAL_FAILURE(hand_host_to_ordinary_user());
  }
  write_settings();
  GetParam().arrange(*this);
  const auto before = snapshot(scratch_.path());
  const SplitRunResult checked = check();
  EXPECT_EQ(snapshot(scratch_.path()), before) << "the check changed the host";
  // Findings, errors among them, belong to the report on standard output; standard error has to
  // stay empty even where the status is not 0.
  EXPECT_EQ(checked.standard_error, "");
  EXPECT_NE(checked.standard_output.find(GetParam().finding), std::string::npos)
      << checked.standard_output;

  // From here on the host may change. The statuses are compared only after both programs have run,
  // so a failure shows the check's whole report as well as the run's own message.
  const SplitRunResult ran = run();
  EXPECT_EQ(checked.exit_status, GetParam().check_status) << checked.standard_output;
  EXPECT_EQ(ran.exit_status, GetParam().run_status) << ran.standard_error;
}

// The test has already written the settings when arrange is called, so a changed value counts only
// after the file is written again. The other values stay as they were.
void set_setting(CheckBesideRun& t, Setting setting, std::string value) {
  t.settings_[setting] = std::move(value);
  t.write_settings();
}

// Takes the write bits from owner, group and others but leaves the rest, so the directory can
// still be listed and entered. Nothing can then be created, renamed or deleted in it, though a
// file already there can still be written if its own mode allows. Root is not held by these bits,
// which is why the cases that use this ask for User::kOrdinary.
void make_unwritable_directory(const fs::path& directory) {
  fs::permissions(directory, fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write,
                  fs::perm_options::remove);
}

// The mode is set after writing, since a newly created file gets no execute bit; adding keeps the
// bits it already has.
void make_program(const fs::path& file, const std::string& bytes) {
  write_file(file, bytes);
  fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
}

// One value of 32,700 bytes is still below the limit of 32,750, so it does not fall under
// ValueTooLong. Only the line built around the greeting passes the limit, as what is added to it
// takes more than the 50 bytes left.
const std::string kLongGreeting(32700, 'g');

// Each of these hosts stops the run with an error, and both programs must give the same status for
// it. Where two errors meet in one host, the expected status also fixes which of them is looked at
// first. The case names become part of the test names, so they must be unique within a suite and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Errors, SideBySide,
    ::testing::Values(
        HostCase{"MissingSettingsFile",
                 [](CheckBesideRun& t) { fs::remove(t.work_dir_ / "SUNDIAL.CFG"); }, 52, 52,
                 "SUNDIAL.CFG: error: there is no such file"},
        HostCase{"TenValues",
                 [](CheckBesideRun& t) {
                   t.settings_.resize(10);
                   t.write_settings();
                 },
                 62, 62, "SUNDIAL.CFG:10: error: the file ends after value 10"},
        HostCase{"LineFeedsOnly", [](CheckBesideRun& t) { t.write_settings("\n"); }, 62, 62,
                 "line feeds without carriage returns"},
        HostCase{"ValueTooLong",
                 [](CheckBesideRun& t) { set_setting(t, kMorning, std::string(40000, 'x')); },
                 15, 15, "is longer than 32,750 bytes"},
        HostCase{"GreetingLineTooLong",
                 [](CheckBesideRun& t) {
                   // All four greetings are made long because the run goes by the real clock where
                   // libfaketime is missing, and any of the four may then be the one it uses. One
                   // long greeting would make the result depend on the time of day.
                   for (Setting s : {kMorning, kAfternoon, kEvening, kNight})
                     t.settings_[s] = kLongGreeting;
                   t.write_settings();
                 },
                 15, 15, "the greeting line passes 32,750 bytes"},
        HostCase{"PipeInScreenName",
                 [](CheckBesideRun& t) { set_setting(t, kScreenFile, "A|B"); }, 64, 64,
                 "holds the byte 0x7C (|)"},
        HostCase{"ScreenNameIsTheTemplate",
                 [](CheckBesideRun& t) { set_setting(t, kScreenFile, "welcome.tpl"); }, 64, 64,
                 "SUNDIAL.CFG:10: error: the screen's name"},
        HostCase{"BlankInTemplateName",
                 [](CheckBesideRun& t) { set_setting(t, kTemplateFile, "A B"); }, 64, 64,
                 "SUNDIAL.CFG:11: error: the template's name"},
        HostCase{"ScreenNameOfDevice",
                 [](CheckBesideRun& t) { set_setting(t, kScreenFile, "NUL"); }, 54, 54,
                 "is a device, not a file"},
        // With no display directory the device is still refused first.
        HostCase{"ScreenNameOfPrinterWithoutDisplayDirectory",
                 [](CheckBesideRun& t) {
                   // A missing display directory alone gives 76, as the case
                   // DisplayDirectoryMissing shows; the 54 expected here proves that the name is
                   // judged before the directory is looked for.
                   set_setting(t, kScreenFile, "COM9");
                   fs::remove_all(t.drive_c_ / "norvel" / "display");
                 },
                 54, 54, "is a device, not a file"},
        HostCase{"DriveCNotMapped", [](CheckBesideRun& t) { t.env_.erase("DOS_DRIVE_C"); }, 68,
                 68, "sundial-check: error: drive C:"},
        HostCase{"DisplayDirectoryMissing",
                 [](CheckBesideRun& t) { fs::remove_all(t.drive_c_ / "norvel" / "display"); },
                 76, 76, "sundial-check: error: C:\\NORVEL\\DISPLAY (the host directory \""},
        // The messages name the host directories that the drive stands for.
        HostCase{"DriveCNamesNoDirectory",
                 [](CheckBesideRun& t) { t.env_["DOS_DRIVE_C"] = t.host_file("nowhere"); }, 76, 76,
                 "sundial-check: error: environment: DOS_DRIVE_C \""},
        HostCase{"DriveCOneLevelTooDeep",
                 [](CheckBesideRun& t) { t.env_["DOS_DRIVE_C"] = (t.drive_c_ / "norvel").string(); },
                 76, 76, "/c/norvel/NORVEL/DISPLAY\") does not exist"},
        HostCase{"MissingSettingsFileInTheHostDirectory",
                 [](CheckBesideRun& t) { fs::remove(t.work_dir_ / "SUNDIAL.CFG"); }, 52, 52,
                 "/work\"); sundial reads its eleven values from there"},
        HostCase{"DisplayDirectoryIsFile",
                 [](CheckBesideRun& t) {
                   // The directory and the old screen in it have to go before a file can take the
                   // same name.
                   fs::remove_all(t.display_dir_);
                   write_file(t.display_dir_, "not a directory\r\n");
                 },
                 76, 76, "is a file, not a directory"},
        HostCase{"ComspecUnset", [](CheckBesideRun& t) { t.env_.erase("COMSPEC"); }, 5, 5,
                 "sundial-check: error: environment: COMSPEC is not set"},
        HostCase{"ComspecEmpty", [](CheckBesideRun& t) { t.env_["COMSPEC"] = ""; }, 75, 75,
                 "cannot be started"},
        HostCase{"ComspecDirectoryMissing",
                 [](CheckBesideRun& t) { t.env_["COMSPEC"] = t.host_file("nodir/doscmd"); }, 76,
                 76, "lies in a directory that does not exist"},
        HostCase{"ComspecIsDirectory",
                 [](CheckBesideRun& t) { t.env_["COMSPEC"] = t.work_dir_.string(); }, 75, 75,
                 "cannot be started"},
        HostCase{"ComspecNotExecutable",
                 [](CheckBesideRun& t) {
                   // The text would do as a script, and only the execute permission is missing.
                   // That is refused with 75, unlike the next case.
                   write_file(t.host_file("shell"), "#!/bin/sh\n");
                   t.env_["COMSPEC"] = t.host_file("shell");
                 },
                 75, 75, "cannot be started"},
        HostCase{"ComspecNotAProgram",
                 [](CheckBesideRun& t) {
                   // Here the permission is given but the content is neither a script with a "#!"
                   // line nor a binary, so the system finds no way to start it: 51 instead of 75.
                   make_program(t.host_file("shell"), "not a program\n");
                   t.env_["COMSPEC"] = t.host_file("shell");
                 },
                 51, 51, "is not a program that this system can start"},
        HostCase{"ComspecOnUnmappedDrive",
                 [](CheckBesideRun& t) { t.env_["COMSPEC"] = "D:\\DOSCMD"; }, 68, 68,
                 "lies on a drive that is not there"},
        HostCase{"ReadOnlyLeftoverBatchFile",
                 [](CheckBesideRun& t) {
                   write_file(t.work_dir_ / "MAKENEW.BAT", "COPY A B\r\n");
                   make_read_only(t.work_dir_ / "MAKENEW.BAT");
                 },
                 75, 75, "sundial-check: error: MAKENEW.BAT in"},
        HostCase{"BatchFileIsDirectory",
                 [](CheckBesideRun& t) { fs::create_directory(t.work_dir_ / "KILLOLD.BAT"); }, 75,
                 75, "is a directory, where sundial writes its batch file"},
        HostCase{"ReadOnlyScreen",
                 [](CheckBesideRun& t) { make_read_only(t.display_dir_ / "WELCOME.SCR"); }, 75,
                 75, "WELCOME.SCR is read-only"},
        HostCase{"ScreenIsDirectory",
                 [](CheckBesideRun& t) {
                   fs::remove(t.display_dir_ / "WELCOME.SCR");
                   fs::create_directory(t.display_dir_ / "WELCOME.SCR");
                 },
                 75, 75, "WELCOME.SCR is a directory"},
        HostCase{"WorkingDirectoryNotWritable",
                 [](CheckBesideRun& t) { make_unwritable_directory(t.work_dir_); }, 75, 75,
                 "sundial-check: error: the current directory", User::kOrdinary},
        HostCase{"DisplayDirectoryNotWritable",
                 [](CheckBesideRun& t) {
                   // The old screen is removed first so that the run would have to create a new
                   // one, which the directory forbids: 75. With the screen left in place the same
                   // directory gives 53, as in DisplayDirectoryNotWritableWithScreen, where the
                   // old screen cannot be deleted.
                   fs::remove(t.display_dir_ / "WELCOME.SCR");
                   make_unwritable_directory(t.display_dir_);
                 },
                 75, 75, "/display\") is not writable for the user nobody, so "
                 "C:\\NORVEL\\DISPLAY\\WELCOME.SCR cannot be made",
                 User::kOrdinary}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

// Puts a symbolic link at name, in the place of whatever file is there. create_symlink fails on a
// name that exists, hence the removal first, which is no error when there is nothing to remove.
// The target comes first and need not exist, so the same helper makes the links that lead nowhere.
void link(const fs::path& target, const fs::path& name) {
  fs::remove(name);
  fs::create_symlink(target, name);
}

// replace sets exactly these three bits, so the read and write permissions are gone for everybody.
// Root can read the file all the same, so only an ordinary user meets a program that starts but
// cannot be read.
void make_execute_only(const fs::path& file) {
  fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::replace);
}

// Hosts on which the check once said otherwise than the run: links out of
// the drive and links that lead nowhere, interpreters that the system
// refuses to start, and what an ordinary user may do.
INSTANTIATE_TEST_SUITE_P(
    Agreement, SideBySide,
    ::testing::Values(
        HostCase{"TemplateNamedAsABatchFile",
                 [](CheckBesideRun& t) { set_setting(t, kTemplateFile, "killold.bat"); }, 64, 64,
                 "SUNDIAL.CFG:11: error: the template's name \"killold.bat\" is the batch file"},
        HostCase{"TemplateNamedAsABatchFileInADirectory",
                 [](CheckBesideRun& t) { set_setting(t, kTemplateFile, "SUB\\MAKENEW.BAT"); }, 64,
                 64, "is the batch file MAKENEW.BAT"},
        HostCase{"ScreenNameThatTheOpeningWouldCut",
                 [](CheckBesideRun& t) { set_setting(t, kScreenFile, std::string(238, 'S')); }, 64,
                 64, "bytes long, and an opening keeps only the first 255"},
        HostCase{"TemplateNameThatTheOpeningWouldCut",
                 [](CheckBesideRun& t) { set_setting(t, kTemplateFile, std::string(256, 'T')); },
                 64, 64, "bytes long, and an opening keeps only the first 255"},
        HostCase{"TemplateNamedAsTheConsole",
                 [](CheckBesideRun& t) { set_setting(t, kTemplateFile, "CON"); }, 54, 54,
                 "the template's name \"CON\" is a device, not a file"},
        HostCase{"TemplateNamedAsNulWithExtensionInADirectory",
                 [](CheckBesideRun& t) { set_setting(t, kTemplateFile, "SUB\\NUL.TPL"); }, 54, 54,
                 "is a device, not a file"},
        // A colon at the end is the device as well, on Linux as on MS-DOS.
        HostCase{"TemplateNamedAsAPortWithAColon",
                 [](CheckBesideRun& t) { set_setting(t, kTemplateFile, "COM1:"); }, 54, 54,
                 "is a device, not a file"},
        HostCase{"TemplateNamedAsTheConsoleWithAColonInADirectory",
                 [](CheckBesideRun& t) { set_setting(t, kTemplateFile, "SUB\\con:"); }, 54, 54,
                 "is a device, not a file"},
        // The screen's path is looked at before anything else is done.
        HostCase{"ScreenIsADirectoryAndComspecUnset",
                 [](CheckBesideRun& t) {
                   // An unset COMSPEC alone gives 5; the 75 here shows that the directory at the
                   // screen's name is found first.
                   fs::remove(t.display_dir_ / "WELCOME.SCR");
                   fs::create_directory(t.display_dir_ / "WELCOME.SCR");
                   t.env_.erase("COMSPEC");
                 },
                 75, 75, "WELCOME.SCR is a directory, not a screen, and sundial refuses it"},
        HostCase{"SettingsFileIsAFifo",
                 [](CheckBesideRun& t) {
                   // Opening a fifo for reading normally waits until someone opens it for writing,
                   // and nobody does here. A program that opened it like a file would hang instead
                   // of giving the 75 expected. mkfifo fails on a name in use, so the settings
                   // file written before has to go first.
                   fs::remove(t.work_dir_ / "SUNDIAL.CFG");
                   ::mkfifo((t.work_dir_ / "SUNDIAL.CFG").c_str(), 0644);
                 },
                 75, 75, "SUNDIAL.CFG"},
        HostCase{"KillOldIsAFifo",
                 [](CheckBesideRun& t) { ::mkfifo((t.work_dir_ / "KILLOLD.BAT").c_str(), 0644); },
                 75, 75, "KILLOLD.BAT in"},
        HostCase{"OldScreenIsAFifo",
                 [](CheckBesideRun& t) {
                   fs::remove(t.display_dir_ / "WELCOME.SCR");
                   ::mkfifo((t.display_dir_ / "WELCOME.SCR").c_str(), 0644);
                 },
                 75, 75, "WELCOME.SCR"},
        HostCase{"ScreenLinkOutOfTheDrive",
                 [](CheckBesideRun& t) {
                   write_file(t.host_file("outside.txt"), "NOT A SCREEN\r\n");
                   link(t.host_file("outside.txt"), t.display_dir_ / "WELCOME.SCR");
                 },
                 75, 75, "C:\\NORVEL\\DISPLAY\\WELCOME.SCR cannot be reached (access denied): a link out of the drive,"},
        // A directory beside the drive's whose name begins with it is no
        // part of the drive.
        HostCase{"ScreenLinkIntoADirectoryBesideTheDrive",
                 [](CheckBesideRun& t) {
                   fs::create_directory(t.host_file("c2"));
                   write_file(t.host_file("c2") / "OTHER.SCR", "NOT A SCREEN\r\n");
                   link(t.host_file("c2") / "OTHER.SCR", t.display_dir_ / "WELCOME.SCR");
                 },
                 75, 75, "C:\\NORVEL\\DISPLAY\\WELCOME.SCR cannot be reached (access denied): a link out of the drive,"},
        HostCase{"CurrentDirectoryBesideTheDriveIsOnNoDrive",
                 [](CheckBesideRun& t) {
                   // The drive's directory gets a name that is the beginning of the working
                   // directory's name: "wor" and "work". Comparing the paths as bare text would
                   // place the current directory on drive C; the finding expects a host directory
                   // instead. DOS_DRIVE_C has to follow the renaming, or the drive itself would be
                   // missing.
                   fs::rename(t.drive_c_, t.host_file("wor"));
                   t.env_["DOS_DRIVE_C"] = t.host_file("wor").string();
                   fs::remove(t.work_dir_ / "SUNDIAL.CFG");
                 },
                 52, 52, "there is no such file in the current directory (the host directory"},
        HostCase{"ScreenLinkLeadingNowhere",
                 [](CheckBesideRun& t) {
                   // The link stays within the drive but its target does not exist, which gives
                   // 52. The links out of the drive above are refused with 75 although their
                   // targets are there.
                   link(t.drive_c_ / "gone.scr", t.display_dir_ / "WELCOME.SCR");
                 },
                 52, 52, "C:\\NORVEL\\DISPLAY\\WELCOME.SCR cannot be opened (a link that leads nowhere?), so the greeti"},
        HostCase{"KillOldLinkOutOfTheDrive",
                 [](CheckBesideRun& t) {
                   write_file(t.host_file("outside.txt"), "KEEP\r\n");
                   link(t.host_file("outside.txt"), t.work_dir_ / "KILLOLD.BAT");
                 },
                 75, 75, "KILLOLD.BAT in the current directory cannot be reached (access denied): a link out of the"},
        HostCase{"MakeNewLinkOutOfTheDrive",
                 [](CheckBesideRun& t) {
                   write_file(t.host_file("outside.txt"), "KEEP\r\n");
                   link(t.host_file("outside.txt"), t.work_dir_ / "MAKENEW.BAT");
                 },
                 75, 75, "MAKENEW.BAT in the current directory cannot be reached (access denied): a link out of the"},
        HostCase{"KillOldLinkLeadingNowhere",
                 [](CheckBesideRun& t) { link(t.work_dir_ / "gone.bat", t.work_dir_ / "KILLOLD.BAT"); },
                 52, 52, "KILLOLD.BAT in the current directory cannot be opened (a link that leads nowhere?), so the"},
        HostCase{"MakeNewLinkLeadingNowhere",
                 [](CheckBesideRun& t) { link(t.work_dir_ / "gone.bat", t.work_dir_ / "MAKENEW.BAT"); },
                 52, 52, "MAKENEW.BAT in the current directory cannot be opened (a link that leads nowhere?), so the"},
        HostCase{"ComspecScriptNamesADirectory",
                 [](CheckBesideRun& t) {
                   // The script itself is in order and executable, but the interpreter its first
                   // line names is a directory, which cannot be executed: 75, as if COMSPEC named
                   // the directory.
                   make_program(t.host_file("shell"), "#!" + t.work_dir_.string() + "\n");
                   t.env_["COMSPEC"] = t.host_file("shell");
                 },
                 75, 75, "cannot be started"},
        HostCase{"ComspecScriptNamesAFileThatIsNoProgram",
                 [](CheckBesideRun& t) {
                   make_program(t.host_file("shell"), "#!/etc/passwd\n");
                   t.env_["COMSPEC"] = t.host_file("shell");
                 },
                 75, 75, "cannot be started"},
        HostCase{"ComspecTruncatedProgram",
                 [](CheckBesideRun& t) {
                   // The first 100 bytes still begin the way doscmd does, but the code they
                   // announce is cut off. The file has the permission to run and the right
                   // beginning, and only loading it shows that it is no program.
                   make_program(t.host_file("shell"), read_file(DOSCMD_BINARY).substr(0, 100));
                   t.env_["COMSPEC"] = t.host_file("shell");
                 },
                 51, 51, "is not a program that this system can start"},
        HostCase{"ComspecMarkThenABlank",
                 [](CheckBesideRun& t) {
                   // A line end follows the mark but no interpreter is named: 51, the same as for
                   // a file that is no program at all.
                   make_program(t.host_file("shell"), "#! \n");
                   t.env_["COMSPEC"] = t.host_file("shell");
                 },
                 51, 51, "is not a program that this system can start"},
        HostCase{"ComspecMarkWithoutLineEnd",
                 [](CheckBesideRun& t) {
                   // The same mark without any line end gives 75, so the two cases are kept apart
                   // here although neither names an interpreter.
                   make_program(t.host_file("shell"), "#!");
                   t.env_["COMSPEC"] = t.host_file("shell");
                 },
                 75, 75, "cannot be started"},
        // MOVE renames within a drive and keeps the copy read-only.
        HostCase{"ReadOnlyStaleCopyInAWorkingDirectoryOnDriveC",
                 [](CheckBesideRun& t) {
                   // Drive C now stands for the whole scratch directory, so the working directory
                   // lies on it too and MOVE stays within one drive. The norvel directory moves up
                   // a level because C:\NORVEL\DISPLAY must still be found from the new root. The
                   // stale copy then reaches the display directory read-only, and appending to it
                   // fails with 75.
                   t.env_["DOS_DRIVE_C"] = t.scratch_.path().string();
                   fs::rename(t.drive_c_ / "norvel", t.scratch_ / "norvel");
                   write_file(t.work_dir_ / "WELCOME.SCR", "STALE COPY\r\n");
                   make_read_only(t.work_dir_ / "WELCOME.SCR");
                 },
                 75, 75, "C:\\NORVEL\\DISPLAY\\WELCOME.SCR cannot be written (access denied), and sundial appends to it"},
        HostCase{"WorkingDirectoryNotReadable",
                 [](CheckBesideRun& t) {
                   // Without the read permission a directory cannot be listed, though a file in it
                   // can still be opened by its exact name. Finding a name without regard to case
                   // needs the listing, so the template is out of reach.
                   fs::permissions(t.work_dir_, fs::perms::owner_read, fs::perm_options::remove);
                 },
                 75, 75, "the template \"WELCOME.TPL\" cannot be reached", User::kOrdinary},
        HostCase{"RootsScreenInTheUsersDisplayDirectory",
                 [](CheckBesideRun& t) {
                   // The screen made by the fixture was handed over with the rest of the host;
                   // deleting and writing it anew makes it root's. The directory still belongs to
                   // the user, which is enough to delete and replace the file, so both programs
                   // give 0.
                   fs::remove(t.display_dir_ / "WELCOME.SCR");
                   write_file(t.display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
                 },
                 0, 0, "No findings", User::kBesideRoot},
        HostCase{"RootsLeftoverInTheUsersWorkingDirectory",
                 [](CheckBesideRun& t) { write_file(t.work_dir_ / "KILLOLD.BAT", "DEL X\r\n"); },
                 1, 0, "it will be replaced", User::kBesideRoot},
        HostCase{"ExecuteOnlyInterpreter",
                 [](CheckBesideRun& t) {
                   // The copy is made by root after the hand-over, so the ordinary user may start
                   // it but not read it. The check then cannot know the program by its content and
                   // has to judge it by what it does with a trial batch file. The last value in
                   // the case skips it for instrumented programs.
                   fs::copy_file(DOSCMD_BINARY, t.host_file("doscmd"));
                   make_execute_only(t.host_file("doscmd"));
                   t.env_["COMSPEC"] = t.host_file("doscmd");
                 },
                 0, 0, "carried out a trial batch file as doscmd does", User::kBesideRoot, true}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

// Hosts on which the check and the run once disagreed, each a case the
// check now foresees by trying the run itself.
INSTANTIATE_TEST_SUITE_P(
    TriedRun, SideBySide,
    ::testing::Values(
        HostCase{"TemplateBesideItsCaseTwin",
                 [](CheckBesideRun& t) { write_file(t.work_dir_ / "welcome.tpl", "OTHER\r\n"); },
                 0, 0, "No findings", User::kOrdinary},
        HostCase{"DirectoryBesideTheScreenInAnotherCase",
                 [](CheckBesideRun& t) { fs::create_directory(t.display_dir_ / "welcome.scr"); },
                 75, 75, ""},
        HostCase{"TemplateALinkToTheLiveScreenOnDriveC",
                 [](CheckBesideRun& t) {
                   // As above, drive C covers the whole scratch directory, so that the link from
                   // the working directory to the screen does not lead out of the drive. Template
                   // and live screen are then one file under two names, and deleting the old
                   // screen would take the template's text with it: 64 before anything is done.
                   t.env_["DOS_DRIVE_C"] = t.scratch_.path().string();
                   fs::rename(t.drive_c_ / "norvel", t.scratch_ / "norvel");
                   fs::remove(t.work_dir_ / "WELCOME.TPL");
                   link(t.scratch_ / "norvel" / "display" / "WELCOME.SCR",
                        t.work_dir_ / "WELCOME.TPL");
                 },
                 64, 64, ""},
        HostCase{"CaseTwinOfTheScreenADanglingLink",
                 [](CheckBesideRun& t) { link(t.scratch_ / "gone", t.display_dir_ / "welcome.scr"); },
                 75, 75, ""},
        HostCase{"ComspecIsSundialPreview",
                 [](CheckBesideRun& t) {
                   // The copy has a name that says nothing of SUNDIAL, so the finding cannot rest
                   // on the file name in COMSPEC.
                   const fs::path copy = t.host_file("viewer");
                   fs::copy_file(SUNDIAL_PREVIEW_BINARY, copy);
                   t.env_["COMSPEC"] = copy.string();
                 },
                 53, 53, "one of SUNDIAL's own programs"},
        HostCase{"ComspecAShellInAMissingDirectory",
                 [](CheckBesideRun& t) { t.env_["COMSPEC"] = "/nowhere/sh"; }, 76, 76,
                 "lies in a directory that does not exist"},
        HostCase{"UnixShellAndADirectoryAtMakeNew",
                 [](CheckBesideRun& t) {
                   // A Unix shell alone lets the run go on to its end with 53. The directory in
                   // the place of MAKENEW.BAT stops it earlier, so 75 has to win.
                   t.env_["COMSPEC"] = "/bin/sh";
                   fs::create_directory(t.work_dir_ / "MAKENEW.BAT");
                 },
                 75, 75, "MAKENEW.BAT in"},
        HostCase{"ReadOnlyStaleCopyAndADisplayDirectoryNotWritable",
                 [](CheckBesideRun& t) {
                   // Each of the two obstacles alone gives 53, as cases in the next suite show.
                   // Together they must not turn into the 75 that a read-only copy causes once it
                   // has reached the display directory: here it cannot get there.
                   write_file(t.work_dir_ / "WELCOME.SCR", "STALE COPY\r\n");
                   make_read_only(t.work_dir_ / "WELCOME.SCR");
                   make_unwritable_directory(t.display_dir_);
                 },
                 53, 53, "", User::kOrdinary},
        // An interpreter it does not know is tried on scratch files.
        HostCase{"ComspecTrue", [](CheckBesideRun& t) { t.env_["COMSPEC"] = "/bin/true"; }, 53,
                 53, "did nothing with a trial batch file"},
        HostCase{"ComspecCat", [](CheckBesideRun& t) { t.env_["COMSPEC"] = "/bin/cat"; }, 53, 53,
                 "did nothing with a trial batch file"},
        HostCase{"ComspecScriptThatStartsDoscmd",
                 [](CheckBesideRun& t) {
                   // exec puts doscmd in the place of the shell, so its exit status is the
                   // wrapper's, and "$@" passes each argument on as one word even when it holds
                   // blanks. The wrapper is unknown by content and has to pass by what it does.
                   make_program(t.host_file("wrapper"),
                                "#!/bin/sh\nexec " + std::string(DOSCMD_BINARY) + " \"$@\"\n");
                   t.env_["COMSPEC"] = t.host_file("wrapper");
                 },
                 0, 0, "carried out a trial batch file as doscmd does"},
        HostCase{"RootsOpenDisplayDirectoryWithRootsWritableScreen",
                 [](CheckBesideRun& t) {
                   // Root owns the directory, but its mode lets everyone create and delete in it,
                   // so the user's run still replaces the screen and ends with 0 while the check
                   // warns with 1. An ASSERT in the lambda leaves only the lambda; the test itself
                   // goes on.
                   ASSERT_EQ(::chown(t.display_dir_.c_str(), 0, 0), 0);
                   fs::permissions(t.display_dir_, fs::perms::all, fs::perm_options::replace);
                   fs::remove(t.display_dir_ / "WELCOME.SCR");
                   write_file(t.display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
                   // Set outright because the umask may have kept the write permission from group
                   // and others when the file was created.
                   fs::permissions(t.display_dir_ / "WELCOME.SCR",
                                   fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::group_write |
                                       fs::perms::others_read | fs::perms::others_write,
                                   fs::perm_options::replace);
                 },
                 1, 0, "lets every user create files in it", User::kBesideRoot},
        // Another user's lock file, which the run may not open for writing.
        HostCase{"RootsLockFileInTheDisplayDirectory",
                 [](CheckBesideRun& t) { write_file(t.display_dir_ / "SUNDIAL.LCK", ""); }, 75, 75,
                 "may not be opened for writing", User::kBesideRoot},
        HostCase{"RootsStickyDisplayDirectoryWithRootsScreen",
                 [](CheckBesideRun& t) {
                   // The same open directory as before but with the sticky bit, under which only
                   // the owner of a file or of the directory, or root, may delete or rename the
                   // file. The screen is root's, so the ordinary user's KILLOLD cannot remove it
                   // and the old screen stays: 53 instead of the 0 above.
                   ASSERT_EQ(::chown(t.display_dir_.c_str(), 0, 0), 0);
                   fs::permissions(t.display_dir_, fs::perms::all | fs::perms::sticky_bit,
                                   fs::perm_options::replace);
                   fs::remove(t.display_dir_ / "WELCOME.SCR");
                   write_file(t.display_dir_ / "WELCOME.SCR", "OLD SCREEN\r\n");
                 },
                 53, 53, "WELCOME.SCR belongs to another user", User::kBesideRoot}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

// The run does all its steps, but the screen is not the template's fresh
// copy: it says so and ends with 53, and the check foresees it.
INSTANTIATE_TEST_SUITE_P(
    NotTheTemplatesCopy, SideBySide,
    ::testing::Values(
        HostCase{"CommaShift",
                 [](CheckBesideRun& t) { set_setting(t, kNight, "Hello, night owl"); }, 53, 53,
                 "a greeting with a comma needs double quotes"},
        HostCase{"ComspecNamesNoFile",
                 [](CheckBesideRun& t) { t.env_["COMSPEC"] = t.host_file("NOSHELL"); }, 53, 53,
                 "/NOSHELL, which is not there, so the run would leave C:\\NORVEL\\DISPLAY\\WELCOME.SCR no fres"},
        HostCase{"ScriptWithMissingInterpreter",
                 [](CheckBesideRun& t) {
                   // The system reports a missing interpreter with the same error as a missing
                   // script, so the finding says that the shell is not there although the file
                   // exists. The result is that of ComspecNamesNoFile, 53, and not the 75 of a
                   // script whose interpreter cannot be executed.
                   make_program(t.host_file("shell"), "#!/nonexistent/sh\n");
                   t.env_["COMSPEC"] = t.host_file("shell");
                 },
                 53, 53, "/shell, which is not there, so the run would leave C:\\NORVEL\\DISPLAY\\WELCOME.SCR no fresh"},
        HostCase{"TemplateMissing",
                 [](CheckBesideRun& t) { fs::remove(t.work_dir_ / "WELCOME.TPL"); }, 53, 53,
                 "nothing was changed: the template WELCOME.TPL is not there, so the run would leave C:\\NORV"},
        HostCase{"DisplayDirectoryNotWritableWithScreen",
                 [](CheckBesideRun& t) { make_unwritable_directory(t.display_dir_); }, 53, 53,
                 "KILLOLD did not delete the old screen", User::kOrdinary},
        HostCase{"ComspecIsAUnixShell", [](CheckBesideRun& t) { t.env_["COMSPEC"] = "/bin/sh"; },
                 53, 53, "nothing was changed: COMSPEC names /bin/sh, a Unix shell, which carries out no batch file:"},
        // The second run it starts waits for the first one's lock. (The
        // program under test may be built under another name.)
        HostCase{"ComspecIsSundialItself",
                 [](CheckBesideRun& t) {
                   // The copy is called "sundial" because the finding quotes the path up to that
                   // name, while the program under test may be called something else.
                   const fs::path copy = t.host_file("sundial");
                   fs::copy_file(SUNDIAL_BINARY, copy);
                   t.env_["COMSPEC"] = copy.string();
                   t.env_["SUNDIAL_LOCK_WAIT"] = "1";
                 },
                 53, 53, "/sundial, one of SUNDIAL's own programs, which carries out no batch file"},
        HostCase{"TemplateIsADirectory",
                 [](CheckBesideRun& t) {
                   // The template is removed first because a directory cannot be created where a
                   // file of that name stands.
                   fs::remove(t.work_dir_ / "WELCOME.TPL");
                   fs::create_directory(t.work_dir_ / "WELCOME.TPL");
                 },
                 53, 53, "nothing was changed: the template WELCOME.TPL is a directory, so the run would leave C:\\NO"},
        HostCase{"TemplateIsAFifo",
                 [](CheckBesideRun& t) {
                   fs::remove(t.work_dir_ / "WELCOME.TPL");
                   ::mkfifo((t.work_dir_ / "WELCOME.TPL").c_str(), 0644);
                 },
                 53, 53, "nothing was changed: the template WELCOME.TPL is not a file (a fifo, a socket or a link th"},
        HostCase{"TemplateLinkLeadingNowhere",
                 [](CheckBesideRun& t) { link(t.work_dir_ / "gone.tpl", t.work_dir_ / "WELCOME.TPL"); },
                 53, 53, "nothing was changed: the template WELCOME.TPL is not there, so the run would leave C:\\NORV"},
        HostCase{"ReadOnlyStaleCopyOnAnotherDrive",
                 [](CheckBesideRun& t) {
                   // The counterpart of ReadOnlyStaleCopyInAWorkingDirectoryOnDriveC. Here the
                   // working directory is not on drive C, so the stale copy does not get to the
                   // display directory by a mere renaming; the old screen stays in place and the
                   // status is 53, not 75.
                   write_file(t.work_dir_ / "WELCOME.SCR", "STALE COPY\r\n");
                   make_read_only(t.work_dir_ / "WELCOME.SCR");
                 },
                 53, 53, "nothing replaced the old screen: MAKENEW brought no copy of the template WELCOME.TPL to C:"},
        HostCase{"DirectoryAtTheScreensNameInTheWorkingDirectory",
                 [](CheckBesideRun& t) { fs::create_directory(t.work_dir_ / "WELCOME.SCR"); },
                 53, 53, "nothing replaced the old screen: MAKENEW brought no copy of the template WELCOME.TPL to C:"},
        HostCase{"FifoAtTheScreensNameInTheWorkingDirectory",
                 [](CheckBesideRun& t) { ::mkfifo((t.work_dir_ / "WELCOME.SCR").c_str(), 0644); },
                 53, 53, "nothing replaced the old screen: MAKENEW brought no copy of the template WELCOME.TPL to C:"},
        HostCase{"LinkOutOfTheDriveAtTheScreensNameInTheWorkingDirectory",
                 [](CheckBesideRun& t) { link("/dev/null", t.work_dir_ / "WELCOME.SCR"); }, 53, 53,
                 "nothing replaced the old screen: MAKENEW brought no copy of the template WELCOME.TPL to C:"},
        HostCase{"TemplateThatMayNotBeRead",
                 [](CheckBesideRun& t) {
                   // With no permission left even the owner cannot read the file. Root still
                   // could, so the case needs an ordinary user.
                   fs::permissions(t.work_dir_ / "WELCOME.TPL", fs::perms::none,
                                   fs::perm_options::replace);
                 },
                 53, 53, "the template WELCOME.TPL may not be read",
                 User::kOrdinary},
        HostCase{"EmptyTemplateName", [](CheckBesideRun& t) { set_setting(t, kTemplateFile, ""); },
                 53, 53, "nothing was changed: the template  is not there, so the run would leave C:\\NORVEL\\DISPLAY\\"},
        HostCase{"LinkLeadingNowhereAtTheScreensNameInTheWorkingDirectory",
                 [](CheckBesideRun& t) { link(t.work_dir_ / "gone.scr", t.work_dir_ / "WELCOME.SCR"); },
                 53, 53, "nothing replaced the old screen: MAKENEW brought no copy of the template WELCOME.TPL to C:"}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

// The run completes, but not as meant: the check warns with status 1.
INSTANTIATE_TEST_SUITE_P(
    Warnings, SideBySide,
    ::testing::Values(
        // As the host's own user: root is told to run as that user.
        HostCase{"CleanHost", [](CheckBesideRun&) {}, 0, 0, "No findings: the next run rebuilds",
                 User::kOrdinary},
        HostCase{"ColourSixteen", [](CheckBesideRun& t) { set_setting(t, kTextColour, "16"); }, 1,
                 0, "gives no colour code"},
        HostCase{"ReadOnlyTemplate",
                 [](CheckBesideRun& t) { make_read_only(t.work_dir_ / "WELCOME.TPL"); }, 1, 0,
                 "on Windows it keeps the attribute"},
        HostCase{"LeftoverBatchFile",
                 [](CheckBesideRun& t) { write_file(t.work_dir_ / "KILLOLD.BAT", "DEL X\r\n"); },
                 1, 0, "it will be replaced"}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

// An interpreter that leaves a mark when started, and every kind of file
// the check looks at: nothing may be written, created, deleted or run.
TEST_F(CheckBesideRun, StartsNoInterpreterAndTouchesNoFile) {
  // "$0" is the path by which the script was started, so a start leaves marker-shell.started
  // beside it, whatever the current directory is.
  make_program(host_file("marker-shell"), "#!/bin/sh\ntouch \"$0.started\"\n");
  env_["COMSPEC"] = host_file("marker-shell");
  // Leftovers of both batch files, a read-only template and a greeting with a comma give the check
  // something to report in several places, so that more of its code runs than on a clean host.
  write_file(work_dir_ / "KILLOLD.BAT", "DEL C:\\NORVEL\\DISPLAY\\WELCOME.SCR\r\n");
  write_file(work_dir_ / "MAKENEW.BAT", "COPY WELCOME.TPL WELCOME.SCR\r\n");
  make_read_only(work_dir_ / "WELCOME.TPL");
  settings_[kNight] = "Hello, night owl";
  write_settings();
  const auto before = snapshot(scratch_.path());
  // The statuses are left aside: help, a bad option and a full check all have to leave the host
  // alone, and one comparison after the last of them covers the whole series.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--at=23:30"}, {"--color=always"}, {"--help"}, {"--version"}, {"--bad"}})
    check(args);
  EXPECT_EQ(snapshot(scratch_.path()), before);
  EXPECT_FALSE(fs::exists(host_file("marker-shell.started")));
}

TEST_F(CheckBesideRun, HelpVersionAndBadOptions) {
  const SplitRunResult help = check({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  // rfind with position 0 can match only at the very start, so this means "begins with" without
  // searching the rest of the output.
  EXPECT_EQ(help.standard_output.rfind("Usage: sundial-check [OPTION]...\n", 0), 0u);
  const SplitRunResult version = check({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.standard_output.rfind("sundial-check (SUNDIAL) ", 0), 0u);
  const SplitRunResult bad = check({"--frobnicate"});
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_EQ(bad.standard_error,
            "sundial-check: unrecognized option '--frobnicate'\n"
            "Try 'sundial-check --help' for more information.\n");
  EXPECT_EQ(bad.standard_output, "");
  for (const char* args : {"", " --version"}) {
    // The shell is there for the redirection. Each write to /dev/full fails as on a full disk, so
    // a report that could not be delivered must end with 2 and a message, both for a normal check
    // and for the short text of --version.
    const SplitRunResult full = run_program_split(
        "/bin/sh", {"-c", std::string(CHECK_BINARY) + args + " >/dev/full"}, work_dir_, env_);
    EXPECT_EQ(full.exit_status, 2) << args;
    EXPECT_EQ(full.standard_error, "sundial-check: write error on standard output\n");
  }
}

// The check holds only the lines of the values it reports, whatever the
// size of the file: 400 MB of bare line feeds within 200 MB of address
// space, in bounded time.
TEST_F(CheckBesideRun, HugeFileOfLineFeedsInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
#else
  {
    // The braces around the stream end its life before the check starts; closing it is what writes
    // the last buffered bytes to the file.
    std::ofstream out(work_dir_ / "SUNDIAL.CFG", std::ios::binary);
    const std::string chunk(1 << 20, '\n');
    // 400 chunks of 1,048,576 bytes make 419,430,400 bytes, more than twice the address space
    // allowed below.
    for (int i = 0; i < 400; ++i) out << chunk;
  }
  // ulimit -v counts in units of 1,024 bytes, so 200000 is about 205 million bytes. The limit is
  // set in the shell and passes on to what it starts, and timeout kills the check after 60
  // seconds. The argument after the script becomes "$0", which carries the program's path without
  // any quoting inside the script.
  const SplitRunResult checked = run_program_split(
      "/bin/sh",
      {"-c", "ulimit -v 200000 && exec timeout -s KILL 60 \"$0\" --at=09:30", CHECK_BINARY},
      work_dir_, env_);
  // Removed before the expectations, so that the large file is gone whatever they find.
  fs::remove(work_dir_ / "SUNDIAL.CFG");
  EXPECT_EQ(checked.exit_status, 62) << checked.standard_error;
  EXPECT_NE(checked.standard_output.find("SUNDIAL.CFG:1: error: the file ends after value 1"),
            std::string::npos)
      << checked.standard_output.substr(0, 2000);
#endif
}

// A settings file of megabytes of random bytes is read as the run reads
// it, in well under the test's time.
TEST_F(CheckBesideRun, RandomMegabytesAreReportedNotCrashedOn) {
  // 8 << 20 is 8,388,608 bytes.
  std::string bytes(8 << 20, '\0');
  unsigned state = 1;
  // A linear congruential generator with a fixed start, so each run of the test sees the same
  // bytes. The unsigned product wraps by definition, and the top byte is taken because the low
  // bits of such a generator repeat after short periods. The first step gives 1103527590, whose
  // top byte is 65, the letter A.
  for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  write_file(work_dir_ / "SUNDIAL.CFG", bytes);
  const SplitRunResult checked = check();
  EXPECT_GE(checked.exit_status, 0);
  EXPECT_NE(checked.standard_output.find("read as sundial reads it"), std::string::npos);
  // The exact status is left open, as it hangs on the bytes; what counts is the agreement. A check
  // without errors, 0 or 1, must go with a run that ends with 0, and any other status with a run
  // that fails.
  EXPECT_EQ(checked.exit_status == 0 || checked.exit_status == 1, run().exit_status == 0);
}

// A template of 4 GiB less one byte (sparse: it takes no room) whose end
// holds no mark is appended to at its end; the check once took that end
// for a mark at byte 4294967295, as the position after it wrapped to 0.
// The mark near its start keeps the check from reading 4 GiB of zeros.
TEST_F(CheckBesideRun, ATemplateOfTheLargestSizeHasNoMarkAtItsEnd) {
  write_settings();
  // "WELCOME" and its line end take bytes 0 to 8, so the mark stands at byte 9, the position the
  // finding must name.
  write_file(work_dir_ / "WELCOME.TPL", "WELCOME\r\n\x1a");
  std::error_code error;
  // The new size is 4,294,967,295, the largest value of 32 bits. The form with an error code does
  // not throw, so a file system that cannot hold such a file leads to a skip and not to a failure.
  fs::resize_file(work_dir_ / "WELCOME.TPL", std::numeric_limits<std::uint32_t>::max(), error);
  if (error) GTEST_SKIP() << "no file of 4 GiB here: " << error.message();
  const SplitRunResult checked = check();
  fs::remove(work_dir_ / "WELCOME.TPL");
  // The wrong position must not appear anywhere in the report, while the true mark at byte 9 must
  // still be found; the second expectation shows that the template was really looked at.
  EXPECT_EQ(checked.standard_output.find("at byte 4294967295"), std::string::npos)
      << checked.standard_output;
  EXPECT_NE(checked.standard_output.find("an end-of-file mark (0x1A) at byte 9, more than 256 "
                                         "bytes before its end"),
            std::string::npos)
      << checked.standard_output;
}

// Root is told to leave the run to the host's own user, in a note that
// changes no status; that user is told nothing of the kind.
TEST_F(CheckBesideRun, ACheckAsRootNotesThatTheRunIsTheHostUsers) {
  // The test needs both sides: root for the first check and for giving the host away, and then an
  // ordinary user who can start the programs.
  if (::geteuid() != 0) GTEST_SKIP() << "not run as root";
  if (!ordinary_user_may_run_the_programs())
    GTEST_SKIP() << "root cannot run the programs as an ordinary user here";
  write_settings();
  constexpr const char* kNote = "note: this check runs as root";
  // This check has to come before the hand-over, since check() changes to the ordinary user from
  // then on. Both statuses are expected to be 0, which shows that the note counts neither as a
  // warning nor as an error.
  const SplitRunResult as_root = check();
  EXPECT_NE(as_root.standard_output.find(kNote), std::string::npos) << as_root.standard_output;
  EXPECT_EQ(as_root.exit_status, 0) << as_root.standard_output;
  ASSERT_NO_FATAL_FAILURE(hand_host_to_ordinary_user());
  const SplitRunResult as_user = check();
  EXPECT_EQ(as_user.standard_output.find(kNote), std::string::npos) << as_user.standard_output;
  EXPECT_EQ(as_user.exit_status, 0) << as_user.standard_output;
}

// A greeting saved as UTF-8 is shown as callers see it in code page 437:
// as characters where the locale takes UTF-8, as escapes where it does not.
TEST_F(CheckBesideRun, ALocaleOfUtf8ShowsTheCharactersCallersSee) {
  // The letter is the two bytes C3 and B6 in UTF-8, and code page 437 shows each as a character of
  // its own: U+251C and U+2562. In UTF-8 those are E2 94 9C and E2 95 A2, the very bytes that the
  // C locale gets as escapes.
  settings_[kMorning] = "Sch\xC3\xB6nen Morgen";
  write_settings();
  const std::pair<std::string, std::string> cases[] = {
      {"C.UTF-8", "\"Sch\u251C\u2562nen Morgen\""},
      {"C", "\"Sch<E2><94><9C><E2><95><A2>nen Morgen\""},
  };
  for (const auto& [locale, shown] : cases) {
    // A copy for each locale, so that LANG is the only thing that differs between the two checks.
    auto env = env_;
    env["LANG"] = locale;
    const SplitRunResult checked =
        run_program_split(CHECK_BINARY, {"--at=09:30"}, work_dir_, env);
    EXPECT_NE(checked.standard_output.find("code page 437 as " + shown), std::string::npos)
        << locale << ": " << checked.standard_output;
  }
}

}  // namespace
}  // namespace e2e
