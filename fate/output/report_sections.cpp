// The closing sections of the summary report: the period maxima of every
// closed year, the percentile sections, the exposure tables of the FOCUS
// edition, the time-weighted averages of the NL and KIV editions and the
// project summary. The sections themselves are written by
// period_maxima.h and closing_sections.h; here they meet the frame.
#include "fate/output/report_sections.h"

#include "fate/core/clock.h"
#include "fate/core/compounds.h"
#include "fate/core/options.h"
#include "fate/core/run_context.h"
#include "fate/core/water_time.h"
#include "fate/output/closing_sections.h"
#include "fate/output/output_module.h"
#include "fate/output/summary_report.h"

namespace fate {

namespace {

// Names are pushed in compound order, so element i-1 is compound i, as Tables::CompoundNames and
// ProjectSummary expect.
std::vector<std::string> CompoundNames(RunContext& run) {
  std::vector<std::string> names;
  for (int i = 1; i <= run.Dims().NumCompounds; ++i) names.push_back(run.Cmp().CompoundName(i));
  return names;
}

// Closes the exposure files of a medium and returns their paths.
std::vector<std::filesystem::path> Closed(std::vector<std::unique_ptr<mu::TextFile>>& files) {
  std::vector<std::filesystem::path> paths;
  for (auto& f : files) {
    // Each path is taken before its file is closed. The vector still holds the closed files, which
    // the caller clears.
    paths.push_back(f->Path());
    f->Close();
  }
  return paths;
}

}  // namespace

void CloseYearPeriodMaxima(SummaryReportFrame& report) {
  RunContext& run = report.Run();
  OutputModule& out = run.Outp();
  // Both Maxima and PecSw are always filled; the edition decides in CloseYear which of them is
  // read. The lambdas capture the frame by reference and are used only during this call.
  PeriodMaxima::YearClosing in;
  in.Edition = run.Edition();
  in.Year = report.YearCur();
  in.YearIndex = report.YearIndex();
  // The NL edition's warm-up years, known before the trackers' first call.
  in.NumYearsWarmUp = run.IsNL() ? 5 : 0;
  in.NumCompounds = run.Dims().NumCompounds;
  in.TimWat = report.ClosingTime();
  in.TimStart = run.Clk().GetTimStart();
  in.PercentileReport = run.Opt().PercentileReport();
  in.Maxima = &out.Maxima();
  in.PecSw = &out.Exposure().PecSw;
  in.Persum = [&report](int i, std::string_view line) { report.PerSum(i).WriteLine(line); };
  in.PecSwAnn = [&report](int i, std::string_view line) { report.PECswAnn(i).WriteLine(line); };
  out.Exposure().Periods.CloseYear(in);
  // The count is copied after each closing, so that at the end of the run the frame can choose
  // between the percentile sections and the notice (more than one period).
  report.Closing().PeriodCount = out.Exposure().Periods.PeriodCount();
}

void WritePercentileSections(SummaryReportFrame& report) {
  RunContext& run = report.Run();
  PeriodMaxima& periods = run.Outp().Exposure().Periods;
  PeriodMaxima::Tables in;
  in.Edition = run.Edition();
  // This is set to true because the frame calls this section only with PercentileReport Yes; false
  // would make WriteTables return without output.
  in.PercentileReport = true;
  in.TargetPercentile = report.Closing().TargetPercentile;
  in.TimStart = run.Clk().GetTimStart();
  in.TimEnd = run.Clk().GetTimEnd();
  in.CompoundNames = CompoundNames(run);
  in.CopyPersum = [&report](int i, std::ostream& out) {
    // The stream is flushed because CopyTrimmed writes through the frame rather than through out.
    // Without the flush, lines still buffered in out could land after the copied ones.
    out.flush();
    report.CopyTrimmed(report.PerSum(i));
  };
  periods.WriteTables(report.Sum().Stream(), in);
  ClosingState& c = report.Closing();
  for (int i = 1; i <= run.Dims().NumCompounds; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    // The frame sizes these vectors at its first call; a shorter vector leaves the remaining
    // compounds out.
    if (k < c.TargetConc.size()) c.TargetConc[k] = periods.TargetConc(i);
    if (k < c.TargetYear.size()) c.TargetYear[k] = periods.TargetYear(i);
  }
}

void WritePercentileNotice(SummaryReportFrame& report) {
  RunContext& run = report.Run();
  const int periods = report.Closing().PeriodCount;
  std::ostream& sum = report.Sum().Stream();
  sum << "\n* DRESKA REPORT: Target percentiles water layer\n";
  if (run.IsFOCUS()) {
    sum << "* Not written: the FOCUS edition takes no target percentiles (China, NL and KIV do)\n";
  } else {
    sum << "* Not written: the run holds " << periods << " summary period"
        << (periods == 1 ? "" : "s")
        << " (years after the warm-up); a percentile of the annual maxima needs at least 2\n";
  }
}

void WriteExposureSection(SummaryReportFrame& report) {
  RunContext& run = report.Run();
  ExposureOutputs& x = run.Outp().Exposure();
  FocusExposureFiles files;
  for (int i = 1; i <= run.Dims().NumCompounds; ++i) {
    ReportScratch& ann = report.PECswAnn(i);
    if (!ann.IsOpen()) continue;
    files.PecSwAnn.push_back(ann.Path());
    // Only opened files are listed, and each is read back before its lines are copied into the
    // section.
    ann.ReadBack();  // closes it, so that its lines can be copied
  }
  files.PecSw = Closed(x.PecSwFiles);
  files.PecSed = Closed(x.PecSedFiles);
  std::ostream& sum = report.Sum().Stream();
  WriteFocusExposureSection(sum, files, [&report](std::ostream& o) {
    o.flush();
    report.WriteWarningNotice();
  });
  // The scratch files are deleted only after the section that reads them has been written.
  for (int i = 1; i <= run.Dims().NumCompounds; ++i) report.PECswAnn(i).CloseDelete();
  // The lists are cleared after closing, so the closed files are not closed again.
  x.PecSwFiles.clear();
  x.PecSedFiles.clear();
}

void WriteTwaSection(SummaryReportFrame& report) {
  RunContext& run = report.Run();
  ExposureOutputs& x = run.Outp().Exposure();
  // The exposure files are closed and the target file flushed so that their data is on disk before
  // WriteTwaSectionTo reads it. When the target file is not open, the scratch path tgtfil.tmp is
  // read instead.
  for (auto& e : x.Expcon) e->Close();
  x.TgtFil.Flush();
  const std::filesystem::path tgtfil =
      x.TgtFil.IsOpen() ? x.TgtFil.Path() : run.Env().ScratchFile("tgtfil.tmp");
  WriteTwaSectionTo(report.Sum().Stream(), tgtfil, run.Env().ScratchFile("twa.tmp"), {});
  // The persum files are deleted here in the NL and KIV editions, after the time-weighted section.
  for (int i = 1; i <= run.Dims().NumCompounds; ++i) report.PerSum(i).CloseDelete();
}

void WriteProjectSummarySection(SummaryReportFrame& report) {
  RunContext& run = report.Run();
  ProjectSummary s;
  s.RunId = run.RunId();
  s.Location = report.Location();
  s.MeteoStation = report.MeteoStation();
  s.SubstanceName = report.SubstanceName();
  s.CompoundNames = CompoundNames(run);
  // These values are filled by WritePercentileSections and stay zero for compounds it did not
  // reach.
  s.TargetConc = report.Closing().TargetConc;
  WriteProjectSummary(report.Sum().Stream(), s, [&report](std::ostream& o) {
    o.flush();
    report.WriteWarningNotice();
  });
}

}  // namespace fate
