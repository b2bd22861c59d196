// Synthetic time-series files of the fate model for the fate-model
// postprocessor: 16 header lines, the ConLiqWatLayCur row of the start
// time, then per print time a ConSysWatLay row (stamped at the middle of the
// print interval) and its ConLiqWatLayCur row, as a pond run writes them.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace posttest {

inline std::string SeriesLine(double time, const std::string& date, const std::string& name, double value) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%9.3f %18s %24s %.12E", time, date.c_str(), name.c_str(), value);
  return buf;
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

// The days from 01-Jan-1903 00h00 to 00h00 of a date "dd-mmm-yyyy".
inline double DaysFrom1903(const std::string& date) {
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const auto month = static_cast<unsigned>(kMonths.find(date.substr(3, 3)) / 3 + 1);
  const std::chrono::year_month_day ymd{std::chrono::year{std::stoi(date.substr(7, 4))}, std::chrono::month{month},
                                        std::chrono::day{static_cast<unsigned>(std::stoi(date.substr(0, 2)))}};
  return static_cast<double>(
      (std::chrono::sys_days{ymd} - std::chrono::sys_days{std::chrono::year{1903} / 1 / 1}).count());
}

// A series as the fate model writes it for run `runId` from `start` days
// after 01-Jan-1903 00h00: 16 header lines (line 8 names the run), the
// ConLiqWatLayCur row of the start, then per print time k = 1, 2, ...
// (times[k - 1] days after the start, increasing, the time column) the
// ConSysWatLay row (stamped at the middle of the interval) with
// totals[k - 1] and the ConLiqWatLayCur row with dissolved[k - 1] (both
// g.m-3). Value row k is on line 17 + 2 k.
inline std::string SeriesAt(const std::string& runId, const std::vector<double>& times,
                            const std::vector<double>& dissolved, const std::vector<double>& totals,
                            double start = 0.0) {
  std::string text;
  for (int i = 1; i <= 16; ++i)
    text += i == 8 ? "* Run ID                  : " + runId + "\n" : "* header line " + std::to_string(i) + "\n";
  text += SeriesLine(0.0, DateText(start), "ConLiqWatLayCur_Parent", 0.0) + "\n";
  double before = 0.0;
  for (std::size_t k = 0; k < times.size(); ++k) {
    const double middle = (before + times[k]) / 2;
    text += SeriesLine(middle, DateText(start + middle), "ConSysWatLay_Parent", totals[k]) + "\n";
    text += SeriesLine(times[k], DateText(start + times[k]), "ConLiqWatLayCur_Parent", dissolved[k]) + "\n";
    before = times[k];
  }
  return text;
}

// The concentrations at the end of one day (g.m-3): the dissolved one at
// 00h00 of `Date` and the total averaged over the day before.
struct SeriesRow {
  std::string Date;  // "dd-mmm-yyyy"
  double Dissolved;
  double Total;
};

// A series of run `runId` from 00h00 of `start` with a print time at each
// row's date (SeriesAt): the rows of a daily print when they follow one
// another day by day.
inline std::string SeriesText(const std::vector<SeriesRow>& rows, const std::string& start = "01-Jan-1903",
                              const std::string& runId = "373") {
  std::vector<double> times, dissolved, totals;
  for (const SeriesRow& r : rows) {
    times.push_back(DaysFrom1903(r.Date) - DaysFrom1903(start));
    dissolved.push_back(r.Dissolved);
    totals.push_back(r.Total);
  }
  return SeriesAt(runId, times, dissolved, totals, DaysFrom1903(start));
}

// The daily print of n years from 1903 on whose annual maxima are 1 ... n
// mg.m-3 in a shuffled order (year j has ((7 j) mod n) + 1); the total
// concentration that goes with a maximum m is m + 100 mg.m-3. Every other
// day of a year has a small value (a thousandth of the year's maximum); the
// maximum stands on 1 July in even years and on 1 January of the next year
// (the end of 31 December) in odd ones.
inline std::vector<SeriesRow> AnnualMaximaSeries(int n) {
  std::vector<SeriesRow> rows;
  const double days = DaysFrom1903("01-Jan-" + std::to_string(1903 + n));
  for (double t = 1.0; t <= days; t += 1.0) {
    const std::string date = DateText(t);
    // The day that ends at this row: the row of 1 January ends the year before.
    const int j = std::stoi(DateText(t - 1.0).substr(7, 4)) - 1903;
    const double m = ((7 * j) % n) + 1;
    const std::string peak = j % 2 == 0 ? "01-Jul-" + std::to_string(1903 + j) : "01-Jan-" + std::to_string(1904 + j);
    if (date == peak) {
      rows.push_back({date, m / 1000.0, (m + 100.0) / 1000.0});
    } else {
      rows.push_back({date, 0.001 * m / 1000.0, 0.001 * m / 1000.0});
    }
  }
  return rows;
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
