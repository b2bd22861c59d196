/*
 * Tests how a project reports whether each goal has its inputs, which goals a scope text admits,
 * when and in what order Calculate runs the goals' calculations, and how topics and assessments
 * are looked up by type. LoadedProject fills the project from the fixture's seeded items through
 * the first query set. Completeness builds a small variable list by hand, so that each count can
 * be traced input by input. CalculateOrder swaps every goal's calculation for a recorder that logs
 * its run. Each test loads or sets values before it calls GetInputData, since the checks follow
 * the current values.
 */
#include "tests/workbench/domain/variable_list_builder.h"
#include "tests/workbench/wb_fixture.h"
#include "tests/support/case_name.h"

namespace {

using wb::kMissing;
using wb::TopicType;
using wb::VariableTopic;
using wb::VariableType;
using wbtest::AddDefs;
using wbtest::WorkbenchFixture;

// The current project loaded with the items of the first query set.
class LoadedProject : public WorkbenchFixture {
 protected:
  // Moves the first-set query of the type to the row with this id and loads that row into the
  // project's topic. The ASSERT ends the helper if the id is absent. The item id is recorded only
  // for types that IsItemTopic accepts.
  void Load(TopicType t, int id) {
    wb::ItemQuery& q = *dm->FirstSetQuery(t);
    ASSERT_TRUE(q.Locate("id", id)) << wb::ToInt(t) << " " << id;
    Pra().GetTopic(t)->LoadFromDataset(q);
    if (wb::IsItemTopic(t)) Pra().SetItemId(t, id);
  }
  void LoadAll(int pesticide, int crop, int application) {
    Load(TopicType::PE, pesticide);
    Load(TopicType::CR, crop);
    Load(TopicType::AP, application);
    // The goal types are reached by casting the integers 4 to 14, so this loop follows the enum's
    // numbering; each goal is loaded with its item 1.
    for (int t = 4; t <= 14; ++t) Load(static_cast<TopicType>(t), 1);
  }
};

TEST_F(LoadedProject, CompletenessOfEveryGoalWithACompletePesticide) {
  LoadAll(2, 1, 2);  // Alphazin on potatoes, three sprays
  for (int t = 4; t <= 14; ++t) {
    const auto goal = static_cast<TopicType>(t);
    const wb::InputDataRec in = Pra().GetInputData(goal);
    // Alphazin lacks only the optional 2nd-tier arthropod endpoint.
    EXPECT_EQ(in.State, goal == TopicType::NT ? 2 : 1) << wb::AssessmentType2Abbrev(goal);
    EXPECT_EQ(in.Scenario.Defined, in.Scenario.Relevant) << wb::AssessmentType2Abbrev(goal);
  }
  // State 2 with one optional input missing and an empty Missing text: an optional gap lowers the
  // state without being listed.
  const wb::InputDataRec nt = Pra().GetInputData(TopicType::NT);
  EXPECT_EQ(nt.Pesticide.State, 2);
  EXPECT_EQ(nt.Pesticide.OptionalMissing, 1);
  EXPECT_EQ(nt.Pesticide.Missing, "");
  // The aquatic goal counts the crop, the five application inputs it needs and
  // KOM and KOC as members of one group.
  const wb::InputDataRec aq = Pra().GetInputData(TopicType::AQ);
  EXPECT_EQ(aq.Crop.Relevant, 1);
  EXPECT_EQ(aq.Application.Relevant, 5);
  EXPECT_EQ(aq.Pesticide.Defined, aq.Pesticide.Relevant);
  // The dietary goal has no scenario inputs that count.
  EXPECT_EQ(Pra().GetInputData(TopicType::DI).Scenario.Relevant, 0);
}

TEST_F(LoadedProject, MissingInputsAreListedAndNoCropIsNotACrop) {
  LoadAll(5, 999, 1);  // the incomplete pesticide, no crop
  const wb::InputDataRec te = Pra().GetInputData(TopicType::TE);
  EXPECT_EQ(te.State, 0);
  // Missing inputs are joined by ", " into one text.
  EXPECT_EQ(te.Pesticide.Missing, "LC50 earthworm, NOEC earthworm");
  const wb::InputDataRec be = Pra().GetInputData(TopicType::BE);
  EXPECT_EQ(be.Crop.Missing, "Crop");
  EXPECT_EQ(be.Crop.State, 0);
  // KOM is empty but KOC, of the same choice group, holds a value. Inputs
  // are named by their labels, as the pages show them.
  const wb::InputDataRec aq = Pra().GetInputData(TopicType::AQ);
  EXPECT_EQ(aq.Pesticide.Missing.find("Kom"), std::string::npos);
  EXPECT_NE(aq.Pesticide.Missing.find("LC50 fish"), std::string::npos);
  // Only labels are listed, so the name LEC50_F must not appear.
  EXPECT_EQ(aq.Pesticide.Missing.find("LEC50_F"), std::string::npos);
  // Groundwater needs KOM, which is alone there.
  EXPECT_NE(Pra().GetInputData(TopicType::GW).Pesticide.Missing.find("Kom"), std::string::npos);
}

// The hand-built list for the aquatic goal has required KOC and KOM, optional OPT, choice group 3
// with G1 and G2, an intermediate, a crop id of type INPHID, an optional crop input and one
// scenario input.
class Completeness : public ::testing::Test {
 protected:
  // G2 is the only counting input left unset, so it is defined only through G1, its partner in
  // group 3.
  Completeness() {
    AddDefs(list, {{.name = "KOC", .goals = {TopicType::AQ}},
                   {.name = "KOM", .goals = {TopicType::AQ}},
                   {.name = "OPT", .goals = {TopicType::AQ}, .option = 1},
                   {.name = "G1", .goals = {TopicType::AQ}, .choice = 3},
                   {.name = "G2", .goals = {TopicType::AQ}, .choice = 3},
                   {.name = "ADI_CALC", .type = VariableType::INTER, .goals = {TopicType::AQ}},
                   {.name = "ID", .topic = VariableTopic::CR, .type = VariableType::INPHID,
                    .goals = {TopicType::AQ}},
                   {.name = "CROP_OPT", .topic = VariableTopic::CR, .goals = {TopicType::AQ},
                    .option = 1},
                   {.name = "SF", .topic = VariableTopic::SC, .goals = {TopicType::AQ}}});
    pra = std::make_unique<wb::Project>(list);
    pe = &pra->Pesticide();
    for (const char* n : {"KOC", "KOM", "OPT", "G1"}) pe->SetValue(n, 1);
    pra->Crop().SetValue("ID", 3);
    pra->Crop().SetValue("CROP_OPT", 1);
    pra->GetAssessment(TopicType::AQ)->Scenario().SetValue("SF", 1);
  }
  wb::InputDataRec State() { return pra->GetInputData(TopicType::AQ); }
  wb::VariableList list;
  std::unique_ptr<wb::Project> pra;
  wb::Topic* pe;
};

TEST_F(Completeness, CountsRequiredOptionalAndChoiceGroupInputs) {
  wb::InputDataRec in = State();
  EXPECT_EQ(in.State, 1);
  // The five relevant inputs are KOC, KOM, OPT, G1 and G2.
  EXPECT_EQ(in.Pesticide.Relevant, 5);  // the intermediate does not count
  EXPECT_EQ(in.Pesticide.Defined, 5);   // G2 through its group

  // KOC and KOM share no choice group here, so clearing both lists both.
  pe->SetValue("KOC", kMissing);
  pe->SetValue("KOM", kMissing);
  in = State();
  EXPECT_EQ(in.State, 0);
  EXPECT_EQ(in.Pesticide.Missing, "KOC, KOM");

  pe->SetValue("KOC", 1);
  pe->SetValue("KOM", 1);
  pe->SetValue("OPT", kMissing);
  in = State();
  EXPECT_EQ(in.Pesticide.State, 2);
  EXPECT_EQ(in.State, 2);  // an optional pesticide input only lowers the state

  pe->SetValue("OPT", 1);
  pra->Crop().SetValue("CROP_OPT", kMissing);
  in = State();
  EXPECT_EQ(in.Crop.State, 2);
  EXPECT_EQ(in.State, 0);  // an optional crop input makes the goal incomplete

  pra->Crop().SetValue("CROP_OPT", 1);
  // The crop id 999 means no crop, so the crop's id input is listed as ID.
  pra->Crop().SetValue("ID", 999);
  in = State();
  EXPECT_EQ(in.Crop.Missing, "ID");
  EXPECT_EQ(in.State, 0);

  pra->Crop().SetValue("ID", 3);
  // With G1 cleared as well, no member of group 3 holds a value, and both members are listed.
  pe->SetValue("G1", kMissing);
  EXPECT_EQ(State().Pesticide.Missing, "G1, G2");
}

struct ScopeCase {
  const char* scope;
  const char* goal;
  bool admitted;
};
// Quotes the scope so that empty or space-padded scopes stay visible in failure output.
void PrintTo(const ScopeCase& c, std::ostream* os) {
  *os << "'" << c.scope << "' " << c.goal;
}
class Scope : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(Scope, ScopeAdmitsGoalsByWholeNames) {
  wb::VariableList list;
  wb::Project pra(list);
  pra.SetScope(GetParam().scope);
  EXPECT_EQ(pra.InScope(GetParam().goal), GetParam().admitted);
}

// An empty scope or "*" admits every goal. A leading comma or "+" starts a list of admitted goals,
// and "-" after "*" excludes one. A bare name such as "TE" admits nothing. Names match whole and
// by case, so "NTTP" does not admit NT and ",aq" does not admit AQ. Spaces around names are
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, Scope,
    ::testing::Values(ScopeCase{"", "AQ", true}, ScopeCase{"*", "BIRD", true},
                      ScopeCase{",AQ,SW,GW", "SW", true}, ScopeCase{",AQ,SW,GW", "TE", false},
                      ScopeCase{"*,-BIRD", "BIRD", false}, ScopeCase{"*,-BIRD", "BE", true},
                      ScopeCase{"+TE", "TE", true}, ScopeCase{"+TE", "AQ", false},
                      ScopeCase{"TE", "TE", false}, ScopeCase{",NTTP", "NTTP", true},
                      ScopeCase{",NTTP", "NT", false}, ScopeCase{"*,-NTTP", "NT", true},
                      ScopeCase{"*,-NTTP", "NTTP", false}, ScopeCase{", OI , WIO", "WIO", true},
                      ScopeCase{"*,-WIO", "WIO", false}, ScopeCase{",aq", "AQ", false}),
    [](const auto& info) {
      // The goal is appended so that cases sharing a scope get distinct names.
      return testsupport::CaseName(info.param.scope) + "_" + info.param.goal;
    });

