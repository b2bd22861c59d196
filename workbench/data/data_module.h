// The data module: every database connection of the workbench and its shared
// queries. Connections by kind: 0 the main database, 1 the active-ingredient
// database, 2 the monitoring database, 3 a spare. It runs statements in
// transactions, adds missing variable columns to item tables, copies and
// restores the pesticide table, and holds the two sets of item queries (the
// first for the window's selections, the second for comparison and batch).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workbench/data/database.h"
#include "workbench/data/item_query.h"
#include "workbench/base/constants.h"

namespace wb {

class UserDialogs;

enum DbKind : int { kMainDb = 0, kAIDb = 1, kMonitoringDb = 2, kResultDb = 3 };

class DataModule {
 public:
  explicit DataModule(UserDialogs& dialogs);
  DataModule(const DataModule&) = delete;
  DataModule& operator=(const DataModule&) = delete;

  UserDialogs& Dialogs() { return *dialogs_; }

  // The connection of a kind; WorkbenchError "MORVEL: Unknown Database
  // Type." for any other kind.
  Database& GetConnection(int kind);

  // Opens the file on the connection of the kind. A file that cannot be
  // written (file or folder) is reported and opened for reading only; the
  // monitoring database is always opened for reading only. A file that does
  // not open gives the warning "Error db1: Cannot open Database ..." and false.
  bool Connect(int kind, const std::filesystem::path& file);
  void Disconnect(int kind);
  // Whether the connection may be written now, asked before every write of
  // the window (the main and pesticide databases ask it themselves, as
  // their write gate). A main or pesticide database follows its file's
  // protection both ways: one opened for reading only because its file or
  // folder was write-protected is opened again for reading and writing
  // once both may be written (the pesticide database then first gets the
  // untouched copy of its table, which its opening could not make; a copy
  // that fails leaves it for reading only); one open for writing whose file
  // is write-protected again is opened again for reading only, and false.
  // The queries keep their rows. False, nothing opened again, when the file
  // at the path is no longer the one opened (moved, or replaced by another
  // file: Database::NotWritableReason says so), while the file cannot be
  // written, or for the monitoring database; inside a transaction the
  // connection stays as it is. DatabaseLocked passes on when another
  // program holds the file locked as it is opened for writing.
  bool OpenForWriting(Database& connection);
  // Lets the main and pesticide databases follow their files' protection
  // now, as OpenForWriting does before a write, without a word; a
  // connection that another program holds locked, or inside a
  // transaction, stays as it is.
  void FollowFileProtection();
  // Runs after a main or pesticide database was opened again for writing or
  // for reading only, so that what shows whether it can be written follows.
  std::function<void()> onReopened;
  // Whether the file is a sound database of the kind: it opens, holds the
  // kind's own table (variable, AI, FLOW_PESTICIDE_AI) and the tables the
  // kind's queries read, and every page of it reads. Looked at on a
  // connection of its own: the one of the kind stays as it is.
  static bool IsDatabaseOfKind(int kind, const std::filesystem::path& file);
  // Why the file is no sound database of the kind, in words ("the path is a
  // folder", "the file does not exist", "it is not a database", "it is
  // damaged", which table it lacks, which columns of the
  // table variable a main database lacks, "another program holds it
  // locked"); empty when it is one.
  static std::string DatabaseProblem(int kind, const std::filesystem::path& file);
  // The columns of the main database's table variable without which the
  // variable definitions cannot be loaded: those its query selects and
  // sorts by, and the requirement flag of every goal.
  static const std::vector<std::string>& RequiredVariableColumns();

  // Runs a query on the connection of the kind and gives its rows as an open
  // read-only cursor. DatabaseError on failure.
  std::unique_ptr<ItemQuery> OpenQuery(int kind, const std::string& sql,
                                       const std::vector<FieldValue>& params = {});
  // Executes one statement inside a transaction. A failure shows "Error
  // updating database due to:" with the engine's text, is rolled back, and
  // gives false.
  bool ExecSQL(int kind, const std::string& sql, const std::vector<FieldValue>& params = {});
  // Adds a REAL column to a table; false (after an error dialog) on failure.
  bool AddColumn(int kind, const std::string& table, const std::string& column);
  // The column names of a table that columns are to be added to (the
  // domain's CheckTable). A table that cannot be read is reported ("Cannot
  // open table ...") and has none.
  std::vector<std::string> ColumnsToExtend(int kind, const std::string& table);

  bool HasVariableTable();
  bool HasAITable();
  bool HasAIOrgTable();
  bool HasFlowPesticideTable();
  // The columns of FLOW_PESTICIDE_AI the aggregated query reads that the
  // monitoring database lacks (letter case ignored), in the query's order.
  std::vector<std::string> MissingKelvoColumns();

  // Opens the first-set item queries of the main database and the project
  // query; on failure closes the main connection and gives false, and
  // MorvelTablesFault() says why (a database of an older schema: the table
  // it lacks).
  bool OpenMorvelTables();
  const std::string& MorvelTablesFault() const { return morvel_fault_; }
  void CloseMorvelTables();
  // Adds the readonly column when absent, then opens the pesticide queries.
  void OpenAITable(const std::string& table = "AI");
  void EnsureAIReadonlyColumn();
  // Copies table AI into AI_ORG.
  void BackupAITable();
  // Opens the monitoring database's aggregated query as the batch source.
  void OpenKelvoQuery();
  // Copies the original values of pesticide `id` from AI_ORG into the current
  // row of the first-set pesticide query, after asking the user (a database
  // that cannot be written is named instead).
  void RestoreAIValues(int id);

  // The first-set query of an item type (the crop included).
  ItemQuery* FirstSetQuery(TopicType t);
  // The second-set query of an item type; null for the crop and type 0.
  ItemQuery* SecondSetQuery(TopicType t);
  // The window's data source of an item type: null for 0; WorkbenchError
  // "Invalid TTopicType in function Tdm.GetDatasource." for the crop and
  // above 14.
  ItemQuery* GetDatasource(TopicType t);

  ItemQuery& PraQuery() { return pra_; }
  ItemQuery& PraQuery2() { return pra2_; }
  ItemQuery& LookupCropQuery() { return lkp_crop_; }
  ItemQuery& LookupApplicationMethodQuery() { return lkp_application_method_; }
  ItemQuery& KelvoAPQuery() { return kelvo_ap_; }
  ItemQuery& BatchSourceQuery() { return aps_batch_; }
  ItemQuery& AIListQuery() { return ai_list_; }

  // The statements of the item queries, as set up for the main database.
  static std::string ItemStatement(TopicType t, bool second_set);
  static std::string PesticideStatement(const std::string& table);
  // The monitoring query per location, farm, plot, crop and pesticide: total
  // amount per hectare, mean amount per application, number of applications
  // and mean interval in days (null for one application).
  static const char* KelvoStatement();
  // The same per application event.
  static const char* KelvoEventStatement();

 private:
  UserDialogs* dialogs_;
  std::array<Database, 4> connections_;
  std::array<ItemQuery, kTopicTypeCount> first_;
  std::array<ItemQuery, kTopicTypeCount> second_;
  ItemQuery pra_, pra2_, lkp_crop_, lkp_application_method_, kelvo_ap_, aps_batch_, ai_list_;
  std::string morvel_fault_;
};

}  // namespace wb
