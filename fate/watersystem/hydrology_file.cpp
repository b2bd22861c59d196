#include "fate/watersystem/hydrology_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "fate/core/calendar.h"
#include "fate/core/input_stamp.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/text.h"

namespace fate {

namespace {

constexpr int kValuesPerLine = 99;

constexpr std::string_view kHeaderWeir1 =
    "*  Time   Date                  QBouUpsWatCrs  QCre       DepWatCre";
constexpr std::string_view kHeaderWeir2 =
    "*                              (m3.s-1)        (m3.s-1)        (m)";
constexpr std::string_view kHeaderChina =
    "*  Time   Date                   Qbou(0)    QBou(1)      DepWat   FlwWatSpg    FlvLiqPrc   "
    "FlvLiqEvp";
constexpr std::string_view kHeader1 = "*  Time   Date                   Qbou(0)    QBou(1)      DepWat";
constexpr std::string_view kHeader2 = "*                               (m3.s-1)   (m3.s-1)        (m)";

// The words of a line into words (its room reused).
void SplitWords(std::string_view line, std::vector<std::string_view>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
}

// The first `count` words of a line into words (fewer when it has fewer).
void FirstWords(std::string_view line, std::size_t count, std::vector<std::string_view>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size() && words.size() < count) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
}

// The first word of a text, blanks and tabs separating words; empty for none.
std::string_view FirstWord(std::string_view text) {
  const std::size_t from = text.find_first_not_of(" \t");
  if (from == std::string_view::npos) return {};
  const std::size_t to = std::min(text.find(' ', from), text.find('\t', from));
  return text.substr(from, to - from);
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// "record <n> of file <name>".
std::string RecordName(int number, const std::filesystem::path& path) {
  return "record " + std::to_string(number) + " of file " + path.filename().string();
}

[[noreturn]] void FailRecord(const std::filesystem::path& path, const std::string& runId,
                             double timeForMessage, const std::string& what) {
  mu::FailInFile(path.string(), "RdHydRecord", "Fatal while reading hyd record ",
                 mu::Fmt("(a,f8.2)", {"The error occurred at Tim = ", timeForMessage}) + "; " +
                     what,
                 "Try remove hyd file " + runId + ".hyd");
}

// A record (number 1, 2, ...) belongs to the step being read only when its
// time and date are those of the step: the file is of this run's period and
// step only when time and date agree (the time is written with three
// decimals).
bool RecordTimeMatches(double tim, std::string_view date, double expectedTim,
                       std::string_view expectedDate) {
  return std::abs(tim - expectedTim) <= 0.0005 + 1e-9 && date == TrimRight(expectedDate);
}

void CheckRecordTime(const std::filesystem::path& path, const std::string& runId, int number,
                     double tim, std::string_view date, double expectedTim,
                     std::string_view expectedDate) {
  if (RecordTimeMatches(tim, date, expectedTim, expectedDate)) return;
  const std::string_view want = TrimRight(expectedDate);
  mu::FailInFile(
      path.string(), "RdHydRecord",
      "Hydrology file " + path.filename().string() + " does not match the period or step of this run",
      mu::Fmt("(a,i0,a,f9.3,a)", {"Record ", number, " is for ", tim, " d"}) + " (" +
          std::string(date) + ")" + mu::Fmt("(a,f9.3,a)", {", expected ", expectedTim, " d"}) +
          " (" + std::string(want) + ")",
      "Try remove hyd file " + runId + ".hyd");
}

// Nothing may follow the record of the end of the period; line is the line
// of what follows.
[[noreturn]] void FailTooLong(const std::filesystem::path& path, const std::string& runId,
                              int recordsRead, long line) {
  mu::FailInFile(path.string(), "RdHydRecord",
                 "Hydrology file " + path.filename().string() +
                     " does not match the period or step of this run",
                 "It holds more records than the " + std::to_string(recordsRead) +
                     " of the simulated period (line " + std::to_string(line) + ")",
                 "Try remove hyd file " + runId + ".hyd");
}

}  // namespace

HydLayout HydFileLayout(std::string_view edition, int optWaterSystemType) {
  const bool china = edition == "China";
  const bool weir = edition == "NL" || edition == "KIV";
  switch (optWaterSystemType) {
    case 1:
      return china ? HydLayout::PondChina : HydLayout::Pond;
    case 2:
      if (weir) return HydLayout::WeirWatCrs;
      return china ? HydLayout::WatCrsChina : HydLayout::WatCrs;
    default:
      return HydLayout::None;
  }
}

std::vector<std::string_view> HydHeaderLines(std::string_view edition) {
  if (edition == "NL" || edition == "KIV") return {kHeaderWeir1, kHeaderWeir2};
  if (edition == "China") return {kHeaderChina};
  return {kHeader1, kHeader2};
}

int NumHydValuesWritten(HydLayout layout, int numSeg, bool firstRecord) {
  switch (layout) {
    case HydLayout::None: return 0;
    case HydLayout::PondChina: return 6;
    case HydLayout::Pond: return 3;
    case HydLayout::WeirWatCrs: return 3;
    case HydLayout::WatCrsChina: return numSeg + (firstRecord ? 2 : 3);
    case HydLayout::WatCrs: return numSeg + 2;
  }
  return 0;
}

int NumHydValuesRead(HydLayout layout, int numSeg) {
  switch (layout) {
    case HydLayout::PondChina: return numSeg + 5;
    case HydLayout::WatCrsChina: return numSeg + 3;
    case HydLayout::WeirWatCrs: return 3;
    case HydLayout::Pond:
    case HydLayout::WatCrs:
    case HydLayout::None: return numSeg + 2;
  }
  return numSeg + 2;
}

std::string FormatHydRecord(HydLayout layout, bool /*firstRecord*/, double timSinceStart,
                            std::string_view dateText, std::span<const double> values) {
  return std::string(HydRecordFormatter().Format(layout, timSinceStart, dateText, values));
}

// Every value with the 17 significant digits that read back to the same
// number: the substance loop moves the water the hydrology loop moved, and
// its water-volume balance closes as the hydrology's does. Rounded to 4 or
// 5 digits, depths and discharges would no longer match one another.
HydRecordFormatter::HydRecordFormatter()
    : format_("(f9.3,1x,a17,1x,99(1x,es23.16))"), head_("(f9.3,1x,a17)") {}


std::string_view HydRecordFormatter::Format(HydLayout layout, double timSinceStart,
                                            std::string_view dateText,
                                            std::span<const double> values) {
  line_.clear();
  printed_time_.reset();
  if (layout == HydLayout::None) return line_;
  // The common record: the format's head, then the values written here.
  if (!values.empty() &&
      std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) {
    WriteHead(timSinceStart, dateText);
    line_.push_back(' ');
    if (memo_.size() < values.size()) memo_.resize(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (k > 0 && k % kValuesPerLine == 0) line_.push_back('\n');
      line_.push_back(' ');
      // A value as in the record before keeps its text.
      mu::FieldMemo& memo = memo_[k];
      if (const std::string_view kept = memo.TextFor(values[k]); !kept.empty()) {
        line_.append(kept);
        continue;
      }
      const std::size_t at = line_.size();
      mu::AppendScientific(line_, 23, 16, values[k]);
      if (line_.size() - at == 23) {
        memo.KeepChars<23>(values[k], line_.data() + at);
      } else {
        memo.Keep(values[k], std::string_view(line_).substr(at));
      }
    }
    return line_;
  }
  args_.clear();
  args_.emplace_back(timSinceStart);
  args_.emplace_back(dateText);
  for (double v : values) args_.emplace_back(v);
  format_.WriteTo(line_, args_);
  return line_;
}

// The time (F9.3) and the date (A17) of a record as head_ writes them: the
// common case in place.
void HydRecordFormatter::WriteHead(double timSinceStart, std::string_view dateText) {
  char time[9];
  std::fill(std::begin(time), std::end(time), ' ');
  double printed = 0.0;
  if (dateText.size() == 17 && mu::FixedChars(time, sizeof time, 3, timSinceStart, printed)) {
    line_.append(time, sizeof time);
    line_.push_back(' ');
    line_.append(dateText);
    printed_time_ = printed;
    printed_date_ = dateText;
    return;
  }
  const mu::FmtArg head[] = {timSinceStart, dateText};
  head_.WriteTo(line_, head);
}

// ---------------------------------------------------------------------------

void HydrologyFileReader::SetLayout(HydLayout layout, int numSeg, int numHeaderLines,
                                    int numValuesRead) {
  layout_ = layout;
  num_seg_ = numSeg;
  num_header_lines_ = numHeaderLines;
  num_values_read_ = numValuesRead;
}

void HydrologyFileReader::Open() {
  if (!in_.Open(path_)) {
    mu::FailInFile(path_.string(), "RdHydFile",
                   "Cannot find file " + path_.filename().string() + " with status old");
  }
  line_number_ = 0;
  records_read_ = 0;
}

void HydrologyFileReader::RewindOnly() {
  in_.Seek(0);
  line_number_ = 0;
  records_read_ = 0;
}

void HydrologyFileReader::Rewind() {
  RewindOnly();
  std::string line;
  // The line of what the file was computed from comes first, when there is one.
  const auto mark = in_.Tell();
  if (NextLine(line) && line.rfind(kInputStampMark, 0) != 0) {
    in_.Seek(mark);
    line_number_ = 0;
  }
  for (int k = 0; k < num_header_lines_; ++k) NextLine(line);
}

bool HydrologyFileReader::NextLine(std::string& line) {
  if (!in_.ReadLine(line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  ++line_number_;
  return true;
}

void HydrologyFileReader::FailRead(double timeForMessage, const std::string& what) const {
  FailRecord(path_, runId_, timeForMessage, what);
}

// Values read back must be physical: discharges of at most 1e6 m3.s-1,
// depths from 0 to 1000 m. Water enters a water body from upstream and
// leaves a pond (or passes a weir) downstream, never back. Inside a
// watercourse a wave may turn the flow at a segment boundary for a while
// (a drain pulse does), but never faster than the water flows down
// elsewhere in the same record.
std::size_t FirstHydValueOutside(HydLayout layout, int numSeg, std::span<const double> values,
                                 double* leastThere) {
  const bool watercourse = layout == HydLayout::WatCrs || layout == HydLayout::WatCrsChina;
  const std::size_t depthAt = watercourse ? static_cast<std::size_t>(numSeg) + 1 : 2;
  double largest = 0.0;
  for (std::size_t k = 0; k < depthAt && k < values.size(); ++k)
    largest = std::max(largest, values[k]);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const double v = values[k];
    const bool depth = k == depthAt;
    const bool discharge = k < depthAt;
    const double least = watercourse && k > 0 ? -largest : 0.0;
    const bool bad = depth ? !(v >= 0.0 && v <= 1000.0)
                           : discharge ? !(v >= least && v <= 1.0e6) : !std::isfinite(v);
    if (bad) {
      if (leastThere) *leastThere = least;
      return k;
    }
  }
  return values.size();
}

std::string HydValuesFault(HydLayout layout, int numSeg, std::span<const double> values) {
  double least = 0.0;
  const std::size_t k = FirstHydValueOutside(layout, numSeg, values, &least);
  if (k == values.size()) return {};
  const bool watercourse = layout == HydLayout::WatCrs || layout == HydLayout::WatCrsChina;
  const std::size_t depthAt = watercourse ? static_cast<std::size_t>(numSeg) + 1 : 2;
  const bool depth = k == depthAt;
  const bool discharge = k < depthAt;
  const std::string range =
      depth ? " 0 to 1000 m"
            : discharge ? least < 0.0 ? std::string(" ") + std::string(mu::Trim(mu::Fmt("(g12.5)", {least}))) +
                                            " to 1e6 m3.s-1 (no faster back than the largest "
                                            "discharge of the record down)"
                                      : std::string(" 0 to 1e6 m3.s-1 (the water flows downstream)")
                        : "";
  return ", value " + std::to_string(k + 1) + ": " +
         (depth ? "water depth " : discharge ? "discharge " : "value ") +
         mu::Fmt("(g12.5)", {values[k]}) + " is outside its range" + range;
}

const HydRecord& HydrologyFileReader::Read(double expectedTim, std::string_view expectedDate,
                                           double timeForMessage, bool last) {
  const bool first = records_read_ == 0;
  const int numWritten = NumHydValuesWritten(layout_, num_seg_, first);
  const auto where = [&] { return RecordName(records_read_ + 1, path_); };

  std::string& line = line_;
  if (!NextLine(line)) {
    FailRead(timeForMessage, where() + " is missing: the file ends before the simulated period");
  }
  auto& words = words_;
  SplitWords(line, words);
  if (words.size() < 2) {
    FailRead(timeForMessage, "line " + std::to_string(line_number_) +
                                 " holds no time and date: \"" + line + "\"");
  }
  const auto tim = mu::ParseReal(words[0]);
  if (!tim) {
    FailRead(timeForMessage, "line " + std::to_string(line_number_) +
                                 ": expected the time since the start, found \"" +
                                 std::string(words[0]) + "\"");
  }
  record_.Tim = *tim;
  record_.Date.assign(words[1]);
  record_.Values.clear();

  // The record's values, continued in further lines beyond 99.
  auto takeValues = [&](std::span<const std::string_view> items, int expected) {
    if (static_cast<int>(items.size()) != expected) {
      FailRead(timeForMessage, "line " + std::to_string(line_number_) + " holds " +
                                   std::to_string(items.size()) + " values where the run writes " +
                                   std::to_string(expected));
    }
    for (auto item : items) {
      const auto v = mu::ParseReal(item);
      if (!v) {
        FailRead(timeForMessage, "line " + std::to_string(line_number_) +
                                     ": expected a number, found \"" + std::string(item) + "\"");
      }
      record_.Values.push_back(*v);
    }
  };
  int remaining = numWritten;
  takeValues(std::span(words).subspan(2), std::min(remaining, kValuesPerLine));
  remaining -= std::min(remaining, kValuesPerLine);
  while (remaining > 0) {
    if (!NextLine(line)) {
      FailRead(timeForMessage, where() + " ends early: the file ends inside it");
    }
    SplitWords(line, words);
    takeValues(words, std::min(remaining, kValuesPerLine));
    remaining -= std::min(remaining, kValuesPerLine);
  }
  if (numWritten < num_values_read_) {
    FailRead(timeForMessage, where() + " holds " + std::to_string(numWritten) +
                                 " values; the run needs " + std::to_string(num_values_read_));
  }
  const std::string fault = HydValuesFault(layout_, num_seg_, record_.Values);
  if (!fault.empty()) FailRead(timeForMessage, where() + fault);
  record_.Values.resize(static_cast<std::size_t>(num_values_read_));

  CheckRecordTime(path_, runId_, records_read_ + 1, record_.Tim, record_.Date, expectedTim,
                  expectedDate);
  ++records_read_;

  if (last) {
    // Nothing may follow the record of the end of the period.
    const auto mark = in_.Tell();
    const long markLine = line_number_;
    std::string rest;
    std::vector<std::string_view> restWords;
    while (NextLine(rest)) {
      SplitWords(rest, restWords);
      if (!restWords.empty()) FailTooLong(path_, runId_, records_read_, line_number_);
    }
    in_.Seek(mark);
    line_number_ = markLine;
  }
  return record_;
}

// ---------------------------------------------------------------------------

void HydRecordStore::Start(std::filesystem::path path, std::string runId, HydLayout layout,
                           int numSeg, int numHeaderLines, int numValuesRead, double timStart,
                           std::size_t expectedRecords) {
  path_ = std::move(path);
  runId_ = std::move(runId);
  layout_ = layout;
  num_seg_ = numSeg;
  num_header_lines_ = numHeaderLines;
  num_values_read_ = numValuesRead;
  tim_start_ = timStart;
  dropped_ = false;
  records_.clear();
  unmatched_.clear();
  values_.clear();
  const std::size_t perRecord = static_cast<std::size_t>(std::max(numValuesRead, 1));
  const std::size_t room = std::min(expectedRecords, kMaxValues / perRecord);
  records_.reserve(room);
  values_.reserve(room * perRecord);
  next_ = 0;
}

void HydRecordStore::Drop() {
  dropped_ = true;
  std::vector<Record>().swap(records_);
  std::vector<Unmatched>().swap(unmatched_);
  std::vector<double>().swap(values_);
}

// The values of a record as the reader reads them from its text. Written
// with 17 significant digits, a number reads back to itself; only an
// exponent of three digits (written without its letter) or a value that is
// not finite is read from the text as the reader would (ReadBack).
namespace {
bool ReadsBackItself(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) {
    return v == 0.0 || (std::fabs(v) >= 1e-99 && std::fabs(v) < 1e100);
  });
}
}  // namespace

