// OutputModule's entries of the exposure monitors and of the NL/KIV exposure
// assessment.
#include "fate/output/exposure_outputs.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "fate/core/calendar.h"
#include "fate/core/clock.h"
#include "fate/core/compounds.h"
#include "fate/core/options.h"
#include "fate/core/run_context.h"
#include "fate/core/water_body.h"
#include "fate/core/water_time.h"
#include "fate/output/output_module.h"
#include "fate/output/scratch_files.h"
#include "fate/output/summary_report.h"
#include "fate/substance/substance_module.h"
#include "fate/substance/substance_processes.h"
#include "fate/substance/water_layer_solver.h"
#include "fate/watersystem/hydrology_module.h"
#include "fate/watersystem/hydrology_state.h"
#include "fate/watersystem/sediment_exchange.h"
#include "fate/watersystem/sediment_module.h"

namespace fate {

namespace {

// The numbered scratch files of the compounds, named after the run.
std::vector<std::unique_ptr<mu::TextFile>> CreateCompoundFiles(mu::RunEnv& env, int numCmp,
                                                               std::string_view stem) {
  // The compound count is checked against the numbered scratch files before any file name is
  // formed.
  CheckScratchCompounds(numCmp);
  std::vector<std::unique_ptr<mu::TextFile>> files;
  for (int i = 1; i <= numCmp; ++i) {
    auto f = std::make_unique<mu::TextFile>();
    // The third argument is false only for the expcon stem, whose files the header names
    // expcon<i>.tmp against PECsw_<i>.tmp and PECSed_<i>.tmp.
    const std::filesystem::path p = env.ScratchFile(ScratchFileName(stem, i, stem != "expcon"));
    // Any file of that name is deleted before it is opened anew, one per compound, compound 1
    // first.
    mu::DeleteFile(p);
    f->OpenNew(p);
    files.push_back(std::move(f));
  }
  return files;
}

// Adds the values of the last segment of every compound of con (allocated
// as its first Get would) to the monitor's sub-step sums.
inline void AccumulateLastSegment(TwaMonitor& monitor, SegCompoundVal& con) {
  // The container is compound-major: segment s of compound i sits at (i - 1) x NumSeg + s - 1, so
  // starting at last - 1 with stride NumSeg visits the last segment of every compound; with 3
  // segments and 2 compounds, elements 2 and 5.
  if (!con.Initialised()) con.Alloc();
  const int last = con.NumSeg();
  // With no segments nothing is added, and the monitor's sub-step count does not advance either.
  if (last < 1) return;
  monitor.Accumulate(con.Values().data() + (last - 1), static_cast<std::size_t>(last));
}

}  // namespace

// Checked when the substance loop starts, before anything is computed: the
// compounds fit the numbered scratch files, and the China, NL and KIV
// editions' summary periods (one per calendar year after the NL warm-up)
// fit the period table.
void OutputModule::CheckExposureTables() {
  const int numCmp = run_.Dims().NumCompounds;
  CheckScratchCompounds(numCmp);
  const int first = static_cast<int>(DayToDate(run_.Clk().GetTimStart()).Year);
  // The end is moved back a little so that an end at midnight of 1 January does not count the new
  // year: a run from 1 Jan 1992 to 1 Jan 1994 gives 1992 to 1993, two periods, less 5 warm-up
  // years for NL.
  const int last = static_cast<int>(DayToDate(run_.Clk().GetTimEnd() - 1e-6).Year);
  const int warmUp = run_.IsNL() ? 5 : 0;
  PeriodMaxima::CheckSize(run_.Edition(), numCmp, last - first + 1 - warmUp);
}

// ---------------------------------------------------------------------------
// FOCUS monitors.

void OutputModule::MonitorPECsw(Task task) {
  ExposureOutputs& x = *exposure_;
  const int numCmp = run_.Dims().NumCompounds;
  const int last = run_.Dims().NumSeg;
  // The first call, of whatever task, creates the files, writes their heads and starts the monitor
  // at the current water-module time, so the times of the maxima begin there.
  if (!x.PecSw.Started()) {
    x.PecSwFiles = CreateCompoundFiles(run_.Env(), numCmp, "PECsw");
    PeakMonitor::Place place;
    // With no segments the place stays at 0 m.
    if (last >= 1) {
      place.XStart = run_.Wbd().XBou(last - 1);
      place.XEnd = run_.Wbd().XBou(last);
    }
    if (numCmp >= 1) x.PecSw.WriteFileHead(x.PecSwFiles[0]->Stream(), place);
    for (int i = 1; i <= numCmp; ++i)
      x.PecSw.WriteTableHead(x.PecSwFiles[static_cast<std::size_t>(i - 1)]->Stream(),
                             run_.Cmp().CompoundName(i));
    x.PecSw.Start(numCmp, run_.TimWat().GetTimWat());
  }
  if (task == MonitorTask::StepEnd) {
    // The scratch vector is reset on every step so a compound count change or a left value cannot
    // carry over.
    x.Values.assign(static_cast<std::size_t>(numCmp), 0.0);
    for (int i = 1; i <= numCmp; ++i)
      x.Values[static_cast<std::size_t>(i - 1)] = run_.Sub().ConLiqWatLay(last, i);
    x.PecSw.Update(run_.TimWat().GetTimWat(), x.Values);
  } else if (task == MonitorTask::Write) {
    PeakMonitor::TableInputs in;
    in.TimStart = run_.Clk().GetTimStart();
    in.TimEnd = run_.Clk().GetTimEnd();
    // The word stays empty when the input has no TimEnd record.
    if (const auto rec = run_.Input().FindRecord("TimEnd")) in.TimEndWord = rec->Word(1);
    auto& sub = run_.Sub();
    const WaterLayerSystem ws = sub.MakeWaterLayerSystem();
    // The suspended-solids values are taken once here, by value; sub is held by reference, so
    // TotalOf is only valid while this call runs.
    const double conSus = ws.ConSus, cntOm = ws.CntOmSusSol;
    in.TotalOf = [&sub, conSus, cntOm](int cmp, double c) {
      SorptionInputs& s = sub.Sor().Inputs();
      const double k = s.KomSusSol(cmp);
      const double n = s.ExpFreSusSol(cmp);
      // Freundlich factor (c / reference)^(n - 1); c is raised to ConLiqLim first because pow of 0
      // to a negative power is infinite for n < 1. With n == 1 the factor is exactly 1 and pow is
      // skipped; with c at the reference the factor is 1 too.
      const double f = n == 1.0 ? 1.0
                                : std::pow(std::max(c, sub.Sor().ConLiqLim()) / s.ConLiqRefSusSol(cmp),
                                           n - 1.0);
      // The total is the dissolved concentration plus the sorbed part, c x (1 + ConSus x CntOm x
      // Kom x factor).
      return c * (1.0 + conSus * cntOm * k * f);
    };
    for (int i = 1; i <= numCmp; ++i) {
      mu::TextFile& f = *x.PecSwFiles[static_cast<std::size_t>(i - 1)];
      x.PecSw.WriteTable(f.Stream(), i, in);
      // Each file is flushed after its table so the summary report can copy it.
      f.Flush();
    }
  }
}

void OutputModule::MonitorPECsed(Task task) {
  ExposureOutputs& x = *exposure_;
  const int numCmp = run_.Dims().NumCompounds;
  const int last = run_.Dims().NumSeg;
  if (!x.PecSed.Started()) {
    x.PecSedFiles = CreateCompoundFiles(run_.Env(), numCmp, "PECSed");
    PeakMonitor::Place place;
    if (last >= 1) {
      place.XStart = run_.Wbd().XBou(last - 1);
      place.XEnd = run_.Wbd().XBou(last);
    }
    // The target thickness stays 0 cm unless there are sediment layers and a ThiLayTgt record; the
    // metres are turned into centimetres.
    if (run_.Dims().NumLay >= 1 && run_.Input().FindRecord("ThiLayTgt"))
      place.ThiTgtCm = run_.Sed().Exchange().GetThiLayTgt() * 100.0;
    if (numCmp >= 1) x.PecSed.WriteFileHead(x.PecSedFiles[0]->Stream(), place);
    for (int i = 1; i <= numCmp; ++i)
      x.PecSed.WriteTableHead(x.PecSedFiles[static_cast<std::size_t>(i - 1)]->Stream(),
                              run_.Cmp().CompoundName(i));
    x.PecSed.Start(numCmp, run_.TimWat().GetTimWat());
  }
  if (task == MonitorTask::StepEnd) {
    x.Values.assign(static_cast<std::size_t>(numCmp), 0.0);
    // Until the target-layer contents exist, the monitor is fed zeros, which keep the maximum at
    // its start value.
    if (integrals_.CntSedTgt_.Initialised())
      for (int i = 1; i <= numCmp; ++i)
        x.Values[static_cast<std::size_t>(i - 1)] = integrals_.CntSedTgt(last, i);
    x.PecSed.Update(run_.TimWat().GetTimWat(), x.Values);
  } else if (task == MonitorTask::Write) {
    PeakMonitor::TableInputs in;
    in.TimStart = run_.Clk().GetTimStart();
    in.TimEnd = run_.Clk().GetTimEnd();
    if (const auto rec = run_.Input().FindRecord("TimEnd")) in.TimEndWord = rec->Word(1);
    for (int i = 1; i <= numCmp; ++i) {
      mu::TextFile& f = *x.PecSedFiles[static_cast<std::size_t>(i - 1)];
      x.PecSed.WriteTable(f.Stream(), i, in);
      f.Flush();
    }
  }
}

// The loop-step ends and the tables of a time-weighted monitor; its
// sub-steps are added where they come (the water and sediment monitors).
void OutputModule::TwaStepEndOrWrite(TwaMonitor& monitor, Task task,
                                     const std::vector<std::unique_ptr<mu::TextFile>>& files) {
  if (task == MonitorTask::StepEnd) {
    monitor.CloseStep(run_.TimWat().GetTimWat(), run_.Clk().GetTimStart());
  } else if (task == MonitorTask::Write) {
    const int numCmp = run_.Dims().NumCompounds;
    // Bounded by the files as well: the TWA tables are appended to the files the peak monitor of
    // the same medium created, so without them nothing is written.
    for (int i = 1; i <= numCmp && static_cast<std::size_t>(i) <= files.size(); ++i) {
      mu::TextFile& f = *files[static_cast<std::size_t>(i - 1)];
      monitor.WriteTable(f.Stream(), i, run_.Cmp().CompoundName(i));
      f.Flush();
    }
  }
}

void OutputModule::MonitorTWAECsw(Task task) {
  ExposureOutputs& x = *exposure_;
  // Started on the first call of any task, with the clock's time step as the loop step that sizes
  // the windows.
  if (!x.TwaSw.Started()) x.TwaSw.Start(run_.Dims().NumCompounds, run_.Clk().GetDelTim());
  if (task == MonitorTask::Accumulate)
    AccumulateLastSegment(x.TwaSw, run_.Sub().ConLiqWatLayVal());
  else
    TwaStepEndOrWrite(x.TwaSw, task, x.PecSwFiles);
}

void OutputModule::MonitorTWAECsed(Task task) {
  ExposureOutputs& x = *exposure_;
  if (!x.TwaSed.Started()) x.TwaSed.Start(run_.Dims().NumCompounds, run_.Clk().GetDelTim());
  // Every sub-step must reach Accumulate, even before the target contents exist: zeros then keep
  // the sub-step count and the loop-step means in line with the steps.
  if (task != MonitorTask::Accumulate) {
    TwaStepEndOrWrite(x.TwaSed, task, x.PecSedFiles);
  } else if (integrals_.CntSedTgt_.Initialised()) {
    AccumulateLastSegment(x.TwaSed, integrals_.CntSedTgt_);
  } else {
    x.Values.assign(static_cast<std::size_t>(run_.Dims().NumCompounds), 0.0);
    x.TwaSed.Accumulate(x.Values);
  }
}

// ---------------------------------------------------------------------------
// NL and KIV exposure assessment.

void OutputModule::GetTgtTable() {
  ExposureOutputs& x = *exposure_;
  CheckScratchCompounds(run_.Dims().NumCompounds);
  const std::filesystem::path p = run_.Env().ScratchFile("tgtfil.tmp");
  mu::DeleteFile(p);
  x.TgtFil.OpenNew(p);
  x.Targets = ReadTargets(run_.Input(), run_.LogFile().Stream(), x.TgtFil.Stream());
  x.TgtFil.Flush();
}

void OutputModule::UpdateNLAvgConc() {
  if (run_.IsNLorKIV()) UpdateStretchMeans();
}

// The mean dissolved concentration of every compound over the stretch of the
// NL and KIV targets.
void OutputModule::UpdateStretchMeans() {
  ExposureOutputs& x = *exposure_;
  const int numSeg = run_.Dims().NumSeg;
  // A single segment is its own stretch, whatever the targets name.
  const int sta = numSeg == 1 ? 1 : run_.Wbd().SegTgtSta();
  const int end = numSeg == 1 ? 1 : run_.Wbd().SegTgtEnd();
  auto& st = run_.Hyd().State();
  auto& avg = run_.Sub().Con().ConLiqWatNLAvg_;
  if (!avg.Initialised()) avg.Alloc();
  // Indexed by segment number, element 0 unused; only the stretch's elements are written for each
  // compound.
  x.StretchCon.resize(static_cast<std::size_t>(numSeg + 1), 0.0);
  for (int i = 1; i <= run_.Dims().NumCompounds; ++i) {
    for (int s = sta; s <= end; ++s)
      x.StretchCon[static_cast<std::size_t>(s)] = run_.Sub().ConLiqWatLay(s, i);
    // The mean comes from the stretch's concentrations together with the cross-section areas and
    // segment lengths.
    avg.Set(i, StretchMean(x.StretchCon, st.AreaCrs.Values(), run_.Wbd().LenSegValues(), sta, end));
  }
}

void OutputModule::UpdateNLTwaExposureConc(Task task) {
  ExposureOutputs& x = *exposure_;
  const int numCmp = run_.Dims().NumCompounds;
  if (!x.History) {
    // The history's step is an hour for hourly input, a day otherwise.
    const double stepDays = run_.Opt().OptInp() == kHourly ? 1.0 / 24.0 : 1.0;
    x.History = std::make_unique<TwaHistory>(x.Targets, numCmp, stepDays);
    x.Expcon = CreateCompoundFiles(run_.Env(), numCmp, "expcon");
  }
  // Other tasks only make sure the history and files exist.
  if (task != Task::Step) return;
  const double t = run_.TimWat().GetTimWat();
  const double timStart = run_.Clk().GetTimStart();
  const DateText date = DayToDateStr(t);
  auto& avg = run_.Sub().Con().ConLiqWatNLAvg_;
  for (int i = 1; i <= numCmp; ++i) {
    const double integral =
        integrals_.IntConLiqWatNLAvg_.Initialised() ? integrals_.IntConLiqWatNLAvg_.Get(i) : 0.0;
    const std::vector<double>& twa = x.History->Push(i, integral);
    const double con = avg.Initialised() ? avg.Get(i) : 0.0;
    // One row per compound per step: elapsed days since the start, the date, the current stretch
    // mean and the TWAs just returned.
    WriteExpconRow(x.Row, x.RowArgs, t - timStart, date, con, twa);
    x.Expcon[static_cast<std::size_t>(i - 1)]->WriteLine(x.Row);
  }
}

void OutputModule::WriteXpoFile() {
  ExposureOutputs& x = *exposure_;
  const int numCmp = run_.Dims().NumCompounds;
  const std::filesystem::path twaPath = run_.Env().ScratchFile("twa.tmp");
  mu::DeleteFile(twaPath);
  mu::TextFile twa;
  twa.OpenNew(twaPath);
  for (int i = 1; i <= numCmp; ++i) {
    XpoInputs in;
    in.RunId = run_.RunId();
    in.Cmp = i;
    in.CompoundName = run_.Cmp().CompoundName(i);
    in.TargetYear = x.Periods.TargetYear(i);
    in.TimStart = run_.Clk().GetTimStart();
    const int numSeg = run_.Dims().NumSeg;
    // The stretch runs from the upstream boundary of its first segment to the downstream boundary
    // of its last: segments 3 to 5 give XBou(2) to XBou(5).
    in.StretchStart = run_.Wbd().XBou((numSeg == 1 ? 1 : run_.Wbd().SegTgtSta()) - 1);
    in.StretchEnd = run_.Wbd().XBou(numSeg == 1 ? 1 : run_.Wbd().SegTgtEnd());
    const std::filesystem::path xpoPath = (run_.Env().WorkDir() / XpoFileName(in.RunId, i));
    mu::DeleteFile(xpoPath);
    mu::TextFile xpo;
    xpo.OpenNew(xpoPath);
    std::filesystem::path expconPath;
    // The expcon file is closed so that everything written to it can be read back; without one the
    // path stays empty.
    if (static_cast<std::size_t>(i) <= x.Expcon.size()) {
      mu::TextFile& e = *x.Expcon[static_cast<std::size_t>(i - 1)];
      expconPath = e.Path();
      e.Close();
    }
    std::ifstream expcon(expconPath);
    WriteExposureTables(expcon, x.Targets, in, xpo.Stream(), twa.Stream());
    expcon.close();
    // The expcon file is deleted once its rows have gone into the tables.
    if (!expconPath.empty()) mu::DeleteFile(expconPath);
    xpo.Close();
  }
  twa.Close();
  // One twa.tmp is shared by all compounds; its path is kept only after every compound is written.
  x.TwaFile = twaPath;
}

}  // namespace fate
