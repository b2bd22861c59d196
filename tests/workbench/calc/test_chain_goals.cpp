// The aquatic-ecosystem and surface-water goals on the model chain's
// concentrations; and the whole chain of a shipped project through the real
// programs of this build.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/workbench/wb_fixture.h"
#include "workbench/calc/aquatic_chain.h"
#include "workbench/calc/calc_aquatic.h"
#include "workbench/domain/constants.h"
#include "workbench/domain/project_selection.h"

namespace {

namespace fs = std::filesystem;
using wb::kMissing;
using wb::TopicType;

// Counts the programs the chain starts and runs them for real.
class CountingHost : public wb::ProjectChainHost {
 public:
  explicit CountingHost(wb::UserDialogs* d) : ProjectChainHost(d) {}
  int RunProgram(const std::vector<std::string>& args, const fs::path& folder) override {
    ++started;
    return ChainHost::RunProgram(args, folder);
  }
  int started = 0;
};

class ChainGoals : public wbtest::WorkbenchFixture {
 protected:
  void SetUp() override {
    WorkbenchFixture::SetUp();
    ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 1));
    manager->SetScopeFromCrop();
    env.host = &host;
  }
  wb::Topic& Pe() { return Pra().Pesticide(); }
  wb::Topic& Aq() { return Pra().GetAssessment(TopicType::AQ)->Scenario(); }
  wb::Topic& Sw() { return Pra().GetAssessment(TopicType::SW)->Scenario(); }
  // Chain results as if the chain had run: per slot aquatic, drinking water.
  void SetChain(std::vector<std::vector<double>> slots) { Pra().PRZMDRESKAcalcResults = std::move(slots); }

  CountingHost host{&dialogs};
  wb::ChainEnvironment env;
};

TEST_F(ChainGoals, AquaticRatiosPerScenarioAndTheirClasses) {
  Pe().SetValue("LEC50_F", 1.0);   // PNEC 1000/100 = 10 ug/l
  Aq().SetValue("SF_F_A", 100);
  Pe().SetValue("LEC50_I", kMissing);
  Pe().SetValue("HERBICIDE", 0);
  SetChain({{100.0, 1.0}, {0.0, 0.0}, {kMissing, kMissing}});
  wb::CalcResult r;
  wb::CalcAquaticRisk(Pra(), r, env);
  ASSERT_EQ(r.AssessmentResults.size(), 3u);
  const auto& fish = r.AssessmentResults[0].SubResults[0];
  EXPECT_DOUBLE_EQ(fish.PNEC, 10.0);
  EXPECT_DOUBLE_EQ(fish.PEC[0][0], 100.0);
  EXPECT_DOUBLE_EQ(fish.ETR[0][0], 10.0);  // class 2 with thresholds 1 and 10
  EXPECT_DOUBLE_EQ(fish.ETR[1][0], 0.0);   // outside the crop's list: 0, class 0
  EXPECT_DOUBLE_EQ(fish.PEC[2][0], 0.0);   // missing: untouched
  EXPECT_DOUBLE_EQ(Aq().GetValue("PEC_AQ#191"), 100.0);
  EXPECT_DOUBLE_EQ(Aq().GetValue("ETR_F_A#191"), 10.0);
  // An undefined endpoint: PNEC and ETR missing, class 0.
  EXPECT_EQ(r.AssessmentResults[0].SubResults[1].ETR[0][0], kMissing);
  EXPECT_EQ(r.RiskClass1, 2);
  EXPECT_EQ(r.AssessmentResults[2].SubResults.size(), 1u);  // no macrophytes

  Pe().SetValue("HERBICIDE", 1);
  Pe().SetValue("LEC50_F", 0.95238);  // ETR 10.5: class 3
  wb::CalcResult h;
  wb::CalcAquaticRisk(Pra(), h, env);
  ASSERT_EQ(h.AssessmentResults[2].SubResults.size(), 2u);
  EXPECT_EQ(h.AssessmentResults[2].SubResults[1].Name, "Macrophytes");
  EXPECT_EQ(h.RiskClass1, 3);
}

TEST_F(ChainGoals, EmptyChainResultsLeaveZeroCellsAndClasses) {
  SetChain({});
  Pra().RunModels = false;
  // Inputs never logged: the chain does not run and leaves the results empty.
  env.settings.root = dbs.Dir() / "no_deployment";
  wb::CalcResult r;
  wb::CalcAquaticRisk(Pra(), r, env);
  EXPECT_TRUE(Pra().PRZMDRESKAcalcResults.empty());
  EXPECT_EQ(host.started, 0);
  EXPECT_EQ(r.RiskClass1, 0);
  EXPECT_EQ(r.RiskClass2, 0);
  EXPECT_DOUBLE_EQ(r.AssessmentResults[0].SubResults[0].PEC[0][0], 0.0);
}