bool HydRecordStore::ReadBack(std::string_view text, std::vector<double>& values) {
  values.clear();
  bool firstLine = true;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    SplitWords(text.substr(0, end), words_);
    for (std::size_t k = firstLine ? 2 : 0; k < words_.size(); ++k) {
      const auto v = mu::ParseReal(words_[k]);
      if (!v) return false;
      values.push_back(*v);
    }
    firstLine = false;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return true;
}

void HydRecordStore::Add(std::string_view text, double timWat, std::span<const double> values,
                         std::optional<HydRecordHead> head) {
  if (dropped_) return;
  const bool first = records_.empty();
  const std::size_t numRead = static_cast<std::size_t>(num_values_read_);
  // The time and the date word, the first two words of the text: from the
  // writer when it gives them (its time is one word, the word of its date
  // text the second), else split from the text.
  double tim = 0.0;
  std::string_view date;
  bool timeRead = false;
  if (head) {
    date = FirstWord(head->Date);
    timeRead = !date.empty();
    if (timeRead) tim = head->Tim;
  }
  if (!timeRead) {
    FirstWords(text.substr(0, text.find('\n')), 2, words_);
    const std::optional<double> parsed =
        words_.size() == 2 ? mu::ParseReal(words_[0]) : std::nullopt;
    timeRead = parsed.has_value();
    if (timeRead) tim = *parsed, date = words_[1];
  }
  // The values as the reader reads them.
  std::span<const double> readBack = values;
  bool readable = true;
  if (!ReadsBackItself(values)) {
    readable = ReadBack(text, read_back_) && read_back_.size() == values.size();
    readBack = read_back_;
  }
  if (!timeRead || !readable ||
      static_cast<int>(values.size()) != NumHydValuesWritten(layout_, num_seg_, first) ||
      values.size() < numRead || FirstHydValueOutside(layout_, num_seg_, readBack) < readBack.size() ||
      values_.size() + numRead > kMaxValues) {
    // The readers read the file, and stop where it cannot be read.
    Drop();
    return;
  }
  Record r{};
  r.Tim = tim;
  // Read for the step that ends at its whole minute, the record is checked
  // now: the later loops then compare the minute only.
  r.Minute = std::round(timWat * 1440.0) / 1440.0;
  if (!RecordTimeMatches(r.Tim, date, r.Minute - tim_start_, dates_.Of(r.Minute).View()))
    unmatched_.push_back({records_.size(), std::string(date)});
  records_.push_back(r);
  values_.insert(values_.end(), readBack.begin(), readBack.begin() + static_cast<std::ptrdiff_t>(numRead));
}

