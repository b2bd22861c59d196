// The aquatic-ecosystem and surface-water goals on the model chain's
// concentrations; and the whole chain of a shipped project through the real
// programs of this build.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/workbench/chain_deployment.h"
#include "tests/workbench/wb_fixture.h"
#include "workbench/calc/aquatic_chain.h"
#include "workbench/calc/calc_aquatic.h"
#include "workbench/chain/deployment_lock.h"
#include "workbench/base/constants.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/project_selection.h"

namespace {

namespace fs = std::filesystem;
using wb::kMissing;
using wb::TopicType;

// Counts the programs the chain starts and runs them for real, unless told
// to start none (then every start fails).
class CountingHost : public wb::ProjectChainHost {
 public:
  explicit CountingHost(wb::UserDialogs* d) : ProjectChainHost(d) {}
  int RunProgram(const std::vector<std::string>& args, const fs::path& folder, std::string& output) override {
    ++started;
    return startNone ? 127 : ChainHost::RunProgram(args, folder, output);
  }
  std::atomic<int> started = 0;  // the scenarios start their programs side by side
  bool startNone = false;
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
  Pe().SetValue("LEC50_I", 1.0);   // PNEC 10 ug/l, thresholds 1 and 100
  Aq().SetValue("SF_I_A", 100);
  Pe().SetValue("HERBICIDE", 0);
  SetChain({{100.0, 1.0}, {0.0, 0.0}, {5.0, 0.5}});
  wb::CalcResult r;
  wb::CalcAquaticRisk(Pra(), r, env);
  ASSERT_EQ(r.AssessmentResults.size(), 3u);
  const auto& fish = r.AssessmentResults[0].SubResults[0];
  EXPECT_DOUBLE_EQ(fish.PNEC, 10.0);
  EXPECT_DOUBLE_EQ(fish.PEC[0][0], 100.0);
  EXPECT_DOUBLE_EQ(fish.ETR[0][0], 10.0);  // class 2 with thresholds 1 and 10
  EXPECT_DOUBLE_EQ(fish.ETR[1][0], 0.0);   // no concentration: ratio 0, class 0
  EXPECT_DOUBLE_EQ(fish.ETR[2][0], 0.5);   // class 1
  EXPECT_DOUBLE_EQ(Aq().GetValue("PEC_AQ#191"), 100.0);
  EXPECT_DOUBLE_EQ(Aq().GetValue("ETR_F_A#191"), 10.0);
  EXPECT_EQ(r.RiskClass1, 2);
  EXPECT_EQ(r.AssessmentResults[2].SubResults.size(), 1u);  // no macrophytes
  EXPECT_TRUE(Aq().Messages().empty()) << Aq().Messages().front();

