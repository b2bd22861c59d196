// Starting another program and waiting for it.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "lib/console.h"
#include "lib/process.h"
#include "lib/stop_signal.h"
#include "libcore_scratch.h"
#include "tests/support/case_name.h"
#include "tests/support/signalled_run.h"

namespace {

namespace fs = std::filesystem;
using libcore_test::ScratchFolder;

struct ExitCase {
  const char* script;
  int expected;
};

class RunProcessExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(RunProcessExit, ReturnsTheExitCodeWhenWaitedFor) {
  EXPECT_EQ(mu::RunProcess(true, false, {"/bin/sh", "-c", GetParam().script}),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunProcessExit,
                         ::testing::Values(ExitCase{"exit 0", 0}, ExitCase{"exit 3", 3},
                                           ExitCase{"exit 255", 255},
                                           ExitCase{"kill -TERM $$", 128 + 15}),
                         [](const auto& info) { return testsupport::CaseName(info.param.script); });

TEST(RunProcess, AProgramThatCannotBeStartedIsNotASuccess) {
  EXPECT_EQ(mu::RunProcess(true, false, {"/nonexistent/program"}), 127);
  EXPECT_EQ(mu::RunProcess(false, false, {"/nonexistent/program"}), 127);
  EXPECT_EQ(mu::RunProcess(true, false, {}), 127);
  EXPECT_EQ(mu::RunProcess(true, false, {"/bin/true"}, fs::path("/nonexistent/folder")), 127);
}

TEST(RunProcess, ArgumentsPassUnchangedWithoutAShell) {
  ScratchFolder dir;
  const std::string odd = "a b;$(echo no)'\"";
  int code = mu::RunProcess(true, false,
                            {"/bin/sh", "-c", "printf '%s' \"$1\" > out.txt", "sh", odd},
                            dir.Path());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dir.Read("out.txt"), odd);
}

TEST(RunProcess, WorkingFolderIsSetInTheStartedProgramOnly) {
  ScratchFolder dir;
  const fs::path before = fs::current_path();
  EXPECT_EQ(mu::RunProcess(true, false, {"/bin/sh", "-c", "pwd > here.txt"}, dir.Path()), 0);
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_EQ(dir.Read("here.txt"), fs::canonical(dir.Path()).string() + "\n");
}

TEST(RunProcess, NoOpenFileIsInherited) {
  ScratchFolder dir;
  int fd = ::open((dir.Path() / "held.txt").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  const std::string check = "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && exit 1; exit 0";
  EXPECT_EQ(mu::RunProcess(true, false, {"/bin/sh", "-c", check}), 0);
  ::close(fd);
}

TEST(RunProcess, WithoutWaitReturnsAtOnceWithZero) {
  EXPECT_EQ(mu::RunProcess(false, false, {"/bin/sh", "-c", "exit 9"}, fs::path("/")), 0);
}

// The caller's standard output holds a line until it ends: what the caller
// wrote of it before it starts a program leaves first, so that the
// program's own output follows it, as on a console whose cursor was moved
// to the row where the program's output is to start.
TEST(RunProcess, WhatTheCallerWroteBeforeLeavesFirst) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const pid_t caller = ::fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    if (::dup2(fds[1], 1) < 0) ::_exit(126);
    {
      const mu::StopAwareStandardStreams streams;
      std::cout << "row 22: ";
      mu::RunProcess(true, false, {"/bin/sh", "-c", "printf 'its output'"});
      std::cout << ", the caller's end\n";
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = -1;
  ASSERT_EQ(::waitpid(caller, &status, 0), caller);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got, "row 22: its output, the caller's end\n");
}

// True when the process has ended (gone, or a zombie nobody reaped yet).
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'Z';
}

TEST(RunProcess, AProgramWaitedForEndsWhenTheRunThatStartedItIsKilled) {
  ScratchFolder dir;
  const pid_t run = ::fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    // The run starts a long program from a thread of its own and waits for it.
    std::thread worker([&] {
      mu::RunProcess(true, false,
                     {"/bin/sh", "-c", "echo $$ > pid.new && mv pid.new program.pid && exec sleep 600"},
                     dir.Path());
    });
    worker.join();
    ::_exit(0);
  }
  pid_t program = 0;
  for (int i = 0; i < 3000 && program <= 0; ++i) {
    std::ifstream in(dir / "program.pid");
    if (!(in >> program)) ::usleep(10000);
  }
  ASSERT_GT(program, 0);
  ::kill(run, SIGKILL);
  ::waitpid(run, nullptr, 0);
  bool ended = false;
  for (int i = 0; i < 3000 && !(ended = Ended(program)); ++i) ::usleep(10000);
  EXPECT_TRUE(ended) << "the program of the killed run still runs";
  if (!ended) ::kill(program, SIGKILL);
}

