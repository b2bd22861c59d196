/*
 * Exercises the manager that opens the three databases and builds the projects over them. It
 * covers which files each kind accepts, the dialog texts and the RefusalReason or
 * MonitoringProblem a refusal leaves, and when definitions and projects are rebuilt or dropped. It
 * also covers how CheckTable adds missing input columns and the crop checks of the current
 * project. The fixture tests start from opened deployment copies. The TEST(Manager, ...) tests
 * build their own DbCopies, DataModule and Manager, so a database can be changed, locked or made
 * read-only before it is opened.
 */
#include <map>

#include "tests/workbench/wb_fixture.h"

namespace {

using wb::TopicType;
using wbtest::HasColumn;
using wbtest::WorkbenchFixture;

// With both databases open, the manager holds two distinct projects and more than 100 definitions,
// and MorvelPath holds the main file's path.
TEST_F(WorkbenchFixture, OpensTheDeploymentDatabasesAndBuildsTheProjects) {
  wb::Project& pra = Pra();
  EXPECT_GT(manager->GetService()->Variables().Count(), 100);
  EXPECT_GT(pra.Pesticide().Count(), 20);
  EXPECT_EQ(pra.Crop().Count(), 1);
  EXPECT_NE(manager->SecondPRA(), nullptr);
  EXPECT_NE(manager->SecondPRA(), manager->PRA());
  EXPECT_EQ(manager->MorvelPath, dbs.Path("main").string());
  EXPECT_TRUE(dm->HasAIOrgTable());
}

// CheckTable gives sc_aquatic a REAL column for the INPUT that the aquatic goal requires, but none
// for the INPHID or the input only the groundwater goal requires. The application input without
// any goal gets its column in applications.
TEST_F(WorkbenchFixture, CheckTableAddsMissingInputColumnsAsReal) {
  wb::Database& db = dm->GetConnection(wb::kMainDb);
  wb::VariableList& list = manager->GetService()->Variables();
  // A new required INPUT of the aquatic goal, a new INPHID and a new input of
  // another goal.
  wb::Variable in;
  in.Name = "DEPTH_AQ";
  in.Topic = wb::VariableTopic::SC;
  in.RequiredFor.Add(TopicType::AQ);
  list.Add(in);
  // hidden and other start as copies of in, so only the changed fields differ: the type of
  // HIDDEN_AQ and the goal of ONLY_GW.
  wb::Variable hidden = in;
  hidden.Name = "HIDDEN_AQ";
  hidden.VarType = wb::VariableType::INPHID;
  list.Add(hidden);
  wb::Variable other = in;
  other.Name = "ONLY_GW";
  // Cleared first, since the copy still carries AQ, which would give ONLY_GW a column in
  // sc_aquatic.
  other.RequiredFor = {};
  other.RequiredFor.Add(TopicType::GW);
  list.Add(other);
  wb::Variable ap;
  ap.Name = "AP_NEW";
  ap.Topic = wb::VariableTopic::AP;  // no goal at all
  list.Add(ap);

  wb::CheckTable(*dm, wb::kMainDb, "sc_aquatic", list, wb::VariableType::INPUT, TopicType::AQ);
  wb::CheckTable(*dm, wb::kMainDb, "applications", list, wb::VariableType::INPUT, TopicType::AP);
  EXPECT_TRUE(HasColumn(db, "sc_aquatic", "DEPTH_AQ"));
  EXPECT_FALSE(HasColumn(db, "sc_aquatic", "HIDDEN_AQ"));
  EXPECT_FALSE(HasColumn(db, "sc_aquatic", "ONLY_GW"));
  EXPECT_TRUE(HasColumn(db, "applications", "AP_NEW"));
  EXPECT_EQ(db.Query("SELECT type FROM pragma_table_info('sc_aquatic') WHERE name = 'DEPTH_AQ'")
                .rows[0][0]
                .AsString(),
            "REAL");
  EXPECT_TRUE(dialogs.shown.empty());

  // The item query sees the new column after a requery, on the same row.
  wb::ItemQuery& aq = *dm->FirstSetQuery(TopicType::AQ);
  // The row is located before the requery, to check that the requery keeps row 2 while the column
  // list changes.
  ASSERT_TRUE(aq.Locate("id", 2));
  aq.Requery();
  EXPECT_TRUE(aq.HasField("DEPTH_AQ"));
  EXPECT_EQ(aq.KeyValue(), 2);
}

// Failures go to the dialog log rather than out of the call. A name with a space cannot become a
// column, and a table that does not exist cannot be opened; each gives one dialog with \r\n
// breaks.
TEST_F(WorkbenchFixture, CheckTableReportsAMissingTableAndABadColumnName) {
  wb::VariableList list;
  wb::Variable bad;
  bad.Name = "BAD NAME";
  bad.Topic = wb::VariableTopic::AP;
  list.Add(bad);
  wb::CheckTable(*dm, wb::kMainDb, "applications", list, wb::VariableType::INPUT, TopicType::AP);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text,
            "Error: Adding fields to table\r\nCannot add field BAD NAME to table applications.");
  // Cleared so that the next count holds only the missing table's dialog.
  dialogs.shown.clear();
  wb::CheckTable(*dm, wb::kMainDb, "no_such_table", wb::VariableList(), wb::VariableType::INPUT,
                 TopicType::AP);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text,
            "Error: Adding fields to table\r\nCannot open table no_such_table or table does not "
            "exist.");
}

}  // namespace

