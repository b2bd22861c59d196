#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/workbench/domain/bound_edit.h"
#include "tests/workbench/wb_fixture.h"

namespace {

using wb::kMissing;
using wb::TopicType;
using wb::Variable;
using wb::VariableType;
using wb::VariableValue;
using wbtest::DbCopies;
using wbtest::TestEdit;
using wbtest::WorkbenchFixture;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(WorkbenchFixture, DefinitionsLoadInTypeTopicChoiceAndNameOrder) {
  const wb::VariableList& list = manager->GetService()->Variables();
  const auto active =
      dm->GetConnection(wb::kMainDb).Query("SELECT count(*) FROM variable WHERE active = 1");
  EXPECT_EQ(list.Count(), active.rows[0][0].AsInteger());
  for (int i = 1; i < list.Count(); ++i) {
    const Variable& a = list.Item(i - 1);
    const Variable& b = list.Item(i);
    const auto key = [](const Variable& v) {
      return std::make_tuple(Variable::VarTypeAsString(v.VarType), Variable::TopicAsString(v.Topic),
                             v.ChoiceID, Lower(v.Name));
    };
    EXPECT_LE(key(a), key(b)) << a.Name << " before " << b.Name;
  }
  // INPHID first, OUTPUT last.
  EXPECT_EQ(list.Item(0).VarType, VariableType::INPHID);
  EXPECT_EQ(list.Item(list.Count() - 1).VarType, VariableType::OUTPUT);
}

TEST_F(WorkbenchFixture, DefinitionFieldsFromTheirRow) {
  wb::VariableList& list = manager->GetService()->Variables();
  const Variable* koc = list.FindByName("koc");
  ASSERT_NE(koc, nullptr);
  EXPECT_EQ(koc->Name, "KOC");
  EXPECT_EQ(koc->Topic, wb::VariableTopic::PE);
  EXPECT_EQ(koc->ChoiceID, 1);
  EXPECT_TRUE(koc->RequiredFor.Has(TopicType::AQ));
  EXPECT_FALSE(koc->RequiredFor.Has(TopicType::TE));
  EXPECT_EQ(koc->Decimals, 255);
  EXPECT_EQ(koc->Precision, 255);
  EXPECT_EQ(koc->RangeMin, 0.0);
  EXPECT_EQ(koc->RangeMax, 1.724e7);
  // A null range_max takes every value above the minimum.
  EXPECT_EQ(list.FindByName("DT50_LEAVES")->RangeMax, std::numeric_limits<double>::infinity());
  EXPECT_FALSE(koc->HasConstant());

  const Variable* am = list.FindByName("AM_ID");
  EXPECT_TRUE(am->HasLookup);
  EXPECT_EQ(am->Lookup, "LKP_APPLICATION_METHOD");
  EXPECT_TRUE(list.FindByName("AP_STARTDATE")->IsDate);
  EXPECT_FALSE(koc->IsDate);
  EXPECT_EQ(list.FindByName("A0")->Constant, 2.3);
  EXPECT_EQ(list.FindByName("TREF_DT50SOIL")->DefaultValue, 293.15);
  EXPECT_EQ(list.FindByName("EC50_M")->OptionID, 1);
  EXPECT_TRUE(list.FindByName("PEC_AQ#373") != nullptr);
  EXPECT_TRUE(list.FindByName("ETR_BIRD#3_C") != nullptr);
  EXPECT_EQ(list.FindByName("NO_SUCH_NAME"), nullptr);
}

// Loads the definitions of a scratch copy of main.db after `sql` changed it.
class VariableLoad : public ::testing::Test {
 protected:
  std::unique_ptr<wb::VariableList> LoadAfter(const std::string& sql) {
    db.Open(dbs.Path("main"), false);
    db.ExecScript(sql);
    return wb::VariableList::Load(db, dialogs);
  }
  DbCopies dbs;
  wb::Database db;
  wb::DialogLog dialogs;
};

TEST_F(VariableLoad, InactiveAndUntypedRowsAreNotLoaded) {
  auto all = LoadAfter("");
  auto fewer = LoadAfter(
      "UPDATE variable SET active = 0 WHERE name = 'KOC';"
      "UPDATE variable SET type = '' WHERE name = 'KOM';");
  EXPECT_EQ(fewer->Count(), all->Count() - 2);
  EXPECT_EQ(fewer->FindByName("KOC"), nullptr);
  EXPECT_EQ(fewer->FindByName("KOM"), nullptr);
}

TEST_F(VariableLoad, NullTextsAreWarnedAndTheRowLoaded) {
  auto list = LoadAfter(
      "UPDATE variable SET label = NULL, unit = NULL WHERE name = 'KOC';"
      "UPDATE variable SET topic = NULL WHERE name = 'KOM';");
  EXPECT_EQ(dialogs.Texts(),
            (std::vector<std::string>{
                "Table \"variable\": TOPIC undefined for variable \"KOM\".",
                "Table \"variable\": LABEL undefined for variable \"KOC\".",
                "Table \"variable\": UNIT undefined for variable \"KOC\"."}));
  EXPECT_EQ(list->FindByName("KOM")->Topic, wb::VariableTopic::PE);
  EXPECT_EQ(list->FindByName("KOC")->Label, "");
}

// range_min_excl refuses the minimum itself; a table of an older version
// without the column takes its minimums as values of the range.
TEST_F(VariableLoad, AnExcludedMinimumIsRefusedAndATableWithoutTheColumnIncludesIt) {
  auto list = LoadAfter("");
  const Variable* arfd = list->FindByName("ARFD");
  EXPECT_TRUE(arfd->RangeMinExcluded);
  EXPECT_FALSE(arfd->InRange(0.0));
  EXPECT_TRUE(arfd->InRange(1e-300));
  EXPECT_FALSE(list->FindByName("KOC")->RangeMinExcluded);
  EXPECT_TRUE(list->FindByName("KOC")->InRange(0.0));
  auto older = LoadAfter("ALTER TABLE variable DROP COLUMN range_min_excl;");
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(older->FindByName("ARFD")->RangeMinExcluded);
  EXPECT_TRUE(older->FindByName("ARFD")->InRange(0.0));
  EXPECT_FALSE(older->FindByName("ARFD")->InRange(-0.5));
}

TEST_F(VariableLoad, UnknownTypeOrTopicStopsTheLoad) {
  try {
    LoadAfter("UPDATE variable SET type = 'input' WHERE name = 'KOC';");
    FAIL();
  } catch (const wb::WorkbenchError& e) {
    EXPECT_STREQ(e.what(), "Undefined situation 2");
  }
  try {
    LoadAfter("UPDATE variable SET type = 'INPUT', topic = 'XX' WHERE name = 'KOC';");
    FAIL();
  } catch (const wb::WorkbenchError& e) {
    EXPECT_STREQ(e.what(), "Undefined situation 4");
  }
  EXPECT_THROW(LoadAfter("UPDATE variable SET topic = 'PE'; ALTER TABLE variable DROP COLUMN req_gw;"),
               wb::WorkbenchError);
}

TEST(VariableValue, InitialValueFromConstantOrDefault) {
  Variable plain, constant, with_default;
  constant.Constant = 2.3;
  constant.DefaultValue = 7;
  with_default.DefaultValue = 293.15;
  VariableValue p(plain), c(constant), d(with_default);
  EXPECT_EQ(p.Value(), kMissing);
  EXPECT_FALSE(p.Defined());
  EXPECT_EQ(c.Value(), 2.3);
  EXPECT_TRUE(c.Defined());
  EXPECT_EQ(d.Value(), 293.15);
  EXPECT_FALSE(d.Defined());

  // Unbound: the constant wins, Defined follows the stored value.
  c.StoreValue(5);
  EXPECT_EQ(c.Value(), 2.3);
  d.StoreValue(kMissing);
  EXPECT_EQ(d.Value(), kMissing);
  EXPECT_FALSE(d.Defined());
  p.StoreValue(0.0);
  EXPECT_TRUE(p.Defined());
}

// A value bound to an edit of a scenario row writes through to the database.
class BoundValue : public WorkbenchFixture {
 protected:
  wb::ItemQuery& Gw() {
    wb::ItemQuery& q = *dm->FirstSetQuery(TopicType::GW);
    q.Locate("id", 2);
    return q;
  }
  double Stored(const char* column) {
    auto rs = dm->GetConnection(wb::kMainDb)
                  .Query(std::string("SELECT \"") + column + "\" FROM sc_groundwater WHERE id = 2");
    return rs.rows[0][0].IsNull() ? kMissing : rs.rows[0][0].AsDouble();
  }
  VariableValue& Value(const char* name) {
    return *Pra().GetAssessment(TopicType::GW)->Scenario().Find(name);
  }
};

TEST_F(BoundValue, StoredValueIsWrittenIntoTheRowAndColoursTheEdit) {
  VariableValue& dgw = Value("DGW");
  TestEdit edit(Gw(), "DGW");
  dgw.BindEdit(&edit);
  dgw.StoreValue(2.5);
  EXPECT_EQ(Stored("DGW"), 2.5);
  EXPECT_TRUE(dgw.Defined());
  EXPECT_EQ(edit.color, wb::kWindowColor);
  EXPECT_EQ(edit.changes, 1);
  EXPECT_EQ(edit.last_sender, &dgw);

  // Clearing empties the field; DGW has a default, which a store into the
  // empty field then writes back.
  dgw.StoreValue(kMissing);
  EXPECT_EQ(Stored("DGW"), kMissing);
  EXPECT_FALSE(dgw.Defined());
  EXPECT_EQ(edit.color, wb::kRequiredColor);
  dgw.StoreValue(kMissing);
  EXPECT_EQ(Stored("DGW"), 1.0);
  EXPECT_EQ(dgw.Value(), 1.0);
  EXPECT_TRUE(dgw.Defined());
  EXPECT_EQ(edit.changes, 3);
}

TEST_F(BoundValue, ConstantWinsAndOverwritesTheRow) {
  dm->GetConnection(wb::kMainDb).Exec("UPDATE sc_groundwater SET A0 = 9 WHERE id = 2");
  Gw().Requery();
  VariableValue& a0 = Value("A0");
  TestEdit edit(Gw(), "A0", 1);
  a0.BindEdit(&edit);
  a0.StoreValue(5);
  EXPECT_EQ(a0.Value(), 2.3);
  EXPECT_EQ(Stored("A0"), 2.3);
  EXPECT_EQ(edit.color, 0x12345678u);  // tag 1 keeps its colour
}

// Loading an item row into values bound to its edits, as a page that shows
// the item does, while another program holds the database locked: the
// values are those the calculations use (a default for an empty field, the
// constant over the field), the edits are coloured and notified, and
// nothing is written, so nothing waits for the lock or fails on it. Storing
// "no value" into a field that is empty already writes nothing either.
TEST_F(BoundValue, LoadingARowWritesNothingIntoIt) {
  wb::Database& main = dm->GetConnection(wb::kMainDb);
  main.Exec("UPDATE sc_groundwater SET A0 = 9, DGW = NULL WHERE id = 2");
  Gw().Requery();
  wb::ItemQuery& ai = *dm->FirstSetQuery(TopicType::PE);
  ASSERT_TRUE(ai.Locate("ID", 5));  // the incomplete pesticide: FREUNDLICH and EC50_M empty
  wb::Topic& gw = Pra().GetAssessment(TopicType::GW)->Scenario();
  wb::Topic& pe = Pra().Pesticide();
  TestEdit dgw(Gw(), "DGW"), a0(Gw(), "A0", 1), freundlich(ai, "FREUNDLICH"), ec50m(ai, "EC50_M");
  gw.Find("DGW")->BindEdit(&dgw);
  gw.Find("A0")->BindEdit(&a0);
  pe.Find("FREUNDLICH")->BindEdit(&freundlich);
  pe.Find("EC50_M")->BindEdit(&ec50m);

  for (const char* file : {"main", "ai"}) {
    wb::Database other;
    other.Open(dbs.Path(file), false);
    other.Exec("BEGIN EXCLUSIVE");
    gw.LoadFromDataset(Gw());
    pe.LoadFromDataset(ai);
    pe.Find("EC50_M")->StoreValue(kMissing);
    other.Exec("ROLLBACK");
  }
  EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text;

  EXPECT_EQ(gw.Find("DGW")->Value(), 1.0);
  EXPECT_TRUE(gw.Find("DGW")->Defined());
  EXPECT_EQ(dgw.color, wb::kWindowColor);
  EXPECT_EQ(gw.Find("A0")->Value(), 2.3);
  EXPECT_EQ(a0.color, 0x12345678u);  // tag 1 keeps its colour
  EXPECT_EQ(pe.Find("FREUNDLICH")->Value(), 0.9);
  EXPECT_TRUE(pe.Find("FREUNDLICH")->Defined());
  EXPECT_EQ(pe.Find("EC50_M")->Value(), kMissing);
  EXPECT_FALSE(pe.Find("EC50_M")->Defined());
  EXPECT_EQ(dgw.changes, 2);
  EXPECT_EQ(a0.changes, 2);
  EXPECT_EQ(freundlich.changes, 2);
  EXPECT_EQ(ec50m.changes, 4);

  EXPECT_EQ(Stored("DGW"), kMissing);
  EXPECT_EQ(Stored("A0"), 9.0);
  const auto row = dm->GetConnection(wb::kAIDb).Query("SELECT FREUNDLICH, EC50_M FROM AI WHERE ID = 5").rows[0];
  EXPECT_TRUE(row[0].IsNull());
  EXPECT_TRUE(row[1].IsNull());
}

// Values stored, one after the other, into the Freundlich exponent (default
// 0.9) of a pesticide row loaded as a page shows it: a number given is kept
// as given, whether the field held a number or nothing (the default shown
// for it), and in a reference row lives in the project alone; no value
// empties the value first, and takes the default when stored into a value
// that is empty already. A database that cannot be written keeps the
// default of its empty field and refuses a number with a message.
struct StoreCase {
  const char* title;
  int row;           // 5: Deltaprop (incomplete); 1: the reference row
  double field;      // the field before loading (kMissing: empty)
  bool readOnlyDb;
  std::vector<double> stores;
  double value;      // held afterwards
  double stored;     // in the row afterwards (kMissing: empty)
  bool said;         // a message was shown
};
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.title; }
class TypedIntoBoundValue : public BoundValue, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(TypedIntoBoundValue, TypedNumberIsKeptAndNoValueEmptiesBeforeTheDefault) {
  const StoreCase& c = GetParam();
  wb::Database& db = dm->GetConnection(wb::kAIDb);
  db.Exec("UPDATE AI SET FREUNDLICH = ? WHERE ID = ?",
          {c.field == kMissing ? wb::FieldValue() : wb::FieldValue(c.field), c.row});
  // Write-protected as a user would: the connection follows its file.
  if (c.readOnlyDb) ::chmod(db.File().c_str(), 0444);
  wb::ItemQuery& ai = *dm->FirstSetQuery(TopicType::PE);
  ai.Requery();
  ASSERT_TRUE(ai.Locate("ID", c.row));
  wb::Topic& pe = Pra().Pesticide();
  VariableValue& value = *pe.Find("FREUNDLICH");
  TestEdit edit(ai, "FREUNDLICH");
  value.BindEdit(&edit);
  pe.LoadFromDataset(ai);
  ASSERT_EQ(value.Value(), c.field == kMissing ? 0.9 : c.field);
  for (double v : c.stores) value.StoreValue(v);

