// The workbook exports of results: grids one sheet each, and lists of
// projects side by side with 250 cases per sheet, coloured goal header rows,
// units and descriptions, and the meta-data sheet.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/window/workbook/openpyxl_probe.h"
#include "tests/workbench/wb_fixture.h"
#include "workbench/domain/project.h"
#include "workbench/ui/results/results_workbook.h"
#include "workbench/workbook/workbook_reader.h"

namespace fs = std::filesystem;
using wb::TopicType;
using wb::ui::ReadWorkbook;
using wb::ui::TextGrid;
using wb::ui::WorkbookError;
using wb::ui::WorkbookSheetData;

namespace {

// Fixture for the project-list export. `dialogs` comes from WorkbenchFixture and records every
// message the export shows, and `owned` keeps the projects alive while the tests use raw pointers
// to them.
class ProjectListExport : public wbtest::WorkbenchFixture {
 protected:
  // `n` projects named "project 1" .. "project n" with pesticide id 100 + i.
  std::vector<wb::Project*> Projects(int n) {
    for (int i = 1; i <= n; ++i) {
      // Each project is built over the fixture's Pra() variables, so it carries the assessments
      // that AquaticPesticideInput looks through.
      auto p = std::make_unique<wb::Project>(Pra().Variables());
      p->ItemNames[static_cast<std::size_t>(wb::Project::ItemNameIndex(TopicType::None))] =
          "project " + std::to_string(i);
      p->ItemNames[static_cast<std::size_t>(wb::Project::ItemNameIndex(TopicType::PE))] = "Alphazin";
      p->ItemNames[static_cast<std::size_t>(wb::Project::ItemNameIndex(TopicType::CR))] = "potatoes";
      // Project i gets pesticide id 100 + i; project 1 gets 101, which the sheet shows as "(101)
      // Alphazin".
      p->SetItemId(TopicType::PE, 100 + i);
      p->Farm = "farm " + std::to_string(i);
      owned.push_back(std::move(p));
    }
    // The list is built from everything in `owned`, so a second call in one test returns the
    // earlier projects as well as the new n.
    std::vector<wb::Project*> list;
    for (auto& p : owned) list.push_back(p.get());
    return list;
  }

  // The first pesticide value of the aquatic goal that the export shows.
  static wb::VariableValue* AquaticPesticideInput(wb::Project& p) {
    // The AQ assessment is dereferenced without a check. The first value whose variable is an
    // INPUT wins, and nullptr means there is none.
    for (wb::VariableValue* v : p.GetAssessment(TopicType::AQ)->PesticideValues())
      if (v->Var().VarType == wb::VariableType::INPUT) return v;
    return nullptr;
  }

  // The row of column A holding `text` from row `from` on; -1 when none.
  static int RowOf(const WorkbookSheetData& s, const std::string& text, int from = 0) {
    // Exact match on column A only, scanning down from `from`. Passing the row after the last find
    // makes repeated calls keep the order.
    for (int r = from; r < s.RowCount(); ++r)
      if (s.Text(r, 0) == text) return r;
    return -1;
  }

