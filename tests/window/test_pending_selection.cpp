// A selection change on Home that is not saved yet is never dropped without
// the save question: not when another project is chosen in the selector
// (its list opened with a click, the arrow keys, the wheel), nor when the
// projects are loaded again (the database window's OK, a backup, a
// reconnection; a monitoring database chosen as the batch source). Yes
// stores the change in the project's row, No drops it; the question comes
// once. The same project chosen again, or renamed, keeps the change; a Yes
// that cannot store it keeps the project, and keeps the database window and
// the monitoring source shut. No at the question that comes as the focus
// reaches the selector decides nothing later: the change of project asks
// again. A change made, or another project chosen, while another program
// holds the database locked stays pending as the boxes show it.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "tests/window/main_window_fixture.h"
#include "tests/window/modal.h"
#include "tests/window/save_fault.h"
#include "tests/window/window_support.h"
#include "workbench/data/database.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/project.h"
#include "workbench/ui/base/settings.h"
#include "workbench/ui/batch/batch_page.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/project_management.h"
#include "workbench/ui/shell/database_window.h"
#include "workbench/ui/shell/window_pages.h"

namespace {

using wb::DialogAnswer;
using wb::TopicType;
using wb::ui::ManageItemFrame;

constexpr const char* kSaveQuestion = "Do you want to save the selection changes to the current project?";

// A change of the Home page that waits for saving.
struct Change {
  const char* combo;
  const char* text;
  const char* column;
  std::int64_t id;      // what the column holds once the change is saved
  std::int64_t stored;  // what it holds before
  TopicType type;
};
const Change kCrop{"lkpCrop", "Maize", "crop_id", 2, 1, TopicType::CR};
const Change kScheme{"lkpAP", "Default", "ap_id", 1, 2, TopicType::AP};

class PendingSelectionTest : public wintest::ProjectJourneyFixture {
 public:
  using ProjectJourneyFixture::context;
  using ProjectJourneyFixture::dbs;
  using ProjectJourneyFixture::Scratch;
  using ProjectJourneyFixture::Find;
  using ProjectJourneyFixture::services;
  using ProjectJourneyFixture::window;

