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
// the temporal 95.45th and 83.33rd percentiles of these annual maxima. A
// series printed less often than daily (OptDelTimPrn Decade, Month, Year,
// or Automatic or Other longer than a day, in the run's .drq) is refused. Results and tables go to <RunID>_morvel.dreska, whose lines
// 6 and 11 the workbench reads. All concentrations are in mg.m-3.
//
//   DRESKA_vado <RunID>      (or <folder>\<RunID>, or <RunID>.out)
#pragma once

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
  void FileSetUp();
  void ReadTimeSeries();
  // One value row's place in the file and its time (a day number).
  struct Stamp {
    std::string Date;      // the date text (word 2)
    std::size_t Line = 0;  // 0-based line index
    double Time = 0.0;
  };
  // The header names the run the series is of ("Run ID : <id>"): it must be
  // the run asked for.
  void CheckRunId();
  // The value rows follow one another in time. With the fate model's input
  // <RunID>.drq beside the series, its print interval gives the end of every
  // day (Hour or Day, or a day's Automatic or Other interval, from 00h00),
  // and the rows are the print times of its run, one after another from its
  // first (TimStart and the print interval OptDelTimPrn) to its last (24h00
  // of TimEnd).
  void CheckTimes(const std::vector<Stamp>& stamps);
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
