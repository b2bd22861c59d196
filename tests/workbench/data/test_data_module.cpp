#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tests/workbench/wb_fixture.h"
#include "workbench/data/data_module.h"

namespace {

using wb::DialogKind;
using wb::TopicType;
using wbtest::CopyWithoutTable;
using wbtest::DbCopies;
using wbtest::HalfCopy;
using wbtest::HasColumn;
using wbtest::NoiseFile;
using wbtest::WorkbenchFixture;

std::vector<std::string> Names(wb::ItemQuery& q, const char* column = "name") {
  std::vector<std::string> names;
  for (q.First(); !q.IsEmpty() && !q.Eof(); q.Next()) names.push_back(q.Field(column).AsString());
  return names;
}

TEST(DataModule, WriteProtectedFileIsReportedAndOpenedForReadingOnly) {
  DbCopies dbs;
  const auto file = dbs.Path("main");
  ::chmod(file.c_str(), 0444);
  struct stat before {};
  ::stat(file.c_str(), &before);

  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  ASSERT_TRUE(dm.Connect(wb::kMainDb, file));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Information);
  EXPECT_NE(dialogs.shown[0].text.find("write-protected"), std::string::npos);
  EXPECT_NE(dialogs.shown[0].text.find(file.string()), std::string::npos);
  EXPECT_TRUE(dm.GetConnection(wb::kMainDb).IsReadOnly());
  EXPECT_TRUE(dm.HasVariableTable());

  struct stat after {};
  ::stat(file.c_str(), &after);
  EXPECT_EQ(after.st_mode, before.st_mode);  // permissions untouched

  // A write then fails and is reported, not lost silently.
  dialogs.shown.clear();
  EXPECT_FALSE(dm.ExecSQL(wb::kMainDb, "UPDATE crops SET knapsack = 0"));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  const std::string& text = dialogs.shown[0].text;
  EXPECT_EQ(text.rfind("Error updating database due to:\r\n", 0), 0u);
  // In words, with the file: not the engine's text with the statement.
  EXPECT_NE(text.find(file.string() + "\" cannot be written"), std::string::npos) << text;
  EXPECT_EQ(text.find("UPDATE"), std::string::npos) << text;
}

// A main or pesticide database opened for reading only because its file was
// write-protected is opened again for writing once the file may be written,
// not before, and not while another program holds it locked; the connection
// and its queries stay the same. The pesticide database gets the untouched
// copy of its table its opening could not make, before anything changes it.
TEST(DataModule, ADatabaseOpenedForReadingOnlyIsWrittenOnceItsFileMayBe) {
  DbCopies dbs;
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  for (const char* name : {"main", "ai"}) ::chmod(dbs.Path(name).c_str(), 0444);
  ASSERT_TRUE(dm.Connect(wb::kMainDb, dbs.Path("main")));
  ASSERT_TRUE(dm.OpenMorvelTables());
  ASSERT_TRUE(dm.Connect(wb::kAIDb, dbs.Path("ai")));
  ASSERT_TRUE(dm.Connect(wb::kMonitoringDb, dbs.Path("monitoring")));
  ASSERT_FALSE(dm.HasAIOrgTable());
  dialogs.shown.clear();
  wb::Database& main = dm.GetConnection(wb::kMainDb);
  wb::Database& ai = dm.GetConnection(wb::kAIDb);
  wb::ItemQuery& pra = dm.PraQuery();
  ASSERT_TRUE(pra.Locate("id", 1));

  EXPECT_FALSE(dm.OpenForWriting(main));
  EXPECT_FALSE(dm.OpenForWriting(ai));
  EXPECT_TRUE(main.IsReadOnly());
  EXPECT_TRUE(ai.IsReadOnly());
  // The monitoring database is read, never written.
  EXPECT_FALSE(dm.OpenForWriting(dm.GetConnection(wb::kMonitoringDb)));

  for (const char* name : {"main", "ai"}) ::chmod(dbs.Path(name).c_str(), 0644);
  {
    wb::Database other;
    other.Open(dbs.Path("main"), false);
    other.Exec("BEGIN EXCLUSIVE");
    EXPECT_THROW(dm.OpenForWriting(main), wb::DatabaseLocked);
    EXPECT_TRUE(main.IsOpen());
    EXPECT_TRUE(main.IsReadOnly());
    other.Exec("ROLLBACK");
  }
  EXPECT_TRUE(dm.OpenForWriting(main));
  EXPECT_FALSE(main.IsReadOnly());
  EXPECT_TRUE(dm.OpenForWriting(main));  // already so
  // The query stands where it stood and writes through the connection.
  EXPECT_EQ(pra.KeyValue(), 1);
  pra.Edit();
  pra.SetField("crop_id", 4);
  pra.Post();
  wb::Database check;
  check.Open(dbs.Path("main"), true);
  EXPECT_EQ(check.Query("SELECT crop_id FROM pra WHERE id = 1").rows[0][0].AsInteger(), 4);

  EXPECT_TRUE(dm.OpenForWriting(ai));
  EXPECT_FALSE(ai.IsReadOnly());
  ASSERT_TRUE(dm.HasAIOrgTable());
  EXPECT_EQ(ai.Query("SELECT * FROM AI_ORG ORDER BY ID").rows, ai.Query("SELECT * FROM AI ORDER BY ID").rows);
  EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text;
}

