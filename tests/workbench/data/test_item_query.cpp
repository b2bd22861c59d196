#include <gtest/gtest.h>

#include <functional>

#include "tests/support/scratch.h"
#include "workbench/data/item_query.h"

namespace {

using wb::FieldValue;
using wb::ItemQuery;

class ItemQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.Open(dir.Path() / "q.db", false, true);
    db.ExecScript(
        "CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE, x REAL);"
        "INSERT INTO items (name, x) VALUES ('alpha', 1), ('beta', NULL), ('gamma', 3), "
        "('delta', 4);");
    q = ItemQuery(db, "SELECT * FROM items ORDER BY name", "items");
    q.Open();
  }
  std::string Name() const { return q.Field("name").AsString(); }

  testsupport::ScratchDir dir{"wb_query_"};
  wb::Database db;
  ItemQuery q;
};

TEST_F(ItemQueryTest, CursorMovesAndLocates) {
  EXPECT_EQ(q.RecordCount(), 4);
  EXPECT_EQ(Name(), "alpha");
  q.Next();
  EXPECT_EQ(Name(), "beta");
  EXPECT_TRUE(q.Field("X").IsNull());  // field names ignore letter case
  q.Last();
  q.Next();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(Name(), "gamma");
  EXPECT_TRUE(q.Locate("name", "DELTA"));
  EXPECT_EQ(q.Field("x").AsDouble(), 4.0);
  EXPECT_FALSE(q.Locate("id", 99));
  EXPECT_EQ(Name(), "delta");  // a failed locate does not move
  EXPECT_THROW(q.Field("nothing"), wb::DatabaseError);
}

TEST_F(ItemQueryTest, EditPostWritesTheRowAndCancelDropsTheChange) {
  ASSERT_TRUE(q.Locate("name", "beta"));
  q.Edit();
  q.SetField("x", 2.5);
  EXPECT_EQ(q.Field("x").AsDouble(), 2.5);  // the edit buffer
  q.Cancel();
  EXPECT_TRUE(q.Field("x").IsNull());
  q.Edit();
  q.SetField("x", 2.5);
  q.Post();
  EXPECT_EQ(Name(), "beta");
  EXPECT_EQ(db.Query("SELECT x FROM items WHERE name = 'beta'").rows[0][0].AsDouble(), 2.5);
}

TEST_F(ItemQueryTest, RequeryKeepsTheRowEvenWhenItsPositionMoves) {
  ASSERT_TRUE(q.Locate("name", "gamma"));
  db.Exec("INSERT INTO items (name, x) VALUES ('aardvark', 0)");
  q.Requery();
  EXPECT_EQ(q.RecordCount(), 5);
  EXPECT_EQ(Name(), "gamma");
  // The current row deleted elsewhere: the same row number, clamped.
  q.Last();
  db.Exec("DELETE FROM items WHERE name = 'gamma'");
  q.Requery();
  EXPECT_EQ(q.RecNo(), 3);
  EXPECT_EQ(Name(), "delta");
}

// A list whose row has no id (a query may give one): the selection records 0.
TEST_F(ItemQueryTest, ARowWithoutAnIdHasTheKeyZero) {
  ItemQuery list(db, "SELECT NULL AS id, '(none)' AS name UNION ALL SELECT id, name FROM items ORDER BY name", "items");
  list.Open();
  ASSERT_EQ(list.Field("name").AsString(), "(none)");
  EXPECT_EQ(list.KeyValue(), 0);
  list.Next();
  EXPECT_EQ(list.KeyValue(), 1);  // alpha
}

TEST_F(ItemQueryTest, AppendAndDelete) {
  q.Append();
  q.SetField("name", "epsilon");
  q.SetField("x", 5.0);
  q.Post();
  EXPECT_EQ(Name(), "epsilon");
  EXPECT_EQ(q.KeyValue(), 5);
  EXPECT_EQ(q.RecordCount(), 5);
  q.Delete();
  EXPECT_EQ(q.RecordCount(), 4);
  EXPECT_EQ(db.Query("SELECT count(*) FROM items").rows[0][0].AsInteger(), 4);
}