  Pe().SetValue("HERBICIDE", 1);
  Pe().SetValue("LEC50_F", 0.95238);  // ETR 10.5: class 3
  wb::CalcResult h;
  wb::CalcAquaticRisk(Pra(), h, env);
  ASSERT_EQ(h.AssessmentResults[2].SubResults.size(), 2u);
  EXPECT_EQ(h.AssessmentResults[2].SubResults[1].Name, "Macrophytes");
  EXPECT_EQ(h.RiskClass1, 3);
}

// A scenario in which the crop is not grown is not applicable: no
// concentration, no ratio and no variable of it; the classes come from the
// scenarios that apply, and the legend says why.
TEST_F(ChainGoals, AScenarioTheCropLacksIsNotApplicableAndTakesNoPartInTheClasses) {
  for (const char* e : {"LEC50_F", "LEC50_I", "NOEC_F", "NOEC_I", "EC50_A"}) Pe().SetValue(e, 1.0);
  for (const char* f : {"SF_F_A", "SF_I_A", "SF_F_C", "SF_I_C", "SF_ALGAE"}) Aq().SetValue(f, 100);
  Pe().SetValue("HERBICIDE", 0);
  Pe().SetValue("ARFD", 1.0);
  Pe().SetValue("ADI", 1.0);
  Sw().SetValue("P", 0.1);
  using wb::kNotApplicable;
  // PNECs of 10 ug/l: ratios 0.5 and 0.2, class 1 ("No Risk") everywhere.
  const std::vector<std::vector<double>> chain = {{5.0, 2.0}, {2.0, 1.0}, {kNotApplicable, kNotApplicable}};
  SetChain(chain);
  wb::CalcResult aq, sw;
  wb::CalcAquaticRisk(Pra(), aq, env);
  SetChain(chain);
  wb::CalcSurfacewaterRisk(Pra(), sw, env);
  for (const wb::CalcResult* r : {&aq, &sw}) {
    for (const auto& table : r->AssessmentResults)
      for (const auto& sub : table.SubResults) {
        EXPECT_EQ(sub.PEC[2][0], kNotApplicable) << r->AssessmentName << " " << table.Title;
        EXPECT_EQ(sub.ETR[2][0], kNotApplicable) << r->AssessmentName << " " << table.Title;
      }
    EXPECT_EQ(r->RiskClass1, 1) << r->AssessmentName;
    EXPECT_EQ(r->RiskClass2, 1) << r->AssessmentName;
    EXPECT_NE(r->Footnote.find("2b* grid 217: temporary pond, highland (above 1500 m), plateau catchment - not "
                               "applicable: the crop \"Potatoes\" is not grown in scenario 217"),
              std::string::npos)
        << r->Footnote;
    EXPECT_EQ(r->Footnote.find("not applicable"), r->Footnote.rfind("not applicable"));  // 217 alone
  }
  EXPECT_DOUBLE_EQ(aq.AssessmentResults[0].SubResults[0].ETR[0][0], 0.5);
  for (const char* v : {"PEC_AQ#217", "ETR_F_A#217", "ETR_A#217"}) EXPECT_TRUE(Aq().IsUndefined(v)) << v;
  for (const char* v : {"PEC_SW#217", "DI_SW_A#217", "ETR_SW_C#217"}) EXPECT_TRUE(Sw().IsUndefined(v)) << v;
  EXPECT_TRUE(Aq().Messages().empty()) << Aq().Messages().front();
  EXPECT_TRUE(Sw().Messages().empty()) << Sw().Messages().front();
}

// A missing input of a formula gives a missing result, and a table with a
// missing cell has no class: the scenarios that could be computed do not
// speak for the one that could not.
struct MissingCase {
  const char* name;
  std::vector<std::vector<double>> chain;  // per slot: aquatic, drinking water
  const char* missingInput;                // an input set to the missing value, or null
  bool aquaticCell;                        // the goal whose cell is checked
  std::size_t row;                         // the row whose cells are missing
  const char* message;                     // a text the goal's messages hold, or null
  double value = kMissing;                 // the value missingInput is set to
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingValues : public ChainGoals, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingValues, StayMissingAndLeaveTheTableWithoutClass) {
  const MissingCase& c = GetParam();
  // Every other input gives a ratio far below 1: class 1 ("No Risk") if a
  // missing cell were passed over.
  for (const char* e : {"LEC50_F", "LEC50_I", "NOEC_F", "NOEC_I", "EC50_A"}) Pe().SetValue(e, 100.0);
  Pe().SetValue("HERBICIDE", 0);
  Pe().SetValue("ARFD", 1.0);
  Pe().SetValue("ADI", 1.0);
  Sw().SetValue("P", 0.1);
  if (c.missingInput) {
    if (Pe().Find(c.missingInput)) Pe().SetValue(c.missingInput, c.value);
    if (Sw().Find(c.missingInput)) Sw().SetValue(c.missingInput, c.value);
  }
  SetChain(c.chain);
  wb::CalcResult aq, sw;
  wb::CalcAquaticRisk(Pra(), aq, env);
  SetChain(c.chain);
  wb::CalcSurfacewaterRisk(Pra(), sw, env);
  const wb::CalcResult& r = c.aquaticCell ? aq : sw;
  const bool invertebrates = c.aquaticCell && c.missingInput && std::string(c.missingInput) == "LEC50_I";
  const auto& sub = r.AssessmentResults[0].SubResults[invertebrates ? 1 : 0];
  EXPECT_EQ(sub.ETR[c.row][0], kMissing);
  EXPECT_EQ(r.RiskClass1, 0);
  if (c.message) {
    const auto& m = (c.aquaticCell ? Aq() : Sw()).Messages();
    EXPECT_NE(std::find_if(m.begin(), m.end(), [&](const std::string& t) { return t.find(c.message) != std::string::npos; }),
              m.end())
        << c.message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Goals, MissingValues,
    ::testing::Values(
        MissingCase{"AquaticConcentration", {{1.0, 1.0}, {1.0, 1.0}, {kMissing, kMissing}}, nullptr, true, 2,
                    "No concentration for scenario 2b* (grid 217)"},
        MissingCase{"DrinkingWaterConcentration", {{1.0, 1.0}, {kMissing, kMissing}, {1.0, 1.0}}, nullptr, false, 1,
                    "No concentration for scenario 2a* (grid 373)"},
        MissingCase{"NoChainResults", {}, nullptr, false, 0, "No concentration for scenario 1* (grid 191)"},
        MissingCase{"EndpointUndefined", {{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}}, "LEC50_I", true, 0, nullptr},
        // An endpoint of 0 gives a PNEC of 0, of which no ratio is formed.
        MissingCase{"EndpointZero", {{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}}, "LEC50_I", true, 0, nullptr, 0.0},
        MissingCase{"WaterConsumptionUndefined", {{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}}, "LP_WATER", false, 0,
                    nullptr},
        MissingCase{"ReferenceDoseUndefined", {{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}}, "ARFD", false, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChainGoals, NoDerivedValueOfAnEarlierCalculationSurvives) {
  Pe().SetValue("ADI", 1.0);
  Sw().SetValue("P", 0.1);
  SetChain({{100.0, 200.0}, {50.0, 60.0}, {5.0, 6.0}});
  wb::CalcResult aq, sw;
  wb::CalcAquaticRisk(Pra(), aq, env);
  wb::CalcSurfacewaterRisk(Pra(), sw, env);
  ASSERT_EQ(Aq().GetValue("PEC_AQ#191"), 100.0);
  ASSERT_NE(Sw().GetValue("ETR_SW_C#191"), kMissing);
  // The rate changed; no model run: the chain leaves no results, and the
  // values of the earlier calculation go with them.
  Pra().Application().SetValue("AR", 0.6);
  env.settings.root = dbs.Dir() / "no_deployment";
  SetChain({});
  wb::CalcAquaticRisk(Pra(), aq, env);
  wb::CalcSurfacewaterRisk(Pra(), sw, env);
  for (const char* name : {"PEC_AQ#191", "ETR_F_A#373", "ETR_A#217"})
    EXPECT_TRUE(Aq().IsUndefined(name)) << name;
  for (const char* name : {"PEC_SW#191", "DI_SW_A#373", "ETR_SW_C#191", "ETR_SW_A#217"})
    EXPECT_TRUE(Sw().IsUndefined(name)) << name;
  EXPECT_TRUE(Pe().IsUndefined("HENRY"));
}

TEST_F(ChainGoals, EmptyChainResultsLeaveMissingCellsAndNoClass) {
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
  EXPECT_EQ(r.AssessmentResults[0].SubResults[0].PEC[0][0], kMissing);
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
  SetChain({{1.0, 30.0}, {0.0, 0.0}, {0.5, 3.0}});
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
  EXPECT_DOUBLE_EQ(a.ETR[1][0], 0.0);   // outside the crop's list
  EXPECT_DOUBLE_EQ(a.ETR[2][0], 0.1);   // 3 ug/l: 0.0001 mg/kg/d
  EXPECT_DOUBLE_EQ(Sw().GetValue("PEC_SW#191"), 30.0);
  EXPECT_EQ(r.RiskClass1, 2);
  EXPECT_EQ(r.RiskClass2, 1);
  EXPECT_DOUBLE_EQ(c.Endpoint, 0.05);
  EXPECT_DOUBLE_EQ(c.PNEC, 0.005);
  // An accepted intake of 0: chronic ratios 0, class 0.
  Sw().SetValue("P", 0.0);
  wb::CalcResult z;
  wb::CalcSurfacewaterRisk(Pra(), z, env);
  EXPECT_DOUBLE_EQ(z.AssessmentResults[1].SubResults[0].ETR[0][0], 0.0);
  EXPECT_EQ(z.RiskClass2, 0);
  // No accepted intake at all: the ratios are missing.
  Sw().SetValue("P", kMissing);
  wb::CalcResult u;
  wb::CalcSurfacewaterRisk(Pra(), u, env);
  EXPECT_EQ(u.AssessmentResults[1].SubResults[0].ETR[0][0], kMissing);
  EXPECT_EQ(u.RiskClass2, 0);
}

// A reference dose below 0 kept in a database (the input pages refuse one)
// is named with its range and not used: the acute ratios are missing, never
// a number formed from it, and the chronic ones are still formed.
TEST_F(ChainGoals, AReferenceDoseOutsideItsRangeIsNamedAndNotUsed) {
  Pe().SetValue("ADI", 0.05);
  Sw().SetValue("P", 0.1);
  Sw().SetValue("LP_WATER", 2.0);
  Sw().SetValue("CONSWATER", 2.0);
  Sw().SetValue("BW_CONS", 60.0);
  Pe().SetValue("ARFD", -5.0);
  SetChain({{1.0, 30.0}, {0.0, 0.0}, {0.5, 3.0}});
  wb::CalcResult r;
  wb::CalcSurfacewaterRisk(Pra(), r, env);
  const auto& m = Pe().Messages();
  EXPECT_NE(std::find(m.begin(), m.end(),
                      "GetValue: The value -5 of ARfD lies outside its range 0 (excluded) - +oo and is not used, "
                      "part of \"Pesticide\"."),
            m.end());
  for (std::size_t slot : {0u, 2u}) {
    EXPECT_EQ(r.AssessmentResults[0].SubResults[0].ETR[slot][0], kMissing) << slot;
    EXPECT_GT(r.AssessmentResults[1].SubResults[0].ETR[slot][0], 0.0) << slot;
  }
  EXPECT_EQ(r.RiskClass1, 0);
}

// Values that go into the programs' input files: a value outside what the
// program input can take stops the pass before any program starts and is
// named; a value that its choice partner gives is formed from it.
struct ChainInputCase {
  const char* name;
  TopicType topic;
  const char* variable;
  double value;
  const char* stop;       // the pass's message, or null when the pass starts
  const char* inpText;    // a text of the filled runoff input, or null
};
void PrintTo(const ChainInputCase& c, std::ostream* os) { *os << c.name; }
class ChainInputs : public ChainGoals, public ::testing::WithParamInterface<ChainInputCase> {};

TEST_P(ChainInputs, AreCheckedBeforeAnyProgramStarts) {
  const ChainInputCase& c = GetParam();
  const fs::path deploy = dbs.Dir() / "deploy";
  env.settings = wbtest::DeployChainData(deploy);
  host.startNone = true;
  if (std::string(c.variable) == "KOC") Pe().SetValue("KOM", 10.0);
  Pra().GetTopic(c.topic)->SetValue(c.variable, c.value);
  Pra().RunModels = true;
  SetChain({});
  wb::CalcResult r;
  wb::CalcAquaticRisk(Pra(), r, env);
  const auto& m = Aq().Messages();
  const auto stopped = std::find_if(m.begin(), m.end(), [](const std::string& t) {
    return t.rfind("The model chain cannot start: ", 0) == 0;
  });
  if (c.stop) {
    ASSERT_NE(stopped, m.end());
    EXPECT_NE(stopped->find(c.stop), std::string::npos) << *stopped;
    EXPECT_EQ(host.started, 0);
    EXPECT_FALSE(fs::exists(deploy / "PRZM/191/POTATOES/1/191-POT-1.INP"));
  } else {
    EXPECT_EQ(stopped, m.end()) << *stopped;
    EXPECT_GT(host.started, 0);
    const std::string inp = testsupport::ReadText(deploy / "PRZM/191/POTATOES/1/191-POT-1.INP");
    EXPECT_NE(inp.find(c.inpText), std::string::npos) << inp;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ChainInputs,
    ::testing::Values(
        // KOM 10 L/kg: KOC 17.24 L/kg, the first horizon's 1.45 % OC gives Kd 0.250 L/kg.
        ChainInputCase{"KocFromKom", TopicType::PE, "KOC", kMissing, nullptr, "1.450   0.250"},
        ChainInputCase{"SolubilityZero", TopicType::PE, "SOLTREF", 0.0,
                       "Solubility of the pesticide \"Alphazin\" is 0;", nullptr},
        ChainInputCase{"TemperatureZeroKelvin", TopicType::AQ, "T", 0.0, "Temperature of the aquatic scenario \"Default\" is 0;", nullptr},
        ChainInputCase{"FreundlichOutside", TopicType::PE, "FREUNDLICH", 2.0,
                       "Freundlich exponent of the pesticide \"Alphazin\" is 2;", nullptr},
        ChainInputCase{"MolarMassMissing", TopicType::PE, "MMOL", kMissing,
                       "Molar mass of the pesticide \"Alphazin\" has no value", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A pass refused before it reaches the scenarios (another pass holds the
// deployment) leaves every scenario of the crop without concentrations, and
// only those are named: maize is not grown in scenario 217.
TEST_F(ChainGoals, ARefusedPassNamesOnlyTheScenariosOfTheCrop) {
  const fs::path deploy = dbs.Dir() / "deploy";
  env.settings = wbtest::DeployChainData(deploy);
  const char* columns = "aq_id, te_id, be_id, nt_id, gw_id, sw_id, di_id, bird_id, nttp_id, oi_id, wio_id";
  dm->GetConnection(wb::kMainDb)
      .Exec(std::string("INSERT INTO pra (id, name, descr, readonly, ai_id, crop_id, ap_id, ") + columns +
            ") SELECT 2, 'Maize', 'Alphazin on maize', 0, 2, 2, 2, " + columns + " FROM pra WHERE id = 1");
  ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 2));
  manager->SetScopeFromCrop();
  ASSERT_EQ(Pra().Crop().Name, "Maize");
  const wb::chain::DeploymentLock running(deploy);
  for (const TopicType goal : {TopicType::AQ, TopicType::SW}) {
    SCOPED_TRACE(wb::AssessmentType2Abbrev(goal));
    Pra().RunModels = true;
    SetChain({});
    wb::CalcResult r;
    if (goal == TopicType::AQ)
      wb::CalcAquaticRisk(Pra(), r, env);
    else
      wb::CalcSurfacewaterRisk(Pra(), r, env);
    EXPECT_EQ(host.started, 0);
    const auto& m = Pra().GetAssessment(goal)->Scenario().Messages();
    std::string all;
    for (const std::string& t : m) all += t + "\n";
    if (goal == TopicType::AQ) {
      EXPECT_NE(all.find("A pass of the model chain is running in"), std::string::npos) << all;
    }
    EXPECT_NE(all.find("No concentration for scenario 1* (grid 191)"), std::string::npos) << all;
    EXPECT_NE(all.find("No concentration for scenario 2a* (grid 373)"), std::string::npos) << all;
    // Scenario 217 is named in none of the ways a message names a scenario
    // (the lock's holder and the deployment's path hold numbers of their own).
    for (const char* named : {"2b*", "grid 217", "scenario 217", "Scenario 217"})
      EXPECT_EQ(all.find(named), std::string::npos) << named << " in\n" << all;
  }
}

// The goal's result that the window shows names each scenario that gave no
// concentrations and why; its values are missing, never 0.
TEST_F(ChainGoals, ScenariosWithoutConcentrationsAreNamedInTheGoalsMessages) {
  const fs::path deploy = dbs.Dir() / "deploy";
  env.settings = wbtest::DeployChainData(deploy);
  fs::remove(deploy / "PRZM/Meteo/373_pot.crypt");
  Pra().RunModels = true;
  SetChain({});
  wb::CalcResult r;
  wb::CalcAquaticRisk(Pra(), r, env);
  EXPECT_EQ(host.started, 0);
  ASSERT_NE(r.ScenarioMessages, nullptr);
  const auto& m = *r.ScenarioMessages;
  const auto Has = [&](const std::string& part) {
    return std::any_of(m.begin(), m.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(Has("Scenario 373: The weather archive \"" + (deploy / "PRZM/Meteo/373_pot.crypt").string() +
                  "\" does not exist."));
  EXPECT_TRUE(Has("Scenario 191 was not run"));
  EXPECT_TRUE(Has("No concentration for scenario 2a* (grid 373)"));
  for (std::size_t slot = 0; slot < 3; ++slot) EXPECT_EQ(r.AssessmentResults[0].SubResults[0].PEC[slot][0], kMissing);
  EXPECT_EQ(r.RiskClass1, 0);
  // No result was computed, so none says with how many applications.
  EXPECT_EQ(r.ApplicationsComputed, 0);
  EXPECT_FALSE(r.ApplicationsCapped);
}

TEST_F(ChainGoals, EffectEndpointsAreNotChainInputs) {
  std::vector<std::string> names;
  for (const auto& in : wb::ChainLoggedInputs(Pra())) names.push_back(in.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "AR"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "KOC"), names.end());
  for (const char* effect : {"LEC50_F", "NOEC_I", "EC50_A", "HERBICIDE"})
    EXPECT_EQ(std::find(names.begin(), names.end(), effect), names.end()) << effect;
}

// Values of the databases that the window's ranges refuse, and crops without
// a scenario to run: the pass stops before any program starts, makes no
// program's file and writes no input log, and names the value by its label
// and its item (or the crop and its scenarios). A value that its goal does
// not read for the project stops nothing: the programs start.
struct DatabaseCase {
  const char* name;
  wb::DbKind db;     // the database the statement changes
  const char* sql;
  const char* stop;  // a text of the pass's message; null: the pass starts
  // The rate's range as a main database of an older release gives it (up to
  // 1000 kg/ha, more than the fate model takes).
  bool olderRateRange = false;
};
void PrintTo(const DatabaseCase& c, std::ostream* os) { *os << c.name; }
class ChainDatabaseValues : public ChainGoals, public ::testing::WithParamInterface<DatabaseCase> {};

TEST_P(ChainDatabaseValues, AreCheckedBeforeAnyProgramStarts) {
  const DatabaseCase& c = GetParam();
  const fs::path deploy = dbs.Dir() / "deploy";
  env.settings = wbtest::DeployChainData(deploy);
  host.startNone = !c.stop;  // a pass that starts needs no program to run
  if (c.olderRateRange) Pra().Variables().FindByName("AR")->RangeMax = 1000.0;
  dm->GetConnection(c.db).Exec(c.sql);
  for (TopicType t : {TopicType::PE, TopicType::AP, TopicType::AQ, TopicType::SW})
    if (wb::ItemQuery* q = dm->FirstSetQuery(t); q && q->Active()) q->Requery();
  ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 1));
  manager->SetScopeFromCrop();
  Pra().RunModels = true;
  SetChain({});
  wb::CalcResult r;
  wb::CalcAquaticRisk(Pra(), r, env);
  const auto& m = Aq().Messages();
  const auto stopped = std::find_if(m.begin(), m.end(), [](const std::string& t) {
    return t.rfind("The model chain cannot start: ", 0) == 0;
  });
  if (!c.stop) {
    EXPECT_EQ(stopped, m.end()) << *stopped;
    EXPECT_GT(host.started, 0);
    return;
  }
  ASSERT_NE(stopped, m.end()) << (m.empty() ? std::string("no message") : m.front());
  EXPECT_NE(stopped->find(c.stop), std::string::npos) << *stopped;
  EXPECT_EQ(host.started, 0);
  for (const char* made : {"PRZM/191/POTATOES/1/191-POT-1.INP", "PRZM/191/POTATOES/1/191-POT-1.RUN",
                           "DRESKA/373/373.drq"})
    EXPECT_FALSE(fs::exists(deploy / made)) << made;
  EXPECT_FALSE(fs::exists(env.settings.InputLog()));
  EXPECT_TRUE(Pra().PRZMDRESKAcalcResults.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, ChainDatabaseValues,
    ::testing::Values(
        DatabaseCase{"NoApplication", wb::kMainDb, "UPDATE applications SET N = 0 WHERE id = 2",
                     "Number of applications of the application scheme \"Three sprays of 0.5 kg/ha\" is 0; it takes "
                     "a whole number from 1 to 20."},
        DatabaseCase{"ApplicationsOnOneDay", wb::kMainDb, "UPDATE applications SET N = 3, I = 0 WHERE id = 2",
                     "Application interval of the application scheme \"Three sprays of 0.5 kg/ha\" is 0 with Number "
                     "of applications of the application scheme \"Three sprays of 0.5 kg/ha\" 3;"},
        DatabaseCase{"ApplicationsIntoTheNextYear", wb::kMainDb, "UPDATE applications SET I = 200 WHERE id = 2",
                     "application 3 of 3 falls on 6 July 2002, in the year after the first"},
        DatabaseCase{"RateAboveWhatTheFateModelTakes", wb::kMainDb, "UPDATE applications SET AR = 150 WHERE id = 2",
                     "Application rate of the application scheme \"Three sprays of 0.5 kg/ha\" is 150; it takes a "
                     "number from 0.0001 to 99.999 kg/ha."},
        DatabaseCase{"RateThatAnOlderDatabaseTakes", wb::kMainDb, "UPDATE applications SET AR = 150 WHERE id = 2",
                     "Application rate of the application scheme \"Three sprays of 0.5 kg/ha\" is 150; it takes a "
                     "number from 0.0001 to 99.999 kg/ha.",
                     true},
        DatabaseCase{"EndpointOfNothing", wb::kAIDb, "UPDATE AI SET EC50_M = 0 WHERE ID = 2",
                     "EC50 macrophytes of the pesticide \"Alphazin\" is 0; it takes a number above 0 mg/L."},
        // An older database holds 0 as the macrophyte endpoint of a pesticide
        // that is no herbicide: the goals do not read it.
        DatabaseCase{"MacrophyteEndpointOfNoHerbicide", wb::kAIDb,
                     "UPDATE AI SET HERBICIDE = 0, EC50_M = 0 WHERE ID = 2", nullptr},
        DatabaseCase{"MethodOutsideItsRange", wb::kMainDb, "UPDATE applications SET AM_ID = 3 WHERE id = 2",
                     "Application method of the application scheme \"Three sprays of 0.5 kg/ha\" is 3; it takes a "
                     "whole number from 1 to 2."},
        DatabaseCase{"SurfaceWaterScenarioValueOutsideItsRange", wb::kMainDb,
                     "UPDATE sc_surfacewater SET P = 2 WHERE id = 1",
                     "Proportion of ADI of the surface-water scenario \"Default\" is 2; it takes a number from 0 to "
                     "1."},
        DatabaseCase{"ReferenceDoseOfNothing", wb::kAIDb, "UPDATE AI SET ARFD = 0 WHERE ID = 2",
                     "ARfD of the pesticide \"Alphazin\" is 0; it takes a number above 0 mg/kg bw."},
        DatabaseCase{"SafetyFactorOfNothing", wb::kMainDb, "UPDATE sc_aquatic SET SF_ALGAE = 0 WHERE id = 1",
                     "of the aquatic scenario \"Default\" is 0; it takes a number of 1 or more."},
        DatabaseCase{"EmptyScope", wb::kMainDb, "UPDATE crops SET sw_scenario_scope = '' WHERE id = 1",
                     "the crop \"Potatoes\" names no surface-water scenario to run"},
        DatabaseCase{"ScopeThatCannotBeRead", wb::kMainDb,
                     "UPDATE crops SET sw_scenario_scope = '191;373' WHERE id = 1",
                     "the crop \"Potatoes\" names no surface-water scenario to run (its scenario scope \"191;373\" "
                     "cannot be read: '191;373' is not a valid integer value; it lists scenario numbers separated by "
                     "commas or blanks); the deployment runs 191, 373 and 217."},
        DatabaseCase{"UnknownScenario", wb::kMainDb,
                     "UPDATE crops SET sw_scenario_scope = '191,373,217,999' WHERE id = 1",
                     "the surface-water scenarios of the crop \"Potatoes\" (191, 373, 217, 999) name 999, which the "
                     "deployment does not know"}),
    [](const auto& info) { return std::string(info.param.name); });

// The largest values the window takes run the whole chain through the real
// programs: the largest rate (the fate model takes an application of up to
// 99999 g/ha, so 99.999 kg/ha is listed as 99999.0000 g/ha) and the most
// applications (20, of which the runoff model takes 8), a day apart.
TEST_F(ChainGoals, TheLargestValuesTheWindowTakesRunTheWholeChain) {
  const fs::path deploy = dbs.Dir() / "deploy";
  env.settings = wbtest::DeployChainData(deploy);
  wb::Topic& ap = Pra().Application();
  for (const char* name : {"AR", "N"}) {
    const wb::VariableValue* v = ap.Find(name);
    ASSERT_TRUE(v) << name;
    ap.SetValue(name, v->Var().RangeMax);
  }
  ASSERT_DOUBLE_EQ(ap.GetValue("AR"), 99.999);
  ASSERT_DOUBLE_EQ(ap.GetValue("N"), 20.0);
  ap.SetValue("I", 1.0);
  Pra().RunModels = true;
  SetChain({});
  wb::CalcResult r;
  wb::CalcAquaticRisk(Pra(), r, env);
  Pra().RunModels = false;
  EXPECT_TRUE(Aq().Messages().empty()) << Aq().Messages().front();
  EXPECT_EQ(host.started, 10);
  ASSERT_EQ(Pra().PRZMDRESKAcalcResults.size(), 3u);
  for (const auto& slot : Pra().PRZMDRESKAcalcResults) {
    EXPECT_GT(slot[0], 0.0);
    EXPECT_GT(slot[1], 0.0);
  }
  const std::string p2q = testsupport::ReadText(deploy / "PRZM/373/POTATOES/1/postproc.p2q");
  EXPECT_NE(p2q.find("\n#  264\n"), std::string::npos);  // 8 applications in each of 33 years
  EXPECT_NE(p2q.find("#  264            08-Jun-1935-09:00     99999.0000"), std::string::npos);
  EXPECT_TRUE(fs::exists(env.settings.InputLog()));
}

// The example project through przm_standin, PRZM_vado, dreska_focus_311 and
// DRESKA_vado of this build, in a copy of the deployment data.
TEST_F(ChainGoals, ExampleProjectThroughTheRealPrograms) {
  const fs::path deploy = dbs.Dir() / "deploy";
  env.settings = wbtest::DeployChainData(deploy);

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
  // The concentrations the chain reports (lines 11 and 6 of the summaries,
  // four significant digits): aquatic ecosystem, drinking water (ug/L).
  const double pecAq[3] = {11.78, 3.805, 3.329};
  const double pecSw[3] = {18.31, 6.522, 3.807};
  for (std::size_t s = 0; s < 3; ++s) {
    const int n = wb::kSwGrids[s];
    EXPECT_DOUBLE_EQ(first[s][0], pecAq[s]) << n;
    EXPECT_DOUBLE_EQ(first[s][1], pecSw[s]) << n;
    EXPECT_DOUBLE_EQ(Aq().GetValue(wb::ScenarioVariableName("PEC_AQ", n)), pecAq[s]);
    EXPECT_DOUBLE_EQ(Sw().GetValue(wb::ScenarioVariableName("PEC_SW", n)), pecSw[s]);
  }
  // By hand from the example's data. Alphazin: LEC50 fish 4.5, invertebrates
  // 49, NOEC fish 0.5, invertebrates 0.9, EC50 algae 0.02, macrophytes
  // 0.012 mg/L; safety factors 100 (acute) and 10: PNECs 45, 490, 50, 90, 2
  // and 1.2 ug/L. Ratio PEC/PNEC, for 191: 11.78/45 = 0.26178, 11.78/490 =
  // 0.024041, 11.78/50 = 0.2356, 11.78/90 = 0.13089, 11.78/2 = 5.89,
  // 11.78/1.2 = 9.8167; for 373 and 217 the same with 3.805 and 3.329.
  const double etrAq[6][3] = {{0.26178, 0.084556, 0.073978},  {0.024041, 0.0077653, 0.0067939},
                              {0.2356, 0.0761, 0.06658},       {0.13089, 0.042278, 0.036989},
                              {5.89, 1.9025, 1.6645},          {9.8167, 3.1708, 2.7742}};
  const double pnec[6] = {45, 490, 50, 90, 2, 1.2};
  for (int k = 0; k < 6; ++k) {
    const auto& sub = aq.AssessmentResults[static_cast<std::size_t>(k / 2)].SubResults[static_cast<std::size_t>(k % 2)];
    EXPECT_DOUBLE_EQ(sub.PNEC, pnec[k]) << sub.Name;
    for (std::size_t s = 0; s < 3; ++s) EXPECT_NEAR(sub.ETR[s][0], etrAq[k][s], 5e-5 * etrAq[k][s]) << sub.Name << s;
  }
  // Acute ratios all below 1: "No Risk"; algae 5.89 (thresholds 1 and 100)
  // and macrophytes 9.8167 (1 and 10): "Possible Risk".
  EXPECT_EQ(aq.RiskClass1, 1);
  EXPECT_EQ(aq.RiskClass2, 2);
  // Drinking water: 2 L a day for 60 kg, DI = PEC x 2 / (60 x 1000) mg/kg bw/d:
  // 18.31/30000 = 6.1033e-4, 6.522/30000 = 2.174e-4, 3.807/30000 = 1.269e-4.
  // Acute ratio to the ARfD 0.1; chronic to the accepted intake P x ADI =
  // 0.1 x 0.005 = 5e-4 mg/kg bw/d: 1.2207, 0.4348, 0.2538.
  const double di[3] = {6.1033e-4, 2.174e-4, 1.269e-4};
  const double etrChronic[3] = {1.2207, 0.4348, 0.2538};
  const auto& acute = sw.AssessmentResults[0].SubResults[0];
  const auto& chronic = sw.AssessmentResults[1].SubResults[0];
  EXPECT_DOUBLE_EQ(chronic.PNEC, 5e-4);
  for (std::size_t s = 0; s < 3; ++s) {
    EXPECT_NEAR(acute.PEC[s][0], di[s], 5e-5 * di[s]) << s;
    EXPECT_NEAR(chronic.PEC[s][0], di[s], 5e-5 * di[s]) << s;
    EXPECT_NEAR(acute.ETR[s][0], di[s] / 0.1, 5e-5 * di[s] / 0.1) << s;
    EXPECT_NEAR(chronic.ETR[s][0], etrChronic[s], 5e-5 * etrChronic[s]) << s;
  }
  // Acute far below 1: "No Risk"; chronic 1.2207 above 1 for 191: "Risk".
  EXPECT_EQ(sw.RiskClass1, 1);
  EXPECT_EQ(sw.RiskClass2, 3);

  // The runoff losses over the 33 seasons: three sprays of 0.5 kg/ha a year
  // are 150 mg/m2 a season. Field studies report seasonal losses mostly
  // below 0.5 % of the applied mass; heavy rain soon after a spray gives a
  // few seasons above.
  for (int n : wb::kSwGrids) {
    const fs::path zts = deploy / "PRZM" / std::to_string(n) / "POTATOES/1" / (std::to_string(n) + "-POT-1.ZTS");
    std::ifstream in(zts);
    std::map<int, double> lost;  // per season, mg/m2
    for (std::string line; std::getline(in, line);) {
      std::istringstream w(line);
      std::string tag;
      long day = 0;
      int year = 0, month = 0, dom = 0;
      double q = 0, soil = 0, p = 0, inf = 0, runoff = 0, erosion = 0;
      if (!(w >> tag >> day >> year >> month >> dom >> q >> soil >> p >> inf >> runoff >> erosion) || tag != "ZTS")
        continue;
      lost[year] += runoff + erosion;
    }
    double total = 0.0;
    int above = 0, seasons = 0;
    for (const auto& [year, mass] : lost) {
      if (year < 1903 || year > 1935) continue;
      ++seasons;
      total += mass;
      if (mass > 0.005 * 150.0) ++above;
    }
    EXPECT_EQ(seasons, 33) << n;
    EXPECT_LT(total, 0.005 * 33 * 150.0) << n;
    EXPECT_LE(above, 33 / 4) << n;  // at least three seasons in four below 0.5 %
  }
  EXPECT_TRUE(fs::exists(env.settings.InputLog()));

  // A second calculation with the same inputs reads the stored results.
  host.started = 0;
  Pra().PRZMDRESKAcalcResults.clear();
  Pra().GetAssessment(TopicType::AQ)->Calculate();
  EXPECT_EQ(host.started, 0);
  EXPECT_EQ(Pra().PRZMDRESKAcalcResults, first);
}

}  // namespace
