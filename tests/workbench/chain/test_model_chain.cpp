// One pass of the model chain in the shipped deployment data, with the
// programs played by the test: which programs start, in which folders, with
// which files in place; success markers, stored results and the input log.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "lib/profile.h"
#include "lib/stop_signal.h"
#include "tests/support/scratch.h"
#include "tests/support/small_disk.h"
#include "workbench/chain/chain_text.h"
#include "workbench/chain/model_chain.h"
#include "workbench/chain/weather_archive.h"

namespace wb::chain {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

std::string Summary(double drinking, double aquatic) {
  return "* s\n*\n*\n*\n*\n " + FormatGeneral(drinking, 6) + " (mg.m-3)\n*\n*\n*\n*\n " +
         FormatGeneral(aquatic, 6) + " (mg.m-3)\n";
}

// Plays the four programs: each leaves its outputs and success marker unless
// told to fail; records what it saw. The scenarios run side by side, so the
// records are kept under a lock.
class PlayedPrograms : public ChainHost {
 public:
  std::vector<std::string> started;  // program file name and argument
  std::map<int, std::vector<std::string>> startedBy;  // the same per scenario
  std::vector<std::string> warnings, errors, progress;
  std::set<std::string> failing;     // program names that leave nothing
  std::map<std::string, std::string> prints;  // what a program prints, by its name
  std::map<std::string, std::string> errText;  // what a failing program writes to its error file
  std::function<void(const std::string& line)> onProgress;
  std::map<int, bool> ownWeatherSeen;  // per scenario: its weather file was there for the runoff model
  std::map<int, double> value;       // per scenario: the concentration written
  std::function<void(int scenario, const std::string& program)> during;  // called while a program "runs"
  std::map<int, std::string> fateLog;  // per pond scenario: the log its fate model writes
  // Per program and scenario: the marker it leaves instead of its own, and
  // an exit status other than 0.
  std::map<std::pair<std::string, int>, std::string> markerText;
  std::map<std::pair<std::string, int>, int> status;

  // A program's success marker: its own line, or what the test says.
  void Marker(const std::string& prog, int n, const fs::path& file) {
    const auto given = markerText.find({prog, n});
    if (given != markerText.end()) {
      Write(file, given->second);
      return;
    }
    const mu::Profile profile = prog == "PRZM_vado"          ? mu::Profile::PrzmVado()
                                : prog == "dreska_focus_311" ? mu::Profile::FateModel()
                                                             : mu::Profile::DreskaVado();
    Write(file, profile.SuccessMarkerLine + "\n");
  }

  void Progress(const std::string& t) override {
    if (onProgress) onProgress(t);
    progress.push_back(t);
  }
  void Warning(const std::string& t) override { warnings.push_back(t); }
  void Error(const std::string& t) override { errors.push_back(t); }
  std::string Today() override {
    if (onToday) onToday();
    return "2026-12-14";
  }
  std::function<void()> onToday;  // called as the input log is about to be written
  std::chrono::system_clock::time_point Now() override { return now; }
  std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::year(2026) / 12 / 14};

  int RunProgram(const std::vector<std::string>& args, const fs::path& folder, std::string& output) override {
    const std::string prog = fs::path(args[0]).filename().string();
    const fs::path rel = folder.lexically_relative(root);
    const int n = std::stoi(std::next(rel.begin())->string());
    {
      std::lock_guard<std::mutex> lock(mutex);
      started.push_back(prog + " " + args[1]);
      startedBy[n].push_back(prog);
    }
    if (during) during(n, prog);
    if (const auto said = prints.find(prog); said != prints.end()) output = said->second;
    if (failing.count(prog)) {
      if (const auto said = errText.find(prog); said != errText.end())
        Write(folder / (prog == "PRZM_vado" ? std::string("postproc.err") : std::to_string(n) + ".err"), said->second);
      return 1;
    }
    if (prog == "runoff_model") {
      const std::string run = ReadTextFile(folder / fs::path(args[1]).replace_extension(".RUN"));
      const auto Entry = [&](const std::string& key) {
        const std::size_t at = run.find(key);
        const std::string line = run.substr(at, run.find('\n', at) - at);
        return line.substr(line.rfind(' ') + 1);
      };
      const bool weather = fs::exists(Entry("METEOROLOGY"));
      {
        std::lock_guard<std::mutex> lock(mutex);
        ownWeatherSeen[n] = weather;
      }
      Write(fs::path(Entry("TIME SERIES")), "series\n");
    } else if (prog == "PRZM_vado") {
      Write(folder / "postproc.p2q", "p2q\n");
      Marker(prog, n, folder / "przm_vado.ok");
      if (n == 191) Write(folder / "postproc.morvel", Summary(value.at(n), value.at(n) / 2));
    } else if (prog == "dreska_focus_311") {
      const fs::path drq = args[1];
      Write(fs::path(drq).replace_extension(".out"), "out\n");
      Write(fs::path(drq).replace_extension(".log"), fateLog.count(n) ? fateLog.at(n) : "* echo\n");
      Marker(prog, n, folder / "dreska.ok");
      std::lock_guard<std::mutex> lock(mutex);
      drqOf[n] = ReadTextFile(drq);
    } else if (prog == "DRESKA_vado") {
      Write(folder / (args[1] + "_morvel.dreska"), Summary(value.at(n), value.at(n) / 2));
      Marker(prog, n, folder / "dreska_vado.ok");
    }
    const auto code = status.find({prog, n});
    return code == status.end() ? 0 : code->second;
  }
  fs::path root;
  std::map<int, std::string> drqOf;  // the fate model's input per pond scenario
  std::mutex mutex;
};

class ModelChain : public ::testing::Test {
 protected:
  testsupport::ScratchDir dir{"chain_pass_"};
  ChainSettings settings;
  PlayedPrograms host;
  ChainCase c;

  void SetUp() override {
    const fs::path data = fs::path(DRESKA_SOURCE_DIR) / "data";
    fs::copy(data / "PRZM", dir.Path() / "PRZM", fs::copy_options::recursive);
    fs::copy(data / "DRESKA", dir.Path() / "DRESKA", fs::copy_options::recursive);
    settings.root = dir.Path();
    ::chmod(settings.KeyFile().c_str(), 0600);
    settings.przmProgram = "/opt/runoff/runoff_model";
    settings.przmVado = "/opt/chain/PRZM_vado";
    settings.dreska = "/opt/chain/dreska_focus_311";
    settings.dreskaVado = "/opt/chain/DRESKA_vado";
    host.root = settings.root;
    host.value = {{191, 0.4}, {373, 0.2}, {217, 0.1}};
    c.cropName = "Potatoes";
    c.pesticideName = "Alphazin";
    c.scenarios = {{191, "POTATOES", "pot", 1, "_pot.met"},
                   {373, "POTATOES", "pot", 1, "_pot.met"},
                   {217, "POTATOES", "pot", 1, "_pot.met"}};
    c.pe.name = "Alphazin";
    c.pe.DT50_SOIL = 30;
    c.pe.KOC = 100;
    c.pe.FREUNDLICH = 0.9;
    c.pe.MMOL = 215.7;
    c.pe.DT50_WATER = 10;
    c.pe.DT50_SED = 30;
    c.pe.KOM = 58;
    c.pe.CONREFSOIL = 1;
    c.pe.VPTREF = 1e-4;
    c.pe.TREF_VP = 293.15;
    c.pe.SOLTREF = 100;
    c.pe.TREF_SOL = 293.15;
    c.pe.HENRY = 1e-5;
    c.temperature = 288.15;
    c.N = 2;
    c.I = 14;
    c.startDate = 37043;  // 1 June 2001
    c.rate = 0.5;
    c.driftDeposition = 0.0277;
    c.inputs = {{"AR", 0.5}, {"KOC", 100}};
  }
  ChainPass Run(bool runModels, ChainSlots& slots) { return RunModelChain(settings, c, runModels, host, slots); }
};

