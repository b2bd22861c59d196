// The batch page on the shipped databases: the warning list of spreadsheet
// sources as a table of cases, empty and unreadable sources, a note far to
// the right, the monitoring database as a source (and one lacking columns),
// the grid's filter, a run of three cases against three single calculations
// with its exported workbook read back, a crop that cannot take the
// scheme's method, cases that never take a stored chain run's results for
// other inputs and say so, and the source the settings name read when the
// whole window starts.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/workbench/chain_deployment.h"
#include "tests/window/main_window_fixture.h"
#include "tests/window/project_fixture.h"
#include "workbench/data/database.h"
#include "workbench/data/lookups.h"
#include "workbench/domain/number_text.h"
#include "workbench/domain/project_selection.h"
#include "workbench/ui/base/settings.h"
#include "workbench/ui/batch/batch_page.h"
#include "workbench/ui/inputs/selection_page.h"
#include "workbench/ui/shell/window_pages.h"
#include "workbench/workbook/workbook_reader.h"
#include "workbench/workbook/workbook_writer.h"

namespace {

namespace fs = std::filesystem;
using wb::TopicType;
using wb::ui::BatchPage;

using Cells = std::map<std::string, std::string>;

const std::vector<std::string> kColumns = {"LOCATION", "FARM", "PLOT", "CROP",  "pesticide_id", "pesticide",
                                           "AR",       "N",    "I",    "DRIFT", "DRIFTDITCH"};

// A valid row: Alphazin (id 2) three times 0.5 kg/ha on potatoes, 14 days
// apart, no drift values of its own.
Cells ValidRow() {
  return {{"LOCATION", "Valle Alto"}, {"FARM", "F-001"}, {"PLOT", "P1"}, {"CROP", "Potatoes"},
          {"pesticide_id", "2"},      {"pesticide", "Alphazin"}, {"AR", "0.5"}, {"N", "3"},
          {"I", "14"},                {"DRIFT", "-1"},     {"DRIFTDITCH", "-1"}};
}

// Writes the sheet ApplicationScenarios: the columns in the first row, each
// row's cells below (a number text as a number; an empty text no cell).
void WriteBatchSheet(const fs::path& file, const std::vector<std::string>& columns, const std::vector<Cells>& rows,
                     const char* sheetName = wb::ui::kBatchSheetName) {
  wb::ui::WorkbookWriter w(file);
  wb::ui::WorkbookSheet& s = w.AddSheet(sheetName);
  for (std::size_t c = 0; c < columns.size(); ++c) s.SetText(0, static_cast<int>(c), columns[c]);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < columns.size(); ++c) {
      auto it = rows[r].find(columns[c]);
      if (it != rows[r].end() && !it->second.empty()) s.SetValue(static_cast<int>(r + 1), static_cast<int>(c), it->second);
    }
  w.Close();
}

const std::vector<std::string> kHeading = {
    "* THE FOLLOWING PROBLEMS WERE FOUND IN THE APPLICATION SCENARIO BATCH FILE *",
    " The data can still be used but might lead to unreliable results", std::string(76, '-')};

class BatchFixture : public wintest::ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    fs::create_directories(dbs.Dir() / "program");
    fs::create_directories(dbs.Dir() / "config");
    settings = std::make_unique<wb::ui::Settings>(wb::ui::Q((dbs.Dir() / "program").string()),
                                                  wb::ui::Q((dbs.Dir() / "config").string()));
    page = new BatchPage(*manager, *settings, Services(), &host);
    page->SetBlocked({&rest});
    page->BindQueries();
    host.resize(1000, 700);
    host.show();
  }
  void TearDown() override { page->Wait(); }

  fs::path Sheet(const std::vector<std::string>& columns, const std::vector<Cells>& rows, const char* name = "batch") {
    const fs::path f = dbs.Dir() / (std::string(name) + ".xlsx");
    WriteBatchSheet(f, columns, rows);
    return f;
  }
  bool Read(const fs::path& f) { return page->ReadExcelApplicationScenario(wb::ui::Q(f.string())); }
  std::vector<std::string> Warnings() const {
    std::vector<std::string> lines;
    for (const QString& l : page->Warnings()) lines.push_back(l.toStdString());
    return lines;
  }
  template <class T = QWidget>
  T* Find(const char* name) const {
    return page->findChild<T*>(name);
  }
  wb::ui::LookupCombo* Box(const char* name) const { return Find<wb::ui::LookupCombo>(name); }
  // The application scheme "Three sprays of 0.5 kg/ha" and scenario 1 of
  // every goal, as the example project has them.
  void SelectExampleScenarios() {
    Box("lkpAP2")->SelectId(2);
    for (const char* b : {"lkpAQ2", "lkpTE2", "lkpGW2", "lkpBE2", "lkpNT2", "lkpBIRD2", "lkpNTTP2", "lkpSW2",
                          "lkpOI2", "lkpWIO2", "lkpDI2"})
      Box(b)->SelectId(1);
  }
  // Runs the batch; the export goes to `exportFile` (empty: cancelled).
  void RunBatch(const fs::path& exportFile) {
    QSignalSpy done(page, &BatchPage::batchDone);
    ui.files.answers.push_back(wb::ui::Q(exportFile.string()));
    if (!exportFile.empty()) ui.dialogs.answers.push_back(wb::DialogAnswer::No);
    QTest::mouseClick(Find("btnExportToExcel"), Qt::LeftButton);
    ASSERT_TRUE(done.count() > 0 || done.wait(120000));
  }
  // What the page shows as each case of a run starts (counts of cases).
  struct RunState {
    int cases = 0, running = 0, restDisabled = 0, dialogShown = 0, waitCaption = 0;
  };
  // Records into the returned state, which must outlive the run.
  RunState& WatchRun() {
    watched = {};
    QObject::connect(Find<QProgressBar>("pbBatch"), &QProgressBar::valueChanged, page, [this](int v) {
      if (v <= 0 || !Find<QLabel>("lblBatchProgress")->text().startsWith("case ")) return;
      ++watched.cases;
      watched.running += page->Running();
      watched.restDisabled += !rest.isEnabled();
      auto* dialog = host.window()->findChild<QProgressDialog*>("dlgBatchProgress");
      watched.dialogShown += dialog && dialog->isVisible();
      watched.waitCaption += Find<QPushButton>("btnExportToExcel")->text() == "..wait..";
    });
    return watched;
  }
  RunState watched;
  // The example project with the case's application values, calculated
  // alone: the reference of a batch case.
  std::unique_ptr<wb::Project> SingleCalculation(double ar, double n, double i) {
    auto p = std::make_unique<wb::Project>(manager->GetService()->Variables(), manager->Services());
    EXPECT_TRUE(wb::LoadProjectSelection(*p, *dm, 1, wb::QuerySet::Second));
    p->SetScope(wb::LookupCropRecord(*dm, p->ItemId(TopicType::CR)).assessment_scope);
    p->Application().SetValue("AR", ar);
    p->Application().SetValue("N", n);
    p->Application().SetValue("I", i);
    p->Calculate(false);
    return p;
  }

  QWidget host;
  QWidget rest;
  std::unique_ptr<wb::ui::Settings> settings;
  BatchPage* page = nullptr;
};

