// The database engine of the workbench over the sqlite3 C API: one RAII
// connection, prepared statements whose values are always bound parameters,
// transactions, and the checked quoting of identifiers that come from data
// (table and column names).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "workbench/base/errors.h"
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace wb {

// An error of the database engine or of a statement: the engine's message,
// with the statement or the file it concerns.
class DatabaseError : public WorkbenchError {
 public:
  using WorkbenchError::WorkbenchError;
  DatabaseError(const std::string& what, int code) : WorkbenchError(what), code_(code) {}
  // The engine's result code (0 when the error is not the engine's).
  int Code() const { return code_; }

 private:
  int code_ = 0;
};

// A write refused because the database cannot be written (opened for
// reading only, or the file or its folder write-protected). Its text says so
// in words with the file's path, without the statement.
class DatabaseNotWritable : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// "The database "<file>" cannot be written (...)": the words of
// DatabaseNotWritable, for a write refused before it is tried.
std::string NotWritableText(const std::filesystem::path& file);

// A write refused because the file at the database's path is no longer the
// file the connection opened: it was moved away, or another file was put in
// its place. Nothing is written, neither into the file opened nor into the
// one now at the path.
class DatabaseReplaced : public DatabaseNotWritable {
 public:
  using DatabaseNotWritable::DatabaseNotWritable;
};

// "The database "<file>" cannot be written: the file was moved or replaced
// ...": the words of DatabaseReplaced while another file is at the path.
std::string ReplacedText(const std::filesystem::path& file);

// "The database "<file>" cannot be written: the file was moved or deleted
// ...": the words of DatabaseReplaced while nothing is at the path.
std::string GoneText(const std::filesystem::path& file);

// A statement refused because another program (or another connection)
// holds the database locked beyond the wait for it. Its text says so in words with the file's
// path, without the statement.
class DatabaseLocked : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// "The database "<file>" is in use by another program, which holds it
// locked: ...": the words of DatabaseLocked.
std::string LockedText(const std::filesystem::path& file);

// A write refused because the disk that holds the database (or its
// journal) is full. Its text says so in words with the file's path,
// without the statement.
class DatabaseFull : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// "The database "<file>" cannot be written: the disk is full ...": the
// words of DatabaseFull.
std::string FullText(const std::filesystem::path& file);

// One column value of a row: null, an integer, a real or a text.
class FieldValue {
 public:
  FieldValue() = default;
  FieldValue(std::nullptr_t) {}
  FieldValue(int v) : v_(static_cast<std::int64_t>(v)) {}
  FieldValue(std::int64_t v) : v_(v) {}
  FieldValue(double v) : v_(v) {}
  FieldValue(bool v) : v_(static_cast<std::int64_t>(v ? 1 : 0)) {}
  FieldValue(std::string v) : v_(std::move(v)) {}
  FieldValue(const char* v) : v_(std::string(v)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsInteger() const { return std::holds_alternative<std::int64_t>(v_); }
  bool IsReal() const { return std::holds_alternative<double>(v_); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }

  // The value as a number. A null reads as 0; a text must hold a number
  // (blanks around it allowed), else DatabaseError.
  double AsDouble() const;
  // The value rounded to an integer (null 0).
  std::int64_t AsInteger() const;
  // The value as text (null empty; numbers in their shortest exact form).
  std::string AsString() const;
  // A number other than 0, or a text "true"/"yes"/"-1"/"1" (any case).
  bool AsBool() const;

  bool operator==(const FieldValue& o) const { return v_ == o.v_; }

  const std::variant<std::monostate, std::int64_t, double, std::string>& Raw() const {
    return v_;
  }

 private:
  std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

// True when the name is not empty and holds only letters, digits, "_" and "#".
bool IsValidIdentifier(std::string_view name);
// The name in double quotes, after the check above (DatabaseError otherwise):
// the only way a table or column name taken from data reaches SQL.
std::string QuoteIdentifier(std::string_view name);

class Database;

// A prepared statement. Values are bound by position (1-based) or by name
// (":CROP_ID"); Step walks the rows.
class Statement {
 public:
  Statement(Database& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&&) = delete;

  Statement& Bind(int index, const FieldValue& v);
  Statement& Bind(std::string_view name, const FieldValue& v);
  // True while a row is available; false at the end.
  bool Step();
  // Runs a statement without a result row to its end.
  void Run();
  void Reset();

  int ColumnCount() const;
  std::string ColumnName(int i) const;
  // The table and the table column a result column reads directly (empty
  // for an expression), so that a column read under another name (AS) is
  // written back to its own column.
  std::string ColumnTable(int i) const;
  std::string ColumnOrigin(int i) const;
  FieldValue Column(int i) const;
  const std::string& Sql() const { return sql_; }

 private:
  Database* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;
};

// The rows of a finished query in memory: column names and values.
struct RowSet {
  std::vector<std::string> columns;
  // Per column: the table and table column it reads (empty for expressions).
  std::vector<std::string> tables;
  std::vector<std::string> origins;
  std::vector<std::vector<FieldValue>> rows;
  // Index of the column named like `name` ignoring letter case; -1 when none.
  int ColumnIndex(std::string_view name) const;
};

// One database file. Opens for reading and writing, or for reading only.
class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens the file (closing what was open). A file that does not exist is an
  // error unless `create` is set. DatabaseError on failure.
  void Open(const std::filesystem::path& file, bool read_only, bool create = false);
  // Opens the file of the open connection again, for reading only or for
  // reading and writing (the caller makes sure the file at the path is
  // still the one opened). The object stays the same, so what refers to it
  // keeps referring to it. DatabaseError (DatabaseLocked when another
  // program holds the file) with the connection as it was.
  void Reopen(bool read_only);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  bool IsReadOnly() const { return read_only_; }
  const std::filesystem::path& File() const { return file_; }
  // Whether the file at the path is still the file the connection opened
  // (the same device and inode): false once it was moved away or another
  // file was put in its place, true again when it is moved back.
  bool StillTheFileOpened() const;
  // Why the connection may not be written now, in words: GoneText when no
  // file is at the path, ReplacedText when another file is, else
  // NotWritableText.
  std::string NotWritableReason() const;
  // Asked before a value is written: whether the connection may write now.
  // The gate decides where one is set (the data module's, which follows the
  // file's protection both ways); without one, whether the connection is
  // open for writing. DatabaseLocked passes on from the gate.
  void SetWriteGate(std::function<bool(Database&)> gate) { gate_ = std::move(gate); }
  bool MayWrite();
  // MayWrite asked at the moment of a write: when the connection may not be
  // written, DatabaseNotWritable (DatabaseReplaced for a file moved,
  // deleted or replaced) with NotWritableReason, and nothing is written.
  void RequireWritable();

  // Executes one or more statements without bound values (schema scripts).
  void ExecScript(std::string_view sql);
  // Prepares, binds the values in order and runs a statement to its end.
  void Exec(std::string_view sql, const std::vector<FieldValue>& values = {});
  // Prepares, binds and reads every row of a query.
  RowSet Query(std::string_view sql, const std::vector<FieldValue>& values = {});

  // The names of the user tables, in the order the schema lists them.
  std::vector<std::string> TableNames();
  bool HasTable(std::string_view name);
  // The column names of a table in their order; empty when it does not exist.
  std::vector<std::string> ColumnNames(std::string_view table);

  void Begin();
  void Commit();
  void Rollback();
  bool InTransaction() const;
  // Whether a read can start now: false while another program (or another
  // connection) holds the file locked. Asks without waiting for the lock.
  bool ReadableNow();

  std::int64_t LastInsertId() const;
  int Changes() const;
  sqlite3* Handle() { return db_; }
  std::string LastError() const;

 private:
  sqlite3* db_ = nullptr;
  bool read_only_ = false;
  std::filesystem::path file_;
  // The file opened, by device and inode.
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  std::function<bool(Database&)> gate_;
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Database& db_;
  bool open_ = false;
};

// Letter-case-insensitive comparison of ASCII names.
bool SameName(std::string_view a, std::string_view b);

}  // namespace wb