TEST_F(ModelChain, RunsEveryProgramInTurnAndStoresBothValuesPerScenario) {
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  EXPECT_EQ(pass.guardMessage, "");
  EXPECT_TRUE(pass.logWritten);
  EXPECT_TRUE(pass.failures.empty());
  using Programs = std::vector<std::string>;
  const Programs pond = {"runoff_model", "PRZM_vado", "dreska_focus_311", "DRESKA_vado"};
  EXPECT_EQ(host.startedBy,
            (std::map<int, Programs>{{191, {"runoff_model", "PRZM_vado"}}, {373, pond}, {217, pond}}));
  for (const char* call : {"runoff_model 191-POT-1.INP", "PRZM_vado postproc", "DRESKA_vado 373"})
    EXPECT_NE(std::find(host.started.begin(), host.started.end(), call), host.started.end()) << call;
  EXPECT_NE(std::find(host.started.begin(), host.started.end(),
                      "dreska_focus_311 " + (dir.Path() / "DRESKA/217/217.drq").string()),
            host.started.end());
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_DOUBLE_EQ(slots[0][0], 0.2);  // line 11: aquatic ecosystem
  EXPECT_DOUBLE_EQ(slots[0][1], 0.4);  // line 6: drinking water
  EXPECT_DOUBLE_EQ(slots[2][1], 0.1);
  // Each scenario's weather was there for its runoff model and is gone afterwards.
  EXPECT_EQ(host.ownWeatherSeen, (std::map<int, bool>{{191, true}, {373, true}, {217, true}}));
  for (const auto& e : fs::directory_iterator(settings.MeteoFolder())) EXPECT_NE(e.path().extension(), ".met");
  // The fate model's input names the loadings file and one drift row per application.
  const std::string& drq = host.drqOf[217];
  EXPECT_NE(drq.find((dir.Path() / "PRZM/217/POTATOES/1/postproc.p2q").string()), std::string::npos);
  EXPECT_EQ(drq.find('['), std::string::npos);
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = drq.find("30-Dec-1899", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, 2u * 33u);
  EXPECT_TRUE(host.errors.empty()) << host.errors.front();
  // Every progress line of a scenario's step names its scenario.
  for (const std::string& line : host.progress) {
    if (line.rfind(" - ", 0) == 0) {
      EXPECT_NE(line.find("scenario "), std::string::npos) << line;
    }
  }
}

// The scenarios' programs run at once, however many cores the machine has:
// each runoff model waits until all three run, so that a pass that ran them
// one after another would never see three at once. Their messages still come
// in the order of the crop's list, however the scenarios end.
TEST_F(ModelChain, ScenariosRunSideBySideAndReportInTheListsOrder) {
  const unsigned atOnce = 3;
  std::mutex m;
  std::condition_variable changed;
  unsigned running = 0, most = 0, ended = 0;
  host.failing = {"runoff_model"};
  host.during = [&](int n, const std::string&) {
    std::unique_lock<std::mutex> lock(m);
    most = std::max(most, ++running);
    changed.notify_all();
    // Every runoff model waits until all run (the time only ends a wait
    // that would never end); the first scenario's ends last.
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return most >= atOnce; });
    if (n == 191) changed.wait_for(lock, std::chrono::seconds(60), [&] { return ended == 2; });
    --running;
    ++ended;
    changed.notify_all();
  };
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  EXPECT_EQ(most, atOnce);
  ASSERT_EQ(host.errors.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NE(host.errors[k].find("(scenario " + std::to_string(c.scenarios[k].number) + ")"), std::string::npos)
        << host.errors[k];
  ASSERT_EQ(pass.failures.size(), 3u);
  EXPECT_EQ(pass.failures[0].scenario, 191);
  EXPECT_EQ(pass.failures[0].why, host.errors[0]);
  EXPECT_FALSE(pass.logWritten);
}

// One pass at a time in a deployment: a second pass while one runs is
// refused before it touches anything, with the process that runs the first.
TEST_F(ModelChain, ASecondPassInTheDeploymentIsRefusedWhileOneRuns) {
  PlayedPrograms other;
  other.root = settings.root;
  other.value = host.value;
  ChainPass second;
  ChainSlots secondSlots;
  std::once_flag once;
  host.during = [&](int, const std::string&) {
    std::call_once(once, [&] { second = RunModelChain(settings, c, true, other, secondSlots); });
  };
  ChainSlots slots;
  const ChainPass first = Run(true, slots);
  EXPECT_TRUE(first.logWritten);
  EXPECT_EQ(second.guardMessage.rfind("A pass of the model chain is running in \"" + dir.Path().string() +
                                          "\" (process " + std::to_string(::getpid()),
                                      0),
            0u)
      << second.guardMessage;
  EXPECT_TRUE(other.started.empty());
  EXPECT_TRUE(secondSlots.empty());
  EXPECT_FALSE(second.logWritten);
  // Both passes with their stored results: the first one's.
  ChainSlots reused;
  EXPECT_TRUE(RunModelChain(settings, c, false, other, reused).logWritten);
  EXPECT_EQ(reused, slots);
  EXPECT_FALSE(fs::exists(dir.Path() / "chain.lock"));
}

