// Shared set-up of the workbench tests: scratch copies of the deployment
// databases built from data/db, a data module and a manager over them, and a
// recording dialog service that fails the test on an unexpected dialog.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/scratch.h"
#include "workbench/data/data_module.h"
#include "workbench/data/database.h"
#include "workbench/domain/manager.h"
#include "workbench/base/user_dialogs.h"

namespace wbtest {

inline std::filesystem::path DeployedDb(const std::string& name) {
  return std::filesystem::path(DRESKA_BINARY_DIR) / "data" / "db" / (name + ".db");
}

// Makes the pesticide table of an active-ingredient database as databases
// made before its names were unique have it, and adds a second "Alphazin"
// (id 6, description "second").
inline void MakePesticideNamesNotUnique(wb::Database& db) {
  std::string sql = db.Query("SELECT sql FROM sqlite_master WHERE name = 'AI'").rows[0][0].AsString();
  sql.replace(sql.find("UNIQUE "), 7, "");
  sql.replace(sql.find("AI"), 2, "AI_OLD");
  db.ExecScript(sql +
                ";INSERT INTO AI_OLD SELECT * FROM AI; DROP TABLE AI; ALTER TABLE AI_OLD RENAME TO AI;"
                "INSERT INTO AI (ID, AI_NAME, CASNR) VALUES (6, 'Alphazin', 'second');");
}

// Copies of main.db, ai.db and monitoring.db in a scratch folder.
class DbCopies {
 public:
  DbCopies() : dir_("wb_db_") {
    for (const char* n : {"main", "ai", "monitoring"})
      std::filesystem::copy_file(DeployedDb(n), Path(n));
  }
  std::filesystem::path Path(const std::string& name) const {
    return dir_.Path() / (name + ".db");
  }
  const std::filesystem::path& Dir() const { return dir_.Path(); }

 private:
  testsupport::ScratchDir dir_;
};

// A manager with both required databases open.
// Whether the table has the column (names compared without case).
inline bool HasColumn(wb::Database& db, const std::string& table, const std::string& column) {
  for (const auto& c : db.ColumnNames(table))
    if (wb::SameName(c, column)) return true;
  return false;
}

class WorkbenchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dm = std::make_unique<wb::DataModule>(dialogs);
    manager = std::make_unique<wb::Manager>(*dm, dialogs);
    ASSERT_TRUE(manager->OpenDatabase(dbs.Path("main"), wb::kMainDb));
    ASSERT_TRUE(manager->OpenDatabase(dbs.Path("ai"), wb::kAIDb));
    ASSERT_TRUE(manager->Ready());
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text;
    dialogs.shown.clear();
  }

  wb::Project& Pra() { return *manager->PRA(); }

  DbCopies dbs;
  wb::DialogLog dialogs;
  std::unique_ptr<wb::DataModule> dm;
  std::unique_ptr<wb::Manager> manager;
};

}  // namespace wbtest
