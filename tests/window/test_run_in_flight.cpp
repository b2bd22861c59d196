// The main window while a calculation with model runs is in flight and after
// it: Escape and the close button during a run, the run's progress inside
// the page, the status bar after it, a database's file protection followed
// only once the run has ended, every goal's row after the options
// dialog and after a run, the time the chain's results carry wherever
// they are shown or exported, and the cap of the applications, said by the
// run and not where its stored results are read again. The runoff model is held at its start where a
// test looks at the window during the run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "tests/window/main_window_fixture.h"
#include "tests/window/modal.h"
#include "tests/workbench/chain_deployment.h"
#include "workbench/data/database.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/project_management.h"
#include "workbench/ui/results/assessment_summary.h"
#include "workbench/ui/results/model_run.h"
#include "workbench/ui/results/result_page.h"
#include "workbench/ui/shell/window_pages.h"
#include "workbench/workbook/workbook_reader.h"

namespace {

namespace fs = std::filesystem;
using wb::TopicType;
using wb::ui::AssessmentSummary;

// What an active goal's row shows: the completeness marks, the classes and
// whether Results can be pressed.
struct Row {
  std::string panel;
  int marks[4];
  int classes[2];
  bool results;
  bool operator==(const Row& o) const {
    return panel == o.panel && std::equal(marks, marks + 4, o.marks) && std::equal(classes, classes + 2, o.classes) &&
           results == o.results;
  }
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.panel << " marks " << r.marks[0] << r.marks[1] << r.marks[2] << r.marks[3] << " classes " << r.classes[0]
      << r.classes[1] << " results " << r.results;
}

class RunInFlightTest : public wintest::MainWindowFixture {
 protected:
  ~RunInFlightTest() override {
    // A test that stops early lets a held run end, so that the window can.
    Release();
  }

  // The chain's data for this test; with `held`, the runoff model waits at
  // its start until Release.
  void DeployChain(bool held) {
    wb::chain::ChainSettings s = wbtest::DeployChainData(Scratch() / "deploy");
    if (held) {
      const fs::path script = Scratch() / "held_runoff_model";
      std::ofstream(script) << "#!/bin/sh\n"
                            << "while [ ! -e '" << ReleaseFile().string() << "' ]; do sleep 0.02; done\n"
                            << "exec '" << s.przmProgram.string() << "' \"$@\"\n";
      ::chmod(script.c_str(), 0755);
      s.przmProgram = script;
    }
    context->calculations->SetChainSettings(s);
  }
  fs::path ReleaseFile() const { return Scratch() / "release"; }
  void Release() const { std::ofstream(ReleaseFile()) << "go\n"; }

  AssessmentSummary* Panel(const char* name) { return Find<AssessmentSummary>(name); }
  int Image(const char* panel, const char* name) {
    return AssessmentSummary::ImageIndex(Panel(panel)->findChild<QWidget*>(name));
  }
  // Calculate on the aquatic panel.
  void Calculate() { QTest::mouseClick(Panel("frameAssessmentAQ")->findChild<QPushButton*>("btnCalcAQSW"), Qt::LeftButton); }
  wb::ui::ModelRun& Run() { return *window->Pages().Run(); }

  std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (AssessmentSummary* p : window->findChildren<AssessmentSummary*>()) {
      if (!p->isEnabled()) continue;
      Row r{p->objectName().toStdString(), {}, {}, p->findChild<QWidget*>("btnResults")->isEnabled()};
      const char* marks[] = {"chkPE", "chkCR", "chkAP", "chkSC"};
      for (int i = 0; i < 4; ++i) r.marks[i] = AssessmentSummary::ImageIndex(p->findChild<QWidget*>(marks[i]));
      r.classes[0] = AssessmentSummary::ImageIndex(p->findChild<QWidget*>("btnAssess1"));
      r.classes[1] = AssessmentSummary::ImageIndex(p->findChild<QWidget*>("btnAssess2"));
      rows.push_back(r);
    }
    return rows;
  }
};

