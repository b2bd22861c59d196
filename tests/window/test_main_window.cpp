// The main window's journeys: the first start without settings, a restart
// with the saved bounds, a second copy refused, start-up without a usable
// database, the close sequence (also one whose save fails), minimising, the
// tool bar.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "tests/support/small_disk.h"
#include "tests/window/main_window_fixture.h"
#include "tests/window/save_fault.h"
#include "workbench/data/data_module.h"
#include "workbench/data/database.h"
#include "workbench/ui/base/utilities.h"

namespace {

using wb::DialogAnswer;
using wb::ui::MainWindow;
using wintest::Click;
using wintest::WhenModal;

class MainWindowTest : public wintest::MainWindowFixture {};

TEST_F(MainWindowTest, FirstStartWithoutSettingsAsksForTheDatabasesAndWritesSettingsAtClose) {
  // Nothing beside the program, nothing in the user's folder: the database
  // window opens at once; the user picks both files there.
  services.files.answers = {wb::ui::Q(dbs.Path("main").string()), wb::ui::Q(dbs.Path("ai").string())};
  bool sawWindow = false;
  WhenModal("frmDBManagement", [&](QWidget* w) {
    sawWindow = true;
    Click(w, "btnSelectMORVEL");
    Click(w, "btnSelectAI");
    Click(w, "btnOK");
  });
  Build();
  ASSERT_EQ(window->Start(), MainWindow::StartResult::Running);
  EXPECT_TRUE(sawWindow);
  EXPECT_EQ(services.files.captions, (std::vector<QString>{"Select MORVEL database",
                                                             "Select Active Ingredient (AI) database"}));
  EXPECT_EQ(services.files.filters.front(), "SQLite database (*.db)");
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;

  // The shell as the others build on it.
  EXPECT_EQ(window->objectName(), "frmMain");
  EXPECT_EQ(window->windowTitle(), "MORVEL_Registration_Saravia_1.1.1.1.1");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->CurrentPage(), "tsHome");
  EXPECT_EQ(Find<QLabel>("lblDatabaseMORVEL")->text(), wb::ui::Q(dbs.Path("main").string()));
  EXPECT_EQ(Find<QLabel>("lblDatabaseAI")->text(), wb::ui::Q(dbs.Path("ai").string()));
  ASSERT_NE(Find<QProgressBar>("pb"), nullptr);
  EXPECT_EQ(Find("sb2"), window->statusBar());
  EXPECT_FALSE(Find<QToolBar>("ActionToolBar1")->isVisible());
  // Not in advanced mode: no Tools menu, no Properties.
  EXPECT_FALSE(Find<QMenu>("mniTools")->menuAction()->isVisible());
  EXPECT_FALSE(window->Action("actShowProperties")->isVisible());
  EXPECT_FALSE(Find("lobCompare")->isVisible());
  // Nothing is written before the window closes.
  EXPECT_FALSE(std::filesystem::exists(IniFile()));

