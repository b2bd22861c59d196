// The main window's pages and selections on the shipped databases: a journey
// from selecting the pesticide, crop, application scheme and scenarios to the
// terrestrial class and the model chain of the aquatic summary through the
// real programs of this build; an application method the crop cannot take;
// an edit on an input page reaching the current project; the display mode;
// the Variables page and the Pesticide reference list with its export.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include "tests/window/main_window_fixture.h"
#include "workbench/calc/aquatic_chain.h"
#include "workbench/data/database.h"
#include "workbench/ui/assessment_summary.h"
#include "workbench/ui/model_run.h"
#include "workbench/ui/variable_frame.h"
#include "workbench/ui/window_pages.h"
#include "workbench/ui/workbook_reader.h"

namespace {

namespace fs = std::filesystem;
using wb::TopicType;
using wb::ui::AssessmentSummary;

class PagesTest : public wintest::MainWindowFixture {
 protected:
  wb::Project& Pra() { return *context->manager->PRA(); }
  // Chooses the item of that text with the keyboard, as a user would.
  void Choose(const char* combo, const QString& text) {
    auto* box = Find<QComboBox>(combo);
    ASSERT_NE(box, nullptr) << combo;
    const int target = box->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    QTest::keyClick(box, Qt::Key_Home);
    while (box->currentIndex() < target) QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), text);
  }
  int Image(const char* panel, const char* name) {
    return AssessmentSummary::ImageIndex(Find<AssessmentSummary>(panel)->findChild<QWidget*>(name));
  }
  QString Current() { return Find<QStackedWidget>("pcMain")->currentWidget()->objectName(); }
  void DeployChain() {
    const fs::path deploy = Scratch() / "deploy";
    const fs::path data = fs::path(DRESKA_SOURCE_DIR) / "data";
    fs::create_directories(deploy);
    fs::copy(data / "PRZM", deploy / "PRZM", fs::copy_options::recursive);
    fs::copy(data / "DRESKA", deploy / "DRESKA", fs::copy_options::recursive);
    context->calculations->SetChainSettings(wb::DeploymentChainSettings(deploy, DRESKA_BINARY_DIR));
    ::chmod(context->calculations->ChainSettings().KeyFile().c_str(), 0600);
  }
  // The example project's items, chosen one by one.
  void ChooseExample() {
    Choose("lkpAI", "Alphazin");
    Choose("lkpCrop", "Potatoes");
    Choose("lkpAP", "Three sprays of 0.5 kg/ha");
    for (const char* c : {"lkpAQ", "lkpTE", "lkpBE", "lkpNT", "lkpBIRD", "lkpNTTP", "lkpOI", "lkpWIO", "lkpGW", "lkpSW"})
      Choose(c, "Default");
  }
};

TEST_F(PagesTest, JourneyFromTheSelectionToTheModelChain) {
  StartOnCopies("AdvancedMode=1\n");
  EXPECT_EQ(Current(), "tsHome");
  Choose("lkpAI", "Deltaprop (incomplete)");
  EXPECT_EQ(Image("frameAssessmentTERR", "chkPE"), 1);  // its terrestrial endpoints are missing
  ChooseExample();
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 2);
  EXPECT_EQ(Pra().ItemId(TopicType::AP), 2);
  EXPECT_EQ(Pra().Pesticide().Name, "Alphazin");
  EXPECT_TRUE(context->manager->Modified);
  EXPECT_FALSE(Find<QLabel>("lblInvalidCAMcombination")->isVisibleTo(window.get()));

  // The terrestrial goal is complete and shows its classes.
  EXPECT_EQ(Image("frameAssessmentTERR", "chkPE"), 2);
  // Alphazin's soil ratios are 0.22 (acute) and 0.86 (chronic), worked by
  // hand in the summary's tests: "No Risk" both.
  EXPECT_EQ(Image("frameAssessmentTERR", "btnAssess1"), 1);
  EXPECT_EQ(Image("frameAssessmentTERR", "btnAssess2"), 1);
  EXPECT_EQ(Find<AssessmentSummary>("frameAssessmentTERR")->findChild<QWidget*>("btnAssess1")->toolTip(), "No Risk");

  // Calculate on the aquatic summary runs the chain off the window's thread.
  DeployChain();
  wb::ui::ModelRun* run = window->Pages().Run();
  ASSERT_NE(run, nullptr);
  QSignalSpy done(run, &wb::ui::ModelRun::finished);
  QSignalSpy progress(run, &wb::ui::ModelRun::progress);
  auto* aq = Find<AssessmentSummary>("frameAssessmentAQ");
  QTest::mouseClick(aq->findChild<QPushButton*>("btnCalcAQSW"), Qt::LeftButton);
  EXPECT_FALSE(window->centralWidget()->isEnabled());
  EXPECT_FALSE(window->menuBar()->isEnabled());
  window->close();  // refused while the chain runs, without a question
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(done.wait(300000));
  EXPECT_TRUE(window->centralWidget()->isEnabled());
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  EXPECT_GE(progress.count(), 10);
  // The example's aquatic concentrations (ug/L) and its classes, as worked
  // by hand in the summary's tests.
  ASSERT_EQ(Pra().PRZMDRESKAcalcResults.size(), 3u);
  EXPECT_DOUBLE_EQ(Pra().PRZMDRESKAcalcResults[0][0], 11.78);
  EXPECT_DOUBLE_EQ(Pra().PRZMDRESKAcalcResults[1][0], 3.805);
  EXPECT_DOUBLE_EQ(Pra().PRZMDRESKAcalcResults[2][0], 3.329);
  EXPECT_EQ(Image("frameAssessmentAQ", "btnAssess1"), 1);
  EXPECT_EQ(Image("frameAssessmentAQ", "btnAssess2"), 2);
  EXPECT_EQ(Image("frameAssessmentSW", "btnAssess2"), 3);
  EXPECT_TRUE(aq->findChild<QWidget*>("btnResults")->isEnabled());
  EXPECT_FALSE(Pra().RunModels);
}