TEST_F(ItemQueryTest, FailedPostKeepsTheEditAndReportsTheEngineError) {
  ASSERT_TRUE(q.Locate("name", "beta"));
  q.Edit();
  q.SetField("name", "alpha");  // unique
  EXPECT_THROW(q.Post(), wb::DatabaseError);
  EXPECT_EQ(q.GetState(), ItemQuery::State::Edit);
  q.Cancel();
  EXPECT_EQ(Name(), "beta");
}

TEST_F(ItemQueryTest, ReadOnlyQueriesAndEmptyResults) {
  ItemQuery view(db, "SELECT name FROM items");
  view.Open();
  EXPECT_THROW(view.Edit(), wb::DatabaseError);
  ItemQuery none(db, "SELECT * FROM items WHERE id < 0", "items");
  none.Open();
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_TRUE(none.Eof());
  EXPECT_EQ(none.RecNo(), -1);
  EXPECT_THROW(none.Field("name"), wb::DatabaseError);
  EXPECT_THROW(none.Edit(), wb::DatabaseError);
}

TEST_F(ItemQueryTest, AFieldReadUnderAnotherNameWritesItsOwnColumn) {
  // As the pesticide list reads its table: the name twice, under two names.
  ItemQuery aliased(db, "SELECT name AS title, x AS descr, * FROM items ORDER BY name", "items");
  aliased.Open();
  EXPECT_EQ(aliased.TableColumnOf("title"), "name");
  EXPECT_EQ(aliased.TableColumnOf("descr"), "x");
  aliased.Edit();
  aliased.SetField("name", "ignored");
  aliased.SetField("title", "aleph");  // set last: wins
  aliased.Post();
  EXPECT_EQ(db.Query("SELECT name FROM items WHERE id = 1").rows[0][0].AsString(), "aleph");
  aliased.Append();
  aliased.SetField("title", "omega");
  aliased.SetField("descr", 9.0);
  aliased.Post();
  EXPECT_EQ(aliased.Field("name").AsString(), "omega");
  EXPECT_EQ(aliased.Field("x").AsDouble(), 9.0);
  // An expression writes no column.
  ItemQuery computed(db, "SELECT id, x * 2 AS twice FROM items", "items");
  computed.Open();
  EXPECT_EQ(computed.TableColumnOf("twice"), "");
  computed.Edit();
  computed.SetField("twice", 1.0);
  EXPECT_THROW(computed.Post(), wb::DatabaseError);
}

TEST_F(ItemQueryTest, LookupFindsAValueWithoutMoving) {
  ASSERT_TRUE(q.Locate("name", "gamma"));
  EXPECT_EQ(q.Lookup("name", "BETA", "id").AsInteger(), 2);
  EXPECT_TRUE(q.Lookup("name", "zeta", "id").IsNull());
  EXPECT_EQ(Name(), "gamma");
  EXPECT_THROW(q.Lookup("nothing", 1, "id"), wb::DatabaseError);
}

