// One pass of the model chain in the shipped deployment data, with the
// programs played by the test: which programs start, in which folders, with
// which files in place; success markers, stored results and the input log.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "workbench/chain/chain_text.h"
#include "workbench/chain/model_chain.h"

namespace wb::chain {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

std::string Summary(double drinking, double aquatic) {
  return "* s\n*\n*\n*\n*\n " + FormatGeneral(drinking, 6) + " (mg.m-3)\n*\n*\n*\n*\n " +
         FormatGeneral(aquatic, 6) + " (mg.m-3)\n";
}

// Plays the four programs: each leaves its outputs and success marker unless
// told to fail; records what it saw.
class PlayedPrograms : public ChainHost {
 public:
  std::vector<std::string> started;  // program file name and argument
  std::vector<std::string> warnings, errors, progress;
  std::set<std::string> failing;     // program names that leave nothing
  std::vector<std::string> weatherSeen;  // .met files present when the runoff model ran
  std::map<int, double> value;       // per scenario: the concentration written

  void Progress(const std::string& t) override { progress.push_back(t); }
  void Warning(const std::string& t) override { warnings.push_back(t); }
  void Error(const std::string& t) override { errors.push_back(t); }
  std::string Today() override { return "2026-12-14"; }

  int RunProgram(const std::vector<std::string>& args, const fs::path& folder) override {
    const std::string prog = fs::path(args[0]).filename().string();
    started.push_back(prog + " " + args[1]);
    if (failing.count(prog)) return 1;
    if (prog == "runoff_model") {
      for (const auto& e : fs::directory_iterator(meteo))
        if (e.path().extension() == ".met") weatherSeen.push_back(e.path().filename().string());
      const std::string run = ReadTextFile(folder / fs::path(args[1]).replace_extension(".RUN"));
      const std::string zts = run.substr(run.rfind(' ') + 1);
      Write(fs::path(zts.substr(0, zts.find('\n'))), "series\n");
    } else if (prog == "PRZM_vado") {
      Write(folder / "postproc.p2q", "p2q\n");
      Write(folder / "przm_vado.ok", "ok\n");
      const int n = std::stoi(folder.lexically_relative(root / "PRZM").begin()->string());
      if (n == 191) Write(folder / "postproc.morvel", Summary(value[n], value[n] / 2));
    } else if (prog == "dreska_focus_311") {
      const fs::path drq = args[1];
      Write(fs::path(drq).replace_extension(".out"), "out\n");
      Write(folder / "dreska.ok", "ok\n");
      lastDrq = ReadTextFile(drq);
    } else if (prog == "DRESKA_vado") {
      const int n = std::stoi(args[1]);
      Write(folder / (args[1] + "_morvel.dreska"), Summary(value[n], value[n] / 2));
      Write(folder / "dreska_vado.ok", "ok\n");
    }
    return 0;
  }
  fs::path root, meteo;
  std::string lastDrq;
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
    host.meteo = settings.MeteoFolder();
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
  const std::vector<std::string> expected = {
      "runoff_model 191-POT-1.INP", "PRZM_vado postproc",
      "runoff_model 373-POT-1.INP", "PRZM_vado postproc", "dreska_focus_311 " + (dir.Path() / "DRESKA/373/373.drq").string(), "DRESKA_vado 373",
      "runoff_model 217-POT-1.INP", "PRZM_vado postproc", "dreska_focus_311 " + (dir.Path() / "DRESKA/217/217.drq").string(), "DRESKA_vado 217"};
  EXPECT_EQ(host.started, expected);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_DOUBLE_EQ(slots[0][0], 0.2);  // line 11: aquatic ecosystem
  EXPECT_DOUBLE_EQ(slots[0][1], 0.4);  // line 6: drinking water
  EXPECT_DOUBLE_EQ(slots[2][1], 0.1);
  // The weather was there for the runoff model and is gone afterwards.
  EXPECT_EQ(host.weatherSeen, (std::vector<std::string>{"191_pot.met", "373_pot.met", "217_pot.met"}));
  for (const auto& e : fs::directory_iterator(settings.MeteoFolder())) EXPECT_NE(e.path().extension(), ".met");
  // The fate model's input names the loadings file and one drift row per application.
  EXPECT_NE(host.lastDrq.find((dir.Path() / "PRZM/217/POTATOES/1/postproc.p2q").string()), std::string::npos);
  EXPECT_EQ(host.lastDrq.find('['), std::string::npos);
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = host.lastDrq.find("30-Dec-1899", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, 2u * 33u);
  EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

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
  // The log still holds the old inputs: the next pass without a run does not reuse anything.
  ChainSlots none;
  Run(false, none);
  EXPECT_TRUE(none.empty());
}

TEST_F(ModelChain, RunoffModelWithoutTimeSeriesStopsItsScenario) {
  host.failing = {"runoff_model"};
  ChainSlots slots;
  Run(true, slots);
  EXPECT_EQ(host.started.size(), 3u);  // only the runoff model, once per scenario
  EXPECT_EQ(slots[0][0], kMissing);
  EXPECT_NE(host.errors[0].find("191-POT-1.ZTS"), std::string::npos);
}

TEST_F(ModelChain, MoreThanEightApplicationsAreCappedWithOneWarning) {
  c.N = 12;
  ChainSlots slots;
  Run(true, slots);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0],
            "Maximum value for N (number of applications) in Aquatic protection goal is 8 because of use of PRZM "
            "model.\nN will be set to 8.");
  const std::string inp = ReadTextFile(dir.Path() / "PRZM/191/POTATOES/1/191-POT-1.INP");
  EXPECT_NE(inp.find("264 applications"), std::string::npos);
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