namespace {

using wb::TopicType;
using wbtest::DbCopies;

// Records every SetText in a map, so a test can read the key each database path was stored under.
struct Settings : wb::SettingsStore {
  void SetText(const std::string& key, const std::string& value) override { keys[key] = value; }
  std::map<std::string, std::string> keys;
};

TEST(Manager, ProjectsExistOnlyWithBothDatabasesAndPathsAreRemembered) {
  DbCopies dbs;
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  Settings settings;
  wb::Manager manager(dm, dialogs, &settings);
  // The manager is not ready after the main database alone; it becomes ready once the pesticide
  // database is open too.
  EXPECT_FALSE(manager.Ready());
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("main"), wb::kMainDb));
  EXPECT_FALSE(manager.Ready());
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("ai"), wb::kAIDb));
  EXPECT_TRUE(manager.Ready());
  EXPECT_EQ(settings.keys["DatabaseNameMORVEL"], dbs.Path("main").string());
  EXPECT_EQ(settings.keys["DatabaseNameAI"], dbs.Path("ai").string());

  // Opening the monitoring database rebuilds definitions and projects.
  // A rebuilt project may reuse the freed one's address: mark the old one.
  manager.PRA()->Plot = "built before the monitoring database";
  // A definition the rebuild cannot know: its absence afterwards shows the definitions were loaded
  // anew.
  manager.GetService()->Variables().Add(wb::Variable{}).Name = "LoadedBeforeTheMonitoringDatabase";
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("monitoring"), wb::kMonitoringDb));
  EXPECT_EQ(settings.keys["DatabaseNameKelvo_ASB"], dbs.Path("monitoring").string());
  // Compared by content and not by address, since the new project may sit where the old one was.
  EXPECT_NE(manager.PRA()->Plot, "built before the monitoring database");
  EXPECT_EQ(manager.GetService()->Variables().FindByName("LoadedBeforeTheMonitoringDatabase"), nullptr);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST(Manager, DatabasesWithoutTheirKeyTableAreRejected) {
  DbCopies dbs;
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  wb::Manager manager(dm, dialogs);
  {
    wb::Database db;
    db.Open(dbs.Path("main"), false);
    db.Exec("DROP TABLE variable");
  }
  // A refused file leaves the connection closed and one dialog, whose last sentence is the path
  // followed by RefusalReason.
  EXPECT_FALSE(manager.OpenDatabase(dbs.Path("main"), wb::kMainDb));
  EXPECT_FALSE(dm.GetConnection(wb::kMainDb).IsOpen());
  EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{
                                 "You did not select a valid MORVEL database!\r\nPlease try again.\r\nThe file \"" +
                                 dbs.Path("main").string() +
                                 "\" cannot be used: it has no table \"variable\" (it is not a MORVEL database)."}));
  EXPECT_EQ(manager.RefusalReason, "it has no table \"variable\" (it is not a MORVEL database)");
  dialogs.shown.clear();
  // The pesticide file is no main database; a missing file opens nothing.
  EXPECT_FALSE(manager.OpenDatabase(dbs.Path("ai"), wb::kMainDb));
  EXPECT_FALSE(manager.OpenDatabase(dbs.Dir() / "absent.db", wb::kAIDb));
  EXPECT_EQ(dialogs.Texts().back(),
            "You did not select a valid Active Ingredient/Pesticide database!\r\nPlease try again.\r\nThe file \"" +
                (dbs.Dir() / "absent.db").string() + "\" cannot be used: the file does not exist.");
  EXPECT_FALSE(manager.OpenDatabase(dbs.Path("main"), wb::kMonitoringDb));
  EXPECT_FALSE(manager.OpenDatabase(dbs.Path("main"), 7));
  EXPECT_FALSE(manager.Ready());
  EXPECT_TRUE(manager.MorvelPath.empty());
}