TEST(RunProcessCaptured, TakesBothStreamsAndKeepsTheEndOfALongOutput) {
  std::string out;
  EXPECT_EQ(mu::RunProcessCaptured({"/bin/sh", "-c", "echo to-out; echo to-err >&2; read x; echo \"[$x]\"; exit 3"},
                                   std::nullopt, out),
            3);
  EXPECT_EQ(out, "to-out\nto-err\n[]\n");  // and no input: nothing to wait for
  EXPECT_EQ(mu::RunProcessCaptured({"/bin/sh", "-c", "head -c 300000 /dev/zero | tr '\\0' x; echo; echo the-end"},
                                   std::nullopt, out),
            0);
  EXPECT_EQ(out.size(), mu::kKeptOutput);
  EXPECT_EQ(out.substr(out.size() - 10), "x\nthe-end\n");
  EXPECT_EQ(mu::RunProcessCaptured({"/nonexistent/program"}, std::nullopt, out), 127);
  EXPECT_EQ(out, std::strerror(ENOENT));  // why it could not be started
}

TEST(RunProcessCaptured, TheProgramRunsInAProcessGroupOfItsOwn) {
  // A terminal's Ctrl-C reaches the caller alone, which passes it on once.
  std::string out;
  EXPECT_EQ(mu::RunProcessCaptured({"/bin/sh", "-c", "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = \"$$\" ]"},
                                   std::nullopt, out),
            0)
      << out;
}

// A caller that catches the stop signals (the tool) and waits for a program
// that it started: the stop is passed on to the program as the signal that
// came (SIGINT and SIGHUP as themselves), and the program ends as its own
// stop does; one that goes on regardless is killed a few seconds later.
struct PassedStop {
  const char* name;
  int signal;
  const char* trap;     // the program's answer to the signal
  const char* printed;  // what the caller prints of the program's end
};

class StopOfTheCaller : public ::testing::TestWithParam<PassedStop> {};

TEST_P(StopOfTheCaller, IsPassedOnToTheProgramItWaitsFor) {
  const fs::path tool = fs::path(DRESKA_BINARY_DIR) / "tests" / "stop_passing_tool";
  if (!fs::exists(tool)) GTEST_SKIP() << "tool not built: " << tool;
  ScratchFolder dir;
  const std::string script = std::string(GetParam().trap) + "; echo $$ > program.pid; : > started; " +
                             "while :; do sleep 0.05; done";
  testsupport::SignalledRun run({tool.string(), "/bin/sh", "-c", script}, dir.Path(), dir / "console.txt");
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitUntil([&] { return fs::exists(dir / "started"); })) << dir.Read("console.txt");
  pid_t program = 0;
  std::ifstream(dir / "program.pid") >> program;
  run.Send(GetParam().signal);
  // Within the grace the caller gives, and a little more.
  ASSERT_TRUE(run.EndsWithin(mu::kStopGrace + std::chrono::seconds(10)))
      << "the caller waits on for the program";
  EXPECT_EQ(run.Wait(), 128 + GetParam().signal);
  EXPECT_EQ(dir.Read("console.txt"), GetParam().printed);
  EXPECT_TRUE(program > 0 && Ended(program)) << "the program outlived its caller";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StopOfTheCaller,
    ::testing::Values(
        PassedStop{"SIGTERMEndsAsItsOwnStopDoes", SIGTERM, "trap 'echo stopped by TERM; exit 5' TERM",
                   "code 5\nstopped by TERM\n"},
        PassedStop{"SIGINTEndsAsItsOwnStopDoes", SIGINT, "trap 'echo stopped by INT; exit 6' INT",
                   "code 6\nstopped by INT\n"},
        PassedStop{"SIGHUPEndsAsItsOwnStopDoes", SIGHUP, "trap 'echo stopped by HUP; exit 7' HUP",
                   "code 7\nstopped by HUP\n"},
        PassedStop{"GoesOnAndIsKilled", SIGTERM, "trap '' TERM", "code 137\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A caller that a stop has reached starts no program more: it reports the
// stop as the program's end (128 + the signal) and the reason, and the
// program never runs. The caller is a child of the test, which catches the
// stop signals as the chain's runner does.
TEST(RunProcessCaptured, StartsNothingOnceAStopHasCome) {
  ScratchFolder dir;
  const pid_t caller = ::fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGHUP, &dfl, nullptr);
    mu::CatchStopSignals();
    ::raise(SIGHUP);
    std::string output;
    const int code = mu::RunProcessCaptured({"/bin/sh", "-c", ": > started"}, dir.Path(), output);
    std::ofstream(dir / "caller.txt") << code << "\n" << output;
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(caller, &status, 0), caller);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(dir.Read("caller.txt"), std::to_string(128 + SIGHUP) + "\nnot started: stopped by signal SIGHUP");
  EXPECT_FALSE(fs::exists(dir / "started"));
}