TEST_F(ModelChain, ScenarioOutsideTheCropListKeepsZeroAndUnknownOnesAreReported) {
  c.scenarios = {{191, "POTATOES", "pot", 1, "_pot.met"}, {999, "POTATOES", "pot", 1, "_pot.met"}};
  ChainSlots slots;
  Run(true, slots);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[1], (std::array<double, 2>{0.0, 0.0}));
  EXPECT_EQ(host.errors, (std::vector<std::string>{"function CalculateAquatic: Unhandled ScenarioNo 999!",
                                                   "Unhandled Scenario No 999 in function CalculateAquatic"}));
}

TEST_F(ModelChain, FaultsOfTheDeploymentEndThePassWithAMessage) {
  fs::remove(dir.Path() / "PRZM/373/POTATOES/1/373-POT-1.INP.TMPLT");
  ChainSlots slots;
  const ChainPass pass = Run(true, slots);
  EXPECT_NE(pass.guardMessage.find("373-POT-1.INP.TMPLT\" does not exist"), std::string::npos);
  EXPECT_FALSE(pass.logWritten);
  ASSERT_EQ(slots.size(), 3u);  // the first scenario stays stored
  EXPECT_DOUBLE_EQ(slots[0][1], 0.4);

  ::chmod(settings.KeyFile().c_str(), 0644);
  ChainSlots none;
  EXPECT_NE(Run(true, none).guardMessage.find("chmod 600"), std::string::npos);
  // A crop name that is no plain folder name never becomes a path.
  c.scenarios = {{191, "../x", "pot", 1, "_pot.met"}};
  EXPECT_NE(Run(true, none).guardMessage.find("\"../x\" holds \"/\""), std::string::npos);
}

// A pass that fails after its programs changed some summary files: however
// it fails, a later pass with the inputs of the last good pass must not read
// those files as that pass's results.
struct FailedPassCase {
  const char* name;
  const char* failingProgram;   // a program that leaves nothing, or null
  const char* removedTemplate;  // a template gone, or null (the pass's guard fires)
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
  ASSERT_DOUBLE_EQ(failed[0][1], 0.8);  // the new summary of 191 is in its folder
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
    ::testing::Values(FailedPassCase{"PondPostprocessorFails", "DRESKA_vado", nullptr},
                      FailedPassCase{"PondTemplateGone", nullptr, "PRZM/373/POTATOES/1/373-POT-1.INP.TMPLT"}),
    [](const ::testing::TestParamInfo<FailedPassCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace wb::chain