// During a run Escape leaves the window as it is; the close button says
// that a calculation runs and that the window closes when it ends, and it
// does close then, without asking again.
TEST_F(RunInFlightTest, EscapeAndCloseDuringARun) {
  StartOnCopies("AdvancedMode=1\n");
  ChooseExample();
  DeployChain(true);
  ASSERT_TRUE(wintest::MakeActive(window.get()));
  QSignalSpy done(&Run(), &wb::ui::ModelRun::finished);
  QSignalSpy closed(window.get(), &wb::ui::MainWindow::closedForGood);
  Calculate();
  ASSERT_TRUE(Run().Running());

  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(window->isMinimized());

  window->close();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(Run().Running());
  ASSERT_EQ(services.dialogs.shown.size(), 1u);
  EXPECT_EQ(services.dialogs.shown[0].kind, wb::DialogKind::Information);
  EXPECT_EQ(services.dialogs.shown[0].text, "A calculation is running. The window closes when it ends.");

  // The run ends: the window closes, asking only whether the changed
  // selection is to be kept.
  services.dialogs.answers.push_back(wb::DialogAnswer::No);
  Release();
  ASSERT_TRUE(done.wait(300000));
  ASSERT_TRUE(closed.count() == 1 || closed.wait(10000));
  EXPECT_FALSE(window->isVisible());
  ASSERT_EQ(services.dialogs.shown.size(), 2u) << services.dialogs.Last();
  EXPECT_EQ(services.dialogs.shown[1].text, "Do you want to save the selection changes to the current project?");
  EXPECT_TRUE(services.dialogs.answers.empty());
}

// A close during a run ends, once the run has ended, as Exit does: the
// settings file holds this run's export folder, window bounds and tool-bar
// state. The run may end after the message that a calculation runs is gone,
// or while it is still up (a real message box waits in an event loop of its
// own): the window closes either way, in the second case only once the
// message is gone. The window does not lean on the toolkit dropping a close
// asked for while another is being handled: a close event delivered
// straight to it, which nothing drops, waits for the message too.
TEST_F(RunInFlightTest, ACloseDuringARunWritesTheSettingsWhenItEnds) {
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  if (avail.width() < 1330 || avail.height() < 800)
    GTEST_SKIP() << "the screen (" << avail.width() << " x " << avail.height()
                 << ") leaves no room to move the window; scripts/test gives one of 1920 x 1200";
  // The message dialogs, with a step taken while the message is up.
  struct WaitingDialogs : wb::UserDialogs {
    wb::UserDialogs* log = nullptr;
    std::function<void()> underInformation;
    wb::DialogAnswer Show(wb::DialogKind kind, const std::string& text, wb::DialogButtons buttons) override {
      if (kind == wb::DialogKind::Information && underInformation) std::exchange(underInformation, nullptr)();
      return log->Show(kind, text, buttons);
    }
  } dialogs;
  dialogs.log = &services.dialogs;
  wb::ui::UiServices ui = services.Services();
  ui.dialogs = &dialogs;

  struct Ending {
    const char* what;
    bool underMessage;
    bool straight;  // the close event delivered straight to the window
  };
  const Ending endings[] = {{"the run ends after the message", false, false},
                            {"the run ends under the message", true, false},
                            {"the run ends under the message of a close event sent straight", true, true}};
  for (const auto& [what, underMessage, straight] : endings) {
    SCOPED_TRACE(what);
    fs::remove(ReleaseFile());
    fs::remove_all(Scratch() / "deploy");
    fs::remove(IniFile().parent_path() / wb::ui::kToolbarFileName);
    services.dialogs.shown.clear();
    WriteSettingsForCopies("AdvancedMode=1\n");
    window.reset();
    context = std::make_unique<wb::ui::WorkbenchContext>(ui, ExeFolder(), UserFolder());
    window = std::make_unique<wb::ui::MainWindow>(*context->manager, context->settings, ui);
    window->SetCalculations(context->calculations.get());
    ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
    ChooseExample();
    DeployChain(true);
    ASSERT_TRUE(wintest::MakeActive(window.get()));
    // What this run of the program changed.
    const std::string exportFolder =
        (Scratch() / (straight ? "exports3" : underMessage ? "exports2" : "exports1")).string();
    context->settings.ExportFolder = wb::ui::Q(exportFolder);  // as an export leaves it
    const int left = avail.left() + (straight ? 17 : underMessage ? 19 : 23);
    const int top = avail.top() + (straight ? 27 : underMessage ? 29 : 31);
    window->setGeometry(left, top, 1300, 760);
    Find<QToolBar>("ActionToolBar1")->setVisible(true);

    QSignalSpy done(&Run(), &wb::ui::ModelRun::finished);
    QSignalSpy closed(window.get(), &wb::ui::MainWindow::closedForGood);
    Calculate();
    ASSERT_TRUE(Run().Running());
    // While the message is up after the run has ended, the window waits:
    // it is still shown and not yet closed.
    bool closedUnderMessage = false;
    if (underMessage) {
      dialogs.underInformation = [&] {
        Release();
        ASSERT_TRUE(done.wait(300000));
        QTest::qWait(50);
        closedUnderMessage = closed.count() > 0 || !window->isVisible();
      };
    }
    if (straight) {
      QCloseEvent close;
      QApplication::sendEvent(window.get(), &close);
    } else {
      window->close();
    }
    services.dialogs.answers.push_back(wb::DialogAnswer::No);  // the changed selection is not kept
    if (!underMessage) {
      EXPECT_TRUE(window->isVisible());
      ASSERT_TRUE(Run().Running());
      Release();
      ASSERT_TRUE(done.wait(300000));
    }
    EXPECT_FALSE(closedUnderMessage);
    ASSERT_TRUE(closed.count() == 1 || closed.wait(10000));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(services.dialogs.Texts(),
              (std::vector<std::string>{"A calculation is running. The window closes when it ends.",
                                        "Do you want to save the selection changes to the current project?"}));
    EXPECT_TRUE(services.dialogs.answers.empty());
    const std::string ini = IniText();
    EXPECT_NE(ini.find("ExportFolder=" + exportFolder + "\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Pos_WindowLeft=" + std::to_string(left) + "\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Pos_WindowTop=" + std::to_string(top) + "\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Pos_WindowWidth=1300\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Pos_WindowState=wsNormal"), std::string::npos) << ini;
    const fs::path toolbar = IniFile().parent_path() / wb::ui::kToolbarFileName;
    ASSERT_TRUE(fs::exists(toolbar));
    const std::string layout = testsupport::ReadText(toolbar);
    EXPECT_EQ(layout.substr(0, layout.find('\n')), "visible=1") << layout;
  }
}