TEST(DataModule, FileThatIsNoDatabaseGivesTheOpenWarning) {
  DbCopies dbs;
  const auto bad = dbs.Dir() / "notes.db";
  std::ofstream(bad) << "plain text, not a database file at all................\n";
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  EXPECT_FALSE(dm.Connect(wb::kMainDb, bad));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Warning);
  EXPECT_EQ(dialogs.shown[0].text.rfind("Error db1: Cannot open Database notes.db\n\r", 0), 0u);
  EXPECT_THROW(dm.GetConnection(4), wb::WorkbenchError);
}

// A database of a kind holds the kind's table and the tables its queries
// read, and reads whole; any other file is refused with the reason in
// words. The connection in use is not touched by the look, not even while
// another connection holds the file locked.
TEST(DataModule, RefusedDatabasesAreNamedWithTheReasonInWords) {
  DbCopies dbs;
  const auto truncated = HalfCopy(dbs.Path("main"), dbs.Dir() / "truncated.db");
  const auto text = dbs.Dir() / "notes.db";
  std::ofstream(text) << "plain text, not a database file at all................\n";
  const auto noise = NoiseFile(dbs.Dir() / "noise.db");
  const auto withoutTable = [&](const char* table) {
    return CopyWithoutTable(dbs.Path("main"), dbs.Dir() / (std::string("no_") + table + ".db"), table);
  };
  const struct {
    int kind;
    std::filesystem::path file;
    const char* reason;  // empty: sound
  } cases[] = {
      {wb::kMainDb, dbs.Path("main"), ""},
      {wb::kAIDb, dbs.Path("ai"), ""},
      {wb::kMonitoringDb, dbs.Path("monitoring"), ""},
      {wb::kMainDb, withoutTable("pra"), "it has no table \"pra\" (a database of an older schema)"},
      {wb::kMainDb, withoutTable("applications"), "it has no table \"applications\" (a database of an older schema)"},
      {wb::kMainDb, dbs.Path("ai"), "it has no table \"variable\" (it is not a MORVEL database)"},
      {wb::kMainDb, dbs.Path("monitoring"), "it has no table \"variable\" (it is not a MORVEL database)"},
      {wb::kAIDb, dbs.Path("main"), "it has no table \"AI\" (it is not a pesticide database)"},
      {wb::kMainDb, truncated, "it is damaged: part of the file cannot be read"},
      {wb::kAIDb, text, "it is not a database (the file is no SQLite 3 file)"},
      {wb::kMainDb, noise, "it is not a database (the file is no SQLite 3 file)"},
      {wb::kMainDb, dbs.Dir() / "missing.db", "the file does not exist"},
      {wb::kAIDb, dbs.Dir(), "the path is a folder"},
      {wb::kMonitoringDb, dbs.Dir(), "the path is a folder"}};
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  ASSERT_TRUE(dm.Connect(wb::kMainDb, dbs.Path("main")));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.file.string());
    EXPECT_EQ(wb::DataModule::DatabaseProblem(c.kind, c.file), c.reason);
    EXPECT_EQ(wb::DataModule::IsDatabaseOfKind(c.kind, c.file), *c.reason == '\0');
  }
  // Held locked by another connection that writes: said so, once the wait
  // for it is over.
  wb::Database writer;
  writer.Open(dbs.Path("ai"), false);
  writer.Exec("BEGIN EXCLUSIVE");
  EXPECT_EQ(wb::DataModule::DatabaseProblem(wb::kAIDb, dbs.Path("ai")),
            "another program holds it locked while it writes to it; try again when that program has let it go");
  writer.Exec("ROLLBACK");
  EXPECT_TRUE(dm.GetConnection(wb::kMainDb).IsOpen());
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(WorkbenchFixture, FailedStatementIsShownAndRolledBack) {
  wb::Database& db = dm->GetConnection(wb::kMainDb);
  const auto before = db.Query("SELECT count(*) FROM crops").rows[0][0].AsInteger();
  EXPECT_FALSE(dm->ExecSQL(wb::kMainDb, "INSERT INTO crops (id, name) VALUES (?, ?)",
                           {77, "Potatoes"}));  // name is unique
  EXPECT_EQ(db.Query("SELECT count(*) FROM crops").rows[0][0].AsInteger(), before);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Error);
  EXPECT_FALSE(db.InTransaction());
}

