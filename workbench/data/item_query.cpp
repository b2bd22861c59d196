#include "workbench/data/item_query.h"

#include <cmath>

namespace wb {

ItemQuery::ItemQuery(Database& db, std::string sql, std::string table,
                     std::vector<FieldValue> params)
    : db_(&db), sql_(std::move(sql)), table_(std::move(table)), params_(std::move(params)) {}

void ItemQuery::SetSql(std::string sql, std::string table, std::vector<FieldValue> params) {
  Close();
  sql_ = std::move(sql);
  table_ = std::move(table);
  params_ = std::move(params);
}

void ItemQuery::Load() {
  if (!db_) throw DatabaseError("Query without a database: " + sql_);
  RowSet rs = db_->Query(sql_, params_);
  columns_ = std::move(rs.columns);
  rows_ = std::move(rs.rows);
}

void ItemQuery::Open() {
  Load();
  state_ = State::Browse;
  SetPosition(0);
}

void ItemQuery::Close() {
  state_ = State::Inactive;
  rows_.clear();
  columns_.clear();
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
  const bool had_row = !rows_.empty();
  const std::int64_t key = had_row ? KeyValue() : 0;
  const int old_pos = current_;
  Load();
  state_ = State::Browse;
  buffer_.clear();
  changed_.clear();
  SetPosition(old_pos);
  if (had_row && KeyIndex() >= 0) Locate(columns_[static_cast<std::size_t>(KeyIndex())], key);
}

void ItemQuery::First() { SetPosition(0); }
void ItemQuery::Last() { SetPosition(RecordCount() - 1); }
void ItemQuery::MoveTo(int rec_no) { SetPosition(rec_no); }

void ItemQuery::Next() {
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
  if (state_ == State::Edit || state_ == State::Insert)
    return buffer_[static_cast<std::size_t>(c)];
  if (rows_.empty() || state_ == State::Inactive)
    throw DatabaseError("No current row in query: " + sql_);
  return rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(c)];
}

int ItemQuery::KeyIndex() const { return FieldIndex("id"); }

std::int64_t ItemQuery::KeyValue() const {
  int k = KeyIndex();
  if (k < 0 || rows_.empty() || state_ == State::Inactive) return 0;
  return rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(k)].AsInteger();
}

void ItemQuery::Edit() {
  if (state_ == State::Edit || state_ == State::Insert) return;
  if (state_ == State::Inactive || rows_.empty())
    throw DatabaseError("No current row to edit in query: " + sql_);
  if (table_.empty()) throw DatabaseError("Query cannot be edited: " + sql_);
  buffer_ = rows_[static_cast<std::size_t>(current_)];
  changed_.assign(columns_.size(), false);
  state_ = State::Edit;
}

void ItemQuery::Append() {
  if (state_ == State::Inactive) throw DatabaseError("Query is not open: " + sql_);
  if (table_.empty()) throw DatabaseError("Query cannot be edited: " + sql_);
  if (state_ == State::Edit || state_ == State::Insert) Cancel();
  buffer_.assign(columns_.size(), FieldValue());
  changed_.assign(columns_.size(), false);
  state_ = State::Insert;
}

void ItemQuery::SetField(std::string_view name, const FieldValue& value) {
  if (state_ != State::Edit && state_ != State::Insert)
    throw DatabaseError("Dataset not in edit or insert mode");
  int c = FieldIndex(name);
  if (c < 0) throw DatabaseError("Field '" + std::string(name) + "' not found in query: " + sql_);
  buffer_[static_cast<std::size_t>(c)] = value;
  changed_[static_cast<std::size_t>(c)] = true;
}

std::string ItemQuery::TableColumn(std::string_view field) {
  for (const auto& col : db_->ColumnNames(table_))
    if (SameName(col, field)) return col;
  throw DatabaseError("Field '" + std::string(field) + "' is not a column of table " + table_);
}

void ItemQuery::Post() {
  if (state_ != State::Edit && state_ != State::Insert) return;
  std::string cols;
  std::vector<FieldValue> values;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!changed_[i]) continue;
    if (!cols.empty()) cols += ", ";
    cols += QuoteIdentifier(TableColumn(columns_[i]));
    if (state_ == State::Edit) cols += " = ?";
    values.push_back(buffer_[i]);
  }
  const std::string table = QuoteIdentifier(table_);
  std::int64_t key = 0;
  if (state_ == State::Edit) {
    key = KeyValue();
    if (!values.empty()) {
      int k = KeyIndex();
      if (k < 0) throw DatabaseError("Query has no key column id: " + sql_);
      values.push_back(rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(k)]);
      db_->Exec("UPDATE " + table + " SET " + cols + " WHERE " +
                    QuoteIdentifier(TableColumn("id")) + " = ?",
                values);
    }
  } else {
    if (values.empty()) {
      db_->Exec("INSERT INTO " + table + " DEFAULT VALUES");
    } else {
      std::string marks;
      for (std::size_t i = 0; i < values.size(); ++i) marks += i ? ", ?" : "?";
      db_->Exec("INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")", values);
    }
    key = db_->LastInsertId();
  }
  const int pos = current_;
  Load();
  state_ = State::Browse;
  buffer_.clear();
  changed_.clear();
  SetPosition(pos);
  if (KeyIndex() >= 0) Locate(columns_[static_cast<std::size_t>(KeyIndex())], key);
}

void ItemQuery::Cancel() {
  if (state_ == State::Edit || state_ == State::Insert) state_ = State::Browse;
  buffer_.clear();
  changed_.clear();
}

void ItemQuery::Delete() {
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
  db_->Exec("DELETE FROM " + QuoteIdentifier(table_) + " WHERE " +
                QuoteIdentifier(TableColumn("id")) + " = ?",
            {rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(k)]});
  const int pos = current_;
  Load();
  SetPosition(pos);
}

}  // namespace wb