// ---------------------------------------------------------------------------
// The warning list of a spreadsheet source

struct ValidationCase {
  const char* name;
  std::vector<std::string> dropped;  // columns the sheet lacks
  std::vector<Cells> changes;          // per row, cells that differ from a valid row
  std::vector<std::string> problems;  // the list after its three heading lines; none: no warnings
};

const ValidationCase kValidationCases[] = {
    {"ValidRowsGiveNoWarnings", {}, {{}, {{"N", "1"}, {"I", "0"}}}, {}},
    {"MissingDriftColumnListedAndNoRowExamined",
     {"DRIFT"},
     {{{"N", "1"}, {"I", "7"}}},
     {"Field \"DRIFT\" missing in input file"}},
    {"MissingColumnsInTheirOrder",
     {"I", "AR", "LOCATION"},
     {{}},
     {"Field \"LOCATION\" missing in input file", "Field \"AR\" missing in input file",
      "Field \"I\" missing in input file"}},
    {"OneApplicationWithInterval", {}, {{{"N", "1"}, {"I", "7"}}}, {"Row 2 (record 1):", " - N = 1: dT has to be zero!"}},
    {"SeveralApplicationsWithoutInterval",
     {},
     {{{"N", "3"}, {"I", "0.4"}}},
     {"Row 2 (record 1):", " - N > 0: dT can not be zero!"}},
    {"RateBelowItsBound", {}, {{{"AR", "-0.1"}}}, {"Row 2 (record 1):", " - M: value outside valid range: 0.0001 - 99.999"}},
    {"RateOfNothing", {}, {{{"AR", "0"}}}, {"Row 2 (record 1):", " - M: value outside valid range: 0.0001 - 99.999"}},
    {"CountAboveItsBound", {}, {{{"N", "21"}}}, {"Row 2 (record 1):", " - N: value outside valid range: 1 - 20"}},
    {"IntervalAboveItsBound",
     {},
     {{{"I", "365.5"}}},
     {"Row 2 (record 1):", " - Dt: value outside valid range: 0 - 365"}},
    {"ValuesOnTheirBoundsPass", {}, {{{"N", "20"}, {"I", "365"}, {"AR", "0.0001"}, {"DRIFT", "100"}}}, {}},
    {"MissingRateAndCount",
     {},
     {{{"AR", ""}, {"N", ""}}},
     {"Row 2 (record 1):", " - M: missing or not an integer", " - N: missing or not an integer"}},
    {"PesticideIdThatIsNoNumber",
     {},
     {{{"pesticide_id", "two"}}},
     {"Row 2 (record 1):", " - Pesticide id: missing or not an integer"}},
    {"PesticideIdZero", {}, {{{"pesticide_id", "0.4"}}}, {"Row 2 (record 1):", " - Pesticide id: zero"}},
    {"PesticideIdBeyondAnyRow",
     {},
     {{{"pesticide_id", "1E+20"}}},
     {"Row 2 (record 1):", " - Pesticide id: invalid (does not exist in AI database)."}},
    {"PesticideIdTakenToTheNearestInteger", {}, {{{"pesticide_id", "2.4"}}}, {}},
    {"IntervalOfAHalfDayIsZero",
     {},
     {{{"N", "2"}, {"I", "0.5"}}},
     {"Row 2 (record 1):", " - N > 0: dT can not be zero!"}},
    {"PesticideIdNotInTheDatabase",
     {},
     {{{"pesticide_id", "99"}}},
     {"Row 2 (record 1):", " - Pesticide id: invalid (does not exist in AI database)."}},
    {"PesticideNameDiffersOnlyInCaseAndBlanks", {}, {{{"pesticide", "  aLPHAZIN "}}}, {}},
    {"PesticideNameOfAnother",
     {},
     {{{"pesticide", "Betamethrin"}}},
     {"Row 2 (record 1):",
      " - Pesticide name: Name as in input (\"Betamethrin\") does not match name as in AI db (\"Alphazin\")."}},
    {"DriftValuesAboveTheirBounds",
     {},
     {{{"DRIFT", "150"}, {"DRIFTDITCH", "100.5"}}},
     {"Row 2 (record 1):", " - Drift: value outside valid range: 0 - 100",
      " - DriftDitch: value outside valid range: 0 - 100"}},
    {"FractionalCountWithoutInterval",
     {},
     {{{"N", "1.4"}, {"I", "0"}}},
     {"Row 2 (record 1):", " - N > 0: dT can not be zero!"}},
    {"DriftZeroIsAValue", {}, {{{"DRIFT", "0"}, {"DRIFTDITCH", "0"}}}, {}},
    {"DriftAndIntervalThatAreNoNumbers",
     {},
     {{{"DRIFT", "abc"}, {"I", "two weeks"}, {"N", "1"}}},
     {"Row 2 (record 1):", " - Dt: not a number (\"two weeks\")", " - Drift: not a number (\"abc\")"}},
    {"UnknownCropName",
     {},
     {{{"CROP", "Bananas"}}},
     {"Row 2 (record 1):", " - Crop: \"Bananas\" is not a crop of the MORVEL database"}},
    {"ProblemsOfLaterRowsUnderTheirOwnHeading",
     {},
     {{}, {{"pesticide_id", "99"}, {"AR", "-1"}, {"N", "1"}, {"I", "7"}}, {}, {{"N", "0"}}},
     {"Row 3 (record 2):", " - Pesticide id: invalid (does not exist in AI database).",
      " - M: value outside valid range: 0.0001 - 99.999", " - N = 1: dT has to be zero!", "Row 5 (record 4):",
      " - N: value outside valid range: 1 - 20"}},
};

