/*
 * Wraps the sqlite3 C API for the rest of the workbench: value conversions, checked identifier
 * quoting, error texts, prepared statements, connections and transactions. Database::Open obtains
 * the handle, sets the lock wait and extended result codes, probes the file with a first read and
 * records the file's device and inode. Statements prepare on that handle, and every engine failure
 * passes through ThrowEngineError, which turns a moved, read-only, locked or full file into its
 * own exception type with a plain-words text. Writes are decided by MayWrite, which defers
 * entirely to a gate once one is set.
 */
#include "workbench/data/database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace wb {

namespace {

// How long a statement waits for another connection's lock before it is
// refused as locked.
constexpr int kLockWaitMs = 2000;

// Strips leading and trailing whitespace by moving two indices inward: "  3.5 " gives "3.5", and
// an all-blank string gives "".
std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

// Null reads as 0 and numbers convert directly; text is trimmed and must parse completely as a
// number.
double FieldValue::AsDouble() const {
  if (IsNull()) return 0.0;
  if (IsInteger()) return static_cast<double>(std::get<std::int64_t>(v_));
  if (IsReal()) return std::get<double>(v_);
  const std::string t = Trimmed(std::get<std::string>(v_));
  double d = 0.0;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // One leading '+' is skipped because std::from_chars does not accept it: " +2.5 " gives 2.5.
  if (!t.empty() && *first == '+') ++first;
  auto [p, ec] = std::from_chars(first, last, d);
  // An empty text, a parse error or trailing characters all throw: "2.5x" stops with p before last
  // and is rejected.
  if (t.empty() || ec != std::errc() || p != last)
    throw DatabaseError("'" + std::get<std::string>(v_) + "' is not a valid floating point value");
  return d;
}

std::int64_t FieldValue::AsInteger() const {
  if (IsInteger()) return std::get<std::int64_t>(v_);
  // Any non-integer goes through AsDouble and std::llround, which rounds halves away from zero:
  // 2.5 gives 3, -2.5 gives -3, the text "7" gives 7 and null gives 0.
  return static_cast<std::int64_t>(std::llround(AsDouble()));
}

std::string FieldValue::AsString() const {
  if (IsNull()) return {};
  if (IsInteger()) return std::to_string(std::get<std::int64_t>(v_));
  if (IsReal()) {
    char buf[64];
    // std::to_chars without a precision writes the shortest form that reads back to the same
    // double, so 0.1 becomes "0.1".
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, std::get<double>(v_));
    (void)ec;
    return std::string(buf, p);
  }
  return std::get<std::string>(v_);
}

bool FieldValue::AsBool() const {
  if (IsNull()) return false;
  // Text is compared lower-cased after trimming, so " YES " is true while "no" and even "2" are
  // false; a number such as 2 is true through AsDouble.
  if (IsText()) {
    std::string t = Trimmed(std::get<std::string>(v_));
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t == "true" || t == "yes" || t == "1" || t == "-1";
  }
  return AsDouble() != 0.0;
}

bool IsValidIdentifier(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#')) return false;
  return true;
}

// Names are only letters, digits, '_' and '#', so they can contain no double quote and need no
// escaping inside the quotes.
std::string QuoteIdentifier(std::string_view name) {
  if (!IsValidIdentifier(name))
    throw DatabaseError(std::string("Invalid table or column name \"").append(name).append(
        "\": only letters, digits, '_' and '#' are allowed."));
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '"';
  quoted += name;
  quoted += '"';
  return quoted;
}

// Compares lengths first, then each byte through tolower; "Crop_ID" and "CROP_id" match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Returns the first matching column, so with duplicate names the leftmost one wins.
int RowSet::ColumnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (SameName(columns[i], name)) return static_cast<int>(i);
  return -1;
}

std::string NotWritableText(const std::filesystem::path& file) {
  return "The database \"" + file.string() +
         "\" cannot be written: the file or its folder is write-protected.";
}

std::string ReplacedText(const std::filesystem::path& file) {
  return "The database \"" + file.string() +
         "\" cannot be written: the file was moved or replaced by another file since it was opened. Choose the "
         "database again (Database management) to work on the file now at that path.";
}

std::string GoneText(const std::filesystem::path& file) {
  return "The database \"" + file.string() +
         "\" cannot be written: the file was moved or deleted since it was opened, and no file is at that path "
         "now. Choose the database again (Database management) where it is now.";
}

