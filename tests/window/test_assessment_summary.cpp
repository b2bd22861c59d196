// The assessment summary panels on the shipped example project: completeness
// marks and their hints, risk classes and the results button, forcing an
// incomplete goal, inactive panels, and the Calculate button that runs the
// model chain through the real programs of this build on a worker thread.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <array>
#include <filesystem>
#include <vector>
#include <string>

#include "tests/workbench/chain_deployment.h"
#include "tests/window/project_fixture.h"
#include "workbench/calc/aquatic_chain.h"
#include "workbench/domain/project_selection.h"
#include "workbench/ui/results/assessment_summary.h"
#include "workbench/ui/results/model_run.h"

namespace {

namespace fs = std::filesystem;
using wb::TopicType;
using wb::ui::AssessmentSummary;

class SummaryTest : public wintest::ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 1));
    manager->SetScopeFromCrop();
  }
  AssessmentSummary* Panel(TopicType t) {
    auto* p = new AssessmentSummary(*manager, Services(), t, &host);
    p->setObjectName(QString("frameAssessment") + wb::AssessmentType2Abbrev(t).c_str());
    return p;
  }
  static int Image(AssessmentSummary* p, const char* name) {
    return AssessmentSummary::ImageIndex(p->findChild<QWidget*>(name));
  }
  static QString Hint(AssessmentSummary* p, const char* name) { return p->findChild<QWidget*>(name)->toolTip(); }
  // Selects another pesticide into the current project.
  void SelectPesticide(int id) { Pra().Pesticide().LoadFromDataset(Row(TopicType::PE, id)); }
  // The chain's data copied for this test; the programs of this build.
  void DeployChain() {
    calculations->SetChainSettings(wbtest::DeployChainData(dbs.Dir() / "deploy"));
  }
  // The aquatic goal's panel, its Calculate running `run`.
  AssessmentSummary* AquaticPanel(wb::ui::ModelRun& run) {
    AssessmentSummary* aq = Panel(TopicType::AQ);
    aq->SetModelRun(&run);
    aq->UpdateSummary();
    return aq;
  }
  // Clicks the panel's Calculate; true once the run has ended.
  static bool Calculate(AssessmentSummary* panel, wb::ui::ModelRun& run) {
    QSignalSpy done(&run, &wb::ui::ModelRun::finished);
    QTest::mouseClick(panel->findChild<QPushButton*>("btnCalcAQSW"), Qt::LeftButton);
    return done.wait(300000);
  }

  QWidget host;
};

TEST_F(SummaryTest, CompleteTerrestrialGoalShowsItsClassesAndResults) {
  AssessmentSummary* te = Panel(TopicType::TE);
  Pra().Calculate(false);
  te->UpdateSummary();
  // By hand: three sprays of 0.5 kg/ha, 14 days apart, into the top 0.05 m
  // of a soil of 1500 kg/m3 give 0.66667 mg/kg each; with Alphazin's soil
  // half-life of 60 d the factor of three applications is
  // (1 - exp(-3 x 14 k)) / (1 - exp(-14 k)) = 2.5743, so 1.7162 mg/kg.
  // Acute: LC50 78 / 10 = 7.8, ratio 0.22003; chronic: NOEC 10 / 5 = 2,
  // ratio 0.85810. Both below 1: "No Risk".
  const wb::CalcResult& r = Pra().GetAssessment(TopicType::TE)->LastResult;
  EXPECT_NEAR(r.AssessmentResults[0].SubResults[0].PEC[0][0], 1.7162, 5e-5);
  EXPECT_NEAR(r.AssessmentResults[0].SubResults[0].ETR[0][0], 0.22003, 5e-6);
  EXPECT_NEAR(r.AssessmentResults[1].SubResults[0].ETR[0][0], 0.85810, 5e-6);
  EXPECT_EQ(te->InputData().State, 1);
  EXPECT_EQ(Image(te, "chkPE"), 2);
  EXPECT_EQ(Image(te, "chkSC"), 2);
  EXPECT_EQ(Image(te, "btnAssess1"), 1);
  EXPECT_EQ(Image(te, "btnAssess2"), 1);
  EXPECT_EQ(Hint(te, "btnAssess1"), "No Risk");
  EXPECT_EQ(Hint(te, "chkCR"), "OK!");
  EXPECT_TRUE(Hint(te, "chkPE").startsWith("Pesticide: "));
  EXPECT_TRUE(Hint(te, "chkPE").endsWith("complete ()\n\rClick for details"));
  EXPECT_EQ(te->findChild<QLabel*>("lblRiskAnalysis1")->text(), "Acute Risk");
  EXPECT_TRUE(te->findChild<QToolButton*>("btnResults")->isEnabled());
  EXPECT_EQ(Image(te, "btnResults"), 7);
  EXPECT_TRUE(te->findChild<QPushButton*>("btnCalcAQSW")->isHidden());
}