class CalculateOrder : public WorkbenchFixture {
 protected:
  void SetUp() override {
    WorkbenchFixture::SetUp();
    // Each goal type from 4 to 14 gets a recorder in the table indexed by type. It logs the
    // abbreviation and whether the chain results were empty at that moment, and it sets the
    // result's name and a risk class of 2, so tests can see which results came from a run.
    for (int t = 4; t <= 14; ++t)
      calcs[static_cast<std::size_t>(t)] = [this, t](wb::Project& p, wb::CalcResult& r) {
        order.push_back(wb::AssessmentType2Abbrev(static_cast<TopicType>(t)));
        chain_empty_at.push_back(p.PRZMDRESKAcalcResults.empty());
        r.AssessmentName = order.back();
        r.RiskClass1 = 2;
      };
    // Only the calculations table of the manager's services is replaced. It is held by pointer, so
    // calcs must outlive every project built from these services.
    services = manager->Services();
    services.calculations = &calcs;
  }
  wb::GoalCalculations calcs;
  wb::ProjectServices services;
  std::vector<std::string> order;
  std::vector<bool> chain_empty_at;
};

TEST_F(CalculateOrder, ForcedCalculationRunsEveryGoalInItsOrder) {
  wb::Project pra(manager->GetService()->Variables(), services);
  // The chain results are seeded so the test can see where Calculate clears them.
  pra.PRZMDRESKAcalcResults = {{1, 2}, {3, 4}, {5, 6}};
  pra.Calculate(true);
  // The run order differs from creation order: AQ was created first but runs after GW.
  EXPECT_EQ(order, (std::vector<std::string>{"BIRD", "BE", "NT", "TE", "NTTP", "OI", "WIO", "GW",
                                             "AQ", "SW"}));  // dietary has no calculation
  // Indexes 7 and 8 are GW and AQ in the order above, so the chain is cleared between those two
  // goals.
  EXPECT_FALSE(chain_empty_at[7]);  // GW still saw the old chain results
  EXPECT_TRUE(chain_empty_at[8]);   // cleared before AQ
  EXPECT_EQ(pra.GetAssessment(TopicType::SW)->LastResult.AssessmentName, "SW");
  // DI never ran, so its result keeps an empty name.
  EXPECT_EQ(pra.GetAssessment(TopicType::DI)->LastResult.AssessmentName, "");
}

