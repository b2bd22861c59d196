// The closing sections of the summary report: the place where the period
// maxima, the percentile sections and the exposure sections are written.
#include "fate/output/report_sections.h"

#include "fate/output/summary_report.h"

namespace fate {

void CloseYearPeriodMaxima(SummaryReportFrame&) {
  // The period maxima of the closed year are written here.
}

void WritePercentileSections(SummaryReportFrame&) {
  // The concentration summary per period and the target percentiles are
  // written here.
}

void WriteExposureSection(SummaryReportFrame&) {
  // The exposure in the water body is written here (FOCUS).
}

void WriteTwaSection(SummaryReportFrame&) {
  // The time-weighted average exposure concentrations are written here
  // (NL, KIV).
}

void WriteProjectSummarySection(SummaryReportFrame&) {
  // The project summary is written here.
}

}  // namespace fate