  // The shipped example (project 1: Potatoes, "Three sprays of 0.5 kg/ha")
  // and a second project after it in the selector's list.
  void StartWithTwoProjects() {
    StartOnCopies();
    Main().Exec("INSERT INTO pra (id, name, ai_id, crop_id, ap_id) VALUES (2, 'Second project', 2, 4, 3)");
    Frame()->BtnRefreshClick();
    ASSERT_EQ(Selector()->currentText(), "Example: potatoes");
    ASSERT_EQ(Selector()->itemText(Selector()->currentIndex() + 1), "Second project");
    wintest::MakeActive(window.get());
  }
  ManageItemFrame* Frame() { return Find<ManageItemFrame>("frameManagePRA"); }
  QComboBox* Selector() { return Frame()->Lookup(); }
  QPushButton* Save() { return Find<QPushButton>("btnSavePRA"); }
  int Questions() {
    return static_cast<int>(std::count_if(services.dialogs.shown.begin(), services.dialogs.shown.end(),
                                          [](const auto& e) { return e.text == kSaveQuestion; }));
  }
  // The focus in the selector without its question, as the window puts it
  // there at every activation (after a combo's list has closed, say). Keys
  // and clicks of the test reach the selector whether or not the window is
  // the active one: no entry into it is seen in either case.
  void FocusAsOnActivation() {
    Selector()->setFocus(Qt::ActiveWindowFocusReason);
    QApplication::processEvents();
  }
  // The user enters the selector from another box with `reason` (a click or
  // the tab key). Other windows on the same display may take the activation
  // at any moment: the entry is made again until the window was active
  // while it was made.
  void EnterSelector(Qt::FocusReason reason) {
    ASSERT_TRUE(QTest::qWaitFor(
        [this, reason] {
          if (!wintest::MakeActive(window.get())) return false;
          Find<QComboBox>("lkpCrop")->setFocus(Qt::OtherFocusReason);
          Selector()->setFocus(reason);
          return Selector()->hasFocus();
        },
        20000))
        << "the window did not become active";
  }
  // One notch of the wheel over the selector, downwards, while the window is
  // active and the selector holds the focus (the window gives it back on
  // activation); turned again until the selector has turned.
  void WheelDown() {
    QComboBox* s = Selector();
    QSignalSpy turned(s, &QComboBox::activated);
    ASSERT_TRUE(QTest::qWaitFor(
        [this, s, &turned] {
          if (!wintest::MakeActive(window.get()) || !s->hasFocus()) return false;
          const QPointF local = QRectF(s->rect()).center();
          QWheelEvent e(local, s->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
          QApplication::sendEvent(s, &e);
          return !turned.isEmpty();
        },
        20000))
        << "the selector did not turn";
    EXPECT_EQ(turned.count(), 1);
  }
  // A click on the selector opens its list; a click on the entry chooses it.
  // Other windows on the same display may close the list before the entry
  // is clicked; nothing is chosen then, and the two clicks are made again.
  void ClickInList(const QString& text) {
    QComboBox* s = Selector();
    QAbstractItemView* view = s->view();
    const int row = s->findText(text);
    ASSERT_GE(row, 0);
    QSignalSpy chosen(s, &QComboBox::activated);
    for (int attempt = 0; attempt < 20 && chosen.isEmpty(); ++attempt) {
      QTest::mouseClick(s, Qt::LeftButton);
      if (!QTest::qWaitFor([view] { return view->isVisible(); }, 2000)) continue;
      const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
      // The list ignores the release of the click that opened it for a
      // moment: the click is repeated until the list has closed.
      (void)QTest::qWaitFor(
          [view, at] {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            return !view->isVisible();
          },
          5000);
    }
    ASSERT_EQ(chosen.count(), 1) << "the list took no click";
    EXPECT_EQ(chosen.at(0).at(0).toInt(), row);
  }
  // Letters typed into the selector as one word: they search together,
  // however long the window takes over what the first of them brings (the
  // question, the save, the load of the project), as a user's letters do
  // while the window is busy. A pause beyond the keyboard's interval would
  // make each later letter a search of its own ("e" finding "Example").
  void TypeInSelector(const QString& letters) {
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(std::numeric_limits<int>::max());
    QTest::keyClicks(Selector(), letters);
    QApplication::setKeyboardInputInterval(interval);
  }
  // Runs `during` while another connection holds the main database locked,
  // as `sqlite3 main.db` does with "BEGIN EXCLUSIVE; SELECT count(*) FROM
  // pra;" left open; the lock ends afterwards.
  void WhileLocked(const std::function<void()>& during) {
    wb::Database other;
    other.Open(dbs.Path("main"), false);
    other.Exec("BEGIN EXCLUSIVE");
    ASSERT_GT(other.Query("SELECT count(*) FROM pra").rows[0][0].AsInteger(), 0);
    during();
    other.Exec("ROLLBACK");
  }
  // Opens the database window from the menu and runs `inside` in it.
  void InDatabaseWindow(std::function<void(wb::ui::DatabaseWindow&)> inside) {
    wintest::WhenModal("frmDBManagement", [inside](QWidget* w) {
      auto* dbWindow = qobject_cast<wb::ui::DatabaseWindow*>(w);
      ASSERT_NE(dbWindow, nullptr);
      inside(*dbWindow);
      if (w->isVisible()) wintest::Click(w, "btnOK");
    });
    window->Action("actDatabaseManagement")->trigger();
  }
  static void ShowBackupPage(wb::ui::DatabaseWindow& w) {
    auto* pages = w.findChild<QTabWidget*>("pcDBManagement");
    pages->setCurrentWidget(pages->findChild<QWidget*>("tsBackup"));
    QApplication::processEvents();
  }
  // The batch page shown, with the monitoring database as its type of source.
  wb::ui::BatchPage& BatchOnMonitoring() {
    wb::ui::BatchPage& page = window->Pages().Batch();
    Find<QTabWidget>("pcProject")->setCurrentWidget(Find("tsASB"));
    QTest::mouseClick(page.findChild<QWidget*>("rbASBKelvo"), Qt::LeftButton);
    return page;
  }
  // The shipped monitoring database chosen as the source, as its button does.
  void ChooseMonitoringSource() {
    services.files.answers = {wb::ui::Q(dbs.Path("monitoring").string())};
    window->Pages().Batch().SelectSourceAction()->trigger();
  }
  // The scheme's change still pending after a save that failed, and the
  // failure lifted: Save stores it without a word.
  void SaveStoresThePendingScheme() {
    EXPECT_EQ(Column(1, kScheme.column), kScheme.stored);
    services.dialogs.shown.clear();
    QTest::mouseClick(Save(), Qt::LeftButton);
    EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
    EXPECT_EQ(Column(1, kScheme.column), kScheme.id);
    EXPECT_EQ(Save()->text(), "Save");
  }
};

struct Leave {
  const char* what;
  Change change;
  // Run before the change (where the focus stands), then the way out.
  std::function<void(PendingSelectionTest&)> before;
  std::function<void(PendingSelectionTest&)> leave;
  bool otherProject;  // the second project is current afterwards
  // Asked as the focus comes to the selector, before the way out: only Yes
  // ends the question there (after No the change is asked about again at
  // the way out; see ANoAtTheSelectorsFocusIsAskedAgain...).
  bool yesOnly = false;
};

struct LeaveCase {
  Leave leave;
  DialogAnswer answer;
};

class PendingSelectionCases : public PendingSelectionTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(PendingSelectionCases, APendingSelectionIsSavedOrDroppedAsAnsweredOnce) {
  const Leave& l = GetParam().leave;
  const DialogAnswer answer = GetParam().answer;
  const Change& c = l.change;
  StartWithTwoProjects();
  if (l.before) l.before(*this);
  Choose(c.combo, c.text);
  ASSERT_EQ(Save()->text(), "Save!");
  ASSERT_EQ(Column(1, c.column), c.stored);
  services.dialogs.shown.clear();
  services.dialogs.answers = {answer};

  l.leave(*this);