TEST_F(CalculateOrder, IncompleteGoalsClearTheirOutputsUnlessForced) {
  wb::Project pra(manager->GetService()->Variables(), services);
  wb::Topic& te = pra.GetAssessment(TopicType::TE)->Scenario();
  te.SetValue("ETR_SOIL_A", 3.0);
  te.SetValue("DFIELD", 0.1);
  pra.GetAssessment(TopicType::TE)->LastResult.AssessmentName = "earlier";
  // Without force, no goal runs. ETR_SOIL_A is cleared while DFIELD keeps 0.1, and LastResult is
  // left untouched.
  pra.Calculate(false);
  EXPECT_TRUE(order.empty());  // every goal lacks inputs
  EXPECT_TRUE(te.IsUndefined("ETR_SOIL_A"));
  EXPECT_EQ(te.GetValue("DFIELD"), 0.1);
  EXPECT_EQ(pra.GetAssessment(TopicType::TE)->LastResult.AssessmentName, "earlier");
}

TEST_F(CalculateOrder, GoalWithoutCountingInputsIsComplete) {
  wb::VariableList list;
  AddDefs(list, {{.name = "ETR", .topic = VariableTopic::SC, .type = VariableType::OUTPUT,
                  .goals = {TopicType::GW}}});
  // The only variable is a GW output, so no goal has counting inputs. Each one counts as complete,
  // and all ten calculations run even without force.
  wb::Project pra(list, services);
  pra.Calculate(false);
  EXPECT_EQ(order.size(), 10u);
}

