/*
 * Reads the Targets table into ExposureTarget records, echoing each one to the log and to the
 * target list. Per compound, TwaHistory keeps a newest-first history of the cumulative time
 * integral of the stretch mean, and each target's average is the difference over its window
 * divided by its period. WriteExpconRow lays out one row of the expcon file with fixed columns,
 * and ReadExpconRecord reads that layout back. WriteExposureTables converts those rows to ug/L for
 * the xpo table and keeps, per target, the largest average inside its evaluation period for the
 * TWA block.
 */
#include "fate/output/nl_exposure.h"

#include <cmath>
#include <istream>
#include <new>
#include <stdexcept>

#include "fate/core/calendar.h"
#include "fate/core/input_dates.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/text.h"
#include "lib/keyword_file.h"
#include "lib/numeric.h"

namespace fate {

namespace {

// Limit on the name and period words of a target row; a name that passes is still kept to 12
// characters.
constexpr std::size_t kMaxWord = 17;

// Cuts to n characters, then pads with blanks to n: ("abc", 5) gives "abc  ", and a 15-character
// text with n 12 loses its last 3.
std::string PadRight(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, std::min(s.size(), n)));
  if (r.size() < n) r.append(n - r.size(), ' ');
  return r;
}

// A distance in metres as the head of an exposure table shows it: with two
// decimals at most, trailing zeros dropped (100, 12.5).
std::string Metres(double x) {
  // Trailing zeros go only when there is a decimal point, so 100.00 becomes "100" and 12.50
  // becomes "12.5".
  std::string t(mu::Trim(mu::Format("(f12.2)").Write({x})));
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  // When nothing or only a sign is left after trimming, the distance is shown as "0".
  if (t.empty() || t == "-") return std::string(1, '0');
  return t;
}

// "dd-mmm" of a day number.
std::string DayMonth(double t) { return std::string(DayToDateStr(t).View().substr(0, 6)); }

// Never returns, so the checks in ReadTargets can go on as if the row were valid.
[[noreturn]] void RowError(const mu::KeywordFile& input, std::size_t line, std::string what) {
  mu::Fail("GetTgtTable", std::move(what), "in table Targets, " + input.Where(line));
}

}  // namespace

std::vector<ExposureTarget> ReadTargets(mu::KeywordFile& input, std::ostream& log,
                                        std::ostream& tgtfil) {
  log << std::string(80, '-') << '\n' << "Target table :\n";
  const auto table = input.GetRecord("Targets");
  // Counting works on a copy of the cursor, so reading later starts again at the first row.
  mu::KeywordFile::Cursor count = table.After;
  const int numTgt = input.CountRecord(count, "Targets");
  if (numTgt < 1)
    mu::Fail("GetTgtTable", "Table Targets holds no targets",
             "Expected rows of: Target Period Start date End date, " + input.Where(table.LineNumber));
  tgtfil << "* Targets:\n";

  const mu::Format fileRow(
      "('* ',A12,' TWA period: ',F5.1,' d',' Time window Start date: ',A7,'  End date: ',A7)");
  const mu::Format logRow(
      "('* Target:',A12,', Period:',F6.1,' d','Time window Start date: ',A8,'  End date: ',A8)");
  std::vector<ExposureTarget> targets;
  targets.reserve(static_cast<std::size_t>(numTgt));
  mu::KeywordFile::Cursor cur = table.After;
  // Reads exactly the counted number of rows.
  for (int i = 1; i <= numTgt; ++i) {
    const std::string* line = cur.ReadLine();
    if (!line) {
      mu::Fail("GetTgtTable", "Fatal while reading table Targets",
               mu::Format("('Last row read is ',I2)").Write({i}));
    }
    const std::size_t lineNr = cur.LineNumber();
    const std::vector<std::string> w = input.GetWords(*line);
    // Exactly four words per row; the dates therefore must not contain blanks.
    if (w.size() != 4) {
      mu::Fail("GetTgtTable", "For target table format must be: Target Period Start date End date",
               input.Where(lineNr));
    }
    if (w[0].size() > kMaxWord)
      RowError(input, lineNr, "Target name " + w[0] + " is longer than 17 characters");
    if (w[1].size() > kMaxWord)
      RowError(input, lineNr, "Target period " + w[1] + " is longer than 17 characters");
    const auto period = mu::ParseReal(w[1]);
    if (!period) RowError(input, lineNr, "Target period " + w[1] + " is not a number of days");
    // Written as a negation, so a period parsed as NaN is rejected as well.
    if (!(*period > 0.0))
      RowError(input, lineNr, "Target period " + w[1] + " must be greater than 0 d");
    ExposureTarget t;
    // The 17-character check comes first; a longer valid name is then shortened to 12 here.
    t.Name = w[0].substr(0, std::min<std::size_t>(12, w[0].size()));
    t.Period = *period;
    t.StaPer = RdDate(w[2], "StaPer");
    t.EndPer = RdDate(w[3], "EndPer");
    const std::string name = PadRight(t.Name, 12);
    const std::string sta = DayMonth(t.StaPer), end = DayMonth(t.EndPer);
    // The same values go to both outputs; only the widths differ (A7 dates in tgtfil, A8 in the
    // log).
    tgtfil << fileRow.Write({name, t.Period, sta, end}) << '\n';
    log << logRow.Write({name, t.Period, sta, end}) << '\n';
    targets.push_back(std::move(t));
  }
  tgtfil << '\n';
  // These columns match the rows WriteExposureTables writes to the twa stream.
  tgtfil << "* Target  TWA period    Evaluation period   Maximum TWA        Maximum TWA             TWA\n";
  tgtfil << "*                       Start     End       Start              End                    (ug/L)\n";
  tgtfil << "* " << std::string(90, '-') << '\n';
  return targets;
}

