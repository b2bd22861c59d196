// Hydrology state of the water body that the substance solvers read: water
// depth and discharge with their Old, New and time-weighted copies, the
// trapezoidal cross-sections that follow from them, the spreading of one
// hydrology record interval over the calculation steps of the substance loop,
// the coefficient arrays of the water-layer mass balance, and the lateral
// water fluxes of the coupling files with their interpolation over the
// hydrology sub-steps.
//
// All per-segment quantities are SegVal containers bound to the run's
// Dimensions: index 0 is the upstream boundary, segments are 1..NumSeg. They
// are public members named after the quantities; modules read them with
// Get(i) and the solvers take their contiguous Values().
#pragma once

#include <span>
#include <vector>

#include "fate/core/containers.h"
#include "lib/keyword_file.h"

namespace fate {

// Values of the hydrology options (their position in the option lists).
inline constexpr int OptFloWatConstant = 1;
inline constexpr int OptFloWatVariable = 2;
inline constexpr int OptWaterSystemTypePond = 1;
inline constexpr int OptWaterSystemTypeWaterCourse = 2;
inline constexpr int OptWaterSystemTypeConstant = 3;
inline constexpr int OptLoaDriftOnly = 1;
inline constexpr int OptLoaGRULF = 2;
inline constexpr int OptLoaMACRO = 3;
inline constexpr int OptLoaPRZM = 4;
inline constexpr int OptLoaKIV = 5;
inline constexpr int OptUpsInpYes = 1;
inline constexpr int OptUpsInpNo = 2;

// The option records that steer the hydrology, the inputs of the entries
// from the upstream catchment and the crop distance of the water body, each
// read on its first query and kept for the run.
class HydrologyInputs {
 public:
  explicit HydrologyInputs(mu::KeywordFile& kw) : kw_(kw) {}

  // "Constant Variable" (1, 2).
  int OptFloWat() { return Option(opt_flo_wat_, "OptFloWat", "Constant Variable"); }
  // "Pond WaterCourse Constant" (1, 2, 3).
  int OptWaterSystemType() { return Option(opt_wat_sys_, "OptWaterSystemType", "Pond WaterCourse Constant"); }
  // "DriftOnly GRULF MACRO PRZM KIV" (1 to 5).
  int OptLoa() { return Option(opt_loa_, "OptLoa", "DriftOnly GRULF MACRO PRZM KIV"); }
  // "Yes No" (1, 2).
  int OptUpsInp() { return Option(opt_ups_inp_, "OptUpsInp", "Yes No"); }

  // Ratio of the treated area in the upstream catchment (-, 0 to 1).
  double RatAreaUpsApp() { return Fraction(rat_area_ups_app_, "RatAreaUpsApp"); }
  // Upstream factor of the spray-drift entry (-, 0 to 1).
  double FraMetForDrfUps() { return Fraction(fra_met_drf_ups_, "FraMetForDrfUps"); }
  // Upstream factor of the drainage and runoff entries (-, 0 to 1).
  double FraMetForDraRnfUps() { return Fraction(fra_met_dra_rnf_ups_, "FraMetForDraRnfUps"); }

  // Distance from the crop edge to the top of the bank (m, 0 to 1000).
  double XCrpWatSysTop();
  // Distance from the crop edge to the middle of the water surface (m):
  // XCrpWatSysTop + (WidWatSys + 2*SloSidWatSys*DepWatSysBot)/2, kept from
  // the first call.
  double XCrpWatSysMid(double WidWatSys, double SloSidWatSys, double DepWatSysBot);

 private:
  int Option(int& kept, std::string_view name, std::string_view list) {
    if (kept == 0) kept = kw_.RdOption(name, list);
    return kept;
  }
  double Fraction(ScalarVal& c, std::string_view name);

  mu::KeywordFile& kw_;
  int opt_flo_wat_ = 0, opt_wat_sys_ = 0, opt_loa_ = 0, opt_ups_inp_ = 0;
  ScalarVal rat_area_ups_app_, fra_met_drf_ups_, fra_met_dra_rnf_ups_, x_crp_top_;
  bool x_crp_mid_known_ = false;
  double x_crp_mid_ = 0.0;
};

// Weight of the old time level and space weight of the water-layer scheme.
inline constexpr double FacWgtTim = 1.0;
inline constexpr double FacWgtSpa = 0.5;

// Coefficient arrays of the water-layer mass balance: for segment i with the
// concentration c
//   lod(i)*c_new(i-1) + ldd(i)*c_new(i) + lbd(i)*c_new(i+1)
//     = rod(i)*c_old(i-1) + rdd(i)*c_old(i) + rbd(i)*c_old(i+1) + rhs(i).
// The substance solvers fill and read them; this module only keeps them.
struct WaterLayerCoefficients {
  explicit WaterLayerCoefficients(const Dimensions& dims);
  // Fresh zeroed storage for the current NumSeg, for every array.
  void Alloc();

