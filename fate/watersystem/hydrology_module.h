// The hydrology of the water body: discharge through the segment boundaries,
// water depth and velocity per segment, driven by the main program through
// the entry Hydrology(Task) and its companions CumHydrology and
// WriteHydRecord.
//
// This build computes Constant flow (records VelWatFlwBas and DepWat): every
// segment keeps the input depth and every boundary carries the input velocity
// through its wet cross-section. Variable flow, the hydrology file and the
// coupling files of the loadings are refused with an input error until they
// are built.
#pragma once

#include "fate/core/containers.h"
#include "fate/core/task.h"
#include "fate/watersystem/hydrology_state.h"

namespace fate {

class FateRun;

class HydrologyModule {
 public:
  explicit HydrologyModule(FateRun& run);

  // Tasks Initialise, Step, Update, Output and Reinitialise; others are ignored.
  void Hydrology(Task task);
  // Time integrals behind the interval means of the printed outputs.
  void CumHydrology();
  // One record of the hydrology file per loop step.
  void WriteHydRecord();
  // Closes the hydrology coupling files that the initialisation opened.
  void CloseCouplingFiles();

  // Options of the hydrology, read on first use.
  int OptFloWat();
  int OptWaterSystemType();
  int OptLoa();

  // Quantities.
  double DepWat(int i) { return state_.DepWat.Get(i); }
  double QBou(int i) { return state_.QBou.Get(i); }
  double VelWatFlw(int i) { return state_.VelWatFlw.Get(i); }
  double VvrLiqDra(int i) { return lateral_.VvrLiqDra.Get(i); }
  double VvrLiqRnf(int i) { return lateral_.VvrLiqRnf.Get(i); }
  double TemWatSeg(int i) { return flow_.TemWatSeg.Get(i); }
  double VolErrWatLay() { return VolErrWatLay_.Get(); }
  HydrologyState& State() { return state_; }
  LateralFluxes& Lateral() { return lateral_; }
  FlowStorage& Flow() { return flow_; }
  WaterLayerCoefficients& Coefficients() { return coefficients_; }

  // Printers of the hydrology outputs (the output dispatcher calls them at
  // print times; PrnHydrology at the initialisation and at print times).
  void PrnHydrology();
  void PrnQBou();
  void PrnDepWat();
  void PrnVelWatFlw();
  void PrnVvrLiqDra();
  void PrnVvrLiqRnf();
  void PrnVolErrWatLay();

 private:
  void Initialise();
  void ConstantFlowStep();
  void PrnSeg(SegVal& print, SegVal& source, double factor, const char* name, const char* unit);

  FateRun& run_;
  HydrologyState state_;
  LateralFluxes lateral_;
  FlowStorage flow_;
  WaterLayerCoefficients coefficients_;
  ScalarVal VolErrWatLay_;
  double vel_wat_flw_bas_ = 0.0;  // m.s-1
  double dep_wat_inp_ = 0.0;      // m
  int opt_flo_wat_ = 0, opt_water_system_type_ = 0, opt_loa_ = 0;
  // Print containers of the printers.
  SegVal prn_q_bou_, prn_dep_wat_, prn_vel_wat_flw_, prn_vvr_liq_dra_, prn_vvr_liq_rnf_;
};

}  // namespace fate