// A close during a run whose message nobody answers: the message is a real
// box, waiting in an event loop of its own. The run ends, the box goes by
// itself and the window closes, asking only whether the changed selection
// is to be kept.
TEST_F(RunInFlightTest, ACloseDuringARunWithItsMessageLeftUnansweredEndsWithTheRun) {
  // The message that a calculation runs on the screen; every other dialog
  // from the script.
  struct RealInformation : wb::UserDialogs {
    wb::UserDialogs* log = nullptr;
    wb::ui::QtDialogs real;
    wb::DialogAnswer Show(wb::DialogKind kind, const std::string& text, wb::DialogButtons buttons) override {
      return kind == wb::DialogKind::Information ? real.Show(kind, text, buttons) : log->Show(kind, text, buttons);
    }
    void Withdraw(const std::string& text) override { real.Withdraw(text); }
  } dialogs;
  dialogs.log = &services.dialogs;
  wb::ui::UiServices ui = services.Services();
  ui.dialogs = &dialogs;
  WriteSettingsForCopies("AdvancedMode=1\n");
  context = std::make_unique<wb::ui::WorkbenchContext>(ui, ExeFolder(), UserFolder());
  window = std::make_unique<wb::ui::MainWindow>(*context->manager, context->settings, ui);
  dialogs.real.SetParent(window.get());
  window->SetCalculations(context->calculations.get());
  ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
  ChooseExample();
  DeployChain(true);
  ASSERT_TRUE(wintest::MakeActive(window.get()));
  QSignalSpy done(&Run(), &wb::ui::ModelRun::finished);
  QSignalSpy closed(window.get(), &wb::ui::MainWindow::closedForGood);
  Calculate();
  ASSERT_TRUE(Run().Running());

  // Once the message is up the run may end; the message is left alone.
  QPointer<QMessageBox> box;
  const QString message = "A calculation is running. The window closes when it ends.";
  wintest::ModalExpectations::Add(
      "the message that a calculation runs",
      [&](QWidget* w) {
        auto* b = qobject_cast<QMessageBox*>(w);
        return b && b->text() == message;
      },
      [&](QWidget* w) {
        box = qobject_cast<QMessageBox*>(w);
        Release();
      });
  // A safety net only: a message still up long after the run has ended is
  // answered, so that the test fails rather than waits for ever.
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [&] {
    if (!box || !box->isVisible()) return;
    ADD_FAILURE() << "the message was still up long after the run had ended";
    box->button(QMessageBox::Ok)->click();
  });
  QObject::connect(&Run(), &wb::ui::ModelRun::finished, &safety, [&safety] { safety.start(60000); });
  services.dialogs.answers.push_back(wb::DialogAnswer::No);  // the changed selection is not kept
  window->close();  // returns once the message has gone

  EXPECT_EQ(done.count(), 1);
  EXPECT_TRUE(!box || !box->isVisible());
  ASSERT_TRUE(closed.count() == 1 || closed.wait(10000));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(services.dialogs.Texts(),
            std::vector<std::string>{"Do you want to save the selection changes to the current project?"});
  EXPECT_TRUE(services.dialogs.answers.empty());
}