  CloseWithYes();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(services.dialogs.Saw("Do you want to close Morvel?"));
  const std::string ini = IniText();
  EXPECT_NE(ini.find("DatabaseNameMORVEL=" + dbs.Path("main").string()), std::string::npos) << ini;
  EXPECT_NE(ini.find("DatabaseNameAI=" + dbs.Path("ai").string()), std::string::npos);
  EXPECT_NE(ini.find("LoadPreviousDatabases=1"), std::string::npos);
  EXPECT_NE(ini.find("AdvancedMode=0"), std::string::npos);
  EXPECT_NE(ini.find("Pos_WindowState=wsNormal"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(IniFile().parent_path() / wb::ui::kToolbarFileName));
}

TEST_F(MainWindowTest, PagesSwitchOnlyThroughActionsAndTheSideBar) {
  StartOnCopies();
  auto* pages = Find<QStackedWidget>("pcMain");
  ASSERT_NE(pages, nullptr);
  for (const char* p : {"tsHome", "tsPesticide", "tsApplication", "tsAquatic", "tsTerrestrial", "tsBees", "tsNTA",
                        "tsBirds", "tsNTTP", "tsGroundwater", "tsSurfaceWater", "tsDietary", "tsOperatorIndoor",
                        "tsWorkerIO", "tsResults", "tsCompare", "tsConfigVars", "tsPesticideList", "tsHelp"})
    EXPECT_NE(window->Page(p), nullptr) << p;
  const std::pair<const char*, const char*> viaAction[] = {
      {"actPagePesticide", "tsPesticide"}, {"actPageAquatic", "tsAquatic"}, {"actPageWIO", "tsWorkerIO"},
      {"actResultDetails", "tsResults"},   {"actPageHome", "tsHome"}};
  for (const auto& [action, page] : viaAction) {
    window->Action(action)->trigger();
    EXPECT_EQ(window->CurrentPage(), page) << action;
  }
  Click(window.get(), "lobBirds");
  EXPECT_EQ(window->CurrentPage(), "tsBirds");
  Click(window.get(), "lobHome");
  EXPECT_EQ(window->CurrentPage(), "tsHome");
  // The status bar shows the window's size.
  window->resize(1300, 760);
  QApplication::processEvents();
  EXPECT_EQ(Find<QLabel>("sbPanel1")->text(), QString("%1 x %2").arg(window->width()).arg(window->height()));
  CloseWithYes();
}

TEST_F(MainWindowTest, RestartPutsTheSavedBoundsBackOnAScreenThatExists) {
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  // Bounds away from the screen's corner: the window is at least 1280 x 740.
  if (avail.width() < 1330 || avail.height() < 800)
    GTEST_SKIP() << "the screen (" << avail.width() << " x " << avail.height()
                 << ") leaves no room to move the window; scripts/test gives one of 1920 x 1200";
  const int left = avail.left() + 17;
  const int top = avail.top() + 23;
  StartOnCopies();
  window->setGeometry(left, top, 1290, 750);
  CloseWithYes();
  ASSERT_NE(IniText().find("Pos_WindowLeft=" + std::to_string(left)), std::string::npos) << IniText();

  Build();
  ASSERT_EQ(window->Start(), MainWindow::StartResult::Running);
  EXPECT_EQ(window->geometry().topLeft(), QPoint(left, top));
  EXPECT_GE(window->width(), 1280);
  CloseWithYes();

  // Bounds far off every screen come back onto the primary one.
  WriteSettingsForCopies("Pos_WindowLeft=9000\nPos_WindowTop=-5000\nPos_WindowWidth=1290\nPos_WindowHeight=750\n");
  Build();
  ASSERT_EQ(window->Start(), MainWindow::StartResult::Running);
  EXPECT_TRUE(avail.contains(window->geometry().topLeft())) << window->geometry().x() << "," << window->geometry().y();
  CloseWithYes();

  // A stored maximised state comes back maximised; the close keeps the
  // normal bounds of before in the file.
  WriteSettingsForCopies("Pos_WindowLeft=" + std::to_string(left) + "\nPos_WindowTop=" + std::to_string(top) +
                         "\nPos_WindowWidth=1290\nPos_WindowHeight=750\nPos_WindowState=wsMaximized\n");
  Build();
  ASSERT_EQ(window->Start(), MainWindow::StartResult::Running);
  EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
  CloseWithYes();
  EXPECT_NE(IniText().find("Pos_WindowState=wsMaximized"), std::string::npos);
  EXPECT_NE(IniText().find("Pos_WindowLeft=" + std::to_string(left)), std::string::npos);
}

TEST_F(MainWindowTest, SecondCopyIsRefusedWhileTheFirstRuns) {
  const QString folder = wb::ui::Q(Scratch().string());
  auto first = std::make_unique<wb::ui::SingleInstance>(folder);
  ASSERT_TRUE(first->Check(services.dialogs));
  EXPECT_TRUE(services.dialogs.shown.empty());

  wb::ui::SingleInstance second(folder);
  QWidget splash;
  splash.show();
  EXPECT_FALSE(second.Check(services.dialogs, &splash));
  ASSERT_EQ(services.dialogs.shown.size(), 1u);
  EXPECT_EQ(services.dialogs.shown[0].text, "You can only have one instance of Morvel2014 running at one time.");
  EXPECT_FALSE(splash.isVisible());
  EXPECT_TRUE(QFile::exists(first->LockPath()));  // the first copy keeps its lock

  // Once the first copy has ended, a new one starts.
  first.reset();
  wb::ui::SingleInstance third(folder);
  EXPECT_TRUE(third.Check(services.dialogs));
}

TEST_F(MainWindowTest, NoUsableDatabaseAndNoToTryAgainEndsWithoutWritingSettings) {
  // The stored main database is no database at all.
  const auto bogus = Scratch() / "not_a_database.db";
  std::ofstream(bogus) << "this is text\n";
  WriteIni("[Properties]\nDatabaseNameMORVEL=" + bogus.string() + "\n");
  const std::string before = IniText();
  int windows = 0;
  WhenModal("frmDBManagement", [&](QWidget* w) {
    ++windows;
    w->close();  // the title bar's close: not guarded
  });
  services.dialogs.answers = {DialogAnswer::No};
  Build();
  EXPECT_EQ(window->Start(), MainWindow::StartResult::Halted);
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(services.dialogs.Saw("No valid MORVEL database was selected!\r\nTry again? (\"No\" = exit application)"));
  EXPECT_FALSE(services.dialogs.Saw("No valid AI database"));
  EXPECT_FALSE(window->isVisible());
  window.reset();
  EXPECT_EQ(IniText(), before);  // nothing written
  EXPECT_FALSE(std::filesystem::exists(IniFile().parent_path() / wb::ui::kToolbarFileName));
}

TEST_F(MainWindowTest, MainDatabaseConnectsButNotThePesticideOneOnlyTheSecondQuestionIsAsked) {
  WriteIni("[Properties]\nDatabaseNameMORVEL=" + dbs.Path("main").string() + "\n");
  WhenModal("frmDBManagement", [](QWidget* w) { w->close(); });
  services.dialogs.answers = {DialogAnswer::No};
  Build();
  EXPECT_EQ(window->Start(), MainWindow::StartResult::Halted);
  ASSERT_EQ(services.dialogs.shown.size(), 1u);
  EXPECT_EQ(services.dialogs.shown[0].text, "No valid AI database was selected!\r\nTry again? (\"No\" = exit application)");
}

TEST_F(MainWindowTest, OkInTheDatabaseWindowWithoutBothDatabasesOffersAbortAndRetry) {
  Build();
  // Retry keeps the window open; Abort ends the start-up at once.
  services.dialogs.answers = {DialogAnswer::Retry, DialogAnswer::Abort};
  WhenModal("frmDBManagement", [](QWidget* w) {
    Click(w, "btnOK");
    EXPECT_TRUE(w->isVisible());
    Click(w, "btnOK");
  });
  EXPECT_EQ(window->Start(), MainWindow::StartResult::Aborted);
  ASSERT_EQ(services.dialogs.shown.size(), 2u);
  EXPECT_EQ(services.dialogs.shown[0].text,
            "You have not selected two valid databases. This means that MORVEL cannot run.\r\n"
            "Do you want to try again [Retry] or close the program [Abort]?");
  EXPECT_FALSE(std::filesystem::exists(IniFile()));
}

// In the running program a file that is no sound main database (a
// truncated copy, the monitoring database) leaves the databases in use open
// and in use, their paths shown and remembered.
TEST_F(MainWindowTest, AWrongDatabaseChoiceKeepsTheDatabasesInUse) {
  StartOnCopies();
  const std::filesystem::path truncated = Scratch() / "truncated" / "main.db";
  std::filesystem::create_directories(truncated.parent_path());
  std::filesystem::copy_file(dbs.Path("main"), truncated);
  std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) / 2);
  const QString inUse = wb::ui::Q(dbs.Path("main").string());
  for (const std::filesystem::path& wrong : {truncated, dbs.Path("monitoring")}) {
    services.files.answers = {wb::ui::Q(wrong.string())};
    QString shown;
    WhenModal("frmDBManagement", [&shown](QWidget* w) {
      Click(w, "btnSelectMORVEL");
      shown = w->findChild<QLineEdit*>("edMORVEL")->text();
      Click(w, "btnOK");
    });
    window->Action("actDatabaseManagement")->trigger();
    EXPECT_EQ(shown, inUse) << wrong;
    EXPECT_TRUE(services.dialogs.Saw("You did not select a valid MORVEL database!")) << wrong;
    services.dialogs.shown.clear();
  }
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Find<QLabel>("lblDatabaseMORVEL")->text(), inUse);
  EXPECT_EQ(context->settings.DatabaseNameMORVEL, inUse);
  wb::Database& main = context->manager->Dm().GetConnection(wb::kMainDb);
  ASSERT_TRUE(main.IsOpen());
  EXPECT_EQ(main.File(), dbs.Path("main"));
  EXPECT_GT(main.Query("SELECT COUNT(*) FROM pra").rows[0][0].AsInteger(), 0);
  ASSERT_TRUE(context->manager->Ready());
  EXPECT_TRUE(context->manager->Dm().FirstSetQuery(wb::TopicType::AP)->Active());
  CloseWithYes();
}

