#include "fate/watersystem/temperature_file.h"

#include <array>
#include <string_view>

#include "fate/core/calendar.h"
#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/text.h"

namespace fate {

using mu::TrimRight;

namespace {

// The first three words of a line (blank-separated); returns their number.
std::size_t FirstWords(std::string_view line, std::array<std::string_view, 3>& w) {
  return mu::SplitWords(line, " \t", w);
}

}  // namespace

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
  scratch_.WriteLine(line_);
}

void TemFileWriter::Finish(mu::TextFile& tem) {
  if (scratch_.IsOpen()) scratch_.Close();
  for (const auto& line : TemFileHeader(monthly_)) tem.WriteLine(line);
  {
    std::ifstream rows(scratch_path_);
    for (std::string line; std::getline(rows, line);) tem.WriteLine(TrimRight(line));
  }
  tem.Close();
  mu::DeleteFile(scratch_path_);
}

// ---------------------------------------------------------------------------

void TemFileReader::Open(const std::filesystem::path& file) {
  if (in_.is_open()) in_.close();
  in_.clear();
  file_ = file;
  name_ = file.filename().string();
  rows_read_ = 0;
  line_number_ = 0;
  line_.reserve(256);
  in_.open(file);
  if (!in_ || !std::getline(in_, line_))
    mu::FailInFile(name_, "WaterTemperature", "No records found in file " + name_);
  line_number_ = 1;
  for (int i = 0; i < 3 && std::getline(in_, line_); ++i) ++line_number_;
}

double TemFileReader::TemWatOfRow(std::size_t row, double time) {
  if (row < rows_read_ || row == 0)
    mu::FailInFile(name_, "ReadTemFile", "Cannot go back in the water-temperature file " + name_,
                   "row " + std::to_string(row) + " asked after row " + std::to_string(rows_read_));
  while (rows_read_ < row) {
    if (!std::getline(in_, line_))
      mu::FailInFile(name_, "ReadTemFile",
                     "The water-temperature file " + name_ + " ends before the simulated period",
                     "no row for " + std::string(TrimRight(DayToDateStr(time).View())),
                     "Compute the water temperature for this period (OptTem OnLine)");
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    ++line_number_;
    ++rows_read_;
  }
  auto where = [this] { return "line " + std::to_string(line_number_) + " of file " + name_; };
  std::array<std::string_view, 3> w;
  const std::size_t n = FirstWords(line_, w);
  if (n < 2)
    mu::FailInFile(name_, "ReadTemFile", "error reading water temperature on date ", where());
  const DateText expected = DayToDateStr(time);
  const std::string_view want = TrimRight(expected.View());
  if (w[1] != want)
    mu::FailInFile(name_, "ReadTemFile",
                   "The water-temperature file " + name_ + " does not fit the simulated period",
                   where() + " holds " + std::string(w[1]) + ", expected " + std::string(want),
                   "Compute the water temperature for this period (OptTem OnLine)");
  const auto value = n < 3 ? std::nullopt : mu::ParseReal(w[2]);
  if (!value)
    mu::FailInFile(name_, "ReadTemFile", "error reading TemWatRef on date " + std::string(w[1]),
                   where());
  return *value;
}

}  // namespace fate