// A folder at the path of a database is said to be one, for every kind; the
// databases in use stay.
TEST(Manager, AFolderAtTheDatabasePathIsSaidToBeAFolder) {
  // The folder is named like a database file, so only its being a folder makes it fail.
  DbCopies dbs;
  const std::filesystem::path folder = dbs.Dir() / "main.db.d";
  std::filesystem::create_directories(folder);
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  wb::Manager manager(dm, dialogs);
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("main"), wb::kMainDb));
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("ai"), wb::kAIDb));
  // The tail shared by both dialogs; each adds its own first sentence before it.
  const std::string cannot = "\r\nPlease try again.\r\nThe file \"" + folder.string() + "\" cannot be used: the path is a folder.";
  EXPECT_FALSE(manager.OpenDatabase(folder, wb::kMainDb));
  EXPECT_FALSE(manager.OpenDatabase(folder, wb::kAIDb));
  EXPECT_EQ(manager.RefusalReason, "the path is a folder");
  // A refused monitoring database shows no dialog: its text goes to MonitoringProblem, and
  // RefusalReason keeps the text of the pesticide refusal.
  EXPECT_FALSE(manager.OpenDatabase(folder, wb::kMonitoringDb));
  EXPECT_EQ(manager.MonitoringProblem,
            "The Kelvo result database \"" + folder.string() + "\" cannot be used: the path is a folder.");
  // What the pesticide database was refused for stays said.
  EXPECT_EQ(manager.RefusalReason, "the path is a folder");
  EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"You did not select a valid MORVEL database!" + cannot,
                                                       "You did not select a valid Active Ingredient/Pesticide "
                                                       "database!" +
                                                           cannot}));
  // The paths and connections already open are kept, so the manager stays ready.
  EXPECT_EQ(manager.MorvelPath, dbs.Path("main").string());
  EXPECT_EQ(manager.AIPath, dbs.Path("ai").string());
  EXPECT_TRUE(manager.Ready());
  EXPECT_FALSE(dm.GetConnection(wb::kMonitoringDb).IsOpen());
}

// A main database whose variable definitions lack a column they are read
// by (a database of an older schema) is refused as it is chosen, naming the
// file and the columns: no project is built on part of its definitions.
TEST(Manager, AMainDatabaseWhoseVariableTableLacksAColumnIsRefusedNamingIt) {
  DbCopies dbs;
  // Each case drops columns from a fresh copy of the main file. req_gw and req_sw go together to
  // check the plural wording, and each column of kRequirementColumns is tried alone.
  std::vector<std::vector<std::string>> cases = {{"type"}, {"topic"}, {"name"}, {"choice_id"}, {"active"},
                                                 {"req_gw", "req_sw"}};
  for (const auto& rc : wb::kRequirementColumns) cases.push_back({rc.column});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::vector<std::string>& dropped = cases[i];
    SCOPED_TRACE(dropped.back());
    // Each case gets its own folder, so every copy is a new file named main.db.
    const std::filesystem::path file = dbs.Dir() / ("older_" + std::to_string(i)) / "main.db";
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::copy_file(dbs.Path("main"), file);
    std::string names;
    {
      wb::Database db;
      db.Open(file, false);
      for (const std::string& c : dropped) {
        db.Exec("ALTER TABLE variable DROP COLUMN " + c);
        // Builds the quoted list, for example "req_gw", "req_sw" for two columns.
        names += (names.empty() ? "\"" : ", \"") + c + '"';
      }
    }
    wb::DialogLog dialogs;
    wb::DataModule dm(dialogs);
    wb::Manager manager(dm, dialogs);
    // The pesticide database opens first, so accepting the main file would make the manager ready;
    // the refusal must keep it not ready.
    ASSERT_TRUE(manager.OpenDatabase(dbs.Path("ai"), wb::kAIDb));
    EXPECT_FALSE(manager.OpenDatabase(file, wb::kMainDb));
    // "column" becomes "columns" when more than one was dropped.
    const std::string reason = "its table \"variable\" lacks the column" + std::string(dropped.size() > 1 ? "s " : " ") +
                               names + " (a database of an older schema)";
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"You did not select a valid MORVEL database!\r\nPlease try "
                                                         "again.\r\nThe file \"" +
                                                         file.string() + "\" cannot be used: " + reason + "."}));
    EXPECT_EQ(manager.RefusalReason, reason);
    EXPECT_FALSE(dm.GetConnection(wb::kMainDb).IsOpen());
    EXPECT_FALSE(manager.Ready());
  }
}

