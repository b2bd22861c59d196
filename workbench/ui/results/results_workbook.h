// The two workbook exports of results: grids of texts, one sheet per grid
// (the result page's values and summary), and a list of projects side by
// side, one column per project ("case") and one row per variable of six
// protection goals, at most 250 cases per sheet, with an optional sheet of
// meta-data lines (batch runs and the comparison page).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wb {
class Project;
class UserDialogs;
class VariableValue;
}  // namespace wb

namespace wb::ui {

// Rows of texts, as a string grid of the window holds them; a cell that
// shows a date keeps its day number (days since 30 December 1899) too.
struct TextGrid {
  std::vector<std::vector<std::string>> rows;
  std::map<std::pair<int, int>, double> dates;  // (row, column): day number

  int RowCount() const { return static_cast<int>(rows.size()); }
  int ColumnCount() const;
  // The text of a cell; empty outside the grid.
  std::string At(int row, int col) const;
  // Grows the grid as needed.
  void Set(int row, int col, std::string text);
};

// The values in the order the result tables give the scenarios (the grid
// numbers of the surface-water and groundwater scenarios, kSwGrids and
// kGwGrids): values of one base name that stand together ("PEC_AQ#191",
// "PEC_AQ#217", "PEC_AQ#373") follow that order; all else keeps its place.
std::vector<const VariableValue*> InScenarioOrder(std::vector<const VariableValue*> values);

// Progress of an export: position from 0 up to maximum.
using ExportProgress = std::function<void(int position, int maximum)>;

// The sheet names of the first and second grid of the results export.
inline constexpr std::array<const char*, 2> kResultSheetNames = {"All values", "Summary"};

// Writes the grids (at most two) to a new workbook at `file`: grid k to the
// sheet kResultSheetNames[k], every cell as it reads (numbers as numbers,
// dates as dates),
// columns A to C 19 characters wide, D to Z fitted to their texts. An empty
// grid adds no sheet. WorkbookError when nothing is to be written or the
// file cannot be written; the file is then left as it was.
void ExportResultsToWorkbook(const std::vector<const TextGrid*>& grids,
                             const std::filesystem::path& file, const ExportProgress& progress = {});

// Cases per sheet of the project-list export.
inline constexpr int kCasesPerSheet = 250;

// Writes the projects side by side to a new workbook at `file`: the sheets
// "<title> <k>, case <first> - <last>" with 250 cases each (the last with
// the rest), then, when `meta_lines` is given, the sheet "meta data". With
// no projects, shows "No PRA data selected for export." and returns false
// without a file. WorkbookError when the file cannot be written (the file
// is then left as it was).
bool ExportProjectListToWorkbook(const std::vector<Project*>& projects,
                                 const std::vector<std::string>* meta_lines,
                                 const std::filesystem::path& file, const std::string& title,
                                 UserDialogs& dialogs, const ExportProgress& progress = {});

}  // namespace wb::ui