TEST_F(ChainGoals, SurfaceWaterIntakesAgainstReferenceDoses) {
  Pe().SetValue("ADI", kMissing);
  Pe().SetValue("NOAEL_T_M", 5.0);
  Sw().SetValue("SF_MAMMALS", 100);  // ADI_CALC 0.05
  Sw().SetValue("P", 0.1);           // accepted chronic intake 0.005
  Sw().SetValue("LP_WATER", 2.0);
  Sw().SetValue("CONSWATER", 2.0);
  Sw().SetValue("BW_CONS", 60.0);
  Pe().SetValue("ARFD", 0.001);
  SetChain({{1.0, 30.0}, {0.0, 0.0}, {kMissing, kMissing}});
  wb::CalcResult r;
  wb::CalcSurfacewaterRisk(Pra(), r, env);
  EXPECT_DOUBLE_EQ(Pe().GetValue("ADI_CALC"), 0.05);
  EXPECT_DOUBLE_EQ(Sw().GetValue("DI_ACCEPT_C"), 0.005);
  const auto& a = r.AssessmentResults[0].SubResults[0];
  const auto& c = r.AssessmentResults[1].SubResults[0];
  // 30 ug/l, 2 L a day, 60 kg: 0.001 mg/kg/d, equal to the ARfD: ETR 1, class 2.
  EXPECT_DOUBLE_EQ(a.PEC[0][0], 0.001);
  EXPECT_DOUBLE_EQ(a.ETR[0][0], 1.0);
  EXPECT_DOUBLE_EQ(c.ETR[0][0], 0.2);
  EXPECT_DOUBLE_EQ(Sw().GetValue("PEC_SW#191"), 30.0);
  EXPECT_EQ(r.RiskClass1, 2);
  EXPECT_EQ(r.RiskClass2, 1);
  EXPECT_DOUBLE_EQ(a.ETR[2][0], 0.0);  // missing chain values: row untouched
  EXPECT_DOUBLE_EQ(c.Endpoint, 0.05);
  EXPECT_DOUBLE_EQ(c.PNEC, 0.005);
  // No accepted intake: chronic ratios 0.
  Sw().SetValue("P", kMissing);
  Sw().SetValue("DI_ACCEPT_C", 0.0);
  wb::CalcResult z;
  wb::CalcSurfacewaterRisk(Pra(), z, env);
  EXPECT_DOUBLE_EQ(z.AssessmentResults[1].SubResults[0].ETR[0][0], 0.0);
  EXPECT_EQ(z.RiskClass2, 0);
}

TEST_F(ChainGoals, EffectEndpointsAreNotChainInputs) {
  std::vector<std::string> names;
  for (const auto& in : wb::ChainLoggedInputs(Pra())) names.push_back(in.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "AR"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "KOC"), names.end());
  for (const char* effect : {"LEC50_F", "NOEC_I", "EC50_A", "HERBICIDE"})
    EXPECT_EQ(std::find(names.begin(), names.end(), effect), names.end()) << effect;
}

// The example project through przm_standin, PRZM_vado, dreska_focus_311 and
// DRESKA_vado of this build, in a copy of the deployment data.
TEST_F(ChainGoals, ExampleProjectThroughTheRealPrograms) {
  const fs::path deploy = dbs.Dir() / "deploy";
  const fs::path data = fs::path(DRESKA_SOURCE_DIR) / "data";
  fs::create_directories(deploy);
  fs::copy(data / "PRZM", deploy / "PRZM", fs::copy_options::recursive);
  fs::copy(data / "DRESKA", deploy / "DRESKA", fs::copy_options::recursive);
  env.settings = wb::DeploymentChainSettings(deploy, DRESKA_BINARY_DIR);
  ::chmod(env.settings.KeyFile().c_str(), 0600);

  wb::GoalCalculations calcs;
  wb::RegisterChainGoals(calcs, env);
  Pra().Services().calculations = &calcs;
  Pra().RunModels = true;
  Pra().PRZMDRESKAcalcResults.clear();
  const wb::CalcResult aq = Pra().GetAssessment(TopicType::AQ)->Calculate();
  const wb::CalcResult sw = Pra().GetAssessment(TopicType::SW)->Calculate();
  Pra().RunModels = false;
  EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text;
  EXPECT_TRUE(Aq().Messages().empty()) << Aq().Messages().front();
  EXPECT_EQ(host.started, 10);  // 3 x (runoff model, PRZM_vado) + 2 x (fate model, DRESKA_vado)

  const auto first = Pra().PRZMDRESKAcalcResults;
  ASSERT_EQ(first.size(), 3u);
  for (std::size_t s = 0; s < 3; ++s) {
    const int n = wb::kSwGrids[s];
    // The aimed 99th percentile lies above the aimed 90th.
    EXPECT_GT(first[s][0], 0.0) << n;
    EXPECT_GE(first[s][1], first[s][0]) << n;
    EXPECT_DOUBLE_EQ(Aq().GetValue(wb::ScenarioVariableName("PEC_AQ", n)), first[s][0]);
    EXPECT_DOUBLE_EQ(Sw().GetValue(wb::ScenarioVariableName("PEC_SW", n)), first[s][1]);
    EXPECT_DOUBLE_EQ(sw.AssessmentResults[1].SubResults[0].PEC[s][0],
                     first[s][1] * Sw().GetValue("CONSWATER") / (Sw().GetValue("BW_CONS") * 1000.0));
  }
  EXPECT_GT(aq.RiskClass1, 0);
  EXPECT_GT(sw.RiskClass2, 0);
  EXPECT_TRUE(fs::exists(env.settings.InputLog()));

  // A second calculation with the same inputs reads the stored results.
  host.started = 0;
  Pra().PRZMDRESKAcalcResults.clear();
  Pra().GetAssessment(TopicType::AQ)->Calculate();
  EXPECT_EQ(host.started, 0);
  EXPECT_EQ(Pra().PRZMDRESKAcalcResults, first);
}

}  // namespace