// The first open of the pesticide database fills AI_ORG from AI, five rows here. Opening the same
// file again leaves AI_ORG as it was, so it still holds KOC 100 after AI was set to 1.
TEST(Manager, PesticideCopyIsMadeOnceBeforeAnythingChangesTheTable) {
  DbCopies dbs;
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  wb::Manager manager(dm, dialogs);
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("ai"), wb::kAIDb));
  wb::Database& ai = dm.GetConnection(wb::kAIDb);
  EXPECT_EQ(ai.Query("SELECT count(*) FROM AI_ORG").rows[0][0].AsInteger(), 5);
  ai.Exec("UPDATE AI SET KOC = 1 WHERE ID = 2");
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("ai"), wb::kAIDb));
  EXPECT_EQ(ai.Query("SELECT KOC FROM AI_ORG WHERE ID = 2").rows[0][0].AsDouble(), 100.0);
}

// Columns dropped from two item tables are back once both databases are open, and no dialog is
// shown.
TEST(Manager, OpeningUpgradesItemTablesWithMissingInputColumns) {
  DbCopies dbs;
  {
    wb::Database db;
    db.Open(dbs.Path("main"), false);
    db.ExecScript("ALTER TABLE sc_terrestrial DROP COLUMN PB; ALTER TABLE applications DROP COLUMN I;");
  }
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  wb::Manager manager(dm, dialogs);
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("main"), wb::kMainDb));
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("ai"), wb::kAIDb));
  wb::Database& db = dm.GetConnection(wb::kMainDb);
  // Compares names with their case, as stored.
  auto has = [&](const char* table, const char* column) {
    for (const auto& c : db.ColumnNames(table))
      if (c == column) return true;
    return false;
  };
  EXPECT_TRUE(has("sc_terrestrial", "PB"));
  EXPECT_TRUE(has("applications", "I"));
  EXPECT_TRUE(dialogs.shown.empty());
}

// A database of an older schema that cannot be written keeps its columns:
// one warning per table names the file and the fields, and nothing is tried.
TEST(Manager, AnOlderDatabaseThatCannotBeWrittenSaysOncePerTableWhichFieldsItLacks) {
  // The same missing columns as above, but the file is made read-only before the manager opens it.
  DbCopies dbs;
  {
    wb::Database db;
    db.Open(dbs.Path("main"), false);
    db.ExecScript("ALTER TABLE sc_terrestrial DROP COLUMN PB; ALTER TABLE applications DROP COLUMN I;");
  }
  std::filesystem::permissions(dbs.Path("main"), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
  // The file's bytes are taken before opening and compared at the end, to show nothing was written
  // to it.
  const std::string before = testsupport::ReadText(dbs.Path("main"));
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  wb::Manager manager(dm, dialogs);
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("main"), wb::kMainDb));
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("ai"), wb::kAIDb));
  std::vector<std::string> lacking;
  // Dialogs are told apart by their text. None may carry the failed-add message or the SQL, and
  // those saying "cannot be added" are the per-table warnings, two here.
  for (const auto& e : dialogs.shown) {
    EXPECT_EQ(e.text.find("Cannot add field"), std::string::npos) << e.text;
    EXPECT_EQ(e.text.find("ALTER"), std::string::npos) << e.text;
    if (e.text.find("cannot be added") != std::string::npos) lacking.push_back(e.text);
  }
  ASSERT_EQ(lacking.size(), 2u);
  EXPECT_NE(lacking[0].find(dbs.Path("main").string()), std::string::npos) << lacking[0];
  // The order of the two warnings is not fixed, so the PB warning is found by its text.
  const bool pbFirst = lacking[0].find(" PB ") != std::string::npos;
  EXPECT_NE(lacking[pbFirst ? 0 : 1].find("table sc_terrestrial"), std::string::npos);
  EXPECT_NE(lacking[pbFirst ? 1 : 0].find("field I cannot be added to table applications"), std::string::npos);
  EXPECT_EQ(testsupport::ReadText(dbs.Path("main")), before);
}