// Each segment weighs areaCrs times lenSeg. Concentrations 1 and 3 with weights 2 and 1 give
// (2+3)/3 ≈ 1.667. An empty range or zero total weight gives 0. The spans are indexed by segment
// number, so they need more than `end` elements.
double StretchMean(std::span<const double> conLiq, std::span<const double> areaCrs,
                   std::span<const double> lenSeg, int sta, int end) {
  double cal = 0.0, al = 0.0;
  for (int s = sta; s <= end; ++s) {
    const auto i = static_cast<std::size_t>(s);
    const double w = areaCrs[i] * lenSeg[i];
    cal += conLiq[i] * w;
    al += w;
  }
  return al > 0.0 ? cal / al : 0.0;
}

TwaHistory::TwaHistory(const std::vector<ExposureTarget>& targets, int numCompounds,
                       double stepDays) {
  double perDay = 1.0 / stepDays;
  // Snaps steps per day to a whole number. A step of 1/24 d gives 24, so a 2 d window takes
  // floor(48 + 1e-9) = 48 steps; the 1e-9 keeps 47.9999999 from dropping to 47.
  if (std::fabs(perDay - std::round(perDay)) < 1e-6) perDay = std::round(perDay);
  for (const ExposureTarget& t : targets) {
    const double steps = std::floor(t.Period * perDay + 1e-9);
    // The negated test also catches an infinite or NaN step count.
    if (!(steps < 1e8))
      mu::Fail("UpdateNLTwaExposureConc", "Error during initialization",
               "The window of target " + t.Name + " is too long to be kept");
    periods_.push_back(t.Period);
    steps_.push_back(static_cast<int>(steps));
    // One slot more than the longest window, so h[steps] always exists; a period shorter than one
    // step gives 0 steps and an average of 0.
    size_ = std::max(size_, static_cast<int>(steps) + 1);
  }
  try {
    // Starting at zero makes a window that reaches before the run start count that part as 0.
    history_.assign(static_cast<std::size_t>(std::max(0, numCompounds)),
                    std::vector<double>(static_cast<std::size_t>(size_), 0.0));
  } catch (const std::bad_alloc&) {
    mu::Fail("UpdateNLTwaExposureConc", "Error during initialization",
             "Please report this fault to the support desk of the fate model");
  }
  // One average per target, shared by all compounds; the reference Push returns is overwritten by
  // the next Push.
  twa_.assign(targets.size(), 0.0);
}

const std::vector<double>& TwaHistory::Push(int cmp, double integral) {
  // cmp counts from 1.
  std::vector<double>& h = history_[static_cast<std::size_t>(cmp - 1)];
  // Shifts every entry one place older and drops the oldest, leaving slot 0 for the newest
  // integral.
  std::copy_backward(h.begin(), h.end() - 1, h.end());
  h[0] = integral;
  for (std::size_t j = 0; j < twa_.size(); ++j)
    twa_[j] = (h[0] - h[static_cast<std::size_t>(steps_[j])]) / periods_[j];
  return twa_;
}