std::string LockedText(const std::filesystem::path& file) {
  return "The database \"" + file.string() +
         "\" is in use by another program, which holds it locked: nothing can be read from it or written "
         "to it until that program lets it go.";
}

std::string FullText(const std::filesystem::path& file) {
  return "The database \"" + file.string() +
         "\" cannot be written: the disk is full (no space left on device). Make room on the disk, then try again.";
}

namespace {

// The device and inode of the file at the path; false when there is none.
bool FileIdentity(const std::filesystem::path& file, std::uint64_t& device, std::uint64_t& inode) {
  // When stat fails, device and inode are left as the caller passed them.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  device = static_cast<std::uint64_t>(st.st_dev);
  inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

// Why a connection whose file is no longer at its path cannot be written:
// nothing is there (moved away or deleted), or another file is.
std::string MovedText(const std::filesystem::path& file) {
  std::error_code ec;
  // When exists itself reports an error, nothingThere stays false and the text for a replaced file
  // is chosen.
  const bool nothingThere = !std::filesystem::exists(file, ec) && !ec;
  return nothingThere ? GoneText(file) : ReplacedText(file);
}

// The error of a failed call of the engine: in words where the file could
// not be written (write-protected, or a full disk) or is held by another
// program, else the engine's message with the statement.
[[noreturn]] void ThrowEngineError(int rc, const std::string& message, const std::filesystem::path& file,
                                   const std::string& sql) {
  // SQLITE_READONLY_DBMOVED is an extended code whose low byte is SQLITE_READONLY, so it must be
  // tested in full before the masked checks, or a moved file would read as write-protected.
  if (rc == SQLITE_READONLY_DBMOVED) throw DatabaseReplaced(MovedText(file), rc);
  if ((rc & 0xff) == SQLITE_READONLY) throw DatabaseNotWritable(NotWritableText(file), rc);
  if ((rc & 0xff) == SQLITE_BUSY) throw DatabaseLocked(LockedText(file), rc);
  if ((rc & 0xff) == SQLITE_FULL) throw DatabaseFull(FullText(file), rc);
  // Any other failure keeps the engine's message and appends the statement when one is given.
  throw DatabaseError(sql.empty() ? message : message + " in statement: " + sql, rc);
}

}  // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(Database& db, std::string_view sql) : db_(&db), sql_(sql) {
  if (!db.IsOpen()) throw DatabaseError("No open database for statement: " + sql_);
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db.Handle(), sql_.c_str(), static_cast<int>(sql_.size()), &stmt_, &tail);
  // The engine's message is read before the statement is finalized and the pointer cleared, so the
  // exception carries the prepare failure.
  if (rc != SQLITE_OK) {
    std::string msg = db.LastError();
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    ThrowEngineError(rc, msg, db.File(), sql_);
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_), sql_(std::move(o.sql_)) {
  // The source is left holding no statement, so its destructor finalizes nothing.
  o.stmt_ = nullptr;
}

Statement& Statement::Bind(int index, const FieldValue& v) {
  int rc = SQLITE_OK;
  const auto& raw = v.Raw();
  if (v.IsNull())
    rc = sqlite3_bind_null(stmt_, index);
  else if (v.IsInteger())
    rc = sqlite3_bind_int64(stmt_, index, std::get<std::int64_t>(raw));
  else if (v.IsReal())
    rc = sqlite3_bind_double(stmt_, index, std::get<double>(raw));
  else {
    const std::string& s = std::get<std::string>(raw);
    // SQLITE_TRANSIENT makes the engine copy the text, so the FieldValue may be gone before Step
    // runs.
    rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK)
    throw DatabaseError(db_->LastError() + " binding value " + std::to_string(index) +
                        " of statement: " + sql_);
  return *this;
}