// A caller whose output its reader has closed (`chain_run ... | head -1`)
// stops at once: the first write that finds the reader gone (SIGPIPE, which
// CatchClosedOutput notes as a stop) wakes the wait for the program that
// runs, which is passed the stop as SIGTERM and ends as its own stop does,
// long before its own end. The caller is a child of the test whose standard
// output is a pipe without a reader; one of its threads waits for the
// program while another writes.
TEST(RunProcessCaptured, AClosedOutputStopsTheProgramItWaitsForAtOnce) {
  ScratchFolder dir;
  const pid_t caller = ::fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    int fds[2];
    if (::pipe(fds) != 0 || ::dup2(fds[1], STDOUT_FILENO) < 0) ::_exit(1);
    ::close(fds[0]);
    ::close(fds[1]);
    mu::CatchStopSignals();
    mu::CatchClosedOutput();
    // The program's own end comes some seconds later.
    const std::string script =
        "trap 'echo stopped by TERM; exit 5' TERM; : > started; i=0; "
        "while [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done; : > ran_to_end";
    std::string output;
    int code = -1;
    std::thread waiter([&] { code = mu::RunProcessCaptured({"/bin/sh", "-c", script}, dir.Path(), output); });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(dir / "started") && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const ssize_t written = ::write(STDOUT_FILENO, "x", 1);  // the reader is gone: SIGPIPE
    waiter.join();
    std::ofstream(dir / "caller.txt") << written << " " << mu::StopSignalName(mu::StopSignalNumber()) << "\n"
                                      << code << "\n"
                                      << output;
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(caller, &status, 0), caller);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(dir.Read("caller.txt"), "-1 SIGPIPE\n5\nstopped by TERM\n");
  EXPECT_TRUE(fs::exists(dir / "started"));
  EXPECT_FALSE(fs::exists(dir / "ran_to_end")) << "the program ran to its end";
}

TEST(RunCommand, RunsTheTextThroughTheShell) {
  ScratchFolder dir;
  std::ostringstream out;
  mu::Console console(out, false);
  EXPECT_EQ(mu::RunCommand("echo hi > a.txt && exit 4", dir.Path(), &console), 4);
  EXPECT_EQ(dir.Read("a.txt"), "hi\n");
  EXPECT_EQ(out.str(), "");  // plain console: no cursor movement
}

// ---------------------------------------------------------------- console

TEST(Console, PlainModeWritesMessagesAsLines) {
  std::ostringstream out;
  mu::Console console(out, false);
  console.ScreenMessage(" Hydrology simulated: 01-Jan-1980   ", 24);
  console.ScreenMessage("   ", 19);
  console.SetScreenRow(0, 20);
  console.ClearScreen();
  console.ConsoleScreen(5, 5, "x", 2);
  EXPECT_EQ(out.str(), "  Hydrology simulated: 01-Jan-1980\n x\n");
}

TEST(Console, ScreenModePlacesTextOnItsRow) {
  std::ostringstream out;
  mu::Console console(out, true);
  console.ScreenMessage("Hello", 3);
  const std::string s = out.str();
  // The first call sets up the screen; the row is blanked with 80 blanks,
  // then the text follows at the start of row 3 (the fourth line).
  EXPECT_NE(s.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(s.find("\x1b[4;1H " + std::string(80, ' ') + "\n"), std::string::npos);
  EXPECT_NE(s.find("\x1b[4;1H Hello\n"), std::string::npos);
}

TEST(Console, ClearScreenOnlyInScreenMode) {
  std::ostringstream out;
  mu::Console console(out, true);
  console.SetIOMode(2);
  console.ClearScreen();
  console.ScreenMessage("Row text", 2);
  EXPECT_EQ(out.str(), " Row text\n");
}

}  // namespace
