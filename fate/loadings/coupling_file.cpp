#include "fate/loadings/coupling_file.h"

#include <algorithm>
#include <charconv>

#include "fate/core/calendar.h"
#include "fate/core/input_dates.h"
#include "lib/error.h"
#include "lib/format.h"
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
    if (count < out.size()) out[count] = item;
    ++count;
  }
  return count;
}

std::optional<double> ParseNumber(std::string_view item) {
  char buf[64];
  if (item.empty() || item.size() >= sizeof(buf)) return std::nullopt;
  std::size_t k = 0;
  std::size_t i = 0;
  if (item[0] == '+') i = 1;
  bool digits = false;
  for (; i < item.size(); ++i) {
    char c = item[i];
    if (c == 'd' || c == 'D' || c == 'q' || c == 'Q' || c == 'E') c = 'e';
    if (c >= '0' && c <= '9') digits = true;
    const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == '-' || c == '+';
    if (!allowed) return std::nullopt;
    buf[k++] = c;
  }
  if (!digits) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(buf, buf + k, value);
  if (ec != std::errc() || end != buf + k) return std::nullopt;
  return value;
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
  Close();
  in_.open(path, std::ios::binary);
  if (!in_.is_open()) return false;
  name_ = std::move(name);
  line_.reserve(256);
  line_number_ = 0;
  line_start_ = 0;
  at_end_ = false;
  time_ = 0.0;
  date_len_ = 0;
  return true;
}

void CouplingFile::Open(const std::filesystem::path& path, std::string name,
                        std::string_view routine) {
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(path, ec);
  if (!regular || !TryOpen(path, name)) {
    mu::FailInFile(path.string(), std::string(routine),
                   "Cannot find file " + name + " with status old");
  }
}

void CouplingFile::Close() {
  if (in_.is_open()) in_.close();
  in_.clear();
}

void CouplingFile::Rewind() {
  in_.clear();
  in_.seekg(0);
  line_number_ = 0;
  line_start_ = 0;
  at_end_ = false;
}

bool CouplingFile::ReadLine() {
  if (!in_.is_open()) return false;
  in_.clear();
  line_start_ = in_.tellg();
  if (!std::getline(in_, line_)) {
    line_.clear();
    at_end_ = true;
    return false;
  }
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  ++line_number_;
  return true;
}

void CouplingFile::BackSpace() {
  if (!in_.is_open() || line_number_ == 0) return;
  in_.clear();
  in_.seekg(line_start_);
  if (!at_end_) --line_number_;
  at_end_ = false;
}

void CouplingFile::SkipHeader() {
  while (ReadLine()) {
    if (!IsHeaderLine(line_)) {
      BackSpace();
      return;
    }
  }
}

bool CouplingFile::FindHeaderLine(std::string_view key) {
  while (ReadLine()) {
    if (!IsHeaderLine(line_)) return false;
    if (std::string_view(line_).substr(0, key.size()) == key) return true;
  }
  return false;
}

RecordStatus CouplingFile::ReadRecord(bool leadingNumber, std::span<double> values) {
  date_len_ = 0;
  if (!ReadLine()) return RecordStatus::EndOfFile;
  const std::string_view line(line_);
  std::size_t pos = 0;
  std::string_view item;
  if (leadingNumber) {
    if (!NextItem(line, pos, item)) return RecordStatus::TooFewItems;
    if (!ParseNumber(item)) {
      bad_item_ = std::string(item);
      return RecordStatus::NotANumber;
    }
  }
  if (!NextItem(line, pos, item)) return RecordStatus::TooFewItems;
  date_len_ = std::min(item.size(), date_.size());
  std::copy_n(item.begin(), date_len_, date_.begin());
  // The numbers are counted before the date is converted, so that a short
  // record is reported as such.
  std::size_t k = 0;
  const std::size_t numbersAt = pos;
  while (k < values.size() && NextItem(line, pos, item)) ++k;
  if (k < values.size()) return RecordStatus::TooFewItems;
  try {
    time_ = StrToDayNumber(DateWord());
  } catch (const mu::ModelError&) {
    return RecordStatus::BadDate;
  }
  pos = numbersAt;
  for (k = 0; k < values.size(); ++k) {
    NextItem(line, pos, item);
    const auto v = ParseNumber(item);
    if (!v) {
      bad_item_ = std::string(item);
      return RecordStatus::NotANumber;
    }
    values[k] = *v;
  }
  return RecordStatus::Ok;
}

std::string CouplingFile::At() const {
  return "File " + name_ + ", line " + std::to_string(line_number_);
}

std::string CouplingFile::Where(RecordStatus status, bool leadingNumber,
                                std::size_t numValues) const {
  const std::string expected = std::string(leadingNumber ? "a number, " : "") +
                               "a date word and " + std::to_string(numValues) + " numbers";
  switch (status) {
    case RecordStatus::EndOfFile:
      return "File " + name_ + " ends after line " + std::to_string(line_number_) +
             ", before the end of the simulation";
    case RecordStatus::TooFewItems:
      return At() + ": expected " + expected;
    case RecordStatus::NotANumber:
      return At() + ": \"" + bad_item_ + "\" is not a number; expected " + expected;
    case RecordStatus::BadDate:
      return At() + ": \"" + std::string(DateWord()) +
             "\" is not a date word of the form dd-mmm-yyyy-hh:mm";
    case RecordStatus::Ok:
      break;
  }
  return At();
}

void FailRecord(const CouplingFile& file, std::string_view routine, std::string_view kind,
                RecordStatus status, bool leadingNumber, std::size_t numValues, bool dateText) {
  const double t = file.RecordTime();
  const std::string when =
      dateText ? DayToDateStr(t).Str() : mu::Fmt("(f8.2)", {t});
  mu::FailInFile(file.Name(), std::string(routine),
                 "Fatal while reading " + std::string(kind) + " record ",
                 "The error occurred at Tim = " + when,
                 file.Where(status, leadingNumber, numValues));
}

}  // namespace fate