  EXPECT_EQ(value.Value(), c.value);
  EXPECT_EQ(value.Defined(), c.value != kMissing);
  const wb::FieldValue f =
      db.Query("SELECT FREUNDLICH FROM AI WHERE ID = ?", {c.row}).rows[0][0];
  EXPECT_EQ(f.IsNull() ? kMissing : f.AsDouble(), c.stored);
  EXPECT_EQ(!dialogs.shown.empty(), c.said) << (dialogs.shown.empty() ? "" : dialogs.shown.front().text);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, TypedIntoBoundValue,
    ::testing::Values(
        StoreCase{"TypedIntoAnEmptyField", 5, kMissing, false, {0.7}, 0.7, 0.7, false},
        StoreCase{"TypedOverAStoredNumber", 5, 1.2, false, {0.7}, 0.7, 0.7, false},
        StoreCase{"TypedAfterTheValueWasEmptied", 5, kMissing, false, {kMissing, 0.7}, 0.7, 0.7, false},
        StoreCase{"NoValueEmptiesTheDefaultShown", 5, kMissing, false, {kMissing}, kMissing, kMissing, false},
        StoreCase{"NoValueEmptiesAStoredNumber", 5, 1.2, false, {kMissing}, kMissing, kMissing, false},
        StoreCase{"NoValueAgainTakesTheDefault", 5, kMissing, false, {kMissing, kMissing}, 0.9, 0.9, false},
        StoreCase{"TypedIntoAReferenceRowLivesInTheProject", 1, kMissing, false, {0.7}, 0.7, kMissing, false},
        StoreCase{"NoValueInADatabaseThatCannotBeWrittenIsTheDefault", 5, kMissing, true, {kMissing}, 0.9,
                  kMissing, false},
        StoreCase{"TypedIntoADatabaseThatCannotBeWrittenIsRefused", 5, kMissing, true, {0.7}, 0.9, kMissing,
                  true}),
    [](const ::testing::TestParamInfo<StoreCase>& i) { return std::string(i.param.title); });

