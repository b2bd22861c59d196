// chain_run stopped from outside while its pass runs: SIGTERM to it, SIGINT
// to its whole process group as Ctrl-C at a terminal sends it, SIGHUP as a
// closed terminal sends it; early in the runoff step and while the fate
// model runs. The programs it started end as their own stop does, chain_run
// says in one line by which signal it was stopped and ends with 128 + the
// signal, and nothing is left: no program running, no scratch, staged or
// lock file, no decrypted weather, no empty error file, no input log. Its
// output closed by the reader of a pipe stops it the same way, and so does
// a stop while its output is blocked (a reader that takes nothing). A stop
// at the end of the pass (as the input log takes its name, once the pass
// has ended, once the results are printed) is said as what it leaves. A
// pass killed outright as its weather takes its name leaves decrypted
// weather that the next pass removes. An output that is full (a full
// device or disk) is no success; a pipe that has room takes the results
// whether or not its reader reads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/small_disk.h"
#include "tests/workbench/chain_deployment.h"
#include "workbench/data/database.h"

namespace {

namespace fs = std::filesystem;

// Where chain_run's standard output goes: a file; a pipe that the test
// reads (or leaves, or fills: FillOutput; or reads only once chain_run has
// ended: ReadRest); a pipe of one page that is full before chain_run starts
// and that nobody reads, as a terminal paused with Ctrl-S or a reader that
// has stalled; a pipe whose reader has gone before chain_run starts; the
// full device /dev/full; no descriptor at all (`>&-`); the read end of a
// pipe that the test reads once chain_run has ended (ReadRest); a FIFO
// opened for reading.
enum class Output { File, Piped, Blocked, Closed, FullDevice, Missing, ReadEnd, FifoForReading };

// The output with the details a case may give: the pipe's size in pages
// (0: the system's), bytes already in it when chain_run starts, the file
// (empty: one beside the deployment); the descriptor it is given as (2:
// the standard error, the standard output then going to a file beside the
// deployment); the standard error given the same pipe; the standard input
// closed as well.
struct OutputTo {
  OutputTo(Output kind) : kind(kind) {}  // NOLINT: an Output is a plain OutputTo
  OutputTo(Output kind, int pages, std::size_t prefill = 0) : kind(kind), pages(pages), prefill(prefill) {}
  OutputTo(const fs::path& file) : kind(Output::File), file(file) {}  // NOLINT
  Output kind;
  int pages = 0;
  std::size_t prefill = 0;
  fs::path file;
  int fd = 1;
  bool errorToo = false;
  bool noInput = false;
};

// chain_run of this build on project 1 of a fresh deployment, in a process
// group of its own (as a shell starts a job), with the stop signals and
// SIGPIPE at their defaults whatever the test was started with; its standard
// error goes to a file beside the deployment, its standard output as
// `output` says. `extra`: more arguments; `env`: "NAME=value" texts added to
// its environment.
class StoppableChainRun {
 public:
  explicit StoppableChainRun(const fs::path& deploy, const OutputTo& to = Output::File,
                             const std::vector<std::string>& extra = {}, const std::vector<std::string>& env = {})
      : out_(deploy.string() + "." + std::to_string(++runs) + ".out"),
        err_(deploy.string() + "." + std::to_string(runs) + ".err") {
    if (!to.file.empty()) out_ = to.file;
    const Output output = to.kind;
    const bool piped = output == Output::Piped || output == Output::Blocked || output == Output::Closed ||
                       output == Output::ReadEnd;
    // A FIFO that chain_run alone has open, for reading.
    int fifo = -1;
    if (output == Output::FifoForReading) {
      const std::string name = deploy.string() + "." + std::to_string(runs) + ".fifo";
      if (::mkfifo(name.c_str(), 0600) != 0) return;
      fifo = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ::unlink(name.c_str());
      if (fifo < 0) return;
    }
    std::vector<std::string> args = {std::string(DRESKA_BINARY_DIR) + "/chain_run", deploy.string(),
                                     (deploy / "main.db").string(), (deploy / "ai.db").string(), "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    int pipeFds[2] = {-1, -1};
    if (piped && ::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    if (output == Output::Blocked) {
      reader_ = pipeFds[0];
      if (::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096) < 0 || !FillOutput()) return;
    }
    if (to.pages > 0 && ::fcntl(pipeFds[1], F_SETPIPE_SZ, to.pages * 4096) != to.pages * 4096) return;
    if (to.prefill > 0) {
      const std::string bytes(to.prefill, '#');
      if (::write(pipeFds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return;
    }
    if (output == Output::Closed) ::close(pipeFds[0]);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::sigaction(s, &dfl, nullptr);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      std::vector<char*> argv, envp;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (std::string& e : environment) envp.push_back(e.data());
      envp.push_back(nullptr);
      const int outFile = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errFile = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // The output the case is about, as descriptor to.fd (-1: none).
      const int odd = output == Output::ReadEnd          ? pipeFds[0]
                      : piped                            ? pipeFds[1]
                      : output == Output::FullDevice     ? ::open("/dev/full", O_WRONLY)
                      : output == Output::FifoForReading ? fifo
                      : output == Output::Missing        ? -1
                                                         : outFile;
      const int o = to.fd == 1 ? odd : outFile;
      const int e = to.fd == 2 || to.errorToo ? odd : errFile;
      const int in = to.noInput ? -1 : ::open("/dev/null", O_RDONLY);
      if (outFile < 0 || errFile < 0 || (odd < 0 && output != Output::Missing) || (in < 0 && !to.noInput))
        ::_exit(126);
      for (const auto& [from, target] : {std::pair{o, 1}, std::pair{e, 2}, std::pair{in, 0}}) {
        if (from < 0)
          ::close(target);
        else if (::dup2(from, target) < 0)
          ::_exit(126);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);  // the group exists before the test sends to it
    if (piped) {
      ::close(pipeFds[1]);
      reader_ = output == Output::Closed ? -1 : pipeFds[0];
    }
    if (fifo >= 0) ::close(fifo);
  }
  ~StoppableChainRun() {
    CloseReader();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The piped output: waits for its next line (without its end); false at
  // the end of the output.
  bool ReadLine(std::string& line) {
    line.clear();
    for (char ch; reader_ >= 0;) {
      const ssize_t n = ::read(reader_, &ch, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      if (ch == '\n') return true;
      line += ch;
    }
    return false;
  }
  // The piped output from where the reader stands to its end: for a reader
  // that reads only once chain_run has ended (Wait).
  std::string ReadRest() {
    std::string rest;
    char buf[4096];
    for (ssize_t n; reader_ >= 0 && (n = ::read(reader_, buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      rest.append(buf, static_cast<std::size_t>(n));
    }
    return rest;
  }
  // Fills the piped output up to its capacity (through a description of
  // its own that does not wait), so that chain_run's next write finds no
  // room; true when it is full.
  bool FillOutput() {
    const int fd = ::open(("/proc/self/fd/" + std::to_string(reader_)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string block(512, 'x');
    ssize_t n;
    do {
      n = ::write(fd, block.data(), block.size());
      if (n < 0 && errno == EAGAIN) n = ::write(fd, block.data(), 1);  // the last bytes of the page
    } while (n > 0);
    const bool full = errno == EAGAIN;
    ::close(fd);
    return full;
  }
  // True while a thread of chain_run waits to write: in a write to its
  // standard output or error, or in a poll (chain_run waits for room so;
  // so does it for the programs it started).
  bool WaitsToWrite() const {
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid_) + "/task", ec), end; !ec && it != end;
         it.increment(ec)) {
      std::ifstream in(it->path() / "syscall");
      long number = -1;
      std::string first;
      if (!(in >> number)) continue;
      in >> first;
      const bool write = number == SYS_write && (first == "0x1" || first == "0x2");
#ifdef SYS_poll
      const bool poll = number == SYS_poll || number == SYS_ppoll;
#else
      const bool poll = number == SYS_ppoll;
#endif
      if (write || poll) return true;
    }
    return false;
  }
  // Waits (a minute at most) until chain_run waits to write; false when it
  // ended first.
  bool WaitUntilItWaitsToWrite() const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (Running() && std::chrono::steady_clock::now() < limit) {
      if (WaitsToWrite()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The reader goes, as `head` does once it has its lines.
  void CloseReader() {
    if (reader_ >= 0) ::close(reader_);
    reader_ = -1;
  }
  StoppableChainRun(const StoppableChainRun&) = delete;
  StoppableChainRun& operator=(const StoppableChainRun&) = delete;

  // Sends the signal to chain_run alone, or to its whole process group.
  void Send(int signo, bool group) const { ::kill(group ? -pid_ : pid_, signo); }
  bool Running() const {
    int status = 0;
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
  }
  // The exit status: -1 when it did not exit, or did not end within
  // `limit` (it is killed then).
  int Wait(std::chrono::seconds limit = std::chrono::minutes(1)) {
    int status = 0;
    pid_t r = 0;
    const auto until = std::chrono::steady_clock::now() + limit;
    while ((r = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (r == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() const { return testsupport::ReadText(err_); }
  std::string Out() const { return testsupport::ReadText(out_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
  int reader_ = -1;
  static inline int runs = 0;  // each run's streams go to files of their own
};

// A fresh deployment of the example project under `dir`: the chain's data
// and copies of the databases.
// `pathLength`: the deployment folder's path is made at least so long (its
// name lengthened), which lengthens the lines of the pass that name its
// files.
fs::path Deploy(const fs::path& dir, std::size_t pathLength = 0) {
  const std::size_t shortest = (dir / "dep").string().size();
  const fs::path deploy = dir / ("dep" + std::string(pathLength > shortest ? pathLength - shortest : 0, 'x'));
  wbtest::DeployChainData(deploy);
  const fs::path db = fs::path(DRESKA_BINARY_DIR) / "data/db";
  fs::copy_file(db / "main.db", deploy / "main.db");
  fs::copy_file(db / "ai.db", deploy / "ai.db");
  return deploy;
}

// Waits (a minute at most) until a program of the deployment's chain whose
// name is `program` runs; false when the run ended first.
bool WaitForProgram(StoppableChainRun& run, const fs::path& deploy, const char* program) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (run.Running() && std::chrono::steady_clock::now() < limit) {
    for (const wbtest::RunningProgram& p : wbtest::ProgramsIn(deploy))
      if (p.text.find(std::string(" ") + program + " in ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Whether chain_run's output takes what it writes when the stop comes.
enum class Blocked {
  No,            // its output is a file
  FromTheStart,  // a pipe full before it starts: the stop comes once it waits to write
  OnceItRuns,    // a pipe filled once the program runs, and the stop at once
};

struct ChainStop {
  const char* name;
  int signo;
  const char* signalName;
  bool toGroup;         // the whole process group (Ctrl-C at a terminal)
  const char* program;  // the stop comes once this program of the chain runs (or none)
  Blocked blocked;
};
void PrintTo(const ChainStop& c, std::ostream* os) { *os << c.name; }

class StoppedChainRun : public ::testing::TestWithParam<ChainStop> {};

// Whatever the reader of its output does: a stop while it waits to write
// ends it as one while its output flows does.
TEST_P(StoppedChainRun, EndsItsProgramsAsTheirStopDoesAndLeavesNothing) {
  const ChainStop& c = GetParam();
  if (!fs::exists(fs::path(DRESKA_BINARY_DIR) / "chain_run")) GTEST_SKIP() << "chain_run not built";
  testsupport::ScratchDir dir("chain_stopped_");
  const fs::path deploy = Deploy(dir.Path());

  StoppableChainRun run(deploy, c.blocked == Blocked::No             ? Output::File
                                : c.blocked == Blocked::FromTheStart ? Output::Blocked
                                                                     : Output::Piped);
  ASSERT_TRUE(run.Running());
  // The moment: a program of the step runs in the deployment, or chain_run
  // waits for room in its output.
  if (c.program) {
    ASSERT_TRUE(WaitForProgram(run, deploy, c.program)) << c.program << " never ran: " << run.Err();
  }
  if (c.blocked == Blocked::OnceItRuns) {
    ASSERT_TRUE(run.FillOutput());
  }
  if (c.blocked == Blocked::FromTheStart) {
    ASSERT_TRUE(run.WaitUntilItWaitsToWrite()) << run.Err();
  }
  run.Send(c.signo, c.toGroup);
  const int status = run.Wait(std::chrono::seconds(20));

  EXPECT_EQ(status, 128 + c.signo) << "-1: it did not end within 20 s";
  EXPECT_EQ(run.Err(), std::string("chain_run: stopped by signal ") + c.signalName +
                           ": the programs it started have ended, and the pass has no results\n");
  EXPECT_FALSE(fs::exists(deploy / "PRZM/AQInputValueLog.ini"));
  wbtest::ExpectNothingLeftIn(deploy);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StoppedChainRun,
    ::testing::Values(
        ChainStop{"SIGTERMInTheRunoffStep", SIGTERM, "SIGTERM", false, "przm_standin", Blocked::No},
        ChainStop{"SIGINTToTheGroupInTheRunoffStep", SIGINT, "SIGINT", true, "przm_standin", Blocked::No},
        ChainStop{"SIGHUPInTheRunoffStep", SIGHUP, "SIGHUP", false, "PRZM_vado", Blocked::No},
        ChainStop{"SIGTERMWhileTheFateModelRuns", SIGTERM, "SIGTERM", false, "dreska_focus_311", Blocked::No},
        ChainStop{"SIGINTToTheGroupWhileTheFateModelRuns", SIGINT, "SIGINT", true, "dreska_focus_311", Blocked::No},
        ChainStop{"SIGHUPWhileTheFateModelRuns", SIGHUP, "SIGHUP", false, "dreska_focus_311", Blocked::No},
        ChainStop{"SIGTERMWithItsOutputBlockedFromTheStart", SIGTERM, "SIGTERM", false, nullptr,
                  Blocked::FromTheStart},
        ChainStop{"SIGINTToTheGroupWithItsOutputBlockedFromTheStart", SIGINT, "SIGINT", true, nullptr,
                  Blocked::FromTheStart},
        ChainStop{"SIGTERMWithItsOutputBlockedWhileTheFateModelRuns", SIGTERM, "SIGTERM", false,
                  "dreska_focus_311", Blocked::OnceItRuns},
        ChainStop{"SIGINTToTheGroupWithItsOutputBlockedWhileTheFateModelRuns", SIGINT, "SIGINT", true,
                  "dreska_focus_311", Blocked::OnceItRuns}),
    [](const ::testing::TestParamInfo<ChainStop>& i) { return std::string(i.param.name); });

// chain_run with its output piped into a reader that closes early (as
// `chain_run ... | head -3` does): its next write stops the pass as SIGTERM
// does, ending with 128 + SIGPIPE; it says so on its standard error, which
// is still open, and leaves nothing behind. (That the write which finds the
// output closed stops a running program at once, not after its end, is
// tested where the waits are: RunProcessCaptured in the library's tests;
// here no line is sure to come while a fate model runs.)
struct OutputCut {
  const char* name;
  int lines;            // the reader closes after this many lines
  const char* program;  // or once this program of the chain runs
};
void PrintTo(const OutputCut& c, std::ostream* os) { *os << c.name; }

class ChainRunWithAClosedOutput : public ::testing::TestWithParam<OutputCut> {};

TEST_P(ChainRunWithAClosedOutput, StopsAsSIGTERMDoesAndLeavesNothing) {
  const OutputCut& c = GetParam();
  if (!fs::exists(fs::path(DRESKA_BINARY_DIR) / "chain_run")) GTEST_SKIP() << "chain_run not built";
  testsupport::ScratchDir dir("chain_closed_output_");
  const fs::path deploy = Deploy(dir.Path());

  StoppableChainRun run(deploy, Output::Piped);
  std::string line;
  for (int i = 0; i < c.lines; ++i) ASSERT_TRUE(run.ReadLine(line)) << run.Err();
  if (c.program) {
    ASSERT_TRUE(WaitForProgram(run, deploy, c.program)) << c.program << " never ran: " << run.Err();
  }
  run.CloseReader();
  const int status = run.Wait();

  EXPECT_EQ(status, 128 + SIGPIPE);
  EXPECT_EQ(run.Err(),
            "chain_run: stopped by signal SIGPIPE (its output was closed by its reader): the programs it started "
            "have ended, and the pass has no results\n");
  EXPECT_FALSE(fs::exists(deploy / "PRZM/AQInputValueLog.ini"));
  wbtest::ExpectNothingLeftIn(deploy);
}

INSTANTIATE_TEST_SUITE_P(Moments, ChainRunWithAClosedOutput,
                         ::testing::Values(OutputCut{"AfterThreeLines", 3, nullptr},
                                           OutputCut{"WhileTheFateModelRuns", 0, "dreska_focus_311"}),
                         [](const ::testing::TestParamInfo<OutputCut>& i) { return std::string(i.param.name); });

// chain_run's output closed, full or blocked: its results are written
// whole when they fit, also into a pipe whose reader reads only once
// chain_run has ended (Linux reports a pipe writable only while a whole page
// of it is free, yet a write that fits is taken); an output that fails (a
// full device or disk, no descriptor at all, one open for reading only)
// is no success and says why, and the programs of the pass run to their
// end all the same; so is a standard error that fails while a warning is
// written; a stop while nothing fits ends it within about a second, also
// when its output and error share the pipe; a closed output is a stop by
// SIGPIPE. What is left: the output written, the results stored (--reuse
// shows them) or not, nothing else.
enum class Results { None, Whole, Cut };

struct OutputCase {
  const char* name;
  bool reuse;  // a pass to a file first; the run checked is chain_run --reuse
  Output output;
  int pages;            // the pipe's size in pages (0: the system's)
  std::size_t prefill;  // bytes in the pipe before chain_run starts
  bool fullDisk;        // the output is a file on a disk with one page free
  bool stop;            // SIGTERM once chain_run waits for room
  int status;
  const char* said;  // its standard error ("DEP": the deployment)
  Results results;   // what its output holds of the results
  bool stored;       // the input log records them: --reuse shows them
  int fd = 1;             // the output is given as this descriptor (2: the results go to a file)
  bool errorToo = false;  // its standard error is the same pipe
  bool noInput = false;   // its standard input is closed as well
  bool warning = false;   // a scheme of 20 applications: the pass warns that it ran 8
  const char* afterResults = "";  // what follows the results on its output
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class ChainRunOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ChainRunOutput, ClosedFullOrPipeOfAnySize) {
  const OutputCase& c = GetParam();
  if (!fs::exists(fs::path(DRESKA_BINARY_DIR) / "chain_run")) GTEST_SKIP() << "chain_run not built";
  testsupport::ScratchDir dir("chain_output_");
  // A pass's lines name the deployment's files: with this path its output
  // is about 5.5 KB, more than a page and less than two; --reuse's is less
  // than a page.
  const fs::path deploy = Deploy(dir.Path(), 100);
  const fs::path log = deploy / "PRZM/AQInputValueLog.ini";
  std::optional<testsupport::SmallDisk> disk;
  if (c.fullDisk) {
    fs::create_directories(dir.Path() / "disk");
    disk.emplace(dir.Path() / "disk", 64 * 1024);
    if (!disk->Mounted()) GTEST_SKIP() << disk->Why();
    ASSERT_TRUE(disk->Fill(4096));
  }
  if (c.warning) {
    wb::Database main;
    main.Open(deploy / "main.db", false);
    main.Exec("UPDATE applications SET N = 20 WHERE id = 2");
  }
  if (c.reuse) {
    StoppableChainRun first(deploy);
    ASSERT_EQ(first.Wait(), 0) << first.Err();
  }

  OutputTo to = c.fullDisk ? OutputTo(dir.Path() / "disk/results.txt") : OutputTo(c.output, c.pages, c.prefill);
  to.fd = c.fd;
  to.errorToo = c.errorToo;
  to.noInput = c.noInput;
  StoppableChainRun run(deploy, to, c.reuse ? std::vector<std::string>{"--reuse"} : std::vector<std::string>{});
  ASSERT_TRUE(run.Running());
  std::chrono::steady_clock::time_point stopped;
  if (c.stop) {
    ASSERT_TRUE(run.WaitUntilItWaitsToWrite()) << run.Err();
    stopped = std::chrono::steady_clock::now();
    run.Send(SIGTERM, false);
  }
  // Generous: a pass takes a few seconds; one that waits for a reader that
  // comes only after its end is killed then.
  const int status = run.Wait(std::chrono::seconds(c.stop ? 20 : 120));
  if (c.stop) {
    // Its output's wait and its error's wait share the grace after the stop.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(1600));
  }
  const bool readBack = c.fd == 1 && (c.output == Output::Piped || c.output == Output::ReadEnd);
  std::string out = readBack ? run.ReadRest() : run.Out();
  if (c.prefill > 0) {
    ASSERT_GE(out.size(), c.prefill);
    EXPECT_EQ(out.substr(0, c.prefill), std::string(c.prefill, '#'));
    out.erase(0, c.prefill);
  }

  EXPECT_EQ(status, c.status) << "-1: it did not end in time; its output so far: " << out.size() << " bytes";
  std::string said = c.said;
  if (const std::size_t at = said.find("DEP"); at != std::string::npos) said.replace(at, 3, deploy.string());
  EXPECT_EQ(run.Err(), said);
  const std::string start = "Project 1 \"Example: potatoes\"\n";
  const std::string legendEnd = "plateau catchment\n";
  switch (c.results) {
    case Results::None:
      EXPECT_EQ(out, "");
      break;
    case Results::Whole:
      EXPECT_EQ(out.rfind(start, 0), 0u) << out;
      EXPECT_TRUE(out.ends_with(legendEnd + c.afterResults)) << out;
      // Its pipe's pages were needed: more than one when it has two.
      if (c.pages == 2) {
        EXPECT_GT(out.size(), 4096u);
      }
      break;
    case Results::Cut:
      EXPECT_EQ(out.rfind(start, 0), 0u) << out;
      EXPECT_FALSE(out.ends_with(legendEnd)) << out;
      break;
  }
  EXPECT_EQ(fs::exists(log), c.stored);
  wbtest::ExpectNothingLeftIn(deploy);
  if (c.stored) {
    // Every program of the pass ran to its end: no error file, both ponds'
    // results.
    for (const auto& e : fs::recursive_directory_iterator(deploy))
      EXPECT_NE(e.path().extension(), ".err") << e.path() << ": " << testsupport::ReadText(e.path());
    for (const char* pond : {"DRESKA/373/373_morvel.dreska", "DRESKA/217/217_morvel.dreska"})
      EXPECT_TRUE(fs::exists(deploy / pond)) << pond;
  }

  StoppableChainRun reuse(deploy, Output::File, {"--reuse"});
  EXPECT_EQ(reuse.Wait(), c.stored ? 0 : 1) << reuse.Err();
  if (c.stored) {
    EXPECT_TRUE(reuse.Out().ends_with(legendEnd)) << reuse.Out();
  }
}

const char* const kNotWritten =
    "chain_run: its results could not be written in full to its standard output: No space left on device; the "
    "results of the project's inputs are stored in \"DEP\", and chain_run with --reuse shows them\n";
const char* const kNoOutput =
    "chain_run: its results could not be written in full to its standard output: Bad file descriptor; the "
    "results of the project's inputs are stored in \"DEP\", and chain_run with --reuse shows them\n";
const char* const kNoMessages =
    "chain_run: its messages could not be written in full to its standard error: Bad file descriptor\n";
INSTANTIATE_TEST_SUITE_P(
    Outputs, ChainRunOutput,
    ::testing::Values(
        OutputCase{"FullDevice", false, Output::FullDevice, 0, 0, false, false, 1, kNotWritten, Results::None, true},
        OutputCase{"FileOnAFullDisk", false, Output::File, 0, 0, true, false, 1, kNotWritten, Results::Cut, true},
        OutputCase{"PipeOfOnePageReadLate", true, Output::Piped, 1, 0, false, false, 0, "", Results::Whole, true},
        OutputCase{"PipeOfTwoPagesReadLate", false, Output::Piped, 2, 0, false, false, 0, "", Results::Whole, true},
        OutputCase{"PipeOfSixteenPagesReadLate", false, Output::Piped, 16, 0, false, false, 0, "", Results::Whole,
                   true},
        OutputCase{"PipeFullAndAStop", true, Output::Piped, 1, 2048, false, true, 128 + SIGTERM,
                   "chain_run: stopped by signal SIGTERM before its results were shown: the programs it started have "
                   "ended, and the results of the project's inputs are stored in \"DEP\"; chain_run with --reuse "
                   "shows them\n",
                   Results::Cut, true},
        OutputCase{"PipeFullForOutputAndErrorAndAStop", true, Output::Piped, 1, 2048, false, true, 128 + SIGTERM,
                   "", Results::Cut, true, 1, true},
        OutputCase{"PipeClosedBeforeItsStart", false, Output::Closed, 0, 0, false, false, 128 + SIGPIPE,
                   "chain_run: stopped by signal SIGPIPE (its output was closed by its reader): the programs it "
                   "started have ended, and the pass has no results\n",
                   Results::None, false},
        OutputCase{"OutputClosed", false, Output::Missing, 0, 0, false, false, 1, kNoOutput, Results::None, true},
        OutputCase{"OutputAndInputClosed", false, Output::Missing, 0, 0, false, false, 1, kNoOutput, Results::None,
                   true, 1, false, true},
        OutputCase{"OutputTheReadEndOfAPipe", false, Output::ReadEnd, 0, 0, false, false, 1, kNoOutput,
                   Results::None, true},
        OutputCase{"OutputAFifoOpenedForReading", false, Output::FifoForReading, 0, 0, false, false, 1, kNoOutput,
                   Results::None, true},
        OutputCase{"ErrorClosedWhileAWarningIsWritten", false, Output::Missing, 0, 0, false, false, 1, "",
                   Results::Whole, true, 2, false, false, true, kNoMessages},
        OutputCase{"ErrorTheReadEndOfAPipeWhileAWarningIsWritten", false, Output::ReadEnd, 0, 0, false, false, 1,
                   "", Results::Whole, true, 2, false, false, true, kNoMessages}),
    [](const ::testing::TestParamInfo<OutputCase>& i) { return std::string(i.param.name); });

// A stop at the end of a pass, made to land at one moment by a library
// loaded into chain_run: what chain_run says is what it leaves, and a
// following chain_run --reuse agrees with it.
struct EndStop {
  const char* name;
  bool reuse;            // a pass first, then chain_run --reuse is stopped
  const char* moment;    // the preloaded library's setting
  const char* said;      // what follows "chain_run: stopped by signal SIGTERM" ("DEP": the deployment)
  bool shown;            // the result tables were printed
  bool stored;           // the input log records the results: --reuse shows them
};
void PrintTo(const EndStop& c, std::ostream* os) { *os << c.name; }

class StoppedAtTheEnd : public ::testing::TestWithParam<EndStop> {};

TEST_P(StoppedAtTheEnd, SaysWhatItLeaves) {
  const EndStop& c = GetParam();
  if (!fs::exists(fs::path(DRESKA_BINARY_DIR) / "chain_run")) GTEST_SKIP() << "chain_run not built";
  testsupport::ScratchDir dir("chain_end_stop_");
  const fs::path deploy = Deploy(dir.Path());
  const fs::path log = deploy / "PRZM/AQInputValueLog.ini";
  if (c.reuse) {
    StoppableChainRun first(deploy);
    ASSERT_EQ(first.Wait(), 0) << first.Err();
  }

  StoppableChainRun run(deploy, Output::File, c.reuse ? std::vector<std::string>{"--reuse"} : std::vector<std::string>{},
                        {std::string("LD_PRELOAD=") + DRESKA_STOP_AT_RENAME_PRELOAD,
                         "ASAN_OPTIONS=verify_asan_link_order=0", "DRESKA_STOP_SIGNAL=" + std::to_string(SIGTERM),
                         c.moment});
  EXPECT_EQ(run.Wait(), 128 + SIGTERM);
  std::string said = c.said;
  if (const std::size_t at = said.find("DEP"); at != std::string::npos) said.replace(at, 3, deploy.string());
  EXPECT_EQ(run.Err(), "chain_run: stopped by signal SIGTERM" + said + "\n");
  const std::string out = run.Out();
  EXPECT_EQ(out.find("Risk class") != std::string::npos, c.shown) << out;
  EXPECT_EQ(fs::exists(log), c.stored);
  wbtest::ExpectNothingLeftIn(deploy);
  if (c.stored) {
    // Every program of the pass ran to its end: no error file, both ponds'
    // results.
    for (const auto& e : fs::recursive_directory_iterator(deploy))
      EXPECT_NE(e.path().extension(), ".err") << e.path() << ": " << testsupport::ReadText(e.path());
    for (const char* pond : {"DRESKA/373/373_morvel.dreska", "DRESKA/217/217_morvel.dreska"})
      EXPECT_TRUE(fs::exists(deploy / pond)) << pond;
  }

  StoppableChainRun reuse(deploy, Output::File, {"--reuse"});
  EXPECT_EQ(reuse.Wait(), c.stored ? 0 : 1) << reuse.Err();
  if (c.stored) {
    EXPECT_NE(reuse.Out().find("Risk class"), std::string::npos) << reuse.Out();
  }
}

const char* const kNoResults = ": the programs it started have ended, and the pass has no results";
const char* const kStored =
    " before its results were shown: the programs it started have ended, and the results of the project's inputs "
    "are stored in \"DEP\"; chain_run with --reuse shows them";
INSTANTIATE_TEST_SUITE_P(
    Moments, StoppedAtTheEnd,
    ::testing::Values(
        EndStop{"AsTheInputLogTakesItsName", false, "DRESKA_STOP_AFTER_RENAME_TO=AQInputValueLog.ini", kNoResults,
                false, false},
        EndStop{"OnceThePassHasEnded", false, "DRESKA_STOP_AFTER_REMOVE_OF=chain.lock", kStored, false, true},
        EndStop{"WithReuseAsTheLogIsRewritten", true, "DRESKA_STOP_AFTER_RENAME_TO=AQInputValueLog.ini", kStored,
                false, true},
        EndStop{"WithReuseRightAfterTheTablesArePrinted", true, "DRESKA_STOP_AFTER_OUTPUT=\nScenarios:\n",
                " after its results were shown", true, true}),
    [](const ::testing::TestParamInfo<EndStop>& i) { return std::string(i.param.name); });

// A pass killed outright (SIGKILL, which nothing catches) as its weather
// takes its name leaves the decrypted weather under the temporary name of
// its extraction; the next pass removes it, so that the weather folder
// holds nothing but what was shipped there.
TEST(KilledChainRun, AsItsWeatherTakesItsNameLeavesNoWeatherAfterTheNextPass) {
  if (!fs::exists(fs::path(DRESKA_BINARY_DIR) / "chain_run")) GTEST_SKIP() << "chain_run not built";
  testsupport::ScratchDir dir("chain_killed_weather_");
  const fs::path deploy = Deploy(dir.Path());
  const fs::path meteo = deploy / "PRZM/Meteo";
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(meteo)) found.insert(e.path().filename().string());
    return found;
  };
  const std::set<std::string> shipped = names();

  StoppableChainRun killed(deploy, Output::File, {},
                           {std::string("LD_PRELOAD=") + DRESKA_STOP_AT_RENAME_PRELOAD,
                            "ASAN_OPTIONS=verify_asan_link_order=0", "DRESKA_KILL_AT_RENAME_IN=/Meteo/"});
  EXPECT_EQ(killed.Wait(), -1) << "it was not killed: " << killed.Err();
  std::set<std::string> left = names();
  for (const std::string& name : shipped) left.erase(name);
  ASSERT_EQ(left.size(), 1u) << "the kill did not land as a weather file took its name";
  EXPECT_EQ(left.begin()->rfind(".191_pot.met.morvel-extract.", 0), 0u) << *left.begin();

  StoppableChainRun pass(deploy);
  EXPECT_EQ(pass.Wait(), 0) << pass.Err();
  EXPECT_NE(pass.Out().find("Risk class"), std::string::npos) << pass.Out();
  EXPECT_EQ(names(), shipped);
  wbtest::ExpectNothingLeftIn(deploy);
}

}  // namespace
