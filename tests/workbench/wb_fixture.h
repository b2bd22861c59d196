// Shared set-up of the workbench tests: scratch copies of the deployment
// databases built from data/db, a data module and a manager over them, and a
// recording dialog service that fails the test on an unexpected dialog.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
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

// Files that are no sound database, for the tests of refusals: a copy of
// `source` without `table`, a copy cut to half its size, and bytes that are
// no database (the same every run). Each is made as `file` and returned.
inline std::filesystem::path CopyWithoutTable(const std::filesystem::path& source,
                                              const std::filesystem::path& file, const std::string& table) {
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::copy_file(source, file);
  wb::Database db;
  db.Open(file, false);
  db.Exec("DROP TABLE " + table);
  return file;
}
inline std::filesystem::path HalfCopy(const std::filesystem::path& source, const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::copy_file(source, file);
  std::filesystem::resize_file(file, std::filesystem::file_size(source) / 2);
  return file;
}
inline std::filesystem::path NoiseFile(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  std::uint32_t x = 88172645u;  // xorshift
  for (int i = 0; i < 8192; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out.put(static_cast<char>(x & 0xff));
  }
  return file;
}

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