Statement& Statement::Bind(std::string_view name, const FieldValue& v) {
  const std::string n(name);
  // The name must include its prefix, as in ":CROP_ID"; index 0 means the statement has no such
  // parameter.
  int index = sqlite3_bind_parameter_index(stmt_, n.c_str());
  if (index == 0)
    throw DatabaseError("No parameter " + n + " in statement: " + sql_);
  return Bind(index, v);
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // ThrowEngineError never returns, so every failure code ends here in an exception.
  ThrowEngineError(rc, db_->LastError(), db_->File(), sql_);
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() {
  // Reset and then clear the bindings: the statement can run again, with every parameter null
  // until it is bound anew.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::ColumnName(int i) const {
  const char* n = sqlite3_column_name(stmt_, i);
  return n ? n : "";
}

std::string Statement::ColumnTable(int i) const {
  const char* n = sqlite3_column_table_name(stmt_, i);
  return n ? n : "";
}

std::string Statement::ColumnOrigin(int i) const {
  const char* n = sqlite3_column_origin_name(stmt_, i);
  return n ? n : "";
}

FieldValue Statement::Column(int i) const {
  // Chooses the value kind from the column's storage class in the current row; the default branch
  // reads text and blobs alike as bytes into a string.
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return FieldValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT:
      return FieldValue(sqlite3_column_double(stmt_, i));
    default: {
      const unsigned char* t = sqlite3_column_text(stmt_, i);
      int n = sqlite3_column_bytes(stmt_, i);
      return FieldValue(std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)));
    }
  }
}

// ---------------------------------------------------------------- Database

Database::~Database() { Close(); }

void Database::Open(const std::filesystem::path& file, bool read_only, bool create) {
  // Closing first means a failed open leaves the object closed, not on its old file.
  Close();
  std::error_code ec;
  if (!create && !std::filesystem::exists(file, ec))
    throw DatabaseError("Database file \"" + file.string() + "\" does not exist.");
  int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  // create adds SQLITE_OPEN_CREATE only for a read-write open; the existence check is skipped
  // whenever create is set.
  if (create && !read_only) flags |= SQLITE_OPEN_CREATE;
  sqlite3* h = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &h, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = h ? sqlite3_errmsg(h) : "out of memory";
    sqlite3_close(h);
    throw DatabaseError("Cannot open database \"" + file.string() + "\": " + msg, rc);
  }
  db_ = h;
  read_only_ = read_only;
  file_ = file;
  // Statements wait up to kLockWaitMs (2000 ms) for another connection's lock before SQLITE_BUSY
  // becomes DatabaseLocked.
  sqlite3_busy_timeout(db_, kLockWaitMs);
  // The engine's codes in full: a write into a file moved or replaced while
  // open is told from one into a write-protected file.
  sqlite3_extended_result_codes(db_, 1);
  // A file that is not a database shows itself on the first read.
  try {
    // DatabaseLocked is rethrown unchanged so that callers can tell a locked file apart; every
    // other failure closes the handle and is rewrapped as "Cannot open database".
    Exec("SELECT count(*) FROM sqlite_master");
  } catch (const DatabaseLocked&) {
    Close();
    throw;
  } catch (const DatabaseError& e) {
    Close();
    throw DatabaseError("Cannot open database \"" + file.string() + "\": " + e.what(), e.Code());
  }
  // The identity recorded here is what StillTheFileOpened compares against later.
  FileIdentity(file, device_, inode_);
}

void Database::Reopen(bool read_only) {
  if (!db_) throw DatabaseError("No open database.");
  // The new handle is opened in a temporary object, so when Open throws, this connection keeps its
  // old handle and mode.
  Database other;
  other.Open(file_, read_only);
  // The new handle here, the old one closed with `other`.
  std::swap(db_, other.db_);
  read_only_ = read_only;
}

bool Database::StillTheFileOpened() const {
  std::uint64_t device = 0, inode = 0;
  // Both device and inode must match, so a file moved away and back again counts as the same file.
  return FileIdentity(file_, device, inode) && device == device_ && inode == inode_;
}

std::string Database::NotWritableReason() const {
  return StillTheFileOpened() ? NotWritableText(file_) : MovedText(file_);
}

bool Database::MayWrite() {
  // A set gate replaces the read_only_ test completely.
  if (gate_) return gate_(*this);
  return !read_only_;
}

void Database::RequireWritable() {
  if (MayWrite()) return;
  // The result codes passed here are not from the engine: they mark the same kinds that
  // ThrowEngineError maps for real engine failures.
  if (StillTheFileOpened()) throw DatabaseNotWritable(NotWritableText(file_), SQLITE_READONLY);
  throw DatabaseReplaced(MovedText(file_), SQLITE_READONLY_DBMOVED);
}

void Database::Close() {
  // sqlite3_close_v2 lets the handle close later, once statements still open on it are finalized.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  read_only_ = false;
}

