#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/scratch.h"
#include "workbench/data/database.h"
#include "tests/support/case_name.h"

namespace {

using wb::Database;
using wb::DatabaseError;
using wb::FieldValue;

struct IdentifierCase {
  const char* name;
  bool valid;
};
void PrintTo(const IdentifierCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }
class IdentifierCheck : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(IdentifierCheck, OnlyLettersDigitsUnderscoreAndHashAreQuoted) {
  const IdentifierCase& c = GetParam();
  EXPECT_EQ(wb::IsValidIdentifier(c.name), c.valid);
  if (c.valid)
    EXPECT_EQ(wb::QuoteIdentifier(c.name), std::string("\"") + c.name + "\"");
  else
    EXPECT_THROW(wb::QuoteIdentifier(c.name), DatabaseError);
}

INSTANTIATE_TEST_SUITE_P(
    Names, IdentifierCheck,
    ::testing::Values(IdentifierCase{"KOC", true}, IdentifierCase{"PEC_AQ#191", true},
                      IdentifierCase{"sc_aquatic", true}, IdentifierCase{"", false},
                      IdentifierCase{"a b", false}, IdentifierCase{"x\"; DROP TABLE y; --", false},
                      IdentifierCase{"name'", false}, IdentifierCase{"a-b", false}),
    [](const auto& info) { return testsupport::CaseName(info.param.name); });

TEST(FieldValue, ConvertsAsTheWorkbenchReadsColumns) {
  EXPECT_EQ(FieldValue().AsDouble(), 0.0);
  EXPECT_EQ(FieldValue(" 12.5 ").AsDouble(), 12.5);
  EXPECT_EQ(FieldValue(std::int64_t{7}).AsDouble(), 7.0);
  EXPECT_EQ(FieldValue(2.6).AsInteger(), 3);
  EXPECT_THROW(FieldValue("abc").AsDouble(), DatabaseError);
  EXPECT_TRUE(FieldValue(std::int64_t{-1}).AsBool());
  EXPECT_FALSE(FieldValue(std::int64_t{0}).AsBool());
  EXPECT_TRUE(FieldValue("True").AsBool());
  EXPECT_EQ(FieldValue(0.25).AsString(), "0.25");
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.Open(dir.Path() / "t.db", false, true);
    db.ExecScript("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, x REAL);");
  }
  testsupport::ScratchDir dir{"wb_sql_"};
  Database db;
};

TEST_F(DatabaseTest, ValuesReachSqlOnlyAsBoundParameters) {
  const std::string hostile = "x'); DROP TABLE t; --";
  db.Exec("INSERT INTO t (name, x) VALUES (?, ?)", {hostile, 1.5});
  wb::RowSet rs = db.Query("SELECT name, x FROM t WHERE name = ?", {hostile});
  ASSERT_EQ(rs.rows.size(), 1u);
  EXPECT_EQ(rs.rows[0][0].AsString(), hostile);
  EXPECT_TRUE(db.HasTable("T"));

  wb::Statement st(db, "SELECT count(*) FROM t WHERE x > :MIN");
  st.Bind(":MIN", 1.0);
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Column(0).AsInteger(), 1);
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted) {
  {
    wb::Transaction t(db);
    db.Exec("INSERT INTO t (name) VALUES ('a')");
  }
  EXPECT_EQ(db.Query("SELECT count(*) FROM t").rows[0][0].AsInteger(), 0);
  {
    wb::Transaction t(db);
    db.Exec("INSERT INTO t (name) VALUES ('a')");
    t.Commit();
  }
  EXPECT_EQ(db.Query("SELECT count(*) FROM t").rows[0][0].AsInteger(), 1);
}

TEST_F(DatabaseTest, ErrorsNameTheStatementAndFilesThatAreNotDatabases) {
  try {
    db.Exec("SELECT nothing FROM t");
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("SELECT nothing FROM t"), std::string::npos);
  }
  EXPECT_THROW(Database().Open(dir.Path() / "missing.db", false), DatabaseError);
  {
    std::ofstream(dir.Path() / "text.db") << "this is not a database, only a text file\n";
  }
  Database other;
  EXPECT_THROW(other.Open(dir.Path() / "text.db", false), DatabaseError);
  EXPECT_FALSE(other.IsOpen());
}

