// The model chain of the example project through the real programs, under
// faults: a disk that fills while a program writes (each program, each kind
// of write), two passes started at once on one deployment, an input log
// that cannot be written, a pass refused while another runs, a pass killed
// while its programs run and the pass started right after it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/small_disk.h"
#include "tests/workbench/chain_deployment.h"
#include "workbench/chain/deployment_lock.h"
#include "workbench/data/database.h"

namespace {

namespace fs = std::filesystem;

// A deployment of the example project: the chain's data and copies of the
// databases, as scripts/run chain makes it.
fs::path Deploy(const fs::path& folder) {
  wbtest::DeployChainData(folder);
  const fs::path db = fs::path(DRESKA_BINARY_DIR) / "data/db";
  fs::copy_file(db / "main.db", folder / "main.db");
  fs::copy_file(db / "ai.db", folder / "ai.db");
  return folder;
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// chain_run of this build on project 1 of a deployment, started with the
// extra environment `env`; its streams go to files beside the deployment.
class ChainRun {
 public:
  ChainRun(const fs::path& deploy, const std::string& mainDb = "main.db",
           const std::vector<std::string>& extra = {}, const std::map<std::string, std::string>& env = {})
      : out_(deploy.string() + "." + mainDb + ".out"), err_(deploy.string() + "." + mainDb + ".err") {
    std::vector<std::string> args = {std::string(DRESKA_BINARY_DIR) + "/chain_run", deploy.string(),
                                     (deploy / mainDb).string(), (deploy / "ai.db").string(), "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = ::open("/dev/null", O_RDONLY);
      if (o < 0 || e < 0 || in < 0) ::_exit(126);
      ::dup2(o, 1);
      ::dup2(e, 2);
      ::dup2(in, 0);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~ChainRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  Outcome Wait() {
    Outcome r;
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    pid_ = -1;
    r.out = testsupport::ReadText(out_);
    r.err = testsupport::ReadText(err_);
    return r;
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
};

Outcome RunChain(const fs::path& deploy, const std::string& mainDb = "main.db",
                 const std::vector<std::string>& extra = {}, const std::map<std::string, std::string>& env = {}) {
  return ChainRun(deploy, mainDb, extra, env).Wait();
}

// The rows of the result tables (per scenario the PECs, ratios and intakes).
std::vector<std::string> ResultRows(const std::string& out) {
  std::vector<std::string> rows;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("1* ", 0) == 0 || line.rfind("2a* ", 0) == 0 || line.rfind("2b* ", 0) == 0) rows.push_back(line);
  return rows;
}

// The messages the chain wrote ("Error: ...", "Message: ..."), each whole.
std::vector<std::string> Messages(const std::string& err) {
  std::vector<std::string> messages;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    const bool starts = line.rfind("Error: ", 0) == 0 || line.rfind("Warning: ", 0) == 0 ||
                        line.rfind("Message: ", 0) == 0 || line.rfind("chain_run: ", 0) == 0;
    if (starts || messages.empty())
      messages.push_back(line);
    else
      messages.back() += "\n" + line;
  }
  return messages;
}

bool HasAll(const std::string& text, const std::vector<std::string>& parts) {
  return std::all_of(parts.begin(), parts.end(), [&](const std::string& p) { return text.find(p) != std::string::npos; });
}

// The example project's results from one normal pass, made when a test
// first asks.
struct Reference {
  std::vector<std::string> rows;
};

const Reference& NormalPass() {
  static testsupport::ScratchDir folder("chain_faults_ref_");
  static const Reference ref = [] {
    const fs::path deploy = Deploy(folder.Path() / "dep");
    const Outcome normal = RunChain(deploy);
    Reference r;
    if (normal.status != 0) return r;
    r.rows = ResultRows(normal.out);
    return r;
  }();
  return ref;
}

class ChainFaults : public ::testing::Test {
 protected:
  // The normal pass's results (a failure when it did not end normally).
  const Reference& Normal() {
    const Reference& ref = NormalPass();
    EXPECT_EQ(ref.rows.size(), 6u) << "the normal pass of the example project failed";
    return ref;
  }
  testsupport::ScratchDir dir{"chain_faults_"};
};

// ---------------------------------------------------------------- a full disk

// A disk that fills while one program of the chain writes one file: the
// program ends with the reason in its error file (the runoff stand-in has
// none and prints it), and the chain's message names the scenario, says
// "the disk is full" and names the file.
struct FullDiskEnd {
  const char* name;
  const char* program;  // for the reader
  const char* file;     // the file the disk refuses (full from `after` bytes on)
  bool hydAfter;        // full just before the hydrology file's end (its last flush)
  int scenario;         // whose message is checked
  const char* folder;   // the scenario's folder of the program, in the deployment
  const char* errFile;  // the program's error file there, or none
  const char* marker;   // the program's success marker, or none
  std::uintmax_t smallDisk = 0;  // instead: the folder on a real disk of this size
};
void PrintTo(const FullDiskEnd& c, std::ostream* os) { *os << c.name; }

class FullDiskEnds : public ChainFaults, public ::testing::WithParamInterface<FullDiskEnd> {};

TEST_P(FullDiskEnds, TheErrorFileAndTheChainSayTheDiskIsFullAndNameTheFile) {
  const FullDiskEnd& c = GetParam();
  const fs::path deploy = Deploy(dir.Path() / "dep");
  const fs::path folder = deploy / c.folder;
  std::map<std::string, std::string> env;
  std::unique_ptr<testsupport::SmallDisk> disk;
  if (c.smallDisk > 0) {
    disk = std::make_unique<testsupport::SmallDisk>(folder, c.smallDisk);
    if (!disk->Mounted()) GTEST_SKIP() << disk->Why();
    // Room for the input files the chain makes there, not for the outputs.
    ASSERT_TRUE(disk->Fill(c.scenario == 191 ? 32 * 1024 : 160 * 1024));
  } else {
    // The file's size is known from a normal pass in the same folders (the
    // hydrology file names the paths it was computed from).
    std::uintmax_t after = 0;
    if (c.hydAfter) {
      ASSERT_EQ(RunChain(deploy).status, 0);
      after = fs::file_size(deploy / "DRESKA/373/373.hyd") - 1;
    }
    env = {{"LD_PRELOAD", DRESKA_FULL_DISK_PRELOAD},
           {"ASAN_OPTIONS", "verify_asan_link_order=0"},
           {"DRESKA_FULL_FILE", c.file},
           {"DRESKA_FULL_AFTER", std::to_string(after)}};
  }
  const Outcome r = RunChain(deploy, "main.db", {}, env);
  EXPECT_EQ(r.status, 1);
  const std::string tag = "(scenario " + std::to_string(c.scenario) + ")";
  const std::vector<std::string> said = Messages(r.err);
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& m) {
    return HasAll(m, {tag, "the disk is full", c.file});
  })) << r.err;
  if (c.errFile) {
    const std::string err = testsupport::ReadText(folder / c.errFile);
    EXPECT_TRUE(HasAll(err, {"the disk is full", c.file})) << c.errFile << ": " << err;
  }
  // No marker and no scratch file or half-written output of the program.
  if (c.marker) {
    EXPECT_FALSE(fs::exists(folder / c.marker));
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    for (const std::string left : {".tmp", ".part"})
      EXPECT_FALSE(name.size() > left.size() && name.rfind(left) == name.size() - left.size()) << name;
  }
}

