/*
 * Drives the substance loop through SubstanceProcesses, which maps a task to a private routine.
 * Initialise computes the starting state and writes the first outputs. It also stores the loading
 * option that Step uses to choose which coupling records to read. Step splits one loop step into
 * calculation sub-steps, whose count the water-time service returns on the first pass, and counts
 * loop steps and sub-steps for the getters. OutputVariables writes every output row, and the copy
 * routines fill per-segment and per-layer arrays from single weather and temperature values.
 */
#include "fate/run/substance_dispatcher.h"

#include "fate/core/compounds.h"
#include "fate/core/options.h"
#include "fate/core/water_time.h"
#include "fate/loadings/loadings_module.h"
#include "fate/output/output_module.h"
#include "fate/run/fate_run.h"
#include "fate/run/profiles.h"
#include "fate/substance/substance_module.h"
#include "fate/substance/time_step.h"
#include "fate/watersystem/hydrology_module.h"
#include "fate/watersystem/meteo_module.h"
#include "fate/watersystem/sediment_module.h"
#include "fate/watersystem/temperature_module.h"

namespace fate {

SubstanceDispatcher::SubstanceDispatcher(FateRun& run) : run_(run) {}

void SubstanceDispatcher::SubstanceProcesses(Task task) {
  switch (task) {
    case Task::Initialise:
      Initialise();
      break;
    case Task::Step:
      Step();
      break;
    case Task::Output:
      OutputVariables();
      break;
    case Task::Terminate:
      Terminate();
      break;
    case Task::Profiles:
      WriteProfiles();
      break;
    default:
      break;
  }
}

void SubstanceDispatcher::Initialise() {
  auto& hyd = run_.Hyd();
  auto& loa = run_.Loa();
  auto& sub = run_.Sub();
  auto& out = run_.Outp();

  // Kept here because Step reads the per-step records of the loading source that this option
  // names.
  opt_loa_ = hyd.OptLoa();
  run_.TimWat().ResetTimWat();
  run_.Cmp().GetCompoundList();
  if (run_.IsNLorKIV()) out.GetTgtTable();
  loa.UpdateEvtLoa();
  sub.CalcLoaDrfSeg();
  sub.SetConSysSedIni();
  sub.CalcCofDifSed();
  CopyTemWatToSegments();
  CopyTemWatToLayers();
  sub.CalcFlmVol();
  // A coupling file is opened only with variable flow. GRULF and KIV records are read once here
  // and again at each loop step; MACRO and PRZM files are opened here, but their records are first
  // read in Step.
  if (hyd.OptFloWat() == OptFloWatVariable) {
    if (opt_loa_ == OptLoaGRULF) loa.OpenGRULFFile(Task::OpenGRULFSub);
    if (opt_loa_ == OptLoaMACRO) loa.OpenMACROFile(Task::OpenMACROSub);
    if (opt_loa_ == OptLoaPRZM) loa.OpenPRZMFile(Task::OpenPRZMSub);
    if (opt_loa_ == OptLoaKIV) loa.OpenKIVFile(Task::OpenKIVSub);
    // The first substance records of the sources read at the start; with
    // Constant flow no coupling file is open and nothing is read.
    if (opt_loa_ == OptLoaGRULF) loa.RdGRULFSubRecord();
    if (opt_loa_ == OptLoaKIV) loa.RdKIVSubRecord();
  }
  hyd.State().UpdateHydrology();
  sub.CalcCofDisPhsOld();
  sub.CalcCofDisPhs();
  sub.CalcRatForWatLay();
  sub.CalcRatForSed();
  sub.CalcConLiqSed();
  sub.CalcConLiqWatLay();
  sub.CalcConSysWatLay();
  sub.CalcConSysSed();
  sub.CalcFlmWatLay();
  sub.CalcFlmSedBou();
  // The balance is initialised only after the concentrations and fluxes above are computed, and
  // the starting outputs follow it.
  out.Balance(BalanceTask::Initialise);
  OutputVariables();
}

void SubstanceDispatcher::Step() {
  auto& hyd = run_.Hyd();
  auto& loa = run_.Loa();
  auto& sub = run_.Sub();
  auto& out = run_.Outp();
  auto& sed = run_.Sed();
  auto& tim = run_.TimWat();
  const bool variable = hyd.OptFloWat() == OptFloWatVariable;
  // The loop step in seconds: 3600 for hourly input, otherwise 86400; the last sub-step is cut so
  // that it ends on this length.
  const double loopSeconds = run_.Opt().OptInp() == kHourly ? 3600.0 : 86400.0;
  const bool focus = run_.IsFOCUS();

  // The water temperature is spread again at each loop step, and the water-module time is reset
  // before the step's reports.
  CopyTemWatToSegments();
  CopyTemWatToLayers();
  tim.ResetTimWat();
  out.SummaryReport(SummaryTask::StepStart);
  if (loa.FlgAppNL) sub.CalcFlmAtmDep();
  if (variable) {
    if (opt_loa_ == OptLoaMACRO) loa.RdMACROSubRecord();
    if (opt_loa_ == OptLoaPRZM) loa.RdPRZMSubRecord();
    if (opt_loa_ == OptLoaGRULF) loa.RdGRULFSubRecord();
    if (opt_loa_ == OptLoaKIV) loa.RdKIVSubRecord();
  }
  sed.CalcFlwWatSpgBou();
  sub.CalcCofDisPhs();
  sub.CalcCofVol();

  // Calculation sub-steps; their number comes with the first pass.
  int i = 1;
  // n starts at 2 only so that the first pass runs; that pass replaces it with the count from
  // CalcTimStpWat. With a count of 4, passes 1 to 4 run and pass 4 is shortened. With a count of
  // 1, the loop ends after the first pass, which is then also the last and is shortened.
  int n = 2;
  while (i <= n) {
    sub.CalcRatesOfStep();
    if (i == 1) {
      n = tim.CalcTimStpWat();
      hyd.State().CalcDelDepWat(n, hyd.OptFloWat());
      sub.CalcFlmLatEntInc(n, opt_loa_);
      // The depth moves from the previous record to the new one. The
      // discharges are those of the new record over the whole loop step:
      // the hydrology loop let the water of the coupling record that closes
      // the step flow for all of it, and the record holds what flowed in its
      // last step. Spreading them from the previous record would carry part
      // of each hour's water (and with it the substance entering) into the
      // next hour.
      auto& st = hyd.State();
      for (int s = 1; s <= run_.Dims().NumSeg; ++s) st.DepWat.Set(s, st.DepWatOld.Get(s));
      HoldRecordDischarges(st);
    }
    // The last step ends the loop step: shortened where the whole steps do
    // not fill it, so that the water-module time reaches the clock's next time.
    if (i == n) tim.ShortenStep(LastStepLength(loopSeconds, n, tim.DelTimDrqCalc()));
    hyd.State().UpdateHydrology();
    sub.CalcCofDisPhsOfStep();
    if (variable) sub.CalcFlmLatEntWgt(i, opt_loa_);
    sub.CalcFlmBouOfStep();
    // i moves on before the time advances, and the concentrations, balance and monitors of this
    // pass are all computed at the advanced time.
    i = i + 1;
    tim.AdvanceTimWat();
    sub.CalcConLiqWatLay();
    out.UpdateNLAvgConc();
    sub.CalcConLiqSed();
    sub.CalcConSysOfStep();
    out.Balance(BalanceTask::SubStep);
    // Water TWAEC accumulates only in FOCUS runs; sediment TWAEC accumulates in every run.
    if (focus) out.MonitorTWAECsw(MonitorTask::Accumulate);
    out.MonitorTWAECsed(MonitorTask::Accumulate);
    out.SummaryReport(SummaryTask::SubStep);
  }
  // num_sub_steps_ holds only this step's count, while the other two counters grow over the whole
  // run.
  num_sub_steps_ = n;
  ++num_loop_steps_;
  total_sub_steps_ += n;

  out.Balance(BalanceTask::CheckMass);
  out.Balance(BalanceTask::Volume);
  out.SummaryReport(SummaryTask::MonthEnd);
  out.SummaryReport(SummaryTask::YearEnd);
  // Event loads are updated after the step, for the next one. With a solution event, the
  // water-layer concentrations are recomputed at once, so the maxima and exposure updates below
  // include that load.
  loa.UpdateEvtLoa();
  sub.CalcLoaDrfSeg();
  if (loa.FlgEvtSol) {
    sub.CalcConLiqWatLay();
    sub.CalcConSysWatLay();
    out.UpdateNLAvgConc();
  }
  out.UpdateMaxConcTgt();
  if (run_.IsNLorKIV()) {
    out.UpdateNLTwaExposureConc(Task::Step);
  } else {
    out.MonitorTWAECsw(MonitorTask::StepEnd);
  }
  out.MonitorTWAECsed(MonitorTask::StepEnd);
}

void SubstanceDispatcher::HoldRecordDischarges(HydrologyState& st) {
  // Covers indices 0 through NumSeg, one more than the segments. Setting DelQBou to 0 keeps each
  // discharge constant over all sub-steps.
  for (int s = 0; s <= run_.Dims().NumSeg; ++s) {
    st.QBou.Set(s, st.QBouNew.Get(s));
    st.DelQBou.Set(s, 0.0);
  }
}

void SubstanceDispatcher::Terminate() {
  auto& out = run_.Outp();
  // The tables come first and the closing report last. Between them, NL and KIV runs write the
  // exposure file, FOCUS runs write the four monitor outputs, and other editions write nothing.
  out.SummaryReport(SummaryTask::Tables);
  if (run_.IsNLorKIV()) {
    out.WriteXpoFile();
  } else if (run_.IsFOCUS()) {
    out.MonitorPECsw(MonitorTask::Write);
    out.MonitorTWAECsw(MonitorTask::Write);
    out.MonitorPECsed(MonitorTask::Write);
    out.MonitorTWAECsed(MonitorTask::Write);
  }
  out.SummaryReport(SummaryTask::Closing);
}

void SubstanceDispatcher::WriteProfiles() {
  run_.Prf().PrnXProfiles();
  run_.Prf().PrnZProfiles();
  // The request flag is cleared so that the profiles are written once per request.
  run_.Loa().FlgPrnProfiles = false;
}

void SubstanceDispatcher::OutputVariables() {
  auto& hyd = run_.Hyd();
  auto& tem = run_.Tem();
  auto& sub = run_.Sub();
  auto& out = run_.Outp();
  // Hydrology.
  hyd.PrnQBou();
  hyd.PrnDepWat();
  hyd.PrnVelWatFlw();
  hyd.PrnVvrLiqDra();
  hyd.PrnVvrLiqRnf();
  hyd.PrnVolErrWatLay();
  // Water temperature and heat fluxes.
  tem.PrnTemWat();
  tem.PrnFleRadShoUpw();
  tem.PrnFleRadShoDowSed();
  tem.PrnFleRadLonDow();
  tem.PrnFleRadLonUpw();
  tem.PrnSensHeaFlxAirWat();
  tem.PrnVapHeaFlxAirWat();
  tem.PrnSensHeaFlxWatSed();
  tem.PrnHeaFlxPrc();
  // Lateral entry fluxes.
  sub.PrnFlmDra();
  sub.PrnFlmRnf();
  sub.PrnFlmErs();
  // Concentrations and contents.
  out.PrnConSysWatLay();
  out.PrnConLiqWatLay();
  if (run_.IsNLorKIV()) out.PrnConLiqWatNLAvg();
  out.PrnConLiqWatLayCur();
  out.PrnCntSorMph();
  out.PrnCntSorSusSol();
  out.PrnConSysSed();
  out.PrnConLiqSed();
  out.PrnCntSorSed();
  out.PrnCntSedTgt();
  out.PrnConLiqSedTgt();
  out.PrnCntSorSedTgt();
  // Amounts.
  out.PrnAmaWatLay();
  out.PrnAmaLiqWatLay();
  out.PrnAmaSorSusSol();
  out.PrnAmaSorMph();
  out.PrnAmaSed();
  out.PrnAmaLiqSed();
  out.PrnAmaSorSed();
  out.PrnAmaTraWatLay();
  out.PrnAmaVolWatLay();
  out.PrnAmaForWatLay();
  out.PrnAmaSedInWatLay();
  out.PrnAmaSedOutWatLay();
  out.PrnAmaDwnWatLay();
  out.PrnAmaUpsWatLay();
  out.PrnAmaDrfWatLay();
  out.PrnAmaAtmDepWatLay();
  out.PrnAmaDraWatLay();
  out.PrnAmaRnoWatLay();
  out.PrnAmaErrWatLay();
  out.PrnAmaTraSed();
  out.PrnAmaForSed();
  out.PrnAmaWatLayInSed();
  out.PrnAmaWatLayOutSed();
  out.PrnAmaDwnSed();
  out.PrnAmaErsSed();
  out.PrnAmaErrSed();
}

void SubstanceDispatcher::CopyTemWatToSegments() {
  auto& c = run_.Hyd().Flow().TemWatSeg;
  // Allocated on the first call only; each call then gives every segment the one water
  // temperature.
  if (!tem_seg_allocated_) {
    c.Alloc();
    tem_seg_allocated_ = true;
  }
  const double t = run_.Tem().TemWat();
  for (int i = 1; i <= run_.Dims().NumSeg; ++i) c.Set(i, t);
}

void SubstanceDispatcher::CopyTemWatToLayers() {
  auto& c = run_.Sed().TemSedLay;
  if (!tem_lay_allocated_) {
    c.Alloc();
    tem_lay_allocated_ = true;
  }
  const double t = run_.Tem().TemWat();
  for (int i = 1; i <= run_.Dims().NumLay; ++i) c.Set(i, t);
}

// Allocates nothing, unlike the temperature copies; every segment gets the one precipitation flux.
void SubstanceDispatcher::CopyFlvLiqPrcToSegments() {
  auto& c = run_.Hyd().Flow().FlvLiqPrcSeg;
  const double v = run_.Met().FlvLiqPrc();
  for (int i = 1; i <= run_.Dims().NumSeg; ++i) c.Set(i, v);
}

void SubstanceDispatcher::CopyFlvLiqEvpToSegments() {
  auto& c = run_.Hyd().Flow().FlvLiqEvpSeg;
  const double v = run_.Met().FlvLiqEvp();
  for (int i = 1; i <= run_.Dims().NumSeg; ++i) c.Set(i, v);
}

}  // namespace fate
