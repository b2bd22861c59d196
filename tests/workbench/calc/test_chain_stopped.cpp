// chain_run stopped from outside while its pass runs: SIGTERM to it, SIGINT
// to its whole process group as Ctrl-C at a terminal sends it, SIGHUP as a
// closed terminal sends it; early in the runoff step and while the fate
// model runs. The programs it started end as their own stop does, chain_run
// says in one line by which signal it was stopped and ends with 128 + the
// signal, and nothing is left: no program running, no scratch, staged or
// lock file, no decrypted weather, no empty error file, no input log.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/workbench/chain_deployment.h"

namespace {

namespace fs = std::filesystem;

// chain_run of this build on project 1 of a fresh deployment, in a process
// group of its own (as a shell starts a job), with the stop signals at
// their defaults whatever the test was started with; its streams go to
// files beside the deployment.
class StoppableChainRun {
 public:
  explicit StoppableChainRun(const fs::path& deploy)
      : out_(deploy.string() + ".out"), err_(deploy.string() + ".err") {
    std::vector<std::string> args = {std::string(DRESKA_BINARY_DIR) + "/chain_run", deploy.string(),
                                     (deploy / "main.db").string(), (deploy / "ai.db").string(), "1"};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &dfl, nullptr);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = ::open("/dev/null", O_RDONLY);
      if (o < 0 || e < 0 || in < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::dup2(in, 0) < 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);  // the group exists before the test sends to it
  }
  ~StoppableChainRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  StoppableChainRun(const StoppableChainRun&) = delete;
  StoppableChainRun& operator=(const StoppableChainRun&) = delete;

  // Sends the signal to chain_run alone, or to its whole process group.
  void Send(int signo, bool group) const { ::kill(group ? -pid_ : pid_, signo); }
  bool Running() const {
    int status = 0;
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
  }
  // The exit status: -1 when it did not exit, or did not end within a
  // minute (a safety net only; it is killed then).
  int Wait() {
    int status = 0;
    pid_t r = 0;
    for (int i = 0; i < 60000 && (r = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (r == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() const { return testsupport::ReadText(err_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
};

struct ChainStop {
  const char* name;
  int signo;
  const char* signalName;
  bool toGroup;         // the whole process group (Ctrl-C at a terminal)
  const char* program;  // the stop comes once this program of the chain runs
};
void PrintTo(const ChainStop& c, std::ostream* os) { *os << c.name; }

class StoppedChainRun : public ::testing::TestWithParam<ChainStop> {};

TEST_P(StoppedChainRun, EndsItsProgramsAsTheirStopDoesAndLeavesNothing) {
  const ChainStop& c = GetParam();
  if (!fs::exists(fs::path(DRESKA_BINARY_DIR) / "chain_run")) GTEST_SKIP() << "chain_run not built";
  testsupport::ScratchDir dir("chain_stopped_");
  const fs::path deploy = dir.Path() / "dep";
  wbtest::DeployChainData(deploy);
  const fs::path db = fs::path(DRESKA_BINARY_DIR) / "data/db";
  fs::copy_file(db / "main.db", deploy / "main.db");
  fs::copy_file(db / "ai.db", deploy / "ai.db");

  StoppableChainRun run(deploy);
  // The moment: a program of the step runs in the deployment.
  bool reached = false;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!reached && run.Running() && std::chrono::steady_clock::now() < limit) {
    for (const wbtest::RunningProgram& p : wbtest::ProgramsIn(deploy))
      if (p.text.find(std::string(" ") + c.program + " in ") != std::string::npos) reached = true;
    if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(reached) << c.program << " never ran: " << run.Err();
  run.Send(c.signo, c.toGroup);
  const int status = run.Wait();

  EXPECT_EQ(status, 128 + c.signo);
  EXPECT_EQ(run.Err(), std::string("chain_run: stopped by signal ") + c.signalName +
                           ": the programs it started have ended, and the pass has no results\n");
  const std::vector<wbtest::RunningProgram> running = wbtest::ProgramsIn(deploy);
  EXPECT_TRUE(running.empty()) << running.size() << " programs still run, e.g. " << running.front().text;
  for (const wbtest::RunningProgram& p : running) ::kill(p.pid, SIGKILL);
  EXPECT_FALSE(fs::exists(deploy / "PRZM/AQInputValueLog.ini"));
  for (const auto& e : fs::recursive_directory_iterator(deploy)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    for (const char* left : {".tmp", ".part", ".prev", ".lock"}) EXPECT_NE(ext, left) << e.path();
    if (e.path().parent_path().filename() == "Meteo") {
      EXPECT_NE(ext, ".met") << e.path();
    }
    if (ext == ".err") {
      EXPECT_GT(e.file_size(), 0u) << e.path() << " is empty";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StoppedChainRun,
    ::testing::Values(ChainStop{"SIGTERMInTheRunoffStep", SIGTERM, "SIGTERM", false, "przm_standin"},
                      ChainStop{"SIGINTToTheGroupInTheRunoffStep", SIGINT, "SIGINT", true, "przm_standin"},
                      ChainStop{"SIGHUPInTheRunoffStep", SIGHUP, "SIGHUP", false, "PRZM_vado"},
                      ChainStop{"SIGTERMWhileTheFateModelRuns", SIGTERM, "SIGTERM", false, "dreska_focus_311"},
                      ChainStop{"SIGINTToTheGroupWhileTheFateModelRuns", SIGINT, "SIGINT", true, "dreska_focus_311"},
                      ChainStop{"SIGHUPWhileTheFateModelRuns", SIGHUP, "SIGHUP", false, "dreska_focus_311"}),
    [](const ::testing::TestParamInfo<ChainStop>& i) { return std::string(i.param.name); });

}  // namespace
