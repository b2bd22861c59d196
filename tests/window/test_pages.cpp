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
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "tests/workbench/chain_deployment.h"
#include "tests/window/main_window_fixture.h"
#include "workbench/calc/aquatic_chain.h"
#include "workbench/data/database.h"
#include "workbench/ui/inputs/variable_frame.h"
#include "workbench/ui/results/assessment_details.h"
#include "workbench/ui/results/assessment_summary.h"
#include "workbench/ui/results/model_run.h"
#include "workbench/ui/results/result_page.h"
#include "workbench/ui/shell/window_pages.h"
#include "workbench/workbook/workbook_reader.h"

namespace {

namespace fs = std::filesystem;
using wb::TopicType;
using wb::ui::AssessmentSummary;

class PagesTest : public wintest::MainWindowFixture {
 protected:
  wb::Project& Pra() { return *context->manager->PRA(); }
  int Image(const char* panel, const char* name) {
    return AssessmentSummary::ImageIndex(Find<AssessmentSummary>(panel)->findChild<QWidget*>(name));
  }
  QString Current() { return Find<QStackedWidget>("pcMain")->currentWidget()->objectName(); }
  void DeployChain() {
    context->calculations->SetChainSettings(wbtest::DeployChainData(Scratch() / "deploy"));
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
  QSignalSpy barMoves(window->Progress(), &QProgressBar::valueChanged);
  auto* aq = Find<AssessmentSummary>("frameAssessmentAQ");
  QTest::mouseClick(aq->findChild<QPushButton*>("btnCalcAQSW"), Qt::LeftButton);
  EXPECT_FALSE(window->centralWidget()->isEnabled());
  EXPECT_FALSE(window->menuBar()->isEnabled());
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

  // The bar moved with the programs; the status line showed the steps
  // without the deployment folder.
  EXPECT_GT(barMoves.count(), 3);
  EXPECT_EQ(window->Progress()->value(), 0);
  const QString deploy = wb::ui::Q((Scratch() / "deploy").string());
  for (const auto& args : progress) EXPECT_FALSE(args.at(0).toString().contains(deploy)) << args.at(0).toString().toStdString();
  // The run's log is in the log panel of the result page, with the runoff
  // model that ran.
  window->ShowResultDetails(TopicType::AQ);
  const QString log = Find<QPlainTextEdit>("mmLog")->toPlainText();
  EXPECT_TRUE(log.contains("Runoff model: " + wb::ui::Q((fs::path(DRESKA_BINARY_DIR) / "przm_standin").string())))
      << log.toStdString();
  EXPECT_TRUE(log.contains(" - Finished scenario 217")) << log.toStdString();
}

// While the chain runs no action of the window can change the project, a
// database or a setting, short cuts included; they come back at its end.

// Betamethrin's solubility (0.0002 mg/L, a real pyrethroid's) is taken by
// the chain: Calculate gives the three scenarios' concentrations. The ponds'
// concentrations exceed it, and the fate model's warnings say so: in the
// Calculate message, in the result page's log and in its export, each with
// its scenario.
TEST_F(PagesTest, CalculateOnBetamethrinGivesItsResultsWithTheFateModelsWarnings) {
  StartOnCopies("AdvancedMode=1\n");
  ChooseExample();
  Choose("lkpAI", "Betamethrin");
  ASSERT_EQ(Pra().Pesticide().Name, "Betamethrin");
  DeployChain();
  QSignalSpy done(window->Pages().Run(), &wb::ui::ModelRun::finished);
  QTest::mouseClick(Find<AssessmentSummary>("frameAssessmentAQ")->findChild<QPushButton*>("btnCalcAQSW"), Qt::LeftButton);
  ASSERT_TRUE(done.wait(300000));
  ASSERT_EQ(Pra().PRZMDRESKAcalcResults.size(), 3u) << services.dialogs.Last();
  for (const auto& scenario : Pra().PRZMDRESKAcalcResults) {
    EXPECT_NE(scenario[0], -9999.0);
    EXPECT_GE(scenario[0], 0.0);
  }
  const auto solubility = [](const std::string& text, int scenario) {
    const std::string start = "Scenario " + std::to_string(scenario);
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
      const std::string line = text.substr(at, text.find('\n', at) - at);
      if (line.find("Concentration in water layer of BETAME exceeds solubility") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_EQ(services.dialogs.shown.size(), 1u) << services.dialogs.Last();
  const auto& message = services.dialogs.shown[0];
  EXPECT_EQ(message.kind, wb::DialogKind::Warning) << message.text;
  for (int scenario : {373, 217}) EXPECT_TRUE(solubility(message.text, scenario)) << scenario << message.text;
  EXPECT_FALSE(solubility(message.text, 191)) << message.text;

  window->ShowResultDetails(TopicType::AQ);
  const std::string log = Find<QPlainTextEdit>("mmLog")->toPlainText().toStdString();
  std::string exported;
  const wb::ui::TextGrid grid = window->Results()->ExportTexts();
  for (int r = 0; r < grid.RowCount(); ++r) exported += grid.At(r, 0) + "\n";
  for (int scenario : {373, 217}) {
    EXPECT_TRUE(solubility(log, scenario)) << scenario << log;
    EXPECT_TRUE(solubility(exported, scenario)) << scenario << exported;
  }
}
// Maize is not grown in scenario 217: Calculate gives 191 and 373, the
// result tables show 217 as "n/a" and the legend says why; nothing failed.
TEST_F(PagesTest, CalculateOnMaizeShowsScenario217AsNotApplicable) {
  StartOnCopies("AdvancedMode=1\n");
  ChooseExample();
  Choose("lkpCrop", "Maize");
  ASSERT_EQ(Pra().Crop().Name, "Maize");
  DeployChain();
  QSignalSpy done(window->Pages().Run(), &wb::ui::ModelRun::finished);
  QTest::mouseClick(Find<AssessmentSummary>("frameAssessmentAQ")->findChild<QPushButton*>("btnCalcAQSW"), Qt::LeftButton);
  ASSERT_TRUE(done.wait(300000));
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  EXPECT_EQ(Image("frameAssessmentAQ", "btnAssess1"), 1);  // classes of 191 and 373

  for (TopicType goal : {TopicType::AQ, TopicType::SW}) {
    window->ShowResultDetails(goal);
    const auto& frames = window->Results()->Frames();
    ASSERT_FALSE(frames.empty());
    for (const auto* frame : frames)
      for (const auto* child : frame->Children()) {
        const QTableWidget* g = child->Grid();
        const int n = (g->columnCount() - 3) / 2;  // rows of the table: PEC columns, then ETR columns
        ASSERT_EQ(n, 3);
        for (int col : {3 + 2, 3 + n + 2}) EXPECT_EQ(g->item(1, col)->text(), "n/a") << col;
        for (int col : {3, 4, 3 + n, 3 + n + 1}) EXPECT_NE(g->item(1, col)->text(), "n/a") << col;
      }
    EXPECT_TRUE(Find<QLabel>("lblFootNotes")->text().contains(
        "2b* grid 217: temporary pond, highland (above 1500 m), plateau catchment - not applicable: the crop "
        "\"Maize\" is not grown in scenario 217"))
        << Find<QLabel>("lblFootNotes")->text().toStdString();
  }
}

TEST_F(PagesTest, NothingCanBeChangedWhileTheChainRuns) {
  StartOnCopies("AdvancedMode=1\n");
  ChooseExample();
  DeployChain();
  ASSERT_TRUE(wintest::MakeActive(window.get()));
  QStringList opened;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&opened] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      opened << d->objectName();
      d->reject();
    }
  });
  watch.start();
  const QKeySequence keys[] = {Qt::Key_F12, Qt::Key_F1, QKeySequence(Qt::CTRL | Qt::Key_D),
                               QKeySequence(Qt::CTRL | Qt::Key_H)};
  const auto press = [this, &keys] {
    for (const QKeySequence& k : keys) {
      QTest::keySequence(window.get(), k);
      ASSERT_TRUE(wintest::MakeActive(window.get()));  // back from a dialog
    }
  };

