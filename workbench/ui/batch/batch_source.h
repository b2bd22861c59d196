// The source of a batch run of application scenarios: the rows of the sheet
// ApplicationScenarios of a workbook or of the monitoring database's
// aggregated query, their validation with its warning list, the copy of a
// row into a batch case, and the project a case becomes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/base/constants.h"
#include "workbench/data/database.h"

namespace wb {
class ItemQuery;
class Manager;
class Project;
struct Variable;
}  // namespace wb

namespace wb::ui {

// The item of the type-of-source choice: -1 none chosen.
enum class BatchSourceType : int { None = -1, Spreadsheet = 0, Monitoring = 1 };

inline constexpr const char* kBatchSheetName = "ApplicationScenarios";

// The rows of a source as read: column names and one value per column (null
// where a cell is empty).
struct BatchSource {
  BatchSourceType type = BatchSourceType::None;
  std::vector<std::string> columns;
  std::vector<std::vector<FieldValue>> rows;
  // Per row, the 1-based row of the sheet it stands on (spreadsheet sources).
  std::vector<int> sheetRows;

  int RowCount() const { return static_cast<int>(rows.size()); }
  // The column of the name, ignoring letter case; -1 when there is none.
  int Column(std::string_view name) const;
  // The cell of the row in the named column; null when the column is absent.
  const FieldValue& Value(int row, std::string_view column) const;
  // A number cell, or a text that holds one number; empty otherwise.
  std::optional<double> Number(int row, std::string_view column) const;
  // The cell as text, blanks around it removed.
  std::string Text(int row, std::string_view column) const;
};

// Reads the sheet ApplicationScenarios of an `.xlsx` workbook: its first row
// names the columns; rows without any cell are left out. WorkbookError when
// the file is no readable workbook or has no such sheet.
BatchSource ReadBatchSheet(const std::filesystem::path& file);
// The rows of the monitoring database's aggregated query.
BatchSource ReadBatchQuery(ItemQuery& q);

// The columns a source holds the rate and the interval in: AR and I of a
// sheet, M and DT of the monitoring query.
const char* RateColumn(BatchSourceType type);
const char* IntervalColumn(BatchSourceType type);

// The range check of one value (bounds inclusive). On failure the message
// becomes "value outside valid range: <low> - <high>" ("-oo" and "+oo" for
// unbounded sides, "unrestricted" when both are). A variable the definitions
// lack (null) restricts nothing.
bool CheckBatchValue(const Variable* variable, std::string& message, double value);

// The warning list of a source: the missing columns, or else every row's
// problems under its heading; three heading lines before them. Empty when
// nothing is wrong. The manager must be ready.
std::vector<std::string> ValidateBatchSource(const BatchSource& source, Manager& manager);

// One row of the source as a case of the batch: a rate, count, interval or
// drift that is not given is empty (a negative drift is not given).
struct BatchCase {
  // The row's heading in the warning list ("Row 3 (record 2):", "Record 2:").
  std::string heading;
  std::string location, farm, plot, crop, pesticide;
  std::optional<std::int32_t> pe_id;  // empty when not given or no id
  std::optional<double> M, N, DT, DRIFT, DRIFTDITCH;
};
BatchCase CopyBatchRow(const BatchSource& source, int row);

// The items chosen once for the whole batch: the application scheme and
// each goal's scenario (index = topic type; empty when none is chosen) with
// the names the boxes show.
struct BatchSelection {
  std::array<std::optional<std::int32_t>, kTopicTypeCount> ids{};
  std::array<std::string, kTopicTypeCount> names{};
};

// The name a batch project and its application scheme take.
inline constexpr const char* kBatchProjectName = "Application Scenario - batch";

// The project of a case, loaded and named but not calculated: the pesticide
// by its id, the application scheme and the scenarios of the selection
// through the second set of item queries, the crop by its name (with the
// crop's scope), the application values of the case over those of the
// scheme. A crop name the database does not hold leaves the crop empty.
// The crop's rules are Home's: its scope, and an application method it
// cannot take cleared, which the case's notes then say.
std::unique_ptr<Project> MakeBatchProject(Manager& manager, const BatchCase& c,
                                          const BatchSelection& selection,
                                          std::vector<std::string>* notes = nullptr);

inline constexpr const char* kInvalidCropMethod = "Invalid crop-application method combination!";

// After a case's calculation: the goals of the model chain it left without
// results because no chain run was made for its inputs (a batch runs no
// chain; only Calculate on Home does), added to the case's notes.
void AddChainNotes(Project& p, std::vector<std::string>& notes);

}  // namespace wb::ui
