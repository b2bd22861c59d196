// Flow in watercourses and ponds: the discharge through the segment
// boundaries and the water depth, step by step.
//
// The functions here are pure computations over values and spans; the flow
// routine of the water body (class Flow, below) strings them together.
// Segment-indexed spans follow the layout of a SegVal: index 0 is the upstream
// boundary, segments are 1 to NumSeg (size NumSeg + 1).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fate/watersystem/hydraulics.h"

namespace mu {
class KeywordFile;
}

namespace fate {

// Constant flow: every boundary carries velWatFlw (m.s-1) through its wet
// area; velWatFlw is set for boundaries 0 to NumSeg too.
void ConstantFlow(double velWatFlw, std::span<const double> areaCrs, std::span<double> velocity,
                  std::span<double> qBou);

// Discharges of a watercourse by continuity: with qBou[0] given,
//   qBou(i) = qBou(i-1) - lenSeg(i)*(areaCrs(i) - areaCrsOld(i))/dt + lenSeg(i)*qLat(i)
// where qLat(i) is the lateral inflow per metre of watercourse (m3.s-1.m-1)
// and dt the step (s).
void CalcQBouWatCrs(std::span<const double> lenSeg, std::span<const double> areaCrs,
                    std::span<const double> areaCrsOld, std::span<const double> qLat, double dt,
                    std::span<double> qBou);

// Velocity of each segment, qBou(i)/areaCrs(i), for segments 1 to NumSeg. A
// segment without wet cross-section is an input error (the cross-section
// follows from table WaterBody and the depth).
void CalcVelWatFlw(std::span<const double> qBou, std::span<const double> areaCrs,
                   std::span<double> velocity);

// Crest pond: one step of dt seconds of the level above the crest. qIn
// enters; the water leaves over the crest at the level the step ends with,
// so that the step neither overshoots nor swings however long it is: the
// volume the level gains is exactly the inflow less that outflow, times dt.
// The pond is a trapezoid of bottom width wid, side slope slo and length
// len; its depth is the crest height hgtCre plus the head.
struct CrestPondShape {
  double HgtCre = 0.0;  // m
  double WidCre = 0.0;  // m
  double Wid = 0.0;     // m
  double Slo = 0.0;     // -
  double Len = 0.0;     // m
};
double StepHgtWatCrePnd(double hgtWatCre, double qIn, const CrestPondShape& pnd, double dt);

// StepHgtWatCrePnd with the outflow over the crest at the level reached
// (QOverCrest), keeping the last step: in steady water, a step from the level
// the last one reached, with the same inflow, ends where that one ended, and
// is not iterated again.
class CrestPondStepper {
 public:
  struct Result {
    double HgtWatCre = 0.0;  // head over the crest at the end of the step (m)
    double QOut = 0.0;       // discharge over the crest there (m3.s-1)
  };
  Result Step(double hgtWatCre, double qIn, const CrestPondShape& pnd, double dt);

 private:
  std::array<double, 8> last_in_{};
  Result last_;
  bool known_ = false;
};

// China pond: one step of dt seconds of the depth, with the inflow QIn
// through the upstream end and the outflow QOut, the lateral inflow per metre
// of pond QLatPnd, precipitation and evaporation (m.s-1) on the water surface
// and seepage (m.s-1) through the perimeter PerSed. The pond is a trapezoid of
// bottom width Wid, side slope Slo and length Len.
//
// Rain and evaporation act on the surface the step passes through: with the
// width growing linearly with the depth, that is the mean of the surface
// widths at the depths the step starts and ends with, WidWatSurMean. The
// volume the pond gains is then exactly what came in less what went out, on
// sloping sides as on upright ones (a level raised by the volume over the
// width at the start would hold more water than entered).
struct ChinaPondStep {
  double QIn = 0.0;
  double QOut = 0.0;
  double QLatPnd = 0.0;
  double FlvLiqPrc = 0.0;
  double FlvLiqEvp = 0.0;
  double FlwWatSpg = 0.0;
  double PerSed = 0.0;
  double Wid = 0.0;
  double Slo = 0.0;
  double Len = 0.0;
};
double StepDepWatChinaPnd(double depWat, const ChinaPondStep& s, double dt);

// Mean surface width (m) of a trapezoid of bottom width wid and side slope
// slo while its depth moves from dep0 to dep1: the volume between the two
// depths is len * (dep1 - dep0) * WidWatSurMean.
inline double WidWatSurMean(double wid, double slo, double dep0, double dep1) {
  return wid + slo * (dep0 + dep1);
}

// Seepage flux out of a China pond (m.s-1; negative into the pond).
inline double SeepageFlux(double cofRatSpg, double depWat, double depWatSpgMin) {
  return cofRatSpg * (depWat - depWatSpgMin);
}

struct FlowStorage;
struct LateralFluxes;

// Water volumes (m3) that one step of the flow routine moved: the inflow
// across the upstream end, the outflow across the downstream end, the
// lateral inflow from the fields, precipitation on and evaporation from the
// water surface, and the seepage through the bottom. Each is the volume the
// step put into its depth and discharges, so that their sum is the change of
// the volume held.
struct FlowStepVolumes {
  double Ups = 0.0;
  double Dwn = 0.0;
  double Lat = 0.0;
  double Prc = 0.0;
  double Evp = 0.0;
  double Spg = 0.0;
};

// The flow routine of the water body (CalcFlwWat). Its first call reads the
// hydrology inputs and sets the initial discharge and depth; every later call
// advances the hydrology by one hydrology time step (setting.TimStpHyd).
class Flow {
 public:
  Flow(mu::KeywordFile& input, HydrologySetting& setting, Hydraulics& hydraulics,
       HydrologyState& state, FlowStorage& storage, LateralFluxes& lateral)
      : input_(&input), set_(&setting), hyd_(&hydraulics), st_(&state), fs_(&storage),
        lat_(&lateral) {}

