// Exposure assessment of the NL and KIV editions: targets, the mean
// concentration of the evaluation stretch, its time-weighted averages and
// the exposure tables.
//
// A target is a named time-weighted average: a window of Period days and an
// evaluation period within the year (StaPer inclusive to EndPer exclusive,
// day and month only). The targets come from the input table Targets (rows
// of four words: Target Period StaPer EndPer, no column-name or unit line)
// and are listed in tgtfil.tmp with the head of the TWA result table.
//
// At every loop step the time integral of the stretch mean is pushed onto a
// history (newest first); the average of target j is the integral over the
// last int(Period_j / step) loop steps divided by Period_j, so the window
// follows the loop step of the run (24 steps a day with hourly input, one
// with daily input). Windows that reach back before the start of the run
// count the missing part as 0. Each loop step appends one row per compound
// to expcon<i>.tmp (g.m-3). At the end of the run the rows of the
// compound's target year go to <RunId>_<i>.xpo (ug/L) and the largest
// average of every target within its evaluation period goes to twa.tmp.
// Without a target year (no percentile report, or a run of one period) every
// year counts.
#pragma once

#include <filesystem>
#include <fstream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/format.h"

namespace mu {
class KeywordFile;
}

namespace fate {

struct ExposureTarget {
  std::string Name;    // at most 12 characters
  double Period = 0.0;  // d
  double StaPer = 0.0, EndPer = 0.0;  // day numbers; only day and month count
};

// Reads table Targets from the input and writes the log lines and the
// target list with the head of the TWA table (tgtfil.tmp). A missing table,
// a table without end_table, a row without four words, a name or period
// word longer than 17 characters, a period that is not a number above 0, a
// bad date and an empty table are input errors naming the row.
std::vector<ExposureTarget> ReadTargets(mu::KeywordFile& input, std::ostream& log,
                                        std::ostream& tgtfil);

// Volume-weighted mean of the dissolved concentration over segments
// sta..end (element s of each span is segment s).
double StretchMean(std::span<const double> conLiq, std::span<const double> areaCrs,
                   std::span<const double> lenSeg, int sta, int end);

// The time-weighted averages of the targets, loop step by loop step.
class TwaHistory {
 public:
  // stepDays: the loop step of the run (d).
  TwaHistory(const std::vector<ExposureTarget>& targets, int numCompounds, double stepDays);

  // Loop steps in the window of target j.
  int WindowSteps(std::size_t j) const { return steps_[j]; }
  int Size() const { return size_; }

  // End of a loop step for compound cmp (1..): pushes the integral
  // (g.m-3.d) and returns the averages of the targets (g.m-3).
  const std::vector<double>& Push(int cmp, double integral);

 private:
  std::vector<double> periods_;
  std::vector<int> steps_;
  int size_ = 1;
  std::vector<std::vector<double>> history_;  // per compound, newest first
  std::vector<double> twa_;
};

// One row of expcon<i>.tmp: time since TimStart (d), the date text of the
// water-module time, the stretch mean and the averages (g.m-3).
std::string ExpconRow(double timSinceStart, std::string_view date, double con,
                      std::span<const double> twa);
// The same row written into `out` (cleared first), with `args` as the
// scratch list of values: once both have grown, nothing is allocated.
void WriteExpconRow(std::string& out, std::vector<mu::FmtArg>& args, double timSinceStart,
                    std::string_view date, double con, std::span<const double> twa);

struct XpoInputs {
  std::string RunId;
  int Cmp = 1;
  std::string CompoundName;
  // 0: no year was chosen (no percentile report, or a single period); then
  // the rows of every year are written and evaluated in their own year.
  int TargetYear = 0;
  double TimStart = 0.0;
  // The evaluation stretch whose mean the table holds: distances (m) of
  // its upstream and downstream end from the upstream edge.
  double StretchStart = 0.0, StretchEnd = 0.0;
};

// Reads the rows of one expcon file, writes the exposure table file (head
// and the rows of the target year, ug/L) and the compound's block of
// twa.tmp. A row that cannot be read ends the reading.
void WriteExposureTables(std::istream& expcon, const std::vector<ExposureTarget>& targets,
                         const XpoInputs& in, std::ostream& xpo, std::ostream& twa);

// "<RunId>_<i>.xpo", held in 32 characters.
std::string XpoFileName(std::string_view runId, int cmp);

}  // namespace fate