const char* const kPotato191 = "PRZM/191/POTATOES/1";
INSTANTIATE_TEST_SUITE_P(
    Programs, FullDiskEnds,
    ::testing::Values(
        FullDiskEnd{"RunoffStandInOnASmallDisk", "przm_standin", "191-POT-1.ZTS", false, 191, kPotato191, nullptr,
                    nullptr, 4 << 20},
        FullDiskEnd{"PrzmVadoLoadingsFile", "PRZM_vado", "postproc.p2q.part", false, 191, kPotato191,
                    "postproc.err", "przm_vado.ok"},
        FullDiskEnd{"PrzmVadoRunoffEventsScratch", "PRZM_vado", "postproc_EvtIn.tmp", false, 191, kPotato191,
                    "postproc.err", "przm_vado.ok"},
        FullDiskEnd{"PrzmVadoRunoffEventsSummary", "PRZM_vado", "postproc.morvel.part", false, 191, kPotato191,
                    "postproc.err", "przm_vado.ok"},
        FullDiskEnd{"PrzmVadoSuccessMarker", "PRZM_vado", "postproc_przm_vado.ok.part", false, 191, kPotato191, "postproc.err",
                    "przm_vado.ok"},
        FullDiskEnd{"FateModelOnASmallDisk", "dreska_focus_311", "DRESKA/373/", false, 373, "DRESKA/373", "373.err",
                    "dreska.ok", 8 << 20},
        FullDiskEnd{"FateModelHydrologyFileLastFlush", "dreska_focus_311", "373_hyd.tmp", true, 373, "DRESKA/373",
                    "373.err", "dreska.ok"},
        FullDiskEnd{"FateModelTimeSeries", "dreska_focus_311", "373.out", false, 373, "DRESKA/373", "373.err",
                    "dreska.ok"},
        FullDiskEnd{"FateModelSuccessMarker", "dreska_focus_311", "373_dreska.ok.part", false, 373, "DRESKA/373", "373.err",
                    "dreska.ok"},
        FullDiskEnd{"FatePostprocessorSummary", "DRESKA_vado", "373_morvel.dreska.part", false, 373, "DRESKA/373",
                    "373.err", "dreska_vado.ok"},
        FullDiskEnd{"FatePostprocessorSuccessMarker", "DRESKA_vado", "217_dreska_vado.ok.part", false, 217, "DRESKA/217",
                    "217.err", "dreska_vado.ok"}),
    [](const ::testing::TestParamInfo<FullDiskEnd>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- passes at once

TEST_F(ChainFaults, TwoPassesAtOnceNeverEndNormallyWithResultsOfOtherInputs) {
  // The second database: the rate of the project's scheme 1.5 kg/ha instead of 0.5.
  const fs::path deploy = Deploy(dir.Path() / "dep");
  fs::copy_file(deploy / "main.db", deploy / "main2.db");
  {
    wb::Database db;
    db.Open(deploy / "main2.db", false);
    db.Exec("UPDATE applications SET AR = 1.5 WHERE id = 2");
  }
  const fs::path alone = Deploy(dir.Path() / "alone");
  fs::copy_file(deploy / "main2.db", alone / "main2.db", fs::copy_options::overwrite_existing);
  const Outcome own2 = RunChain(alone, "main2.db");
  ASSERT_EQ(own2.status, 0) << own2.err;
  const std::map<std::string, std::vector<std::string>> own = {{"main.db", Normal().rows},
                                                               {"main2.db", ResultRows(own2.out)}};
  ASSERT_NE(own.at("main.db"), own.at("main2.db"));

  for (int trial = 0; trial < 3; ++trial) {
    ChainRun first(deploy, "main.db"), second(deploy, "main2.db");
    std::map<std::string, Outcome> ends = {{"main.db", first.Wait()}, {"main2.db", second.Wait()}};
    int normal = 0;
    for (const auto& [db, r] : ends) {
      if (r.status == 0) {
        ++normal;
        EXPECT_EQ(ResultRows(r.out), own.at(db)) << db << " ended normally with results of other inputs";
      } else {
        EXPECT_NE(r.err.find("A pass of the model chain is running in \"" + deploy.string() + "\""),
                  std::string::npos)
            << db << ": " << r.err;
      }
    }
    EXPECT_GE(normal, 1);
    // The log records the inputs of one pass that ended normally (the last
    // to end): its stored results are its own, and the other inputs have
    // none.
    int reusable = 0;
    for (const auto& [db, rows] : own) {
      const Outcome reused = RunChain(deploy, db, {"--reuse"});
      if (reused.status == 0) {
        ++reusable;
        EXPECT_EQ(ends.at(db).status, 0) << db << ": stored results of a pass that did not end normally";
        EXPECT_EQ(ResultRows(reused.out), rows) << db;
      } else {
        EXPECT_EQ(reused.status, 1) << db << ": " << reused.err;
        EXPECT_NE(reused.err.find("no stored results for the project's inputs"), std::string::npos)
            << db << ": " << reused.err;
      }
    }
    EXPECT_EQ(reusable, 1);
  }
}

// ---------------------------------------------------------------- a record not kept

// The input log cannot be written (a folder where its new copy is made: the
// tests run as root, whom permission bits do not stop). A pass that ran the
// programs shows its results but does not end as a success, and says why;
// --reuse afterwards is refused and says the log is not there. --reuse that
// cannot rewrite the log ends with the reason too.
TEST_F(ChainFaults, AnInputLogThatCannotBeWrittenEndsWithItsReasonAndNotAsASuccess) {
  const fs::path deploy = Deploy(dir.Path() / "dep");
  const fs::path log = deploy / "PRZM/AQInputValueLog.ini";
  const fs::path blocker = log.string() + ".new";
  const std::string reason = "The file \"" + log.string() + "\" cannot be written: \"" + blocker.string() +
                             "\" cannot be made (" + std::strerror(EISDIR) + ").";
  const auto said = [&](const Outcome& r) {
    const std::vector<std::string> m = Messages(r.err);
    return std::any_of(m.begin(), m.end(), [&](const std::string& t) { return t.find(reason) != std::string::npos; });
  };

  // --reuse after a good pass: the stored results, but not as a success.
  ASSERT_EQ(RunChain(deploy).status, 0);
  fs::create_directory(blocker);
  const Outcome reused = RunChain(deploy, "main.db", {"--reuse"});
  EXPECT_EQ(reused.status, 1);
  EXPECT_TRUE(said(reused)) << reused.err;
  EXPECT_EQ(ResultRows(reused.out), Normal().rows);

  // A pass with the programs: its results, but no log and not a success.
  const Outcome ran = RunChain(deploy);
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(said(ran)) << ran.err;
  EXPECT_EQ(ResultRows(ran.out), Normal().rows);
  EXPECT_FALSE(fs::exists(log));
  const Outcome after = RunChain(deploy, "main.db", {"--reuse"});
  EXPECT_EQ(after.status, 1);
  EXPECT_NE(after.err.find("input log " + log.string() + ", which does not exist"), std::string::npos) << after.err;
}

// A disk that is full for the input log: the pass says so, leaves no part
// of the log, and does not end as a success.
TEST_F(ChainFaults, AnInputLogOnAFullDiskSaysWhyAndLeavesNoPartOfIt) {
  const fs::path deploy = Deploy(dir.Path() / "dep");
  const fs::path log = deploy / "PRZM/AQInputValueLog.ini";
  const Outcome r = RunChain(deploy, "main.db", {},
                             {{"LD_PRELOAD", DRESKA_FULL_DISK_PRELOAD},
                              {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                              {"DRESKA_FULL_FILE", "AQInputValueLog.ini.new"}});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> said = Messages(r.err);
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& m) {
    return m.find("The file \"" + log.string() + "\" cannot be written (" + std::strerror(ENOSPC) + ").") !=
           std::string::npos;
  })) << r.err;
  EXPECT_EQ(ResultRows(r.out), Normal().rows);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(log.string() + ".new"));
}

