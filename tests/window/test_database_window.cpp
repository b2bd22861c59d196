// The database window: choosing a database, backups into dated ZIP archives
// taken from a consistent copy, a folder that cannot be written, compaction.

#include <gtest/gtest.h>
#include <zip.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>

#include <fstream>
#include <set>

#include "tests/window/main_window_fixture.h"
#include "workbench/data/database.h"
#include "workbench/ui/shell/database_window.h"

namespace {

namespace fs = std::filesystem;
using wb::ui::DatabaseWindow;
using wb::ui::Q;
using wintest::Click;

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

}  // namespace