// Escape on the Abort/Retry question answers Retry: it never ends the program.
TEST_F(MainWindowTest, EscapeOnTheAbortRetryQuestionRetries) {
  wb::ui::QtDialogs dialogs;
  auto* press = new QTimer(qApp);
  press->setInterval(10);
  QObject::connect(press, &QTimer::timeout, press, [press] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    press->deleteLater();
    QTest::keyClick(box, Qt::Key_Escape);
    // Should Escape leave the box open, the test ends all the same.
    QTimer::singleShot(2000, box, [box] { box->done(-1); });
  });
  press->start();
  EXPECT_EQ(dialogs.Show(wb::DialogKind::Warning, "Try again?", wb::DialogButtons::AbortRetry),
            DialogAnswer::Retry);
}

TEST_F(MainWindowTest, LoadPreviousDatabasesClearOpensTheDatabaseWindowEvenWithValidPaths) {
  WriteSettingsForCopies("LoadPreviousDatabases=0\n");
  bool opened = false;
  WhenModal("frmDBManagement", [&](QWidget* w) {
    opened = true;
    w->close();
  });
  services.dialogs.answers = {DialogAnswer::No};
  Build();
  EXPECT_EQ(window->Start(), MainWindow::StartResult::Halted);
  EXPECT_TRUE(opened);
}

