#include "fate/watersystem/temperature_file.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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

namespace {

// The row layout F9.3, 1X, A17, then per value 1X, F12.4: where the text of
// value k begins, and its width.
constexpr std::size_t kValueWidth = 12;
constexpr std::size_t ValueColumn(std::size_t k) { return 9 + 1 + 17 + k * (1 + kValueWidth) + 1; }

// The number that a reader parses from the text of an F12.4 field: its
// digits form a whole number n, and n / 1e4 is the double nearest to the
// printed decimal, which is also what the parse gives. Nothing for a text of
// another form.
std::optional<double> PrintedValue(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  const bool minus = i < field.size() && field[i] == '-';
  if (minus) ++i;
  std::uint64_t n = 0;
  int decimals = -1;  // digits after the point, once it is passed
  for (; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '.' && decimals < 0) {
      decimals = 0;
    } else if (c >= '0' && c <= '9') {
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      if (decimals >= 0) ++decimals;
    } else {
      return std::nullopt;
    }
  }
  if (decimals != 4) return std::nullopt;
  const double v = static_cast<double>(n) / 1e4;
  return minus ? -v : v;
}

// A text that a reader takes for one word: blanks at its end only.
bool OneWord(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  if (last == std::string_view::npos) return false;
  const std::string_view word = text.substr(0, last + 1);
  return word.find(' ') == std::string_view::npos && word.find('\t') == std::string_view::npos;
}

// The reader's range of the water temperature (K) and of the depth (m).
bool TemWatInRange(double v) { return v > 200.0 && v < 350.0; }
bool DepthInRange(double v) { return v >= 0.0 && v <= 1000.0; }

}  // namespace

void TemFileWriter::Open(const std::filesystem::path& scratch, bool monthly,
                         std::function<std::string()> stampLine) {
  if (scratch_.IsOpen()) scratch_.Close();
  scratch_.OpenNew(scratch);
  scratch_path_ = scratch;
  monthly_ = monthly;
  stamp_line_ = std::move(stampLine);
  begun_ = false;
  format_.emplace(monthly ? "(f9.3,1x,a17,1x,f12.4)" : "(f9.3,1x,a17,11(1x,f12.4))");
  args_.reserve(13);
  line_.reserve(256);
  keep_ = false;
  published_ = false;
  kept_tem_wat_.clear();
}

// The scratch file becomes the temperature file: the header comes first.
void TemFileWriter::BeginRows() {
  begun_ = true;
  if (stamp_line_) scratch_.WriteLine(stamp_line_());
  for (const auto& line : TemFileHeader(monthly_)) scratch_.WriteLine(line);
}

void TemFileWriter::KeepTemWat(double timStart, std::size_t rows) {
  keep_ = true;
  readable_ = true;
  keep_start_ = timStart;
  kept_tem_wat_.clear();
  kept_tem_wat_.reserve(rows);
}

std::optional<std::span<const double>> TemFileWriter::KeptTemWat() const {
  if (!keep_ || !readable_ || !published_) return std::nullopt;
  return std::span<const double>(kept_tem_wat_);
}

// What the reader checks of a row, here for a row as it is written: the date
// text that of the hour the row is due, one word; every value printed as a
// plain number with a blank before it (a value of 1e5 or more might fill its
// field, one that cannot be printed gets asterisks); the temperature and the
// depth as printed within their ranges.
void TemFileWriter::KeepRow(double timeSinceStart, double dayNumber, const DateText& date,
                            std::span<const double> values) {
  if (!readable_) return;
  const double due = keep_start_ + static_cast<double>(kept_tem_wat_.size() + 1) / 24.0;
  bool readable = (dayNumber == due || dates_.Of(due).View() == date.View()) &&
                  OneWord(date.View()) &&
                  timeSinceStart >= 0.0 && timeSinceStart < 99999.0 &&
                  values.size() == (monthly_ ? 1u : 11u);
  // A row written here holds no value of 1e5 or more: such a value goes
  // through the format.
  if (!printed_known_)
    for (double v : values) readable = readable && std::fabs(v) < 1e5;
  // Value k as a reader parses it from the row.
  auto printed = [&](std::size_t k) -> std::optional<double> {
    if (printed_known_) return printed_[k];
    return PrintedValue(std::string_view(line_).substr(ValueColumn(k), kValueWidth));
  };
  std::optional<double> temWat;
  if (readable) {
    temWat = printed(0);
    readable = temWat && TemWatInRange(*temWat);
  }
  if (readable && !monthly_) {
    const auto depth = printed(1);
    readable = depth && DepthInRange(*depth);
  }
  readable_ = readable;
  if (readable) kept_tem_wat_.push_back(*temWat);
}