// Another program holding the main database as `sqlite3 main.db` holds it
// with "BEGIN EXCLUSIVE; SELECT count(*) FROM pra;" left open.
class MainLock {
 public:
  // Opens its own connection and begins an exclusive transaction. The transaction stays open, and
  // with it the lock, until End rolls it back.
  explicit MainLock(const std::filesystem::path& file) {
    db_.Open(file, false);
    db_.Exec("BEGIN EXCLUSIVE");
    db_.Query("SELECT count(*) FROM pra");
  }
  ~MainLock() { End(); }
  // End runs once by hand and again from the destructor; the rollback runs only while the
  // connection is open.
  void End() {
    if (db_.IsOpen()) db_.Exec("ROLLBACK");
    db_.Close();
  }

 private:
  wb::Database db_;
};

// A monitoring database opened while the main database is locked cannot
// serve: opening it would read the projects anew. It is let go again (no
// connection, no query over it, no path remembered), the projects stay,
// and once the lock has ended it opens.
TEST(Manager, AMonitoringDatabaseRefusedWhileTheMainDatabaseIsLockedIsLetGo) {
  DbCopies dbs;
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  Settings settings;
  wb::Manager manager(dm, dialogs, &settings);
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("main"), wb::kMainDb));
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("ai"), wb::kAIDb));
  manager.PRA()->Plot = "built before the monitoring database";
  // The lock is taken after both databases are open, so the projects exist before the monitoring
  // database is tried.
  MainLock lock(dbs.Path("main"));

  // Only the start of the problem text is compared: the file and the words saying it was not
  // opened as the source.
  EXPECT_FALSE(manager.OpenDatabase(dbs.Path("monitoring"), wb::kMonitoringDb));
  EXPECT_EQ(manager.MonitoringProblem.rfind("The Kelvo result database \"" + dbs.Path("monitoring").string() +
                                                "\" was not opened as the source",
                                            0),
            0u)
      << manager.MonitoringProblem;
  EXPECT_FALSE(dm.GetConnection(wb::kMonitoringDb).IsOpen());
  EXPECT_FALSE(dm.BatchSourceQuery().Active());
  EXPECT_FALSE(dm.KelvoAPQuery().Active());
  // Neither KelvoPath nor the settings key is set for the refused file.
  EXPECT_TRUE(manager.KelvoPath.empty());
  EXPECT_EQ(settings.keys.count("DatabaseNameKelvo_ASB"), 0u);
  ASSERT_TRUE(manager.Ready());
  EXPECT_EQ(manager.PRA()->Plot, "built before the monitoring database");

  // Once the lock ends, the same call succeeds, clears MonitoringProblem and shows no dialog.
  lock.End();
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("monitoring"), wb::kMonitoringDb));
  EXPECT_TRUE(manager.MonitoringProblem.empty());
  EXPECT_TRUE(dm.GetConnection(wb::kMonitoringDb).IsOpen());
  EXPECT_TRUE(dm.BatchSourceQuery().Active());
  EXPECT_EQ(manager.KelvoPath, dbs.Path("monitoring").string());
  EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text;
}

