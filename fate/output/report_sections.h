// The closing sections of the summary report <RunId>.sum.
//
// The frame of the report (SummaryReportFrame, summary_report.h) writes the
// header, the substance and loadings section, the water balance and the mass
// balances. The sections below belong to the exposure side of the model
// (peak and time-weighted monitors, the period maxima and the target
// percentiles, the time-weighted averages of the NL and KIV editions). The
// frame decides from the edition and the options ExposureReport and
// PercentileReport which of them run, and calls each through one function:
//
//   year closing (task 4), every closed year, last step of the closing:
//       CloseYearPeriodMaxima
//   end of the run (task 5), after the mass-balance sections, when
//   PercentileReport is Yes and ClosingState::PeriodCount > 1:
//       WritePercentileSections
//   (PercentileReport Yes with fewer periods: WritePercentileNotice)
//   end of the run (task 6), in this order:
//       WriteExposureSection       ExposureReport Yes and edition "FOCUS"
//       WriteTwaSection            ExposureReport Yes and edition "NL" or "KIV"
//       WriteProjectSummarySection PercentileReport Yes and PeriodCount > 1
//
// A section writes through the frame: report.Sum() is <RunId>.sum,
// report.PerSum(i) and report.PECswAnn(i) the per-compound scratch files the
// frame creates at its first call (the PECswAnn files with their heading),
// report.Closing() the state that the frame and the sections share, and
// report.WriteWarningNotice() the end-of-run notice of warnings, which the
// exposure section and the project summary write before their end line.
#pragma once

#include <vector>

namespace fate {

class SummaryReportFrame;

// What the frame and the closing sections share. Element i-1 is compound i.
struct ClosingState {
  // Summary periods entered into the percentile table so far.
  int PeriodCount = 0;
  // The target percentile (%), read by the frame's first call when
  // PercentileReport is Yes.
  double TargetPercentile = 0.0;
  // The concentration at the target percentile (ug.L-1) and its year, per
  // compound; sized (zeroed) by the frame's first call.
  std::vector<double> TargetConc;
  std::vector<int> TargetYear;
};

// Year closing: the period maxima of the year just closed (report.YearCur()).
void CloseYearPeriodMaxima(SummaryReportFrame& report);
// End of the run: concentration summary per period and target percentiles.
void WritePercentileSections(SummaryReportFrame& report);
// The percentiles asked for and not written (fewer than two summary periods,
// or an edition without them): the report says why.
void WritePercentileNotice(SummaryReportFrame& report);
// End of the run: exposure in the water body (FOCUS).
void WriteExposureSection(SummaryReportFrame& report);
// End of the run: time-weighted average exposure concentrations (NL, KIV).
void WriteTwaSection(SummaryReportFrame& report);
// End of the run: the project summary of the target percentiles.
void WriteProjectSummarySection(SummaryReportFrame& report);

}  // namespace fate