  EXPECT_EQ(Questions(), 1) << services.dialogs.Last();
  EXPECT_TRUE(services.dialogs.answers.empty());
  // The stored project is what the answer said.
  const std::int64_t kept = answer == DialogAnswer::Yes ? c.id : c.stored;
  EXPECT_EQ(Column(1, c.column), kept);
  EXPECT_FALSE(Manager().Modified);
  EXPECT_EQ(Save()->text(), "Save");
  if (l.otherProject) {
    EXPECT_EQ(Selector()->currentText(), "Second project");
    EXPECT_EQ(Pra().ItemId(TopicType::None), 2);
    EXPECT_EQ(Pra().ItemId(TopicType::CR), 4);
    EXPECT_EQ(Pra().ItemId(TopicType::AP), 3);
  } else {
    // Loaded again as stored: the change is there after Yes, gone after No.
    EXPECT_EQ(Selector()->currentText(), "Example: potatoes");
    EXPECT_EQ(Pra().ItemId(TopicType::None), 1);
    EXPECT_EQ(Pra().ItemId(c.type), kept);
    EXPECT_EQ(Find<QComboBox>(c.combo)->currentText() == c.text, answer == DialogAnswer::Yes);
  }
  // Nothing is left unsaved: the close asks only whether to close.
  CloseWithYes();
}

const Leave kLeaves[] = {
    {"ClickOnTheSelectorAndItsList", kCrop, [](PendingSelectionTest& t) { t.FocusAsOnActivation(); },
     [](PendingSelectionTest& t) { t.ClickInList("Second project"); }, true},
    {"ArrowKeyInTheSelector", kCrop, [](PendingSelectionTest& t) { t.FocusAsOnActivation(); },
     [](PendingSelectionTest& t) { QTest::keyClick(t.Selector(), Qt::Key_Down); }, true},
    // The focus in another box: the click that brings it to the selector
    // opens the list, and the pick is the one occasion.
    {"ClickFromAnotherBoxOnTheSelectorAndItsList", kCrop, nullptr,
     [](PendingSelectionTest& t) {
       ASSERT_TRUE(QTest::qWaitFor([&t] { return wintest::MakeActive(t.window.get()); }, 20000));
       t.Find<QComboBox>("lkpCrop")->setFocus(Qt::OtherFocusReason);
       t.ClickInList("Second project");
     },
     true},
    // Clicked into before the change: the wheel turns it without its entry
    // question.
    {"WheelInTheSelectorClickedBefore", kCrop,
     [](PendingSelectionTest& t) { t.EnterSelector(Qt::MouseFocusReason); },
     [](PendingSelectionTest& t) { t.WheelDown(); },
     true},
    // Tabbed into after the change: asked on entry; saved there, nothing is
    // left to ask at the turn.
    {"WheelAfterTabbingIn", kCrop, nullptr,
     [](PendingSelectionTest& t) {
       t.EnterSelector(Qt::TabFocusReason);
       t.WheelDown();
     },
     true, true},
    {"DatabaseWindowOK", kScheme, nullptr,
     [](PendingSelectionTest& t) { t.InDatabaseWindow([](wb::ui::DatabaseWindow&) {}); }, false},
    {"BackupThenOK", kScheme, nullptr,
     [](PendingSelectionTest& t) {
       const std::filesystem::path folder = t.Scratch() / "backups";
       std::filesystem::create_directories(folder);
       t.context->settings.BackupFolder = wb::ui::Q(folder.string());
       t.InDatabaseWindow([folder](wb::ui::DatabaseWindow& w) {
         PendingSelectionTest::ShowBackupPage(w);
         QSignalSpy done(&w, &wb::ui::DatabaseWindow::backupFinished);
         wintest::Click(&w, "btnBackup");
         ASSERT_TRUE(done.count() > 0 || done.wait(20000)) << "the backup did not end";
         EXPECT_EQ(done.at(0).at(0).toBool(), true);
         EXPECT_FALSE(std::filesystem::is_empty(folder));
       });
     },
     false},
    {"ReconnectionThenOK", kScheme, nullptr,
     [](PendingSelectionTest& t) {
       t.InDatabaseWindow([](wb::ui::DatabaseWindow& w) {
         PendingSelectionTest::ShowBackupPage(w);
         QLabel* reconnect = nullptr;
         for (QLabel* l : w.findChildren<QLabel*>())
           if (l->text() == "Backup folder:") reconnect = l;
         ASSERT_NE(reconnect, nullptr);
         QTest::mouseClick(reconnect, Qt::LeftButton);
       });
     },
     false},
    {"MonitoringSource", kScheme, [](PendingSelectionTest& t) { t.BatchOnMonitoring(); },
     [](PendingSelectionTest& t) {
       t.ChooseMonitoringSource();
       EXPECT_EQ(t.window->Pages().Batch().Source().RowCount(), 3);
     },
     false},
};

std::vector<LeaveCase> AllLeaveCases() {
  std::vector<LeaveCase> cases;
  for (const Leave& l : kLeaves)
    for (DialogAnswer a : {DialogAnswer::Yes, DialogAnswer::No})
      if (a == DialogAnswer::Yes || !l.yesOnly) cases.push_back({l, a});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Ways, PendingSelectionCases, ::testing::ValuesIn(AllLeaveCases()),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) {
                           return std::string(info.param.leave.what) +
                                  (info.param.answer == DialogAnswer::Yes ? "_Yes" : "_No");
                         });

// The same project chosen again in the list, or renamed with Edit, keeps its
// unsaved selection and asks nothing.
TEST_F(PendingSelectionTest, APendingSelectionStaysWhenItsOwnProjectIsChosenAgainOrRenamed) {
  StartWithTwoProjects();
  FocusAsOnActivation();
  Choose("lkpCrop", "Maize");
  services.dialogs.shown.clear();

  ClickInList("Example: potatoes");
  EXPECT_EQ(Questions(), 0);
  EXPECT_EQ(Save()->text(), "Save!");
  EXPECT_EQ(Pra().ItemId(TopicType::CR), 2);
  EXPECT_EQ(Find<QComboBox>("lkpCrop")->currentText(), "Maize");

  wintest::WhenModal([](QDialog& d) {
    auto* name = d.findChild<QLineEdit*>("edtName");
    name->clear();
    QTest::keyClicks(name, "Example: potatoes, renamed");
    QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  QTest::mouseClick(Frame()->EditButton(), Qt::LeftButton);
  EXPECT_EQ(Questions(), 0);
  EXPECT_EQ(Selector()->currentText(), "Example: potatoes, renamed");
  EXPECT_EQ(Pra().ItemNames[0], "Example: potatoes, renamed");
  EXPECT_EQ(Save()->text(), "Save!");
  EXPECT_EQ(Pra().ItemId(TopicType::CR), 2);
  EXPECT_EQ(Column(1, "crop_id"), 1);

  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(Column(1, "crop_id"), 2);
  EXPECT_EQ(Save()->text(), "Save");
  CloseWithYes();
}

// Yes that cannot store the change (a read-only project) keeps the project
// and its change; No then lets the other project come.
TEST_F(PendingSelectionTest, APendingSelectionThatCannotBeSavedKeepsItsProject) {
  StartWithTwoProjects();
  Main().Exec("UPDATE pra SET readonly = 1 WHERE id = 1");
  Frame()->BtnRefreshClick();
  FocusAsOnActivation();
  Choose("lkpCrop", "Maize");
  services.dialogs.shown.clear();

  services.dialogs.answers = {DialogAnswer::Yes};
  QTest::keyClick(Selector(), Qt::Key_Down);
  EXPECT_EQ(Questions(), 1);
  EXPECT_TRUE(services.dialogs.Saw("is read-only: the selection was not saved."));
  EXPECT_EQ(Selector()->currentText(), "Example: potatoes");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 1);
  EXPECT_EQ(Pra().ItemId(TopicType::CR), 2);
  EXPECT_EQ(Save()->text(), "Save!");
  EXPECT_EQ(Column(1, "crop_id"), 1);

  services.dialogs.answers = {DialogAnswer::No};
  QTest::keyClick(Selector(), Qt::Key_Down);
  EXPECT_EQ(Questions(), 2);
  EXPECT_EQ(Selector()->currentText(), "Second project");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 2);
  EXPECT_EQ(Column(1, "crop_id"), 1);
  EXPECT_EQ(Save()->text(), "Save");
  CloseWithYes();
}

// What loads the projects anew: the database window, or a monitoring
// database chosen as the batch source.
enum class Reload { DatabaseWindow, MonitoringSource };

struct FailedSaveReload {
  const char* name;
  Reload way;
  wintest::SaveFault fault;
};
void PrintTo(const FailedSaveReload& c, std::ostream* os) { *os << c.name; }

class TheReloadWhoseSaveFails : public PendingSelectionTest,
                                public ::testing::WithParamInterface<FailedSaveReload> {};

// Yes to the save question, and the save fails (a full disk, a
// write-protected database, another program's lock; the save says why): the
// database window does not open, or the monitoring database does not become
// the source, and nothing more is said. The change stays pending as the
// boxes show it, the row as stored; once the save can be made, Save stores
// the change and the way is open again without a question.
TEST_P(TheReloadWhoseSaveFails, OpensNothingAndKeepsTheChangePendingUntilItCanBeSaved) {
  const FailedSaveReload& c = GetParam();
  wintest::FailingMainDatabase db(Scratch() / "disk", dbs.Path("main"), c.fault);
  if (!db.Unavailable().empty()) GTEST_SKIP() << db.Unavailable();
  WriteIni("[Properties]\nDatabaseNameMORVEL=" + db.File().string() + "\nDatabaseNameAI=" + dbs.Path("ai").string() +
           "\n");
  Build();
  ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
  wb::ui::BatchPage& batch = c.way == Reload::MonitoringSource ? BatchOnMonitoring() : window->Pages().Batch();
  Choose(kScheme.combo, kScheme.text);
  ASSERT_EQ(Save()->text(), "Save!");
  ASSERT_EQ(Column(1, kScheme.column), kScheme.stored);
  auto* source = batch.findChild<QLineEdit*>("edtASBFileName");
  services.dialogs.shown.clear();

  ASSERT_TRUE(db.Make());
  services.dialogs.answers = {DialogAnswer::Yes};
  {
    wintest::NoModal noDatabaseWindow("frmDBManagement");
    if (c.way == Reload::DatabaseWindow)
      window->Action("actDatabaseManagement")->trigger();
    else
      ChooseMonitoringSource();
  }
  db.Met();

  EXPECT_EQ(services.dialogs.Texts(), (std::vector<std::string>{kSaveQuestion, db.SaveMessage()}));
  EXPECT_TRUE(services.dialogs.answers.empty());
  EXPECT_TRUE(Manager().Modified);
  EXPECT_EQ(Save()->text(), "Save!");
  EXPECT_EQ(Find<QComboBox>(kScheme.combo)->currentText(), kScheme.text);
  ASSERT_TRUE(Manager().Ready());
  EXPECT_EQ(Pra().ItemId(TopicType::AP), kScheme.id);
  EXPECT_TRUE(Manager().KelvoPath.empty());
  EXPECT_TRUE(context->settings.DatabaseNameKelvo_ASB.isEmpty());
  EXPECT_TRUE(source->text().isEmpty());
  EXPECT_EQ(batch.Source().RowCount(), 0);

  db.Lift();
  SaveStoresThePendingScheme();
  if (c.way == Reload::DatabaseWindow) {
    InDatabaseWindow([](wb::ui::DatabaseWindow&) {});
  } else {
    ChooseMonitoringSource();
    EXPECT_EQ(batch.Source().RowCount(), 3);
    EXPECT_EQ(source->text().toStdString(), dbs.Path("monitoring").string());
  }
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  EXPECT_EQ(Find<QComboBox>(kScheme.combo)->currentText(), kScheme.text);
  EXPECT_EQ(Save()->text(), "Save");
  CloseWithYes();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TheReloadWhoseSaveFails,
    ::testing::Values(
        FailedSaveReload{"DatabaseWindowOnAFullDisk", Reload::DatabaseWindow, wintest::SaveFault::FullDisk},
        FailedSaveReload{"DatabaseWindowWriteProtected", Reload::DatabaseWindow, wintest::SaveFault::WriteProtected},
        FailedSaveReload{"DatabaseWindowLocked", Reload::DatabaseWindow, wintest::SaveFault::Locked},
        FailedSaveReload{"MonitoringSourceOnAFullDisk", Reload::MonitoringSource, wintest::SaveFault::FullDisk},
        FailedSaveReload{"MonitoringSourceWriteProtected", Reload::MonitoringSource,
                         wintest::SaveFault::WriteProtected},
        FailedSaveReload{"MonitoringSourceLocked", Reload::MonitoringSource, wintest::SaveFault::Locked}),
    [](const ::testing::TestParamInfo<FailedSaveReload>& i) { return std::string(i.param.name); });

class MonitoringSourceWhileLocked : public PendingSelectionTest, public ::testing::WithParamInterface<bool> {};

// A monitoring database chosen as the batch source while another program
// holds the main database locked (with no change pending, or with one whose
// question was answered No): opening it would read the projects anew, which
// cannot be done. The message names both files and why; the window keeps
// its projects, with the change still pending, and the source is not taken.
// Once the lock has ended the source opens.
TEST_P(MonitoringSourceWhileLocked, KeepsTheProjectsAndOpensOnceTheLockHasEnded) {
  const bool pending = GetParam();
  wintest::FailingMainDatabase db(Scratch() / "disk", dbs.Path("main"), wintest::SaveFault::Locked);
  WriteIni("[Properties]\nDatabaseNameMORVEL=" + db.File().string() + "\nDatabaseNameAI=" + dbs.Path("ai").string() +
           "\n");
  Build();
  ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
  wb::ui::BatchPage& batch = BatchOnMonitoring();
  if (pending) Choose(kScheme.combo, kScheme.text);
  ASSERT_EQ(Save()->text(), pending ? "Save!" : "Save");
  // A project built anew may take the freed one's address: mark this one.
  Pra().Plot = "built before the source was chosen";
  auto* source = batch.findChild<QLineEdit*>("edtASBFileName");
  services.dialogs.shown.clear();

  ASSERT_TRUE(db.Make());
  if (pending) services.dialogs.answers = {DialogAnswer::No};
  ChooseMonitoringSource();

  std::vector<std::string> said;
  if (pending) said.push_back(kSaveQuestion);
  said.push_back("The Kelvo result database \"" + dbs.Path("monitoring").string() +
                 "\" was not opened as the source: opening it reads the projects anew from the MORVEL database, "
                 "which failed.\r\n" +
                 wb::LockedText(db.File()) + "\r\nThe projects stay as they were.");
  EXPECT_EQ(services.dialogs.Texts(), said);
  ASSERT_TRUE(Manager().Ready());
  EXPECT_EQ(Pra().Plot, "built before the source was chosen");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 1);
  EXPECT_EQ(Manager().Modified, pending);
  EXPECT_EQ(Save()->text(), pending ? "Save!" : "Save");
  EXPECT_EQ(Pra().ItemId(kScheme.type), pending ? kScheme.id : kScheme.stored);
  EXPECT_EQ(Find<QComboBox>(kScheme.combo)->currentText() == kScheme.text, pending);
  EXPECT_TRUE(Manager().KelvoPath.empty());
  EXPECT_TRUE(context->settings.DatabaseNameKelvo_ASB.isEmpty());
  EXPECT_TRUE(source->text().isEmpty());
  EXPECT_EQ(batch.Source().RowCount(), 0);

