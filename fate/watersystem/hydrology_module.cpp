#include "fate/watersystem/hydrology_module.h"

#include <algorithm>

#include "fate/core/options.h"
#include "fate/core/run_context.h"
#include "fate/core/time_series.h"
#include "fate/core/water_time.h"
#include "fate/loadings/loadings_module.h"
#include "fate/output/output_module.h"
#include "fate/watersystem/hydrology_driver.h"
#include "fate/watersystem/meteo_module.h"
#include "fate/watersystem/sediment_module.h"

namespace fate {

HydrologyModule::HydrologyModule(RunContext& run)
    : run_(run),
      state_(run.Dims()),
      lateral_(run.Dims()),
      flow_(run.Dims()),
      coefficients_(run.Dims()) {
  for (SegVal* c : {&prn_dep_wat_, &prn_vel_wat_flw_, &prn_q_bou_, &prn_vvr_liq_dra_,
                    &prn_vvr_liq_rnf_})
    c->Bind(run.Dims());
}

HydrologyModule::~HydrologyModule() = default;

HydrologyInputs& HydrologyModule::MakeInputs() {
  inputs_ = std::make_unique<HydrologyInputs>(run_.Input());
  return *inputs_;
}

// The driver reads its inputs through the input file, which the run opens
// after the modules are made.
HydrologyDriver& HydrologyModule::MakeDriver() {
  driver_ = std::make_unique<HydrologyDriver>(run_, state_, lateral_, flow_);
  LinkDriver();
  return *driver_;
}

// The calls of the driver into this module and into the other modules.
void HydrologyModule::LinkDriver() {
  HydrologyLinks& l = driver_->Links;
  l.OptFloWat = [this] { return OptFloWat(); };
  l.OptWaterSystemType = [this] { return OptWaterSystemType(); };
  l.OptLoa = [this] { return OptLoa(); };
  l.OpenCouplingFile = [this] { OpenCouplingFile(); };
  l.ReadCouplingHydRecord = [this] { ReadCouplingHydRecord(); };
  l.QBouSOBEK = [this] { return run_.Loa().QBouSOBEK(); };
  // The exchanging perimeters of the sediment follow from the channel's
  // shape; the sediment computes them on its first use.
  l.CalcPerSed = [this] { run_.Sed().Exchange(); };
  l.CalcAreaSedErs = [this] { run_.Sed().CalcAreaSedErs(); };
  l.PrnHydrology = [this] { PrnHydrology(); };
  // The coupling-file readers take the share of infiltration water and the
  // greenhouse area from the hydrology, which reads their records.
  run_.Loa().LinkHydrology([this] { return driver_->Hyd().RatInfDir(); },
                           [this] { return driver_->Flw().AreaPnt(); });
}

// The hydrology coupling file of the loading source (Variable flow only):
// GRULF and KIV read their first record at the first step, MACRO and PRZM
// here.
void HydrologyModule::OpenCouplingFile() {
  LoadingsModule& loa = run_.Loa();
  switch (OptLoa()) {
    case OptLoaGRULF:
      loa.OpenGRULFFile(Task::OpenGRULFHyd);
      break;
    case OptLoaMACRO:
      loa.OpenMACROFile(Task::OpenMACROHyd);
      loa.RdMACROHydRecord();
      break;
    case OptLoaPRZM:
      loa.OpenPRZMFile(Task::OpenPRZMHyd);
      loa.RdPRZMHydRecord();
      break;
    case OptLoaKIV:
      loa.OpenSOBEKFile();
      loa.OpenKIVFile(Task::OpenKIVHyd);
      break;
    default:
      break;
  }
}

// The next hydrology record of the coupling file (each loop step).
void HydrologyModule::ReadCouplingHydRecord() {
  LoadingsModule& loa = run_.Loa();
  switch (OptLoa()) {
    case OptLoaGRULF:
      loa.RdGRULFHydRecord();
      break;
    case OptLoaMACRO:
      loa.RdMACROHydRecord();
      break;
    case OptLoaPRZM:
      loa.RdPRZMHydRecord();
      break;
    case OptLoaKIV:
      loa.RdSOBEKHydRecord();
      loa.RdKIVHydRecord();
      break;
    default:
      break;
  }
}

void HydrologyModule::Hydrology(Task task) {
  switch (task) {
    case Task::Initialise:
      // The water temperature per segment is copied in by the main program.
      flow_.TemWatSeg.Alloc();
      Driver().Hydrology(task);
      break;
    case Task::Step:
    case Task::Update:
    case Task::Output:
    case Task::Reinitialise:
      Driver().Hydrology(task);
      break;
    default:
      break;
  }
}

void HydrologyModule::CumHydrology() { Driver().CumHydrology(); }

void HydrologyModule::WriteHydRecord() { Driver().WriteHydRecord(); }

void HydrologyModule::CloseCouplingFiles() { run_.Loa().CloseHydCouplingFiles(); }

double HydrologyModule::FlwWatSpg() const { return driver_ ? driver_->Flw().FlwWatSpg() : 0.0; }
double HydrologyModule::DepWatUpsRepCha() const {
  return driver_ ? driver_->Hyd().DepWatUpsRepCha() : 0.0;
}
double HydrologyModule::VolErrWatLay() const { return run_.Outp().VolErrWatLay(); }

double HydrologyModule::VolWatLay() const { return driver_ ? driver_->VolWatLay : 0.0; }
double HydrologyModule::VolWatLayPrv() const { return driver_ ? driver_->VolWatLayPrv : 0.0; }
double HydrologyModule::CumVolUps() const { return driver_ ? driver_->CumVolUps : 0.0; }
double HydrologyModule::CumVolDwn() const { return driver_ ? driver_->CumVolDwn : 0.0; }
double HydrologyModule::CumVolLat() const { return driver_ ? driver_->CumVolLat : 0.0; }
double HydrologyModule::CumVolPrc() const { return driver_ ? driver_->CumVolPrc : 0.0; }
double HydrologyModule::CumVolEvp() const { return driver_ ? driver_->CumVolEvp : 0.0; }
double HydrologyModule::CumVolSpg() const { return driver_ ? driver_->CumVolSpg : 0.0; }

void HydrologyModule::ResetCumVolWat(double volume) {
  HydrologyDriver& d = Driver();
  d.VolWatLayPrv = volume;
  d.CumVolUps = 0.0;
  d.CumVolDwn = 0.0;
  d.CumVolLat = 0.0;
  d.CumVolPrc = 0.0;
  d.CumVolEvp = 0.0;
  d.CumVolSpg = 0.0;
}

// ---------------------------------------------------------------------------
// Printers.

void HydrologyModule::PrnHydrology() {
  if (run_.IsFOCUS()) PrnDepWatRepCha();
  if (run_.ContainsChina()) {
    // The weather printers write a quantity once per print time, also when
    // Meteo(4) asks for it again at the same time.
    run_.Met().PrnFlvLiqPrc();
    run_.Met().PrnFlvLiqEvp();
    PrnFlwWatSpg();
  }
  if (run_.Opt().OptHyd() == kOnly) {
    PrnVolErrWatLay();
    PrnQBou();
    PrnDepWat();
    PrnVelWatFlw();
    PrnVvrLiqDra();
    PrnVvrLiqRnf();
  }
}

void HydrologyModule::PrnSeg(SegVal& print, const char* name, const char* unit,
                             const char* cumUnit) {
  int flag = 0;
  run_.Tsr().PrnSegVal(run_.TimWat().GetTimWat(), print, name, flag, unit, cumUnit);
}

void HydrologyModule::PrnScalar(ScalarVal& print, double value, const char* name,
                                const char* unit) {
  if (!Due(print)) return;
  if (!print.Initialised()) print.Init();
  print.Set(value);
  int flag = 0;
  run_.Tsr().PrnScalarVal(run_.TimWat().GetTimWat(), print, name, flag, unit, unit);
}

// Copies the values into the print container, keeping its selection.
namespace {
void CopyInto(SegVal& print, std::span<const double> values, double factor) {
  const bool checked = print.PrintChecked, selected = print.Print;
  if (!print.Initialised()) print.Alloc();
  print.PrintChecked = checked;
  print.Print = selected;
  auto out = print.Values();
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i < values.size() ? values[i] * factor : 0.0;
}
}  // namespace

void HydrologyModule::PrnDepWat() {
  if (!Due(prn_dep_wat_)) return;
  CopyInto(prn_dep_wat_, state_.DepWat.Values(), 1.0);
  PrnSeg(prn_dep_wat_, "DepWat", "(m)", "(m)");
}

void HydrologyModule::PrnVelWatFlw() {
  if (!Due(prn_vel_wat_flw_)) return;
  CopyInto(prn_vel_wat_flw_, state_.VelWatFlw.Values(), 86400.0);
  PrnSeg(prn_vel_wat_flw_, "VelWatFlw", "(m.d-1)", "(m.d-1)");
}

void HydrologyModule::PrnDepWatRepCha() {
  PrnScalar(prn_dep_wat_rep_cha_, DepWatUpsRepCha(), "DepWatRepCha", "(m)");
}

void HydrologyModule::PrnFlwWatSpg() {
  PrnScalar(prn_flw_wat_spg_, FlwWatSpg() * 86400.0, "FlwWatSpg", "(m/d)");
}

void HydrologyModule::PrnVolErrWatLay() {
  PrnScalar(prn_vol_err_wat_lay_, VolErrWatLay(), "VolErrWatLay", "(m3)");
}

void HydrologyModule::PrnMean(SegVal& print, IntervalMean& mean, SegVal& value, SegVal& integral,
                              double integralTime, double factorNow, double factorMean, int first,
                              const char* name, const char* unit, const char* cumUnit) {
  if (!Due(print)) return;
  CopyInto(print, {}, 0.0);
  if (!value.Initialised()) value.Alloc();
  if (!integral.Initialised()) integral.Alloc();
  auto out = print.Values();
  const std::size_t from = static_cast<std::size_t>(first);
  const std::size_t n = std::min({out.size(), value.Values().size(), integral.Values().size()});
  auto sub = [from, n](auto s) { return s.subspan(from, n > from ? n - from : 0); };
  mean.Next(sub(value.Values()), sub(integral.Values()), integralTime, factorNow, factorMean,
            sub(out));
  // With PrintCumulatives the row holds the integral itself.
  if (run_.Opt().PrintCumulatives()) {
    auto cum = integral.Values();
    for (std::size_t i = from; i < n; ++i) out[i] = cum[i];
  }
  PrnSeg(print, name, unit, cumUnit);
}

// The interval means: the first row holds the current value, every later row
// the mean over the interval since the previous row, from the time integrals
// of CumHydrology (m3 and m, with their time in days).
void HydrologyModule::PrnQBou() {
  HydrologyDriver& d = Driver();
  PrnMean(prn_q_bou_, mean_q_bou_, state_.QBou, d.CumQBou, d.TimCumQBou, 1.0, 1.0 / 86400.0, 0,
          "QBou", "(m3.s-1)", "(m3)");
}

void HydrologyModule::PrnVvrLiqDra() {
  HydrologyDriver& d = Driver();
  PrnMean(prn_vvr_liq_dra_, mean_vvr_liq_dra_, lateral_.VvrLiqDra, d.CumVvrLiqDra,
          d.TimCumVvrLiqDra, 3600.0, 1.0 / 24.0, 1, "VvrLiqDra", "(m.hr-1)", "(m)");
}

void HydrologyModule::PrnVvrLiqRnf() {
  HydrologyDriver& d = Driver();
  PrnMean(prn_vvr_liq_rnf_, mean_vvr_liq_rnf_, lateral_.VvrLiqRnf, d.CumVvrLiqRnf,
          d.TimCumVvrLiqRnf, 3600.0, 1.0 / 24.0, 1, "VvrLiqRnf", "(m.hr-1)", "(m)");
}

}  // namespace fate