void WriteExpconRow(std::string& out, std::vector<mu::FmtArg>& args, double timSinceStart,
                    std::string_view date, double con, std::span<const double> twa) {
  // Time fills columns 1–9 and the date 11–27, with values after that; ReadExpconRecord reads the
  // same positions.
  static const mu::Format row("(F9.3,1X,A17,1X,11(1X,G12.4))");
  // Clearing rather than replacing keeps the capacity of args and out for the next row.
  args.clear();
  args.emplace_back(timSinceStart);
  args.emplace_back(date);
  args.emplace_back(con);
  for (double v : twa) args.emplace_back(v);
  out.clear();
  row.WriteTo(out, args);
}

std::string ExpconRow(double timSinceStart, std::string_view date, double con,
                      std::span<const double> twa) {
  std::string out;
  std::vector<mu::FmtArg> args;
  WriteExpconRow(out, args, timSinceStart, date, con, twa);
  return out;
}

// runId is cut to 32 characters and right-trimmed before the suffix; "run1" with cmp 2 gives
// "run1_2.xpo".
std::string XpoFileName(std::string_view runId, int cmp) {
  std::string name(mu::TrimRight(runId.substr(0, std::min<std::size_t>(32, runId.size()))));
  name += '_';
  name += std::to_string(cmp);
  name += ".xpo";
  return name.substr(0, std::min<std::size_t>(32, name.size()));
}

namespace {

struct ExpconRecord {
  double Time = 0.0;
  std::string Date;
  std::vector<double> Values;  // concentration, then the averages
};

// The blank-separated numbers of text appended to values; false when one
// is not a number.
bool AppendNumbers(std::string_view text, std::vector<double>& values) {
  // Splits on blanks only; an empty or blank text succeeds and appends nothing.
  std::size_t pos = 0;
  for (;;) {
    const auto b = text.find_first_not_of(' ', pos);
    if (b == std::string_view::npos) return true;
    auto e = text.find(' ', b);
    if (e == std::string_view::npos) e = text.size();
    const auto x = mu::ParseReal(text.substr(b, e - b));
    if (!x) return false;
    values.push_back(*x);
    pos = e;
  }
}

// One row and its continuation lines; false at the end of the file or at a
// row that cannot be read.
bool ReadExpconRecord(std::istream& in, std::size_t numValues, ExpconRecord& rec) {
  std::string line;
  // A line shorter than the time and date columns ends the reading.
  if (!std::getline(in, line) || line.size() < 27) return false;
  std::vector<double> time;
  if (!AppendNumbers(std::string_view(line).substr(0, 9), time) || time.size() != 1) return false;
  rec.Time = time[0];
  rec.Date = line.substr(10, 17);
  rec.Values.clear();
  if (!AppendNumbers(std::string_view(line).substr(27), rec.Values)) return false;
  // Values that do not fit on the first line are taken from continuation lines until the expected
  // count is reached.
  while (rec.Values.size() < numValues) {
    if (!std::getline(in, line) || !AppendNumbers(line, rec.Values)) return false;
  }
  // A last line that brings more values than expected rejects the record.
  return rec.Values.size() == numValues;
}

}  // namespace

