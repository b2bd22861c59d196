/*
 * Holds the workbench's database connections and the item queries read from them, and keeps the
 * writability of the kMainDb and kAIDb connections in step with their files' protection. The
 * constructor installs OpenForWriting as the write gate of those two connections. RestoreAIValues
 * and FollowFileProtection call it directly. OpenForWriting reopens a connection read-only or
 * read-write to match its file, and the first time the AI database opens for writing it snapshots
 * the AI table into AI_ORG. DatabaseProblem vets a file of a given kind on a separate read-only
 * connection. The item queries sit in the first_ and second_ arrays, indexed by topic type, and in
 * single members; they are built, opened and closed per database kind.
 */
#include "workbench/data/data_module.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "workbench/base/errors.h"
#include "workbench/base/user_dialogs.h"

namespace wb {

namespace {

// A file counts as writable when the user may write it and its folder (where
// the engine keeps its journal) and when it is not marked read-only (no write
// permission for anyone), which even a privileged user respects here.
bool Writable(const std::filesystem::path& file) {
  std::filesystem::path folder = file.parent_path();
  // A bare file name has an empty parent, so the current folder is checked instead.
  if (folder.empty()) folder = ".";
  std::error_code ec;
  // status follows links. A missing file or any other error counts as not writable.
  const auto mode = std::filesystem::status(file, ec).permissions();
  if (ec) return false;
  using std::filesystem::perms;
  if ((mode & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none)
    return false;
  // Both the file and its folder must pass; a writable file in a read-only folder is refused.
  return ::access(file.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
}

// The item tables of the main database whose queries open with it, in the
// order they open.
constexpr TopicType kMorvelItemTypes[] = {TopicType::CR, TopicType::AP,  TopicType::AQ,   TopicType::TE,
                                          TopicType::BE, TopicType::NT,  TopicType::GW,   TopicType::SW,
                                          TopicType::DI, TopicType::BIRD, TopicType::NTTP, TopicType::OI,
                                          TopicType::WIO};

}  // namespace

// Only a pointer to dialogs is kept, so the caller must keep it alive as long as the module.
DataModule::DataModule(UserDialogs& dialogs) : dialogs_(&dialogs) {
  for (int kind : {kMainDb, kAIDb})
    GetConnection(kind).SetWriteGate([this](Database& db) { return OpenForWriting(db); });
}

Database& DataModule::GetConnection(int kind) {
  // Four slots, 0 to 3, are accepted; any other kind throws instead of indexing out of range.
  if (kind < 0 || kind > 3) throw WorkbenchError("MORVEL: Unknown Database Type.");
  return connections_[static_cast<std::size_t>(kind)];
}

bool DataModule::Connect(int kind, const std::filesystem::path& file) {
  Database& db = GetConnection(kind);
  // kMonitoringDb is always opened for reading. The other kinds fall back to reading, with a
  // notice, when the file fails Writable.
  bool read_only = kind == kMonitoringDb;
  if (!read_only && !Writable(file)) {
    dialogs_->Show(DialogKind::Information,
                   "Database (" + file.string() + ") is write-protected and is opened for reading only." +
                       "\n\r" +
                       "To keep changes, copy the file to writeable media (hard disk) and make "
                       "it writeable.");
    read_only = true;
  }
  try {
    // An open failure is shown as a warning and reported by returning false, not by throwing.
    db.Open(file, read_only);
  } catch (const DatabaseError& e) {
    dialogs_->Show(DialogKind::Warning, "Error db1: Cannot open Database " +
                                            file.filename().string() + "\n\r" +
                                            "Windows system message: " + e.what());
    return false;
  }
  return true;
}

// Returns whether the connection may be written now, reopening it when its file's protection has
// changed. Only kMainDb and kAIDb are followed. Others, and any connection inside a transaction,
// just report their current mode.
bool DataModule::OpenForWriting(Database& connection) {
  const bool main = &connection == &GetConnection(kMainDb);
  const bool ai = &connection == &GetConnection(kAIDb);
  if (!(main || ai)) return !connection.IsReadOnly();
  if (connection.InTransaction()) return !connection.IsReadOnly();
  // Another file at the path (or none) is never written, nor the one
  // opened, which is no longer where the user keeps it.
  if (!connection.StillTheFileOpened()) return false;
  const bool writable = Writable(connection.File());
  // Outcomes: a read-write connection with a writable file returns true unchanged. One whose file
  // became protected is reopened read-only and returns false. A read-only connection with a
  // protected file returns false untouched. One whose file became writable is reopened for
  // writing.
  if (!connection.IsReadOnly()) {
    if (writable) return true;
    // Write-protected again: for reading only, as at start. A connection
    // that cannot be opened again so (another program's lock) is refused
    // all the same.
    try {
      connection.Reopen(true);
    } catch (const DatabaseError&) {
      return false;
    }
    if (onReopened) onReopened();
    return false;
  }
  if (!writable) return false;
  try {
    // DatabaseLocked passes to the caller; FollowFileProtection catches it. Any other open failure
    // returns false.
    connection.Reopen(false);
  } catch (const DatabaseLocked&) {
    throw;
  } catch (const DatabaseError&) {
    return false;  // it does not open for writing: it stays open for reading
  }
  // Runs once per AI file, on the first reopen for writing that finds no AI_ORG. Its absence is
  // checked again afterwards, because BackupAITable reports failure only through a dialog.
  if (ai && !HasAIOrgTable()) {
    // Nothing changes the table before its copy is had (a failure is said
    // by the copy, and the database stays read-only).
    BackupAITable();
    if (!HasAIOrgTable()) {
      connection.Reopen(true);
      return false;
    }
  }
  // onReopened is called only when the mode actually changed. The early returns of true and false
  // do not call it.
  if (onReopened) onReopened();
  return true;
}

void DataModule::FollowFileProtection() {
  for (int kind : {kMainDb, kAIDb}) {
    // Not while another program holds it: opening it again would wait for
    // the lock.
    Database& db = GetConnection(kind);
    if (!db.ReadableNow()) continue;
    try {
      // Called for its effect of matching the mode to the file; the result is not needed here.
      OpenForWriting(db);
    } catch (const DatabaseLocked&) {
      // Taken meanwhile: followed at the next occasion.
    }
  }
}

bool DataModule::IsDatabaseOfKind(int kind, const std::filesystem::path& file) {
  return DatabaseProblem(kind, file).empty();
}

// Returns an empty string when the file passes every check, else a short lower-case reason. Checks
// run cheapest first: kind, path, the tables, then for kMainDb the required columns, and last an
// integrity check.
std::string DataModule::DatabaseProblem(int kind, const std::filesystem::path& file) {
  if (kind < kMainDb || kind > kMonitoringDb) return "it is no database of the workbench";
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return "the path is a folder";
  // A path whose status cannot be read also gets this answer.
  if (!std::filesystem::is_regular_file(file, ec)) return "the file does not exist";
  // The kind's own table first: a database of another kind lacks it.
  std::vector<std::pair<std::string, std::string>> reads;  // table, statement
  static const char* kOwn[] = {"variable", "AI", "FLOW_PESTICIDE_AI"};
  static const char* kKindName[] = {"a MORVEL database", "a pesticide database", "a Kelvo result database"};
  reads.emplace_back(kOwn[kind], "SELECT * FROM " + QuoteIdentifier(kOwn[kind]));
  if (kind == kMainDb) {
    // These are the statements OpenMorvelTables uses for its first set, plus the one for pra.
    for (TopicType t : kMorvelItemTypes) reads.emplace_back(TopicTable(t), ItemStatement(t, false));
    reads.emplace_back("pra", "SELECT * FROM pra ORDER BY name COLLATE NOCASE");
  }
  try {
    Database db;
    db.Open(file, true);
    for (const auto& [table, sql] : reads) {
      try {
        // Preparing a statement resolves its tables and columns without reading rows, so a missing
        // table is found cheaply.
        Statement prepared(db, sql);  // a table or column it lacks is found here
      } catch (const DatabaseLocked&) {
        throw;
      } catch (const DatabaseError& e) {
        // Errors other than a missing table, such as a missing column, go to the outer handler and
        // come back as "it cannot be read".
        if (std::string(e.what()).find("no such table") == std::string::npos) throw;
        // Because the kind's own table is tried first, a database of another kind is named as not
        // being this kind rather than as an older schema.
        return "it has no table \"" + table + "\" (" +
               (table == kOwn[kind] ? std::string("it is not ") + kKindName[kind]
                                    : std::string("a database of an older schema")) +
               ")";
      }
    }
    if (kind == kMainDb) {
      const std::vector<std::string> have = db.ColumnNames(kOwn[kind]);
      std::string lacking;
      int count = 0;
      for (const std::string& c : RequiredVariableColumns()) {
        if (std::any_of(have.begin(), have.end(), [&c](const std::string& h) { return SameName(h, c); })) continue;
        // Worked example: if "req_gw" and "req_sw" are missing, count is 2 and the message reads
        // lacks the columns "req_gw", "req_sw".
        lacking += (count++ == 0 ? "\"" : ", \"") + c + '"';
      }
      if (count > 0)
        return std::string("its table \"variable\" lacks the column") + (count > 1 ? "s " : " ") + lacking +
               " (a database of an older schema)";
    }
    // quick_check returns a single row holding "ok" for a sound file; any other result lists
    // problems.
    const RowSet check = db.Query("PRAGMA quick_check");
    if (!(check.rows.size() == 1 && check.rows[0].size() == 1 && check.rows[0][0].AsString() == "ok"))
      return "it is damaged: part of the file cannot be read";
  } catch (const DatabaseLocked&) {
    return "another program holds it locked while it writes to it; try again when that program has let it go";
  } catch (const DatabaseError& e) {
    // The low byte of an extended SQLite code is its primary code: 267 (SQLITE_CORRUPT_VTAB) &
    // 0xff gives 11, SQLITE_CORRUPT.
    switch (e.Code() & 0xff) {
      case SQLITE_NOTADB:
        return "it is not a database (the file is no SQLite 3 file)";
      case SQLITE_CORRUPT:
        return "it is damaged: part of the file cannot be read";
      default:
        return std::string("it cannot be read: ") + e.what();
    }
  } catch (const std::exception& e) {
    return std::string("it cannot be read: ") + e.what();
  }
  return {};
}

// Built once on first call and shared; DatabaseProblem checks the variable table of a main
// database against this list.
const std::vector<std::string>& DataModule::RequiredVariableColumns() {
  static const std::vector<std::string> columns = {
      "id",     "type",    "active",  "topic",  "choice_id", "name",    "req_aq", "req_bird",
      "req_bee", "req_nta", "req_ter", "req_nttp", "req_oi",  "req_wio", "req_diet", "req_gw", "req_sw"};
  return columns;
}

void DataModule::Disconnect(int kind) {
  // The queries reading from a connection are closed before the connection itself.
  if (kind == kMainDb) CloseMorvelTables();
  if (kind == kAIDb) {
    first_[static_cast<std::size_t>(ToInt(TopicType::PE))].Close();
    second_[static_cast<std::size_t>(ToInt(TopicType::PE))].Close();
    ai_list_.Close();
  }
  if (kind == kMonitoringDb) {
    kelvo_ap_.Close();
    aps_batch_.Close();
  }
  GetConnection(kind).Close();
}

std::unique_ptr<ItemQuery> DataModule::OpenQuery(int kind, const std::string& sql,
                                                 const std::vector<FieldValue>& params) {
  // The caller owns the returned query. An out-of-range kind throws from GetConnection.
  auto q = std::make_unique<ItemQuery>(GetConnection(kind), sql, std::string(), params);
  q->Open();
  return q;
}

bool DataModule::ExecSQL(int kind, const std::string& sql, const std::vector<FieldValue>& params) {
  Database& db = GetConnection(kind);
  // Every failure, including one at commit, becomes an error dialog and a false result instead of
  // an exception.
  try {
    Transaction t(db);
    db.Exec(sql, params);
    t.Commit();
    return true;
  } catch (const std::exception& e) {
    dialogs_->Show(DialogKind::Error, std::string("Error updating database due to:\r\n") + e.what());
    return false;
  }
}

bool DataModule::AddColumn(int kind, const std::string& table, const std::string& column) {
  // A failing statement is reported by ExecSQL; a name that cannot be a
  // column never reaches the database.
  try {
    // New columns are always of type REAL.
    const std::string sql =
        "ALTER TABLE " + QuoteIdentifier(table) + " ADD COLUMN " + QuoteIdentifier(column) + " REAL";
    // ExecSQL's own result is returned, so the dialog below appears only when building the
    // statement throws.
    return ExecSQL(kind, sql);
  } catch (const std::exception&) {
  }
  dialogs_->Show(DialogKind::Error, "Error: Adding fields to table\r\nCannot add field " + column +
                                        " to table " + table + ".");
  return false;
}

std::vector<std::string> DataModule::ColumnsToExtend(int kind, const std::string& table) {
  Database& db = GetConnection(kind);
  std::vector<std::string> columns;
  try {
    columns = db.ColumnNames(table);
  } catch (const std::exception&) {
  }
  // A table whose columns cannot be read and a table that does not exist both yield an empty list
  // and the same dialog.
  if (columns.empty())
    dialogs_->Show(DialogKind::Error, "Error: Adding fields to table\r\nCannot open table " +
                                          table + " or table does not exist.");
  return columns;
}

bool DataModule::HasVariableTable() {
  Database& db = GetConnection(kMainDb);
  // A closed connection gives false without any query. The same holds for the three checks below.
  return db.IsOpen() && db.HasTable("variable");
}
bool DataModule::HasAITable() {
  Database& db = GetConnection(kAIDb);
  return db.IsOpen() && db.HasTable("AI");
}
bool DataModule::HasAIOrgTable() {
  Database& db = GetConnection(kAIDb);
  return db.IsOpen() && db.HasTable("AI_ORG");
}
bool DataModule::HasFlowPesticideTable() {
  Database& db = GetConnection(kMonitoringDb);
  return db.IsOpen() && db.HasTable("FLOW_PESTICIDE_AI");
}

std::vector<std::string> DataModule::MissingKelvoColumns() {
  static const char* const kRead[] = {"LOC3NAME", "AECODE", "LA",      "CROP1", "AIID",
                                      "AINAME",   "AIQUANT", "AREAM2", "AEID",  "DATE"};
  // Names are upper-cased before comparing, so a column stored as "aiquant" matches "AIQUANT". The
  // list covers the columns that KelvoStatement and KelvoEventStatement read.
  std::vector<std::string> have = GetConnection(kMonitoringDb).ColumnNames("FLOW_PESTICIDE_AI");
  for (std::string& c : have)
    for (char& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::vector<std::string> missing;
  for (const char* c : kRead)
    if (std::find(have.begin(), have.end(), c) == have.end()) missing.emplace_back(c);
  return missing;
}

std::string DataModule::ItemStatement(TopicType t, bool second_set) {
  switch (t) {
    // The pesticide items always read the "AI" table here; OpenAITable can point them at another
    // table.
    case TopicType::PE:
      return PesticideStatement("AI");
    case TopicType::CR:
      return "SELECT * FROM crops ORDER BY name COLLATE NOCASE";
    case TopicType::AP:
      // Read-only items first in the window's list.
      return second_set ? "SELECT * FROM applications ORDER BY name COLLATE NOCASE"
                        : "SELECT * FROM applications ORDER BY COALESCE(readonly, 0) DESC, "
                          "name COLLATE NOCASE";
    case TopicType::None:
      return {};
    default:
      return "SELECT * FROM " + QuoteIdentifier(TopicTable(t)) + " ORDER BY name COLLATE NOCASE";
  }
}

std::string DataModule::PesticideStatement(const std::string& table) {
  // The aliases give every pesticide row name and descr columns ahead of its own. Rows with
  // readonly set come first, and a NULL readonly counts as 0.
  return "SELECT ai_name AS name, casnr AS descr, * FROM " + QuoteIdentifier(table) +
         " ORDER BY COALESCE(readonly, 0) DESC, ai_name COLLATE NOCASE";
}

const char* DataModule::KelvoStatement() {
  // Worked example: a plot of AREAM2 5000 is 0.5 ha. Two events of AIQUANT 1 and 2 give MSTACKED 3
  // / 0.5 = 6, M = 6 / 2 = 3 and N = 2. Dates 10 days apart give DT = 10 / (2 - 1) = 10. A single
  // event has DT NULL, so there is no division by zero.
  return "SELECT LOC3NAME AS location, AECODE AS farm, LA AS PLOT, CROP1 AS CROP, "
         "AIID AS pesticide_id, AINAME AS pesticide, "
         "Sum(AIQUANT) / (AREAM2 / 10000.0) AS MSTACKED, "
         "Sum(AIQUANT) / (AREAM2 / 10000.0) / Count(AEID) AS M, Count(AEID) AS N, "
         "CASE WHEN Count(AEID) > 1 THEN (julianday(Max(DATE)) - julianday(Min(DATE))) / "
         "(Count(AEID) - 1) ELSE NULL END AS DT "
         "FROM FLOW_PESTICIDE_AI GROUP BY LOC3NAME, AECODE, LA, CROP1, AIID, AINAME, AREAM2";
}

const char* DataModule::KelvoEventStatement() {
  // The same measures, grouped also by AEID, so each event gets a row of its own.
  return "SELECT LOC3NAME, AEID, AECODE, LA AS PLOT, CROP1 AS CROP, AIID, AINAME, AREAM2, "
         "Sum(AIQUANT) / (AREAM2 / 10000.0) AS MSTACKED, "
         "Sum(AIQUANT) / (AREAM2 / 10000.0) / Count(AEID) AS M, Count(AEID) AS N, "
         "CASE WHEN Count(AEID) > 1 THEN (julianday(Max(DATE)) - julianday(Min(DATE))) / "
         "(Count(AEID) - 1) ELSE NULL END AS DT "
         "FROM FLOW_PESTICIDE_AI GROUP BY LOC3NAME, AEID, AECODE, LA, CROP1, AIID, AINAME, AREAM2";
}

bool DataModule::OpenMorvelTables() {
  Database& db = GetConnection(kMainDb);
  // Cleared first, so a successful open leaves no fault from an earlier attempt.
  morvel_fault_.clear();
  try {
    for (TopicType t : kMorvelItemTypes) {
      ItemQuery& q = first_[static_cast<std::size_t>(ToInt(t))];
      q = ItemQuery(db, ItemStatement(t, false), TopicTable(t));
      q.Open();
      // Crops get no second-set query. The second-set, pra2_ and lookup queries are only built
      // here; their users open them.
      if (t != TopicType::CR)
        second_[static_cast<std::size_t>(ToInt(t))] =
            ItemQuery(db, ItemStatement(t, true), TopicTable(t));
    }
    pra_ = ItemQuery(db, "SELECT * FROM pra ORDER BY name COLLATE NOCASE", "pra");
    pra_.Open();
    pra2_ = ItemQuery(db, "SELECT * FROM pra ORDER BY name COLLATE NOCASE", "pra");
    lkp_crop_ = ItemQuery(db, "SELECT * FROM crops ORDER BY name COLLATE NOCASE", "crops");
    lkp_application_method_ =
        ItemQuery(db, "SELECT * FROM lkp_application_method ORDER BY id", "lkp_application_method");
  } catch (const std::exception& e) {
    // SQLite names a missing table as "no such table: NAME".
    const std::string what = e.what();
    const std::string noTable = "no such table: ";
    const auto at = what.find(noTable);
    if (at != std::string::npos) {
      const auto from = at + noTable.size();
      // Worked example: "no such table: pra" gives it has no table "pra". When no blank follows
      // the name, find_first_of returns npos and substr takes the rest of the message.
      morvel_fault_ = "it has no table \"" + what.substr(from, what.find_first_of(" \t", from) - from) +
                      "\" (a database of an older schema)";
    } else {
      morvel_fault_ = what;
    }
    // On any failure, every query and the main connection are closed, so nothing stays open on a
    // database that lacks part of its schema.
    CloseMorvelTables();
    db.Close();
    return false;
  }
  return true;
}

void DataModule::CloseMorvelTables() {
  for (int i = 2; i < kTopicTypeCount; ++i) {
    first_[static_cast<std::size_t>(i)].Close();
    second_[static_cast<std::size_t>(i)].Close();
  }
  pra_.Close();
  pra2_.Close();
  lkp_crop_.Close();
  lkp_application_method_.Close();
}

void DataModule::EnsureAIReadonlyColumn() {
  Database& db = GetConnection(kAIDb);
  for (const auto& c : db.ColumnNames("AI"))
    if (SameName(c, "readonly")) return;
  // ExecSQL reports its failures in dialogs, so this method does not throw for them.
  ExecSQL(kAIDb, "ALTER TABLE \"AI\" ADD COLUMN readonly INTEGER NULL");
  // The placeholder row has readonly = 1, so PesticideStatement's order puts it first in the list.
  ExecSQL(kAIDb, "INSERT INTO \"AI\" (AI_NAME, CASNR, readonly) VALUES (?, ?, 1)",
          {"<select pesticide>", "Default empty item. Do not remove."});
}

void DataModule::OpenAITable(const std::string& table) {
  // Runs first because PesticideStatement orders by readonly, and a table lacking that column
  // would fail to open.
  EnsureAIReadonlyColumn();
  Database& db = GetConnection(kAIDb);
  ItemQuery& q1 = first_[static_cast<std::size_t>(ToInt(TopicType::PE))];
  ItemQuery& q2 = second_[static_cast<std::size_t>(ToInt(TopicType::PE))];
  q1 = ItemQuery(db, PesticideStatement(table), table);
  q2 = ItemQuery(db, PesticideStatement(table), table);
  q1.Open();
  q2.Open();
}

void DataModule::BackupAITable() {
  // WHERE 1 = 1 copies every row. A failure shows only as an ExecSQL dialog, so callers check
  // HasAIOrgTable afterwards.
  ExecSQL(kAIDb, "CREATE TABLE \"AI_ORG\" AS SELECT * FROM \"AI\" WHERE 1 = 1");
}

void DataModule::OpenKelvoQuery() {
  Database& db = GetConnection(kMonitoringDb);
  aps_batch_ = ItemQuery(db, KelvoStatement());
  aps_batch_.Open();
  // The window's per-event list of the selected pesticide; it opens it with
  // its own filter.
  kelvo_ap_ = ItemQuery(db, KelvoEventStatement());
}

// Order: require AI_ORG, make the connection writable (this may reopen it), ask for confirmation,
// then find the original row by ID. The values are written into the record at which the first-set
// pesticide query stands; id only selects the AI_ORG row they come from.
void DataModule::RestoreAIValues(int id) {
  if (!HasAIOrgTable()) {
    dialogs_->Show(DialogKind::Warning, "The restore table \"AI_ORG\" is not present in the "
                                        "selected AI db. \r\nValues cannot be restored.");
    return;
  }
  if (!OpenForWriting(GetConnection(kAIDb))) {
    dialogs_->Show(DialogKind::Warning, GetConnection(kAIDb).NotWritableReason() +
                                            "\r\nValues cannot be restored.");
    return;
  }
  if (dialogs_->Show(DialogKind::Confirmation,
                     "Are you sure you want to replace the current values by the original "
                     "values for this pesticide?",
                     DialogButtons::YesCancel) != DialogAnswer::Yes)
    return;
  auto org = OpenQuery(kAIDb, PesticideStatement("AI_ORG"));
  if (!org->Locate("ID", FieldValue(id))) {
    dialogs_->Show(DialogKind::Information,
                   "Oops!\n\r The selected pesticide was not part of the original AI database "
                   "and could not be restored.");
    return;
  }
  ItemQuery& ai = first_[static_cast<std::size_t>(ToInt(TopicType::PE))];
  const std::vector<std::string> table_columns = GetConnection(kAIDb).ColumnNames(ai.Table());
  auto in_table = [&](const std::string& c) {
    for (const auto& t : table_columns)
      if (SameName(t, c)) return true;
    return false;
  };
  try {
    ai.Edit();
    for (const auto& c : org->Columns()) {
      // ID and READONLY keep their current values. Columns found only in AI_ORG are passed over.
      if (SameName(c, "ID") || SameName(c, "READONLY") || !in_table(c)) continue;
      if (ai.HasField(c)) ai.SetField(c, org->Field(c));
    }
    ai.Post();
  } catch (const DatabaseNotWritable& e) {
    // Write-protected, moved or replaced while the question was open.
    ai.Cancel();
    dialogs_->Show(DialogKind::Warning, std::string(e.what()) + "\r\nValues cannot be restored.");
    return;
  } catch (const std::exception& e) {
    ai.Cancel();
    dialogs_->Show(DialogKind::Error, std::string("Error updating database due to:\r\n") + e.what());
    return;
  }
  dialogs_->Show(DialogKind::Information, "Ready!");
}

ItemQuery* DataModule::FirstSetQuery(TopicType t) {
  // Out-of-range types give null rather than an exception.
  if (ToInt(t) < 1 || ToInt(t) > 14) return nullptr;
  return &first_[static_cast<std::size_t>(ToInt(t))];
}

ItemQuery* DataModule::SecondSetQuery(TopicType t) {
  // Crops also give null, since OpenMorvelTables builds no second-set query for them.
  if (ToInt(t) < 1 || ToInt(t) > 14 || t == TopicType::CR) return nullptr;
  return &second_[static_cast<std::size_t>(ToInt(t))];
}

ItemQuery* DataModule::GetDatasource(TopicType t) {
  if (t == TopicType::None) return nullptr;
  // Unlike FirstSetQuery, crops and types above 14 throw here; only None gives null.
  if (t == TopicType::CR || ToInt(t) > 14)
    throw WorkbenchError("Invalid TTopicType in function Tdm.GetDatasource.");
  return &first_[static_cast<std::size_t>(ToInt(t))];
}

}  // namespace wb
