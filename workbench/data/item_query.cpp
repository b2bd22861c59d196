/*
 * ItemQuery holds a query's result in memory (column names, each column's source table and origin
 * column, and the rows) with a cursor over the rows. Load refills all of these from
 * Database::Query, and Open, Requery, Post and Delete each call it. Edits go into a copy of one
 * row (buffer_), and changed_ records the order in which fields were set. Post turns the changed
 * fields into one UPDATE by the "id" column or one INSERT, then reloads and finds the row again by
 * its key. The free functions put a copy of the current row, under a name the table does not yet
 * hold, into a new insert buffer and may post it.
 */
#include "workbench/data/item_query.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace wb {

ItemQuery::ItemQuery(Database& db, std::string sql, std::string table,
                     std::vector<FieldValue> params)
    : db_(&db), sql_(std::move(sql)), table_(std::move(table)), params_(std::move(params)) {}

void ItemQuery::SetSql(std::string sql, std::string table, std::vector<FieldValue> params) {
  // Close comes first, so a pending edit is dropped and the query stays inactive until Open is
  // called again.
  Close();
  sql_ = std::move(sql);
  table_ = std::move(table);
  params_ = std::move(params);
}

void ItemQuery::Load() {
  if (!db_) throw DatabaseError("Query without a database: " + sql_);
  // The RowSet is moved field by field; columns_, tables_ and origins_ are indexed by field
  // number, the same index used within each row.
  RowSet rs = db_->Query(sql_, params_);
  columns_ = std::move(rs.columns);
  tables_ = std::move(rs.tables);
  origins_ = std::move(rs.origins);
  rows_ = std::move(rs.rows);
}

void ItemQuery::Open() {
  Load();
  state_ = State::Browse;
  // On an empty result SetPosition leaves both Eof and Bof true.
  SetPosition(0);
}

void ItemQuery::Close() {
  state_ = State::Inactive;
  rows_.clear();
  columns_.clear();
  tables_.clear();
  origins_.clear();
  buffer_.clear();
  changed_.clear();
  current_ = 0;
  eof_ = bof_ = true;
}

void ItemQuery::SetPosition(int rec_no) {
  if (rows_.empty()) {
    current_ = 0;
    eof_ = bof_ = true;
    return;
  }
  // Out-of-range numbers are clamped, not refused: with 5 rows, 7 becomes 4 and -3 becomes 0.
  if (rec_no < 0) rec_no = 0;
  if (rec_no >= RecordCount()) rec_no = RecordCount() - 1;
  current_ = rec_no;
  eof_ = bof_ = false;
}

void ItemQuery::Requery() {
  if (state_ == State::Inactive) {
    Open();
    return;
  }
  // The key must be read before Load replaces rows_.
  const bool had_row = !rows_.empty();
  const std::int64_t key = had_row ? KeyValue() : 0;
  const int old_pos = current_;
  Load();
  state_ = State::Browse;
  buffer_.clear();
  changed_.clear();
  // The old row number is set first, so that it stands when Locate finds no row with the key. For
  // example, old_pos 9 with 6 rows left gives row 5.
  SetPosition(old_pos);
  if (had_row && KeyIndex() >= 0) Locate(columns_[static_cast<std::size_t>(KeyIndex())], key);
}

void ItemQuery::First() { SetPosition(0); }
void ItemQuery::Last() { SetPosition(RecordCount() - 1); }
void ItemQuery::MoveTo(int rec_no) { SetPosition(rec_no); }

void ItemQuery::Next() {
  // At the last row Next only sets eof_ and does not move; a successful move clears bof_.
  if (rows_.empty() || current_ + 1 >= RecordCount()) {
    eof_ = true;
    return;
  }
  ++current_;
  bof_ = false;
}

void ItemQuery::Prior() {
  if (rows_.empty() || current_ == 0) {
    bof_ = true;
    return;
  }
  --current_;
  eof_ = false;
}

namespace {
// A null equals only a null. Two texts compare with SameName. A text against a number compares as
// doubles, and is unequal when AsDouble throws DatabaseError.
bool SameValue(const FieldValue& a, const FieldValue& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a.IsText() || b.IsText()) {
    if (a.IsText() && b.IsText()) return SameName(a.AsString(), b.AsString());
    try {
      return a.AsDouble() == b.AsDouble();
    } catch (const DatabaseError&) {
      return false;
    }
  }
  return a.AsDouble() == b.AsDouble();
}
}  // namespace