TEST_F(MainWindowTest, NoToTheCloseQuestionKeepsTheWindowAndMinimiseOnCloseKeepsTheProgram) {
  StartOnCopies("MinimizeOnCloseButton=1\n");
  services.dialogs.answers = {DialogAnswer::No};
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(std::filesystem::exists(IniFile().parent_path() / wb::ui::kToolbarFileName));

  // Yes with MinimizeOnCloseButton: minimised, the position written, not closed.
  services.dialogs.answers = {DialogAnswer::Yes};
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(window->IsClosing());
  EXPECT_NE(IniText().find("Pos_WindowWidth="), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(IniFile().parent_path() / wb::ui::kToolbarFileName));
}

// Escape that an editor passes on leaves the window as it is; on the window
// itself it minimises, and the position stored is the normal one.
TEST_F(MainWindowTest, EscapeMinimisesOnlyFromTheWindowAndStoresTheNormalBounds) {
  StartOnCopies();
  // The project's description on the Home page.
  QPlainTextEdit* editor = window->Page("tsHome")->findChild<QPlainTextEdit*>();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->isVisible());
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(window->windowState(), Qt::WindowNoState);

  window->setFocus();
  const QSize normal = window->size();
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
  EXPECT_NE(IniText().find("Pos_WindowState=wsNormal"), std::string::npos) << IniText();
  EXPECT_NE(IniText().find("Pos_WindowWidth=" + std::to_string(normal.width())), std::string::npos) << IniText();
  window->setWindowState(Qt::WindowNoState);
  CloseWithYes();
}