// With MinimizeOnCloseButton set the close after the run minimises, as Exit
// does. That close is done: the next one asks its question again, and the
// next run ends without closing anything.
TEST_F(RunInFlightTest, TheCloseAfterARunIsDoneOnce) {
  StartOnCopies("AdvancedMode=1\nMinimizeOnCloseButton=1\n");
  ChooseExample();
  DeployChain(false);
  ASSERT_TRUE(wintest::MakeActive(window.get()));
  QSignalSpy done(&Run(), &wb::ui::ModelRun::finished);
  QSignalSpy closed(window.get(), &wb::ui::MainWindow::closedForGood);
  Calculate();
  ASSERT_TRUE(Run().Running());
  window->close();
  ASSERT_TRUE(done.wait(300000));
  for (int i = 0; i < 500 && !window->isMinimized(); ++i) QTest::qWait(10);
  EXPECT_TRUE(window->isMinimized());
  EXPECT_EQ(closed.count(), 0);
  EXPECT_NE(IniText().find("Pos_WindowState="), std::string::npos) << IniText();  // the layout, as Exit keeps it

  window->showNormal();
  services.dialogs.shown.clear();
  services.dialogs.answers.push_back(wb::DialogAnswer::No);
  window->close();
  EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{"Do you want to close Morvel?"});
  EXPECT_FALSE(window->isMinimized());

  Calculate();
  ASSERT_TRUE(done.wait(300000));
  QTest::qWait(50);
  EXPECT_FALSE(window->isMinimized());
  EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{"Do you want to close Morvel?"});
  EXPECT_EQ(closed.count(), 0);
}