TEST_F(DatabaseTest, ReadOnlyConnectionRefusesWrites) {
  db.Close();
  Database ro;
  ro.Open(dir.Path() / "t.db", true);
  EXPECT_TRUE(ro.IsReadOnly());
  // Refused in words that name the file, not with the statement.
  try {
    ro.Exec("INSERT INTO t (name) VALUES ('a')");
    ADD_FAILURE() << "the write was not refused";
  } catch (const wb::DatabaseNotWritable& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("\"" + (dir.Path() / "t.db").string() + "\" cannot be written"), std::string::npos);
    EXPECT_EQ(text.find("INSERT"), std::string::npos) << text;
  }
  EXPECT_THROW(ro.ExecScript("DELETE FROM t"), wb::DatabaseNotWritable);
  EXPECT_EQ(ro.ColumnNames("t"), (std::vector<std::string>{"id", "name", "x"}));
}

// Another program holds the database locked (a second connection in an
// exclusive transaction): whatever the connection does first, or later, is
// refused in words naming the file, "in use by another program", without
// the statement; once the lock is gone the same connection goes on.
struct LockedCase {
  const char* title;
  bool openFirst;  // the connection is open before the lock is taken
  bool readOnly;
  std::function<void(Database&)> act;  // after opening
};
void PrintTo(const LockedCase& c, std::ostream* os) { *os << c.title; }
class LockedAlready : public DatabaseTest, public ::testing::WithParamInterface<LockedCase> {};