void WriteExposureTables(std::istream& expcon, const std::vector<ExposureTarget>& targets,
                         const XpoInputs& in, std::ostream& xpo, std::ostream& twa) {
  const std::string name(mu::TrimRight(in.CompoundName));
  const std::string dashes = "* " + std::string(80, '-');
  xpo << mu::Format("('* Table: Exposure concentrations of substance ',A,"
                    "' in the water layer in the target year ',I4)")
             .Write({name, in.TargetYear})
      << '\n';
  xpo << dashes << '\n';
  xpo << "* Key to the table\n";
  xpo << "* \n";
  xpo << "* All concentrations concern the average of the "
      << Metres(in.StretchEnd - in.StretchStart) << " m evaluation part of the \n";
  xpo << "* water course (between " << Metres(in.StretchStart) << " to " << Metres(in.StretchEnd)
      << " m from the upstream edge)\n";
  xpo << "* Concentrations expressed in ug/L\n";
  xpo << "* \n";
  xpo << "* Time         Time after start of simulation (days)\n";
  xpo << "* ConWatTgt    Concentration in water layer averaged over all segments at the end\n";
  xpo << "*              of each hour\n";
  xpo << "* TWA-[T]d     Time Weighted Average concentration for a time window of T days\n";
  xpo << "* \n";
  xpo << dashes << '\n';
  // 41 blanks span the time, date and concentration columns, so each 13-character name sits above
  // its TWA column.
  xpo << '*' << std::string(41, ' ');
  for (const ExposureTarget& t : targets) xpo << ' ' << PadRight(t.Name, 12);
  xpo << '\n';
  xpo << "*Time     Date              ConWatTgt";
  for (const ExposureTarget& t : targets) {
    // The period is rounded for the label and right-aligned in 13 characters: 7.5 gives "TWA-8d"
    // after 7 blanks.
    std::string label = "TWA-" + std::to_string(std::lround(t.Period)) + "d";
    if (label.size() < 13) label.insert(0, 13 - label.size(), ' ');
    xpo << label;
  }
  xpo << '\n';

  // The evaluation periods in the year of a row: the target year, or every
  // year of the run when none was chosen.
  const bool allYears = in.TargetYear == 0;
  // Only month and day of StaPer and EndPer are used; they are placed in each row's year below.
  std::vector<DateRecord> staDate, endDate;
  for (const ExposureTarget& t : targets) {
    staDate.push_back(DayToDate(t.StaPer));
    endDate.push_back(DayToDate(t.EndPer));
  }
  std::vector<double> sta(targets.size()), end(targets.size());
  // -1 never matches a year, so the first row kept sets the periods.
  double periodYear = -1.0;
  std::vector<double> maxTwa(targets.size(), 0.0), timMax(targets.size(), 0.0);
  const std::size_t numValues = 1 + targets.size();
  ExpconRecord rec;
  std::vector<double> scaled(targets.size(), 0.0);
  while (ReadExpconRecord(expcon, numValues, rec)) {
    const DateRecord d = StrToDate(rec.Date);
    // With a target year, rows of other years are neither written nor evaluated.
    if (!allYears && static_cast<int>(d.Year) != in.TargetYear) continue;
    if (d.Year != periodYear) {
      periodYear = d.Year;
      for (std::size_t j = 0; j < targets.size(); ++j) {
        sta[j] = DateToDay(d.Year, staDate[j].Month, staDate[j].Day);
        end[j] = DateToDay(d.Year, endDate[j].Month, endDate[j].Day);
      }
    }
    for (std::size_t j = 0; j < targets.size(); ++j) {
      double& a = rec.Values[j + 1];
      // Averages below 1e-30, negative ones included, become 0 for both the table and the maximum.
      if (a < 1e-30) a = 0.0;
      scaled[j] = a * 1000.0;
    }
    // ×1000 turns g.m-3 into ug/L.
    xpo << ExpconRow(rec.Time, rec.Date, rec.Values[0] * 1000.0, scaled) << '\n';
    const double day = DateToDay(d.Year, d.Month, d.Day);
    for (std::size_t j = 0; j < targets.size(); ++j) {
      // The evaluation period includes its start and excludes its end. Because maxima start at 0
      // and must exceed the current one by the tolerance, equal later values keep the earliest
      // time. A target with no positive average keeps 0 and timMax 0.
      if (day >= sta[j] && day < end[j] && mu::FloatGT(rec.Values[j + 1], maxTwa[j], 1e-9)) {
        maxTwa[j] = rec.Values[j + 1];
        // The row's date is exact; its time since the start is rounded to
        // 0.001 d and would shift the window's hour.
        timMax[j] = StrToDayNumber(rec.Date) - in.TimStart;
      }
    }
  }

  const mu::Format row("(A11,2X,F7.2,4X,A6,4X,A6,4X,A17,2X,A17,4X,G12.4)");
  twa << "* Results for substance: " << name << '\n';
  for (std::size_t j = 0; j < targets.size(); ++j) {
    const ExposureTarget& t = targets[j];
    // The window is reported from its end back one period; when no maximum was found, it ends at
    // TimStart.
    const double winEnd = in.TimStart + timMax[j];
    twa << row.Write({PadRight(t.Name, 12), t.Period, DayMonth(t.StaPer), DayMonth(t.EndPer),
                      DayToDateStr(winEnd - t.Period).Str(), DayToDateStr(winEnd).Str(),
                      maxTwa[j] * 1000.0})
        << '\n';
  }
  twa << "* \n";
}

}  // namespace fate