// Stored results stay readable in a deployment this process may not write
// (no lock file can be made there; only the input log's rewrite fails).
TEST_F(ModelChain, StoredResultsAreReadInADeploymentThatCannotBeWritten) {
  ChainSlots first;
  ASSERT_TRUE(Run(true, first).logWritten);
  static const bool ownNamespace = [] {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  const char* at = dir.Path().c_str();
  if (!ownNamespace || ::mount(at, at, nullptr, MS_BIND, nullptr) != 0) GTEST_SKIP() << "no bind mount here";
  const bool readOnly = ::mount(nullptr, at, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  ChainSlots again, ran;
  const ChainPass pass = Run(false, again);
  const ChainPass run = Run(true, ran);
  ::umount2(at, MNT_DETACH);
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(pass.guardMessage.find("lock"), std::string::npos) << pass.guardMessage;
  EXPECT_EQ(again, first);
  // What cannot be written there says why: the log's rewrite, and the log
  // that a pass with the programs must remove before they start.
  const std::string why = std::string("(") + std::strerror(EROFS) + ")";
  EXPECT_FALSE(pass.logWritten);
  EXPECT_NE(pass.guardMessage.find(settings.InputLog().string() + ".new\" cannot be made " + why),
            std::string::npos)
      << pass.guardMessage;
  EXPECT_NE(run.guardMessage.find("cannot be removed before the programs run " + why), std::string::npos)
      << run.guardMessage;
}

TEST_F(ModelChain, AScenarioThatTheListNamesTwiceRunsOnce) {
  c.scenarios = {{191, "POTATOES", "pot", 1, "_pot.met"},
                 {373, "POTATOES", "pot", 1, "_pot.met"},
                 {373, "POTATOES", "pot", 1, "_pot.met"},
                 {217, "POTATOES", "pot", 1, "_pot.met"}};
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  EXPECT_TRUE(pass.logWritten);
  EXPECT_TRUE(pass.failures.empty());
  EXPECT_EQ(host.startedBy[373],
            (std::vector<std::string>{"runoff_model", "PRZM_vado", "dreska_focus_311", "DRESKA_vado"}));
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_DOUBLE_EQ(slots[1][1], 0.2);
  EXPECT_TRUE(host.errors.empty());
}

// Weather files that a pass killed before its end left (decrypted) are gone
// before the next pass does anything else: under their names, and under the
// temporary names of an extraction killed before the file took its name,
// which carry the extraction's own mark. Files of other names in the
// weather folder are not the chain's and stay: the user's own, also those
// that look like a weather file's name with something after it, and an
// unmarked temporary name of an earlier release, which nothing tells apart
// from them, whatever the length of the name.
TEST_F(ModelChain, WeatherThatAKilledPassLeftGoesFirst) {
  const std::vector<std::string> left = {"191_pot.met", "373_app.met", ".191_pot.met.morvel-extract.Ab12Cd",
                                         ".217_pot.MET.morvel-extract.000000"};
  const std::vector<std::string> kept = {"notes.txt",
                                         ".hidden",
                                         ".notes",
                                         "191_pot.met.Ab12Cd",
                                         ".191_pot.met_Ab12Cd",
                                         ".191_pot.met.bak",
                                         ".191_pot.met.backup",
                                         ".373_pot.met.v2old1",
                                         ".191_pot.met.Ab12Cd",
                                         // as long as a marked name or longer
                                         ".191_potatoes.met.v2old1",
                                         ".191_potatoes.met.Ab12Cd",
                                         ".373_potatoes_and_more.met.v2old1",
                                         ".191_pot.met.morvel-extract.Ab12C",
                                         ".191_pot.met.morvel-extract.Ab12Cd7",
                                         ".191_pot.met.morvel-extract.Ab-2Cd",
                                         ".191_pot.met.morvel-extrakt.Ab12Cd",
                                         ".191 pot.met.morvel-extract.Ab12Cd",
                                         ".191_pot.crypt.morvel-extract.Ab12Cd"};
  for (const std::string& name : left) Write(settings.MeteoFolder() / name, "weather\n");
  for (const std::string& name : kept) Write(settings.MeteoFolder() / name, "not the chain's\n");
  std::vector<std::string> there;  // of `left`, at the pass's first step
  host.onProgress = [&](const std::string& text) {
    if (text.rfind("Loop through", 0) != 0) return;
    for (const std::string& name : left)
      if (fs::exists(settings.MeteoFolder() / name)) there.push_back(name);
  };
  ChainSlots slots;
  EXPECT_TRUE(Run(true, slots).logWritten);
  EXPECT_EQ(there, std::vector<std::string>{});
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(settings.MeteoFolder() / name)) << name;
}

// A program that fails is reported with its scenario and its own reason:
// its error file when that holds a line, else what it printed.
struct ReasonCase {
  const char* name;
  const char* program;
  int scenario;
  const char* errText;  // written to its error file, or none
  const char* printed;
  const char* shown;    // part of the scenario's message
};
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }
class ProgramReasons : public ModelChain, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ProgramReasons, AreShownWithTheScenario) {
  const ReasonCase& rc = GetParam();
  host.failing = {rc.program};
  if (rc.errText) host.errText[rc.program] = rc.errText;
  host.prints[rc.program] = rc.printed;
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  const auto failure = std::find_if(pass.failures.begin(), pass.failures.end(),
                                    [&](const ScenarioFailure& f) { return f.scenario == rc.scenario; });
  ASSERT_NE(failure, pass.failures.end());
  EXPECT_NE(failure->why.find("(scenario " + std::to_string(rc.scenario) + ")"), std::string::npos) << failure->why;
  EXPECT_NE(failure->why.find(rc.shown), std::string::npos) << failure->why;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramReasons,
    ::testing::Values(
        ReasonCase{"RunoffModelPrinted", "runoff_model", 191, nullptr,
                   "przm_standin: cannot write \"191-POT-1.ZTS\": the disk is full\n",
                   "przm_standin: cannot write \"191-POT-1.ZTS\": the disk is full"},
        ReasonCase{"PostprocessorWithAnEmptyErrorFile", "PRZM_vado", 217, "",
                   " An error was found in run postproc\n Cannot write to file postproc.p2q.part: the disk is full\n"
                   "An error occurred - program stopped\n",
                   "Cannot write to file postproc.p2q.part: the disk is full"},
        ReasonCase{"PostprocessorErrorFileFirst", "PRZM_vado", 191,
                   "Cannot write to file postproc.morvel.part: the disk is full\n",
                   "An error occurred - program stopped\n", "postproc.morvel.part: the disk is full"},
        ReasonCase{"FateModelErrorFile", "dreska_focus_311", 373, "Cannot write to file 373.out: the disk is full\n",
                   "An error occurred - program stopped\n", "373.out: the disk is full"},
        ReasonCase{"FateModelHeldByAnotherRun", "dreska_focus_311", 217, nullptr,
                   " Run 217 is already running in /dep/DRESKA/217\nRun 217 not started\n",
                   "Run 217 is already running in /dep/DRESKA/217"},
        ReasonCase{"FatePostprocessorPrinted", "DRESKA_vado", 373, nullptr,
                   " Cannot write to file 373_morvel.dreska.part: the disk is full\n",
                   "373_morvel.dreska.part: the disk is full"}),
    [](const ::testing::TestParamInfo<ReasonCase>& i) { return std::string(i.param.name); });

TEST_F(ModelChain, StoredResultsAreReadWhileTheInputsStayTheSame) {
  ChainSlots first;
  Run(true, first);
  host.started.clear();
  ChainSlots again;
  EXPECT_TRUE(Run(false, again).logWritten);
  EXPECT_TRUE(host.started.empty());
  EXPECT_EQ(again, first);
  // A changed input without a model run leaves the results empty.
  c.inputs[0].value = 0.6;
  ChainSlots none;
  Run(false, none);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(host.started.empty());
}

