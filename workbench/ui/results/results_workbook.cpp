/*
 * Writes results to a workbook in two ways. ExportResultsToWorkbook copies up to two TextGrids
 * cell by cell, one sheet per grid. ExportProjectListToWorkbook lays projects out side by side:
 * each sheet gets the fixed row labels, then for each case a header column and its goal blocks,
 * then units and descriptions. GoalRows picks which variables each goal block lists, and
 * InScenarioOrder sorts them. Row positions depend only on each goal's variable count, which lets
 * the label, value, unit and description columns line up row for row.
 */
#include "workbench/ui/results/results_workbook.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "workbench/base/constants.h"
#include "workbench/base/user_dialogs.h"
#include "workbench/domain/number_text.h"
#include "workbench/domain/project.h"
#include "workbench/workbook/workbook_writer.h"

namespace wb::ui {

// The widest row sets the count, since rows may differ in length: rows of 2, 5 and 3 cells give 5.
int TextGrid::ColumnCount() const {
  std::size_t n = 0;
  for (const auto& r : rows) n = std::max(n, r.size());
  return static_cast<int>(n);
}

std::string TextGrid::At(int row, int col) const {
  // Cells outside the grid, or past the end of a short row, read as empty text instead of failing.
  if (row < 0 || row >= RowCount() || col < 0) return {};
  const auto& r = rows[static_cast<std::size_t>(row)];
  return col < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(col)] : std::string();
}

void TextGrid::Set(int row, int col, std::string text) {
  // Negative positions are ignored. Otherwise the rows vector, and then the target row, are
  // enlarged until the cell exists, filling the gaps with empty rows or cells.
  if (row < 0 || col < 0) return;
  if (row >= RowCount()) rows.resize(static_cast<std::size_t>(row) + 1);
  auto& r = rows[static_cast<std::size_t>(row)];
  if (col >= static_cast<int>(r.size())) r.resize(static_cast<std::size_t>(col) + 1);
  r[static_cast<std::size_t>(col)] = std::move(text);
}

namespace {

// A line break of the window's texts as the workbook keeps it.
std::string WorkbookText(std::string text) {
  // Every "\r\n" loses its '\r' and keeps only the '\n'; for example "a\r\nb" becomes "a\nb".
  std::size_t pos = 0;
  while ((pos = text.find("\r\n", pos)) != std::string::npos) text.erase(pos, 1);
  return text;
}

}  // namespace

std::vector<const VariableValue*> InScenarioOrder(std::vector<const VariableValue*> values) {
  // This is the position of '#' in the name, or npos when there is none. Only names with '#' are
  // grouped, and only those reach the sort.
  const auto hash = [](const VariableValue* v) { return v->Var().Name.find('#'); };
  const auto base = [&hash](const VariableValue* v) { return v->Var().Name.substr(0, hash(v)); };
  // The place of a value's grid number in the tables' order; 3 for others.
  const auto rank = [&hash](const VariableValue* v) {
    const std::string& name = v->Var().Name;
    // The number after '#' is read as the grid number; "PEC_AQ#217" gives 217.
    const int grid = std::atoi(name.c_str() + hash(v) + 1);
    // The surface-water list is searched first, then the groundwater list. The rank is the grid's
    // index in the first list that holds it.
    for (const auto& grids : {kSwGrids, kGwGrids})
      for (std::size_t i = 0; i < grids.size(); ++i)
        if (grids[i] == grid) return static_cast<int>(i);
    return 3;
  };
  // The values are cut into runs, and each run is sorted on its own. A run starts at a value with
  // '#' and continues while the next values share its base name. A value without '#' is a run of
  // one and stays where it is.
  for (std::size_t b = 0; b < values.size();) {
    std::size_t e = b + 1;
    if (hash(values[b]) != std::string::npos)
      while (e < values.size() && hash(values[e]) != std::string::npos && base(values[e]) == base(values[b])) ++e;
    // stable_sort keeps the existing order of values with equal rank, including every unlisted
    // grid at rank 3.
    std::stable_sort(values.begin() + static_cast<std::ptrdiff_t>(b), values.begin() + static_cast<std::ptrdiff_t>(e),
                     [&rank](const VariableValue* x, const VariableValue* y) { return rank(x) < rank(y); });
    b = e;
  }
  return values;
}