void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class BatchValidation : public BatchFixture, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(BatchValidation, WarningList) {
  const ValidationCase& c = GetParam();
  std::vector<std::string> columns;
  for (const std::string& col : kColumns)
    if (std::find(c.dropped.begin(), c.dropped.end(), col) == c.dropped.end()) columns.push_back(col);
  std::vector<Cells> rows;
  for (const Cells& change : c.changes) {
    Cells r = ValidRow();
    for (const auto& [k, v] : change) r[k] = v;
    rows.push_back(r);
  }
  ASSERT_TRUE(Read(Sheet(columns, rows)));
  EXPECT_TRUE(ui.dialogs.shown.empty()) << ui.dialogs.shown.front().text;
  std::vector<std::string> expected;
  if (!c.problems.empty()) {
    expected = kHeading;
    expected.insert(expected.end(), c.problems.begin(), c.problems.end());
  }
  EXPECT_EQ(Warnings(), expected);
  // Problems never stop the use of the source; a list shows its page.
  EXPECT_EQ(page->Source().RowCount(), static_cast<int>(rows.size()));
  EXPECT_EQ(Find<QLabel>("lblBatchCaseCount1")->text(),
            QString("  no. scenario(s) selected : %1").arg(rows.size()));
  if (!expected.empty()) {
    EXPECT_EQ(Find<QTabWidget>("pcASB")->currentWidget(), Find("mmWarnings"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchValidation, ::testing::ValuesIn(kValidationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchFixture, EmptyOrUnreadableSheetIsReportedAndLeavesNoRows) {
  ASSERT_TRUE(Read(Sheet(kColumns, {})));
  EXPECT_TRUE(ui.dialogs.Saw("The selected Application Scenario Batch file does not contain any records.\r\n"
                             "Select another file."));
  EXPECT_EQ(page->Source().RowCount(), 0);
  EXPECT_TRUE(page->Warnings().isEmpty());
  ui.dialogs.shown.clear();

  // A workbook without the sheet, and a file that is no workbook: each named.
  const fs::path other = dbs.Dir() / "other.xlsx";
  WriteBatchSheet(other, kColumns, {ValidRow()}, "Sheet1");
  EXPECT_FALSE(Read(other));
  ASSERT_EQ(ui.dialogs.shown.size(), 1u);
  EXPECT_NE(ui.dialogs.shown[0].text.find("other.xlsx"), std::string::npos);
  EXPECT_NE(ui.dialogs.shown[0].text.find("ApplicationScenarios"), std::string::npos);
  const fs::path text = dbs.Dir() / "text.xlsx";
  std::ofstream(text) << "LOCATION;FARM\n";
  EXPECT_FALSE(Read(text));
  ASSERT_EQ(ui.dialogs.shown.size(), 2u);
  EXPECT_NE(ui.dialogs.shown[1].text.find("text.xlsx"), std::string::npos);
  EXPECT_EQ(page->Source().RowCount(), 0);
  // The settings remember the file chosen last all the same.
  EXPECT_EQ(settings->ExcelName_ASB.toStdString(), text.string());
}

TEST_F(BatchFixture, SourceChoiceFollowsTheTypeOfSource) {
  ui.files.answers.clear();
  auto* action = Find<QAction>("actSelectApplicationScenarioDataSource");
  ASSERT_NE(action, nullptr);
  action->trigger();
  EXPECT_TRUE(ui.dialogs.Saw("Select the type of source (MS Excel or MS Access) first!"));
  EXPECT_TRUE(ui.files.captions.empty());

  const fs::path f = Sheet(kColumns, {ValidRow()});
  QTest::mouseClick(Find("rbASBExcel"), Qt::LeftButton);
  EXPECT_EQ(settings->ApplicationScenarioBatchFileType, 0);
  ui.files.answers.push_back(wb::ui::Q(f.string()));
  QTest::mouseClick(Find("btnDatabaseKelvo"), Qt::LeftButton);
  ASSERT_EQ(ui.files.captions.size(), 1u);
  EXPECT_EQ(ui.files.captions[0], "Select Application Scenario MS Excel Sheet");
  EXPECT_EQ(page->Source().RowCount(), 1);
  EXPECT_EQ(Find<QLineEdit>("edtASBFileName")->text().toStdString(), f.string());
  // Another type clears the file's name; a cancelled dialog changes nothing.
  QTest::mouseClick(Find("rbASBKelvo"), Qt::LeftButton);
  EXPECT_EQ(settings->ApplicationScenarioBatchFileType, 1);
  EXPECT_TRUE(Find<QLineEdit>("edtASBFileName")->text().isEmpty());
  ui.files.answers.push_back({});
  action->trigger();
  EXPECT_EQ(ui.files.captions.back(), "Select Kelvo Result database");
  EXPECT_EQ(page->Source().RowCount(), 1);
}

// The monitoring database: its query's rate M and interval DT take the
// places of AR and I, no drift columns are asked for, and opening it builds
// the manager's projects anew.
TEST_F(BatchFixture, MonitoringDatabaseIsValidatedOnTheFieldsOfItsQuery) {
  {
    wb::Database db;
    db.Open(dbs.Path("monitoring"), false);
    // One application (no interval) of a pesticide the database lacks on a
    // crop it does not know.
    db.Exec("INSERT INTO FLOW_PESTICIDE_AI (AEID, LOC3NAME, AECODE, LA, CROP1, AIID, AINAME, AREAM2, AIQUANT, DATE) "
            "VALUES (7, 'Llano Bajo', 'F-020', 'P9', 'Bananas', 77, 'Omegafos', 10000, 1.5, '2013-03-01')");
    db.Close();
  }
  // A rebuilt project may reuse the freed one's address: mark the old one.
  manager->PRA()->Plot = "built before the monitoring database";
  ASSERT_TRUE(page->OpenMonitoringSource(wb::ui::Q(dbs.Path("monitoring").string())));
  EXPECT_NE(manager->PRA()->Plot, "built before the monitoring database");
  EXPECT_EQ(manager->KelvoPath, dbs.Path("monitoring").string());
  const wb::ui::BatchSource& s = page->Source();
  ASSERT_EQ(s.RowCount(), 4);
  // Betamethrin: 0.3 kg on half a hectare in three applications 14 days apart.
  int beta = -1;
  for (int r = 0; r < s.RowCount(); ++r)
    if (s.Text(r, "pesticide") == "Betamethrin") beta = r;
  ASSERT_GE(beta, 0);
  EXPECT_NEAR(*s.Number(beta, "M"), 0.2, 1e-12);
  EXPECT_EQ(*s.Number(beta, "N"), 3);
  EXPECT_NEAR(*s.Number(beta, "DT"), 14, 1e-9);
  const wb::ui::BatchCase c = wb::ui::CopyBatchRow(s, beta);
  EXPECT_NEAR(*c.M, 0.2, 1e-12);
  EXPECT_NEAR(*c.DT, 14, 1e-9);
  EXPECT_FALSE(c.DRIFT.has_value());

  int omega = -1;
  for (int r = 0; r < s.RowCount(); ++r)
    if (s.Text(r, "pesticide") == "Omegafos") omega = r;
  std::vector<std::string> expected = kHeading;
  expected.push_back("Record " + std::to_string(omega + 1) + ":");
  expected.push_back(" - Pesticide id: invalid (does not exist in AI database).");
  expected.push_back(" - Crop: \"Bananas\" is not a crop of the MORVEL database");
  EXPECT_EQ(Warnings(), expected);
}

// A monitoring database whose table lacks columns the query reads: the
// message names them, and the path is not remembered as the source.
TEST_F(BatchFixture, MonitoringDatabaseLackingColumnsIsNamedAndNotRemembered) {
  const fs::path f = dbs.Dir() / "partial.db";
  {
    wb::Database db;
    db.Open(f, false, true);
    db.Exec("CREATE TABLE FLOW_PESTICIDE_AI (AEID INTEGER, LOC3NAME TEXT, AECODE TEXT, LA TEXT, CROP1 TEXT, "
            "AIID INTEGER, AINAME TEXT, AIQUANT REAL)");
    db.Close();
  }
  EXPECT_FALSE(page->OpenMonitoringSource(wb::ui::Q(f.string())));
  ASSERT_EQ(ui.dialogs.shown.size(), 1u);
  EXPECT_EQ(ui.dialogs.shown[0].text, "The Kelvo result database \"" + f.string() +
                                          "\" lacks the columns AREAM2, DATE of its table FLOW_PESTICIDE_AI.");
  EXPECT_TRUE(manager->KelvoPath.empty());
  EXPECT_TRUE(Find<QLineEdit>("edtASBFileName")->text().isEmpty());
  ui.dialogs.shown.clear();

  // A database without the table says so; the shipped one is remembered.
  EXPECT_FALSE(page->OpenMonitoringSource(wb::ui::Q(dbs.Path("main").string())));
  ASSERT_EQ(ui.dialogs.shown.size(), 1u);
  EXPECT_EQ(ui.dialogs.shown[0].text,
            "\"" + dbs.Path("main").string() + "\" is not a Kelvo result database (it has no table FLOW_PESTICIDE_AI).");
  ASSERT_TRUE(page->OpenMonitoringSource(wb::ui::Q(dbs.Path("monitoring").string())));
  EXPECT_EQ(manager->KelvoPath, dbs.Path("monitoring").string());
}

// The grid's filter decides the rows of a run and is written with it.
TEST_F(BatchFixture, FilterChoosesTheRowsOfTheRun) {
  Cells maize = ValidRow();
  maize["CROP"] = "Maize";
  Cells larger = ValidRow();
  larger["AR"] = "0.75";
  ASSERT_TRUE(Read(Sheet(kColumns, {ValidRow(), maize, larger})));
  page->SetColumnFilter("CROP", "pot");
  EXPECT_EQ(page->VisibleRows(), (std::vector<int>{0, 2}));
  EXPECT_EQ(Find<QLabel>("lblBatchCaseCount1")->text(), "  no. scenario(s) selected : 2");
  EXPECT_EQ(page->FilterText(), "[Crop] LIKE '%pot%'");
  const std::vector<std::string> meta = page->MetaLines();
  ASSERT_EQ(meta.size(), 6u);
  EXPECT_EQ(meta[4], "filter : [Crop] LIKE '%pot%'");

  // Sorted, the run takes the rows in the grid's order.
  Find<QTableView>("cxgrdBatch")->sortByColumn(page->Source().Column("FARM"), Qt::DescendingOrder);
  EXPECT_EQ(page->VisibleRows(), (std::vector<int>{0, 2}));
  Find<QTableView>("cxgrdBatch")->sortByColumn(page->Source().Column("AR"), Qt::DescendingOrder);
  EXPECT_EQ(page->VisibleRows(), (std::vector<int>{2, 0}));

  page->SetColumnFilter("CROP", "rice");
  EXPECT_TRUE(page->VisibleRows().empty());
  QTest::mouseClick(Find("btnExportToExcel"), Qt::LeftButton);
  EXPECT_TRUE(ui.dialogs.Saw("No Application Scenarios are selected. Select these first"));
  EXPECT_FALSE(page->Running());
  EXPECT_EQ(Find<QPushButton>("btnExportToExcel")->text(), "Process batch");
  EXPECT_TRUE(manager->BatchPRAs.empty());
}

// Three cases of one sheet give what three single calculations of the same
// inputs give; the export holds them side by side with the meta data.
TEST_F(BatchFixture, ThreeCasesEqualThreeSingleCalculationsAndAreExported) {
  const double rates[] = {0.5, 1.0, 2.0};
  std::vector<Cells> rows;
  for (double ar : rates) {
    Cells r = ValidRow();
    r["AR"] = wb::FormatFloatGeneral(ar, 15, 0);
    r["PLOT"] = "P" + wb::FormatFloatGeneral(ar * 10, 15, 0);
    rows.push_back(r);
  }
  ASSERT_TRUE(Read(Sheet(kColumns, rows)));
  ASSERT_TRUE(page->Warnings().isEmpty());
  SelectExampleScenarios();

  const fs::path out = dbs.Dir() / "out" / "batch_result.xlsx";
  fs::create_directories(out.parent_path());
  QSignalSpy done(page, &BatchPage::batchDone);
  ui.files.answers.push_back(wb::ui::Q(out.string()));
  ui.dialogs.answers.push_back(wb::DialogAnswer::Yes);
  // While a case runs the rest stays disabled behind the progress dialog:
  // looked at as each case starts (the progress bar moves to it).
  const RunState& seen = WatchRun();
  QTest::mouseClick(Find("btnExportToExcel"), Qt::LeftButton);
  ASSERT_TRUE(done.count() > 0 || done.wait(120000));
  EXPECT_EQ(seen.cases, 3);
  EXPECT_EQ(seen.running, 3);
  EXPECT_EQ(seen.restDisabled, 3);
  EXPECT_EQ(seen.dialogShown, 3);
  EXPECT_EQ(seen.waitCaption, 3);
  EXPECT_TRUE(rest.isEnabled());
  EXPECT_EQ(Find<QPushButton>("btnExportToExcel")->text(), "Process batch");
  EXPECT_TRUE(Find<QLabel>("lblBatchProgress")->text().isEmpty());
  EXPECT_TRUE(ui.dialogs.Saw("Ready exporting!\n\rOpen file?"));
  ASSERT_EQ(ui.opener.opened.size(), 1u);
  EXPECT_EQ(ui.opener.opened[0].toLocalFile().toStdString(), out.string());

  ASSERT_EQ(manager->BatchPRAs.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("case " + std::to_string(k + 1));
    wb::Project& batch = *manager->BatchPRAs[k];
    auto single = SingleCalculation(rates[k], 3, 14);
    EXPECT_EQ(batch.Application().GetValue("AR"), rates[k]);
    EXPECT_EQ(batch.Crop().Name, "Potatoes");
    EXPECT_EQ(batch.Scope, single->Scope);
    for (const auto& a : single->Assessments()) {
      wb::Assessment& b = *batch.GetAssessment(a->Type());
      SCOPED_TRACE(wb::AssessmentType2Abbrev(a->Type()));
      EXPECT_EQ(b.LastResult.RiskClass1, a->LastResult.RiskClass1);
      EXPECT_EQ(b.LastResult.RiskClass2, a->LastResult.RiskClass2);
      ASSERT_EQ(b.Scenario().Count(), a->Scenario().Count());
      for (int i = 0; i < a->Scenario().Count(); ++i)
        EXPECT_EQ(b.Scenario().Value(i).Value(), a->Scenario().Value(i).Value()) << a->Scenario().Value(i).Var().Name;
    }
  }
  // The cases differ: the rate reaches the terrestrial exposure.
  wb::Topic& te1 = manager->BatchPRAs[0]->GetAssessment(TopicType::TE)->Scenario();
  wb::Topic& te3 = manager->BatchPRAs[2]->GetAssessment(TopicType::TE)->Scenario();
  bool differs = false;
  for (int i = 0; i < te1.Count(); ++i)
    differs |= te1.Value(i).Var().VarType == wb::VariableType::OUTPUT && te1.Value(i).Value() != wb::kMissing &&
               te1.Value(i).Value() != te3.Value(i).Value();
  EXPECT_TRUE(differs);

  // The workbook read back.
  const wb::ui::WorkbookData book = wb::ui::ReadWorkbook(out);
  const wb::ui::WorkbookSheetData* cases = book.Find("batch 1, case 1 - 3");
  ASSERT_NE(cases, nullptr);
  EXPECT_EQ(cases->Text(0, 1), "case 1");
  EXPECT_EQ(cases->Text(0, 3), "case 3");
  EXPECT_EQ(cases->Text(1, 2), "Application Scenario - batch");
  EXPECT_EQ(cases->Text(2, 2), "Application Scenario - batch");
  EXPECT_EQ(cases->Text(3, 2), "(2) Alphazin");
  EXPECT_EQ(cases->Text(4, 2), Box("lkpAQ2")->currentText().toStdString());
  EXPECT_EQ(cases->Text(10, 1), "Valle Alto");
  EXPECT_EQ(cases->Text(11, 1), "F-001");
  EXPECT_EQ(cases->Text(12, 1), "P5");
  EXPECT_EQ(cases->Text(12, 3), "P20");
  EXPECT_EQ(cases->Text(13, 1), "Potatoes");
  // Every application-rate row holds each case's own rate.
  int arRows = 0;
  const std::string arLabel = manager->GetService()->Variables().FindByName("AR")->Label;
  for (int r = 15; r < cases->RowCount(); ++r) {
    if (cases->Text(r, 0) != arLabel) continue;
    ++arRows;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(std::stod(cases->Text(r, k + 1)), rates[k]);
  }
  EXPECT_GT(arRows, 0);
  const wb::ui::WorkbookSheetData* meta = book.Find("meta data");
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->Text(0, 0), "Settings");
  EXPECT_EQ(meta->Text(1, 0), "MORVEL Db : " + dbs.Path("main").string());
  EXPECT_EQ(meta->Text(2, 0), "AI db : " + dbs.Path("ai").string());
  EXPECT_EQ(meta->Text(3, 0), "Application Scenario Batch file : " + (dbs.Dir() / "batch.xlsx").string());
  EXPECT_EQ(meta->Text(4, 0), "filter : ");
  EXPECT_EQ(meta->Text(5, 0).rfind("Date : ", 0), 0u);

  // A cancelled export writes nothing and keeps the cases; the next run
  // replaces them.
  const auto first = manager->BatchPRAs[0].get();
  RunBatch({});
  EXPECT_EQ(manager->BatchPRAs.size(), 3u);
  EXPECT_NE(manager->BatchPRAs[0].get(), first);
}

// A case of the sheet that leaves a value out keeps the scheme's; an empty
// scenario box loads no scenario.
TEST_F(BatchFixture, ValuesNotGivenKeepTheSchemesAndEmptyBoxesLoadNothing) {
  Cells r = ValidRow();
  r["DRIFT"] = "-1";
  r["DRIFTDITCH"] = "2.5";
  ASSERT_TRUE(Read(Sheet(kColumns, {r})));
  Box("lkpAP2")->SelectId(2);
  Box("lkpTE2")->SelectId(1);
  RunBatch({});
  ASSERT_EQ(manager->BatchPRAs.size(), 1u);
  wb::Project& p = *manager->BatchPRAs[0];
  wb::Project scheme(manager->GetService()->Variables(), manager->Services());
  ASSERT_TRUE(scheme.Application().LoadById(2));
  EXPECT_EQ(p.Application().GetValue("DRIFT"), scheme.Application().GetValue("DRIFT"));
  EXPECT_EQ(p.Application().GetValue("DRIFTDITCH"), 2.5);
  EXPECT_EQ(p.ItemId(TopicType::TE), 1);
  EXPECT_EQ(p.ItemId(TopicType::AQ), 0);
  EXPECT_TRUE(p.ItemNames[static_cast<std::size_t>(wb::Project::ItemNameIndex(TopicType::AQ))].empty());
  EXPECT_EQ(p.GetAssessment(TopicType::AQ)->Scenario().ItemID, 0);
}

// A drift of 0 is a value and goes to the case; a text is none.
TEST_F(BatchFixture, DriftZeroIsCopiedAsZeroAndATextIsNotCopied) {
  Cells r = ValidRow();
  r["DRIFT"] = "0";
  r["DRIFTDITCH"] = "abc";
  ASSERT_TRUE(Read(Sheet(kColumns, {r})));
  const wb::ui::BatchCase c = wb::ui::CopyBatchRow(page->Source(), 0);
  ASSERT_TRUE(c.DRIFT.has_value());
  EXPECT_EQ(*c.DRIFT, 0.0);
  EXPECT_FALSE(c.DRIFTDITCH.has_value());
  EXPECT_EQ(c.heading, "Row 2 (record 1):");
}

// A note far to the right (XFD1, the sheet's last column) adds one column
// to the source, not the thousands of empty ones before it.
TEST_F(BatchFixture, NoteInTheLastColumnAddsOneColumn) {
  const fs::path f = dbs.Dir() / "note.xlsx";
  {
    wb::ui::WorkbookWriter w(f);
    wb::ui::WorkbookSheet& s = w.AddSheet(wb::ui::kBatchSheetName);
    for (std::size_t c = 0; c < kColumns.size(); ++c) s.SetText(0, static_cast<int>(c), kColumns[c]);
    for (int r = 1; r <= 20; ++r)
      for (std::size_t c = 0; c < kColumns.size(); ++c) s.SetValue(r, static_cast<int>(c), ValidRow()[kColumns[c]]);
    s.SetText(0, 16383, "note: checked by the field office");
    w.Close();
  }
  ASSERT_TRUE(Read(f));
  const wb::ui::BatchSource& src = page->Source();
  ASSERT_EQ(src.columns.size(), kColumns.size() + 1);
  EXPECT_EQ(src.columns.back(), "note: checked by the field office");
  EXPECT_EQ(src.RowCount(), 20);
  for (const auto& row : src.rows) EXPECT_EQ(row.size(), kColumns.size() + 1);
  EXPECT_EQ(Find<QTableView>("cxgrdBatch")->model()->columnCount(), static_cast<int>(kColumns.size()) + 1);
  EXPECT_TRUE(page->Warnings().isEmpty());
}

// A case whose crop cannot take the scheme's application method: Home's
// check clears the method, the goals that need it stay undefined, and the
// warning list and the meta data say so under the case's row.
TEST_F(BatchFixture, CropThatCannotTakeTheMethodIsWarnedAndItsGoalsLeftUndefined) {
  Cells apples = ValidRow();
  apples["CROP"] = "Apples";
  ASSERT_TRUE(Read(Sheet(kColumns, {ValidRow(), apples})));
  ASSERT_TRUE(page->Warnings().isEmpty());
  SelectExampleScenarios();
  Box("lkpAP2")->SelectId(3);  // knapsack
  RunBatch({});
  ASSERT_EQ(manager->BatchPRAs.size(), 2u);
  // Potatoes take a knapsack: 0.5 kg/ha is 500 g/ha in the crop, 1.2 % of it
  // off the crop; the bee PNEC is LD50 100 µg/bee over ECF 50 = 2.
  wb::Topic& potatoes = manager->BatchPRAs[0]->GetAssessment(TopicType::BE)->Scenario();
  EXPECT_DOUBLE_EQ(potatoes.GetValue("DF"), 0.012);
  EXPECT_DOUBLE_EQ(potatoes.GetValue("ETR_BEE_IC"), 250.0);
  EXPECT_DOUBLE_EQ(potatoes.GetValue("ETR_BEE_OC"), 3.0);
  // Apples do not: no method, so no bee or arthropod result.
  wb::Project& p = *manager->BatchPRAs[1];
  EXPECT_TRUE(p.Application().IsUndefined("AM_ID"));
  EXPECT_TRUE(p.GetAssessment(TopicType::BE)->Scenario().IsUndefined("ETR_BEE_IC"));
  EXPECT_TRUE(p.GetAssessment(TopicType::NT)->Scenario().IsUndefined("ETR_NTA_IC1"));
  const QStringList w = page->Warnings();
  const int heading = w.indexOf("Case 2, Row 3 (record 2):");
  ASSERT_GE(heading, 0) << w.join('\n').toStdString();
  EXPECT_EQ(w.value(heading + 1), " - Invalid crop-application method combination!");
  EXPECT_EQ(std::count(w.begin(), w.end(), " - Invalid crop-application method combination!"), 1);
  const std::vector<std::string> meta = page->MetaLines();
  EXPECT_NE(std::find(meta.begin(), meta.end(), "Case 2, Row 3 (record 2):"), meta.end());
  EXPECT_NE(std::find(meta.begin(), meta.end(), " - Invalid crop-application method combination!"), meta.end());
}

// Opening a database builds the definitions anew: the projects of the last
// batch, made over the old ones, go with them.
TEST_F(BatchFixture, BatchProjectsGoWhenTheDefinitionsAreBuiltAnew) {
  ASSERT_TRUE(Read(Sheet(kColumns, {ValidRow()})));
  RunBatch({});
  ASSERT_EQ(manager->BatchPRAs.size(), 1u);
  ASSERT_TRUE(page->OpenMonitoringSource(wb::ui::Q(dbs.Path("monitoring").string())));
  EXPECT_TRUE(manager->BatchPRAs.empty());
  EXPECT_EQ(page->Source().RowCount(), 3);
}

// ---------------------------------------------------------------------------
// A stored chain run: a case of its inputs takes its results; a case of
// other inputs shows its aquatic and surface-water results as missing.

// A case of a stored run's inputs takes the fate model's warnings of that
// run too: the export's meta data list them, each with its case and
// scenario.
TEST_F(BatchFixture, TheMetaDataListTheFateModelsWarningsOfEachCase) {
  const fs::path deploy = dbs.Dir() / "deploy";
  calculations->SetChainSettings(wbtest::DeployChainData(deploy));
  ASSERT_TRUE(manager->Dm().ExecSQL(wb::kMainDb, "UPDATE pra SET ai_id = 3 WHERE id = 1"));  // Betamethrin
  ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 1));
  manager->SetScopeFromCrop();
  ASSERT_EQ(Pra().Pesticide().Name, "Betamethrin");
  wb::ui::ModelRun run(*manager, *calculations, Services());
  QSignalSpy ran(&run, &wb::ui::ModelRun::finished);
  run.Start();
  ASSERT_TRUE(ran.wait(300000));
  ASSERT_EQ(Pra().PRZMDRESKAwarnings.size(), 2u);

  Cells row = ValidRow();
  row["pesticide_id"] = "3";
  row["pesticide"] = "Betamethrin";
  ASSERT_TRUE(Read(Sheet(kColumns, {row})));
  SelectExampleScenarios();
  RunBatch({});
  ASSERT_EQ(manager->BatchPRAs.size(), 1u);
  const std::vector<std::string> meta = page->MetaLines();
  const auto heading = std::find(meta.begin(), meta.end(), "* WARNINGS OF THE FATE MODEL IN THE LAST RUN *");
  ASSERT_NE(heading, meta.end());
  ASSERT_EQ(meta.end() - heading, 3);
  EXPECT_EQ(heading[1], "Case 1, Row 2 (record 1): " + Pra().PRZMDRESKAwarnings[0]);
  EXPECT_EQ(heading[2], "Case 1, Row 2 (record 1): " + Pra().PRZMDRESKAwarnings[1]);
  EXPECT_EQ(Pra().PRZMDRESKAwarnings[0].rfind("Scenario 373 (2a*), warning of the fate model: Concentration in water "
                                              "layer of BETAME exceeds solubility",
                                              0),
            0u)
      << Pra().PRZMDRESKAwarnings[0];
  EXPECT_EQ(Pra().PRZMDRESKAwarnings[1].rfind("Scenario 217 (2b*), ", 0), 0u) << Pra().PRZMDRESKAwarnings[1];
}

TEST_F(BatchFixture, CaseOfOtherChainInputsNeverTakesTheStoredRunsResults) {
  const fs::path deploy = dbs.Dir() / "deploy";
  calculations->SetChainSettings(wbtest::DeployChainData(deploy));

  // The stored run: the example project (three sprays of 0.5 kg/ha).
  ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 1));
  manager->SetScopeFromCrop();
  wb::ui::ModelRun run(*manager, *calculations, Services());
  QSignalSpy ran(&run, &wb::ui::ModelRun::finished);
  run.Start();
  ASSERT_TRUE(ran.wait(300000));
  ASSERT_EQ(Pra().PRZMDRESKAcalcResults.size(), 3u);
  ASSERT_TRUE(ui.dialogs.shown.empty()) << ui.dialogs.shown.front().text;
  const double stored = Pra().PRZMDRESKAcalcResults[0][0];
  ASSERT_GT(stored, 0.0);

  Cells same = ValidRow();
  Cells other = ValidRow();
  other["AR"] = "1";
  ASSERT_TRUE(Read(Sheet(kColumns, {same, other})));
  SelectExampleScenarios();
  RunBatch({});
  ASSERT_EQ(manager->BatchPRAs.size(), 2u);
  wb::Project& a = *manager->BatchPRAs[0];
  wb::Project& b = *manager->BatchPRAs[1];
  EXPECT_FALSE(a.RunModels);
  ASSERT_EQ(a.PRZMDRESKAcalcResults.size(), 3u);
  EXPECT_EQ(a.PRZMDRESKAcalcResults[0][0], stored);
  EXPECT_EQ(a.GetAssessment(TopicType::AQ)->LastResult.RiskClass1,
            Pra().GetAssessment(TopicType::AQ)->LastResult.RiskClass1);
  wb::Topic& stored191 = Pra().GetAssessment(TopicType::AQ)->Scenario();
  ASSERT_NE(stored191.Find("PEC_AQ#191"), nullptr);
  EXPECT_NE(stored191.Find("PEC_AQ#191")->Value(), wb::kMissing);
  EXPECT_EQ(a.GetAssessment(TopicType::AQ)->Scenario().Find("PEC_AQ#191")->Value(),
            stored191.Find("PEC_AQ#191")->Value());
  EXPECT_TRUE(b.PRZMDRESKAcalcResults.empty());
  for (TopicType g : {TopicType::AQ, TopicType::SW}) {
    const wb::Topic& sc = b.GetAssessment(g)->Scenario();
    for (int i = 0; i < sc.Count(); ++i) {
      // The values of each surface-water scenario (NAME#grid) come from the chain.
      if (sc.Value(i).Var().VarType == wb::VariableType::OUTPUT && sc.Value(i).Var().Name.find('#') != std::string::npos) {
        EXPECT_EQ(sc.Value(i).Value(), wb::kMissing) << sc.Value(i).Var().Name;
      }
    }
    EXPECT_EQ(b.GetAssessment(g)->LastResult.RiskClass1, 0);
  }
  // The warning list says why, for the second case only.
  const QStringList w = page->Warnings();
  EXPECT_FALSE(w.contains("Case 1, Row 2 (record 1):"));
  const int heading = w.indexOf("Case 2, Row 3 (record 2):");
  ASSERT_GE(heading, 0) << w.join('\n').toStdString();
  EXPECT_EQ(w.value(heading + 1).toStdString(),
            " - Aquatic ecosystem, Surface water for drinking water: no results; these goals need a chain run for the "
            "case's inputs (Calculate on Home).");
}