// Results carry the time the pass that made them ended, also when a later
// pass reads them back; a log of an earlier version, which holds no run
// time, gives the time it was written.
TEST_F(ModelChain, ResultsCarryTheTimeOfTheRunThatMadeThem) {
  using namespace std::chrono;
  const sys_days day{year(2026) / 12 / 14};
  host.now = day + 18h + 32min + 19s + 700ms;
  ChainSlots slots;
  EXPECT_EQ(Run(true, slots).resultsTime, day + 18h + 32min + 19s);
  EXPECT_NE(ReadTextFile(settings.InputLog()).find("RunTime=2026-12-14T18:32:19Z"), std::string::npos);
  host.now = day + 18h + 33min + 22s;
  for (int pass = 0; pass < 2; ++pass) {  // each reading pass rewrites the log
    const ChainPass reread = Run(false, slots);
    ASSERT_TRUE(reread.logWritten);
    EXPECT_EQ(reread.resultsTime, day + 18h + 32min + 19s) << pass;
  }
  // A new run replaces them.
  c.inputs[0].value = 0.6;
  host.now = day + 19h;
  EXPECT_EQ(Run(true, slots).resultsTime, day + 19h);
  EXPECT_EQ(Run(false, slots).resultsTime, day + 19h);

  // A log without a run time, or with one that is no time.
  for (const char* line : {"", "RunTime=yesterday\n"}) {
    std::string log = ReadTextFile(settings.InputLog());
    const std::size_t at = log.find("RunTime=");
    log.replace(at, log.find('\n', at) + 1 - at, line);
    Write(settings.InputLog(), log);
    const sys_seconds written = day - days(2) + 7h;
    fs::last_write_time(settings.InputLog(), file_clock::from_sys(written));
    EXPECT_EQ(Run(false, slots).resultsTime, written) << line;
    EXPECT_EQ(Run(false, slots).resultsTime, written) << line;  // now logged as such
  }
}

TEST_F(ModelChain, StoredSummariesThatAreGoneOrDamagedAreReportedPerScenario) {
  ChainSlots first;
  Run(true, first);
  const fs::path przm = dir.Path() / "PRZM/191/POTATOES/1/postproc.morvel";
  const fs::path pond = dir.Path() / "DRESKA/373/373_morvel.dreska";
  fs::remove(przm);
  Write(pond, "* cut short\n");
  host.started.clear();
  ChainSlots again;
  Run(false, again);
  EXPECT_TRUE(host.started.empty());
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0], (std::array<double, 2>{kMissing, kMissing}));
  EXPECT_EQ(again[1], (std::array<double, 2>{kMissing, kMissing}));
  EXPECT_DOUBLE_EQ(again[2][1], 0.1);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0], "PRZM Post-processed file \"" + przm.string() + "\" does not exist!");
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0].rfind("Problem reading from Dreska output file.\nPlease restart calculations!\n", 0), 0u);
  EXPECT_NE(host.warnings[0].find(pond.string()), std::string::npos);  // and why
  Write(przm, "* cut short\n");
  host.warnings.clear();
  Run(false, again);
  ASSERT_EQ(host.warnings.size(), 2u);
  EXPECT_NE(host.warnings[0].find(przm.string()), std::string::npos);
}

TEST_F(ModelChain, AProgramWithoutSuccessMarkerGivesMissingValuesAndNoLog) {
  ChainSlots first;
  Run(true, first);  // earlier results lie in the folders
  host.failing = {"DRESKA_vado"};
  c.inputs[0].value = 0.6;
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  EXPECT_FALSE(pass.logWritten);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_DOUBLE_EQ(slots[0][1], 0.4);
  EXPECT_EQ(slots[1][0], kMissing);  // the old summary is not read as new
  EXPECT_EQ(slots[2][1], kMissing);
  ASSERT_EQ(host.errors.size(), 2u);
  EXPECT_NE(host.errors[0].find("no \"dreska_vado.ok\""), std::string::npos);
  ASSERT_EQ(pass.failures.size(), 2u);
  EXPECT_EQ(pass.failures[0].scenario, 373);
  EXPECT_EQ(pass.failures[1].scenario, 217);
  EXPECT_EQ(pass.failures[1].why, host.errors[1]);
  // The log still holds the old inputs: the next pass without a run does not reuse anything.
  ChainSlots none;
  Run(false, none);
  EXPECT_TRUE(none.empty());
}

// A program of the system counts as a success only when it ended with
// status 0 and its success marker is complete: a marker of 0 bytes, cut
// short (its program killed while it wrote it), with more text, a CRLF
// line end or no final line end, or a status other than 0 (killed after
// it), leaves the scenario without results, says why, and writes no input
// log. A program that ended with status 0 and printed its "End of program"
// is not said to have ended otherwise: its marker is not complete.
struct UnprovenEnd {
  const char* name;
  const char* program;
  int scenario;
  const char* marker;  // what the program leaves as its marker, or its own line
  int status;
  std::vector<std::string> shown;   // parts of the scenario's message
  std::vector<std::string> absent;  // texts the message must not hold
};
void PrintTo(const UnprovenEnd& c, std::ostream* os) { *os << c.name; }
class UnprovenEnds : public ModelChain, public ::testing::WithParamInterface<UnprovenEnd> {};

TEST_P(UnprovenEnds, LeaveTheScenarioWithoutResults) {
  const UnprovenEnd& u = GetParam();
  if (u.marker) host.markerText[{u.program, u.scenario}] = u.marker;
  if (u.status != 0) host.status[{u.program, u.scenario}] = u.status;
  host.prints[u.program] = "\n End of program\n";
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  EXPECT_FALSE(pass.logWritten);
  ASSERT_EQ(slots.size(), 3u);
  for (const int n : {191, 373, 217}) {
    const std::size_t slot = n == 191 ? 0 : n == 373 ? 1 : 2;
    if (n == u.scenario) {
      EXPECT_EQ(slots[slot][0], kMissing);
      EXPECT_EQ(slots[slot][1], kMissing);
    } else {
      EXPECT_NE(slots[slot][0], kMissing) << n;
    }
  }
  ASSERT_EQ(pass.failures.size(), 1u);
  EXPECT_EQ(pass.failures[0].scenario, u.scenario);
  for (const std::string& part : u.shown)
    EXPECT_NE(pass.failures[0].why.find(part), std::string::npos) << part << "\n" << pass.failures[0].why;
  for (const std::string& text : u.absent)
    EXPECT_EQ(pass.failures[0].why.find(text), std::string::npos) << text << "\n" << pass.failures[0].why;
}

// The message of a program that ended (status 0) with a marker that is not complete.
UnprovenEnd MarkerNotComplete(const char* name, const char* program, int scenario, const char* marker) {
  const std::string file = std::string(program) == "PRZM_vado"          ? "przm_vado.ok"
                           : std::string(program) == "dreska_focus_311" ? "dreska.ok"
                                                                        : "dreska_vado.ok";
  const std::string what = std::string(program) == "PRZM_vado"          ? "The PRZM postprocessor"
                           : std::string(program) == "dreska_focus_311" ? "The fate model"
                                                                        : "The fate-model postprocessor";
  return {name, program, scenario, marker, 0,
          {what + " (scenario " + std::to_string(scenario) + ") ended in \"",
           "\", but its success marker \"" + file + "\" is not complete", "its results are not counted"},
          {"did not end normally", "End of program"}};
}