TEST_F(SummaryTest, IncompleteGoalShowsWhatIsMissingAndIsCalculatedOnlyWhenForced) {
  SelectPesticide(5);  // "Deltaprop (incomplete)"
  AssessmentSummary* te = Panel(TopicType::TE);
  Pra().Calculate(false);
  te->UpdateSummary();
  EXPECT_EQ(te->InputData().State, 0);
  EXPECT_EQ(Image(te, "chkPE"), 1);
  // Of the four terrestrial pesticide inputs the soil half-life is given and
  // its temperature comes from the default; both endpoints are missing.
  EXPECT_EQ(Hint(te, "chkPE"), "Pesticide: 2 out of 4 complete (LC50 earthworm, NOEC earthworm)\n\rClick for details");
  EXPECT_EQ(Image(te, "btnAssess1"), 0);
  EXPECT_EQ(Hint(te, "btnAssess1"), "undefined");
  EXPECT_FALSE(te->findChild<QToolButton*>("btnResults")->isEnabled());
  EXPECT_EQ(Image(te, "btnResults"), 8);

  // Forced: the goal is calculated with what there is; the results stay shut.
  QTest::mouseClick(te->findChild<QCheckBox*>("chkForceCalc"), Qt::LeftButton);
  const wb::CalcResult& r = Pra().GetAssessment(TopicType::TE)->LastResult;
  EXPECT_EQ(Image(te, "btnAssess1"), r.RiskClass1);
  EXPECT_FALSE(te->findChild<QToolButton*>("btnResults")->isEnabled());
}

// Results open for a goal whose inputs are complete once it has a class:
// a second class of 255 (a goal with one class, such as the plants) is
// none, so class 0 beside it leaves Results shut.
struct ClassesCase {
  TopicType goal;
  std::uint8_t class1;
  std::uint8_t class2;
  bool results;
};
void PrintTo(const ClassesCase& c, std::ostream* os) {
  *os << wb::AssessmentType2Abbrev(c.goal) << " " << int(c.class1) << "/" << int(c.class2);
}
class ResultsByClasses : public SummaryTest, public ::testing::WithParamInterface<ClassesCase> {};

TEST_P(ResultsByClasses, OpenOnlyForAClassOfRisk) {
  const ClassesCase& c = GetParam();
  AssessmentSummary* p = Panel(c.goal);
  Pra().Calculate(false);
  wb::CalcResult& last = Pra().GetAssessment(c.goal)->LastResult;
  last.RiskClass1 = c.class1;
  last.RiskClass2 = c.class2;
  p->UpdateSummary();
  ASSERT_NE(p->InputData().State, 0);
  EXPECT_EQ(p->findChild<QToolButton*>("btnResults")->isEnabled(), c.results);
  EXPECT_EQ(Image(p, "btnResults"), c.results ? 7 : 8);
}

INSTANTIATE_TEST_SUITE_P(Classes, ResultsByClasses,
                         ::testing::Values(ClassesCase{TopicType::NTTP, 0, 255, false},
                                           ClassesCase{TopicType::NTTP, 1, 255, true},
                                           ClassesCase{TopicType::TE, 0, 0, false},
                                           ClassesCase{TopicType::TE, 0, 2, true}),
                         [](const auto& i) {
                           return wb::AssessmentType2Abbrev(i.param.goal) + "_" + std::to_string(i.param.class1) +
                                  "_" + std::to_string(i.param.class2);
                         });

TEST_F(SummaryTest, GoalsWithOneClassNeverShowTheSecond) {
  for (TopicType t : {TopicType::GW, TopicType::OI, TopicType::WIO, TopicType::NTTP, TopicType::DI}) {
    AssessmentSummary* p = Panel(t);
    p->UpdateSummary();
    EXPECT_TRUE(p->findChild<QWidget*>("btnAssess2")->isHidden()) << wb::AssessmentType2Abbrev(t);
  }
  EXPECT_EQ(Panel(TopicType::BE)->findChild<QLabel*>("lblRiskAnalysis2")->text(), "Off crop");
}