  db.Lift();
  services.dialogs.shown.clear();
  if (pending) services.dialogs.answers = {DialogAnswer::Yes};
  ChooseMonitoringSource();
  EXPECT_EQ(services.dialogs.Texts(), pending ? std::vector<std::string>{kSaveQuestion} : std::vector<std::string>{});
  ASSERT_TRUE(Manager().Ready());
  EXPECT_NE(Pra().Plot, "built before the source was chosen");
  EXPECT_EQ(batch.Source().RowCount(), 3);
  EXPECT_EQ(source->text().toStdString(), dbs.Path("monitoring").string());
  EXPECT_EQ(Manager().KelvoPath, dbs.Path("monitoring").string());
  EXPECT_EQ(Column(1, kScheme.column), pending ? kScheme.id : kScheme.stored);
  EXPECT_EQ(Pra().ItemId(kScheme.type), pending ? kScheme.id : kScheme.stored);
  EXPECT_EQ(Save()->text(), "Save");
  CloseWithYes();
}

INSTANTIATE_TEST_SUITE_P(Changes, MonitoringSourceWhileLocked, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "PendingAnsweredNo" : "NonePending");
                         });

class NewWhoseSaveFails : public PendingSelectionTest, public ::testing::WithParamInterface<wintest::SaveFault> {};