TEST_P(LockedAlready, ADatabaseLockedByAnotherProgramIsSaidInWordsFromTheFirstStatement) {
  const LockedCase& c = GetParam();
  const auto file = dir.Path() / "t.db";
  db.Exec("INSERT INTO t (name, x) VALUES ('a', 1)");
  Database connection;
  if (c.openFirst) connection.Open(file, c.readOnly);
  db.Exec("BEGIN EXCLUSIVE");
  try {
    if (!c.openFirst) connection.Open(file, c.readOnly);
    c.act(connection);
    ADD_FAILURE() << "not refused";
  } catch (const wb::DatabaseLocked& e) {
    EXPECT_EQ(std::string(e.what()), wb::LockedText(file));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "refused as: " << e.what();
  }
  db.Exec("ROLLBACK");
  if (!c.openFirst) {
    EXPECT_FALSE(connection.IsOpen());
    connection.Open(file, c.readOnly);
  }
  c.act(connection);
  EXPECT_EQ(connection.Query("SELECT count(*) FROM t").rows[0][0].AsInteger(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, LockedAlready,
    ::testing::Values(
        LockedCase{"OpeningIsTheFirstStatement", false, false, [](Database& d) { d.Query("SELECT * FROM t"); }},
        LockedCase{"OpeningForReadingOnly", false, true, [](Database& d) { d.ColumnNames("t"); }},
        LockedCase{"FirstQueryAfterOpening", true, false, [](Database& d) { d.Query("SELECT name FROM t"); }},
        LockedCase{"FirstWriteAfterOpening", true, false,
                   [](Database& d) { d.Exec("UPDATE t SET x = 2 WHERE name = 'a'"); }}),
    [](const auto& i) { return std::string(i.param.title); });

// Whether a read can start now is answered without waiting for the lock:
// no while another program holds the file locked, yes before and after, and
// the connection reads on once the lock is gone.
TEST_F(DatabaseTest, ReadableNowSaysWhetherAnotherProgramHoldsTheFileLocked) {
  Database connection;
  EXPECT_FALSE(connection.ReadableNow());  // nothing open
  connection.Open(dir.Path() / "t.db", true);
  EXPECT_TRUE(connection.ReadableNow());
  db.Exec("BEGIN EXCLUSIVE");
  EXPECT_FALSE(connection.ReadableNow());
  EXPECT_THROW(connection.Query("SELECT count(*) FROM t"), wb::DatabaseLocked);
  db.Exec("ROLLBACK");
  EXPECT_TRUE(connection.ReadableNow());
  EXPECT_EQ(connection.Query("SELECT count(*) FROM t").rows[0][0].AsInteger(), 0);
}

// The question is answered at once while another program holds the file
// (not after the wait for its lock), and leaves that wait as it was: a lock
// held for 300 ms afterwards is still waited for, and the read then goes on.
TEST_F(DatabaseTest, ReadableNowAnswersAtOnceAndLeavesTheWaitForALockAsItWas) {
  using Clock = std::chrono::steady_clock;
  db.Exec("INSERT INTO t (name) VALUES ('a')");
  Database connection;
  connection.Open(dir.Path() / "t.db", true);
  db.Exec("BEGIN EXCLUSIVE");
  const auto asked = Clock::now();
  EXPECT_FALSE(connection.ReadableNow());
  // Within about 100 ms; the wait for a lock would take seconds.
  EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(500));
  db.Exec("ROLLBACK");
  ASSERT_TRUE(connection.ReadableNow());

  db.Exec("BEGIN EXCLUSIVE");
  std::thread holder([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    db.Exec("ROLLBACK");
  });
  try {
    EXPECT_EQ(connection.Query("SELECT count(*) FROM t").rows[0][0].AsInteger(), 1);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not waited for: " << e.what();
  }
  holder.join();
}

// Another file moved over the path of a database open for writing: a write
// is refused in words saying so, and neither file is written. Moved back,
// the file is the one opened again.
TEST_F(DatabaseTest, AWriteIntoAFileReplacedWhileOpenIsRefusedAsReplaced) {
  namespace fs = std::filesystem;
  const fs::path file = dir.Path() / "t.db";
  db.Exec("INSERT INTO t (name) VALUES ('a')");
  EXPECT_TRUE(db.StillTheFileOpened());
  fs::copy_file(file, dir.Path() / "other.db");
  fs::rename(file, dir.Path() / "kept.db");
  fs::rename(dir.Path() / "other.db", file);  // mv other.db t.db
  EXPECT_FALSE(db.StillTheFileOpened());
  EXPECT_EQ(db.NotWritableReason(), wb::ReplacedText(file));
  try {
    db.Exec("INSERT INTO t (name) VALUES ('b')");
    ADD_FAILURE() << "the write was not refused";
  } catch (const wb::DatabaseReplaced& e) {
    EXPECT_EQ(std::string(e.what()), wb::ReplacedText(file));
  }
  for (const fs::path& f : {file, dir.Path() / "kept.db"}) {
    Database check;
    check.Open(f, true);
    EXPECT_EQ(check.Query("SELECT count(*) FROM t").rows[0][0].AsInteger(), 1) << f;
  }
  fs::rename(file, dir.Path() / "other.db");
  fs::rename(dir.Path() / "kept.db", file);
  EXPECT_TRUE(db.StillTheFileOpened());
  EXPECT_EQ(db.NotWritableReason(), wb::NotWritableText(file));
}

// The file moved away, or deleted, with nothing put in its place: it is no
// longer the file opened, and why it cannot be written says that no file is
// at the path (not that another file was put there). A write is refused so,
// and the file moved away keeps its rows.
class NothingAtThePath : public ::testing::TestWithParam<bool> {};

TEST_P(NothingAtThePath, IsNotTheFileOpenedAndIsSaidSo) {
  namespace fs = std::filesystem;
  const bool deleted = GetParam();
  testsupport::ScratchDir dir{"wb_gone_"};
  const fs::path file = dir.Path() / "t.db";
  Database db;
  db.Open(file, false, true);
  db.ExecScript("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t (name) VALUES ('a');");
  ASSERT_TRUE(db.StillTheFileOpened());
  const fs::path away = dir.Path() / "away.db";
  if (deleted)
    fs::remove(file);
  else
    fs::rename(file, away);  // mv t.db away.db
  EXPECT_FALSE(db.StillTheFileOpened());
  EXPECT_EQ(db.NotWritableReason(), wb::GoneText(file));
  EXPECT_NE(wb::GoneText(file), wb::ReplacedText(file));
  try {
    db.Exec("INSERT INTO t (name) VALUES ('b')");
    ADD_FAILURE() << "the engine took the write";
  } catch (const wb::DatabaseReplaced& e) {
    EXPECT_EQ(std::string(e.what()), wb::GoneText(file));
  }
  EXPECT_FALSE(fs::exists(file));
  if (!deleted) {
    Database check;
    check.Open(away, true);
    EXPECT_EQ(check.Query("SELECT count(*) FROM t").rows[0][0].AsInteger(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Gone, NothingAtThePath, ::testing::Bool(),
                         [](const auto& i) { return std::string(i.param ? "Deleted" : "MovedAway"); });

}  // namespace