TEST_F(BoundValue, MissingValuesColourTheEditByTheirKind) {
  wb::ItemQuery& ap = *dm->FirstSetQuery(TopicType::AP);
  ap.Locate("id", 2);
  wb::Topic& pe = Pra().Pesticide();
  wb::ItemQuery& ai = *dm->FirstSetQuery(TopicType::PE);
  ai.Locate("ID", 5);  // the incomplete pesticide
  struct Case {
    const char* name;
    std::uint32_t color;
  };
  // KOM: choice group (and required); LR50_NTA_ELT: optional; LC50_T_E: required.
  for (const Case& c : {Case{"KOM", wb::kChoiceGroupColor}, Case{"LR50_NTA_ELT", wb::kOptionalColor},
                        Case{"LC50_T_E", wb::kRequiredColor}}) {
    VariableValue& v = *pe.Find(c.name);
    TestEdit edit(ai, c.name);
    v.BindEdit(&edit);
    v.StoreValue(kMissing);
    EXPECT_EQ(edit.color, c.color) << c.name;
    EXPECT_FALSE(v.Defined());
    v.StoreValue(3.0);
    EXPECT_EQ(edit.color, wb::kWindowColor) << c.name;
    v.ClearBoundEdits();
  }
}

// A manager over the copies; the dialogs of their opening forgotten.
struct Opened {
  explicit Opened(const DbCopies& dbs) {
    manager.OpenDatabase(dbs.Path("main"), wb::kMainDb);
    manager.OpenDatabase(dbs.Path("ai"), wb::kAIDb);
    dialogs.shown.clear();
  }
  wb::DialogLog dialogs;
  wb::DataModule dm{dialogs};
  wb::Manager manager{dm, dialogs};
};