TEST_F(CalculateOrder, SwitchAndScopeDecideWhetherAGoalRuns) {
  // GW is switched off in the services before the project is built, and the scope excludes BIRD;
  // even a forced run skips both.
  services.switches.Set(TopicType::GW, false);
  wb::Project pra(manager->GetService()->Variables(), services);
  pra.SetScope("*,-BIRD");
  pra.Calculate(true);
  EXPECT_EQ(std::count(order.begin(), order.end(), "GW"), 0);
  EXPECT_EQ(std::count(order.begin(), order.end(), "BIRD"), 0);
  // The switched-off goal's result holds zero risk classes and no results, while a goal that ran
  // carries the recorder's class 2.
  const wb::CalcResult& gw = pra.GetAssessment(TopicType::GW)->LastResult;
  EXPECT_EQ(gw.RiskClass1, 0);
  EXPECT_EQ(gw.RiskClass2, 0);
  EXPECT_TRUE(gw.AssessmentResults.empty());
  EXPECT_EQ(pra.GetAssessment(TopicType::AQ)->LastResult.RiskClass1, 2);
}

TEST_F(WorkbenchFixture, TopicAndAssessmentOfAType) {
  EXPECT_EQ(Pra().GetTopic(TopicType::CR), &Pra().Crop());
  EXPECT_EQ(Pra().GetTopic(TopicType::SW), &Pra().GetAssessment(TopicType::SW)->Scenario());
  EXPECT_TRUE(dialogs.shown.empty());
  // A failing lookup returns null and reports through the dialogs, one text per call; the two
  // lookups above left no text.
  EXPECT_EQ(Pra().GetTopic(TopicType::None), nullptr);
  EXPECT_EQ(Pra().GetAssessment(TopicType::PE), nullptr);
  EXPECT_EQ(dialogs.Texts(),
            (std::vector<std::string>{
                "error: function TPRA.GetTopic(TopicType : TTopicType): TAssessment;",
                "error: Can not get Assessment for this TopicType: function "
                "TPRA.GetAssessment(TopicType : TTopicType): TAssessment;"}));
  // Creation order of the assessments and the value lists of a goal.
  std::vector<TopicType> types;
  // Assessments are created with AQ first and DI last.
  for (const auto& a : Pra().Assessments()) types.push_back(a->Type());
  EXPECT_EQ(types, (std::vector<TopicType>{TopicType::AQ, TopicType::BIRD, TopicType::BE,
                                           TopicType::NT, TopicType::TE, TopicType::NTTP,
                                           TopicType::OI, TopicType::WIO, TopicType::GW,
                                           TopicType::SW, TopicType::DI}));
  const wb::Assessment& oi = *Pra().GetAssessment(TopicType::OI);
  EXPECT_EQ(oi.PesticideCount(), 1);  // AOEL
  EXPECT_EQ(oi.PesticideValues()[0]->Var().Name, "AOEL");
  EXPECT_EQ(oi.CropCount(), 0);
  EXPECT_EQ(wb::Project::ItemIdIndex(TopicType::BIRD), 14);
  EXPECT_EQ(wb::Project::ItemNameIndex(TopicType::SW), 14);
}

}  // namespace