  // Writes one header line of the hydrology file; set by the driver.
  std::function<void(std::string_view)> WriteHydLine;
  // Discharge of the latest SOBEK record (KIV edition), set before each call.
  double QBouSOBEK = 0.0;

  void CalcFlwWat();
  bool Initialised() const { return initialised_; }

  // Inputs, read on first use (SI units).
  double QBasWatCrs();     // m3.s-1
  double AreaUpsWatCrs();  // m2
  double VelWatFlwBas() const { return vel_wat_flw_bas_; }  // m.d-1
  double AreaPnt();                                         // m2, KIV edition
  double AreaSurPndInp() const { return area_sur_pnd_inp_; }  // ha
  double AreaSurPnd() const { return area_sur_pnd_; }         // m2
  double QBasPndInp() const { return q_bas_pnd_inp_; }        // m3.d-1
  double QBasPnd() const { return q_bas_pnd_; }               // m3.s-1
  double HgtCrePnd() const { return hgt_cre_pnd_; }
  double WidCrePnd() const { return wid_cre_pnd_; }
  double AreaErsSurPndInp() const { return area_ers_sur_pnd_inp_; }  // ha
  double AreaErsSurPnd() const { return area_ers_sur_pnd_; }         // m2

  // Computed quantities.
  double QBouUpsWatCrs() const { return q_bou_ups_wat_crs_; }
  void SetQBouUpsWatCrs(double q) { q_bou_ups_wat_crs_ = q; }
  // Set by the hydrology-file reader (China edition).
  void SetFlwWatSpg(double v) { flw_wat_spg_ = v; }
  double HgtWatCrePnd() const { return hgt_wat_cre_pnd_; }
  double DepWatPrv() const { return dep_wat_prv_; }
  double FlwWatSpg() const { return flw_wat_spg_; }  // m.s-1
  // China pond: the seepage flux the last step let through (that of the
  // depth the step before it ended with).
  double FlwWatSpgStp() const { return flw_wat_spg_stp_; }  // m.s-1
  // The volumes of the last step (zero after the first call, and in the
  // NL and KIV editions, whose weir pond the driver balances itself).
  const FlowStepVolumes& VolStp() const { return vol_stp_; }

 private:
  void Initialise();
  void Step();
  void InitialiseWatercourse();
  void InitialisePond();
  void StepWatercourse();
  void StepPond();
  void CalcQLat();
  void CopyFluxesForRepCha();
  double Read(std::string_view name, std::string_view unit, double min, double max);

  mu::KeywordFile* input_;
  HydrologySetting* set_;
  Hydraulics* hyd_;
  HydrologyState* st_;
  FlowStorage* fs_;
  LateralFluxes* lat_;

  bool initialised_ = false;
  std::optional<double> q_bas_wat_crs_, area_ups_wat_crs_;
  double vel_wat_flw_bas_ = 0.0, dep_wat_inp_ = 0.0;
  std::optional<double> area_pnt_;
  double area_sur_pnd_inp_ = 0.0, area_sur_pnd_ = 0.0;
  double q_bas_pnd_inp_ = 0.0, q_bas_pnd_ = 0.0;
  double hgt_cre_pnd_ = 0.0, wid_cre_pnd_ = 0.0;
  double area_ers_sur_pnd_inp_ = 0.0, area_ers_sur_pnd_ = 0.0;
  double dep_pnd_ = 0.0;

  double q_bou_ups_wat_crs_ = 0.0;
  double hgt_wat_cre_pnd_ = 0.0;
  double dep_wat_prv_ = 0.0;
  double flw_wat_spg_ = 0.0;
  double flw_wat_spg_stp_ = 0.0;
  double per_sed_sur_ = 0.0;
  FlowStepVolumes vol_stp_;
  CrestPondStepper crest_pond_;
  std::vector<double> q_lat_;  // lateral inflow per metre of the step, by segment
};

}  // namespace fate
