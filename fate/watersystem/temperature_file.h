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
//
// A run that computes the water temperature and then reads it back need not
// parse its own rows again: the writer keeps the temperature of each row as
// the reader takes it from the printed text, and the reader is given those.
// The writer keeps them only while every row is one that the reader takes as
// it stands (its date, its columns, its temperature and depth in range);
// otherwise the reader reads the file and reports what it finds.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fate/core/calendar.h"
#include "fate/core/input_stamp.h"
#include "lib/files.h"
#include "lib/format.h"
#include "lib/line_reader.h"

namespace fate {

// The four header lines of the water-temperature file.
std::vector<std::string> TemFileHeader(bool monthly);

class TemFileWriter {
 public:
  // Creates the scratch file (an existing one loses its rows); the header
  // follows with the first row, after the stamp line that `stampLine` gives
  // then (none without it): the stamp of the inputs as they stand when the
  // loop has begun, which spares the copy behind the stamp when the loop
  // ends with the same (PublishStamped).
  void Open(const std::filesystem::path& scratch, bool monthly,
            std::function<std::string()> stampLine = {});
  bool IsOpen() const { return scratch_.IsOpen(); }
  // One row: the time since the start (d), the day number of the row and
  // the values (TemWat; with daily and hourly weather also AvgDepWat,
  // FleRadShoDow, FleRadShoDowSed, FleRadShoUpw, FleRadLonDow, FleRadLonUpw,
  // SensHeaFlxAirWat, VapHeaFlxAirWat, SensHeaFlxWatSed, HeaFlxPrc).
  void WriteRow(double timeSinceStart, double dayNumber, std::span<const double> values);
  // From now on, keeps the water temperature of each row as a reader of the
  // file takes it; row k is due at timStart + k/24 (room for `rows`).
  void KeepTemWat(double timStart, std::size_t rows);
  // The water temperatures kept, one per row, once the file is published;
  // nothing when they were not kept or a row is one that the reader would
  // not take as it stands.
  std::optional<std::span<const double>> KeptTemWat() const;
  // Closes the scratch file (checked) and gives its header and rows, behind
  // the stamp line, the name `file` (through `stampScratch`, PublishStamped):
  // the file exists only complete.
  void Finish(const InputStamp& stamp, const std::filesystem::path& file,
              const std::filesystem::path& stampScratch);

 private:
  // The stamp line and the header, before the first row.
  void BeginRows();

  mu::TextFile scratch_;
  std::filesystem::path scratch_path_;
  bool monthly_ = false;
  std::function<std::string()> stamp_line_;
  bool begun_ = false;  // the header is written
  std::optional<mu::Format> format_;
  std::vector<mu::FmtArg> args_;
  std::string line_;
  // The values of the last row as a reader parses them, when the row was
  // written without the format.
  std::array<double, 11> printed_{};
  bool printed_known_ = false;
  // The text of each value of the last rows; the dates of the rows.
  std::array<mu::FieldMemo, 11> memo_{};
  DateTextCache dates_;

  // The rows as a reader takes them (KeepTemWat).
  void KeepRow(double timeSinceStart, double dayNumber, const DateText& date,
               std::span<const double> values);
  bool keep_ = false;        // keeping the temperatures
  bool readable_ = false;    // every row so far is one the reader takes
  bool published_ = false;   // Finish has given the file its name
  double keep_start_ = 0.0;  // day number of the start (row k is due k/24 later)
  std::vector<double> kept_tem_wat_;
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
  // Takes the water temperatures of the rows from `temWat` (one per row, as
  // TemFileWriter::KeptTemWat gives them for the file opened) instead of
  // reading the rows; the checks of the order of the rows and of the end of
  // the file stay.
  void UseKeptTemWat(std::span<const double> temWat);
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
  std::optional<std::span<const double>> kept_;  // UseKeptTemWat
  std::vector<std::string> header_;

  [[noreturn]] void FailEndsBefore(double time) const;

 public:
  // The header lines read by Open (each beginning with "*").
  const std::vector<std::string>& Header() const { return header_; }
};

}  // namespace fate