  wb::ui::ModelRun* run = window->Pages().Run();
  QSignalSpy done(run, &wb::ui::ModelRun::finished);
  QTest::mouseClick(Find<AssessmentSummary>("frameAssessmentAQ")->findChild<QPushButton*>("btnCalcAQSW"),
                    Qt::LeftButton);
  ASSERT_TRUE(run->Running());
  press();
  ASSERT_TRUE(run->Running());
  for (const char* a : {"actShowProperties", "actAbout", "actGotoDocumentation", "actGotoWebsite",
                        "actDatabaseManagement", "actPagePesticide"})
    EXPECT_FALSE(window->Action(a)->isEnabled()) << a;
  QTest::qWait(50);
  EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();
  EXPECT_TRUE(services.opener.opened.empty());
  ASSERT_TRUE(done.wait(300000));

  EXPECT_TRUE(window->Action("actShowProperties")->isEnabled());
  EXPECT_FALSE(window->Action("actShowHelp")->isEnabled());  // hidden, as before
  ASSERT_TRUE(wintest::MakeActive(window.get()));
  press();
  QTest::qWait(50);
  EXPECT_EQ(opened, QStringList({"frmOptionsDialog", "frmAboutDialog"}));
  EXPECT_EQ(services.opener.opened.size(), 2u);
}