TEST_F(ItemQueryTest, DuplicateCurrentRecordAppendsANamedCopyAndStandsOnIt) {
  ASSERT_TRUE(q.Locate("name", "gamma"));
  wb::DuplicateCurrentRecord(q, "|ID|", "Copy of");
  EXPECT_EQ(Name(), "Copy of gamma");
  EXPECT_EQ(q.Field("x").AsDouble(), 3.0);
  EXPECT_EQ(q.KeyValue(), 5);  // excluded: a new key
  EXPECT_EQ(q.RecordCount(), 5);
  EXPECT_EQ(q.GetState(), ItemQuery::State::Browse);

  // The name read twice, under its own name and as "name".
  db.ExecScript("CREATE TABLE ai (ID INTEGER PRIMARY KEY, AI_NAME TEXT NOT NULL, KOC REAL);"
                "INSERT INTO ai VALUES (7, 'Maize', 12.5);");
  ItemQuery ai(db, "SELECT ai_name AS name, * FROM ai", "ai");
  ai.Open();
  wb::DuplicateCurrentRecord(ai, "|id|", "Copy of");
  EXPECT_EQ(ai.Field("AI_NAME").AsString(), "Copy of Maize");
  EXPECT_EQ(ai.Field("KOC").AsDouble(), 12.5);
  EXPECT_NE(ai.KeyValue(), 7);

  // A copy the table refuses (its name too long) leaves nothing behind.
  db.ExecScript("CREATE TABLE checked (id INTEGER PRIMARY KEY, name TEXT CHECK (length(name) <= 10));"
                "INSERT INTO checked VALUES (1, 'maize');");
  ItemQuery checked(db, "SELECT * FROM checked", "checked");
  checked.Open();
  EXPECT_THROW(wb::DuplicateCurrentRecord(checked, "|id|", "Copy of"), wb::DatabaseError);
  EXPECT_EQ(checked.GetState(), ItemQuery::State::Browse);
  EXPECT_EQ(db.Query("SELECT count(*) FROM checked").rows[0][0].AsInteger(), 1);
}

// Every write of the cursor asks the database's write gate at the moment it
// writes, whatever the gate said when the write was prepared: an edit or a
// new row prepared while the file could be written, or a row chosen for
// deletion, is refused once the gate says no, in words, and nothing is
// written; the query keeps what was prepared, and writes it once the gate
// lets it.
TEST_F(ItemQueryTest, EveryWriteAsksTheWriteGateAtItsMoment) {
  bool mayWrite = true;
  int asked = 0;
  db.SetWriteGate([&](wb::Database&) {
    ++asked;
    return mayWrite;
  });
  const auto stored = [&] {
    wb::Database other;
    other.Open(dir.Path() / "q.db", true);
    return other.Query("SELECT id, name, x FROM items ORDER BY id").rows;
  };
  const struct {
    const char* title;
    std::function<void()> prepare, write;
    ItemQuery::State keptState;
  } writes[] = {
      {"an edit",
       [&] {
         ASSERT_TRUE(q.Locate("name", "beta"));
         q.Edit();
         q.SetField("x", 2.5);
       },
       [&] { q.Post(); }, ItemQuery::State::Edit},
      {"a new row",
       [&] {
         q.Append();
         q.SetField("name", "epsilon");
       },
       [&] { q.Post(); }, ItemQuery::State::Insert},
      {"a copy", [&] { ASSERT_TRUE(q.Locate("name", "gamma")); },
       [&] { wb::DuplicateCurrentRecord(q, "|id|", "Copy of"); }, ItemQuery::State::Browse},
      {"a deletion", [&] { ASSERT_TRUE(q.Locate("name", "delta")); }, [&] { q.Delete(); },
       ItemQuery::State::Browse},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.title);
    mayWrite = true;
    w.prepare();
    const auto before = stored();
    const int askedBefore = asked;
    mayWrite = false;
    try {
      w.write();
      ADD_FAILURE() << "written although the gate said no";
    } catch (const wb::DatabaseNotWritable& e) {
      EXPECT_EQ(std::string(e.what()), wb::NotWritableText(dir.Path() / "q.db"));
    }
    EXPECT_EQ(asked, askedBefore + 1);
    EXPECT_TRUE(stored() == before);
    EXPECT_EQ(q.GetState(), w.keptState);
    mayWrite = true;
    w.write();
    EXPECT_FALSE(stored() == before);
    EXPECT_EQ(q.GetState(), ItemQuery::State::Browse);
  }
}