// New on Home, Yes to the save question, and the save fails (a full disk,
// another program's lock; the save says why): New is called off, nothing
// more is asked and no project is made. A database write-protected
// meanwhile is refused as at start: New says so at once, without offering
// to save first. The
// change stays pending as the boxes show it, the row as stored; once the
// save can be made, Save stores it.
TEST_P(NewWhoseSaveFails, MakesNothingAndKeepsTheChangePendingUntilItCanBeSaved) {
  wintest::FailingMainDatabase db(Scratch() / "disk", dbs.Path("main"), GetParam());
  if (!db.Unavailable().empty()) GTEST_SKIP() << db.Unavailable();
  WriteIni("[Properties]\nDatabaseNameMORVEL=" + db.File().string() + "\nDatabaseNameAI=" + dbs.Path("ai").string() +
           "\n");
  Build();
  ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
  Choose(kScheme.combo, kScheme.text);
  ASSERT_EQ(Save()->text(), "Save!");
  const std::int64_t projects = Main().Query("SELECT count(*) FROM pra").rows[0][0].AsInteger();
  services.dialogs.shown.clear();

  ASSERT_TRUE(db.Make());
  services.dialogs.answers = {DialogAnswer::Yes};
  {
    wintest::NoModal noEditor("frmEditItem");
    QTest::mouseClick(Frame()->NewButton(), Qt::LeftButton);
  }
  db.Met();

  if (GetParam() == wintest::SaveFault::WriteProtected) {
    EXPECT_EQ(services.dialogs.Texts(),
              std::vector<std::string>{wb::NotWritableText(db.File()) + "\r\nNo new item can be made in it."});
    services.dialogs.answers.clear();
  } else {
    EXPECT_EQ(services.dialogs.Texts(), (std::vector<std::string>{kSaveQuestion, db.SaveMessage()}));
    EXPECT_TRUE(services.dialogs.answers.empty());
  }
  EXPECT_TRUE(Manager().Modified);
  EXPECT_EQ(Save()->text(), "Save!");
  EXPECT_EQ(Selector()->currentText(), "Example: potatoes");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 1);
  EXPECT_EQ(Pra().ItemId(kScheme.type), kScheme.id);
  EXPECT_EQ(Find<QComboBox>(kScheme.combo)->currentText(), kScheme.text);

  db.Lift();
  EXPECT_EQ(Main().Query("SELECT count(*) FROM pra").rows[0][0].AsInteger(), projects);
  SaveStoresThePendingScheme();
  CloseWithYes();
}

