// DRESKA_vado, the fate-model postprocessor of the model chain.
//
// It reads the fate model's time-series file <RunID>.out of a temporary
// pond run (one compound, ConSysWatLay and ConLiqWatLayCur printed daily or
// hourly), takes for every day the dissolved concentration at its end (the
// ConLiqWatLayCur row stamped 00h00 of the next day, the value row) and the
// total concentration averaged over the day (the ConSysWatLay row just
// before it, or the mean of the day's 24 hourly ones), finds the maximum
// dissolved concentration of every year (the row stamped 00h00 on 1 January
// belongs to the year before: it holds the end of 31 December), and takes
// the temporal 95.45th and 83.33rd percentiles of these annual maxima.
// Results and tables go to <RunID>_morvel.dreska, whose lines 6 and 11 the
// workbench reads. All concentrations are in mg.m-3.
//
// Only a series as the fate model writes it is read: every value row and
// its partner are checked (concentrations of 0 or more, a date that exists,
// the time column the days since the start, the partner of the same
// compound stamped at the middle of the print interval the value row ends),
// and the rows are the print times of the run, an hour or a day apart, so
// that the ends of the days follow one another day by day. The print
// interval comes from the run's <RunID>.drq beside the series (OptDelTimPrn
// Decade, Month, Year, or Automatic or Other longer than a day, is refused
// naming the interval) or, without it, from the series' first row; every
// other series is refused naming its line.
//
//   DRESKA_vado <RunID>      (or <folder>\<RunID>, or <RunID>.out)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/run_env.h"
#include "lib/table.h"

namespace post {

// The temporal percentiles that stand for the overall 99th and 90th ones.
inline constexpr double kPercentile99 = 95.4545454545;
inline constexpr double kPercentile90 = 83.3333333333;

struct DreskaResults {
  int NumRows = 0;     // value rows
  int NumAnnMax = 0;   // years
  double V99 = 0.0;    // percentiles of the annual maxima (dissolved)
  double V90 = 0.0;
  double T99 = 0.0;    // total concentrations that go with them
  double T90 = 0.0;
  bool Warn99 = false; // the percentile lies beyond the highest plotting position
  bool Warn90 = false;
};

class DreskaVado {
 public:
  explicit DreskaVado(mu::RunEnv& env) : env_(env) {}

  // The whole program up to its normal end: file set-up, start screen, the
  // passes over the time series, percentiles, summary file, end screen.
  // Errors are thrown as mu::ModelError (the run context reports them).
  void Run();

  const DreskaResults& Results() const { return results_; }
  // Sorted increasingly by x after Run: one row per value row / per year.
  const mu::Table& ConcTable() const { return conc_; }
  const mu::Table& AnnualMaxTable() const { return annual_; }

 private:
  struct RunInput;
  void FileSetUp();
  // One pass over the rows: each value row and its partner checked, the
  // rows at the end of a day kept, then the tables filled.
  void ReadTimeSeries();
  // The header names the run the series is of ("Run ID : <id>"): it must be
  // the run asked for.
  void CheckRunId();
  // The fate model's input <RunID>.drq beside the series, when there is
  // one, gives the print times of its run: from TimStart (at 00h00) every
  // print interval (an hour or a day: Hour or Day, or a day's Automatic or
  // Other interval) up to 24h00 of TimEnd.
  std::optional<RunInput> ReadRunInput();
  void Rank();
  void WriteSummary();
  void WriteWarningPair(const std::string& which);

  mu::RunEnv& env_;
  std::string seriesName_;
  mu::Table conc_;
  mu::Table annual_;
  DreskaResults results_;
  int startSeconds_ = 0;
};

// The body of the program DRESKA_vado.
void RunDreskaVado(mu::RunEnv& env);

}  // namespace post
