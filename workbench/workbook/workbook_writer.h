// The workbook writer: `.xlsx` workbooks written with libxlsxwriter. The
// sheets are filled in memory (cells, row and column styles, widths) and the
// whole workbook is written at Close into a new file beside the target, which
// replaces the target only when it was written without error and reads back
// whole. A writer destroyed without a successful Close leaves the target as
// it was and no file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace wb::ui {

// A workbook that could not be written or read; the text names the file and
// what went wrong.
class WorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A colour given as blue-green-red ($00BBGGRR, also the spreadsheet
// program's colour number red + 256 x green + 65536 x blue) as 0xRRGGBB.
constexpr std::uint32_t BgrToRgb(std::uint32_t bgr) {
  return ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

// The look of a cell, a row or a column. Colours are 0xRRGGBB.
struct CellStyle {
  bool bold = false;
  bool italic = false;
  std::optional<std::uint32_t> fill;
  std::optional<std::uint32_t> font_color;
  bool operator==(const CellStyle&) const = default;
};

// Largest row and column index (0-based) and longest text of a cell.
inline constexpr int kMaxWorkbookRow = 1048575;
inline constexpr int kMaxWorkbookColumn = 16383;
inline constexpr std::size_t kMaxCellText = 32767;

class WorkbookSheet {
 public:
  explicit WorkbookSheet(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }

  // Rows and columns are 0-based (A1 is 0, 0). A text is always written as
  // a text, never read as a formula.
  void SetText(int row, int col, std::string text);
  void SetNumber(int row, int col, double value);
  // A number when the whole text is one finite number ("1.5", "-2E-05"),
  // otherwise the text.
  void SetValue(int row, int col, const std::string& text);
  // A date: the day number (days since 30 December 1899, the spreadsheet
  // programs' serial date) in a cell formatted as a date (yyyy-mm-dd).
  void SetDate(int row, int col, double serial);

  // A row's style applies to all its cells, written or not; a cell in no
  // styled row takes its column's style.
  void SetRowStyle(int row, const CellStyle& style);
  void SetColumnStyle(int first, int last, const CellStyle& style);
  void SetColumnWidth(int first, int last, double width);
  // Widths that fit the longest text of each column (at Close).
  void AutoFitColumns(int first, int last);

  struct Cell {
    std::string text;
    bool is_number = false;
    double number = 0.0;
    bool is_date = false;  // a number shown as a date
  };
  const std::map<std::pair<int, int>, Cell>& Cells() const { return cells_; }

 private:
  friend class WorkbookWriter;
  struct Column {
    std::optional<CellStyle> style;
    std::optional<double> width;
    bool autofit = false;
  };
  static void CheckCell(int row, int col);
  Column& ColumnAt(int col) { return columns_[col]; }

  std::string name_;
  std::map<std::pair<int, int>, Cell> cells_;
  std::map<int, CellStyle> row_styles_;
  std::map<int, Column> columns_;
};

class WorkbookWriter {
 public:
  // Nothing is created before Close.
  explicit WorkbookWriter(std::filesystem::path target);
  ~WorkbookWriter();
  WorkbookWriter(const WorkbookWriter&) = delete;
  WorkbookWriter& operator=(const WorkbookWriter&) = delete;

  const std::filesystem::path& Target() const { return target_; }

  // A new sheet after the others. A name must be 1 to 31 characters long,
  // hold none of []:*?/\, not begin or end with an apostrophe and differ
  // from the other sheets' names whatever the letter case.
  WorkbookSheet& AddSheet(const std::string& name);
  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  WorkbookSheet& Sheet(int i) { return *sheets_[static_cast<std::size_t>(i)]; }

  // Writes the workbook into a new file in the target's folder, checks that
  // it holds every part and every written cell, and renames it over the
  // target. On any failure the new file is removed, the target is left as it
  // was and a WorkbookError is thrown. A workbook without sheets is refused.
  void Close();

 private:
  void WriteTo(const std::filesystem::path& file);
  // What a written file lacks (a part the package needs or names missing, a
  // part empty or cut short, a sheet or a written cell that does not read
  // back); empty when it is whole. `unpacked` takes the unpacked size of the
  // parts looked at, `largest` that of the largest of them.
  std::string Damage(const std::filesystem::path& file, std::uintmax_t& unpacked, std::uintmax_t& largest) const;

  std::filesystem::path target_;
  std::vector<std::unique_ptr<WorkbookSheet>> sheets_;
  bool closed_ = false;
};

}  // namespace wb::ui