bool ItemQuery::Locate(std::string_view column, const FieldValue& value) {
  int c = FieldIndex(column);
  if (c < 0) throw DatabaseError("Field '" + std::string(column) + "' not found in query: " + sql_);
  // This is a linear scan, and the first matching row wins.
  for (int r = 0; r < RecordCount(); ++r)
    if (SameValue(rows_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], value)) {
      SetPosition(r);
      return true;
    }
  return false;
}

int ItemQuery::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (SameName(columns_[i], name)) return static_cast<int>(i);
  return -1;
}

const FieldValue& ItemQuery::Field(std::string_view name) const {
  int c = FieldIndex(name);
  if (c < 0) throw DatabaseError("Field '" + std::string(name) + "' not found in query: " + sql_);
  // While editing, reads come from the buffer, so they see unposted values; a fresh insert buffer
  // holds only nulls.
  if (state_ == State::Edit || state_ == State::Insert)
    return buffer_[static_cast<std::size_t>(c)];
  if (rows_.empty() || state_ == State::Inactive)
    throw DatabaseError("No current row in query: " + sql_);
  return rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(c)];
}

int ItemQuery::KeyIndex() const { return FieldIndex("id"); }

std::string ItemQuery::KeyColumn() const {
  std::string col = TableColumnOf("id");
  if (col.empty()) throw DatabaseError("Field 'id' is not a column of table " + table_);
  return col;
}

std::int64_t ItemQuery::KeyValue() const {
  int k = KeyIndex();
  // Reads rows_, not buffer_, so during Edit this is the stored key even if the buffer's "id" was
  // changed.
  if (k < 0 || rows_.empty() || state_ == State::Inactive) return 0;
  return rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(k)].AsInteger();
}

void ItemQuery::Edit() {
  if (state_ == State::Edit || state_ == State::Insert) return;
  if (state_ == State::Inactive || rows_.empty())
    throw DatabaseError("No current row to edit in query: " + sql_);
  if (table_.empty()) throw DatabaseError("Query cannot be edited: " + sql_);
  // The buffer starts as a copy of the current row, with no field marked changed.
  buffer_ = rows_[static_cast<std::size_t>(current_)];
  changed_.assign(columns_.size(), 0);
  state_ = State::Edit;
}

void ItemQuery::Append() {
  if (state_ == State::Inactive) throw DatabaseError("Query is not open: " + sql_);
  if (table_.empty()) throw DatabaseError("Query cannot be edited: " + sql_);
  // A pending edit or insert is dropped without being written.
  if (state_ == State::Edit || state_ == State::Insert) Cancel();
  buffer_.assign(columns_.size(), FieldValue());
  changed_.assign(columns_.size(), 0);
  state_ = State::Insert;
}

void ItemQuery::SetField(std::string_view name, const FieldValue& value) {
  if (state_ != State::Edit && state_ != State::Insert)
    throw DatabaseError("Dataset not in edit or insert mode");
  int c = FieldIndex(name);
  if (c < 0) throw DatabaseError("Field '" + std::string(name) + "' not found in query: " + sql_);
  buffer_[static_cast<std::size_t>(c)] = value;
  // change_seq_ is never reset, so a later SetField always gets a larger number than an earlier
  // one. Post relies on this to pick the value set last.
  changed_[static_cast<std::size_t>(c)] = ++change_seq_;
}

FieldValue ItemQuery::Lookup(std::string_view key_column, const FieldValue& value,
                             std::string_view result_column) const {
  int k = FieldIndex(key_column);
  int r = FieldIndex(result_column);
  if (k < 0) throw DatabaseError("Field '" + std::string(key_column) + "' not found in query: " + sql_);
  if (r < 0)
    throw DatabaseError("Field '" + std::string(result_column) + "' not found in query: " + sql_);
  for (const auto& row : rows_)
    if (SameValue(row[static_cast<std::size_t>(k)], value)) return row[static_cast<std::size_t>(r)];
  return {};
}

