#include "fate/watersystem/temperature_file.h"

#include <array>
#include <fstream>
#include <string_view>

#include "fate/core/calendar.h"
#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/text.h"

namespace fate {

using mu::TrimRight;

std::vector<std::string> TemFileHeader(bool monthly) {
  const std::string dashes = "*" + std::string(80, '-');
  if (monthly)
    return {dashes, "*    Time              Date       TemWat",
            "*                                    (K)", dashes};
  return {dashes,
          "*    Time              Date       TemWat  AvgDepWat  FleRadShoDow  FleRadShoUpw   "
          "FleRadLonUpw  VapHeaFlxAirWat  HeaFlxPrc  FleRadShoDowSed  FleRadLonDow  "
          "SensHeaFlxAirWat  SensHeaFlxWatSed",
          "*                                    (K)        (m)       (W.m-2)       (W.m-2)   "
          "(W.m-2)          (W.m-2)    (W.m-2)          (W.m-2)  (kg.s-1.m-2)           "
          "(W.m-2)           (W.m-2)",
          dashes};
}

// ---------------------------------------------------------------------------

void TemFileWriter::Open(const std::filesystem::path& scratch, bool monthly) {
  if (scratch_.IsOpen()) scratch_.Close();
  scratch_.OpenNew(scratch);
  scratch_path_ = scratch;
  monthly_ = monthly;
  format_.emplace(monthly ? "(f9.3,1x,a17,1x,f12.4)" : "(f9.3,1x,a17,11(1x,f12.4))");
  args_.reserve(13);
  line_.reserve(256);
  // The scratch file becomes the temperature file: the header comes first.
  for (const auto& line : TemFileHeader(monthly_)) scratch_.WriteLine(line);
}

void TemFileWriter::WriteRow(double timeSinceStart, double dayNumber,
                             std::span<const double> values) {
  const DateText date = DayToDateStr(dayNumber);
  args_.clear();
  args_.emplace_back(timeSinceStart);
  args_.emplace_back(date.View());
  for (double v : values) args_.emplace_back(v);
  line_.clear();
  format_->WriteTo(line_, args_);
  scratch_.WriteLine(TrimRight(line_));
}

void TemFileWriter::Finish(const InputStamp& stamp, const std::filesystem::path& file,
                           const std::filesystem::path& stampScratch) {
  scratch_.Close();
  PublishStamped(scratch_path_, file, stampScratch, stamp);
}

// ---------------------------------------------------------------------------

void TemFileReader::Open(const std::filesystem::path& file) {
  file_ = file;
  name_ = file.filename().string();
  rows_read_ = 0;
  line_number_ = 0;
  columns_ = 0;
  pending_ = false;
  header_.clear();
  line_.reserve(256);
  if (!in_.Open(file) || !in_.ReadLine(line_))
    mu::FailInFile(name_, "WaterTemperature", "No records found in file " + name_);
  // The header: every line that begins with "*". Its column-name line gives
  // the number of columns of a row.
  do {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    ++line_number_;
    if (line_.empty() || line_[0] != '*') {
      pending_ = true;
      break;
    }
    header_.push_back(line_);
    if (columns_ == 0 && line_.rfind("* Computed from inputs ", 0) != 0 &&
        line_.find("TemWat") != std::string::npos &&
        line_.find("Date") != std::string::npos)
      columns_ = mu::CountItems(std::string_view(line_).substr(1));
  } while (in_.ReadLine(line_));
  if (columns_ == 0)
    mu::FailInFile(name_, "WaterTemperature",
                   "The water-temperature file " + name_ + " has no column-name line",
                   "Expected a header line \"*    Time    Date    TemWat ...\"",
                   "Compute the water temperature afresh (OptTem OnLine)");
  // Time, date and the water temperature at least: a row of fewer columns
  // holds no temperature.
  if (columns_ < 3)
    mu::FailInFile(name_, "WaterTemperature",
                   "The column-name line of the water-temperature file " + name_ + " names " +
                       std::to_string(columns_) + " columns",
                   "Expected at least the columns Time, Date and TemWat",
                   "Compute the water temperature afresh (OptTem OnLine)");
}

double TemFileReader::TemWatOfRow(std::size_t row, double time) {
  if (row < rows_read_ || row == 0)
    mu::FailInFile(name_, "ReadTemFile", "Cannot go back in the water-temperature file " + name_,
                   "row " + std::to_string(row) + " asked after row " + std::to_string(rows_read_));
  while (rows_read_ < row) {
    if (pending_) {
      pending_ = false;
    } else {
      if (!in_.ReadLine(line_))
        mu::FailInFile(name_, "ReadTemFile",
                       "The water-temperature file " + name_ + " ends before the simulated period",
                       "no row for " + std::string(TrimRight(DayToDateStr(time).View())),
                       "Compute the water temperature for this period (OptTem OnLine)");
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      ++line_number_;
    }
    ++rows_read_;
  }
  auto where = [this] { return "line " + std::to_string(line_number_) + " of file " + name_; };
  // The words of the row, split once: blanks and tabs separate them, as for
  // counting the items of a row.
  std::array<std::string_view, 32> all;
  const std::size_t na = mu::SplitWords(line_, " \t", all);
  if (na < 2)
    mu::FailInFile(name_, "ReadTemFile", "error reading water temperature on date ", where());
  const std::string_view date = all[1];
  const DateText expected = DayToDateStr(time);
  const std::string_view want = TrimRight(expected.View());
  if (date != want)
    mu::FailInFile(name_, "ReadTemFile",
                   "The water-temperature file " + name_ + " does not fit the simulated period",
                   where() + " holds " + mu::Shown(date) + ", expected " + std::string(want),
                   "Compute the water temperature for this period (OptTem OnLine)");
  // Every row holds the columns of the header: a missing or an inserted
  // value, or a decimal comma, would put another column in place of the
  // temperature.
  const std::size_t items = na < all.size() ? na : mu::CountItems(line_);
  if (items != columns_ || line_.find(',') != std::string::npos)
    mu::FailInFile(name_, "ReadTemFile",
                   "error reading TemWatRef on date " + std::string(date),
                   where() + ": expected " + std::to_string(columns_) + " columns, found " +
                       std::to_string(items) +
                       (line_.find(',') != std::string::npos ? " (a decimal comma?)" : ""));
  for (std::size_t k = 2; k < na; ++k) {
    // Only the temperature and the depth are used; the other columns must
    // be numbers.
    const auto v = k <= 3 ? mu::ParseReal(all[k])
                          : (mu::IsReal(all[k]) ? std::optional<double>(0.0) : std::nullopt);
    if (!v)
      mu::FailInFile(name_, "ReadTemFile", "error reading TemWatRef on date " + std::string(date),
                     where() + ": \"" + mu::Shown(all[k]) + "\" in column " +
                         std::to_string(k + 1) + " is not a number");
    // The water temperature and the depth must be physical.
    const bool bad = k == 2 ? !(*v > 200.0 && *v < 350.0) : k == 3 ? !(*v >= 0.0 && *v <= 1000.0)
                                                                  : false;
    if (bad)
      mu::FailInFile(name_, "ReadTemFile",
                     std::string(k == 2 ? "Water temperature " : "Water depth ") +
                         mu::Shown(all[k]) + (k == 2 ? " K" : " m") + " on date " +
                         std::string(date) + " is outside its range",
                     where() + (k == 2 ? ": expected a temperature above 200 K and below 350 K"
                                       : ": expected a depth from 0 to 1000 m"));
    if (k == 2) temwat_ = *v;
  }
  return temwat_;
}

}  // namespace fate