INSTANTIATE_TEST_SUITE_P(
    Programs, UnprovenEnds,
    ::testing::Values(
        MarkerNotComplete("FateModelMarkerOfNoBytes", "dreska_focus_311", 373, ""),
        MarkerNotComplete("FateModelMarkerCutShort", "dreska_focus_311", 217, "Run succesfully termin"),
        MarkerNotComplete("FateModelMarkerWithACrlfEnd", "dreska_focus_311", 373, "Run succesfully terminated!\r\n"),
        UnprovenEnd{"FateModelKilledAfterItsMarker", "dreska_focus_311", 373, nullptr, 128 + 9,
                    {"did not end normally", "(exit status 137)"}, {}},
        UnprovenEnd{"FateModelKilledWhileItWroteItsMarker", "dreska_focus_311", 217, "Run succesfully", 128 + 9,
                    {"did not end normally", "(its \"dreska.ok\" is not complete; exit status 137)"}, {}},
        MarkerNotComplete("PrzmPostprocessorMarkerOfNoBytes", "PRZM_vado", 191, ""),
        MarkerNotComplete("PrzmPostprocessorMarkerWithoutItsLineEnd", "PRZM_vado", 191,
                          "PRZM-postprocessor run succesfully terminated!"),
        UnprovenEnd{"PrzmPostprocessorEndedWithAnError", "PRZM_vado", 217, nullptr, 1,
                    {"did not end normally", "(exit status 1)"}, {}},
        MarkerNotComplete("FatePostprocessorMarkerWithMore", "DRESKA_vado", 217,
                          "DRESKA-postprocessor run succesfully terminated!\nDRESKA-post"),
        MarkerNotComplete("FatePostprocessorMarkerWithACrlfEnd", "DRESKA_vado", 373,
                          "DRESKA-postprocessor run succesfully terminated!\r\n"),
        MarkerNotComplete("FatePostprocessorMarkerWithoutItsLineEnd", "DRESKA_vado", 217,
                          "DRESKA-postprocessor run succesfully terminated!"),
        MarkerNotComplete("FatePostprocessorMarkerCutShort", "DRESKA_vado", 373, "DRESKA-postprocessor run")),
    [](const ::testing::TestParamInfo<UnprovenEnd>& i) { return std::string(i.param.name); });

// The complete marker, its one line ended by a line feed, of a program that
// ended with status 0 and printed its "End of program": a success.
TEST_F(ModelChain, TheCompleteMarkerCountsAsASuccess) {
  for (const int n : {191, 373, 217}) {
    host.markerText[{"PRZM_vado", n}] = "PRZM-postprocessor run succesfully terminated!\n";
    host.markerText[{"dreska_focus_311", n}] = "Run succesfully terminated!\n";
    host.markerText[{"DRESKA_vado", n}] = "DRESKA-postprocessor run succesfully terminated!\n";
  }
  for (const char* program : {"PRZM_vado", "dreska_focus_311", "DRESKA_vado"})
    host.prints[program] = "\n End of program\n";
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  EXPECT_TRUE(pass.failures.empty());
  EXPECT_TRUE(pass.logWritten);
  EXPECT_EQ(slots, (ChainSlots{{0.2, 0.4}, {0.1, 0.2}, {0.05, 0.1}}));
}

TEST_F(ModelChain, RunoffModelWithoutTimeSeriesStopsItsScenario) {
  host.failing = {"runoff_model"};
  ChainSlots slots;
  Run(true, slots);
  EXPECT_EQ(host.started.size(), 3u);  // only the runoff model, once per scenario
  EXPECT_EQ(slots[0][0], kMissing);
  EXPECT_NE(host.errors[0].find("191-POT-1.ZTS"), std::string::npos);
}

// The pass says with how many applications its scenarios ran: the
// scheme's N up to 8, also when the stored results are read again. The cap's
// warning comes with the pass that runs the programs, once; reading the
// stored results of such a run says nothing.
TEST_F(ModelChain, MoreThanEightApplicationsAreCappedWithOneWarningOfTheRun) {
  const std::string cap =
      "Maximum value for N (number of applications) in Aquatic protection goal is 8 because of use of PRZM "
      "model.\nN will be set to 8.";
  c.N = 12;
  ChainSlots slots;
  EXPECT_EQ(Run(true, slots).applications, 8);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], cap);
  const std::string inp = ReadTextFile(dir.Path() / "PRZM/191/POTATOES/1/191-POT-1.INP");
  EXPECT_NE(inp.find("264 applications"), std::string::npos);
  ChainSlots stored;
  const ChainPass read = Run(false, stored);
  EXPECT_FALSE(read.ranPrograms);
  EXPECT_EQ(read.applications, 8);
  EXPECT_EQ(stored, slots);
  EXPECT_EQ(host.warnings, std::vector<std::string>{cap});

  c.N = 8;
  ChainSlots eight;
  EXPECT_EQ(Run(true, eight).applications, 8);
  EXPECT_EQ(host.warnings.size(), 1u);
}

TEST_F(ModelChain, MissingNumberOrIntervalEndsThePassBeforeAnyDate) {
  for (double n : {-1.0, kMissing}) {
    c.N = n;
    ChainSlots slots;
    const ChainPass pass = Run(true, slots);
    EXPECT_NE(pass.guardMessage.find("(N) is missing"), std::string::npos);
    EXPECT_TRUE(slots.empty());
    EXPECT_TRUE(host.started.empty());
  }
  c.N = 1;
  c.I = -3;
  ChainSlots slots;
  EXPECT_NE(Run(true, slots).guardMessage.find("(I) is missing"), std::string::npos);
}

TEST_F(ModelChain, ScenarioOutsideTheCropListIsNotApplicable) {
  c.scenarios = {{191, "POTATOES", "pot", 1, "_pot.met"}};
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_DOUBLE_EQ(slots[0][1], 0.4);
  EXPECT_EQ(slots[1], (std::array<double, 2>{kNotApplicable, kNotApplicable}));
  EXPECT_EQ(slots[2], (std::array<double, 2>{kNotApplicable, kNotApplicable}));
  EXPECT_TRUE(pass.failures.empty());
  EXPECT_TRUE(host.errors.empty());
}

// A scenario the deployment does not run, or none at all, stops the pass
// before anything is made: no program, no results, no input log.
TEST_F(ModelChain, CropWithoutAScenarioTheDeploymentRunsStopsThePass) {
  for (const std::vector<SwScenario>& list :
       {std::vector<SwScenario>{{191, "POTATOES", "pot", 1, "_pot.met"}, {999, "POTATOES", "pot", 1, "_pot.met"}},
        std::vector<SwScenario>{}}) {
    c.scenarios = list;
    ChainSlots slots;
    const ChainPass pass = Run(true, slots);
    EXPECT_EQ(pass.guardMessage.rfind("The model chain cannot start: ", 0), 0u) << pass.guardMessage;
    EXPECT_NE(pass.guardMessage.find("the crop \"" + c.cropName + "\""), std::string::npos) << pass.guardMessage;
    EXPECT_TRUE(slots.empty());
    EXPECT_TRUE(host.started.empty());
    EXPECT_FALSE(pass.logWritten);
    EXPECT_FALSE(fs::exists(settings.InputLog()));
  }
}