// ---------------------------------------------------------------------------
// Through the whole window: the source the settings name is read at start.

class BatchWindowTest : public wintest::MainWindowFixture {};

TEST_F(BatchWindowTest, StartReadsTheSheetTheSettingsName) {
  const fs::path f = Scratch() / "start.xlsx";
  Cells bad = ValidRow();
  bad["N"] = "1";
  bad["I"] = "7";
  WriteBatchSheet(f, kColumns, {ValidRow(), bad});
  StartOnCopies("UseApplicationScenarioBatchFile=1\nApplicationScenarioBatchFileType=0\nExcelName_ASB=" + f.string() +
                "\n");
  BatchPage& page = window->Pages().Batch();
  EXPECT_EQ(page.SourceType(), wb::ui::BatchSourceType::Spreadsheet);
  EXPECT_EQ(page.Source().RowCount(), 2);
  EXPECT_TRUE(page.Warnings().contains(" - N = 1: dT has to be zero!"));
  // The page is there, its tab hidden; Home shows the project.
  auto* pc = Find<QTabWidget>("pcProject");
  EXPECT_FALSE(pc->isTabVisible(1));
  EXPECT_EQ(pc->currentIndex(), 0);
  CloseWithYes();
}

TEST_F(BatchWindowTest, StartOpensTheMonitoringDatabaseAndBindsTheFramesAgain) {
  StartOnCopies("UseApplicationScenarioBatchFile=1\nApplicationScenarioBatchFileType=1\nDatabaseNameKelvo_ASB=" +
                dbs.Path("monitoring").string() + "\n");
  EXPECT_EQ(context->manager->KelvoPath, dbs.Path("monitoring").string());
  BatchPage& page = window->Pages().Batch();
  EXPECT_EQ(page.SourceType(), wb::ui::BatchSourceType::Monitoring);
  EXPECT_EQ(page.Source().RowCount(), 3);
  EXPECT_TRUE(page.Warnings().isEmpty());
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  CloseWithYes();
}