INSTANTIATE_TEST_SUITE_P(Faults, NewWhoseSaveFails,
                         ::testing::Values(wintest::SaveFault::FullDisk, wintest::SaveFault::WriteProtected,
                                           wintest::SaveFault::Locked),
                         [](const ::testing::TestParamInfo<wintest::SaveFault>& i) {
                           switch (i.param) {
                             case wintest::SaveFault::FullDisk: return std::string("FullDisk");
                             case wintest::SaveFault::WriteProtected: return std::string("WriteProtected");
                             case wintest::SaveFault::Locked: return std::string("Locked");
                           }
                           return std::string();
                         });

// A read-only project's selection cannot be saved in it: Yes at New's save
// question is refused with the advice to make a new project to keep it, and
// the project New makes (an empty one: nothing of a read-only project is
// copied) holds the selection as the boxes show it, saved. Cancel in the
// editor makes nothing and keeps the change pending.
TEST_F(PendingSelectionTest, ANewProjectKeepsTheSelectionOfAReadOnlyProject) {
  StartWithTwoProjects();
  Main().Exec("UPDATE pra SET readonly = 1 WHERE id = 1");
  Frame()->BtnRefreshClick();
  ASSERT_EQ(Pra().ItemId(TopicType::CR), 999);
  ASSERT_EQ(Pra().ItemId(TopicType::AQ), 0);
  Choose(kCrop.combo, kCrop.text);
  Choose("lkpAI", "Betamethrin");
  ASSERT_EQ(Save()->text(), "Save!");
  const std::int64_t projects = Main().Query("SELECT count(*) FROM pra").rows[0][0].AsInteger();
  const std::string refusal =
      "The project \"Example: potatoes\" is read-only: the selection was not saved.\r\n"
      "Make a new project (New) to keep it.";

  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    services.dialogs.shown.clear();
    services.dialogs.answers = {DialogAnswer::Yes};
    wintest::WhenModal([ok](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), "New Project");
      auto* name = d.findChild<QLineEdit*>("edtName");
      name->clear();
      QTest::keyClicks(name, "Maize with Betamethrin");
      QTest::mouseClick(d.findChild<QPushButton*>(ok ? "btnOK" : "btnCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(Frame()->NewButton(), Qt::LeftButton);
    wintest::ModalExpectations::Settle();
    EXPECT_EQ(services.dialogs.Texts(), (std::vector<std::string>{kSaveQuestion, refusal}));
    EXPECT_EQ(Main().Query("SELECT count(*) FROM pra").rows[0][0].AsInteger(), projects + (ok ? 1 : 0));
    if (!ok) {
      EXPECT_EQ(Selector()->currentText(), "Example: potatoes");
      EXPECT_EQ(Save()->text(), "Save!");
      EXPECT_EQ(Pra().ItemId(TopicType::CR), kCrop.id);
    }
  }
  ASSERT_EQ(Selector()->currentText(), "Maize with Betamethrin");
  const std::int64_t made = Pra().ItemId(TopicType::None);
  EXPECT_GT(made, 2);
  EXPECT_EQ(Pra().ItemId(TopicType::CR), kCrop.id);
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 3);
  EXPECT_EQ(Pra().ItemId(TopicType::AQ), 0);
  EXPECT_EQ(Find<QComboBox>(kCrop.combo)->currentText(), kCrop.text);
  EXPECT_EQ(Find<QComboBox>("lkpAI")->currentText(), "Betamethrin");
  EXPECT_EQ(Column(made, "crop_id"), kCrop.id);
  EXPECT_EQ(Column(made, "ai_id"), 3);
  EXPECT_EQ(Column(made, "readonly"), 0);
  EXPECT_EQ(Column(1, "crop_id"), kCrop.stored);
  EXPECT_FALSE(Manager().Modified);
  EXPECT_EQ(Save()->text(), "Save");
  CloseWithYes();
}