TEST_F(WorkbenchFixture, ReadOnlyItemsComeFirstInTheWindowsLists) {
  wb::ItemQuery& ap = *dm->FirstSetQuery(TopicType::AP);
  EXPECT_EQ(Names(ap), (std::vector<std::string>{"Default", "Knapsack, two of 0.25 kg/ha",
                                                 "Three sprays of 0.5 kg/ha"}));
  wb::ItemQuery& ap2 = *dm->SecondSetQuery(TopicType::AP);
  ap2.Open();
  EXPECT_EQ(Names(ap2), (std::vector<std::string>{"Default", "Knapsack, two of 0.25 kg/ha",
                                                  "Three sprays of 0.5 kg/ha"}));
  // A read-only item named late in the alphabet still comes first.
  dm->ExecSQL(wb::kMainDb, "UPDATE applications SET readonly = 1 - readonly WHERE id IN (1, 2)");
  ap.Requery();
  EXPECT_EQ(Names(ap).front(), "Three sprays of 0.5 kg/ha");
  ap2.Requery();
  EXPECT_EQ(Names(ap2).front(), "Default");

  wb::ItemQuery& ai = *dm->FirstSetQuery(TopicType::PE);
  EXPECT_EQ(Names(ai), (std::vector<std::string>{"<select pesticide>", "Alphazin", "Betamethrin",
                                                 "Deltaprop (incomplete)", "Gammaconazole"}));
  ai.First();
  EXPECT_EQ(ai.Field("descr").AsString(), "Default empty item. Do not remove.");
}