// A batch through the whole window: the page reached by its action, the
// rest of the window disabled behind the progress dialog while the cases are
// calculated, the window not closed meanwhile, the cases exported.
TEST_F(BatchWindowTest, BatchRunKeepsTheWindowDisabledUntilItEnds) {
  StartOnCopies();
  const fs::path f = Scratch() / "cases.xlsx";
  Cells second = ValidRow();
  second["AR"] = "1";
  WriteBatchSheet(f, kColumns, {ValidRow(), second});
  auto* pc = Find<QTabWidget>("pcProject");
  pc->setCurrentWidget(Find("tsASB"));
  BatchPage& page = window->Pages().Batch();
  QTest::mouseClick(page.findChild<QWidget*>("rbASBExcel"), Qt::LeftButton);
  services.files.answers.push_back(wb::ui::Q(f.string()));
  page.SelectSourceAction()->trigger();
  ASSERT_EQ(page.Source().RowCount(), 2);
  page.findChild<wb::ui::LookupCombo*>("lkpAP2")->SelectId(2);

  const fs::path out = Scratch() / "cases_out.xlsx";
  services.files.answers.push_back(wb::ui::Q(out.string()));
  services.dialogs.answers.push_back(wb::DialogAnswer::No);
  QSignalSpy done(&page, &BatchPage::batchDone);
  // Looked at as each case starts (the progress bar moves to it).
  int cases = 0, blocked = 0, modal = 0, refusedClose = 0;
  QObject::connect(page.findChild<QProgressBar*>("pbBatch"), &QProgressBar::valueChanged, &page, [&](int v) {
    if (v <= 0 || !page.findChild<QLabel*>("lblBatchProgress")->text().startsWith("case ")) return;
    ++cases;
    blocked += !window->centralWidget()->isEnabled() && !window->menuBar()->isEnabled();
    auto* dialog = window->findChild<QProgressDialog*>("dlgBatchProgress");
    modal += dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal;
    refusedClose += !window->close() && window->isVisible();
  });
  QTest::mouseClick(page.findChild<QWidget*>("btnExportToExcel"), Qt::LeftButton);
  ASSERT_TRUE(done.count() > 0 || done.wait(120000));
  EXPECT_EQ(cases, 2);
  EXPECT_EQ(blocked, 2);
  EXPECT_EQ(modal, 2);
  EXPECT_EQ(refusedClose, 2);
  EXPECT_TRUE(window->centralWidget()->isEnabled());
  EXPECT_TRUE(window->menuBar()->isEnabled());
  EXPECT_EQ(context->manager->BatchPRAs.size(), 2u);
  EXPECT_NE(wb::ui::ReadWorkbook(out).Find("batch 1, case 1 - 2"), nullptr);
  EXPECT_EQ(context->settings.ExcelName_ASB.toStdString(), f.string());
  CloseWithYes();
}

// Without the setting nothing is read, though the type is shown.
TEST_F(BatchWindowTest, StartReadsNothingWithoutTheSetting) {
  const fs::path f = Scratch() / "start.xlsx";
  WriteBatchSheet(f, kColumns, {ValidRow()});
  StartOnCopies("UseApplicationScenarioBatchFile=0\nApplicationScenarioBatchFileType=0\nExcelName_ASB=" + f.string() +
                "\n");
  BatchPage& page = window->Pages().Batch();
  EXPECT_EQ(page.SourceType(), wb::ui::BatchSourceType::Spreadsheet);
  EXPECT_EQ(page.Source().RowCount(), 0);
  CloseWithYes();
}

}  // namespace