// Settings that cannot be written: minimising passes over it, the close
// says it once, naming the folder.
TEST_F(MainWindowTest, ASettingsFolderThatCannotBeWrittenIsReportedOnceAtClose) {
  StartOnCopies();
  // The settings folder becomes a path below a regular file.
  std::filesystem::remove_all(IniFile().parent_path());
  std::ofstream(IniFile().parent_path()) << "a file in the way\n";
  window->showMinimized();
  window->setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  CloseWithYes();
  EXPECT_FALSE(window->isVisible());
  ASSERT_EQ(services.dialogs.shown.size(), 2u);  // the close question, then the failure
  EXPECT_EQ(services.dialogs.shown[1].kind, wb::DialogKind::Error);
  EXPECT_NE(services.dialogs.shown[1].text.find(IniFile().parent_path().string()), std::string::npos)
      << services.dialogs.shown[1].text;
}

// File -> Exit with the settings folder on a full disk: the settings file
// and the tool-bar layout keep what they held, no half-written file is left
// beside them, and one message names each file with the system's reason.
TEST_F(MainWindowTest, TheFilesWrittenAtExitOntoAFullDiskStayWholeAndTheMessageNamesThem) {
  StartOnCopies();
  CloseWithYes();  // the files as a first close writes them
  const std::filesystem::path folder = IniFile().parent_path();
  const std::filesystem::path toolbar = folder / wb::ui::kToolbarFileName;
  ASSERT_TRUE(std::filesystem::exists(toolbar));
  const std::string ini = IniText();
  const std::string layout = testsupport::ReadText(toolbar);

  Build();
  ASSERT_EQ(window->Start(), MainWindow::StartResult::Running);
  services.dialogs.shown.clear();
  testsupport::SmallDisk disk(folder, 1 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  ASSERT_TRUE(disk.Fill(0));
  // What this run changed: the tool bar shown, the window elsewhere.
  Find<QToolBar>("ActionToolBar1")->setVisible(true);
  window->move(window->x() + 13, window->y() + 11);
  services.dialogs.answers.push_back(DialogAnswer::Yes);
  window->Action("actExit")->trigger();
  EXPECT_FALSE(window->isVisible());

  EXPECT_EQ(IniText(), ini);
  EXPECT_EQ(testsupport::ReadText(toolbar), layout);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{wb::ui::kSettingsFileName, "ballast.bin", wb::ui::kToolbarFileName}));
  ASSERT_EQ(services.dialogs.shown.size(), 2u) << services.dialogs.Last();  // the close question, then the failure
  EXPECT_EQ(services.dialogs.shown[1].kind, wb::DialogKind::Error);
  const std::string& text = services.dialogs.shown[1].text;
  const std::string reason = std::system_category().message(ENOSPC);  // in the words of the user's language
  for (const std::filesystem::path& f : {IniFile(), toolbar}) {
    EXPECT_NE(text.find("\"" + f.string() + "\" cannot be written (" + reason + ")"), std::string::npos) << text;
  }
}

// File -> Exit and the close button, Yes to both questions, while the change
// of the project's pesticide cannot be stored: the main database on a full
// disk, or the file and its folder write-protected while it is open (an
// ordinary user's view: root stands in for one). The close is called off
// once the save has said why: the window stays, with the change pending, so
// that the user can make room (or lift the protection) and save, or leave
// again.
enum class CloseWay { Exit, CloseButton };
struct FailedSaveClose {
  const char* name;
  CloseWay way;
  wintest::SaveFault fault;
};
void PrintTo(const FailedSaveClose& c, std::ostream* os) { *os << c.name; }

