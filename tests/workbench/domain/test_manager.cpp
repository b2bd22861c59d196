#include <map>

#include "tests/workbench/wb_fixture.h"

namespace {

using wbtest::WorkbenchFixture;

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

}  // namespace

namespace {

using wb::TopicType;
using wbtest::DbCopies;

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
  EXPECT_FALSE(manager.Ready());
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("main"), wb::kMainDb));
  EXPECT_FALSE(manager.Ready());
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("ai"), wb::kAIDb));
  EXPECT_TRUE(manager.Ready());
  EXPECT_EQ(settings.keys["DatabaseNameMORVEL"], dbs.Path("main").string());
  EXPECT_EQ(settings.keys["DatabaseNameAI"], dbs.Path("ai").string());

  // Opening the monitoring database rebuilds definitions and projects.
  const wb::Project* before = manager.PRA();
  const wb::Service* service = manager.GetService();
  ASSERT_TRUE(manager.OpenDatabase(dbs.Path("monitoring"), wb::kMonitoringDb));
  EXPECT_EQ(settings.keys["DatabaseNameKelvo_ASB"], dbs.Path("monitoring").string());
  EXPECT_NE(manager.PRA(), before);
  EXPECT_NE(manager.GetService(), service);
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
  EXPECT_FALSE(manager.OpenDatabase(dbs.Path("main"), wb::kMainDb));
  EXPECT_FALSE(dm.GetConnection(wb::kMainDb).IsOpen());
  EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{
                                 "You did not select a valid MORVEL database!\r\nPlease try again."}));
  dialogs.shown.clear();
  // The pesticide file is no main database; a missing file opens nothing.
  EXPECT_FALSE(manager.OpenDatabase(dbs.Path("ai"), wb::kMainDb));
  EXPECT_FALSE(manager.OpenDatabase(dbs.Dir() / "absent.db", wb::kAIDb));
  EXPECT_EQ(dialogs.Texts().back(),
            "You did not select a valid Active Ingredient/Pesticide database!\r\nPlease try again.");
  EXPECT_FALSE(manager.OpenDatabase(dbs.Path("main"), wb::kMonitoringDb));
  EXPECT_FALSE(manager.OpenDatabase(dbs.Path("main"), 7));
  EXPECT_FALSE(manager.Ready());
  EXPECT_TRUE(manager.MorvelPath.empty());
}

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
  auto has = [&](const char* table, const char* column) {
    for (const auto& c : db.ColumnNames(table))
      if (c == column) return true;
    return false;
  };
  EXPECT_TRUE(has("sc_terrestrial", "PB"));
  EXPECT_TRUE(has("applications", "I"));
  EXPECT_TRUE(dialogs.shown.empty());
}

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