// After a good pair of databases, a main or pesticide database opened on
// which the variable definitions cannot be loaded leaves no project: none of
// the projects built over the previous databases stays over the new
// connection.
TEST(Manager, DefinitionsThatFailToLoadLeaveNoProjectOfThePreviousDatabases) {
  enum class Fault { UnknownVariableType, MainLockedWhilePesticideOpens };
  // Two failures after a good pair. In one, a main copy has a definition of the unknown type
  // INPUTS. In the other, a pesticide copy is opened while MainLock holds the main file.
  for (const Fault fault : {Fault::UnknownVariableType, Fault::MainLockedWhilePesticideOpens}) {
    SCOPED_TRACE(fault == Fault::UnknownVariableType ? "main database" : "pesticide database");
    DbCopies dbs;
    wb::DialogLog dialogs;
    wb::DataModule dm(dialogs);
    wb::Manager manager(dm, dialogs);
    ASSERT_TRUE(manager.OpenDatabase(dbs.Path("main"), wb::kMainDb));
    ASSERT_TRUE(manager.OpenDatabase(dbs.Path("ai"), wb::kAIDb));
    ASSERT_TRUE(manager.Ready());
    // A batch project is added, so the test can check that batch projects are dropped as well.
    manager.BatchPRAs.push_back(
        std::make_unique<wb::Project>(manager.GetService()->Variables(), manager.Services()));
    std::unique_ptr<MainLock> lock;
    std::filesystem::path file;
    int kind = wb::kMainDb;
    if (fault == Fault::UnknownVariableType) {
      // Connects, with every table its queries read, but one definition has
      // a type the workbench does not know.
      file = dbs.Dir() / "other" / "main.db";
      std::filesystem::create_directories(file.parent_path());
      std::filesystem::copy_file(dbs.Path("main"), file);
      wb::Database db;
      db.Open(file, false);
      // Only the first active definition gets the unknown type; every table the queries read is
      // still there.
      db.Exec("UPDATE variable SET type = 'INPUTS' WHERE id = (SELECT min(id) FROM variable WHERE active = 1)");
    } else {
      file = dbs.Dir() / "other" / "ai.db";
      std::filesystem::create_directories(file.parent_path());
      std::filesystem::copy_file(dbs.Path("ai"), file);
      kind = wb::kAIDb;
      lock = std::make_unique<MainLock>(dbs.Path("main"));
    }
    // This failure is thrown, unlike the refusals above, which return false. The file did connect,
    // so its connection and path stay, while all projects, the service and the batch projects are
    // gone.
    EXPECT_THROW(manager.OpenDatabase(file, kind), wb::WorkbenchError);
    EXPECT_TRUE(dm.GetConnection(kind).IsOpen());
    EXPECT_EQ(kind == wb::kMainDb ? manager.MorvelPath : manager.AIPath, file.string());
    EXPECT_EQ(manager.PRA(), nullptr);
    EXPECT_EQ(manager.SecondPRA(), nullptr);
    EXPECT_EQ(manager.GetService(), nullptr);
    EXPECT_TRUE(manager.BatchPRAs.empty());
    EXPECT_FALSE(manager.Ready());
  }
}

// CropMethodValid answers from the current crop and the application's AM_ID. Crop 4 is invalid
// with method 1 and valid with 2, and crop 2 is valid with method 1. SetScopeFromCrop copies crop
// 2's scope "*,-WIO" into the project, which then leaves WIO out. Crop 0 has no record, so both
// calls throw.
TEST_F(WorkbenchFixture, CropQuestionsOfTheCurrentProject) {
  wb::Project& pra = Pra();
  pra.SetItemId(TopicType::CR, 4);  // apples: no knapsack use
  pra.Application().SetValue("AM_ID", 1);
  EXPECT_FALSE(manager->CropMethodValid());
  pra.Application().SetValue("AM_ID", 2);
  EXPECT_TRUE(manager->CropMethodValid());
  pra.SetItemId(TopicType::CR, 2);  // maize: knapsack
  pra.Application().SetValue("AM_ID", 1);
  EXPECT_TRUE(manager->CropMethodValid());
  manager->SetScopeFromCrop();
  EXPECT_EQ(pra.Scope, "*,-WIO");
  EXPECT_FALSE(pra.InScope("WIO"));
  pra.SetItemId(TopicType::CR, 0);
  EXPECT_THROW(manager->CropMethodValid(), wb::WorkbenchError);
  EXPECT_THROW(manager->SetScopeFromCrop(), wb::WorkbenchError);
}

}  // namespace