TEST_F(PagesTest, ApplicationMethodTheCropCannotTakeShowsItsLabel) {
  StartOnCopies("AdvancedMode=1\n");
  ChooseExample();
  auto* label = Find<QLabel>("lblInvalidCAMcombination");
  Choose("lkpCrop", "Apples");
  Choose("lkpAP", "Knapsack, two of 0.25 kg/ha");  // no knapsack in an orchard
  EXPECT_TRUE(label->isVisibleTo(window.get()));
  EXPECT_EQ(label->text(), "Invalid crop-application method combination!");
  EXPECT_EQ(Pra().Application().Find("AM_ID")->Value(), wb::kMissing);
  EXPECT_EQ(Image("frameAssessmentAQ", "chkAP"), 1);  // the aquatic goal needs the method
  Choose("lkpCrop", "Potatoes");
  EXPECT_FALSE(label->isVisibleTo(window.get()));
  EXPECT_EQ(Pra().Application().GetValue("AM_ID"), 1.0);
}

TEST_F(PagesTest, PageActionShowsTheProjectsItemAndAnEditReachesTheProject) {
  StartOnCopies("AdvancedMode=1\n");
  ChooseExample();
  window->Action("actPagePesticide")->trigger();
  EXPECT_EQ(Current(), "tsPesticide");
  auto* kom = window->Page("tsPesticide")->findChild<wb::ui::VariableFrame*>("frameVariable_KOM");
  ASSERT_NE(kom, nullptr);
  auto* edit = kom->findChild<QLineEdit*>("edtValue");
  EXPECT_EQ(edit->text(), "58");
  edit->selectAll();
  QTest::keyClicks(edit, "10");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(context->manager->SecondPRA()->Pesticide().GetValue("KOC"), 17.24);
  window->Action("actPageHome")->trigger();
  EXPECT_EQ(Current(), "tsHome");
  EXPECT_EQ(Pra().Pesticide().GetValue("KOM"), 10.0);
  EXPECT_DOUBLE_EQ(Pra().Pesticide().GetValue("KOC"), 17.24);

  // A summary's mark opens the page of its topic.
  QTest::mouseClick(Find<AssessmentSummary>("frameAssessmentTERR")->findChild<QWidget*>("chkAP"), Qt::LeftButton);
  EXPECT_EQ(Current(), "tsApplication");
}

TEST_F(PagesTest, NormalModeHidesTheScenarioChoiceAndTheForceBoxes) {
  StartOnCopies();
  for (const char* g : {"gbScenariosENV", "gbScenariosOCC", "gbScenariosDRW"})
    EXPECT_FALSE(Find<QWidget>(g)->isVisibleTo(window.get())) << g;
  EXPECT_FALSE(Find<AssessmentSummary>("frameAssessmentTERR")->findChild<QWidget*>("chkForceCalc")->isVisibleTo(window.get()));
  EXPECT_FALSE(Find<AssessmentSummary>("frameAssessmentDietary")->isVisibleTo(window.get()));
}

TEST_F(PagesTest, GoalSwitchedOffHidesAndDeactivatesItsPanel) {
  WriteSettingsForCopies();
  std::ofstream(IniFile(), std::ios::app) << "[Calculations]\nRunTE=0\n";
  Build();
  ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
  auto* te = Find<AssessmentSummary>("frameAssessmentTERR");
  EXPECT_FALSE(te->isVisibleTo(window.get()));
  EXPECT_FALSE(te->isEnabled());
}

TEST_F(PagesTest, VariablesPageListsTheDefinitions) {
  StartOnCopies("AdvancedMode=1\n");
  window->Action("actConfigVariables")->trigger();
  auto* grid = Find<QTableWidget>("grdVariables");
  wb::Database db;
  db.Open(dbs.Path("main"), true);
  wb::Statement count(db, "SELECT COUNT(*) FROM variable WHERE type <> '' AND active = 1");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(grid->rowCount(), count.Column(0).AsInteger());
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "name");
  window->Action("actPageHome")->trigger();
  EXPECT_EQ(grid->rowCount(), 0);
}

TEST_F(PagesTest, PesticideReferenceListAndItsExport) {
  StartOnCopies();
  Find<QAction>("mniPesticidereferencelist")->trigger();
  EXPECT_EQ(Current(), "tsPesticideList");
  auto* grid = Find<QTableWidget>("cxgrdPesticideList");
  ASSERT_EQ(grid->rowCount(), 5);
  const fs::path file = Scratch() / "pesticides.xlsx";
  services.files.answers.push_back(wb::ui::Q(file.string()));
  QTest::mouseClick(Find<QPushButton>("btnExportToExcelPesticideList"), Qt::LeftButton);
  EXPECT_EQ(services.files.captions.back(), "Name of export file");
  const wb::ui::WorkbookData book = wb::ui::ReadWorkbook(file);
  ASSERT_EQ(book.sheets.size(), 1u);
  const auto& sheet = book.sheets[0];
  EXPECT_EQ(sheet.Text(0, 1), "Active Ingredient");
  EXPECT_EQ(sheet.RowCount(), 6);
  bool alphazin = false;
  for (int r = 1; r < 6; ++r) alphazin |= sheet.Text(r, 1) == "Alphazin";
  EXPECT_TRUE(alphazin);
  // A cancelled file dialog writes nothing.
  fs::remove(file);
  services.files.answers.push_back(QString());
  QTest::mouseClick(Find<QPushButton>("btnExportToExcelPesticideList"), Qt::LeftButton);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