// A pass that finds another one running says what to do at the command line.
TEST_F(ChainFaults, APassRefusedWhileAnotherRunsSaysToRunChainRunAgain) {
  const fs::path deploy = Deploy(dir.Path() / "dep");
  const wb::chain::DeploymentLock running(deploy);
  const Outcome r = RunChain(deploy);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> said = Messages(r.err);
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& m) {
    return HasAll(m, {"A pass of the model chain is running in \"" + deploy.string() + "\"",
                      "Run chain_run again when it has ended."}) &&
           m.find("Calculate again") == std::string::npos;
  })) << r.err;
  EXPECT_FALSE(fs::exists(deploy / "PRZM/AQInputValueLog.ini"));
}

// --reuse while a pass runs: that pass has set the input log aside until it
// ends, and that is what chain_run says, before anything else.
TEST_F(ChainFaults, ReuseWhileAPassRunsSaysThatAPassIsRunning) {
  const fs::path deploy = Deploy(dir.Path() / "dep");
  const wb::chain::DeploymentLock running(deploy);
  const Outcome r = RunChain(deploy, "main.db", {"--reuse"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("chain_run: A pass of the model chain is running in \"" + deploy.string() + "\"", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("Run chain_run again when it has ended."), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("does not exist"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// ---------------------------------------------------------------- a pass killed

struct KillPoint {
  const char* name;
  const char* waitFor;  // a file in the deployment that shows the moment
};
void PrintTo(const KillPoint& c, std::ostream* os) { *os << c.name; }

class KilledPass : public ChainFaults, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledPass, LeavesNoProgramRunningAndTheNextPassEndsWithItsOwnResults) {
  const fs::path deploy = Deploy(dir.Path() / "dep");
  const fs::path moment = deploy / GetParam().waitFor;
  {
    ChainRun pass(deploy);
    bool reached = false;
    for (int i = 0; i < 6000 && !(reached = fs::exists(moment)); ++i) ::usleep(5000);
    ASSERT_TRUE(reached) << moment;
    pass.Kill();
  }
  std::vector<wbtest::RunningProgram> left;
  for (int i = 0; i < 3000 && !(left = wbtest::ProgramsIn(deploy)).empty(); ++i) ::usleep(10000);
  EXPECT_TRUE(left.empty()) << left.size() << " programs of the killed pass still run";
  for (const wbtest::RunningProgram& p : left) ::kill(p.pid, SIGKILL);

  const Outcome again = RunChain(deploy);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ResultRows(again.out), Normal().rows);
  for (const auto& e : fs::directory_iterator(deploy / "PRZM/Meteo")) EXPECT_NE(e.path().extension(), ".met");
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledPass,
                         ::testing::Values(KillPoint{"WhileTheWeatherIsOut", "PRZM/Meteo/191_pot.met"},
                                           KillPoint{"WhileThePondRuns", "DRESKA/373/373.lock"}),
                         [](const ::testing::TestParamInfo<KillPoint>& i) { return std::string(i.param.name); });

}  // namespace
