// The console programs with their console output closed by its reader
// (`dreska_focus_311 run.drq | head -c 10`): the closed output stops the run
// as a stop signal does, at its next step, and the run ends as its error end
// does: exit status 1 (not a death by SIGPIPE), the error file saying "Run
// stopped by signal SIGPIPE", and nothing else of the run left: no scratch
// file, no lock, no output cut short under its name or its temporary one,
// no success marker. The reader is gone before the program starts, or
// closes its end once it has read the first bytes; for the latter the
// program is held (SIGSTOP, from a preloaded library) right after a chosen
// console line, while its scratch files and outputs are open, and let on
// once the reader has gone. The runoff stand-in writes to its standard
// error only, a message at an error end: with that output closed, the
// message fails and the stand-in still ends with its own status. A console
// that is no output at all (closed, or a pipe's read end) stops nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/post/dreska_series.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ScratchDir;

enum class Closed { BeforeStart, AfterFirstBytes };

struct ClosedCase {
  const char* Name;
  const char* Program;
  std::vector<std::string> Args;
  Closed When;
  int Output;                 // the descriptor that is the closed pipe (1 or 2)
  const char* HoldAfter;      // AfterFirstBytes: the console text after which the program is held
  std::vector<std::string> OpenWhileHeld;  // files the run has made when it is held
  int Status;                 // the exit status
  const char* ErrFile;        // the error file that names the signal ("": none)
  std::vector<std::string> Left;  // what is left besides the inputs
  bool KeyboardIsTerminal = false;  // standard input a terminal (a pipeline typed at one)
};
void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.Name; }

// The inputs of a run in `dir`; their names.
std::set<std::string> WriteInputs(const ClosedCase& c, const fs::path& dir) {
  const std::string program = c.Program;
  fs::path from;
  if (program == "dreska_focus_311") {
    from = fs::path(DRESKA_SOURCE_DIR) / "examples" / "focus_ditch";
  } else if (program == "PRZM_vado") {
    from = fs::path(DRESKA_SOURCE_DIR) / "tests" / "post" / "fixtures" / "przm";
  } else if (program == "DRESKA_vado") {
    std::ofstream(dir / "373.out", std::ios::binary) << posttest::SeriesText(posttest::AnnualMaximaSeries(33));
    return {"373.out"};
  } else {
    // The stand-in's field whose weather file is missing: an error end.
    std::ofstream(dir / "FIELD.RUN") << "METEOROLOGY      weather.met\nTIME SERIES      FIELD.ZTS\n";
    std::ofstream(dir / "FIELD.INP") << "Crop: MAIZE\n";
    return {"FIELD.RUN", "FIELD.INP"};
  }
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(from)) {
    fs::copy_file(e.path(), dir / e.path().filename());
    names.insert(e.path().filename().string());
  }
  return names;
}