TEST_F(ModelChain, FaultsOfThePassEndItWithAMessage) {
  ::chmod(settings.KeyFile().c_str(), 0644);
  ChainSlots none;
  EXPECT_NE(Run(true, none).guardMessage.find("chmod 600"), std::string::npos);
  EXPECT_TRUE(host.started.empty());
  // A crop name that is no plain folder name never becomes a path.
  c.scenarios = {{191, "../x", "pot", 1, "_pot.met"}};
  EXPECT_NE(Run(true, none).guardMessage.find("\"../x\" holds \"/\""), std::string::npos);
}

// The crop's scenarios in an order other than the slots': each value goes
// to its own scenario's slot, and the messages come in the list's order.
TEST_F(ModelChain, ValuesGoToTheirScenariosSlotsWhateverTheListsOrder) {
  c.scenarios = {{217, "POTATOES", "pot", 1, "_pot.met"},
                 {191, "POTATOES", "pot", 1, "_pot.met"},
                 {373, "POTATOES", "pot", 1, "_pot.met"}};
  host.failing = {"DRESKA_vado"};
  host.value = {{191, 0.4}, {373, 0.2}, {217, 0.1}};
  ChainSlots slots;
  ChainPass pass = Run(true, slots);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0], (std::array<double, 2>{0.2, 0.4}));  // 191
  EXPECT_EQ(slots[1], (std::array<double, 2>{kMissing, kMissing}));
  EXPECT_EQ(slots[2], (std::array<double, 2>{kMissing, kMissing}));
  ASSERT_EQ(pass.failures.size(), 2u);
  EXPECT_EQ(pass.failures[0].scenario, 217);
  EXPECT_EQ(pass.failures[1].scenario, 373);

  host.failing.clear();
  c.inputs[0].value = 0.6;
  pass = Run(true, slots);
  EXPECT_TRUE(pass.failures.empty());
  EXPECT_EQ(slots[0], (std::array<double, 2>{0.2, 0.4}));
  EXPECT_EQ(slots[1], (std::array<double, 2>{0.1, 0.2}));
  EXPECT_EQ(slots[2], (std::array<double, 2>{0.05, 0.1}));
}

// A pass that ends at a fault after its scenarios were reached leaves the
// crop's scenarios missing, never 0; one the crop lacks is not applicable.
TEST_F(ModelChain, APassEndedBeforeItsScenariosRanLeavesThemMissing) {
  c.scenarios = {{191, "POTATOES", "pot", 1, "_pot.met"}, {373, "POTATOES", "pot", 1, "_pot.met"}};
  struct Stop : ChainError {
    using ChainError::ChainError;
  };
  class StoppingHost : public PlayedPrograms {
   public:
    void Progress(const std::string& t) override {
      if (t.rfind("Start PRZM part", 0) == 0 && t.find("373") != std::string::npos) throw Stop("stopped");
    }
  } stopping;
  stopping.root = settings.root;
  stopping.value = host.value;
  ChainSlots slots;
  const ChainPass pass = RunModelChain(settings, c, true, stopping, slots);
  EXPECT_EQ(pass.guardMessage, "stopped");
  EXPECT_TRUE(stopping.started.empty());
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0], (std::array<double, 2>{kMissing, kMissing}));
  EXPECT_EQ(slots[1], (std::array<double, 2>{kMissing, kMissing}));
  EXPECT_EQ(slots[2], (std::array<double, 2>{kNotApplicable, kNotApplicable}));
}

