#include "fate/watersystem/hydrology_module.h"

#include "fate/core/fate_run.h"
#include "fate/core/options.h"
#include "fate/core/time_series.h"
#include "fate/core/water_body.h"
#include "fate/core/water_time.h"
#include "fate/watersystem/flow.h"
#include "lib/error.h"
#include "lib/keyword_file.h"

namespace fate {

HydrologyModule::HydrologyModule(FateRun& run)
    : run_(run),
      state_(run.Dims()),
      lateral_(run.Dims()),
      flow_(run.Dims()),
      coefficients_(run.Dims()) {
  for (SegVal* c : {&prn_q_bou_, &prn_dep_wat_, &prn_vel_wat_flw_, &prn_vvr_liq_dra_,
                    &prn_vvr_liq_rnf_})
    c->Bind(run.Dims());
}

int HydrologyModule::OptFloWat() {
  if (opt_flo_wat_ == 0) opt_flo_wat_ = run_.Input().RdOption("OptFloWat", "Constant Variable");
  return opt_flo_wat_;
}
int HydrologyModule::OptWaterSystemType() {
  if (opt_water_system_type_ == 0)
    opt_water_system_type_ =
        run_.Input().RdOption("OptWaterSystemType", "Pond WaterCourse Constant");
  return opt_water_system_type_;
}
int HydrologyModule::OptLoa() {
  if (opt_loa_ == 0)
    opt_loa_ = run_.Input().RdOption("OptLoa", "DriftOnly GRULF MACRO PRZM KIV");
  return opt_loa_;
}

void HydrologyModule::Hydrology(Task task) {
  switch (task) {
    case Task::Initialise:
      run_.TimWat().ResetTimWat();
      run_.Wbd().GetWaterBody();
      Initialise();
      PrnHydrology();
      break;
    case Task::Step:
      run_.TimWat().ResetTimWat();
      ConstantFlowStep();
      break;
    case Task::Update:
      // Constant flow: the state of every time is the state of the start.
      run_.TimWat().ResetTimWat();
      state_.CalcAreaCrs();
      state_.CalcWidWatSur();
      break;
    case Task::Output:
      run_.TimWat().ResetTimWat();
      PrnHydrology();
      break;
    case Task::Reinitialise:
      break;
    default:
      break;
  }
}

void HydrologyModule::Initialise() {
  auto& wbd = run_.Wbd();
  state_.SetChannelShape(wbd.WidWatSys(), wbd.SloSidWatSys());
  if (OptFloWat() != OptFloWatConstant)
    mu::Fail("CalcFlwWat", "OptFloWat Variable is not available in this build",
             "Use OptFloWat Constant with the records VelWatFlwBas and DepWat");
  lateral_.VvrLiqDra.Alloc();
  lateral_.VvrLiqRnf.Alloc();
  flow_.TemWatSeg.Alloc();
  auto& in = run_.Input();
  run_.LogDashes();
  vel_wat_flw_bas_ = in.RdFloat("VelWatFlwBas", "(m.d-1)", -100000.0, 100000.0) / 86400.0;
  run_.LogDashes();
  dep_wat_inp_ = in.RdFloat("DepWat", "(m)", 0.001, 10.0);
  state_.DepWat.Alloc();
  state_.DepWatOld.Alloc();
  state_.DepWatNew.Alloc();
  state_.QBou.Alloc();
  state_.QBouOld.Alloc();
  state_.QBouNew.Alloc();
  state_.VelWatFlw.Alloc();
  for (int i = 1; i <= wbd.NumSeg(); ++i) {
    state_.DepWat.Set(i, dep_wat_inp_);
    state_.DepWatOld.Set(i, dep_wat_inp_);
    state_.DepWatNew.Set(i, dep_wat_inp_);
  }
  state_.CalcWidWatSur();
  state_.CalcAreaCrs();
  state_.CalcAreaCrsNew();
  ConstantFlowStep();
  for (int i = 0; i <= wbd.NumSeg(); ++i) {
    state_.QBouOld.Set(i, state_.QBou.Get(i));
    state_.QBouNew.Set(i, state_.QBou.Get(i));
  }
  state_.CalcPerWet();
}

void HydrologyModule::ConstantFlowStep() {
  ConstantFlow(vel_wat_flw_bas_, state_.AreaCrs.Values(), state_.VelWatFlw.Values(),
               state_.QBou.Values());
  state_.CalcWidWatSur();
}

void HydrologyModule::CumHydrology() {}

void HydrologyModule::WriteHydRecord() {}

void HydrologyModule::CloseCouplingFiles() {}

void HydrologyModule::PrnHydrology() {
  if (run_.Opt().OptHyd() == kOnly) {
    PrnVolErrWatLay();
    PrnQBou();
    PrnDepWat();
    PrnVelWatFlw();
    PrnVvrLiqDra();
    PrnVvrLiqRnf();
  }
}

void HydrologyModule::PrnSeg(SegVal& print, SegVal& source, double factor, const char* name,
                             const char* unit) {
  if (print.PrintChecked && !print.Print) return;
  const bool checked = print.PrintChecked, selected = print.Print;
  if (!print.Initialised()) print.Alloc();
  print.PrintChecked = checked;
  print.Print = selected;
  const int n = run_.Dims().NumSeg;
  for (int i = 0; i <= n; ++i) print.Set(i, source.Get(i) * factor);
  int flag = 0;
  run_.Tsr().PrnSegVal(run_.TimWat().GetTimWat(), print, name, flag, unit, unit);
}

// Constant flow: the interval mean of a discharge or flux is its value.
void HydrologyModule::PrnQBou() { PrnSeg(prn_q_bou_, state_.QBou, 1.0, "QBou", "(m3.s-1)"); }
void HydrologyModule::PrnDepWat() { PrnSeg(prn_dep_wat_, state_.DepWat, 1.0, "DepWat", "(m)"); }
void HydrologyModule::PrnVelWatFlw() {
  PrnSeg(prn_vel_wat_flw_, state_.VelWatFlw, 86400.0, "VelWatFlw", "(m.d-1)");
}
void HydrologyModule::PrnVvrLiqDra() {
  PrnSeg(prn_vvr_liq_dra_, lateral_.VvrLiqDra, 3600.0, "VvrLiqDra", "(m.hr-1)");
}
void HydrologyModule::PrnVvrLiqRnf() {
  PrnSeg(prn_vvr_liq_rnf_, lateral_.VvrLiqRnf, 3600.0, "VvrLiqRnf", "(m.hr-1)");
}
void HydrologyModule::PrnVolErrWatLay() {
  if (VolErrWatLay_.PrintChecked && !VolErrWatLay_.Print) return;
  int flag = 0;
  run_.Tsr().PrnScalarVal(run_.TimWat().GetTimWat(), VolErrWatLay_, "VolErrWatLay", flag, "(m3)",
                          "(m3)");
}

}  // namespace fate