  SegVal lod, ldd, lbd;
  SegVal rod, rdd, rbd;
  SegVal rhs;
  SegVal LddAdvUps, LddAdvDwn, LddDisUps, LddDisDwn, LddSto, LddTra, LddVol, LddSpg, LddDif;
  SegVal LodAdv, LodDis, LbdAdv, LbdDis;
  SegVal RddAdvUps, RddAdvDwn, RddDisUps, RddDisDwn, RddSto, RddTra, RddVol, RddSpg, RddDif;
  SegVal RodAdv, RodDis, RbdAdv, RbdDis;
  SegVal RhsDrf, RhsUps, RhsAtmDep, RhsDra, RhsDraUps, RhsRnf, RhsRnfUps, RhsAir, RhsSpg, RhsDif, RhsFor;
};

// Lateral water fluxes of the coupling files (m.s-1 per segment) and their
// linear interpolation over the hydrology sub-steps of a loop step.
struct LateralFluxes {
  explicit LateralFluxes(const Dimensions& dims);

  SegVal VvrLiqDra, VvrLiqDraPrv, VvrLiqDraRec, DelVvrLiqDra;
  SegVal VvrLiqRnf, VvrLiqRnfPrv, VvrLiqRnfRec, DelVvrLiqRnf;

  // After the next coupling record was read: keeps the record's flux and the
  // increment per sub-step, (record - previous record)/NumStp. MACRO source:
  // drainage; PRZM source: runoff; other sources: nothing.
  void CalcDelVvrLiq(int NumStp, int OptLoa);
  // Before sub-step k (1..NumStp): sub-step k uses previous + k*increment,
  // so the last sub-step uses the new record's value.
  void UpdateVvrLiq(int k, int OptLoa);

 private:
  bool del_allocated_ = false;
};

// Further per-segment and scalar quantities that the flow routine, the
// dispatcher and the substance and loadings subsystems keep here.
struct FlowStorage {
  explicit FlowStorage(const Dimensions& dims);

  SegVal QLatDra, QLatRnf;                  // lateral inflow per metre (m2.s-1)
  SegVal VvrLiqDraRepCha, VvrLiqRnfRepCha;  // FOCUS representative channel (m.s-1)
  SegVal FlvLiqPrcSeg, FlvLiqEvpSeg;        // China: precipitation, evaporation (m3.m-2.s-1)
  SegVal CofDisPhs, CofDisPhsOld;           // dispersion coefficient (m2.s-1)
  SegVal LoaDrfSeg;                         // spray-drift loading of the current step
  SegVal TemWatSeg;                         // water temperature per segment (K)
  double CofDisFis = 0.0;                   // coefficient of the dispersion formula (-)
  double WidWatSurAvgLoa = 0.0;             // mean surface width over the loaded stretch (m)
  double WidFldDra = 0.0, WidFldRnf = 0.0, WidFldErs = 0.0;  // contributing field widths (m)
  double QLatPnd = 0.0;                     // China pond: lateral inflow per metre (m2.s-1)
  double VvrGrh = 0.0;                      // KIV: water flux of the greenhouse area (m.s-1)
  double DepWatIni = 0.0, CofRatSpgInp = 0.0, DepWatSpgMin = 0.0;  // China pond inputs
  double CofRatSpg = 0.0;                   // China pond seepage rate coefficient (s-1)
};

// Depth, discharge and cross-section of every segment, with the copies at
// the previous calculation step (Old), at the next hydrology record (New) and
// time-weighted (Wgt).
class HydrologyState {
 public:
  explicit HydrologyState(const Dimensions& dims);

  // The trapezoid of the water body: bottom width (m) and side slope (-).
  void SetChannelShape(double WidWatSys, double SloSidWatSys);
  double WidWatSys() const { return wid_wat_sys_; }
  double SloSidWatSys() const { return slo_sid_wat_sys_; }