class TheCloseWhoseSaveFails : public wintest::ProjectJourneyFixture,
                               public ::testing::WithParamInterface<FailedSaveClose> {
 protected:
  void CloseBy(CloseWay way) {
    if (way == CloseWay::Exit)
      window->Action("actExit")->trigger();
    else
      window->windowHandle()->close();  // as the title bar's button does
  }
};

TEST_P(TheCloseWhoseSaveFails, KeepsTheWindowWithTheChangePendingUntilItCanBeSaved) {
  const FailedSaveClose& c = GetParam();
  wintest::FailingMainDatabase db(Scratch() / "disk", dbs.Path("main"), c.fault);
  if (!db.Unavailable().empty()) GTEST_SKIP() << db.Unavailable();
  const std::filesystem::path& file = db.File();
  WriteIni("[Properties]\nDatabaseNameMORVEL=" + file.string() + "\nDatabaseNameAI=" + dbs.Path("ai").string() + "\n");
  Build();
  ASSERT_EQ(window->Start(), MainWindow::StartResult::Running);
  const std::int64_t stored = Column(1, "ai_id");
  Choose("lkpAI", "Betamethrin");
  ASSERT_NE(stored, 3);
  auto* save = Find<QPushButton>("btnSavePRA");
  ASSERT_EQ(save->text(), "Save!");
  QSignalSpy closed(window.get(), &MainWindow::closedForGood);
  services.dialogs.shown.clear();

  ASSERT_TRUE(db.Make());
  services.dialogs.answers = {DialogAnswer::Yes, DialogAnswer::Yes};  // close; save
  CloseBy(c.way);
  db.Met();

  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->IsClosing());
  EXPECT_EQ(closed.count(), 0);
  EXPECT_EQ(services.dialogs.Texts(),
            (std::vector<std::string>{"Do you want to close Morvel?",
                                      "Do you want to save the selection changes to the current project?",
                                      db.SaveMessage()}));
  EXPECT_TRUE(services.dialogs.answers.empty());
  EXPECT_EQ(save->text(), "Save!");
  EXPECT_EQ(Find<QComboBox>("lkpAI")->currentText(), "Betamethrin");
  EXPECT_EQ(Column(1, "ai_id"), stored);

  // Room made, or the protection lifted: Save stores the change, and the
  // close that follows asks only whether to close.
  db.Lift();
  services.dialogs.shown.clear();
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  EXPECT_EQ(Column(1, "ai_id"), 3);
  EXPECT_EQ(save->text(), "Save");
  services.dialogs.answers = {DialogAnswer::Yes};
  CloseBy(c.way);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{"Do you want to close Morvel?"});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TheCloseWhoseSaveFails,
    ::testing::Values(FailedSaveClose{"ExitOnAFullDisk", CloseWay::Exit, wintest::SaveFault::FullDisk},
                      FailedSaveClose{"CloseButtonOnAFullDisk", CloseWay::CloseButton, wintest::SaveFault::FullDisk},
                      FailedSaveClose{"ExitWriteProtected", CloseWay::Exit, wintest::SaveFault::WriteProtected},
                      FailedSaveClose{"CloseButtonWriteProtected", CloseWay::CloseButton,
                                      wintest::SaveFault::WriteProtected}),
    [](const ::testing::TestParamInfo<FailedSaveClose>& i) { return std::string(i.param.name); });