// Waits for the program's end or stop (WUNTRACED); false after a minute (a
// safety net only: the program is killed then).
bool WaitFor(pid_t pid, int& status, int options) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG | options);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class ClosedOutput : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedOutput, StopsTheRunAsAnErrorEndAndLeavesNoResults) {
  const ClosedCase& c = GetParam();
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / c.Program;
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("closed_output_");
  ScratchDir consoleDir("closed_output_console_");
  const std::set<std::string> inputs = WriteInputs(c, dir.Path());

  std::vector<std::string> args{program.string()};
  args.insert(args.end(), c.Args.begin(), c.Args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  if (c.When == Closed::AfterFirstBytes) {
    env.push_back(std::string("LD_PRELOAD=") + DRESKA_STOP_AT_RENAME_PRELOAD);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    env.push_back(std::string("DRESKA_STOP_AFTER_OUTPUT=") + c.HoldAfter);
    env.push_back("DRESKA_STOP_SIGNAL=" + std::to_string(SIGSTOP));
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string dirText = dir.Path().string();
  const std::string consoleText = (consoleDir.Path() / "console.txt").string();

  // A terminal as the program's standard input: the one that a pipeline
  // typed at a terminal gives it; nobody types at it here.
  int keyboard = -1;
  std::string keyboardName = "/dev/null";
  if (c.KeyboardIsTerminal) {
    keyboard = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(keyboard, 0);
    ASSERT_EQ(::grantpt(keyboard), 0);
    ASSERT_EQ(::unlockpt(keyboard), 0);
    keyboardName = ::ptsname(keyboard);
  }

  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  if (c.When == Closed::BeforeStart) {
    ::close(fds[0]);
    fds[0] = -1;
  }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The program starts with the signals at their defaults, whatever the
    // test was started with.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = ::open(keyboardName.c_str(), O_RDONLY | O_NOCTTY);
    const int console = ::open(consoleText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int other = c.Output == 1 ? 2 : 1;
    if (in < 0 || console < 0 || ::dup2(in, 0) < 0 || ::dup2(fds[1], c.Output) < 0 ||
        ::dup2(console, other) < 0 || ::chdir(dirText.c_str()) != 0)
      ::_exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(fds[1]);

  int status = 0;
  std::string firstBytes;
  if (c.When == Closed::AfterFirstBytes) {
    // Held right after the line, in the middle of its run.
    ASSERT_TRUE(WaitFor(pid, status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status)) << "the program ended before \"" << c.HoldAfter
                                    << "\": " << ReadText(consoleText);
    for (const std::string& name : c.OpenWhileHeld)
      EXPECT_TRUE(fs::exists(dir.Path() / name)) << name << " while the run is held";
    char block[4096];
    const ssize_t n = ::read(fds[0], block, sizeof block);
    ASSERT_GT(n, 0);
    firstBytes.assign(block, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::kill(pid, SIGCONT);
  }
  const bool ended = WaitFor(pid, status, 0);
  if (keyboard >= 0) ::close(keyboard);
  ASSERT_TRUE(ended) << "the program did not end";

  // Its own end, not a death by the signal (which leaves what it had made).
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << " instead of its error end";
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), c.Status) << ReadText(consoleText);
  }
  std::set<std::string> expected = inputs;
  expected.insert(c.Left.begin(), c.Left.end());
  if (*c.ErrFile != '\0') {
    const std::string err = ReadText(dir.Path() / c.ErrFile);
    EXPECT_NE(err.find("Run stopped by signal SIGPIPE"), std::string::npos) << err;
    expected.insert(c.ErrFile);
  }
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, expected) << "read before the close: " << firstBytes;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ClosedOutput,
    ::testing::Values(
        ClosedCase{"FateModelBeforeItsStart", "dreska_focus_311", {"focus_ditch.drq"}, Closed::BeforeStart,
                   1, "", {}, 1, "focus_ditch.err", {"focus_ditch.log"}},
        ClosedCase{"FateModelAfterItsFirstLines",
                   "dreska_focus_311",
                   {"focus_ditch.drq"},
                   Closed::AfterFirstBytes,
                   1,
                   "The run ID is",
                   {"focus_ditch.lock", "focus_ditch_hyd.tmp", "focus_ditch.out", "focus_ditch.sum"},
                   1,
                   "focus_ditch.err",
                   {"focus_ditch.log"}},
        ClosedCase{"PrzmVadoBeforeItsStart", "PRZM_vado", {"postproc"}, Closed::BeforeStart, 1, "", {}, 1,
                   "postproc.err", {"postproc.log"}},
        ClosedCase{"PrzmVadoAfterItsFirstLines",
                   "PRZM_vado",
                   {"postproc"},
                   Closed::AfterFirstBytes,
                   1,
                   "Calculation (yyyy-mmm-dd)",
                   {"postproc.lock", "postproc.out.part", "postproc.p2q.part"},
                   1,
                   "postproc.err",
                   {"postproc.log"}},
        ClosedCase{"DreskaVadoBeforeItsStart", "DRESKA_vado", {"373"}, Closed::BeforeStart, 1, "", {}, 1,
                   "373.err", {"373.log"}},
        ClosedCase{"DreskaVadoAfterItsFirstLines",
                   "DRESKA_vado",
                   {"373"},
                   Closed::AfterFirstBytes,
                   1,
                   "Working directory",
                   {"373.lock", "373_morvel.dreska.part"},
                   1,
                   "373.err",
                   {"373.log"}},
        // A prompt that nobody can see waits for nobody.
        ClosedCase{"PrzmVadoTypedAtATerminal", "PRZM_vado", {"postproc"}, Closed::BeforeStart, 1, "", {}, 1,
                   "postproc.err", {"postproc.log"}, true},
        ClosedCase{"DreskaVadoTypedAtATerminal", "DRESKA_vado", {"373"}, Closed::AfterFirstBytes, 1,
                   "Working directory", {"373.lock"}, 1, "373.err", {"373.log"}, true},
        // Its message at an error end fails; it ends with its own status.
        ClosedCase{"RunoffStandInsErrorBeforeItsStart", "przm_standin", {"FIELD.INP"}, Closed::BeforeStart, 2,
                   "", {}, 1, "", {}}),
    [](const ::testing::TestParamInfo<ClosedCase>& info) { return std::string(info.param.Name); });

