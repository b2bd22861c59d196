// The water-temperature file <RunId>.tem: four header lines, then one row
// per hour of the temperature loop, each with the time since the start of
// the simulation (d), the date text of the end of the hour and the water
// temperature (K); with daily and hourly weather also the mean water depth
// and the eight heat fluxes.
//
//   row: F9.3, 1X, A17, then per value 1X, F12.4
//
// TemFileWriter writes the rows to the scratch file WatTem.tmp during the
// loop and, at its end, the header and the rows into <RunId>.tem.
// TemFileReader reads the file back in the substance loop: the row of the
// hour that ends at a given time. A reader uses only the date text and the
// water temperature of a row; it checks that the date of the row is the date
// asked for, so that a file of another period is not taken for this one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fate/core/input_stamp.h"
#include "lib/files.h"
#include "lib/format.h"
#include "lib/line_reader.h"

namespace fate {

// The four header lines of the water-temperature file.
std::vector<std::string> TemFileHeader(bool monthly);

class TemFileWriter {
 public:
  // Creates the scratch file with the header (an existing one loses its
  // rows).
  void Open(const std::filesystem::path& scratch, bool monthly);
  bool IsOpen() const { return scratch_.IsOpen(); }
  // One row: the time since the start (d), the day number of the row and
  // the values (TemWat; with daily and hourly weather also AvgDepWat,
  // FleRadShoDow, FleRadShoDowSed, FleRadShoUpw, FleRadLonDow, FleRadLonUpw,
  // SensHeaFlxAirWat, VapHeaFlxAirWat, SensHeaFlxWatSed, HeaFlxPrc).
  void WriteRow(double timeSinceStart, double dayNumber, std::span<const double> values);
  // Closes the scratch file (checked) and gives its header and rows, behind
  // the stamp line, the name `file` (through `stampScratch`, PublishStamped):
  // the file exists only complete.
  void Finish(const InputStamp& stamp, const std::filesystem::path& file,
              const std::filesystem::path& stampScratch);

 private:
  mu::TextFile scratch_;
  std::filesystem::path scratch_path_;
  bool monthly_ = false;
  std::optional<mu::Format> format_;
  std::vector<mu::FmtArg> args_;
  std::string line_;
};

class TemFileReader {
 public:
  // Opens the file and skips its header (the lines beginning with "*"); a
  // file that cannot be opened or has no first line is an error "No records
  // found in file ...". Every row must hold the columns that the header
  // names, its water temperature above 200 K and below 350 K, its depth
  // from 0 to 1000 m.
  void Open(const std::filesystem::path& file);
  bool IsOpen() const { return in_.IsOpen(); }
  // Water temperature (K) of row `row` (1-based, the rows in file order),
  // whose date text must be that of day number `time`. Rows before it are
  // passed over; rows are read forward only.
  double TemWatOfRow(std::size_t row, double time);
  const std::filesystem::path& File() const { return file_; }

 private:
  mu::LineReader in_;
  std::filesystem::path file_;
  std::string name_;
  std::string line_;
  std::size_t rows_read_ = 0;
  std::size_t line_number_ = 0;
  std::size_t columns_ = 0;   // words of a row, from the column-name line
  bool pending_ = false;      // line_ holds the first row, not yet taken
  double temwat_ = 0.0;
  std::vector<std::string> header_;

 public:
  // The header lines read by Open (each beginning with "*").
  const std::vector<std::string>& Header() const { return header_; }
};

}  // namespace fate