void Database::ExecScript(std::string_view sql) {
  if (!db_) throw DatabaseError("No open database.");
  char* err = nullptr;
  const std::string s(sql);
  // sqlite3_exec runs each statement in the string in turn; its error text is freed after being
  // copied, and no statement text is appended.
  const int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : LastError();
    sqlite3_free(err);
    ThrowEngineError(rc, msg, file_, std::string());
  }
}

void Database::Exec(std::string_view sql, const std::vector<FieldValue>& values) {
  Statement st(*this, sql);
  for (std::size_t i = 0; i < values.size(); ++i) st.Bind(static_cast<int>(i + 1), values[i]);
  st.Run();
}

RowSet Database::Query(std::string_view sql, const std::vector<FieldValue>& values) {
  Statement st(*this, sql);
  for (std::size_t i = 0; i < values.size(); ++i) st.Bind(static_cast<int>(i + 1), values[i]);
  RowSet rs;
  // Column names, tables and origins are read from the prepared statement before the first Step.
  for (int i = 0; i < st.ColumnCount(); ++i) {
    rs.columns.push_back(st.ColumnName(i));
    rs.tables.push_back(st.ColumnTable(i));
    rs.origins.push_back(st.ColumnOrigin(i));
  }
  // Every row is stepped and held in memory before the RowSet is returned.
  while (st.Step()) {
    std::vector<FieldValue> row;
    row.reserve(rs.columns.size());
    for (int i = 0; i < st.ColumnCount(); ++i) row.push_back(st.Column(i));
    rs.rows.push_back(std::move(row));
  }
  return rs;
}

std::vector<std::string> Database::TableNames() {
  // The engine's internal tables are left out, and ordering by rowid follows the order of the
  // schema's entries.
  RowSet rs = Query(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
      "ORDER BY rowid");
  std::vector<std::string> names;
  for (auto& r : rs.rows) names.push_back(r[0].AsString());
  return names;
}

bool Database::HasTable(std::string_view name) {
  for (const auto& t : TableNames())
    if (SameName(t, name)) return true;
  return false;
}

std::vector<std::string> Database::ColumnNames(std::string_view table) {
  std::vector<std::string> names;
  // A name that fails the identifier check gives an empty list without a query; a table that does
  // not exist also gives no rows.
  if (!IsValidIdentifier(table)) return names;
  RowSet rs = Query("SELECT name FROM pragma_table_info(?)", {std::string(table)});
  for (auto& r : rs.rows) names.push_back(r[0].AsString());
  return names;
}

void Database::Begin() { Exec("BEGIN"); }
void Database::Commit() { Exec("COMMIT"); }
void Database::Rollback() {
  // Rolls back only inside a transaction, so a call with none open is a no-op rather than an
  // engine error.
  if (InTransaction()) Exec("ROLLBACK");
}
// The engine's autocommit flag is 0 exactly while a transaction is open.
bool Database::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

bool Database::ReadableNow() {
  if (!db_) return false;
  // The wait for a lock is set aside for the question and restored after it,
  // as Open sets it.
  struct NoWait {
    sqlite3* db;
    explicit NoWait(sqlite3* d) : db(d) { sqlite3_busy_timeout(db, 0); }
    ~NoWait() { sqlite3_busy_timeout(db, kLockWaitMs); }
  } noWait(db_);
  try {
    Exec("SELECT count(*) FROM sqlite_master");
  } catch (const DatabaseLocked&) {
    // Only a lock means false; any other failure propagates to the caller.
    return false;
  }
  return true;
}

std::int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Database::Changes() const { return sqlite3_changes(db_); }

std::string Database::LastError() const { return db_ ? sqlite3_errmsg(db_) : "no database"; }

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : db_(db) {
  db_.Begin();
  // open_ is set only after Begin succeeded; a Begin that throws leaves no object to roll back.
  open_ = true;
}

Transaction::~Transaction() {
  if (open_) {
    try {
      // A destructor must not throw, so a failing rollback is swallowed.
      db_.Rollback();
    } catch (...) {
    }
  }
}

void Transaction::Commit() {
  // open_ is cleared only after Commit succeeds, so a failed commit still rolls back when the
  // Transaction is destroyed.
  db_.Commit();
  open_ = false;
}

}  // namespace wb
