// Synthetic time-series files of the fate model for the fate-model
// postprocessor: 16 header lines, the ConLiqWatLayCur row of the start
// time, then per print time a ConSysWatLay row (stamped at the middle of the
// day before) and its ConLiqWatLayCur row, as a daily pond run writes them.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace posttest {

struct SeriesRow {
  std::string Date;  // date text of the value row, e.g. "02-Jan-1903"
  double Time = 0.0; // time column (days since the start)
  double Dissolved;  // g.m-3
  double Total;      // g.m-3
};

inline std::string SeriesLine(double time, const std::string& date, const std::string& name, double value) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%9.3f %18s %24s %.12E", time, date.c_str(), name.c_str(), value);
  return buf;
}

inline std::string SeriesText(const std::vector<SeriesRow>& rows) {
  std::string text;
  for (int i = 1; i <= 16; ++i) text += "* header line " + std::to_string(i) + "\n";
  text += SeriesLine(0.0, "01-Jan-1903", "ConLiqWatLayCur_Parent", 0.0) + "\n";
  for (const SeriesRow& r : rows) {
    text += SeriesLine(r.Time - 0.5, r.Date + "-12h00", "ConSysWatLay_Parent", r.Total) + "\n";
    text += SeriesLine(r.Time, r.Date, "ConLiqWatLayCur_Parent", r.Dissolved) + "\n";
  }
  return text;
}

// n years from 1903 on whose annual maxima are 1 ... n mg.m-3 in a shuffled
// order (year j has ((7 j) mod n) + 1); the total concentration that goes
// with a maximum m is m + 100 mg.m-3. Every year has a small value on 2
// January; the maximum stands on 1 July in even years and on 1 January of
// the next year (the end of 31 December) in odd ones.
inline std::vector<SeriesRow> AnnualMaximaSeries(int n) {
  std::vector<SeriesRow> rows;
  double t = 0.0;
  for (int j = 0; j < n; ++j) {
    const int year = 1903 + j;
    const double m = ((7 * j) % n) + 1;
    const double small = 0.001 * m / 1000.0;
    rows.push_back({"02-Jan-" + std::to_string(year), t += 1.0, small, small});
    rows.push_back({"01-Jul-" + std::to_string(year), t += 180.0, j % 2 == 0 ? m / 1000.0 : small,
                    j % 2 == 0 ? (m + 100.0) / 1000.0 : small});
    rows.push_back({"01-Jan-" + std::to_string(year + 1), t += 184.0, j % 2 == 1 ? m / 1000.0 : small,
                    j % 2 == 1 ? (m + 100.0) / 1000.0 : small});
  }
  return rows;
}

// The date text of a row at `days` after 01-Jan-1903 00h00, as the fate
// model writes it: "dd-mmm-yyyy" at midnight, otherwise with "-hhh00" or
// "-hhh30".
inline std::string DateText(double days) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const long minutes = std::lround(days * 1440.0);
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::year{1903} / 1 / 1} +
                                        std::chrono::days{minutes / 1440}};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u-%s-%04d", static_cast<unsigned>(ymd.day()),
                kMonths[static_cast<unsigned>(ymd.month()) - 1], static_cast<int>(ymd.year()));
  std::string text = buf;
  if (minutes % 1440 != 0) {
    std::snprintf(buf, sizeof buf, "-%02ldh%02ld", (minutes % 1440) / 60, minutes % 60);
    text += buf;
  }
  return text;
}

// A series as the fate model writes it for run `runId` from 01-Jan-1903
// 00h00: 16 header lines (line 8 names the run), the ConLiqWatLayCur row of
// the start, then per print time k = 1, 2, ... (times[k - 1] days after the
// start, increasing) the ConSysWatLay row (stamped at the middle of the
// interval) with totals[k - 1] and the ConLiqWatLayCur row with
// dissolved[k - 1] (both g.m-3). Value row k is on line 17 + 2 k.
inline std::string SeriesAt(const std::string& runId, const std::vector<double>& times,
                            const std::vector<double>& dissolved, const std::vector<double>& totals) {
  std::string text;
  for (int i = 1; i <= 16; ++i)
    text += i == 8 ? "* Run ID                  : " + runId + "\n" : "* header line " + std::to_string(i) + "\n";
  text += SeriesLine(0.0, DateText(0.0), "ConLiqWatLayCur_Parent", 0.0) + "\n";
  double before = 0.0;
  for (std::size_t k = 0; k < times.size(); ++k) {
    const double middle = (before + times[k]) / 2;
    text += SeriesLine(middle, DateText(middle), "ConSysWatLay_Parent", totals[k]) + "\n";
    text += SeriesLine(times[k], DateText(times[k]), "ConLiqWatLayCur_Parent", dissolved[k]) + "\n";
    before = times[k];
  }
  return text;
}

// A series of run `runId` printed every `step` days from 01-Jan-1903 00h00
// (SeriesAt), the total concentration 1.5 times the dissolved one.
inline std::string PrintedSeries(const std::string& runId, double step, const std::vector<double>& dissolved) {
  std::vector<double> times, totals;
  for (std::size_t k = 1; k <= dissolved.size(); ++k) {
    times.push_back(static_cast<double>(k) * step);
    totals.push_back(1.5 * dissolved[k - 1]);
  }
  return SeriesAt(runId, times, dissolved, totals);
}

}  // namespace posttest