// A chain that cannot run says why, naming what is missing, and the reason
// stays in the result page's log.
TEST_F(PagesTest, CalculateTellsWhyTheChainFailedAndKeepsItInTheLog) {
  StartOnCopies("AdvancedMode=1\n");
  ChooseExample();
  DeployChain();
  const fs::path missing = Scratch() / "deploy" / "PRZM" / "373" / "POTATOES" / "1" / "373-POT-1.INP.TMPLT";
  ASSERT_TRUE(fs::remove(missing));
  wb::ui::ModelRun* run = window->Pages().Run();
  QSignalSpy done(run, &wb::ui::ModelRun::finished);
  QTest::mouseClick(Find<AssessmentSummary>("frameAssessmentAQ")->findChild<QPushButton*>("btnCalcAQSW"),
                    Qt::LeftButton);
  ASSERT_TRUE(done.wait(300000));
  ASSERT_FALSE(services.dialogs.shown.empty());
  const auto& message = services.dialogs.shown.back();
  EXPECT_EQ(message.kind, wb::DialogKind::Error);
  EXPECT_NE(message.text.find(missing.string()), std::string::npos) << message.text;
  window->ShowResultDetails(TopicType::AQ);
  EXPECT_TRUE(Find<QPlainTextEdit>("mmLog")->toPlainText().contains(wb::ui::Q(missing.string())));
}

// Calculate with inputs the chain's goals lack refuses them by name.
TEST_F(PagesTest, CalculateWithIncompleteInputsSaysWhatIsMissing) {
  StartOnCopies("AdvancedMode=1\n");
  ChooseExample();
  Choose("lkpAI", "<select pesticide>");
  DeployChain();
  wb::ui::ModelRun* run = window->Pages().Run();
  QSignalSpy done(run, &wb::ui::ModelRun::finished);
  auto* calc = Find<AssessmentSummary>("frameAssessmentAQ")->findChild<QPushButton*>("btnCalcAQSW");
  ASSERT_TRUE(calc->isVisible());
  QTest::mouseClick(calc, Qt::LeftButton);
  ASSERT_TRUE(done.wait(300000));
  ASSERT_EQ(services.dialogs.shown.size(), 1u);
  const std::string& text = services.dialogs.shown[0].text;
  EXPECT_NE(text.find("Aquatic ecosystem is not calculated: its inputs are incomplete (pesticide: "),
            std::string::npos)
      << text;
  // The missing inputs are named by their labels, as the pages show them.
  EXPECT_NE(text.find("missing DT50 sediment, DT50 soil, DT50 water, EC50 algae"), std::string::npos) << text;
  EXPECT_EQ(text.find("DT50_WATER"), std::string::npos) << text;
  EXPECT_TRUE(Pra().PRZMDRESKAcalcResults.empty());
}

// In the advanced mode, at the smallest window and at the one it opens
// with, every scenario combo and every summary panel of the Home page has
// its height and is on screen or reached by scrolling.
TEST_F(PagesTest, EveryControlOfTheHomePageIsReachableAtTheSmallestWindow) {
  StartOnCopies("AdvancedMode=1\n");
  auto* scroll = Find<QScrollArea>("sbProject");
  ASSERT_NE(scroll, nullptr);
  auto* tabs = Find<QTabWidget>("pcAssessments");
  for (const QSize size : {QSize(1280, 740), QSize(1280, 820)}) {
    window->resize(size);
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      QTest::qWait(20);
      QList<QWidget*> controls;
      for (QComboBox* c : tabs->widget(i)->findChildren<QComboBox*>()) controls << c;
      for (AssessmentSummary* p : tabs->widget(i)->findChildren<AssessmentSummary*>()) controls << p;
      for (QWidget* c : controls) {
        if (!c->isVisibleTo(window.get())) continue;
        const std::string what = tabs->widget(i)->objectName().toStdString() + "/" + c->objectName().toStdString();
        EXPECT_GE(c->height(), c->minimumSizeHint().height()) << what;
        scroll->ensureWidgetVisible(c, 0, 0);
        QTest::qWait(1);
        const QRect shown(c->mapTo(scroll->viewport(), QPoint(0, 0)), c->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << what << " at " << size.height();
      }
    }
  }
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