const HydRecordStore::Unmatched* HydRecordStore::UnmatchedOf(std::size_t k) const {
  const auto at = std::lower_bound(unmatched_.begin(), unmatched_.end(), k,
                                   [](const Unmatched& u, std::size_t i) { return u.Index < i; });
  return at != unmatched_.end() && at->Index == k ? &*at : nullptr;
}

long HydRecordStore::LineOf(std::size_t k) const {
  const auto lines = [this](bool first) {
    const int n = NumHydValuesWritten(layout_, num_seg_, first);
    return std::max(1, (n + kValuesPerLine - 1) / kValuesPerLine);
  };
  // The stamp line and the header lines come first.
  long line = 1 + num_header_lines_ + 1;
  if (k > 0) line += lines(true) + static_cast<long>(k - 1) * lines(false);
  return line;
}

std::span<const double> HydRecordStore::Read(double expected, double timeForMessage, bool last) {
  const std::size_t k = next_;
  const int number = static_cast<int>(k) + 1;
  if (k >= records_.size()) {
    FailRecord(path_, runId_, timeForMessage,
               RecordName(number, path_) + " is missing: the file ends before the simulated period");
  }
  const Record& r = records_[k];
  const Unmatched* unmatched = unmatched_.empty() ? nullptr : UnmatchedOf(k);
  if (unmatched != nullptr || expected != r.Minute) {
    const DateText written = DayToDateStr(r.Minute);
    const std::string_view word = unmatched ? std::string_view(unmatched->Date) : TrimRight(written.View());
    const DateText date = DayToDateStr(expected);
    CheckRecordTime(path_, runId_, number, r.Tim, word, expected - tim_start_, date.View());
  }
  ++next_;
  if (last && next_ < records_.size())
    FailTooLong(path_, runId_, static_cast<int>(next_), LineOf(next_));
  const std::size_t n = static_cast<std::size_t>(num_values_read_);
  return {values_.data() + k * n, n};
}

}  // namespace fate