TEST_F(SummaryTest, InactivePanelIgnoresUpdatesAndShowsNoImages) {
  AssessmentSummary* te = Panel(TopicType::TE);
  te->SetActive(false);
  Pra().Calculate(false);
  te->UpdateSummary();
  for (const char* n : {"chkPE", "chkCR", "chkAP", "chkSC", "btnAssess1", "btnAssess2"}) EXPECT_EQ(Image(te, n), -1) << n;
  EXPECT_TRUE(te->findChild<QWidget*>("btnResults")->isHidden());
  te->SetActive(true);
  for (const char* n : {"chkPE", "chkCR", "chkAP", "chkSC", "btnAssess1", "btnAssess2"}) EXPECT_EQ(Image(te, n), 0) << n;
}

TEST_F(SummaryTest, MarksOpenTheirTopicsPages) {
  AssessmentSummary* te = Panel(TopicType::TE);
  std::vector<TopicType> shown;
  te->SetHost({[&](TopicType t) { shown.push_back(t); }, {}, {}});
  te->UpdateSummary();
  for (const char* n : {"chkPE", "chkCR", "chkAP", "chkSC"})
    QTest::mouseClick(te->findChild<QToolButton*>(n), Qt::LeftButton);
  EXPECT_EQ(shown, (std::vector<TopicType>{TopicType::PE, TopicType::AP, TopicType::TE}));
}

// Calculate on the aquatic panel: the chain's programs run on a worker
// thread while the window is disabled; both chain goals are refreshed.
TEST_F(SummaryTest, CalculateRunsTheModelChainOffTheWindowsThread) {
  DeployChain();
  QWidget rest(&host);
  wb::ui::ModelRun run(*manager, *calculations, Services());
  run.SetBlocked({&rest});
  AssessmentSummary* aq = Panel(TopicType::AQ);
  AssessmentSummary* sw = Panel(TopicType::SW);
  aq->SetModelRun(&run);
  sw->SetModelRun(&run);
  Pra().Calculate(false);
  aq->UpdateSummary();
  sw->UpdateSummary();
  auto* calc = aq->findChild<QPushButton*>("btnCalcAQSW");
  ASSERT_FALSE(calc->isHidden());

  QSignalSpy progress(&run, &wb::ui::ModelRun::progress);
  QSignalSpy done(&run, &wb::ui::ModelRun::finished);
  QTest::mouseClick(calc, Qt::LeftButton);
  EXPECT_TRUE(run.Running());
  EXPECT_FALSE(rest.isEnabled());
  ASSERT_TRUE(done.wait(300000));
  EXPECT_FALSE(run.Running());
  EXPECT_TRUE(rest.isEnabled());
  EXPECT_FALSE(Pra().RunModels);
  EXPECT_TRUE(ui.dialogs.shown.empty()) << ui.dialogs.shown.front().text;

  bool finishedScenario = false;
  for (const auto& args : progress) finishedScenario |= args.at(0).toString() == " - Finished scenario 217";
  EXPECT_TRUE(finishedScenario);
  // The concentrations of the example's summary files (ug/L; aquatic,
  // drinking water) and the classes worked from them by hand: aquatic
  // ratios all below 1 but algae 5.89 and macrophytes 9.82 ("No Risk",
  // "Possible Risk"); drinking water 18.31 x 2 / 60000 = 6.1e-4 mg/kg bw/d
  // against the ARfD 0.1 and the accepted intake 5e-4 ("No Risk", "Risk").
  const std::vector<std::array<double, 2>> expected{{11.78, 18.31}, {3.805, 6.522}, {3.329, 3.807}};
  ASSERT_EQ(Pra().PRZMDRESKAcalcResults.size(), 3u);
  for (std::size_t s = 0; s < 3; ++s) {
    EXPECT_DOUBLE_EQ(Pra().PRZMDRESKAcalcResults[s][0], expected[s][0]) << s;
    EXPECT_DOUBLE_EQ(Pra().PRZMDRESKAcalcResults[s][1], expected[s][1]) << s;
  }
  EXPECT_EQ(Image(aq, "btnAssess1"), 1);
  EXPECT_EQ(Image(aq, "btnAssess2"), 2);
  EXPECT_EQ(Image(sw, "btnAssess1"), 1);
  EXPECT_EQ(Image(sw, "btnAssess2"), 3);
  EXPECT_TRUE(aq->findChild<QToolButton*>("btnResults")->isEnabled());
}

constexpr const char* kCap =
    "Maximum value for N (number of applications) in Aquatic protection goal is 8 because of use of PRZM "
    "model.\nN will be set to 8.";