TEST_F(MainWindowTest, CustomizedToolbarIsSavedWithTheLayoutAndRestored) {
  StartOnCopies();
  EXPECT_EQ(window->ToolbarItems(), MainWindow::DefaultToolbarItems());
  WhenModal("CustomizeDlg1", [](QWidget* dlg) {
    auto* list = dlg->findChild<QListWidget*>("lstToolbarActions");
    for (int i = 0; i < list->count(); ++i) {
      const QString name = list->item(i)->data(Qt::UserRole).toString();
      if (name == "actExit") list->item(i)->setCheckState(Qt::Unchecked);
      if (name == "actAbout") list->item(i)->setCheckState(Qt::Checked);
    }
    dlg->findChild<QCheckBox*>("chkShowToolbar")->setChecked(true);
    Click(dlg, "btnOK");
  });
  window->Action("actCustomizeToolbar")->trigger();
  const QStringList customised = window->ToolbarItems();
  EXPECT_FALSE(customised.contains("actExit"));
  EXPECT_TRUE(customised.contains("actAbout"));
  EXPECT_TRUE(Find<QToolBar>("ActionToolBar1")->isVisible());
  CloseWithYes();

  Build();
  ASSERT_EQ(window->Start(), MainWindow::StartResult::Running);
  EXPECT_EQ(window->ToolbarItems(), customised);
  EXPECT_TRUE(Find<QToolBar>("ActionToolBar1")->isVisible());

  // Restoring the default.
  WhenModal("CustomizeDlg1", [](QWidget* dlg) {
    Click(dlg, "btnRestoreDefault");
    Click(dlg, "btnOK");
  });
  window->Action("actCustomizeToolbar")->trigger();
  EXPECT_EQ(window->ToolbarItems(), MainWindow::DefaultToolbarItems());
  EXPECT_FALSE(Find<QToolBar>("ActionToolBar1")->isVisible());
  CloseWithYes();
}

TEST_F(MainWindowTest, WebAddressesAndTheDatabaseFolderOpenThroughTheOpener) {
  StartOnCopies();
  window->Action("actGotoWebsite")->trigger();
  window->Action("actGotoDocumentation")->trigger();
  QTest::mouseClick(Find("lblDatabaseMORVEL"), Qt::LeftButton);
  ASSERT_EQ(services.opener.opened.size(), 3u);
  EXPECT_EQ(services.opener.opened[0].scheme(), "https");
  EXPECT_EQ(services.opener.opened[1].scheme(), "https");
  EXPECT_EQ(services.opener.opened[2], QUrl::fromLocalFile(wb::ui::Q(dbs.Dir().string())));
  CloseWithYes();
}

// Without both databases the manager has no project: closing asks nothing.
TEST_F(MainWindowTest, ClosingWhileTheManagerIsNotReadyAsksNothing) {
  Build();
  ASSERT_FALSE(context->manager->Ready());
  window->show();
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
}

// Started maximised, the window takes its stored normal bounds at the first
// activation that finds it in the normal state, and only then.
TEST_F(MainWindowTest, FirstActivationWhileMaximisedLeavesTheStoredBoundsForLater) {
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  if (avail.width() < 1400 || avail.height() < 850)
    GTEST_SKIP() << "the screen (" << avail.width() << " x " << avail.height()
                 << ") leaves no room to move the window; scripts/test gives one of 1920 x 1200";
  const QPoint stored(avail.left() + 17, avail.top() + 23);
  StartOnCopies("Pos_WindowLeft=" + std::to_string(stored.x()) + "\nPos_WindowTop=" + std::to_string(stored.y()) +
                "\nPos_WindowWidth=1290\nPos_WindowHeight=750\nPos_WindowState=wsMaximized\n");
  ASSERT_TRUE(window->windowState() & Qt::WindowMaximized);
  auto activate = [this] {
    QEvent e(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &e);
  };
  activate();  // maximised: nothing yet
  window->showNormal();
  window->setGeometry(avail.left() + 60, avail.top() + 70, 1300, 760);
  activate();
  EXPECT_EQ(window->geometry().topLeft(), stored);
  window->setGeometry(avail.left() + 60, avail.top() + 70, 1300, 760);
  activate();  // once only
  EXPECT_EQ(window->geometry().topLeft(), QPoint(avail.left() + 60, avail.top() + 70));
  CloseWithYes();
}

}  // namespace
