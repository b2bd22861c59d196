// The hydrology of the water body: discharge through the segment boundaries,
// water depth and velocity per segment, driven by the main program through
// the entry Hydrology(Task) and its companions CumHydrology and
// WriteHydRecord.
//
// The module owns the hydrology state that the other modules read (depths,
// discharges, cross-sections, lateral water fluxes, the coefficient arrays of
// the water-layer mass balance) and the hydrology options; the hydrology
// driver computes the flow (Constant or Variable, watercourse or pond, per
// edition), writes <RunId>.hyd in the hydrology loop and reads it back in the
// later loops. The module links the driver to the coupling files of the
// loadings, to the sediment perimeters and to its printers, which write the
// hydrology outputs to the time-series file.
#pragma once

#include <memory>

#include "fate/core/containers.h"
#include "fate/core/task.h"
#include "fate/watersystem/hydrology_state.h"

namespace fate {

class RunContext;
class HydrologyDriver;

class HydrologyModule {
 public:
  explicit HydrologyModule(RunContext& run);
  ~HydrologyModule();
  HydrologyModule(const HydrologyModule&) = delete;
  HydrologyModule& operator=(const HydrologyModule&) = delete;

  // Tasks Initialise, Step, Update, Output and Reinitialise; others are ignored.
  void Hydrology(Task task);
  // Time integrals behind the interval means of the printed outputs.
  void CumHydrology();
  // One record of the hydrology file per loop step.
  void WriteHydRecord();
  // Closes the hydrology coupling files that the initialisation opened.
  void CloseCouplingFiles();

  // Options of the hydrology, read on first use.
  int OptFloWat() { return Inputs().OptFloWat(); }
  int OptWaterSystemType() { return Inputs().OptWaterSystemType(); }
  int OptLoa() { return Inputs().OptLoa(); }
  int OptUpsInp() { return Inputs().OptUpsInp(); }
  // The option records and the inputs of the upstream catchment; they
  // exist once the input file is open (asked several times per sub-step).
  HydrologyInputs& Inputs() { return inputs_ ? *inputs_ : MakeInputs(); }

  // Quantities.
  double DepWat(int i) { return state_.DepWat.Get(i); }
  double QBou(int i) { return state_.QBou.Get(i); }
  double VelWatFlw(int i) { return state_.VelWatFlw.Get(i); }
  double VvrLiqDra(int i) { return lateral_.VvrLiqDra.Get(i); }
  double VvrLiqRnf(int i) { return lateral_.VvrLiqRnf.Get(i); }
  double TemWatSeg(int i) { return flow_.TemWatSeg.Get(i); }
  // Seepage flux out of a China pond (m.s-1; 0 in the other editions).
  double FlwWatSpg() const;
  // Depth of the FOCUS watercourse from its representative channel (m).
  double DepWatUpsRepCha() const;
  // The water-volume error of the last balance of a hydrology step (m3).
  double VolErrWatLay() const;
  HydrologyState& State() { return state_; }
  LateralFluxes& Lateral() { return lateral_; }
  FlowStorage& Flow() { return flow_; }
  WaterLayerCoefficients& Coefficients() { return coefficients_; }
  // The driver, made at its first use once the input file is open.
  HydrologyDriver& Driver() { return driver_ ? *driver_ : MakeDriver(); }

  // Water volumes of the water-volume balance (m3): the volume of the water
  // layer at the start and at the last balance, and the inflow through the
  // upstream end, the outflow through the downstream end, the lateral inflow,
  // the precipitation, the evaporation and the seepage since the last
  // balance.
  double VolWatLay() const;
  double VolWatLayPrv() const;
  double CumVolUps() const;
  double CumVolDwn() const;
  double CumVolLat() const;
  double CumVolPrc() const;
  double CumVolEvp() const;
  double CumVolSpg() const;
  // The balance took the accumulators: the volume becomes the previous
  // volume and the accumulators start again at 0.
  void ResetCumVolWat(double volume);

  // Printers of the hydrology outputs (the output dispatcher calls them at
  // print times; PrnHydrology at the initialisation and at print times).
  void PrnHydrology();
  void PrnDepWat();
  void PrnDepWatRepCha();
  void PrnFlwWatSpg();
  void PrnVelWatFlw();
  void PrnQBou();
  void PrnVvrLiqDra();
  void PrnVvrLiqRnf();
  void PrnVolErrWatLay();

 private:
  HydrologyInputs& MakeInputs();
  HydrologyDriver& MakeDriver();
  void LinkDriver();
  void OpenCouplingFile();
  void ReadCouplingHydRecord();
  // Writes one row of per-segment values; a quantity that is not selected is
  // written nowhere.
  void PrnSeg(SegVal& print, const char* name, const char* unit, const char* cumUnit);
  void PrnScalar(ScalarVal& print, double value, const char* name, const char* unit);
  // The interval mean of a rate (or, with PrintCumulatives, its integral)
  // into the print container.
  void PrnMean(SegVal& print, IntervalMean& mean, SegVal& value, SegVal& integral,
               double integralTime, double factorNow, double factorMean, int first,
               const char* name, const char* unit, const char* cumUnit);
  static bool Due(const ScalarVal& c) { return !c.PrintChecked || c.Print; }
  static bool Due(const SegVal& c) { return !c.PrintChecked || c.Print; }

  RunContext& run_;
  std::unique_ptr<HydrologyInputs> inputs_;
  HydrologyState state_;
  LateralFluxes lateral_;
  FlowStorage flow_;
  WaterLayerCoefficients coefficients_;
  std::unique_ptr<HydrologyDriver> driver_;

  // Print containers of the printers, and the memory of the mean printers.
  SegVal prn_dep_wat_, prn_vel_wat_flw_, prn_q_bou_, prn_vvr_liq_dra_, prn_vvr_liq_rnf_;
  ScalarVal prn_dep_wat_rep_cha_, prn_flw_wat_spg_, prn_vol_err_wat_lay_;
  IntervalMean mean_q_bou_, mean_vvr_liq_dra_, mean_vvr_liq_rnf_;
};

}  // namespace fate