// A scheme of more applications than the chain takes: the chain runs with
// 8 and gives every result, so its end is one warning that says so and
// names the cap, not an error box of missing results. The cap is a note of
// that run: the next run, of 3 applications, ends without a word of it.
TEST_F(SummaryTest, CalculateWithMoreApplicationsThanTheChainTakesWarnsThatEveryResultWasGiven) {
  DeployChain();
  Pra().Application().SetValue("N", 20);
  Pra().Application().SetValue("I", 10);
  wb::ui::ModelRun run(*manager, *calculations, Services());
  AssessmentSummary* aq = AquaticPanel(run);
  ASSERT_TRUE(Calculate(aq, run));
  ASSERT_EQ(ui.dialogs.shown.size(), 1u) << ui.dialogs.shown.front().text;
  EXPECT_EQ(ui.dialogs.shown[0].kind, wb::DialogKind::Warning);
  EXPECT_EQ(ui.dialogs.shown[0].text, std::string("The calculation with model runs gave every result.\n") + kCap);
  // Every scenario has its concentrations; the run's log keeps the warning.
  ASSERT_EQ(Pra().PRZMDRESKAcalcResults.size(), 3u);
  for (const auto& slot : Pra().PRZMDRESKAcalcResults) EXPECT_GT(slot[0], 0.0);
  EXPECT_TRUE(run.Log().contains(QString("Warning: ") + kCap));
  EXPECT_EQ(Pra().GetAssessment(TopicType::AQ)->LastResult.ApplicationsComputed, 8);
  EXPECT_TRUE(Pra().GetAssessment(TopicType::SW)->LastResult.ApplicationsCapped);

  ui.dialogs.shown.clear();
  Pra().Application().SetValue("N", 3);
  ASSERT_TRUE(Calculate(aq, run));
  EXPECT_TRUE(ui.dialogs.shown.empty()) << ui.dialogs.shown.front().text;
  EXPECT_FALSE(run.Log().join("\n").contains("Maximum value for N")) << run.Log().join("\n").toStdString();
  EXPECT_EQ(Pra().GetAssessment(TopicType::AQ)->LastResult.ApplicationsComputed, 3);
  EXPECT_FALSE(Pra().GetAssessment(TopicType::AQ)->LastResult.ApplicationsCapped);
}

// A run that caps the applications and in which a scenario fails: its one
// error box names the failure and says the cap as well.
TEST_F(SummaryTest, ARunWithAFailingScenarioSaysTheCapInItsErrorBox) {
  DeployChain();
  wb::chain::ChainSettings s = calculations->ChainSettings();
  s.dreska = dbs.Dir() / "no_such_fate_model";
  calculations->SetChainSettings(s);
  Pra().Application().SetValue("N", 20);
  Pra().Application().SetValue("I", 10);
  wb::ui::ModelRun run(*manager, *calculations, Services());
  AssessmentSummary* aq = AquaticPanel(run);
  ASSERT_TRUE(Calculate(aq, run));
  ASSERT_EQ(ui.dialogs.shown.size(), 1u) << ui.dialogs.Last();
  const std::string& box = ui.dialogs.shown[0].text;
  EXPECT_EQ(ui.dialogs.shown[0].kind, wb::DialogKind::Error);
  EXPECT_EQ(box.rfind("The calculation with model runs did not give every result:\n", 0), 0u) << box;
  EXPECT_NE(box.find("(scenario 373)"), std::string::npos) << box;
  EXPECT_NE(box.find(kCap), std::string::npos) << box;
  // The runoff scenario still gave its concentrations.
  ASSERT_EQ(Pra().PRZMDRESKAcalcResults.size(), 3u);
  EXPECT_GT(Pra().PRZMDRESKAcalcResults[0][0], 0.0);
  EXPECT_EQ(Pra().PRZMDRESKAcalcResults[1][0], wb::kMissing);
}

TEST_F(SummaryTest, FailedChainProgramIsReportedAndTheWindowComesBack) {
  DeployChain();
  wb::chain::ChainSettings s = calculations->ChainSettings();
  s.przmProgram = dbs.Dir() / "no_such_runoff_model";
  calculations->SetChainSettings(s);
  QWidget rest(&host);
  wb::ui::ModelRun run(*manager, *calculations, Services());
  run.SetBlocked({&rest});
  AssessmentSummary* aq = AquaticPanel(run);
  ASSERT_TRUE(Calculate(aq, run));
  EXPECT_TRUE(ui.dialogs.Saw("Unable to run \"" + s.przmProgram.string() + "\""));
  EXPECT_TRUE(rest.isEnabled());
  EXPECT_FALSE(Pra().RunModels);
}

}  // namespace
