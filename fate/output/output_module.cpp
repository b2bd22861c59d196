#include "fate/output/output_module.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "fate/core/clock.h"
#include "fate/core/compounds.h"
#include "fate/core/input_dates.h"
#include "fate/core/run_context.h"
#include "fate/core/time_series.h"
#include "fate/core/warnings.h"
#include "fate/core/water_body.h"
#include "fate/core/water_time.h"
#include "fate/loadings/lateral_entries.h"
#include "fate/loadings/loadings_module.h"
#include "fate/substance/substance_module.h"
#include "fate/substance/substance_processes.h"
#include "fate/substance/transformation.h"
#include "fate/substance/water_layer_solver.h"
#include "fate/watersystem/flow.h"
#include "fate/watersystem/hydrology_driver.h"
#include "fate/watersystem/hydrology_module.h"
#include "fate/watersystem/meteo_module.h"
#include "fate/watersystem/sediment_exchange.h"
#include "fate/watersystem/sediment_module.h"
#include "fate/watersystem/sediment_properties.h"

namespace fate {

OutputModule::OutputModule(RunContext& run)
    : run_(run),
      balance_(run.Dims()),
      integrals_(run.Dims()),
      maxima_(run.Dims()),
      exposure_(std::make_unique<ExposureOutputs>()),
      report_(run) {
  con_liq_wat_lay_cur_flags_.Bind(run.Dims());
  balance_.SetWarningSink([this](const mu::ErrorRecord& rec) { run_.Warn().Warn(rec); });
  balance_.CompoundName = [this](int k) { return run_.Cmp().CompoundName(k); };
}

void OutputModule::SummaryReport(Task task) { report_.Report(task); }

// ---------------------------------------------------------------------------
// The views of the run.

namespace {

// A view of an array: taken when it is empty. A container keeps its storage
// for the whole run once allocated (its size is the run's, it is never
// freed), so a view that shows values stays valid; an empty one (a
// container not allocated yet, or a process the run does not have) is
// looked at again at every call. Each tells whether the view now shows
// values.
bool Renew(std::span<const double>& view, std::span<const double> values) {
  if (view.empty()) view = values;
  return !view.empty();
}
bool Renew(SegCmpView& view, const SegCompoundVal& c) {
  if (view.Empty()) view = SegCmpView::Of(c);
  return !view.Empty();
}
bool Renew(LaySegCmpView& view, const LaySegCompoundVal& c) {
  if (view.Empty()) view = LaySegCmpView::Of(c);
  return !view.Empty();
}

}  // namespace

BalanceInputs& OutputModule::MakeBalanceInputs() {
  auto& hyd = run_.Hyd();
  auto& st = hyd.State();
  auto& flow = hyd.Flow();
  auto& sub = run_.Sub();
  auto& loa = run_.Loa();

  // One view, renewed in place at every call. What stays as it is through
  // the substance loop is set on the first call: the sizes, and the
  // geometry, options and inputs of the upstream catchment that the
  // water-layer solver read on its first call (the balance reads nothing
  // on its own); the views of the arrays are taken once they show values
  // (RenewViews). What a call sets only under a condition that can change
  // from call to call starts from its default; the rest is set every time.
  BalanceInputs& in = balance_in_;
  if (!wl_known_) TakeLoopConstants(in);
  if (!views_listed_ || !pending_views_.empty()) RenewViews(in);
  in.ConWatSpg = 0.0;
  in.FlmAtmDep = {};
  in.DelTimDrq = run_.TimWat().DelTimDrq();
  in.TimWat = run_.TimWat().GetTimWat();
  in.PerWet = st.PerWet();

  if (in.NumLay >= 1) {
    // The deepest layer passes the seepage of the boundary above it.
    const auto spg = run_.Sed().Exchange().FlwWatSpgBouValues();
    const int b = in.NumLay > 1 ? in.NumLay - 1 : 1;
    in.FlwWatSpgBot = static_cast<std::size_t>(b) < spg.size() ? spg[static_cast<std::size_t>(b)] : 0.0;
    if (in.FlwWatSpgBot < 0.0) in.ConWatSpg = sub.ConWatSpg();
  }

  in.WidFldDra = flow.WidFldDra;
  in.WidFldRnf = flow.WidFldRnf;
  in.WidFldErs = flow.WidFldErs;
  const bool variable = in.OptFloWat == OptFloWatVariable;
  if (variable && in.OptWaterSystemType == OptWaterSystemTypePond)
    in.AreaSurPnd = hyd.Driver().Flw().AreaSurPnd();
  if (variable && in.OptWaterSystemType == OptWaterSystemTypeWaterCourse &&
      in.OptUpsInp == OptUpsInpYes &&
      (in.OptLoa == OptLoaMACRO || in.OptLoa == OptLoaPRZM))
    in.FraMetForDraRnfUps = hyd.Inputs().FraMetForDraRnfUps();
  if (variable && in.OptLoa == OptLoaPRZM && in.OptWaterSystemType == OptWaterSystemTypePond)
    in.AreaErsSurPnd = hyd.Driver().Flw().AreaErsSurPnd();
  in.FlgAppNL = loa.FlgAppNL;
  in.FlgEvtSol = loa.FlgEvtSol;

  if (in.FlgAppNL) {
    // The deposition of compound 1 per segment, copied once per step.
    const std::size_t n = static_cast<std::size_t>(std::max(0, in.NumSeg));
    if (flm_atm_dep_.size() != n) flm_atm_dep_.assign(n, 0.0);
    for (int s = 1; s <= in.NumSeg; ++s) flm_atm_dep_[static_cast<std::size_t>(s - 1)] = loa.FlmAtmDep(s, 1);
    in.FlmAtmDep = {flm_atm_dep_, in.NumSeg};
  }
  if (variable) in.CmpSoil = loa.Lat().Rows.CmpSoil;
  return in;
}

// The views of the run's arrays that do not show values yet: listed on the
// first call, each looked at again at every call until it shows values
// (those of a process the run does not have stay empty).
void OutputModule::RenewViews(BalanceInputs& in) {
  if (!views_listed_) ListViews(in);
  std::erase_if(pending_views_, [](const std::function<bool()>& renew) { return renew(); });
}

void OutputModule::ListViews(BalanceInputs& in) {
  views_listed_ = true;
  auto& hyd = run_.Hyd();
  auto& st = hyd.State();
  auto& sub = run_.Sub();
  auto& sed = run_.Sed();
  // The view is taken from values() once that shows values.
  const auto watch = [this](auto& view, auto values) {
    pending_views_.push_back([&view, values] { return Renew(view, values()); });
  };
  // The values of a container that lives as long as the run.
  const auto of = [](const auto& c) { return [&c]() -> decltype(auto) { return (c); }; };

  // The water layer as its solver saw it in this step.
  watch(in.LenSeg, [this] { return run_.Wbd().LenSegValues(); });
  watch(in.AreaCrs, [&st] { return st.AreaCrs.Values(); });
  watch(in.AreaCrsWgt, [&st] { return st.AreaCrsWgt.Values(); });
  watch(in.WidWatSurWgt, [&st] { return st.WidWatSurWgt.Values(); });
  watch(in.QBou, [&st] { return st.QBou.Values(); });
  watch(in.QBouWgt, [&st] { return st.QBouWgt.Values(); });

  watch(in.ThiLay, [&sed] { return sed.Grid().ThiLayValues(); });
  if (in.NumLay >= 1) {
    auto& x = sed.Exchange();
    watch(in.PerSed, [&x] { return x.PerSedValues(); });
    watch(in.PerSedBou, [&x] { return x.PerSedBouValues(); });
  }
  pending_views_.push_back([this, &in, &sed] {
    if (SedimentHoldsSubstance()) {
      auto& props = sed.Properties();
      in.ThetaSat = props.ThetaSatValues();
      in.Rho = props.RhoValues();
    }
    return !in.ThetaSat.empty() && !in.Rho.empty();
  });

  ConcentrationState& con = sub.Con();
  watch(in.ConSysWatLay, of(con.ConSysWatLay_));
  watch(in.ConLiqWatLay, of(con.ConLiqWatLay_));
  watch(in.CntSorSusSol, of(con.CntSorSusSol_));
  watch(in.CntSorMph, of(con.CntSorMph_));
  watch(in.ConSysSed, of(con.ConSysSed_));
  watch(in.ConLiqSed, of(con.ConLiqSed_));
  watch(in.CntSorSed, of(con.CntSorSed_));
  watch(in.ConLiqWatLayPrv, of(con.ConLiqWatLayPrv_));
  watch(in.ConLiqSedOld, of(con.ConLiqSedOld_));
  watch(in.ConLiqWatLayOld, of(con.ConLiqWatLayOld_));

  // The process rates and fluxes of the step, as the solvers applied them
  // (their containers hold this step's values).
  const ProcessContainers& p = processes_;
  watch(in.RatTraWatLay, of(*p.RatTraWatLay));
  watch(in.RatForWatLay, of(*p.RatForWatLay));
  watch(in.FlmVol, of(*p.FlmVol));
  watch(in.FlmWatLaySed, of(*p.FlmWatLaySed));
  if (in.NumLay >= 1) {
    watch(in.RatTraSed, of(*p.RatTraSed));
    // Without a formation in the sediment the view stays empty.
    pending_views_.push_back([this, &in] {
      if (FormsInSediment()) in.RatForSed = LaySegCmpView::Of(*processes_.RatForSed);
      return !in.RatForSed.Empty() || forms_in_sediment_ == false;
    });
    watch(in.FlmSed, of(*p.FlmSed));
  }
  if (in.OptFloWat == OptFloWatVariable) {
    auto& lat = run_.Loa().Lat();
    watch(in.FlmDraWgt, of(lat.Dra.Wgt));
    watch(in.FlmRnfWgt, of(lat.Rnf.Wgt));
    watch(in.FlmErsWgt, of(lat.Ers.Wgt));
    // The greenhouse basins deliver with KIV coupling only.
    if (in.OptLoa == OptLoaKIV) watch(in.FlmGrhWgt, of(lat.Grh.Wgt));
  }

  auto& drift = hyd.Flow().LoaDrfSeg;
  pending_views_.push_back([&in, &drift] {
    in.LoaDrfSeg = drift.Values();
    return !in.LoaDrfSeg.empty();
  });
}

// The sizes of the run, the water layer's geometry, options and upstream
// inputs as the water-layer system holds them, the edition, and whether the
// run forms compounds in the sediment: none of them changes within the
// substance loop.
void OutputModule::TakeLoopConstants(BalanceInputs& in) {
  auto& sub = run_.Sub();
  const Dimensions& dims = run_.Dims();
  const WaterLayerSystem ws = sub.MakeWaterLayerSystem();
  wl_known_ = true;
  in.NumSeg = dims.NumSeg;
  in.NumLay = dims.NumLay;
  in.NumCompounds = dims.NumCompounds;
  in.ConSus = ws.ConSus;
  in.AmaMphWatLay = ws.AmaMphWatLay;
  in.AreaUpsWatCrs = ws.AreaUpsWatCrs;
  in.RatAreaUpsApp = ws.RatAreaUpsApp;
  in.FraMetForDrfUps = ws.FraMetForDrfUps;
  in.OptFloWat = ws.OptFloWat;
  in.OptWaterSystemType = ws.OptWaterSystemType;
  in.OptLoa = ws.OptLoa;
  in.OptUpsInp = ws.OptUpsInp;
  in.FOCUS = run_.IsFOCUS();
  in.Len = run_.Wbd().Len();
  processes_ = {&sub.RatTraWatLayVal(), &sub.RatForWatLayVal(), &sub.FlmVolVal(),
                &sub.FlmWatLaySedVal(), &sub.RatTraSedVal(),     &sub.RatForSedVal(),
                &sub.FlmSedVal()};
  in.FraPrtDauWat = [&sub](int p, int d) { return sub.FraPrtDauWat(p, d); };
  // The sorbed content at the start of the step, for the outflow through
  // the two ends: the one the previous step ended with, when the step
  // starts from that concentration.
  in.SorbedEnd = &sorbed_end_;
  const double cntOmSusSol = ws.CntOmSusSol;
  in.CntSorSusSolOld = [this, &sub, cntOmSusSol](int seg, int cmp) {
    const double old = sub.Con().ConLiqWatLayOld(seg, cmp);
    return sorbed_end_.Of(seg, cmp, old, [&] {
      return sub.Sor().CofFreSusSolOld(seg, cmp, cntOmSusSol) * old;
    });
  };
}

// Without a formation in table FraPrtDauSed the formation rates of the
// sediment stay 0: the run does not have that process. The table is read
// with the first formation rates; from then on the answer stays.
bool OutputModule::FormsInSediment() {
  if (forms_in_sediment_) return *forms_in_sediment_;
  auto& sub = run_.Sub();
  const bool forms = FormsAny(sub.FormationSediment());
  if (sub.RatForSedVal().Initialised()) forms_in_sediment_ = forms;
  return forms;
}

// The sediment properties are read by the substance processes that put
// substance into the sediment; an empty sediment needs none of them, and the
// bookkeeping does not read them on its own.
bool OutputModule::SedimentHoldsSubstance() {
  if (sed_props_) return true;
  const auto v = run_.Sub().ConSysSedVal().Values();
  sed_props_ = std::any_of(v.begin(), v.end(), [](double x) { return x != 0.0; });
  return sed_props_;
}

TargetLayer OutputModule::MakeTargetLayer() {
  // Once the layer properties are read the target layer stays as it is.
  if (target_complete_) return target_;
  auto& sed = run_.Sed();
  TargetLayer tgt;
  // The target layer: the top layers that together make up ThiLayTgt, a
  // required record.
  if (run_.Dims().NumLay < 1) return tgt;
  // Its thickness is an input and the layers it covers follow from the
  // grid: read on the first call, they stay.
  if (!target_known_) {
    auto& x = sed.Exchange();
    target_layers_ = x.ThiLayTgt();
    target_thickness_ = x.GetThiLayTgt();
    target_known_ = true;
  }
  tgt.NTgt = target_layers_;
  tgt.ThiTgt = target_thickness_;
  tgt.ThiLay = sed.Grid().ThiLayValues();
  if (SedimentHoldsSubstance()) {
    auto& props = sed.Properties();
    tgt.ThetaSat = props.ThetaSatValues();
    tgt.Rho = props.RhoValues();
    target_ = tgt;
    target_complete_ = !tgt.ThiLay.empty() && !tgt.ThetaSat.empty() && !tgt.Rho.empty();
  }
  return tgt;
}

IntegralSources OutputModule::MakeIntegralSources() {
  ConcentrationState& con = run_.Sub().Con();
  IntegralSources src;
  src.ConSysWatLay = &con.ConSysWatLay_;
  src.ConLiqWatLay = &con.ConLiqWatLay_;
  src.CntSorMph = &con.CntSorMph_;
  src.CntSorSusSol = &con.CntSorSusSol_;
  // The stretch mean is formed in the NL and KIV editions only; elsewhere it
  // stays 0, and so does its integral, which then is not added to.
  if (run_.IsNLorKIV()) src.ConLiqWatNLAvg = &con.ConLiqWatNLAvg_;
  src.ConSysSed = &con.ConSysSed_;
  src.ConLiqSed = &con.ConLiqSed_;
  src.CntSorSed = &con.CntSorSed_;
  return src;
}

// ---------------------------------------------------------------------------
// Balance.

void OutputModule::UpdateTargetLayer(bool all) {
  const TargetLayer tgt = MakeTargetLayer();
  auto& sub = run_.Sub();
  const SegCompoundVal& intCnt = integrals_.IntCntSedTgt_;
  if (all || intCnt.Print || (run_.IsFOCUS() && !intCnt.PrintChecked))
    integrals_.UpdateCntSedTgt(tgt, sub.ConSysSedVal());
  else if (run_.IsFOCUS())  // the exposure monitors: the last segment only
    integrals_.UpdateCntSedTgt(tgt, sub.ConSysSedVal(), run_.Dims().NumSeg);
  if (all || integrals_.IntConLiqSedTgt_.Print)
    integrals_.UpdateConLiqSedTgt(tgt, sub.ConLiqSedVal());
  if (all || integrals_.IntCntSorSedTgt_.Print)
    integrals_.UpdateCntSorSedTgt(tgt, sub.Con().CntSorSed_);
}

void OutputModule::Balance(Task task) {
  switch (task) {
    case Task::Initialise: {
      CheckExposureTables();
      vol_err_wat_lay_ = 0.0;
      StartVolumeBalance();
      BalanceInputs& in = MakeBalanceInputs();
      balance_.Initialise(in);
      KeepSorbedContent(in);
      integrals_.UpdateConcIntegrals(MakeIntegralSources(), run_.Clk().GetTimStart(), 0.0);
      UpdateTargetLayer(true);
      break;
    }
    case Task::Step: {
      BalanceInputs& in = MakeBalanceInputs();
      // The target-layer averages follow the layers of this step before
      // they are integrated, so that a printed target-layer mean is the
      // weighted mean of the printed layer means of the same interval.
      UpdateTargetLayer(false);
      integrals_.UpdateConcIntegrals(MakeIntegralSources(), run_.Clk().GetTimStart(),
                                     in.DelTimDrq / 86400.0);
      // The masses present are formed where they are read: at the end of
      // the loop step (CheckBalance), from the same state.
      balance_.BookStep(in, false);
      KeepSorbedContent(in);
      CumVolWatStep(in);
      break;
    }
    case Task::CheckBalance: {
      const BalanceInputs& in = MakeBalanceInputs();
      balance_.UpdateMasses(in);
      balance_.CheckFinite(in, true);
      balance_.CheckBalance(run_.TimWat().GetTimWat());
      break;
    }
    case Task::VolumeBalance:
      VolumeBalance();
      break;
    default:
      break;
  }
}

// The sorbed contents of the two ends as the state now holds them, formed
// by the sorption from the dissolved concentrations beside them: what the
// next step's outflow starts from.
void OutputModule::KeepSorbedContent(const BalanceInputs& in) {
  sorbed_end_.Keep(in.ConLiqWatLay, in.CntSorSusSol, in.NumCompounds);
}

// The loop of the substance starts its water-volume balance from the
// hydrology it starts with; what an earlier loop accumulated is not its own.
void OutputModule::StartVolumeBalance() {
  auto& hyd = run_.Hyd();
  auto& st = hyd.State();
  if (!st.DepWatNew.Initialised()) return;
  hyd.ResetCumVolWat(WaterVolumeBalance::Volume(st.DepWatNew.Values(), run_.Wbd().LenSegValues(),
                                                run_.Dims().NumSeg, run_.Wbd().WidWatSys(),
                                                run_.Wbd().SloSidWatSys()));
}

// One calculation step of the substance loop. The water enters and leaves
// at the ends with the discharges that carry the substance. The hydrology
// file holds discharges and depths but no lateral inflow: with variable flow
// the lateral inflow is the water the segments gain beyond what flows
// through them on their way from one record to the next, so that the
// balance here shows whether the calculation steps carry the water of the
// records. With constant flow the discharge of the segments passes both
// ends and nothing enters from the side.
// One calculation step of the water-volume balance of the substance loop.
// Every term is taken from its source: the discharges at the two ends from
// the hydrology records, the water entering along the water body from the
// coupling files, and in the China pond the weather and the seepage. The
// change of the volume held, from the depths of the records, is not used
// here: the balance compares it with these terms, so its error tells how
// well the steps follow the records.
void OutputModule::CumVolWatStep(const BalanceInputs& in) {
  auto& hyd = run_.Hyd();
  auto& st = hyd.State();
  HydrologyDriver& d = hyd.Driver();
  const double dt = in.DelTimDrq;
  const bool variable = in.OptFloWat == OptFloWatVariable;
  const int n = in.NumSeg;
  if (!variable) {
    d.CumVolUps += dt * st.QBou.Get(n);
    d.CumVolDwn += dt * st.QBou.Get(n);
    return;
  }
  d.CumVolUps += dt * st.QBouWgt.Get(0);
  d.CumVolDwn += dt * st.QBouWgt.Get(n);
  const int type = in.OptWaterSystemType;
  if (type == OptWaterSystemTypeWaterCourse ||
      (type == OptWaterSystemTypePond && run_.ContainsChina()))
    CumVolWatAlong(in);
}

// The water that enters and leaves along the water body in one calculation
// step: the field strips of a watercourse, the China pond's drained area,
// rain, evaporation and seepage.
void OutputModule::CumVolWatAlong(const BalanceInputs& in) {
  auto& hyd = run_.Hyd();
  auto& st = hyd.State();
  HydrologyDriver& d = hyd.Driver();
  const double dt = in.DelTimDrq;
  const int n = in.NumSeg;
  const auto len = run_.Wbd().LenSegValues();
  const auto lenOf = [&len](int i) {
    return static_cast<std::size_t>(i) < len.size() ? len[static_cast<std::size_t>(i)] : 0.0;
  };
  const FlowStorage& flow = hyd.Flow();
  if (in.OptWaterSystemType == OptWaterSystemTypeWaterCourse) {
    // The field strips along the segments (a FOCUS watercourse takes its
    // upstream catchment's water through its upstream end).
    double q = 0.0;
    for (int i = 1; i <= n; ++i)
      q += lenOf(i) * (flow.WidFldDra * hyd.VvrLiqDra(i) + flow.WidFldRnf * hyd.VvrLiqRnf(i));
    d.CumVolLat += dt * q;
  } else {
    // The China pond: its drained area along the pond, rain and
    // evaporation of its hydrology records on the surface the step passes
    // through, seepage of the records through its bottom. (The other ponds
    // take their fields' water through their upstream end.)
    const double lenPnd = run_.Wbd().Len();
    const double wid = run_.Wbd().WidWatSys(), slo = run_.Wbd().SloSidWatSys();
    const double areaSur = hyd.Driver().Flw().AreaSurPnd();
    d.CumVolLat += dt * areaSur * (hyd.VvrLiqDra(n) + hyd.VvrLiqRnf(n));
    FlowStorage& fs = hyd.Flow();
    for (int i = 1; i <= n; ++i) {
      const double sur = WidWatSurMean(wid, slo, st.DepWatOld.Get(i), st.DepWat.Get(i)) * lenOf(i);
      d.CumVolPrc += dt * fs.FlvLiqPrcSeg.Get(i) * sur;
      d.CumVolEvp += dt * fs.FlvLiqEvpSeg.Get(i) * sur;
    }
    const double per = wid + 2.0 * run_.Wbd().DepWatDefPer() * std::sqrt(1.0 + slo * slo);
    d.CumVolSpg += dt * hyd.FlwWatSpg() * per * lenPnd;
  }
}

void OutputModule::VolumeBalance() {
  auto& hyd = run_.Hyd();
  auto& st = hyd.State();
  const double vol =
      WaterVolumeBalance::Volume(st.DepWatNew.Values(), run_.Wbd().LenSegValues(),
                                 run_.Dims().NumSeg, run_.Wbd().WidWatSys(),
                                 run_.Wbd().SloSidWatSys());
  // The inflows and outflows that the water system accumulated since the
  // previous balance, against the change of the volume held; the first
  // balance starts from the volume the water system recorded at its start.
  const double volPrv = hyd.Driver().VolWatLayPrv;
  vol_err_wat_lay_ =
      WaterVolumeBalance::Error(hyd.CumVolUps(), hyd.CumVolDwn(), hyd.CumVolLat(), vol, volPrv,
                                hyd.CumVolPrc(), hyd.CumVolEvp(), hyd.CumVolSpg());
  max_rel_vol_err_wat_lay_ =
      std::max(max_rel_vol_err_wat_lay_,
               WaterVolumeBalance::RelError(vol_err_wat_lay_, hyd.CumVolUps(), hyd.CumVolLat(),
                                            volPrv, hyd.CumVolPrc()));
  hyd.ResetCumVolWat(vol);
}

// ---------------------------------------------------------------------------
// Yearly maxima.

void OutputModule::UpdateMaxConcTgt() {
  if (maxima_.KeepsNothing()) return;
  auto& sub = run_.Sub();
  MaximaInputs in;
  in.Edition = run_.Edition();
  in.TimStart = run_.Clk().GetTimStart();
  in.TimWat = run_.TimWat().GetTimWat();
  if (run_.Dims().NumSeg >= 1 && run_.Dims().NumCompounds >= 1) {
    in.ConLiqWatLay11 = sub.ConLiqWatLay(1, 1);
    in.ConSysWatLay11 = sub.ConSysWatLay(1, 1);
  }
  in.ConLiqWatNLAvg = &sub.Con().ConLiqWatNLAvg_;
  in.RdDateRecord = [this](const char* record) {
    return run_.Input().RdFloatDate(record, [record](const std::string& word) {
      return RdDate(word, record);
    });
  };
  maxima_.UpdateMaxConcTgt(in);
}

// ---------------------------------------------------------------------------
// Output variables.

void OutputModule::BuildOutputVariables() {
  auto& sub = run_.Sub();
  auto& b = balance_;
  auto& g = integrals_;
  const Dimensions& dims = run_.Dims();
  const auto add = [&](std::string_view name, ContainerRef source,
                       ContainerRef flags = static_cast<CompoundVal*>(nullptr)) {
    variables_.emplace_back(dims, *FindOutputVariable(name), source, flags);
  };
  variables_.reserve(kOutputVariables.size());
  add("ConSysWatLay", &g.IntConSysWatLay_);
  add("ConLiqWatLay", &g.IntConLiqWatLay_);
  add("ConLiqWatNLAvg", &sub.Con().ConLiqWatNLAvg_);
  add("ConLiqWatLayCur", &sub.ConLiqWatLayVal(), &con_liq_wat_lay_cur_flags_);
  add("CntSorMph", &g.IntCntSorMph_);
  add("CntSorSusSol", &g.IntCntSorSusSol_);
  add("ConSysSed", &g.IntConSysSed_);
  add("ConLiqSed", &g.IntConLiqSed_);
  add("CntSorSed", &g.IntCntSorSed_);
  add("CntSedTgt", &g.IntCntSedTgt_);
  add("ConLiqSedTgt", &g.IntConLiqSedTgt_);
  add("CntSorSedTgt", &g.IntCntSorSedTgt_);
  add("AmaWatLay", &b.AmaWatLay_);
  add("AmaLiqWatLay", &b.AmaLiqWatLay_);
  add("AmaSorSusSol", &b.AmaSorSusSol_);
  add("AmaSorMph", &b.AmaSorMph_);
  add("AmaSed", &b.AmaSed_);
  add("AmaLiqSed", &b.AmaLiqSed_);
  add("AmaSorSed", &b.AmaSorSed_);
  add("AmaTraWatLay", &b.AmaTraWatLay_);
  add("AmaVolWatLay", &b.AmaVolWatLay_);
  add("AmaForWatLay", &b.AmaForWatLay_);
  add("AmaSedInWatLay", &b.AmaSedInWatLay_);
  add("AmaSedOutWatLay", &b.AmaSedOutWatLay_);
  add("AmaDwnWatLay", &b.AmaDwnWatLay_);
  add("AmaUpsWatLay", &b.AmaUpsWatLay_);
  add("AmaDrfWatLay", &b.AmaDrfWatLay_);
  add("AmaAtmDepWatLay", &b.AmaAtmDepWatLay_);
  add("AmaDraWatLay", &b.AmaDraWatLay_);
  add("AmaRnoWatLay", &b.AmaRnoWatLay_);
  add("AmaErrWatLay", &b.AmaErrWatLay_);
  add("AmaTraSed", &b.AmaTraSed_);
  add("AmaForSed", &b.AmaForSed_);
  add("AmaWatLayInSed", &b.AmaWatLayInSed_);
  add("AmaWatLayOutSed", &b.AmaWatLayOutSed_);
  add("AmaDwnSed", &b.AmaDwnSed_);
  add("AmaErsSed", &b.AmaErsSed_);
  add("AmaErrSed", &b.AmaErrSed_);
}

void OutputModule::PrnOutputVariable(std::string_view name) {
  if (variables_.empty()) {
    BuildOutputVariables();
    variable_index_.clear();
    for (std::size_t i = 0; i < variables_.size(); ++i)
      variable_index_.emplace(std::string(variables_[i].Def().Name), i);
  }
  // The variable of that name (each name is built once). The run asks for
  // them in the order they were built, once per loop step: the one after
  // the previous is looked at first, the index only when it has another name.
  std::size_t i = next_variable_;
  if (i >= variables_.size() || variables_[i].Def().Name != name) {
    const auto it = variable_index_.find(name);
    if (it == variable_index_.end()) return;
    i = it->second;
  }
  next_variable_ = i + 1;
  OutputVariable& v = variables_[i];
  if (v.Due()) v.Print(run_.Tsr(), run_.TimWat().GetTimWat(), run_.Clk().GetTimStart());
}

}  // namespace fate