TEST(DataModule, PesticideTableWithoutReadonlyColumnGetsItAndTheEmptyItem) {
  DbCopies dbs;
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  ASSERT_TRUE(dm.Connect(wb::kAIDb, dbs.Path("ai")));
  wb::Database& db = dm.GetConnection(wb::kAIDb);
  db.ExecScript(
      "DELETE FROM AI WHERE ID = 1; ALTER TABLE AI DROP COLUMN readonly;");
  dm.OpenAITable("AI");
  EXPECT_TRUE(HasColumn(db, "AI", "readonly"));
  wb::ItemQuery& ai = *dm.FirstSetQuery(TopicType::PE);
  ai.First();
  EXPECT_EQ(ai.Field("name").AsString(), "<select pesticide>");
  EXPECT_EQ(ai.Field("readonly").AsInteger(), 1);
  EXPECT_EQ(ai.RecordCount(), 5);
  dm.OpenAITable("AI");  // a second opening adds nothing
  EXPECT_EQ(ai.RecordCount(), 5);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(WorkbenchFixture, RestoreCopiesTheOriginalValuesAfterConfirmation) {
  wb::Database& db = dm->GetConnection(wb::kAIDb);
  db.Exec("UPDATE AI SET KOC = 1, AI_NAME = 'Renamed' WHERE ID = 2");
  wb::ItemQuery& ai = *dm->FirstSetQuery(TopicType::PE);
  ai.Requery();
  ASSERT_TRUE(ai.Locate("ID", 2));

  dialogs.answers.push_back(wb::DialogAnswer::Cancel);
  dm->RestoreAIValues(2);
  EXPECT_EQ(ai.Field("KOC").AsDouble(), 1.0);

  dialogs.answers.push_back(wb::DialogAnswer::Yes);
  dm->RestoreAIValues(2);
  EXPECT_EQ(ai.Field("KOC").AsDouble(), 100.0);
  EXPECT_EQ(ai.Field("name").AsString(), "Alphazin");
  EXPECT_EQ(dialogs.shown.back().text, "Ready!");

  // A pesticide added after the copy cannot be restored.
  db.Exec("INSERT INTO AI (ID, AI_NAME) VALUES (40, 'New one')");
  ai.Requery();
  ASSERT_TRUE(ai.Locate("ID", 40));
  dialogs.answers.push_back(wb::DialogAnswer::Yes);
  dm->RestoreAIValues(40);
  EXPECT_EQ(dialogs.shown.back().text.rfind("Oops!", 0), 0u);
  EXPECT_EQ(ai.Field("name").AsString(), "New one");
}

// A write-protected pesticide database is named at once: nothing is asked
// that could not be done, and nothing is reported as restored.
TEST(DataModule, RestoreInADatabaseThatCannotBeWrittenSaysSoWithoutAsking) {
  DbCopies dbs;
  const auto file = dbs.Path("ai");
  {
    wb::DialogLog dialogs;
    wb::DataModule dm(dialogs);
    wb::Manager manager(dm, dialogs);
    ASSERT_TRUE(manager.OpenDatabase(file, wb::kAIDb));  // makes AI_ORG
  }
  ::chmod(file.c_str(), 0444);
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  wb::Manager manager(dm, dialogs);
  ASSERT_TRUE(manager.OpenDatabase(file, wb::kAIDb));
  ASSERT_TRUE(dm.HasAIOrgTable());
  wb::ItemQuery& ai = *dm.FirstSetQuery(TopicType::PE);
  ASSERT_TRUE(ai.Locate("ID", 2));
  dialogs.shown.clear();
  dm.RestoreAIValues(2);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Warning);
  EXPECT_NE(dialogs.shown[0].text.find(file.string() + "\" cannot be written"), std::string::npos)
      << dialogs.shown[0].text;
  EXPECT_EQ(ai.GetState(), wb::ItemQuery::State::Browse);
}

