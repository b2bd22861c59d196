// The console programs' standard output leaves a line at a time: what a
// program writes between two flushes, a line of its screen made of many
// pieces, leaves in one write as the line ends, as a line-buffered stream's
// does; a cursor move flushed on its own is a write of its own. On a
// terminal (the screen, with its cursor moves) and into a file (plain
// lines), at a normal end, at an error end and at a stop for a missing
// argument. Each write is recorded by a preloaded library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/post/dreska_series.h"
#include "tests/support/console_writes.h"
#include "tests/support/scratch.h"
#include "tests/support/terminal_reader.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ScratchDir;

enum class Console { Terminal, File };
enum class Inputs { FocusDitch, PrzmFixture, PrzmFixtureWrong, DreskaSeries, None };

struct WritesCase {
  const char* Name;
  const char* Program;
  std::vector<std::string> Args;
  Inputs In;
  Console Out;
  int Status;
  const char* Shown;  // a text the console shows
};
void PrintTo(const WritesCase& c, std::ostream* os) { *os << c.Name; }

void WriteInputs(Inputs in, const fs::path& dir) {
  fs::path from;
  switch (in) {
    case Inputs::FocusDitch:
      from = fs::path(DRESKA_SOURCE_DIR) / "examples" / "focus_ditch";
      break;
    case Inputs::PrzmFixture:
    case Inputs::PrzmFixtureWrong:
      from = fs::path(DRESKA_SOURCE_DIR) / "tests" / "post" / "fixtures" / "przm";
      break;
    case Inputs::DreskaSeries:
      std::ofstream(dir / "373.out", std::ios::binary) << posttest::SeriesText(posttest::AnnualMaximaSeries(33));
      return;
    case Inputs::None:
      return;
  }
  for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), dir / e.path().filename());
  if (in == Inputs::PrzmFixtureWrong) {
    std::string inp = ReadText(dir / "postproc.inp");
    inp.replace(inp.find("Yes                   RankConc"), 3, "Maybe");
    std::ofstream(dir / "postproc.inp", std::ios::binary | std::ios::trunc) << inp;
  }
}

class ConsoleWrites : public ::testing::TestWithParam<WritesCase> {};

TEST_P(ConsoleWrites, EachLineLeavesInOneWrite) {
  const WritesCase& c = GetParam();
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / c.Program;
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("console_writes_");
  ScratchDir records("console_writes_record_");
  WriteInputs(c.In, dir.Path());

  // The terminal, as a shell leaves it; what it shows is read by a thread
  // of its own until the end.
  int master = -1;
  std::string terminalName;
  if (c.Out == Console::Terminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    terminalName = ::ptsname(master);
  }
  testsupport::TerminalReader terminal(master);

  std::vector<std::string> args{program.string()};
  args.insert(args.end(), c.Args.begin(), c.Args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back(std::string("LD_PRELOAD=") + DRESKA_CONSOLE_WRITES_PRELOAD);
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  env.push_back("DRESKA_CONSOLE_WRITES=" + (records.Path() / "writes").string());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string dirText = dir.Path().string();
  const std::string consoleFile = (records.Path() / "console.txt").string();
  const std::string errorFile = (records.Path() / "error.txt").string();

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::sigaction(s, &dfl, nullptr);
    // No keyboard: an error end does not wait at its prompt.
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = c.Out == Console::Terminal ? ::open(terminalName.c_str(), O_RDWR | O_NOCTTY)
                                               : ::open(consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(dirText.c_str()) != 0)
      ::_exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = -1;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  pid_t r = 0;
  while ((r = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (r == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  // What the terminal passes on a moment later.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  terminal.Stop();
  if (master >= 0) ::close(master);

  ASSERT_EQ(r, pid) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.Status) << "status " << status;
  const std::string console = c.Out == Console::Terminal ? terminal.Shown() : ReadText(consoleFile);
  EXPECT_NE(console.find(c.Shown), std::string::npos) << console;
  const std::vector<std::string> writes = testsupport::ConsoleWrites(records.Path() / ("writes." + std::to_string(pid)));
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(testsupport::WriteNotEndingALine(writes), "");
  if (c.Out == Console::File) {
    // Every byte, in the order written.
    std::string all;
    for (const std::string& w : writes) all += w;
    EXPECT_EQ(all, console);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ConsoleWrites,
    ::testing::Values(
        WritesCase{"FateModelOnATerminal", "dreska_focus_311", {"focus_ditch.drq"}, Inputs::FocusDitch,
                   Console::Terminal, 0, "End of program"},
        WritesCase{"FateModelIntoAFile", "dreska_focus_311", {"focus_ditch.drq"}, Inputs::FocusDitch, Console::File,
                   0, "End of program"},
        WritesCase{"FateModelWithoutItsArgument", "dreska_focus_311", {}, Inputs::None, Console::Terminal, 1,
                   "Please specify a RunID"},
        WritesCase{"PrzmVadoOnATerminal", "PRZM_vado", {"postproc"}, Inputs::PrzmFixture, Console::Terminal, 0,
                   "End of program"},
        WritesCase{"PrzmVadosErrorEndOnATerminal", "PRZM_vado", {"postproc"}, Inputs::PrzmFixtureWrong,
                   Console::Terminal, 1, "An error occurred - program stopped"},
        WritesCase{"DreskaVadoOnATerminal", "DRESKA_vado", {"373"}, Inputs::DreskaSeries, Console::Terminal, 0,
                   "End of program"},
        WritesCase{"DreskaVadoIntoAFile", "DRESKA_vado", {"373"}, Inputs::DreskaSeries, Console::File, 0,
                   "End of program"}),
    [](const ::testing::TestParamInfo<WritesCase>& info) { return std::string(info.param.Name); });

}  // namespace