void ExportResultsToWorkbook(const std::vector<const TextGrid*>& grids,
                             const std::filesystem::path& file, const ExportProgress& progress) {
  WorkbookWriter writer(file);
  // Grids past the number of sheet names are ignored. A null grid is skipped but still takes its
  // index.
  for (std::size_t k = 0; k < grids.size() && k < kResultSheetNames.size(); ++k) {
    const TextGrid* grid = grids[k];
    if (!grid) continue;
    const int rows = grid->RowCount();
    const int cols = grid->ColumnCount();
    // The cell total is the divisor for the progress percentage; for example, 4 rows by 5 columns
    // gives 20 cells.
    const long long cells = static_cast<long long>(rows) * cols;
    // An empty grid uses up its sheet name all the same.
    if (cells == 0) continue;
    WorkbookSheet& sheet = writer.AddSheet(kResultSheetNames[k]);
    long long written = 0;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const std::string text = grid->At(r, c);
        // A cell with a day number in dates is written as a date, whatever its text. Otherwise
        // only non-empty text is written.
        if (const auto date = grid->dates.find({r, c}); date != grid->dates.end())
          sheet.SetDate(r, c, date->second);
        else if (!text.empty())
          sheet.SetValue(r, c, WorkbookText(text));
        ++written;
        // Progress is reported after each cell as a percentage of the grid. After 10 of 20 cells
        // it reports (50, 100). The count restarts for each grid.
        if (progress) progress(static_cast<int>(written * 100 / cells), 100);
      }
    }
    sheet.SetColumnWidth(0, 2, 19);
    sheet.AutoFitColumns(3, 25);
  }
  // If every grid was null or empty, no sheet exists, so this throws before Close.
  if (writer.SheetCount() == 0)
    throw WorkbookError("There are no results to export to \"" + file.string() + "\".");
  writer.Close();
}