// At the smallest window the run's progress, however long its line, stays
// inside the goal's row: the page gets no horizontal scroll bar and the
// Results buttons stay in view. After the run the status bar shows the
// window's size again.
TEST_F(RunInFlightTest, TheProgressStaysInsideThePageAndTheStatusBarKeepsItsText) {
  StartOnCopies("AdvancedMode=1\n");
  window->resize(1280, 740);
  ChooseExample();
  DeployChain(true);
  QSignalSpy done(&Run(), &wb::ui::ModelRun::finished);
  Calculate();
  // The runoff models have started: the line of one of them is shown.
  auto* progress = Panel("frameAssessmentAQ")->findChild<QLabel*>("lblProgress");
  for (int i = 0; i < 30000 && !progress->text().startsWith(" - Run PRZM with input file"); ++i) QTest::qWait(10);
  ASSERT_TRUE(progress->text().startsWith(" - Run PRZM with input file")) << progress->text().toStdString();
  QApplication::processEvents();
  EXPECT_TRUE(progress->isVisible());
  EXPECT_GT(progress->fontMetrics().horizontalAdvance(progress->text()), progress->width());  // cut to its room

  auto* scroll = Find<QScrollArea>("sbProject");
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
  const QRect view = scroll->viewport()->rect();
  int shownRows = 0;
  for (AssessmentSummary* p : window->findChildren<AssessmentSummary*>()) {
    QWidget* results = p->findChild<QWidget*>("btnResults");
    if (!results->isVisible()) continue;
    ++shownRows;
    const QRect at(results->mapTo(scroll->viewport(), QPoint(0, 0)), results->size());
    EXPECT_GE(at.left(), view.left()) << p->objectName().toStdString();
    EXPECT_LE(at.right(), view.right()) << p->objectName().toStdString();
  }
  EXPECT_GE(shownRows, 4);
  EXPECT_FALSE(Find<QLabel>("sbPanel1")->text().isEmpty());  // the run's step

  Release();
  ASSERT_TRUE(done.wait(300000));
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  EXPECT_EQ(Find<QLabel>("sbPanel1")->text(), QString("%1 x %2").arg(window->width()).arg(window->height()));
  EXPECT_FALSE(progress->isVisible());
}

// The main database is write-protected while a calculation runs: the window
// coming to the front and a page shown leave its connection as it is while
// the run may read it; once the run has ended, a page shown opens it again
// for reading only.
TEST_F(RunInFlightTest, TheMainDatabaseFollowsItsFileOnlyOnceTheRunHasEnded) {
  StartOnCopies("AdvancedMode=1\n");
  ChooseExample();
  DeployChain(true);
  wb::Database& main = context->manager->Dm().GetConnection(wb::kMainDb);
  ASSERT_FALSE(main.IsReadOnly());
  QSignalSpy done(&Run(), &wb::ui::ModelRun::finished);
  Calculate();
  ASSERT_TRUE(Run().Running());
  const fs::path file = dbs.Path("main");
  const auto writable = fs::status(file).permissions();
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);  // chmod 444

  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(window.get(), &activate);
  window->Action("actPageApplication")->trigger();
  window->Action("actPageHome")->trigger();
  EXPECT_FALSE(main.IsReadOnly());
  EXPECT_TRUE(Run().Running());

  Release();
  ASSERT_TRUE(done.wait(300000));
  window->Action("actPageApplication")->trigger();
  EXPECT_TRUE(main.IsReadOnly());
  fs::permissions(file, writable);
  window->Action("actPageHome")->trigger();
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
}

// The options dialog, left with OK or Cancel, leaves every goal's row
// showing its state; a run calculates every goal, and every row shows what
// it gave, not only the rows of the chain's goals.
TEST_F(RunInFlightTest, EveryGoalsRowShowsItsStateAfterOptionsAndAfterARun) {
  StartOnCopies("AdvancedMode=1\n");
  ChooseExample();
  const std::vector<Row> before = Rows();
  ASSERT_GE(before.size(), 9u);
  // Alphazin's soil ratios, worked by hand in the summary's tests: acute
  // 0.22 and chronic 0.86, "No Risk" both.
  ASSERT_EQ(Image("frameAssessmentTERR", "btnAssess1"), 1);
  ASSERT_TRUE(Panel("frameAssessmentTERR")->findChild<QWidget*>("btnResults")->isEnabled());

  for (const char* button : {"btnOK", "btnCancel"}) {
    wintest::WhenModal("frmOptionsDialog", [button](QWidget* dlg) { wintest::Click(dlg, button); });
    window->Action("actShowProperties")->trigger();
    EXPECT_EQ(Rows(), before) << button;
  }

  // A tenth of the earthworms' acute endpoint makes the acute ratio 2.2,
  // between the thresholds 1 and 5: "Possible Risk".
  wb::Topic& pe = context->manager->PRA()->Pesticide();
  pe.SetValue("LC50_T_E", pe.GetValue("LC50_T_E") / 10);
  DeployChain(false);
  QSignalSpy done(&Run(), &wb::ui::ModelRun::finished);
  Calculate();
  ASSERT_TRUE(done.wait(300000));
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  EXPECT_EQ(Image("frameAssessmentTERR", "btnAssess1"), 2);
  EXPECT_EQ(Panel("frameAssessmentTERR")->findChild<QWidget*>("btnAssess1")->toolTip(), "Possible Risk");
  // The chain's goals, as worked by hand in the summary's tests.
  EXPECT_EQ(Image("frameAssessmentAQ", "btnAssess2"), 2);
  EXPECT_EQ(Image("frameAssessmentSW", "btnAssess2"), 3);
  for (const Row& r : Rows())
    if (r.panel != "frameAssessmentTERR" && r.panel != "frameAssessmentAQ" && r.panel != "frameAssessmentSW") {
      const auto was = std::find_if(before.begin(), before.end(), [&](const Row& b) { return b.panel == r.panel; });
      ASSERT_NE(was, before.end()) << r.panel;
      EXPECT_EQ(std::vector<Row>{r}, std::vector<Row>{*was}) << r.panel;
    }
}

