// The database window: choosing a database, refused databases named with
// the file and the reason (also at start-up, a stored file that is gone
// too, and when another program holds a database locked), a start given up
// (Abort, No to trying again, no project to show) ending the program with
// status 1, backups into dated ZIP archives taken from a consistent copy, a
// folder that cannot be written, compaction.

#include <gtest/gtest.h>
#include <zip.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/window/main_window_fixture.h"
#include "workbench/data/database.h"
#include "workbench/ui/shell/database_window.h"
#include "workbench/ui/shell/program.h"

namespace {

namespace fs = std::filesystem;
using wb::DialogAnswer;
using wb::ui::DatabaseWindow;
using wb::ui::MainWindow;
using wb::ui::Q;
using wintest::Click;
using wintest::WhenModal;

// The names of the entries of an archive; the first entry written to `out`.
std::vector<std::string> Entries(const fs::path& archive, const fs::path& out = {}) {
  std::vector<std::string> names;
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  if (!za) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names.push_back(zip_get_name(za, i, 0));
  if (!out.empty() && !names.empty()) {
    zip_stat_t st;
    zip_stat_index(za, 0, 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, 0, 0);
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    std::ofstream(out, std::ios::binary) << data;
  }
  zip_close(za);
  return names;
}

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  if (fs::is_directory(folder))
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class DatabaseWindowTest : public wintest::MainWindowFixture {
 protected:
  void SetUp() override {
    StartOnCopies();
    dbWindow = std::make_unique<DatabaseWindow>(*context->manager, context->settings, services.Services(),
                                                window.get());
    stamp = services.today.toString("yyyyMMdd").toStdString();
  }
  void TearDown() override { dbWindow.reset(); }

  // Presses Backup and waits for the end of the run; false when none started.
  bool RunBackup() {
    QSignalSpy done(dbWindow.get(), &DatabaseWindow::backupFinished);
    Click(dbWindow.get(), "btnBackup");
    if (!dbWindow->BackupRunning() && done.isEmpty()) return false;
    if (done.isEmpty() && !done.wait(20000)) ADD_FAILURE() << "the backup did not end";
    return true;
  }
  void Uncheck(int entry) {
    dbWindow->findChild<QListWidget*>("chkBackup")->item(entry)->setCheckState(Qt::Unchecked);
  }

  std::unique_ptr<DatabaseWindow> dbWindow;
  std::string stamp;
};

TEST_F(DatabaseWindowTest, OpensOnTheSelectionPageWithTheCurrentPathsAndTheSQLiteTexts) {
  EXPECT_EQ(dbWindow->windowTitle(), "Database management");
  auto* pages = dbWindow->findChild<QTabWidget*>("pcDBManagement");
  EXPECT_EQ(pages->currentWidget()->objectName(), "tsDatabaseSelection");
  EXPECT_EQ(pages->tabText(1), "Backup");
  EXPECT_FALSE(pages->isTabVisible(2));  // compaction cannot be reached
  EXPECT_EQ(dbWindow->findChild<QLineEdit*>("edMORVEL")->text(), Q(dbs.Path("main").string()));
  EXPECT_EQ(dbWindow->findChild<QLineEdit*>("edAI")->text(), Q(dbs.Path("ai").string()));
  const QString memo = dbWindow->findChild<QWidget*>("memDatabaseInfo")->property("plainText").toString();
  EXPECT_TRUE(memo.endsWith("Both databases are SQLite 3 files (*.db) and the selection will be remembered on the "
                            "next start of the software."))
      << memo.toStdString();
}

// The database in use stays in use, and its path in the edit.
TEST_F(DatabaseWindowTest, AFileThatIsNoDatabaseLeavesTheDatabaseInUse) {
  const fs::path text = Scratch() / "notes.db";
  std::ofstream(text) << "not a database\n";
  services.files.answers = {Q(text.string())};
  Click(dbWindow.get(), "btnSelectAI");
  EXPECT_EQ(dbWindow->findChild<QLineEdit*>("edAI")->text(), Q(dbs.Path("ai").string()));
  EXPECT_TRUE(services.dialogs.Saw("You did not select a valid Active Ingredient/Pesticide database!"));
}

TEST_F(DatabaseWindowTest, TwoBackupsOnOneDayAreNumberedOneAndTwo) {
  const fs::path folder = Scratch() / "backups";
  fs::create_directories(folder);
  context->settings.BackupFolder = Q(folder.string());
  ASSERT_TRUE(RunBackup());
  ASSERT_TRUE(RunBackup());
  const std::set<std::string> expected = {
      "Backup_" + stamp + "-1_MORVEL_main.zip", "Backup_" + stamp + "-1_MORVEL_ai.zip",
      "Backup_" + stamp + "-2_MORVEL_main.zip", "Backup_" + stamp + "-2_MORVEL_ai.zip"};
  EXPECT_EQ(FilesIn(folder), expected);
  // One plain entry, the database file, that opens as the database it copies.
  const fs::path restored = Scratch() / "restored.db";
  EXPECT_EQ(Entries(folder / ("Backup_" + stamp + "-2_MORVEL_main.zip"), restored),
            std::vector<std::string>{"main.db"});
  wb::Database copy;
  copy.Open(restored, true);
  wb::Database original;
  original.Open(dbs.Path("main"), true);
  EXPECT_EQ(copy.TableNames(), original.TableNames());
  EXPECT_EQ(copy.Query("SELECT COUNT(*) FROM variable").rows.front().front().AsInteger(),
            original.Query("SELECT COUNT(*) FROM variable").rows.front().front().AsInteger());
  // Success: the message, the date of the last backup; the databases stay open.
  EXPECT_TRUE(services.dialogs.Saw("Your Databases were backed up to folder\r\n\"" + folder.string() + "\""));
  EXPECT_EQ(context->settings.DateOfLastBackup, services.today);
  EXPECT_TRUE(context->manager->Ready());
}

TEST_F(DatabaseWindowTest, BackupOfOnlyThePesticideDatabaseWritesOneArchiveAndNoneCheckedWritesNothing) {
  const fs::path folder = Scratch() / "backups";
  fs::create_directories(folder);
  context->settings.BackupFolder = Q(folder.string());
  Uncheck(0);
  ASSERT_TRUE(RunBackup());
  EXPECT_EQ(FilesIn(folder), std::set<std::string>{"Backup_" + stamp + "-1_MORVEL_ai.zip"});
  Uncheck(1);
  ASSERT_TRUE(RunBackup());
  EXPECT_EQ(FilesIn(folder).size(), 1u);
  EXPECT_EQ(context->settings.DateOfLastBackup, services.today);  // a run without errors
}

TEST_F(DatabaseWindowTest, TheArchiveHoldsWhatIsCommittedNotWhatAnotherConnectionIsWriting) {
  const fs::path folder = Scratch() / "backups";
  fs::create_directories(folder);
  context->settings.BackupFolder = Q(folder.string());
  Uncheck(0);
  wb::Database writer;
  writer.Open(dbs.Path("ai"), false);
  const auto count = [](wb::Database& db) { return db.Query("SELECT COUNT(*) FROM AI").rows.front().front().AsInteger(); };
  const std::int64_t committed = count(writer);
  writer.Begin();
  writer.Exec("INSERT INTO AI (AI_NAME) VALUES ('half-written')");
  ASSERT_TRUE(RunBackup());
  writer.Rollback();
  const fs::path restored = Scratch() / "restored.db";
  Entries(folder / ("Backup_" + stamp + "-1_MORVEL_ai.zip"), restored);
  wb::Database copy;
  copy.Open(restored, true);
  EXPECT_EQ(count(copy), committed);
}

TEST_F(DatabaseWindowTest, AFolderThatCannotBeWrittenIsNamedAndTheDateOfTheLastBackupStays) {
  // A folder below a regular file cannot be made, not even by root.
  const fs::path blocker = Scratch() / "plain_file";
  std::ofstream(blocker) << "x\n";
  const fs::path folder = blocker / "backups";
  context->settings.BackupFolder = Q(folder.string());
  context->settings.DateOfLastBackup = QDate(2014, 3, 7);
  ASSERT_TRUE(RunBackup());
  std::vector<std::string> warnings;
  for (const auto& e : services.dialogs.shown)
    if (e.kind == wb::DialogKind::Warning) warnings.push_back(e.text);
  ASSERT_EQ(warnings.size(), 2u);  // one per database: the second is still tried
  for (const std::string& w : warnings) {
    EXPECT_EQ(w.rfind("Cannot make backup. Please check that there is no open copy of the selected database(s).\n\r", 0),
              0u) << w;
    EXPECT_NE(w.find(folder.string()), std::string::npos) << w;
  }
  EXPECT_TRUE(services.dialogs.Saw("Errors occured while trying to backup\r\ndatabases to folder \"" +
                                   folder.string() + "\""));
  EXPECT_EQ(context->settings.DateOfLastBackup, QDate(2014, 3, 7));
  EXPECT_TRUE(fs::is_regular_file(blocker));
  EXPECT_TRUE(context->manager->Ready());
}

TEST_F(DatabaseWindowTest, WithoutAFolderTheBackupAsksForOneAndACancelDoesNothing) {
  context->settings.BackupFolder.clear();
  services.files.answers = {QString()};
  EXPECT_FALSE(RunBackup());
  EXPECT_EQ(services.files.captions, std::vector<QString>{"Select backup folder"});
  EXPECT_TRUE(services.dialogs.shown.empty());
  EXPECT_TRUE(context->manager->Ready());

  const fs::path folder = Scratch() / "chosen";
  fs::create_directories(folder);
  services.files.answers = {Q(folder.string())};
  ASSERT_TRUE(RunBackup());
  EXPECT_EQ(context->settings.BackupFolder, Q(folder.string()));
  EXPECT_EQ(FilesIn(folder).size(), 2u);
}

TEST(DatabaseBackup, ArchiveNamesFollowTheDatabaseFileAndTheFolderAsGiven) {
  EXPECT_EQ(wb::ui::BackupArchiveName("/b", "20140307", 2, "/x/main.db"), "/b/Backup_20140307-2_MORVEL_main.zip");
  EXPECT_EQ(wb::ui::BackupArchiveName("/b/", "20140307", 1, "/x/ai"), "/b//Backup_20140307-1_MORVEL_ai.zip");
  EXPECT_EQ(DatabaseWindow::DateStamp(QDate(2014, 3, 7)), "20140307");
}

TEST(DatabaseCompaction, TheCompactedFileTakesThePlaceOfTheSourceWithItsContent) {
  testsupport::ScratchDir dir("compact_");
  const fs::path file = dir.Path() / "big.db";
  {
    wb::Database db;
    db.Open(file, false, true);
    db.Exec("CREATE TABLE t (x TEXT)");
    for (int i = 0; i < 200; ++i) db.Exec("INSERT INTO t VALUES (?)", {wb::FieldValue(std::string(1000, 'a'))});
    db.Exec("DELETE FROM t WHERE rowid > 10");
  }
  const auto before = fs::file_size(file);
  wb::ui::CompactDatabase(Q(file.string()));
  EXPECT_LT(fs::file_size(file), before);
  EXPECT_FALSE(fs::exists(dir.Path() / "big.dbx"));
  wb::Database db;
  db.Open(file, true);
  EXPECT_EQ(db.Query("SELECT COUNT(*) FROM t").rows.front().front().AsInteger(), 10);
}

// A click on the label "Backup folder:" closes both databases and opens them
// again: the projects are built anew from them, the paths stay.
TEST_F(DatabaseWindowTest, TheBackupFolderLabelReopensTheDatabasesAndRebuildsTheProjects) {
  // A rebuilt project may reuse the freed one's address: mark the old one.
  context->manager->PRA()->Plot = "built before the reconnection";
  QLabel* label = nullptr;
  for (QLabel* l : dbWindow->findChildren<QLabel*>())
    if (l->text() == "Backup folder:") label = l;
  ASSERT_NE(label, nullptr);
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  ASSERT_TRUE(context->manager->Ready());
  EXPECT_NE(context->manager->PRA()->Plot, "built before the reconnection");
  EXPECT_EQ(context->manager->MorvelPath, dbs.Path("main").string());
  EXPECT_EQ(context->manager->AIPath, dbs.Path("ai").string());
}

// The label "Backup folder:" of the window.
QLabel* BackupFolderLabel(QWidget* window) {
  for (QLabel* l : window->findChildren<QLabel*>())
    if (l->text() == "Backup folder:") return l;
  return nullptr;
}

// Another program holds the main database locked while it writes to it: the
// click on "Backup folder:" says which file and why, and closes nothing: both
// databases stay connected with the projects built from them, and read again
// once the lock is gone.
TEST_F(DatabaseWindowTest, TheBackupFolderLabelNamesADatabaseLockedByAnotherProgramAndKeepsTheConnections) {
  context->manager->PRA()->Plot = "built before the click";
  wb::Database writer;
  writer.Open(dbs.Path("main"), false);
  writer.Exec("BEGIN EXCLUSIVE");
  writer.Exec("UPDATE pra SET descr = 'being written'");
  QLabel* label = BackupFolderLabel(dbWindow.get());
  ASSERT_NE(label, nullptr);
  QTest::mouseClick(label, Qt::LeftButton);
  writer.Exec("ROLLBACK");
  EXPECT_EQ(services.dialogs.Texts(),
            std::vector<std::string>{"You did not select a valid MORVEL database!\r\nPlease try again.\r\nThe file \"" +
                                     dbs.Path("main").string() +
                                     "\" cannot be used: another program holds it locked while it writes to it; try "
                                     "again when that program has let it go."});
  wb::Database& main = context->manager->Dm().GetConnection(wb::kMainDb);
  ASSERT_TRUE(main.IsOpen());
  EXPECT_EQ(main.File(), dbs.Path("main"));
  EXPECT_TRUE(context->manager->Dm().GetConnection(wb::kAIDb).IsOpen());
  ASSERT_TRUE(context->manager->Ready());
  EXPECT_EQ(context->manager->PRA()->Plot, "built before the click");
  EXPECT_GT(main.Query("SELECT COUNT(*) FROM pra").rows[0][0].AsInteger(), 0);
  EXPECT_TRUE(context->manager->Dm().FirstSetQuery(wb::TopicType::AP)->Active());
  EXPECT_EQ(context->manager->MorvelPath, dbs.Path("main").string());
}

// A lock held only for a moment is waited for: the databases are opened
// again without a word.
TEST_F(DatabaseWindowTest, TheBackupFolderLabelWaitsForALockHeldForAMoment) {
  context->manager->PRA()->Plot = "built before the click";
  std::promise<void> locked;
  std::thread holder([&locked, file = dbs.Path("main")] {
    wb::Database writer;
    writer.Open(file, false);
    writer.Exec("BEGIN EXCLUSIVE");
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    writer.Exec("ROLLBACK");
  });
  locked.get_future().wait();
  QTest::mouseClick(BackupFolderLabel(dbWindow.get()), Qt::LeftButton);
  holder.join();
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  ASSERT_TRUE(context->manager->Ready());
  EXPECT_NE(context->manager->PRA()->Plot, "built before the click");  // built anew from the reopened files
  EXPECT_TRUE(context->manager->Dm().GetConnection(wb::kMainDb).IsOpen());
  EXPECT_TRUE(context->manager->Dm().GetConnection(wb::kAIDb).IsOpen());
}

// Files that cannot serve as the database they are chosen for, with the
// reason the message gives. The file is made in the scratch folder from the
// test's database copies.
struct RefusedCase {
  const char* title;
  int kind;
  std::function<fs::path(const wbtest::DbCopies&, const fs::path&)> make;
  const char* reason;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.title; }

const RefusedCase kRefusedCases[] = {
    {"MainWithoutTablePra", wb::kMainDb,
     [](const wbtest::DbCopies& d, const fs::path& s) {
       return wbtest::CopyWithoutTable(d.Path("main"), s / "without_pra" / "main.db", "pra");
     },
     "it has no table \"pra\" (a database of an older schema)"},
    {"MainWithoutTableApplications", wb::kMainDb,
     [](const wbtest::DbCopies& d, const fs::path& s) {
       return wbtest::CopyWithoutTable(d.Path("main"), s / "without_applications" / "main.db", "applications");
     },
     "it has no table \"applications\" (a database of an older schema)"},
    {"MainWithoutColumnReqSw", wb::kMainDb,
     [](const wbtest::DbCopies& d, const fs::path& s) {
       const fs::path file = s / "without_req_sw" / "main.db";
       fs::create_directories(file.parent_path());
       fs::copy_file(d.Path("main"), file);
       wb::Database db;
       db.Open(file, false);
       db.Exec("ALTER TABLE variable DROP COLUMN req_sw");
       return file;
     },
     "its table \"variable\" lacks the column \"req_sw\" (a database of an older schema)"},
    {"TextFile", wb::kMainDb,
     [](const wbtest::DbCopies&, const fs::path& s) {
       std::ofstream(s / "notes.db") << "a text file, not a database\n";
       return s / "notes.db";
     },
     "it is not a database (the file is no SQLite 3 file)"},
    {"RandomBytes", wb::kMainDb,
     [](const wbtest::DbCopies&, const fs::path& s) { return wbtest::NoiseFile(s / "noise.db"); },
     "it is not a database (the file is no SQLite 3 file)"},
    {"TruncatedCopy", wb::kMainDb,
     [](const wbtest::DbCopies& d, const fs::path& s) {
       return wbtest::HalfCopy(d.Path("main"), s / "truncated" / "main.db");
     },
     "it is damaged: part of the file cannot be read"},
    {"PesticideDatabaseAsMain", wb::kMainDb, [](const wbtest::DbCopies& d, const fs::path&) { return d.Path("ai"); },
     "it has no table \"variable\" (it is not a MORVEL database)"},
    {"MainDatabaseAsPesticideDatabase", wb::kAIDb,
     [](const wbtest::DbCopies& d, const fs::path&) { return d.Path("main"); },
     "it has no table \"AI\" (it is not a pesticide database)"},
    {"FolderAsMain", wb::kMainDb,
     [](const wbtest::DbCopies&, const fs::path& s) {
       fs::create_directories(s / "folder" / "main.db");
       return s / "folder" / "main.db";
     },
     "the path is a folder"},
    {"FolderAsPesticideDatabase", wb::kAIDb,
     [](const wbtest::DbCopies&, const fs::path& s) {
       fs::create_directories(s / "folder" / "ai.db");
       return s / "folder" / "ai.db";
     },
     "the path is a folder"},
};

// Each case chosen in the database window (true) or stored as the setting
// the program starts with (false).
class RefusedDatabases : public wintest::MainWindowFixture,
                         public ::testing::WithParamInterface<std::tuple<RefusedCase, bool>> {
 protected:
  std::string Expected(const RefusedCase& c, const fs::path& file) const {
    return std::string(c.kind == wb::kMainDb
                           ? "You did not select a valid MORVEL database!\r\nPlease try again."
                           : "You did not select a valid Active Ingredient/Pesticide database!\r\nPlease try again.") +
           "\r\nThe file \"" + file.string() + "\" cannot be used: " + c.reason + ".";
  }
};

TEST_P(RefusedDatabases, RefusedDatabaseIsNamedWithTheFileAndTheReason) {
  const auto& [c, inTheWindow] = GetParam();
  const bool main = c.kind == wb::kMainDb;
  const fs::path file = c.make(dbs, Scratch());
  const char* edit = main ? "edMORVEL" : "edAI";
  if (inTheWindow) {
    // The databases in use stay in use, their paths shown and remembered.
    StartOnCopies();
    const std::string inUse = dbs.Path(main ? "main" : "ai").string();
    DatabaseWindow dbWindow(*context->manager, context->settings, services.Services(), window.get());
    services.files.answers = {Q(file.string())};
    Click(&dbWindow, main ? "btnSelectMORVEL" : "btnSelectAI");
    EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{Expected(c, file)});
    EXPECT_EQ(dbWindow.findChild<QLineEdit*>(edit)->text().toStdString(), inUse);
    wb::Database& db = context->manager->Dm().GetConnection(c.kind);
    ASSERT_TRUE(db.IsOpen());
    EXPECT_EQ(db.File(), fs::path(inUse));
    EXPECT_EQ((main ? context->settings.DatabaseNameMORVEL : context->settings.DatabaseNameAI).toStdString(), inUse);
    ASSERT_TRUE(context->manager->Ready());
    EXPECT_TRUE(context->manager->Dm().FirstSetQuery(main ? wb::TopicType::AP : wb::TopicType::PE)->Active());
    return;
  }
  // At start-up the stored file is refused in words before the database
  // window opens, which does not show it as accepted.
  WriteIni("[Properties]\nDatabaseNameMORVEL=" + (main ? file : dbs.Path("main")).string() +
           "\nDatabaseNameAI=" + (main ? dbs.Path("ai") : file).string() + "\n");
  QString shown = "not shown";
  WhenModal("frmDBManagement", [&shown, edit](QWidget* w) {
    shown = w->findChild<QLineEdit*>(edit)->text();
    w->close();
  });
  services.dialogs.answers = {DialogAnswer::No};
  Build();
  EXPECT_EQ(window->Start(), MainWindow::StartResult::Halted);
  EXPECT_EQ(services.dialogs.Texts(),
            (std::vector<std::string>{Expected(c, file), std::string(main ? "No valid MORVEL database was selected!"
                                                                          : "No valid AI database was selected!") +
                                                             "\r\nTry again? (\"No\" = exit application)"}));
  EXPECT_EQ(shown, "");
  EXPECT_FALSE(context->manager->Dm().GetConnection(c.kind).IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedDatabases, ::testing::Combine(::testing::ValuesIn(kRefusedCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).title) +
                                  (std::get<1>(info.param) ? "_InTheWindow" : "_AtStartUp");
                         });

