// The workbook reader: the sheets of an `.xlsx` workbook (opened with libzip,
// its parts read with Qt's XML reader) with every cell's text, and the fill,
// font colour, bold and italic of cells, rows and columns. Formulas are not
// evaluated: a formula cell gives the value the workbook stored with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workbench/workbook/workbook_writer.h"

namespace wb::ui {

struct WorkbookCellData {
  // A number as stored in the file ("1.5", "1E-05"), a text as it stands.
  std::string text;
  bool is_number = false;
  // A number whose cell shows it as a date (a date or date-time number
  // format): the text is then the serial day number.
  bool is_date = false;
  // The cell's own style.
  std::optional<CellStyle> style;
};

struct WorkbookSheetData {
  std::string name;
  // 0-based (row, column).
  std::map<std::pair<int, int>, WorkbookCellData> cells;
  std::map<int, CellStyle> row_styles;
  std::map<int, CellStyle> column_styles;

  // The text of a cell; empty when the cell holds nothing.
  std::string Text(int row, int col) const;
  const WorkbookCellData* Cell(int row, int col) const;
  // What a cell looks like: its own style, else its row's, else its
  // column's, else the plain style.
  CellStyle StyleAt(int row, int col) const;
  // One past the last row and column that hold a cell; 0 for an empty sheet.
  int RowCount() const;
  int ColumnCount() const;
};

struct WorkbookData {
  std::vector<WorkbookSheetData> sheets;
  std::vector<std::string> SheetNames() const;
  // The sheet of that name, compared without regard to letter case; null
  // when there is none.
  const WorkbookSheetData* Find(const std::string& name) const;
};

// Reads the whole workbook. A file that is not a readable `.xlsx` workbook
// throws a WorkbookError naming the file and the part that failed.
WorkbookData ReadWorkbook(const std::filesystem::path& file);

// "B12" as 0-based (row 11, column 1); false when the text is no cell
// reference.
bool ParseCellReference(const std::string& ref, int& row, int& col);

}  // namespace wb::ui