// The copy for a form is appended but not written: the file holds it only
// once it is posted, and a cancel leaves the file and the cursor as they
// were.
TEST_F(ItemQueryTest, AnAppendedCopyIsWrittenOnlyWhenPosted) {
  ASSERT_TRUE(q.Locate("name", "gamma"));
  const auto count = [&] { return db.Query("SELECT count(*) FROM items").rows[0][0].AsInteger(); };
  wb::AppendCopyOfCurrentRecord(q, "|id|", "Copy of");
  EXPECT_EQ(q.GetState(), ItemQuery::State::Insert);
  EXPECT_EQ(Name(), "Copy of gamma");
  EXPECT_EQ(q.Field("x").AsDouble(), 3.0);
  EXPECT_EQ(count(), 4);
  q.Delete();  // what the form's Cancel does with a copy
  EXPECT_EQ(q.GetState(), ItemQuery::State::Browse);
  EXPECT_EQ(Name(), "gamma");
  EXPECT_EQ(count(), 4);
  EXPECT_EQ(q.RecordCount(), 4);

  wb::AppendCopyOfCurrentRecord(q, "|id|", "Copy of");
  q.Post();
  EXPECT_EQ(count(), 5);
  EXPECT_EQ(Name(), "Copy of gamma");
  EXPECT_EQ(db.Query("SELECT x FROM items WHERE name = 'Copy of gamma'").rows[0][0].AsDouble(), 3.0);
}

// Copying the same item again and again: each copy takes the first name the
// table does not hold, "Copy of <name>", then "(2)", "(3)", ... Names
// compare as the table's name column does: with case in a plain column,
// without it in a column that ignores case (where "COPY OF ALPHA" holds
// the first name already).
struct CopyAgainCase {
  const char* title;
  const char* collation;  // of the name column
  const char* taken;      // a name the table holds before the copies
  std::vector<std::string> copies;
};
void PrintTo(const CopyAgainCase& c, std::ostream* os) { *os << c.title; }
class CopyAgain : public ::testing::TestWithParam<CopyAgainCase> {};

TEST_P(CopyAgain, DuplicateCurrentRecordCopyAgainTakesTheFirstFreeName) {
  const CopyAgainCase& c = GetParam();
  testsupport::ScratchDir dir{"wb_copy_"};
  wb::Database db;
  db.Open(dir.Path() / "c.db", false, true);
  db.ExecScript(std::string("CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL "
                            "UNIQUE COLLATE ") +
                c.collation + ", x REAL);");
  db.Exec("INSERT INTO items (name, x) VALUES ('alpha', 1.5), (?, 2)", {FieldValue(c.taken)});
  ItemQuery q(db, "SELECT * FROM items ORDER BY name", "items");
  q.Open();
  for (const std::string& expected : c.copies) {
    ASSERT_TRUE(q.Locate("id", 1));
    wb::DuplicateCurrentRecord(q, "|id|", "Copy of");
    EXPECT_EQ(q.Field("name").AsString(), expected);
    EXPECT_EQ(q.Field("x").AsDouble(), 1.5);
    EXPECT_EQ(q.GetState(), ItemQuery::State::Browse);
  }
  EXPECT_EQ(db.Query("SELECT count(*) FROM items").rows[0][0].AsInteger(),
            static_cast<std::int64_t>(2 + c.copies.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Names, CopyAgain,
    ::testing::Values(
        CopyAgainCase{"WithCase", "BINARY", "COPY OF ALPHA",
                      {"Copy of alpha", "Copy of alpha (2)", "Copy of alpha (3)"}},
        CopyAgainCase{"WithoutCase", "NOCASE", "COPY OF ALPHA", {"Copy of alpha (2)", "Copy of alpha (3)"}},
        CopyAgainCase{"NumberTakenBetween", "NOCASE", "copy of ALPHA (2)",
                      {"Copy of alpha", "Copy of alpha (3)", "Copy of alpha (4)"}}),
    [](const auto& info) { return std::string(info.param.title); });

}  // namespace