void TemFileWriter::WriteRow(double timeSinceStart, double dayNumber,
                             std::span<const double> values) {
  if (!begun_) BeginRows();
  const DateText date = dates_.Of(dayNumber);
  // The row written here, F9.3, 1X, A17, then per value 1X, F12.4; a row
  // with a number that is not written here goes wholly through the format.
  const std::size_t n = values.size();
  line_.assign(ValueColumn(n) - 1, ' ');
  char* const c = line_.data();
  double time = 0.0;
  bool written = n == (monthly_ ? 1u : 11u) && mu::FixedChars(c, 9, 3, timeSinceStart, time);
  std::memcpy(c + 10, date.Chars.data(), date.Chars.size());
  for (std::size_t k = 0; k < n && written; ++k) {
    // A value as in the row before keeps its text.
    char* const field = c + ValueColumn(k);
    mu::FieldMemo& memo = memo_[k];
    if (const std::string_view kept = memo.TextFor(values[k]); kept.size() == kValueWidth) {
      std::memcpy(field, kept.data(), kValueWidth);
      printed_[k] = memo.Printed();
      continue;
    }
    written = mu::FixedChars(field, kValueWidth, 4, values[k], printed_[k]);
    if (written) memo.KeepChars<kValueWidth>(values[k], field, printed_[k]);
  }
  printed_known_ = written;
  if (!written) {
    args_.clear();
    args_.emplace_back(timeSinceStart);
    args_.emplace_back(date.View());
    for (double v : values) args_.emplace_back(v);
    line_.clear();
    format_->WriteTo(line_, args_);
  }
  // A row written here ends with the last digit of its last value.
  scratch_.WriteLine(written ? std::string_view(line_) : TrimRight(line_));
  if (keep_) KeepRow(timeSinceStart, dayNumber, date, values);
}

void TemFileWriter::Finish(const InputStamp& stamp, const std::filesystem::path& file,
                           const std::filesystem::path& stampScratch) {
  if (!begun_) BeginRows();
  scratch_.Close();
  PublishStamped(scratch_path_, file, stampScratch, stamp);
  published_ = true;
}

// ---------------------------------------------------------------------------

void TemFileReader::Open(const std::filesystem::path& file) {
  file_ = file;
  name_ = file.filename().string();
  rows_read_ = 0;
  line_number_ = 0;
  columns_ = 0;
  pending_ = false;
  kept_.reset();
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

void TemFileReader::UseKeptTemWat(std::span<const double> temWat) { kept_ = temWat; }

void TemFileReader::FailEndsBefore(double time) const {
  mu::FailInFile(name_, "ReadTemFile",
                 "The water-temperature file " + name_ + " ends before the simulated period",
                 "no row for " + std::string(TrimRight(DayToDateStr(time).View())),
                 "Compute the water temperature for this period (OptTem OnLine)");
}

double TemFileReader::TemWatOfRow(std::size_t row, double time) {
  if (row < rows_read_ || row == 0)
    mu::FailInFile(name_, "ReadTemFile", "Cannot go back in the water-temperature file " + name_,
                   "row " + std::to_string(row) + " asked after row " + std::to_string(rows_read_));
  if (kept_) {
    if (row > kept_->size()) FailEndsBefore(time);
    rows_read_ = row;
    temwat_ = (*kept_)[row - 1];
    return temwat_;
  }
  while (rows_read_ < row) {
    if (pending_) {
      pending_ = false;
    } else {
      if (!in_.ReadLine(line_)) FailEndsBefore(time);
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
    const bool bad = k == 2 ? !TemWatInRange(*v) : k == 3 ? !DepthInRange(*v) : false;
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