// A start that never runs ends the program with a status other than that
// of a normal end, writing nothing: Abort in the database window (which
// opens because a stored database file is gone, named at start-up as any
// refused file is), No to trying again, or the databases connected without
// a project the window could show. The program is run as main() runs it,
// on scripted dialogs.
enum class GivenUp { Abort, NoToTryAgain, CannotRun };
struct NotRunStart {
  const char* name;
  GivenUp end;
  int gone;  // the stored database whose file is gone (-1: none)
};
void PrintTo(const NotRunStart& c, std::ostream* os) { *os << c.name; }

class AStartThatDoesNotRun : public wintest::MainWindowFixture, public ::testing::WithParamInterface<NotRunStart> {};

TEST_P(AStartThatDoesNotRun, EndsWithStatusOneWritingNothing) {
  const NotRunStart& c = GetParam();
  const bool main = c.gone == wb::kMainDb;
  const fs::path gone = Scratch() / "moved" / (main ? "main.db" : "ai.db");
  fs::path mainFile = main ? gone : dbs.Path("main");
  if (c.end == GivenUp::CannotRun) {
    // A main database with a variable definition of a type the workbench
    // does not know: both databases connect, but no project can be built
    // on them.
    mainFile = Scratch() / "unknown_type" / "main.db";
    fs::create_directories(mainFile.parent_path());
    fs::copy_file(dbs.Path("main"), mainFile);
    wb::Database db;
    db.Open(mainFile, false);
    db.Exec("UPDATE variable SET type = 'INPUTS' WHERE id = (SELECT min(id) FROM variable WHERE active = 1)");
  }
  WriteIni("[Properties]\nDatabaseNameMORVEL=" + mainFile.string() +
           "\nDatabaseNameAI=" + (c.gone == wb::kAIDb ? gone : dbs.Path("ai")).string() + "\n");
  const std::string before = IniText();
  const fs::path lock = Scratch() / "lock";
  fs::create_directories(lock);
  QString shown = "not shown";
  std::unique_ptr<wintest::NoModal> noDatabaseWindow;
  std::vector<std::string> expected;
  if (c.gone >= 0) {
    WhenModal("frmDBManagement", [&shown, &c, main](QWidget* w) {
      shown = w->findChild<QLineEdit*>(main ? "edMORVEL" : "edAI")->text();
      if (c.end == GivenUp::Abort)
        Click(w, "btnOK");
      else
        w->close();  // the title bar's close
    });
    expected.push_back(std::string(main ? "You did not select a valid MORVEL database!"
                                        : "You did not select a valid Active Ingredient/Pesticide database!") +
                       "\r\nPlease try again.\r\nThe file \"" + gone.string() +
                       "\" cannot be used: the file does not exist.");
  } else {
    noDatabaseWindow = std::make_unique<wintest::NoModal>("frmDBManagement");
  }
  switch (c.end) {
    case GivenUp::Abort:
      services.dialogs.answers = {DialogAnswer::Abort};
      expected.push_back(
          "You have not selected two valid databases. This means that MORVEL cannot run.\r\n"
          "Do you want to try again [Retry] or close the program [Abort]?");
      break;
    case GivenUp::NoToTryAgain:
      services.dialogs.answers = {DialogAnswer::No};
      expected.push_back("No valid MORVEL database was selected!\r\nTry again? (\"No\" = exit application)");
      break;
    case GivenUp::CannotRun:
      // After what the opening said of the database (the last word only
      // is looked at).
      expected.push_back(
          "MORVEL can not run without being connected to both a 'MORVEL database' and an 'Active "
          "Ingredient/Pesticide database.'\r\n\r\nRestart and select the correct databases to continue.\r\n\r\n"
          "The software will now close.");
      break;
  }

  const int status = wb::ui::RunWorkbench(services.Services(), ExeFolder(), UserFolder(), Q(lock.string()));

  EXPECT_EQ(status, 1);
  std::vector<std::string> texts = services.dialogs.Texts();
  if (c.end == GivenUp::CannotRun && texts.size() > 1) texts.erase(texts.begin(), texts.end() - 1);
  EXPECT_EQ(texts, expected);
  EXPECT_TRUE(services.dialogs.answers.empty());
  // As for any refused file, the window shows no database as in use.
  EXPECT_EQ(shown, c.gone >= 0 ? "" : "not shown");
  EXPECT_EQ(IniText(), before);
  EXPECT_FALSE(fs::exists(IniFile().parent_path() / wb::ui::kToolbarFileName));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, AStartThatDoesNotRun,
    ::testing::Values(NotRunStart{"MissingDatabaseFileMainThenAbort", GivenUp::Abort, wb::kMainDb},
                      NotRunStart{"MissingDatabaseFilePesticideThenAbort", GivenUp::Abort, wb::kAIDb},
                      NotRunStart{"MissingDatabaseFileMainThenNoToTryAgain", GivenUp::NoToTryAgain, wb::kMainDb},
                      NotRunStart{"NoProjectCanBeBuiltOnTheDatabases", GivenUp::CannotRun, -1}),
    [](const ::testing::TestParamInfo<NotRunStart>& i) { return std::string(i.param.name); });

}  // namespace