namespace {

struct GoalBlock {
  TopicType type;
  const char* header;
  // The colour is passed through BgrToRgb before it reaches a cell style.
  std::uint32_t fill;  // blue-green-red
  std::uint32_t font;
};

// The exported goals in block order, with their header rows' colours.
constexpr GoalBlock kGoalBlocks[] = {
    {TopicType::AQ, "Aquatic ecosystem", 16711680, 16777215},
    {TopicType::TE, "Terrestrial ecosystem", 128, 16777215},
    {TopicType::BE, "Bees", 65535, 0},
    {TopicType::NT, "Non-Target Arthropods", 32896, 16777215},
    {TopicType::GW, "Groundwater for drinking water", 8388608, 16777215},
    {TopicType::DI, "Dietary", 255, 16777215},
};

constexpr std::uint32_t kCaseHeaderFill = 32768;  // green
constexpr std::uint32_t kWhite = 16777215;

// Columns (0-based): labels, the cases, units, descriptions.
constexpr int kLabelColumn = 0;
// The unit and description columns come right after the last possible case column. With 250 cases
// they are columns 251 and 252.
constexpr int kUnitColumn = kCasesPerSheet + 1;
constexpr int kDescriptionColumn = kCasesPerSheet + 2;
// Row (0-based) of the first goal header.
constexpr int kFirstGoalRow = 15;

// Tells whether t is one of the listed types. GoalRows uses it to skip variables of any other
// type.
bool Shown(VariableType t, std::initializer_list<VariableType> types) {
  return std::find(types.begin(), types.end(), t) != types.end();
}

// The variable rows of one goal, in order: the scenario's outputs, the
// pesticide's, the application's, then the scenario's inputs and
// intermediates. Hidden inputs never appear.
std::vector<const VariableValue*> GoalRows(Project& project, TopicType goal) {
  // If the project has no assessment for the goal, the list is empty and the goal block is only
  // its header row.
  std::vector<const VariableValue*> rows;
  Assessment* a = project.GetAssessment(goal);
  if (!a) return rows;
  const Topic& sc = a->Scenario();
  using VT = VariableType;
  for (int i = 0; i < sc.Count(); ++i)
    if (sc.Value(i).Var().VarType == VT::OUTPUT) rows.push_back(&sc.Value(i));
  for (const VariableValue* v : a->PesticideValues())
    if (Shown(v->Var().VarType, {VT::INPUT, VT::INTER, VT::OUTPUT})) rows.push_back(v);
  for (const VariableValue* v : a->ApplicationValues())
    if (Shown(v->Var().VarType, {VT::INPUT, VT::INTER, VT::OUTPUT})) rows.push_back(v);
  for (int i = 0; i < sc.Count(); ++i)
    if (Shown(sc.Value(i).Var().VarType, {VT::INPUT, VT::INTER})) rows.push_back(&sc.Value(i));
  // Values with the same base name are put in scenario order, as long as they stand next to each
  // other in this list.
  return InScenarioOrder(std::move(rows));
}

std::string ValueText(const VariableValue& v) {
  // A missing value is written as the text "*undefined*" instead of a number.
  if (v.Value() == kMissing) return "*undefined*";
  return FormatFloatGeneral(v.Value(), v.Var().Precision, v.Var().Decimals);
}

std::string ItemName(const Project& p, TopicType t) {
  // The index comes from Project::ItemNameIndex for the topic.
  return p.ItemNames[static_cast<std::size_t>(Project::ItemNameIndex(t))];
}

// Rows 1 to 15 of the label column.
void PutRowLabels(WorkbookSheet& sheet) {
  // The empty first entry leaves row 0 of the label column blank. The other 13 labels fill rows 1
  // to 13.
  static const char* const kLabels[] = {"",
                                        "PRA name",
                                        "Application",
                                        "Pesticide",
                                        "sc. Aquatic",
                                        "sc. Terrestrial",
                                        "sc. Bees",
                                        "sc. NTA",
                                        "sc. Groundwater",
                                        "sc. Dietary",
                                        "Location",
                                        "Farm",
                                        "Plot",
                                        "Crop"};
  int row = 0;
  for (const char* label : kLabels) {
    // An empty label writes nothing, but the row still moves on.
    if (*label) sheet.SetText(row, kLabelColumn, label);
    ++row;
  }
}

// Rows 1 to 14 of one case column.
void PutCaseColumnHeader(WorkbookSheet& sheet, int case_number, int col, Project& p) {
  sheet.SetText(0, col, "case " + std::to_string(case_number));
  // The pesticide reads as its id in parentheses followed by its name, for example "(12) name".
  std::string pesticide = "(";
  pesticide += std::to_string(p.ItemId(TopicType::PE));
  pesticide += ") ";
  pesticide += ItemName(p, TopicType::PE);
  const std::string texts[] = {
      ItemName(p, TopicType::None),
      ItemName(p, TopicType::AP),
      pesticide,
      ItemName(p, TopicType::AQ),
      ItemName(p, TopicType::TE),
      ItemName(p, TopicType::BE),
      ItemName(p, TopicType::NT),
      ItemName(p, TopicType::GW),
      ItemName(p, TopicType::DI),
      p.Location,
      p.Farm,
      p.Plot,
      ItemName(p, TopicType::CR),
  };
  int row = 1;
  for (const std::string& t : texts) {
    // An empty text leaves the cell blank but still moves to the next row. That keeps each text on
    // the same row as its label from PutRowLabels.
    if (!t.empty()) sheet.SetText(row, col, t);
    ++row;
  }
}

// What one column holds below the case header rows.
enum class CellKind { Label, Value, Unit, Description };

// The six goal blocks of one column from row 16 on; the header rows are
// styled (and, in the label column, named) along the way.
void PutAllAssessmentVariables(WorkbookSheet& sheet, int col, CellKind kind, Project& p) {
  // Each block starts with a header row, followed by one row per variable. With 3 aquatic rows,
  // the header is on row 15, the values on rows 16 to 18, and the next header on row 19.
  int row = kFirstGoalRow;
  for (const GoalBlock& g : kGoalBlocks) {
    // Only the label column writes header names and styles the header rows. The style covers the
    // whole row, so the case columns share it.
    if (kind == CellKind::Label) {
      sheet.SetText(row, col, g.header);
      sheet.SetRowStyle(row, CellStyle{true, false, BgrToRgb(g.fill), BgrToRgb(g.font)});
    }
    for (const VariableValue* v : GoalRows(p, g.type)) {
      ++row;
      std::string text;
      switch (kind) {
        case CellKind::Label: text = v->Var().Label; break;
        case CellKind::Value: text = ValueText(*v); break;
        case CellKind::Unit: text = v->Var().Units; break;
        case CellKind::Description: text = v->Var().Descr; break;
      }
      // An empty text skips the cell, but the row has already advanced, so later rows stay
      // aligned.
      if (text.empty()) continue;
      // Values go through SetValue, and labels, units and descriptions through SetText, so the two
      // kinds are written differently.
      if (kind == CellKind::Value) sheet.SetValue(row, col, text);
      else sheet.SetText(row, col, text);
    }
    ++row;  // the next goal's header row
  }
}

}  // namespace