  SegVal DepWat, DepWatOld, DepWatNew, DelDepWat;
  SegVal AreaCrs, AreaCrsOld, AreaCrsNew, AreaCrsWgt;
  SegVal AreaCrsBou, AreaCrsBouOld, AreaCrsBouWgt;
  SegVal WidWatSur, WidWatSurOld, WidWatSurWgt;
  SegVal QBou, QBouOld, QBouNew, DelQBou, QBouWgt;
  SegVal VelWatFlw;

  // AreaCrs for boundaries/segments 0..NumSeg; the Old and New copies for
  // segments 1..NumSeg.
  void CalcAreaCrs();
  void CalcAreaCrsOld();
  void CalcAreaCrsNew();
  // Cross-section between segments i and i+1 at the mean of their depths.
  void CalcAreaCrsBou();
  void CalcAreaCrsBouOld();
  void CalcWidWatSur();
  void CalcWidWatSurOld();
  // CalcAreaCrs and CalcWidWatSur, with CalcAreaCrsBou when boundaries, in
  // one pass over the segments.
  void CalcCrossSections(bool boundaries);
  // Wetted perimeter; keeps the value of the last segment.
  void CalcPerWet();
  double PerWet() const { return per_wet_; }

  // Increments per calculation step that spread one record interval evenly
  // over NumStp steps; zero with Constant flow.
  void CalcDelDepWat(int NumStp, int OptFloWat);
  void CalcDelQBou(int NumStp, int OptFloWat);
  // One calculation step: advances depth and discharge by their increments
  // and refreshes the geometry, the old-level and the time-weighted copies and
  // the velocity. Allocates nothing after its first call. A step without
  // increments after one that moved nothing (steady water within the hour)
  // would write every value again as it stands: it is passed over.
  void UpdateHydrology();

  // Space weights at the segment boundaries from the segment lengths and
  // centres of the water body (indexed by segment, element 0 unused).
  void CalcFacWgtBou(std::span<const double> LenSeg, std::span<const double> X);
  // Space weight at boundary i; boundary 0 takes that of boundary 1.
  double FacWgtBou(int i) { return fac_wgt_bou_.Get(i == 0 ? 1 : i); }
  std::span<const double> FacWgtBouValues() const { return fac_wgt_bou_.Values(); }

  int NumSeg() const { return dims_->NumSeg; }

 private:
  // Storage of every container used by a step, sized once.
  void EnsureAllocated();

  const Dimensions* dims_;
  double wid_wat_sys_ = 0.0;
  double slo_sid_wat_sys_ = 0.0;
  double per_wet_ = 0.0;
  SegVal fac_wgt_bou_;
  // The segments UpdateHydrology updates (-1 before its first call), and the
  // water body's segment count they were found for.
  int update_seg_ = -1, update_dims_ = -1;
  // The last segments of the cross-sections and widths that UpdateHydrology
  // computes, as their Calc functions find them; Longer when one lies beyond
  // the segments it updates.
  struct GeometryRange {
    int AreaOld = 0, Area = 0, BouOld = 0, Bou = 0, WidOld = 0, Wid = 0;
    bool Longer = false;
  } geometry_;
  // Steady water: the last UpdateHydrology moved no depth and no discharge,
  // and left the depths and discharges kept here. The Calc functions of the
  // geometry end it, CalcCrossSections only when it changes a value, and
  // CalcAreaCrsNew, which the update of a record calls after setting the
  // old-level copies (the flow routine, which sets the geometry and the
  // old-level copies too, runs in the hydrology loop, before the substance
  // loop's first step).
  bool steady_ = false;
  std::vector<double> steady_dep_, steady_q_;
  bool StaysSteady() const;
};

// Interval means of a printed rate per segment from its time integrals: the
// first call gives the current values times factor_now; later calls give
// factor_mean*(integral - previous integral)/(time - previous time), with the
// times in days. The integrals and their time are kept for the next call.
// An interval of no length gives the current values as on the first call.
class IntervalMean {
 public:
  void Next(std::span<const double> value_now, std::span<const double> integral, double integral_time,
            double factor_now, double factor_mean, std::span<double> out);

 private:
  bool first_ = true;
  std::vector<double> prev_integral_;
  double prev_time_ = 0.0;
};

}  // namespace fate