// The console programs with their console not open for writing: no
// descriptor at all (`>&-`, the standard error too), or the read end of a
// pipe. What they show is lost, and nothing else: the run is no stop and
// runs to its normal end with all its results, nothing of the console
// lands in a file of the run or in the pipe.
struct NotWritableCase {
  const char* Name;
  const char* Program;
  std::vector<std::string> Args;
  bool ReadEnd;                     // else the descriptors closed
  std::vector<int> Descriptors;     // the console's: 1, or 1 and 2
  std::vector<std::string> Results;  // what a normal end leaves besides the inputs
};
void PrintTo(const NotWritableCase& c, std::ostream* os) { *os << c.Name; }

class ConsoleNotOpenForWriting : public ::testing::TestWithParam<NotWritableCase> {};

TEST_P(ConsoleNotOpenForWriting, IsNoStopAndTheRunEndsWithItsResults) {
  const NotWritableCase& c = GetParam();
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / c.Program;
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("console_not_writable_");
  const ClosedCase inputs{c.Name, c.Program, c.Args, Closed::BeforeStart, 1, "", {}, 0, "", {}};
  std::set<std::string> expected = WriteInputs(inputs, dir.Path());

  std::vector<std::string> args{program.string()};
  args.insert(args.end(), c.Args.begin(), c.Args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string dirText = dir.Path().string();
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &dfl, nullptr);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::chdir(dirText.c_str()) != 0) ::_exit(127);
    for (int fd : c.Descriptors) {
      if (c.ReadEnd ? ::dup2(fds[0], fd) < 0 : ::close(fd) != 0) ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  const bool ended = WaitFor(pid, status, 0);
  std::string inThePipe;
  char block[4096];
  for (ssize_t n; (n = ::read(fds[0], block, sizeof block)) > 0;) inThePipe.append(block, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ASSERT_TRUE(ended) << "the program did not end";

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(inThePipe, "");
  expected.insert(c.Results.begin(), c.Results.end());
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    left.insert(e.path().filename().string());
    // The console's last line stays out of the run's files.
    EXPECT_EQ(ReadText(e.path()).find("End of program"), std::string::npos) << e.path();
  }
  EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ConsoleNotOpenForWriting,
    ::testing::Values(
        NotWritableCase{"PrzmVadoOutputClosed", "PRZM_vado", {"postproc"}, false, {1},
                        {"postproc.log", "postproc.out", "postproc.p2q", "postproc.morvel", "przm_vado.ok"}},
        NotWritableCase{"PrzmVadoOutputTheReadEndOfAPipe", "PRZM_vado", {"postproc"}, true, {1},
                        {"postproc.log", "postproc.out", "postproc.p2q", "postproc.morvel", "przm_vado.ok"}},
        NotWritableCase{"DreskaVadoOutputAndErrorClosed", "DRESKA_vado", {"373"}, false, {1, 2},
                        {"373.log", "373_morvel.dreska", "dreska_vado.ok"}},
        NotWritableCase{"FateModelOutputAndErrorTheReadEndOfAPipe", "dreska_focus_311", {"focus_ditch.drq"}, true,
                        {1, 2},
                        {"focus_ditch.log", "focus_ditch.out", "focus_ditch.sum", "focus_ditch.hyd",
                         "focus_ditch.tem", "dreska.ok"}}),
    [](const ::testing::TestParamInfo<NotWritableCase>& info) { return std::string(info.param.Name); });

}  // namespace
