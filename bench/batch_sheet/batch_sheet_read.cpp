// Reading a batch source from a workbook: writes a sheet ApplicationScenarios
// of many rows (eleven columns, a case per row) with, unless "nonote" is
// given, a note in XFD1, the sheet's last column; then reads it as the batch
// page does and prints the time, the source's size and the process's peak
// memory. Usage: batch_sheet_read [rows (3000)] [note|nonote]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "workbench/ui/batch/batch_source.h"
#include "workbench/workbook/workbook_writer.h"

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 3000;
  const bool note = !(argc > 2 && std::string(argv[2]) == "nonote");
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("batch_sheet_read_" + std::to_string(::getpid()) + ".xlsx");
  const std::vector<std::string> columns = {"LOCATION", "FARM", "PLOT", "CROP",  "pesticide_id", "pesticide",
                                            "AR",       "N",    "I",    "DRIFT", "DRIFTDITCH"};
  const std::vector<std::string> row = {"Valle Alto", "F-001", "P1", "Potatoes", "2", "Alphazin",
                                        "0.5",        "3",     "14", "-1",       "-1"};
  {
    wb::ui::WorkbookWriter w(file);
    wb::ui::WorkbookSheet& s = w.AddSheet(wb::ui::kBatchSheetName);
    for (std::size_t c = 0; c < columns.size(); ++c) s.SetText(0, static_cast<int>(c), columns[c]);
    for (int r = 1; r <= rows; ++r)
      for (std::size_t c = 0; c < row.size(); ++c) s.SetValue(r, static_cast<int>(c), row[c]);
    if (note) s.SetText(0, 16383, "note: checked by the field office");
    w.Close();
  }
  const auto t0 = std::chrono::steady_clock::now();
  const wb::ui::BatchSource source = wb::ui::ReadBatchSheet(file);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::filesystem::remove(file);
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  std::printf("rows %d, columns %zu, read in %.3f s, peak memory %ld MB\n", source.RowCount(), source.columns.size(),
              seconds, ru.ru_maxrss / 1024);
  return 0;
}
