// Synthetic time-series files of the fate model for the fate-model
// postprocessor: 16 header lines, the ConLiqWatLayCur row of the start
// time, then per print time a ConSysWatLay row (stamped at the middle of the
// day before) and its ConLiqWatLayCur row, as a daily pond run writes them.
#pragma once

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

}  // namespace posttest