  // Each test gets its own scratch folder, prefixed "wbx_", for the written workbooks.
  testsupport::ScratchDir dir{"wbx_"};
  std::vector<std::unique_ptr<wb::Project>> owned;
};

TEST_F(ProjectListExport, CaseColumnsGoalBlocksUnitsAndDescriptions) {
  auto projects = Projects(2);
  wb::VariableValue* v1 = AquaticPesticideInput(*projects[0]);
  wb::VariableValue* v2 = AquaticPesticideInput(*projects[1]);
  ASSERT_NE(v1, nullptr);
  // Case 1 holds kMissing, which the export writes as the text "*undefined*". Case 2 holds a small
  // number to check the precision kept.
  v1->StoreValue(wb::kMissing);
  v2->StoreValue(0.00001234);

  const fs::path file = dir.Path() / "compare.xlsx";
  std::vector<std::pair<int, int>> progress;
  // A null meta pointer adds no "meta data" sheet. Two cases fit one sheet, so progress ends at
  // (1, 1): sheet one of one.
  ASSERT_TRUE(wb::ui::ExportProjectListToWorkbook(
      projects, nullptr, file, "compare", dialogs,
      [&](int pos, int max) { progress.emplace_back(pos, max); }));
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(progress.back(), std::make_pair(1, 1));

  const auto book = ReadWorkbook(file);
  // The sheet name is built from the title, the sheet's number and its first and last case.
  ASSERT_EQ(book.SheetNames(), std::vector<std::string>{"compare 1, case 1 - 2"});
  const auto& s = book.sheets[0];
  // Rows and columns are zero-based. Case k sits in column k (B for case 1), and column A holds
  // the labels.
  EXPECT_EQ(s.Text(0, 1), "case 1");
  EXPECT_EQ(s.Text(0, 2), "case 2");
  EXPECT_EQ(s.Text(1, 0), "PRA name");
  EXPECT_EQ(s.Text(1, 2), "project 2");
  EXPECT_EQ(s.Text(3, 0), "Pesticide");
  EXPECT_EQ(s.Text(3, 1), "(101) Alphazin");
  EXPECT_EQ(s.Text(11, 0), "Farm");
  EXPECT_EQ(s.Text(11, 2), "farm 2");
  EXPECT_EQ(s.Text(13, 0), "Crop");
  EXPECT_EQ(s.Text(13, 1), "potatoes");
  // Row 14 is empty, separating the project rows from the goal blocks, which start at row 15.
  EXPECT_EQ(s.Text(14, 0), "");
  // Row 1: green, white bold font over the whole row.
  EXPECT_EQ(s.StyleAt(0, 1).fill, 0x008000u);
  EXPECT_EQ(s.StyleAt(0, 1).font_color, 0xFFFFFFu);
  // Column 40 was never written, yet it is bold, so the header style covers the whole row and not
  // only the written cells.
  EXPECT_TRUE(s.StyleAt(0, 40).bold);
  EXPECT_TRUE(s.StyleAt(5, 0).bold);

  // The goal header rows in block order, each with its colours.
  struct Header {
    const char* text;
    std::uint32_t fill, font;
  };
  int row = 15;
  // Each header is searched from the row after the previous one, so the blocks must come in this
  // order. Only the first must sit at exactly row 15.
  for (const Header& h : {Header{"Aquatic ecosystem", 0x0000FF, 0xFFFFFF},
                          Header{"Terrestrial ecosystem", 0x800000, 0xFFFFFF},
                          Header{"Bees", 0xFFFF00, 0x000000},
                          Header{"Non-Target Arthropods", 0x808000, 0xFFFFFF},
                          Header{"Groundwater for drinking water", 0x000080, 0xFFFFFF},
                          Header{"Dietary", 0xFF0000, 0xFFFFFF}}) {
    const int found = RowOf(s, h.text, row);
    ASSERT_GE(found, row) << h.text;
    if (row == 15) {
      EXPECT_EQ(found, 15);
    }
    EXPECT_EQ(s.StyleAt(found, 0).fill, h.fill) << h.text;
    EXPECT_EQ(s.StyleAt(found, 2).fill, h.fill) << h.text;
    // A missing font colour counts as 0 (black), so the Bees header's black font passes whether it
    // is written or left out.
    EXPECT_EQ(s.StyleAt(found, 0).font_color.value_or(0), h.font) << h.text;
    EXPECT_TRUE(s.StyleAt(found, 1).bold) << h.text;
    row = found + 1;
  }

  // The pesticide value in the aquatic block: undefined for case 1, the
  // value with its precision for case 2; unit and description beside it.
  const int aq_end = RowOf(s, "Terrestrial ecosystem");
  // The search starts at 16 so the header row is skipped. The bounds on the next lines keep the
  // row inside the aquatic block.
  const int r = RowOf(s, v1->Var().Label, 16);
  ASSERT_GT(r, 15);
  ASSERT_LT(r, aq_end);
  EXPECT_EQ(s.Text(r, 1), "*undefined*");
  ASSERT_NE(s.Cell(r, 2), nullptr);
  EXPECT_TRUE(s.Cell(r, 2)->is_number);
  EXPECT_NEAR(std::stod(s.Text(r, 2)), 0.00001234, 1e-12);
  // Units and descriptions sit in columns 251 and 252, just past the 250 case columns, even with
  // only two cases. Their place follows from the sheet's capacity, not from the case count.
  EXPECT_EQ(s.Text(r, 251), v1->Var().Units);
  EXPECT_EQ(s.Text(r, 252), v1->Var().Descr);
  EXPECT_TRUE(s.StyleAt(r, 251).italic);
  EXPECT_TRUE(s.StyleAt(r, 252).italic);
}

// 250 is the last count that fits one sheet. 251 opens a second sheet holding just one case.
TEST_F(ProjectListExport, TwoHundredFiftyCasesFillOneSheetTheNextOpensASecond) {
  const auto projects = Projects(251);
  const std::vector<std::string> meta = {"Batch run", "", "source: scenarios.xlsx"};
  for (int n : {250, 251}) {
    SCOPED_TRACE(n);
    const fs::path file = dir.Path() / ("batch" + std::to_string(n) + ".xlsx");
    // The first n of the 251 projects are used, so both runs share the same projects.
    std::vector<wb::Project*> list(projects.begin(), projects.begin() + n);
    ASSERT_TRUE(wb::ui::ExportProjectListToWorkbook(list, &meta, file, "batch", dialogs));
    const auto book = ReadWorkbook(file);
    std::vector<std::string> names = {"batch 1, case 1 - 250"};
    if (n == 251) names.push_back("batch 2, case 251 - 251");
    names.push_back("meta data");
    ASSERT_EQ(book.SheetNames(), names);

    // No case sheet without a case; the last case of each in its place.
    const auto& first = book.sheets[0];
    EXPECT_EQ(first.Text(0, 250), "case 250");
    EXPECT_EQ(first.Text(1, 250), "project 250");
    // Column 251 of row 0 is empty: the first sheet has no header for case 251.
    EXPECT_EQ(first.Text(0, 251), "");
    if (n == 251) {
      const auto& second = book.sheets[1];
      EXPECT_EQ(second.Text(0, 1), "case 251");
      EXPECT_EQ(second.Text(1, 1), "project 251");
      EXPECT_EQ(second.Text(0, 2), "");
      // The second sheet repeats the labels and the block layout of the first.
      EXPECT_EQ(second.Text(15, 0), "Aquatic ecosystem");
      EXPECT_EQ(second.Text(1, 0), "PRA name");
    }
    const auto& m = book.sheets.back();
    EXPECT_EQ(m.Text(0, 0), "Batch run");
    // An empty meta line still takes its own row, so the third line lands on row 2.
    EXPECT_EQ(m.Text(1, 0), "");
    EXPECT_EQ(m.Text(2, 0), "source: scenarios.xlsx");
    EXPECT_EQ(m.StyleAt(0, 0).fill, 0x008000u);
  }

  const std::string python = openpyxl_probe::Python();
  // The skip comes only after our reader's checks have run; just the openpyxl part needs python3.
  if (python.empty()) GTEST_SKIP() << openpyxl_probe::kMissing;
  const std::string out = openpyxl_probe::Run(python, dir.Path() / "batch251.xlsx",
      "print('|'.join(wb.sheetnames))\n"
      "ws = wb['batch 2, case 251 - 251']\n"
      "print(ws['A2'].value, '/', ws['B1'].value, '/', ws['B2'].value, '/', ws['A16'].value)\n"
      "print(ws['A16'].fill.fgColor.rgb, ws['A16'].font.color.rgb, ws['A16'].font.b)\n"
      "print(wb['meta data']['A3'].value)\n");
  // openpyxl counts rows from 1, so A16 is our row 15. Colours come back as ARGB: blue 0x0000FF
  // reads as FF0000FF.
  EXPECT_EQ(out,
            "batch 1, case 1 - 250|batch 2, case 251 - 251|meta data\n"
            "PRA name / case 251 / project 251 / Aquatic ecosystem\n"
            "FF0000FF FFFFFFFF True\n"
            "source: scenarios.xlsx\n");
}

TEST_F(ProjectListExport, NoProjectsWriteNoFile) {
  const fs::path file = dir.Path() / "none.xlsx";
  // With an empty list the export returns false, shows exactly one message and creates no file.
  EXPECT_FALSE(wb::ui::ExportProjectListToWorkbook({}, nullptr, file, "compare", dialogs));
  ASSERT_EQ(dialogs.Texts(), std::vector<std::string>{"No PRA data selected for export."});
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(ProjectListExport, AFailedWriteIsReported) {
  const fs::path target = dir.Path() / "taken.xlsx";
  // A folder at the target path makes the write fail. The failure leaves the export as a
  // WorkbookError rather than a message, and the folder stays.
  fs::create_directory(target);
  EXPECT_THROW(wb::ui::ExportProjectListToWorkbook(Projects(1), nullptr, target, "compare", dialogs),
               WorkbookError);
  EXPECT_TRUE(fs::is_directory(target));
}

// The results export uses no fixture: it writes the given grids directly, one sheet per grid.
TEST(ResultsExport, OneSheetPerGridAnEmptyGridNone) {
  testsupport::ScratchDir dir("wbx_");
  TextGrid values;
  values.Set(0, 0, "INPUT");
  values.Set(0, 3, "Molar mass");
  // "300.5" is written as a number, as checked below, while "*undefined*" stays text.
  values.Set(0, 4, "300.5");
  values.Set(0, 5, "g/mol");
  values.Set(1, 4, "*undefined*");
  TextGrid summary;
  summary.Set(0, 0, "RunTime/Date: ");
  summary.Set(0, 1, "14-12-2026, 20:00:00");
  // The "\r\n" line break reads back as "\n".
  summary.Set(7, 3, "Endpoint\r\n(mg/L)");
  TextGrid empty;

  const fs::path both = dir.Path() / "both.xlsx";
  std::vector<int> percent;
  // Progress here is in percent: max is always 100 and the last call reports 100.
  wb::ui::ExportResultsToWorkbook({&values, &summary}, both, [&](int p, int max) {
    EXPECT_EQ(max, 100);
    percent.push_back(p);
  });
  EXPECT_EQ(percent.back(), 100);
  auto book = ReadWorkbook(both);
  ASSERT_EQ(book.SheetNames(), (std::vector<std::string>{"All values", "Summary"}));
  EXPECT_EQ(book.sheets[0].Text(0, 3), "Molar mass");
  EXPECT_TRUE(book.sheets[0].Cell(0, 4)->is_number);
  EXPECT_EQ(book.sheets[0].Text(1, 4), "*undefined*");
  EXPECT_EQ(book.sheets[1].Text(0, 1), "14-12-2026, 20:00:00");
  EXPECT_EQ(book.sheets[1].Text(7, 3), "Endpoint\n(mg/L)");

  // An empty first grid: the second keeps its own sheet name.
  const fs::path second = dir.Path() / "second.xlsx";
  // Sheet names follow each grid's position (the first is "All values", the second "Summary"). An
  // empty grid gets no sheet, and the other grid keeps its own name.
  wb::ui::ExportResultsToWorkbook({&empty, &summary}, second);
  EXPECT_EQ(ReadWorkbook(second).SheetNames(), std::vector<std::string>{"Summary"});

  const fs::path none = dir.Path() / "none.xlsx";
  // When every grid is empty the export throws and writes no file.
  EXPECT_THROW(wb::ui::ExportResultsToWorkbook({&empty, &empty}, none), WorkbookError);
  EXPECT_FALSE(fs::exists(none));
}

}  // namespace
