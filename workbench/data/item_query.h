// ItemQuery: a cursor over the rows of a query, with the dataset behaviour the
// workbench relies on: a current row, moving and locating, requery keeping
// the position, and edit, post, cancel, append and delete of rows of one
// table, found again by their key column ("id", any letter case).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/data/database.h"

namespace wb {

class ItemQuery {
 public:
  enum class State { Inactive, Browse, Edit, Insert };

  ItemQuery() = default;
  // `sql` is a SELECT whose values, if any, are bound from `params`; `table`
  // names the table that edits, appends and deletes change (empty: the
  // query is read-only).
  ItemQuery(Database& db, std::string sql, std::string table = {},
            std::vector<FieldValue> params = {});

  void SetDatabase(Database& db) { db_ = &db; }
  void SetSql(std::string sql, std::string table = {}, std::vector<FieldValue> params = {});
  const std::string& Sql() const { return sql_; }
  const std::string& Table() const { return table_; }
  Database* Db() const { return db_; }

  // Runs the statement and stands on the first row. DatabaseError on failure.
  void Open();
  void Close();
  bool Active() const { return state_ != State::Inactive; }
  State GetState() const { return state_; }

  // Runs the statement again and stands on the row with the same key as
  // before, or, when that row is gone, on the same row number (the last row
  // when fewer remain).
  void Requery();

  int RecordCount() const { return static_cast<int>(rows_.size()); }
  bool IsEmpty() const { return rows_.empty(); }
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  // Zero-based number of the current row; -1 when there is none.
  int RecNo() const { return rows_.empty() ? -1 : current_; }
  void First();
  void Next();
  void Prior();
  void Last();
  void MoveTo(int rec_no);

  // Moves to the first row whose column equals the value (numbers compared
  // as numbers, texts ignoring case); false and no move when none does.
  bool Locate(std::string_view column, const FieldValue& value);

  const std::vector<std::string>& Columns() const { return columns_; }
  bool HasField(std::string_view name) const { return FieldIndex(name) >= 0; }
  // Column index of the name ignoring letter case; -1 when absent.
  int FieldIndex(std::string_view name) const;
  // Value of the column in the current row (the edit buffer while editing).
  // DatabaseError for an unknown column or when there is no current row.
  const FieldValue& Field(std::string_view name) const;
  bool IsNull(std::string_view name) const { return Field(name).IsNull(); }
  // The value of `result_column` in the first row whose `key_column` equals
  // the value (compared as Locate does), without moving; null when no row
  // does.
  FieldValue Lookup(std::string_view key_column, const FieldValue& value,
                    std::string_view result_column) const;
  // The column of the edited table that the field writes (a field read
  // under another name writes its own column); empty when it writes none.
  std::string TableColumnOf(std::string_view field) const;
  // The key value of the current row (0 without one).
  std::int64_t KeyValue() const;

  // Editing the current row, or a new one. SetField only in Edit or Insert.
  void Edit();
  void Append();
  void SetField(std::string_view name, const FieldValue& value);
  // Writes the pending change into the table (UPDATE by key, or INSERT) and
  // requeries, standing on the changed row. Two fields of one table column
  // write the value set last. Whether the database may be written is asked
  // at this moment (Database::RequireWritable); on a refusal or a database
  // error the query stays in its edit state and the error is thrown.
  void Post();
  void Cancel();
  // Deletes the current row from the table and requeries; asks first, as
  // Post does (a refusal deletes nothing). In the insert state it drops
  // the new row, which was never written.
  void Delete();

 private:
  void Load();
  void SetPosition(int rec_no);
  int KeyIndex() const;
  std::string KeyColumn() const;
  std::string TableColumn(std::size_t field) const;

  Database* db_ = nullptr;
  std::string sql_;
  std::string table_;
  std::vector<FieldValue> params_;
  State state_ = State::Inactive;
  std::vector<std::string> columns_;
  std::vector<std::string> tables_;
  std::vector<std::string> origins_;
  std::vector<std::vector<FieldValue>> rows_;
  int current_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  std::vector<FieldValue> buffer_;
  // Per field: 0 unchanged, else the order in which it was set.
  std::vector<unsigned> changed_;
  unsigned change_seq_ = 0;
};

// Appends a copy of the current row and posts it; the copy becomes the
// current row. Fields named in `excluded` between vertical bars ("|id|",
// any letter case) stay empty; the field "name" takes `prefix`, a blank
// and the old name, followed by " (2)", " (3)", ... up to the first name the
// table does not hold (compared as its name column compares), so that the
// same item can be copied again. Fields that write no column of the table
// are skipped.
void DuplicateCurrentRecord(ItemQuery& q, std::string_view excluded, std::string_view prefix);
// The same copy, appended to the query's new row (the insert state) but not
// written: Post writes it, Cancel (or Delete) drops it and the file stays
// as it was.
void AppendCopyOfCurrentRecord(ItemQuery& q, std::string_view excluded, std::string_view prefix);

}  // namespace wb