// The aquatic and surface-water results carry the time of the chain's run
// that made them (the chain's clock), not the time the page opens (its own
// clock) nor the time they were read back: on the page, after Home and back,
// and in the exported workbook; a new run replaces it, also on the page
// Result Details shows.
TEST_F(RunInFlightTest, TheChainsResultsCarryTheTimeOfTheirRun) {
  StartOnCopies("AdvancedMode=1\n");
  ChooseExample();
  DeployChain(false);
  QDateTime chainNow(QDate(2026, 12, 14), QTime(18, 32, 19));
  context->calculations->Host().SetClock([&chainNow] {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(chainNow.toMSecsSinceEpoch()));
  });
  window->Results()->SetClock([] { return QDateTime(QDate(2026, 12, 14), QTime(20, 5, 9)); });
  QSignalSpy done(&Run(), &wb::ui::ModelRun::finished);
  Calculate();
  ASSERT_TRUE(done.wait(300000));
  ASSERT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;

  const auto openResults = [this](const char* panel) {
    window->Action("actPageHome")->trigger();
    window->Action(panel == std::string("frameAssessmentAQ") ? "actEnvironment" : "actDrinkingWater")->trigger();
    QWidget* results = Panel(panel)->findChild<QWidget*>("btnResults");
    ASSERT_TRUE(results->isEnabled()) << panel;
    QTest::mouseClick(results, Qt::LeftButton);
    ASSERT_EQ(window->CurrentPage(), "tsResults");
  };
  const auto shown = [this] { return Find<QLabel>("lblRunDate")->text().toStdString(); };
  chainNow = chainNow.addSecs(63);  // what a later reading of the results would stamp
  for (const char* panel : {"frameAssessmentAQ", "frameAssessmentSW", "frameAssessmentAQ"}) {
    openResults(panel);
    EXPECT_EQ(shown(), "RunTime/Date: 14-12-2026, 18:32:19") << panel;
  }

  const fs::path file = Scratch() / "aquatic.xlsx";
  services.files.answers.push_back(wb::ui::Q(file.string()));
  services.dialogs.answers.push_back(wb::DialogAnswer::No);
  QTest::mouseClick(Find("btnExportResults"), Qt::LeftButton);
  const auto book = wb::ui::ReadWorkbook(file);
  ASSERT_EQ(book.SheetNames(), (std::vector<std::string>{"All values", "Summary"}));
  EXPECT_EQ(book.sheets[1].Text(0, 0), "RunTime/Date: ");
  EXPECT_EQ(book.sheets[1].Text(0, 1), "14-12-2026, 18:32:19");

  chainNow = QDateTime(QDate(2026, 12, 14), QTime(19, 0, 0));
  window->Action("actPageHome")->trigger();
  Calculate();
  ASSERT_TRUE(done.wait(300000));
  // Result Details shows the goal opened last as the new run left it.
  window->Action("actResultDetails")->trigger();
  ASSERT_EQ(window->CurrentPage(), "tsResults");
  EXPECT_EQ(shown(), "RunTime/Date: 14-12-2026, 19:00:00");
  openResults("frameAssessmentSW");
  EXPECT_EQ(shown(), "RunTime/Date: 14-12-2026, 19:00:00");
}