// The pesticide database write-protected (chmod 444) while Restore's
// question is open: Yes restores nothing into the file, and says why as
// Restore says it before the question.
TEST(DataModule, RestoreIntoAFileProtectedWhileItsQuestionIsOpenWritesNothing) {
  DbCopies dbs;
  const auto file = dbs.Path("ai");
  struct ProtectingWhileAsked : wb::DialogLog {
    std::filesystem::path file;
    wb::DialogAnswer Show(DialogKind kind, const std::string& text, wb::DialogButtons buttons) override {
      if (buttons != wb::DialogButtons::Ok) ::chmod(file.c_str(), 0444);
      return DialogLog::Show(kind, text, buttons);
    }
  } dialogs;
  dialogs.file = file;
  wb::DataModule dm(dialogs);
  wb::Manager manager(dm, dialogs);
  ASSERT_TRUE(manager.OpenDatabase(file, wb::kAIDb));  // makes AI_ORG
  dm.GetConnection(wb::kAIDb).Exec("UPDATE AI SET KOC = 1 WHERE ID = 2");
  wb::ItemQuery& ai = *dm.FirstSetQuery(TopicType::PE);
  ai.Requery();
  ASSERT_TRUE(ai.Locate("ID", 2));
  dialogs.shown.clear();
  dialogs.answers = {wb::DialogAnswer::Yes};
  dm.RestoreAIValues(2);
  EXPECT_EQ(dialogs.Texts(),
            (std::vector<std::string>{
                "Are you sure you want to replace the current values by the original values for this pesticide?",
                wb::NotWritableText(file) + "\r\nValues cannot be restored."}));
  wb::Database stored;
  stored.Open(file, true);
  EXPECT_EQ(stored.Query("SELECT KOC FROM AI WHERE ID = 2").rows[0][0].AsDouble(), 1.0);
  EXPECT_EQ(ai.Field("KOC").AsDouble(), 1.0);
  EXPECT_EQ(ai.GetState(), wb::ItemQuery::State::Browse);
}

// A pesticide database write-protected at start follows its file: once the
// file may be written, Restore opens it again for writing and stores the
// original values; another file moved over its path is never written, and
// Restore says that the file was moved or replaced, without asking.
enum class AfterStart { MadeWritable, Replaced };
void PrintTo(AfterStart a, std::ostream* os) { *os << (a == AfterStart::MadeWritable ? "MadeWritable" : "Replaced"); }
class RestoreInAPesticideDatabaseWriteProtectedAtStart : public ::testing::TestWithParam<AfterStart> {};

TEST_P(RestoreInAPesticideDatabaseWriteProtectedAtStart, RestoresOnceItMayBeWrittenAndNeverIntoAReplacedFile) {
  DbCopies dbs;
  const auto file = dbs.Path("ai");
  {
    wb::DialogLog dialogs;
    wb::DataModule dm(dialogs);
    wb::Manager manager(dm, dialogs);
    ASSERT_TRUE(manager.OpenDatabase(file, wb::kAIDb));  // makes AI_ORG
    dm.GetConnection(wb::kAIDb).Exec("UPDATE AI SET KOC = 1 WHERE ID = 2");
  }
  const auto other = dbs.Dir() / "other.db";
  std::filesystem::copy_file(file, other);
  ::chmod(file.c_str(), 0444);
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  wb::Manager manager(dm, dialogs);
  ASSERT_TRUE(manager.OpenDatabase(file, wb::kAIDb));
  ASSERT_TRUE(dm.GetConnection(wb::kAIDb).IsReadOnly());
  wb::ItemQuery& ai = *dm.FirstSetQuery(TopicType::PE);
  ASSERT_TRUE(ai.Locate("ID", 2));
  dialogs.shown.clear();
  if (GetParam() == AfterStart::MadeWritable) {
    ::chmod(file.c_str(), 0644);
    dialogs.answers = {wb::DialogAnswer::Yes};
  } else {
    std::filesystem::rename(other, file);  // mv other.db ai.db
  }
  dm.RestoreAIValues(2);
  wb::Database stored;
  stored.Open(file, true);
  const double koc = stored.Query("SELECT KOC FROM AI WHERE ID = 2").rows[0][0].AsDouble();
  if (GetParam() == AfterStart::MadeWritable) {
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{
                                   "Are you sure you want to replace the current values by the original values for "
                                   "this pesticide?",
                                   "Ready!"}));
    EXPECT_EQ(koc, 100.0);
    EXPECT_FALSE(dm.GetConnection(wb::kAIDb).IsReadOnly());
  } else {
    EXPECT_EQ(dialogs.Texts(),
              std::vector<std::string>{wb::ReplacedText(file) + "\r\nValues cannot be restored."});
    EXPECT_EQ(koc, 1.0);
    EXPECT_EQ(ai.Field("KOC").AsDouble(), 1.0);
    EXPECT_TRUE(dm.GetConnection(wb::kAIDb).IsReadOnly());
  }
}