// A way to choose the second project with the focus in the selector.
struct Way {
  const char* what;
  std::function<void(PendingSelectionTest&)> choose;
};

struct AskedAgainCase {
  Way way;
  DialogAnswer answer;  // at the change of project
};

class AskedAgainCases : public PendingSelectionTest, public ::testing::WithParamInterface<AskedAgainCase> {};

// No at the question that comes as the focus reaches the selector (Shift+Tab
// from the boxes below) leaves the change pending, as the boxes show it: the
// change of project that follows asks again, once, and Yes stores it, No
// drops it.
TEST_P(AskedAgainCases, ANoAtTheSelectorsFocusIsAskedAgainAtTheChangeOfProject) {
  const Way& way = GetParam().way;
  const DialogAnswer answer = GetParam().answer;
  StartWithTwoProjects();
  Choose(kScheme.combo, kScheme.text);
  ASSERT_EQ(Save()->text(), "Save!");
  services.dialogs.shown.clear();

  services.dialogs.answers = {DialogAnswer::No};
  EnterSelector(Qt::BacktabFocusReason);
  ASSERT_EQ(Questions(), 1) << services.dialogs.Last();
  EXPECT_EQ(Find<QComboBox>(kScheme.combo)->currentText(), kScheme.text);
  EXPECT_EQ(Save()->text(), "Save!");
  EXPECT_EQ(Column(1, kScheme.column), kScheme.stored);

  services.dialogs.answers = {answer};
  way.choose(*this);
  EXPECT_EQ(Questions(), 2) << services.dialogs.Last();
  EXPECT_TRUE(services.dialogs.answers.empty());
  EXPECT_EQ(Column(1, kScheme.column), answer == DialogAnswer::Yes ? kScheme.id : kScheme.stored);
  EXPECT_EQ(Selector()->currentText(), "Second project");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 2);
  EXPECT_EQ(Pra().ItemId(TopicType::AP), 3);
  EXPECT_FALSE(Manager().Modified);
  EXPECT_EQ(Save()->text(), "Save");
  CloseWithYes();
}

const Way kWays[] = {
    {"PageDown", [](PendingSelectionTest& t) { QTest::keyClick(t.Selector(), Qt::Key_PageDown); }},
    {"PickWithTheMouse", [](PendingSelectionTest& t) { t.ClickInList("Second project"); }},
    {"TypedLetters", [](PendingSelectionTest& t) { t.TypeInSelector("Sec"); }},
    {"Wheel", [](PendingSelectionTest& t) { t.WheelDown(); }},
};

std::vector<AskedAgainCase> AllAskedAgainCases() {
  std::vector<AskedAgainCase> cases;
  for (const Way& w : kWays)
    for (DialogAnswer a : {DialogAnswer::Yes, DialogAnswer::No}) cases.push_back({w, a});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AfterNo, AskedAgainCases, ::testing::ValuesIn(AllAskedAgainCases()),
                         [](const ::testing::TestParamInfo<AskedAgainCase>& info) {
                           return std::string(info.param.way.what) +
                                  (info.param.answer == DialogAnswer::Yes ? "_Yes" : "_No");
                         });