// A scheme of 20 applications runs with 8: Calculate says so once, in its
// warning. Its stored results are read again wherever the window
// recalculates (a close from another page, the next start-up, the way back
// to Home, a copy of the project, a change of the crop and back), each time
// with the cap beside N and without a box that says it.
TEST_F(RunInFlightTest, CapOfStoredResultsIsNotSaidWhereTheyAreRead) {
  {
    wb::Database main;
    main.Open(dbs.Path("main"), false);
    main.Exec("UPDATE applications SET N = 20, I = 10 WHERE id = 2");  // the example's scheme
  }
  const std::string cap = "Maximum value for N (number of applications) in Aquatic protection goal is 8";
  StartOnCopies("AdvancedMode=1\n");
  ASSERT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  DeployChain(false);
  const wb::chain::ChainSettings deployed = context->calculations->ChainSettings();
  {
    QSignalSpy done(&Run(), &wb::ui::ModelRun::finished);
    Calculate();
    ASSERT_TRUE(done.wait(300000));
  }
  ASSERT_EQ(services.dialogs.shown.size(), 1u) << services.dialogs.Last();
  EXPECT_EQ(services.dialogs.shown[0].kind, wb::DialogKind::Warning);
  EXPECT_TRUE(services.dialogs.Saw("The calculation with model runs gave every result.\n" + cap))
      << services.dialogs.Last();

  wb::Manager* manager = context->manager.get();
  // The step reads the stored results of the run (the chain's goals are
  // calculated anew, 8 applications, capped) and no dialog says the cap.
  const auto readsWithoutCapBox = [&](const char* step, const std::function<void()>& act) {
    SCOPED_TRACE(step);
    services.dialogs.shown.clear();
    for (TopicType goal : {TopicType::AQ, TopicType::SW}) manager->PRA()->GetAssessment(goal)->LastResult = {};
    act();
    EXPECT_FALSE(services.dialogs.Saw(cap)) << services.dialogs.Last();
    wb::Project& pra = *manager->PRA();
    ASSERT_EQ(pra.PRZMDRESKAcalcResults.size(), 3u);
    for (const auto& slot : pra.PRZMDRESKAcalcResults) EXPECT_GT(slot[0], 0.0);
    for (TopicType goal : {TopicType::AQ, TopicType::SW}) {
      const wb::CalcResult& last = pra.GetAssessment(goal)->LastResult;
      EXPECT_EQ(last.ApplicationsComputed, 8) << wb::AssessmentType2Abbrev(goal);
      EXPECT_TRUE(last.ApplicationsCapped) << wb::AssessmentType2Abbrev(goal);
    }
  };

  readsWithoutCapBox("close from the Application page", [&] {
    window->Action("actPageApplication")->trigger();
    services.dialogs.answers.push_back(wb::DialogAnswer::Yes);
    window->close();
    EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{"Do you want to close Morvel?"});
  });

  readsWithoutCapBox("start-up", [&] {
    Build();
    manager = context->manager.get();
    context->calculations->SetChainSettings(deployed);
    ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
    EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  });

  readsWithoutCapBox("back to Home", [&] {
    window->Action("actPagePesticide")->trigger();
    window->Action("actPageHome")->trigger();
    EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  });

  readsWithoutCapBox("a copy of the project", [&] {
    services.dialogs.answers.push_back(wb::DialogAnswer::Yes);  // the current settings
    wintest::WhenModal([](QDialog& d) {
      auto* edit = d.findChild<QLineEdit*>("edtName");
      edit->clear();
      QTest::keyClicks(edit, "Twenty sprays");
      QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    wintest::Click(window->Projects()->Frame(), "btnNew");
    EXPECT_EQ(window->Projects()->Frame()->Lookup()->currentText(), "Twenty sprays");
    EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{"Use the current settings for the new item?"});
  });

  readsWithoutCapBox("a change of the crop and back", [&] {
    Choose("lkpCrop", "Maize");
    Choose("lkpCrop", "Potatoes");
    EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
    QTest::mouseClick(window->Projects()->SaveButton(), Qt::LeftButton);
  });

  CloseWithYes();
}

}  // namespace