INSTANTIATE_TEST_SUITE_P(Replaced, RestoreInAPesticideDatabaseWriteProtectedAtStart,
                         ::testing::Values(AfterStart::MadeWritable, AfterStart::Replaced),
                         [](const auto& i) {
                           return std::string(i.param == AfterStart::MadeWritable ? "MadeWritable"
                                                                                  : "ReplacedByAnotherFile");
                         });

// A pesticide database opened for reading only, whose untouched copy cannot
// be made once its file may be written (a view holds the copy's name): the
// copy's failure is said, and the database stays for reading only, so that
// nothing changes its table without the copy.
TEST(DataModule, APesticideDatabaseWhoseCopyFailsStaysForReadingOnly) {
  DbCopies dbs;
  const auto file = dbs.Path("ai");
  {
    wb::Database db;
    db.Open(file, false);
    db.Exec("CREATE VIEW AI_ORG AS SELECT * FROM AI");
  }
  ::chmod(file.c_str(), 0444);
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  ASSERT_TRUE(dm.Connect(wb::kAIDb, file));
  wb::Database& ai = dm.GetConnection(wb::kAIDb);
  ASSERT_TRUE(ai.IsReadOnly());
  ASSERT_FALSE(dm.HasAIOrgTable());
  dialogs.shown.clear();
  ::chmod(file.c_str(), 0644);
  EXPECT_FALSE(dm.OpenForWriting(ai));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text.rfind("Error updating database due to:\r\n", 0), 0u) << dialogs.shown[0].text;
  EXPECT_TRUE(ai.IsReadOnly());
  EXPECT_THROW(ai.Exec("UPDATE AI SET KOC = 1 WHERE ID = 2"), wb::DatabaseNotWritable);
  wb::Database stored;
  stored.Open(file, true);
  EXPECT_EQ(stored.Query("SELECT KOC FROM AI WHERE ID = 2").rows[0][0].AsDouble(), 100.0);
}

TEST(DataModule, MonitoringQueryAggregatesApplicationsPerPlotAndPesticide) {
  DbCopies dbs;
  wb::DialogLog dialogs;
  wb::DataModule dm(dialogs);
  ASSERT_TRUE(dm.Connect(wb::kMonitoringDb, dbs.Path("monitoring")));
  EXPECT_TRUE(dm.GetConnection(wb::kMonitoringDb).IsReadOnly());
  EXPECT_TRUE(dm.HasFlowPesticideTable());
  dm.OpenKelvoQuery();
  wb::ItemQuery& q = dm.BatchSourceQuery();
  ASSERT_TRUE(q.Locate("farm", "F-001"));
  // Three times 0.1 kg on 0.5 ha, 14 days apart.
  EXPECT_NEAR(q.Field("MSTACKED").AsDouble(), 0.6, 1e-12);
  EXPECT_NEAR(q.Field("M").AsDouble(), 0.2, 1e-12);
  EXPECT_EQ(q.Field("N").AsInteger(), 3);
  EXPECT_NEAR(q.Field("DT").AsDouble(), 14.0, 1e-9);
  ASSERT_TRUE(q.Locate("farm", "F-002"));
  EXPECT_EQ(q.Field("N").AsInteger(), 1);
  EXPECT_TRUE(q.Field("DT").IsNull());
}

TEST_F(WorkbenchFixture, DatasourcesOfTheItemTypes) {
  EXPECT_EQ(dm->GetDatasource(TopicType::None), nullptr);
  EXPECT_EQ(dm->GetDatasource(TopicType::AQ), dm->FirstSetQuery(TopicType::AQ));
  EXPECT_THROW(dm->GetDatasource(TopicType::CR), wb::WorkbenchError);
  EXPECT_EQ(dm->SecondSetQuery(TopicType::CR), nullptr);
  for (int t = 3; t <= 14; ++t)
    EXPECT_TRUE(dm->FirstSetQuery(static_cast<TopicType>(t))->Active()) << t;
  EXPECT_TRUE(dm->PraQuery().Active());
}

}  // namespace