// What comes once the lock on the main database has ended: another project
// chosen (the question answered Yes or No), or Save.
enum class AfterLock { OtherProjectYes, OtherProjectNo, Save };

class PendingWhileLockedCases : public PendingSelectionTest, public ::testing::WithParamInterface<AfterLock> {};

// Another program holds the main database locked while the pesticide is
// changed on Home: the box says so, and the change is pending ("Save!") as
// the pesticide box shows it. Once the lock is gone the change is asked
// about when another project is chosen, or stored by Save.
TEST_P(PendingWhileLockedCases, AChangeMadeWhileTheDatabaseIsLockedStaysPending) {
  const AfterLock after = GetParam();
  StartWithTwoProjects();
  FocusAsOnActivation();
  ASSERT_EQ(Column(1, "ai_id"), 2);
  auto* pesticide = Find<QComboBox>("lkpAI");
  ASSERT_EQ(pesticide->currentText(), "Alphazin");
  services.dialogs.shown.clear();
  WhileLocked([pesticide] { QTest::keyClick(pesticide, Qt::Key_Down); });
  EXPECT_TRUE(services.dialogs.Saw(wb::LockedText(dbs.Path("main")))) << services.dialogs.Last();
  EXPECT_EQ(Questions(), 0);
  EXPECT_EQ(pesticide->currentText(), "Betamethrin");
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 3);
  EXPECT_TRUE(Manager().Modified);
  EXPECT_EQ(Save()->text(), "Save!");
  EXPECT_EQ(Column(1, "ai_id"), 2);

  services.dialogs.shown.clear();
  if (after == AfterLock::Save) {
    QTest::mouseClick(Save(), Qt::LeftButton);
    EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
    EXPECT_EQ(Column(1, "ai_id"), 3);
    EXPECT_EQ(Save()->text(), "Save");
  } else {
    const DialogAnswer answer = after == AfterLock::OtherProjectYes ? DialogAnswer::Yes : DialogAnswer::No;
    services.dialogs.answers = {answer};
    QTest::keyClick(Selector(), Qt::Key_Down);
    EXPECT_EQ(Questions(), 1) << services.dialogs.Last();
    EXPECT_TRUE(services.dialogs.answers.empty());
    EXPECT_EQ(Column(1, "ai_id"), answer == DialogAnswer::Yes ? 3 : 2);
    EXPECT_EQ(Selector()->currentText(), "Second project");
    EXPECT_EQ(Pra().ItemId(TopicType::None), 2);
    EXPECT_EQ(Pra().ItemId(TopicType::PE), 2);
    EXPECT_EQ(pesticide->currentText(), "Alphazin");
    EXPECT_EQ(Save()->text(), "Save");
  }
  EXPECT_FALSE(Manager().Modified);
  CloseWithYes();
}

INSTANTIATE_TEST_SUITE_P(AfterTheLock, PendingWhileLockedCases,
                         ::testing::Values(AfterLock::OtherProjectYes, AfterLock::OtherProjectNo, AfterLock::Save),
                         [](const ::testing::TestParamInfo<AfterLock>& info) {
                           switch (info.param) {
                             case AfterLock::OtherProjectYes: return std::string("OtherProjectYes");
                             case AfterLock::OtherProjectNo: return std::string("OtherProjectNo");
                             case AfterLock::Save: return std::string("Save");
                           }
                           return std::string();
                         });

// Another project chosen while another program holds the main database
// locked: the box says so, and the project that could not be read is not
// shown as the current one. The current project stays, with its pending
// change dropped by no one; once the lock is gone the change of project asks
// again.
TEST_F(PendingSelectionTest, APendingChangeStaysWhenAnotherProjectIsChosenWhileLocked) {
  StartWithTwoProjects();
  FocusAsOnActivation();
  Choose(kScheme.combo, kScheme.text);
  ASSERT_EQ(Save()->text(), "Save!");
  services.dialogs.shown.clear();
  services.dialogs.answers = {DialogAnswer::No};
  WhileLocked([this] { QTest::keyClick(Selector(), Qt::Key_Down); });
  EXPECT_EQ(Questions(), 1);
  EXPECT_TRUE(services.dialogs.Saw(wb::LockedText(dbs.Path("main")))) << services.dialogs.Last();
  EXPECT_EQ(Selector()->currentText(), "Example: potatoes");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 1);
  EXPECT_EQ(Pra().ItemId(TopicType::AP), kScheme.id);
  EXPECT_EQ(Find<QComboBox>(kScheme.combo)->currentText(), kScheme.text);
  EXPECT_EQ(Save()->text(), "Save!");

  services.dialogs.shown.clear();
  services.dialogs.answers = {DialogAnswer::Yes};
  QTest::keyClick(Selector(), Qt::Key_Down);
  EXPECT_EQ(Questions(), 1) << services.dialogs.Last();
  EXPECT_EQ(Column(1, kScheme.column), kScheme.id);
  EXPECT_EQ(Selector()->currentText(), "Second project");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 2);
  EXPECT_EQ(Save()->text(), "Save");
  CloseWithYes();
}

}  // namespace