std::string ItemQuery::TableColumn(std::size_t field) const {
  // When the engine reports an origin column that belongs to another table (a joined field), the
  // field writes nothing. Without an origin, a column of the edited table with the same name is
  // used.
  const std::string& origin = field < origins_.size() ? origins_[field] : std::string();
  if (!origin.empty()) return SameName(tables_[field], table_) ? origin : std::string();
  // An expression, or an engine that does not tell: the column of that name.
  if (!db_) return {};
  for (const auto& col : db_->ColumnNames(table_))
    if (SameName(col, columns_[field])) return col;
  return {};
}

std::string ItemQuery::TableColumnOf(std::string_view field) const {
  int c = FieldIndex(field);
  return c < 0 || table_.empty() ? std::string() : TableColumn(static_cast<std::size_t>(c));
}

void ItemQuery::Post() {
  if (state_ != State::Edit && state_ != State::Insert) return;
  // Per table column the field set last.
  std::vector<std::pair<std::string, std::size_t>> writes;
  // Example: fields "name" and "n2" both come from column name. SetField("n2") gets 3, then
  // SetField("name") gets 5, so the write keeps the index of "name". A changed field that writes
  // no column throws before any SQL runs.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!changed_[i]) continue;
    std::string col = TableColumn(i);
    if (col.empty())
      throw DatabaseError("Field '" + columns_[i] + "' is not a column of table " + table_);
    auto w = std::find_if(writes.begin(), writes.end(),
                          [&](const auto& e) { return SameName(e.first, col); });
    if (w == writes.end())
      writes.emplace_back(std::move(col), i);
    else if (changed_[i] > changed_[w->second])
      w->second = i;
  }
  std::string cols;
  std::vector<FieldValue> values;
  // In Edit, cols becomes "a" = ?, "b" = ?; in Insert it becomes "a", "b". The values follow the
  // same order.
  for (const auto& [col, i] : writes) {
    if (!cols.empty()) cols += ", ";
    cols += QuoteIdentifier(col);
    if (state_ == State::Edit) cols += " = ?";
    values.push_back(buffer_[i]);
  }
  const std::string table = QuoteIdentifier(table_);
  // Whether the file may be written is asked now, whatever was asked
  // before (a question or a form may have been open meanwhile); a refusal
  // leaves the query in its edit state.
  if (db_ && !(state_ == State::Edit && values.empty())) db_->RequireWritable();
  std::int64_t key = 0;
  if (state_ == State::Edit) {
    key = KeyValue();
    if (!values.empty()) {
      int k = KeyIndex();
      if (k < 0) throw DatabaseError("Query has no key column id: " + sql_);
      // The WHERE value is the stored id of the row, so a changed id in the buffer updates the row
      // found by its old id.
      values.push_back(rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(k)]);
      db_->Exec("UPDATE " + table + " SET " + cols + " WHERE " +
                    QuoteIdentifier(KeyColumn()) + " = ?",
                values);
    }
  } else {
    if (values.empty()) {
      // An insert with no field set still adds a row, with the table's defaults.
      db_->Exec("INSERT INTO " + table + " DEFAULT VALUES");
    } else {
      std::string marks;
      // For example, three values give "?, ?, ?".
      for (std::size_t i = 0; i < values.size(); ++i) marks += i ? ", ?" : "?";
      db_->Exec("INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")", values);
    }
    // The new row's id is taken from the engine and used below to locate that row.
    key = db_->LastInsertId();
  }
  // State changes only after every Exec has succeeded, so a thrown error leaves the edit state and
  // buffer in place.
  const int pos = current_;
  Load();
  state_ = State::Browse;
  buffer_.clear();
  changed_.clear();
  SetPosition(pos);
  // When no row has the key, the clamped old row number stands.
  if (KeyIndex() >= 0) Locate(columns_[static_cast<std::size_t>(KeyIndex())], key);
}

void ItemQuery::Cancel() {
  // In Browse or Inactive, Cancel only clears the buffers.
  if (state_ == State::Edit || state_ == State::Insert) state_ = State::Browse;
  buffer_.clear();
  changed_.clear();
}

