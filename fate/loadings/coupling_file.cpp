/*
 * Reads the line-oriented coupling files: free functions split list-directed lines into items,
 * parse numbers and format message pieces, and CouplingFile reads a file line by line. ReadLine
 * records each line's start offset and number so that BackSpace can step back one line, on which
 * SkipHeader and FindHeaderLine rely. ReadRecord parses one record into the caller's values,
 * keeping caches across calls so that repeated text is not parsed again: the last record's text,
 * each column's last item, and the day of the last date word. It checks item counts, hourly dates
 * and ranges, returning a status. Where and FailRecord build messages from fields that the last
 * ReadRecord set, so they are meaningful only after a failed read.
 */
#include "fate/loadings/coupling_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "fate/core/calendar.h"
#include "fate/core/input_dates.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/text.h"

namespace fate {

bool IsHeaderLine(std::string_view line) {
  return !line.empty() && (line[0] == '*' || line[0] == '$' || line[0] == '#');
}

std::string_view Trim(std::string_view text) { return mu::Trim(text, " \t"); }

bool NextItem(std::string_view line, std::size_t& pos, std::string_view& item) {
  const std::size_t n = line.size();
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  while (pos < n && separator(line[pos])) ++pos;
  if (pos >= n) return false;
  // A quoted item runs to the closing quote or the line's end, and the closing quote is skipped.
  if (line[pos] == '\'' || line[pos] == '"') {
    const char quote = line[pos];
    const std::size_t start = ++pos;
    while (pos < n && line[pos] != quote) ++pos;
    item = line.substr(start, pos - start);
    if (pos < n) ++pos;
    return true;
  }
  const std::size_t start = pos;
  while (pos < n && !separator(line[pos])) ++pos;
  item = line.substr(start, pos - start);
  // Moving pos to the end makes later calls return false too. Example: "12 'x y',3 / 4" yields 12,
  // x y, 3 and then stops.
  if (item == "/") {
    pos = n;
    return false;
  }
  return true;
}

std::size_t SplitItems(std::string_view line, std::span<std::string_view> out) {
  std::size_t count = 0;
  std::size_t pos = 0;
  std::string_view item;
  while (NextItem(line, pos, item)) {
    // Counting goes on past out.size(), so the caller can tell the line held more items.
    if (count < out.size()) out[count] = item;
    ++count;
  }
  return count;
}

namespace {

// A number of at most 15 digits whose exponent (with the decimals) lies
// within 22 ("-0.072", "3.6", "0.8750E-01", "12"), converted as the exact
// product or quotient of two numbers that doubles hold exactly: one
// rounding, to the nearest double, as the general conversion rounds.
std::optional<double> ShortNumber(std::string_view item) {
  // Every power up to 1e22 is exact in a double.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const std::size_t n = item.size();
  std::size_t i = 0;
  const bool minus = n > 0 && item[0] == '-';
  if (n > 0 && (item[0] == '-' || item[0] == '+')) i = 1;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int decimals = -1;  // digits after the point, once there is one
  for (; i < n; ++i) {
    const char c = item[i];
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') break;
    // At most 15 digits keeps the mantissa below 2^53, so it is exact as a double; leading zeros
    // count as digits.
    if (++digits > 15) return std::nullopt;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    if (decimals >= 0) ++decimals;
  }
  if (digits == 0) return std::nullopt;
  int exponent = 0;
  if (i < n) {
    const char c = item[i];
    // Fortran exponent letters E, D and Q are taken in either case; any other trailing character,
    // including a second point, refuses the fast form.
    if (c != 'e' && c != 'E' && c != 'd' && c != 'D' && c != 'q' && c != 'Q') return std::nullopt;
    bool negative = false;
    if (++i < n && (item[i] == '-' || item[i] == '+')) negative = item[i++] == '-';
    // The exponent needs one to three digits.
    if (i == n || n - i > 3) return std::nullopt;
    for (; i < n; ++i) {
      if (item[i] < '0' || item[i] > '9') return std::nullopt;
      exponent = exponent * 10 + (item[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // Example: "0.8750E-01" has mantissa 8750, decimals 4 and exponent -1, so power -5 and 8750 /
  // 1e5 = 0.0875.
  const int power = exponent - (decimals < 0 ? 0 : decimals);
  if (power < -22 || power > 22) return std::nullopt;
  const double m = static_cast<double>(mantissa);
  const double value = power < 0 ? m / kPowers[-power] : m * kPowers[power];
  return minus ? -value : value;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view item) {
  if (const auto shortForm = ShortNumber(item)) return shortForm;
  char buf[64];
  if (item.empty() || item.size() >= sizeof(buf)) return std::nullopt;
  std::size_t k = 0;
  std::size_t i = 0;
  // A leading '+' is dropped because from_chars refuses it.
  if (item[0] == '+') i = 1;
  bool digits = false;
  for (; i < item.size(); ++i) {
    char c = item[i];
    // Exponent letters become 'e' for from_chars.
    if (c == 'd' || c == 'D' || c == 'q' || c == 'Q' || c == 'E') c = 'e';
    if (c >= '0' && c <= '9') digits = true;
    const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == '-' || c == '+';
    if (!allowed) return std::nullopt;
    buf[k++] = c;
  }
  if (!digits) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(buf, buf + k, value);
  // Trailing text that from_chars did not consume makes the item invalid.
  if (ec != std::errc() || end != buf + k) return std::nullopt;
  return value;
}

std::string Num(double v) {
  char buf[32];
  // %g shows at most six significant digits.
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string I2(int i) {
  if (i >= -9 && i <= 99) return mu::Fmt("(i2)", {i});
  return std::to_string(i);
}

std::string NameItem(std::string_view item) {
  return std::string(Trim(item.substr(0, std::min<std::size_t>(item.size(), 32))));
}

// ---------------------------------------------------------------- CouplingFile

bool CouplingFile::TryOpen(const std::filesystem::path& path, std::string name) {
  // Resets the per-file line and date state so that a reopened unit starts afresh.
  Close();
  if (!in_.Open(path)) return false;
  name_ = std::move(name);
  line_.reserve(256);
  line_number_ = 0;
  line_start_ = 0;
  at_end_ = false;
  time_ = 0.0;
  date_len_ = 0;
  first_items_ = -1;
  return true;
}

void CouplingFile::Open(const std::filesystem::path& path, std::string name,
                        std::string_view routine, const std::string& namedIn) {
  std::error_code ec;
  // The error_code overload reports a failure instead of throwing.
  const bool regular = std::filesystem::is_regular_file(path, ec);
  if (!regular || !TryOpen(path, name)) {
    mu::FailInFile(path.string(), std::string(routine),
                   "Cannot find file " + name + " with status old",
                   namedIn.empty() ? std::string() : "named in " + namedIn,
                   namedIn.empty() ? std::string()
                                   : "Expected a readable file of that name in folder " +
                                         path.parent_path().string());
  }
}

void CouplingFile::Close() { in_.Close(); }

void CouplingFile::Rewind() {
  in_.Seek(0);
  line_number_ = 0;
  line_start_ = 0;
  at_end_ = false;
}

bool CouplingFile::ReadLine() {
  if (!in_.IsOpen()) return false;
  // Recorded before the read, so BackSpace can seek back to this line's start; only the latest
  // line can be stepped back to.
  line_start_ = in_.Tell();
  if (!in_.ReadLine(line_)) {
    line_.clear();
    at_end_ = true;
    return false;
  }
  // Drops the carriage return of CRLF line ends.
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  ++line_number_;
  return true;
}

void CouplingFile::BackSpace() {
  if (!in_.IsOpen() || line_number_ == 0) return;
  in_.Seek(line_start_);
  // A read that hit the end did not count a line, so none is taken off.
  if (!at_end_) --line_number_;
  at_end_ = false;
}

void CouplingFile::SkipHeader() {
  while (ReadLine()) {
    if (!IsHeaderLine(line_)) {
      BackSpace();
      first_record_line_ = line_number_ + 1;
      return;
    }
  }
  first_record_line_ = line_number_ + 1;
}

void CouplingFile::ExpectHourly(double timStart, bool numbered) {
  expect_hourly_ = true;
  numbered_ = numbered;
  tim_start_ = timStart;
  // Assumes labels at hour ends until the first record shows otherwise.
  label_shift_ = 1;
}

bool CouplingFile::FindHeaderLine(std::string_view key) {
  while (ReadLine()) {
    // The first non-header line is not stepped back, so it stays in Line().
    if (!IsHeaderLine(line_)) return false;
    if (std::string_view(line_).substr(0, key.size()) == key) return true;
  }
  return false;
}

RecordStatus CouplingFile::ReadRecord(bool leadingNumber, std::span<double> values,
                                      int numItems, std::span<const ValueRange> ranges) {
  date_len_ = 0;
  bad_range_ = nullptr;
  // Zero or a negative count means values.size().
  items_wanted_ = numItems == 0 ? values.size() : numItems < 0 ? values.size()
                                                                : static_cast<std::size_t>(numItems);
  if (!ReadLine()) return RecordStatus::EndOfFile;
  const std::string_view line(line_);
  std::size_t pos = 0;
  std::string_view item;
  if (leadingNumber) {
    if (!NextItem(line, pos, item)) return RecordStatus::TooFewItems;
    const auto n = ParseNumber(item);
    if (!n) {
      bad_item_ = std::string(item);
      return RecordStatus::NotANumber;
    }
    // The leading number is stored but not otherwise used.
    leading_ = *n;
  }
  if (!NextItem(line, pos, item)) return RecordStatus::TooFewItems;
  // A date word longer than the 32-character buffer is cut.
  date_len_ = std::min(item.size(), date_.size());
  std::copy_n(item.begin(), date_len_, date_.begin());
  // A record whose text after the date word is that of the record before
  // (read as this one is) holds its items and values.
  const std::string_view rest = line.substr(pos);
  // A repeat is possible only without a leading number, after an accepted record with as many
  // values and the same text after the date word. It skips splitting and parsing.
  const bool repeated = !leadingNumber && last_rest_kept_ &&
                        last_values_.size() == values.size() && rest == last_rest_;
  last_rest_kept_ = false;
  // The numbers are counted (and those of the values kept) before the date
  // is converted, so that a short record is reported as such. Items after
  // the last one needed are not read; a decimal comma is refused, whatever
  // the reader needs of the record.
  std::size_t k = repeated ? items_found_ : 0;
  if (!repeated) {
    items_.clear();
    while (NextItem(line, pos, item)) {
      // Views into line_, valid only until the next ReadLine.
      if (k < values.size()) items_.push_back(item);
      ++k;
    }
  }
  items_found_ = k;
  const std::size_t before = leadingNumber ? 2 : 1;
  // Only lines holding a comma are passed to the decimal-comma test, with the leading items
  // counted in.
  if (line.find(',') != std::string_view::npos &&
      mu::DecimalComma(mu::SplitListItems(line), before + items_wanted_))
    return RecordStatus::DecimalComma;
  if (k < items_wanted_ || k < values.size()) return RecordStatus::TooFewItems;
  // The first record sets the count; rereading that same line after BackSpace sets it again rather
  // than comparing. Example: 5 numbers on the first record and 6 later give ItemCountChanged.
  if (first_items_ < 0 || line_number_ == first_items_line_) {
    first_items_ = static_cast<long>(k);
    first_items_line_ = line_number_;
  } else if (static_cast<long>(k) != first_items_) {
    return RecordStatus::ItemCountChanged;
  }
  try {
    // A date the conversion rejects with ModelError becomes BadDate; time_ then keeps the previous
    // record's time.
    time_ = WordTime(DateWord());
  } catch (const mu::ModelError&) {
    return RecordStatus::BadDate;
  }
  if (repeated) std::copy(last_values_.begin(), last_values_.end(), values.begin());
  if (kept_items_.size() < values.size()) kept_items_.resize(values.size());
  for (k = 0; k < values.size() && !repeated; ++k) {
    const std::string_view text = items_[k];
    KeptItem& kept = kept_items_[k];
    // The column's last text, when unchanged, reuses its value unparsed.
    if (kept.Length > 0 && text.size() == kept.Length &&
        std::equal(text.begin(), text.end(), kept.Text.begin())) {
      values[k] = kept.Value;
      continue;
    }
    const auto v = ParseNumber(text);
    // An infinite or NaN value counts as not a number.
    if (!v || !std::isfinite(*v)) {
      bad_item_ = std::string(text);
      return RecordStatus::NotANumber;
    }
    values[k] = *v;
    // Text longer than 24 characters is not kept.
    kept.Length = text.size() <= kept.Text.size() ? text.size() : 0;
    std::copy_n(text.begin(), kept.Length, kept.Text.begin());
    kept.Value = *v;
  }
  if (expect_hourly_) {
    const long n = static_cast<long>(line_number_) - first_record_line_ + 1;
    constexpr double kMinute = 1.0 / 1440.0;
    // A file without record numbers may label its hours at their start
    // (00:00 to 23:00) rather than at their end: its first record shows
    // which, and every later record is one hour after the one before.
    if (n == 1 && !numbered_)
      label_shift_ = std::abs(time_ - tim_start_) <= 0.5 * kMinute ? 0 : 1;
    expected_number_ = n;
    // Example: start 100, shift 1: record 3 is expected at 100 + 3/24 = 100.125; with shift 0
    // record 1 is expected at 100.
    expected_time_ = tim_start_ + static_cast<double>(n - 1 + label_shift_) / 24.0;
    if (std::abs(time_ - expected_time_) > 0.5 * kMinute) return RecordStatus::WrongDate;
  }
  for (k = 0; k < values.size() && k < ranges.size(); ++k) {
    // Written as a negation so that a NaN would fail as well.
    if (!(values[k] >= ranges[k].Min && values[k] <= ranges[k].Max)) {
      bad_range_ = &ranges[k];
      bad_value_ = values[k];
      return RecordStatus::OutOfRange;
    }
  }
  // Only a record that passed every check can serve as the next one's repeat.
  if (!leadingNumber) {
    last_rest_.assign(rest);
    last_values_.assign(values.begin(), values.end());
    last_rest_kept_ = true;
  }
  return RecordStatus::Ok;
}

// StrToDayNumber of a date word. The hourly records of a day differ in their
// hour and minute only ("05-Jan-1990-09:00"): the day of a word of that form
// is converted once, and its time of day added as StrToDayNumber adds it.
double CouplingFile::WordTime(std::string_view word) {
  const auto field = [word](std::size_t at, int& value) {
    const char a = word[at], b = word[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return true;
  };
  int hour = 0, minute = 0;
  // Only a 17-character word with two digits each for hour (12-13) and minute (15-16) takes the
  // day-and-time path.
  const bool dayAndTime = word.size() == 17 && field(12, hour) && field(15, minute);
  // 24:00 is the end of the day.
  const bool timeOfDay = minute <= 59 && (hour <= 23 || (hour == 24 && minute == 0));
  const std::string_view day = word.substr(0, 12);
  // Same 12-character day as the last converted word: only the hour and minute are added to its
  // cached start.
  if (dayAndTime && timeOfDay && day == std::string_view(day_text_.data(), day_text_len_))
    return day_start_ + hour / 24.0 + minute / 1440.0;
  const double time = StrToDayNumber(word);
  if (dayAndTime) {
    // Refreshes the cache with the day's number, one less than DateToDay, which the fast path
    // takes as the day's 00:00.
    day_start_ = DateToDay(StrToDate(word)) - 1.0;
    day_text_len_ = day.size();
    std::copy(day.begin(), day.end(), day_text_.begin());
  }
  return time;
}

std::string CouplingFile::At() const {
  return "File " + name_ + ", line " + std::to_string(line_number_);
}

std::string CouplingFile::Where(RecordStatus status, bool leadingNumber,
                                std::size_t numValues) const {
  // Reports the larger of the caller's count and the count the record was read for.
  const std::size_t nv = std::max(numValues, items_wanted_);
  const std::string expected = std::string(leadingNumber ? "a number, " : "") +
                               "a date word and " + std::to_string(nv) + " numbers";
  switch (status) {
    case RecordStatus::EndOfFile:
      return "File " + name_ + " ends after line " + std::to_string(line_number_) +
             ", before the end of the simulation";
    case RecordStatus::TooFewItems: {
      std::string found;
      // The found count is shown only when the date word was reached.
      if (date_len_ > 0)
        found = "; found " + std::to_string(items_found_) + " numbers after the date word";
      return At() + ": expected " + expected + found;
    }
    case RecordStatus::DecimalComma:
      return At() + ": a decimal comma is found; expected " + expected +
             " written with a decimal point";
    case RecordStatus::NotANumber:
      return At() + ": \"" + mu::Shown(bad_item_) + "\" is not a number; expected " + expected;
    case RecordStatus::BadDate:
      return At() + ": \"" + mu::Shown(DateWord()) +
             "\" is not a date word of the form dd-mmm-yyyy-hh:mm";
    case RecordStatus::WrongDate:
      return At() + ": the record is dated " + std::string(DayToDateStr(time_).Str()) +
             ", expected " + std::string(DayToDateStr(expected_time_).Str()) +
             " (hour " + std::to_string(expected_number_) + " of the run)";
    case RecordStatus::OutOfRange:
      return At() + ": " + std::string(bad_range_ ? bad_range_->Name : "value") + " " +
             Num(bad_value_) + " is outside its range " +
             Num(bad_range_ ? bad_range_->Min : 0.0) + " to " +
             Num(bad_range_ ? bad_range_->Max : 0.0);
    case RecordStatus::ItemCountChanged:
      return At() + ": the record holds " + std::to_string(items_found_) +
             " numbers after the date word where the first record (line " +
             std::to_string(first_items_line_) + ") holds " + std::to_string(first_items_) +
             "; a value inserted or lost would shift the columns: expected " + expected;
    case RecordStatus::Ok:
      break;
  }
  return At();
}

void FailRecord(const CouplingFile& file, std::string_view routine, std::string_view kind,
                RecordStatus status, bool leadingNumber, std::size_t numValues, bool dateText) {
  // The last time that could be converted, so for a bad date it is that of the record before.
  const double t = file.RecordTime();
  const std::string when =
      dateText ? DayToDateStr(t).Str() : mu::Fmt("(f8.2)", {t});
  mu::FailInFile(file.Name(), std::string(routine),
                 "Fatal while reading " + std::string(kind) + " record ",
                 "The error occurred at Tim = " + when,
                 file.Where(status, leadingNumber, numValues));
}

}  // namespace fate