// A stop signal that the process catches (chain_run does) ends the pass
// with the stop's message alone: no scenario's failures, messages or
// values, its weather gone, and no input log of its programs; so does a
// stop that comes as the log is written. A pass that reads stored results
// keeps the log that records them. Each case runs in a process of its own:
// a stop, once noted, stays for the process's life.
struct StopCase {
  const char* name;
  bool runModels;
  bool atLog;  // as the input log is written, else while a fate model runs
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
class StoppedPass : public ModelChain, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedPass, SaysOnlyThatItStoppedAndLeavesNoResults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const StopCase& k = GetParam();
  ChainSlots first;
  if (!k.runModels) {
    ASSERT_TRUE(Run(true, first).logWritten);  // the stored results
  }
  host.errors.clear();
  host.warnings.clear();
  const auto faults = [&] {
    mu::CatchStopSignals();
    if (k.atLog)
      host.onToday = [] { ::raise(SIGTERM); };
    else
      host.during = [](int scenario, const std::string& program) {
        if (scenario == 373 && program == "dreska_focus_311") ::raise(SIGTERM);
      };
    ChainSlots slots;
    const ChainPass pass = Run(k.runModels, slots);
    std::string said;
    if (pass.guardMessage !=
        "The pass was stopped by signal SIGTERM: the programs it started have ended, and it has no results.")
      said += "the message: " + pass.guardMessage + "\n";
    for (const ScenarioFailure& f : pass.failures) said += "a failure: " + f.why + "\n";
    for (const std::string& e : host.errors) said += "an error: " + e + "\n";
    for (const std::string& w : host.warnings) said += "a warning: " + w + "\n";
    for (const auto& slot : slots)
      if (slot != std::array<double, 2>{kMissing, kMissing}) said += "a value that is not missing\n";
    if (pass.logWritten || fs::exists(settings.InputLog()) != !k.runModels)
      said += k.runModels ? "an input log\n" : "no input log of the stored results\n";
    for (const auto& e : fs::directory_iterator(settings.MeteoFolder()))
      if (e.path().extension() == ".met") said += "weather left: " + e.path().string() + "\n";
    if (fs::exists(dir.Path() / "chain.lock")) said += "the lock left\n";
    return said;
  };
  EXPECT_EXIT(
      {
        const std::string said = faults();
        std::fputs(said.c_str(), stderr);
        std::error_code ec;
        fs::remove_all(dir.Path(), ec);  // the process ends without its destructors
        std::_Exit(said.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Moments, StoppedPass,
                         ::testing::Values(StopCase{"WhileAFateModelRuns", true, false},
                                           StopCase{"AsTheInputLogIsWritten", true, true},
                                           StopCase{"AsTheLogOfStoredResultsIsRewritten", false, true}),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

// Every scenario with a fault of its deployment is named in the message of
// the scenarios that were not run for it.
TEST_F(ModelChain, TheScenariosNotRunNameEveryFaultyOne) {
  fs::remove(dir.Path() / "PRZM/373/POTATOES/1/373-POT-1.INP.TMPLT");
  fs::remove(dir.Path() / "DRESKA/217/217.drq.tmplt");
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  EXPECT_TRUE(host.started.empty());
  ASSERT_EQ(pass.failures.size(), 3u);
  EXPECT_EQ(pass.failures[0].scenario, 191);
  EXPECT_NE(pass.failures[0].why.find("at the fault of scenario 373, 217."), std::string::npos)
      << pass.failures[0].why;
  EXPECT_NE(pass.failures[1].why.find("373-POT-1.INP.TMPLT\" does not exist"), std::string::npos);
  EXPECT_NE(pass.failures[2].why.find("217.drq.tmplt\" does not exist"), std::string::npos);
}

// The fate model's warnings come with their scenario, from the pass that
// ran it and from its stored results; warnings of one kind once, counted.
TEST_F(ModelChain, TheFateModelsWarningsComeWithTheirScenario) {
  const std::string box = " ###### Warning ########################################################\n";
  const std::string end = " #######################################################################\n";
  // A box without text warns of nothing.
  host.fateLog[373] = "* echo\n" + box + end + box + " Concentration in water layer of ALPHAZ exceeds solubility of  0.181E-03 mg.L-1\n" +
                      " in segment   1 at 01-Jun-1903-09h30 and temperature of  17.4 C.\n" + end +
                      "* more echo\n";
  std::string balance;
  for (const char* at : {"02-Jun-1903", "03-Jun-1903", "04-Jun-1903"})
    balance += box + "Mass balance error of substance: ALPHAZ in water layer > 0.1%\nAt time: " + at + "-00h00\n" + end;
  host.fateLog[217] = balance;
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  ASSERT_EQ(pass.warnings.size(), 2u);
  EXPECT_EQ(pass.warnings[0].scenario, 373);
  EXPECT_EQ(pass.warnings[0].text,
            "Concentration in water layer of ALPHAZ exceeds solubility of 0.181E-03 mg.L-1 in segment 1 at "
            "01-Jun-1903-09h30 and temperature of 17.4 C.");
  EXPECT_EQ(pass.warnings[1].scenario, 217);
  EXPECT_EQ(pass.warnings[1].text.rfind("Mass balance error of substance: ALPHAZ in water layer > 0.1% At time: "
                                        "02-Jun-1903-00h00 (the first of 3 warnings of this kind in",
                                        0),
            0u)
      << pass.warnings[1].text;
  EXPECT_TRUE(pass.failures.empty());
  EXPECT_TRUE(host.warnings.empty());  // no dialog: they are results' notes

  ChainSlots stored;
  const ChainPass again = Run(false, stored);
  ASSERT_EQ(again.warnings.size(), 2u);
  EXPECT_EQ(again.warnings[0].text, pass.warnings[0].text);

  // A pond without concentrations has its failure, not the warnings.
  host.failing = {"DRESKA_vado"};
  const ChainPass failed = Run(true, slots);
  EXPECT_EQ(failed.failures.size(), 2u);
  EXPECT_TRUE(failed.warnings.empty());
}

// An input log that cannot be written (a folder where its new copy is made:
// the tests run as root, whom permission bits do not stop) is named with the
// system's reason; the results stand, but the pass does not end as if it had
// kept its record, whether it read stored results or ran the programs.
TEST_F(ModelChain, AnInputLogThatCannotBeWrittenIsReportedWithItsReason) {
  ChainSlots good;
  ASSERT_TRUE(Run(true, good).logWritten);
  const std::string logged = ReadTextFile(settings.InputLog());
  fs::path blocker = settings.InputLog();
  blocker += ".new";
  fs::create_directory(blocker);
  const std::string reason = "The file \"" + settings.InputLog().string() + "\" cannot be written: \"" +
                             blocker.string() + "\" cannot be made (" + std::strerror(EISDIR) + ").";
  struct Case {
    bool runModels;
    const char* consequence;
  };
  for (const Case& k : {Case{false, "could not be rewritten"}, Case{true, "does not record them"}}) {
    ChainSlots slots;
    const ChainPass pass = Run(k.runModels, slots);
    EXPECT_FALSE(pass.logWritten) << k.runModels;
    EXPECT_EQ(pass.guardMessage.rfind(reason, 0), 0u) << pass.guardMessage;
    EXPECT_NE(pass.guardMessage.find(k.consequence), std::string::npos) << pass.guardMessage;
    EXPECT_EQ(slots, good) << k.runModels;
    EXPECT_TRUE(fs::is_directory(blocker));  // what stood there stays
    // Stored results leave the log as it was; a run removed it before its
    // programs changed the summaries.
    if (!k.runModels) {
      EXPECT_EQ(ReadTextFile(settings.InputLog()), logged);
    } else {
      EXPECT_FALSE(fs::exists(settings.InputLog()));
    }
  }
}

// A log that cannot be removed before the programs run stops the pass with
// the system's reason (on a read-only deployment: "Read-only file system").
TEST_F(ModelChain, AnInputLogThatCannotBeRemovedStopsThePassWithItsReason) {
  fs::create_directories(settings.InputLog() / "kept");
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  EXPECT_TRUE(host.started.empty());
  EXPECT_NE(pass.guardMessage.find("\"" + settings.InputLog().string() +
                                   "\" cannot be removed before the programs run (" + std::strerror(ENOTEMPTY) +
                                   "); no program was started."),
            std::string::npos)
      << pass.guardMessage;
}

// Weather that a full disk cannot take: each scenario names its weather file
// and says why; no part of a weather file is left.
TEST_F(ModelChain, WeatherOnAFullDiskIsReportedWithTheReason) {
  testsupport::SmallDisk disk(settings.MeteoFolder(), 4 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  ASSERT_TRUE(disk.Fill(0));
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  EXPECT_TRUE(host.started.empty());
  ASSERT_EQ(pass.failures.size(), 3u);
  const std::string full = std::string(" cannot be written (") + std::strerror(ENOSPC) + ").";
  EXPECT_EQ(pass.failures[0].why, "Scenario 191: The weather file \"" +
                                      (settings.MeteoFolder() / "191_pot.met").string() + "\"" + full);
  for (const auto& e : fs::directory_iterator(settings.MeteoFolder())) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".met"), std::string::npos) << name;
  }
}

// A fault of one scenario's deployment: the pass stops before any program
// starts; the scenario is named with the cause, and no scenario of the list
// holds a value (never 0).
struct DeploymentFault {
  const char* name;
  int scenario;
  std::function<void(const fs::path& root)> make;
  std::string cause;  // part of the failure's text
};
void PrintTo(const DeploymentFault& c, std::ostream* os) { *os << c.name; }
class DeploymentFaults : public ModelChain, public ::testing::WithParamInterface<DeploymentFault> {};

void Edit(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = ReadTextFile(file);
  text.replace(text.find(from), from.size(), to);
  Write(file, text);
}

// An encrypted weather archive whose only entry has the given name.
void ArchiveWithEntry(const fs::path& archive, const std::string& key, const std::string& entry) {
  int err = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  static const char kText[] = "Station 1903 1 1 1 2 3 4 5 6 7.5 8\n";
  const zip_int64_t i = zip_file_add(z, entry.c_str(), zip_source_buffer(z, kText, sizeof kText - 1, 0), 0);
  zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256, key.c_str());
  zip_close(z);
}

TEST_P(DeploymentFaults, NameTheScenarioAndLeaveEveryValueMissing) {
  const DeploymentFault& fault = GetParam();
  fault.make(dir.Path());
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  EXPECT_TRUE(host.started.empty());
  EXPECT_FALSE(pass.logWritten);
  EXPECT_FALSE(fs::exists(settings.InputLog()));
  ASSERT_EQ(slots.size(), 3u);
  for (const auto& slot : slots) EXPECT_EQ(slot, (std::array<double, 2>{kMissing, kMissing}));
  ASSERT_EQ(pass.failures.size(), 3u);
  for (const ScenarioFailure& f : pass.failures) {
    if (f.scenario != fault.scenario) {
      EXPECT_NE(f.why.find("at the fault of scenario " + std::to_string(fault.scenario)), std::string::npos)
          << f.why;
      continue;
    }
    EXPECT_EQ(f.why.rfind("Scenario " + std::to_string(fault.scenario) + ": ", 0), 0u) << f.why;
    EXPECT_NE(f.why.find(fault.cause), std::string::npos) << f.why;
    EXPECT_EQ(host.errors, std::vector<std::string>{f.why});
  }
  for (const auto& e : fs::directory_iterator(settings.MeteoFolder())) EXPECT_NE(e.path().extension(), ".met");
}

const std::string kPotato = "PRZM/191/POTATOES/1/", kMeteo = "PRZM/Meteo/";
INSTANTIATE_TEST_SUITE_P(
    Deployment, DeploymentFaults,
    ::testing::Values(
        DeploymentFault{"RunTemplateMissing", 191,
                        [](const fs::path& r) { fs::remove(r / kPotato / "191-POT-1.RUN.TMPLT"); },
                        "191-POT-1.RUN.TMPLT\" does not exist"},
        DeploymentFault{"InputTemplateMissing", 373,
                        [](const fs::path& r) { fs::remove(r / "PRZM/373/POTATOES/1/373-POT-1.INP.TMPLT"); },
                        "373-POT-1.INP.TMPLT\" does not exist"},
        DeploymentFault{"FateTemplateMissing", 217, [](const fs::path& r) { fs::remove(r / "DRESKA/217/217.drq.tmplt"); },
                        "217.drq.tmplt\" does not exist"},
        DeploymentFault{"WorkFolderPlaceholderMisspelt", 217,
                        [](const fs::path& r) {
                          Edit(r / "PRZM/217/POTATOES/1/217-POT-1.RUN.TMPLT", "[WORK_DIR]217-POT-1.ZTS",
                               "[WORKDIR]217-POT-1.ZTS");
                        },
                        "217-POT-1.RUN.TMPLT\" holds the placeholder \"[WORKDIR]\", which has no value"},
        DeploymentFault{"WorkFolderPlaceholderUnclosed", 217,
                        [](const fs::path& r) {
                          Edit(r / "PRZM/217/POTATOES/1/217-POT-1.RUN.TMPLT", "[WORK_DIR]217-POT-1.ZTS",
                               "[WORK_DIR217-POT-1.ZTS");
                        },
                        "217-POT-1.RUN.TMPLT\" holds the placeholder \"[WORK_DIR217-POT-1.ZTS\""},
        DeploymentFault{"WorkFolderPlaceholderWithABlank", 191,
                        [](const fs::path& r) {
                          Edit(r / kPotato / "191-POT-1.RUN.TMPLT", "[WORK_DIR]", "[WORK DIR]");
                        },
                        "191-POT-1.RUN.TMPLT\" holds the placeholder \"[WORK DIR]\""},
        DeploymentFault{"FatePlaceholderWithAFullStop", 373,
                        [](const fs::path& r) { Edit(r / "DRESKA/373/373.drq.tmplt", "[DT50_WATER]", "[DT50.WATER]"); },
                        "373.drq.tmplt\" holds the placeholder \"[DT50.WATER]\""},
        DeploymentFault{"InputPlaceholderWithoutValue", 373,
                        [](const fs::path& r) {
                          Edit(r / "PRZM/373/POTATOES/1/373-POT-1.INP.TMPLT", "[SUBST]", "[SUBSTANCE]");
                        },
                        "373-POT-1.INP.TMPLT\" holds the placeholder \"[SUBSTANCE]\""},
        DeploymentFault{"ArchiveMissing", 191, [](const fs::path& r) { fs::remove(r / kMeteo / "191_pot.crypt"); },
                        "PRZM/Meteo/191_pot.crypt\" does not exist"},
        DeploymentFault{"ArchiveTruncated", 217,
                        [](const fs::path& r) { fs::resize_file(r / kMeteo / "217_pot.crypt", 4000); },
                        "217_pot.crypt\" cannot be"},
        DeploymentFault{"ArchiveOfRandomBytes", 373,
                        [](const fs::path& r) {
                          std::string bytes(4096, '\0');
                          unsigned x = 12345;
                          for (char& b : bytes) b = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
                          Write(r / kMeteo / "373_pot.crypt", bytes);
                        },
                        "373_pot.crypt\" cannot be opened as a ZIP archive"},
        DeploymentFault{"ArchiveWithAnEntryOutsideItsFolder", 191,
                        [](const fs::path& r) {
                          ArchiveWithEntry(r / kMeteo / "191_pot.crypt", ReadArchiveKey(r / kMeteo / "weather.key"),
                                           "../../191_pot.met");
                        },
                        "191_pot.crypt\" holds no weather file \"191_pot.met\" (its entries: \"../../191_pot.met\")"},
        DeploymentFault{"ArchiveOfAnotherWeather", 217,
                        [](const fs::path& r) {
                          ArchiveWithEntry(r / kMeteo / "217_pot.crypt", ReadArchiveKey(r / kMeteo / "weather.key"),
                                           "other.met");
                        },
                        "holds no weather file \"217_pot.met\" (its entries: \"other.met\")"}),
    [](const ::testing::TestParamInfo<DeploymentFault>& i) { return std::string(i.param.name); });

// A pass that fails after its programs changed some summary files: however
// it fails, a later pass with the inputs of the last good pass must not read
// those files as that pass's results.
struct FailedPassCase {
  const char* name;
  const char* failingProgram;   // a program that leaves nothing, or null
  const char* removedTemplate;  // a template gone, or null (no program starts)
  double drinking191;           // what the failed pass gives scenario 191
};
void PrintTo(const FailedPassCase& c, std::ostream* os) { *os << c.name; }
class FailedPass : public ModelChain, public ::testing::WithParamInterface<FailedPassCase> {};

TEST_P(FailedPass, LeavesNothingThatALaterPassReuses) {
  ChainSlots good;
  Run(true, good);
  ASSERT_DOUBLE_EQ(good[0][1], 0.4);
  // The rate doubled: scenario 191 gets a new summary, then the pass fails.
  c.inputs[0].value = 1.0;
  host.value[191] = 0.8;
  if (GetParam().failingProgram) host.failing = {GetParam().failingProgram};
  if (GetParam().removedTemplate) fs::remove(dir.Path() / GetParam().removedTemplate);
  ChainSlots failed;
  const ChainPass pass = Run(true, failed);
  EXPECT_FALSE(pass.logWritten);
  ASSERT_DOUBLE_EQ(failed[0][1], GetParam().drinking191);
  // The inputs of the good pass again, without a run: nothing is read.
  c.inputs[0].value = 0.5;
  host.started.clear();
  ChainSlots reused;
  Run(false, reused);
  EXPECT_TRUE(reused.empty());
  EXPECT_TRUE(host.started.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedPass,
    // With the postprocessor failing the new summary of 191 is in its folder.
    ::testing::Values(FailedPassCase{"PondPostprocessorFails", "DRESKA_vado", nullptr, 0.8},
                      FailedPassCase{"PondTemplateGone", nullptr, "PRZM/373/POTATOES/1/373-POT-1.INP.TMPLT",
                                     kMissing}),
    [](const ::testing::TestParamInfo<FailedPassCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace wb::chain