void ItemQuery::Delete() {
  // An insert was never written, so dropping the buffer is enough.
  if (state_ == State::Insert) {
    Cancel();
    return;
  }
  if (state_ == State::Edit) Cancel();
  if (state_ == State::Inactive || rows_.empty())
    throw DatabaseError("No current row to delete in query: " + sql_);
  if (table_.empty()) throw DatabaseError("Query cannot be edited: " + sql_);
  int k = KeyIndex();
  if (k < 0) throw DatabaseError("Query has no key column id: " + sql_);
  if (db_) db_->RequireWritable();  // asked now, as Post asks
  db_->Exec("DELETE FROM " + QuoteIdentifier(table_) + " WHERE " +
                QuoteIdentifier(KeyColumn()) + " = ?",
            {rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(k)]});
  // The cursor stays at the same row number, clamped: deleting row 4 of rows 0 to 4 moves to row
  // 3. The state stays Browse.
  const int pos = current_;
  Load();
  SetPosition(pos);
}

namespace {

// The first of "<base>", "<base> (2)", "<base> (3)", ... that no row of the
// table has in the column. The column compares as the table does (its own
// collation), so a name unique without regard to case is free only when no
// name equals it in any case.
std::string FirstFreeName(Database& db, const std::string& table, const std::string& column,
                          const std::string& base) {
  // The statement is prepared once, then reset and rebound for each candidate name.
  Statement taken(db, "SELECT 1 FROM " + QuoteIdentifier(table) + " WHERE " +
                          QuoteIdentifier(column) + " = ? LIMIT 1");
  std::string name = base;
  for (std::int64_t n = 2;; ++n) {
    taken.Reset();
    taken.Bind(1, FieldValue(name));
    // No row means the name is free. For base A the tries are A, then A (2), A (3), and so on.
    if (!taken.Step()) return name;
    name = base + " (" + std::to_string(n) + ")";
  }
}

}  // namespace

void AppendCopyOfCurrentRecord(ItemQuery& q, std::string_view excluded, std::string_view prefix) {
  // Only the loaded rows are checked, so an empty result refuses before anything is appended.
  if (q.IsEmpty()) throw DatabaseError("No current row to copy in query: " + q.Sql());
  // The copy's name: the first the table does not hold yet, so that a copy
  // can be made again from the same item.
  std::string copy_name;
  if (q.HasField("name")) {
    copy_name = std::string(prefix) + " " + q.Field("name").AsString();
    const std::string column = q.TableColumnOf("name");
    // The free-name search runs only when name writes a column of the table and a database is set;
    // otherwise the prefixed name is used as it is.
    if (!column.empty() && q.Db()) copy_name = FirstFreeName(*q.Db(), q.Table(), column, copy_name);
  }
  std::string upper_excluded(excluded);
  // Both the list and each column name are upper-cased byte by byte, so "|id|" also skips "ID" and
  // "Id".
  for (auto& ch : upper_excluded) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::vector<std::pair<std::string, FieldValue>> values;
  for (const auto& name : q.Columns()) {
    std::string upper = name;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper_excluded.find("|" + upper + "|") != std::string::npos) continue;
    if (q.TableColumnOf(name).empty()) continue;
    // Values are read before Append, because Append replaces the buffer and Field would then read
    // the empty insert row.
    FieldValue v = q.Field(name);
    if (SameName(name, "name")) v = FieldValue(copy_name);
    values.emplace_back(name, std::move(v));
  }
  // The copied name goes last, so that it wins over another field of the
  // same column (a name read twice, under its own and another name).
  std::stable_partition(values.begin(), values.end(),
                        [](const auto& e) { return !SameName(e.first, "name"); });
  // Append also drops any edit that was still pending on the query.
  q.Append();
  try {
    for (const auto& [name, v] : values) q.SetField(name, v);
  } catch (...) {
    // A failed SetField leaves no half-filled insert: the query returns to Browse before the error
    // is rethrown.
    q.Cancel();
    throw;
  }
}

void DuplicateCurrentRecord(ItemQuery& q, std::string_view excluded, std::string_view prefix) {
  AppendCopyOfCurrentRecord(q, excluded, prefix);
  try {
    q.Post();
  } catch (...) {
    // Post would keep the insert state on failure; Cancel here drops the copy, so the query is
    // back in Browse.
    q.Cancel();
    throw;
  }
}

}  // namespace wb