bool ExportProjectListToWorkbook(const std::vector<Project*>& projects,
                                 const std::vector<std::string>* meta_lines,
                                 const std::filesystem::path& file, const std::string& title,
                                 UserDialogs& dialogs, const ExportProgress& progress) {
  // With an empty list, the user sees a message and no writer is created, so no file is made.
  if (projects.empty()) {
    dialogs.Show(DialogKind::Information, "No PRA data selected for export.");
    return false;
  }
  const int count = static_cast<int>(projects.size());
  // As many sheets as the cases fill: 250 cases make one sheet, 251 two.
  const int sheets = (count + kCasesPerSheet - 1) / kCasesPerSheet;
  // The first project supplies the labels, units and descriptions on every sheet. The other
  // projects' values are placed by row position in those same rows.
  Project& first = *projects.front();
  WorkbookWriter writer(file);
  // The maximum is the index of the last case, so a single project reports (0, 0).
  if (progress) progress(0, count - 1);
  for (int k = 1; k <= sheets; ++k) {
    const int from = (k - 1) * kCasesPerSheet;
    const int to = std::min(k * kCasesPerSheet, count);
    WorkbookSheet& sheet = writer.AddSheet(title + " " + std::to_string(k) + ", case " +
                                           std::to_string(from + 1) + " - " + std::to_string(to));
    PutRowLabels(sheet);
    PutAllAssessmentVariables(sheet, kLabelColumn, CellKind::Label, first);
    sheet.SetRowStyle(0, CellStyle{true, false, BgrToRgb(kCaseHeaderFill), BgrToRgb(kWhite)});
    sheet.SetColumnStyle(kLabelColumn, kLabelColumn, CellStyle{true, false, {}, {}});
    for (int i = from; i < to; ++i) {
      if (progress) progress(i, count - 1);
      // Case columns start at 1 on each sheet, after the label column.
      const int col = i - from + 1;
      Project& p = *projects[static_cast<std::size_t>(i)];
      PutCaseColumnHeader(sheet, i + 1, col, p);
      PutAllAssessmentVariables(sheet, col, CellKind::Value, p);
    }
    // Units and descriptions are written after the cases, once per sheet.
    PutAllAssessmentVariables(sheet, kUnitColumn, CellKind::Unit, first);
    PutAllAssessmentVariables(sheet, kDescriptionColumn, CellKind::Description, first);
    sheet.SetColumnStyle(kUnitColumn, kDescriptionColumn, CellStyle{false, true, {}, {}});
    // Only the label and case columns up to the unit column are fitted. The description column
    // keeps its width.
    sheet.AutoFitColumns(kLabelColumn, kUnitColumn);
  }
  if (meta_lines) {
    WorkbookSheet& meta = writer.AddSheet("meta data");
    int row = 0;
    for (const std::string& line : *meta_lines) {
      // Empty lines leave their row blank, so the line positions are kept.
      if (!line.empty()) meta.SetText(row, 0, line);
      ++row;
    }
    meta.AutoFitColumns(0, 1);
    meta.SetRowStyle(0, CellStyle{true, false, BgrToRgb(kCaseHeaderFill), BgrToRgb(kWhite)});
    meta.SetColumnStyle(0, 0, CellStyle{true, false, {}, {}});
  }
  writer.Close();
  return true;
}

}  // namespace wb::ui