// A write the database refuses leaves the row and the value as they were: a
// refusal of the engine is reported with its text, a database that turns
// out write-protected in words naming its file, without the statement.
TEST(BoundValueFailure, FailedWriteIsReportedAndTheFieldStaysAsItWas) {
  for (const bool writeProtected : {false, true}) {
    SCOPED_TRACE(writeProtected ? "write-protected" : "refused by a trigger");
    DbCopies dbs;
    if (!writeProtected) {
      wb::Database db;
      db.Open(dbs.Path("main"), false);
      db.ExecScript(
          "CREATE TRIGGER refuse BEFORE UPDATE ON sc_groundwater BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    Opened o(dbs);
    ASSERT_TRUE(o.manager.Ready());
    auto& [dialogs, dm, manager] = o;
    // The connection opened for writing refuses every write from now on.
    if (writeProtected) dm.GetConnection(wb::kMainDb).Exec("PRAGMA query_only = ON");

    wb::ItemQuery& gw = *dm.FirstSetQuery(TopicType::GW);
    ASSERT_TRUE(gw.Locate("id", 2));
    VariableValue& dgw = *manager.PRA()->GetAssessment(TopicType::GW)->Scenario().Find("DGW");
    TestEdit edit(gw, "DGW");
    dgw.BindEdit(&edit);
    dgw.StoreValue(4.0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const std::string& text = dialogs.shown[0].text;
    EXPECT_EQ(dialogs.shown[0].kind, wb::DialogKind::Error);
    if (writeProtected) {
      EXPECT_NE(text.find("The database \"" + dbs.Path("main").string() + "\" cannot be written"),
                std::string::npos) << text;
      EXPECT_NE(text.find("Depth groundwater was not saved"), std::string::npos) << text;
      EXPECT_EQ(text.find("UPDATE"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find("refused"), std::string::npos) << text;
      EXPECT_NE(text.find("DGW was not saved"), std::string::npos) << text;
    }
    EXPECT_EQ(gw.GetState(), wb::ItemQuery::State::Browse);
    EXPECT_EQ(gw.Field("DGW").AsDouble(), 0.5);
    EXPECT_EQ(dgw.Value(), 0.5);  // no value shown that was not kept
    EXPECT_TRUE(dgw.Defined());   // from the unchanged field
    EXPECT_EQ(edit.changes, 1);
  }
}

std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A database that another program holds locked (a second connection in an
// exclusive transaction) refuses the write: the message says so in words,
// with the file's path and the field's caption, without the statement or
// the column's code; the row and the value stay as they were.
TEST(BoundValueFailure, ADatabaseLockedByAnotherProgramIsSaidInWords) {
  DbCopies dbs;
  Opened o(dbs);
  ASSERT_TRUE(o.manager.Ready());
  auto& [dialogs, dm, manager] = o;
  wb::ItemQuery& ai = *dm.FirstSetQuery(TopicType::PE);
  ASSERT_TRUE(ai.Locate("ID", 2));  // Alphazin: DT50 water 40 d
  VariableValue& dt50 = *manager.PRA()->Pesticide().Find("DT50_WATER");
  TestEdit edit(ai, "DT50_WATER");
  dt50.BindEdit(&edit);

  wb::Database other;
  other.Open(dbs.Path("ai"), false);
  other.Exec("BEGIN EXCLUSIVE");
  dt50.StoreValue(9.0);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  const std::string& text = dialogs.shown[0].text;
  EXPECT_EQ(dialogs.shown[0].kind, wb::DialogKind::Error);
  EXPECT_NE(text.find("The database \"" + dbs.Path("ai").string() + "\" is in use by another program"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("The value of DT50 water was not saved."), std::string::npos) << text;
  for (const char* code : {"UPDATE", "DT50_WATER", "statement", "database is locked"})
    EXPECT_EQ(text.find(code), std::string::npos) << code << " in " << text;
  EXPECT_EQ(ai.GetState(), wb::ItemQuery::State::Browse);
  EXPECT_EQ(dt50.Value(), 40.0);
  other.Exec("ROLLBACK");

  // Once the other program lets the database go, the value is saved.
  dialogs.shown.clear();
  dt50.StoreValue(9.0);
  EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text;
  other.Close();
  wb::Database reader;
  reader.Open(dbs.Path("ai"), true);
  EXPECT_EQ(reader.Query("SELECT DT50_WATER FROM AI WHERE ID = 2").rows.at(0)[0].AsDouble(), 9.0);
}

// A reference row is not written and says nothing: the value lives in the
// project, and a null field with a default gives the default.
TEST(BoundValueFailure, ReadOnlyRowsAreNotWritten) {
  DbCopies dbs;
  Opened o(dbs);
  ASSERT_TRUE(o.manager.Ready());
  auto& [dialogs, dm, manager] = o;

  wb::ItemQuery& gw = *dm.FirstSetQuery(TopicType::GW);
  ASSERT_TRUE(gw.Locate("id", 1));  // the read-only "Default"
  const auto before = dm.GetConnection(wb::kMainDb).Query("SELECT * FROM sc_groundwater").rows;
  VariableValue& dgw = *manager.PRA()->GetAssessment(TopicType::GW)->Scenario().Find("DGW");
  TestEdit edit(gw, "DGW");
  dgw.BindEdit(&edit);
  dgw.StoreValue(4.0);
  dgw.StoreValue(kMissing);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(dm.GetConnection(wb::kMainDb).Query("SELECT * FROM sc_groundwater").rows, before);
  EXPECT_EQ(gw.GetState(), wb::ItemQuery::State::Browse);
  EXPECT_FALSE(dgw.Defined());
  dgw.StoreValue(4.0);
  EXPECT_EQ(dgw.Value(), 4.0);
  EXPECT_TRUE(dgw.Defined());
  EXPECT_EQ(edit.changes, 3);
}

// A database that cannot be written (its file without write permission,
// which the workbench honours for every user, root too) is opened for
// reading only. Storing what a row holds, its default for a null field, or
// loading a row says nothing; every change is refused with one message
// naming the file (no statement), and the value stays what the row holds.
TEST(BoundValueFailure, AChangeToADatabaseThatCannotBeWrittenIsRefusedOnceInWords) {
  DbCopies dbs;
  const std::filesystem::path file = dbs.Path("main");
  {
    wb::Database db;
    db.Open(file, false);
    db.Exec("INSERT INTO sc_groundwater (id, name, readonly, DGW) VALUES (3, 'Unknown depth', 0, NULL)");
  }
  ::chmod(file.c_str(), 0444);
  const std::string bytes = Bytes(file);
  Opened o(dbs);
  ASSERT_TRUE(o.manager.Ready());
  auto& [dialogs, dm, manager] = o;
  ASSERT_TRUE(dm.GetConnection(wb::kMainDb).IsReadOnly());

  wb::ItemQuery& gw = *dm.FirstSetQuery(TopicType::GW);
  wb::Topic& scenario = manager.SecondPRA()->GetAssessment(TopicType::GW)->Scenario();
  VariableValue& dgw = *scenario.Find("DGW");
  TestEdit edit(gw, "DGW");
  dgw.BindEdit(&edit);

  ASSERT_TRUE(gw.Locate("id", 3));
  scenario.LoadFromDataset(gw);
  EXPECT_EQ(dgw.Value(), 1.0);  // the default of the null field, in the project
  EXPECT_TRUE(dgw.Defined());
  ASSERT_TRUE(gw.Locate("id", 2));
  scenario.LoadFromDataset(gw);
  dgw.StoreValue(0.5);
  EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text;

  for (const double change : {4.0, kMissing}) {
    dialogs.shown.clear();
    dgw.StoreValue(change);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const std::string& text = dialogs.shown[0].text;
    EXPECT_NE(text.find("The database \"" + file.string() + "\" cannot be written"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Depth groundwater was not saved"), std::string::npos) << text;
    for (const char* sql : {"UPDATE", "statement", "readonly database"})
      EXPECT_EQ(text.find(sql), std::string::npos) << text;
    EXPECT_EQ(dgw.Value(), 0.5);
    EXPECT_TRUE(dgw.Defined());
    EXPECT_EQ(edit.color, wb::kWindowColor);
  }
  EXPECT_EQ(gw.GetState(), wb::ItemQuery::State::Browse);
  EXPECT_EQ(gw.Field("DGW").AsDouble(), 0.5);
  EXPECT_EQ(Bytes(file), bytes);
}

}  // namespace
