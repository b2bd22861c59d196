// Hydraulic building blocks of ditches, streams and ponds: trapezoidal
// shapes, the weir formula, the representative channel of the FOCUS edition
// (uniform depth by Chezy-Manning, Froude check, backwater curve) and the weir
// pond of the NL and KIV editions.
//
// Everything here is a pure function over values and spans; the stateful
// accessors that read the inputs live in class Hydraulics below them.
// Segment-indexed spans follow the layout of a SegVal: index 0 is the upstream
// boundary, segments are 1 to NumSeg (size NumSeg + 1).
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mu {
class KeywordFile;
}

namespace fate {

class HydrologyState;

// Weir coefficient of the crest formula Q = CofWei * width * head^1.5 (m^0.5.s-1).
inline constexpr double CofWei = 1.7;
// The exponent of the inverse crest formula, as the double closest to 2/3.
inline constexpr double ExpHgtCre = 0.6666666666666666;
// Largest Froude number accepted: the single-precision value of 0.9.
inline constexpr double FroMax = 0.8999999761581421;
// Gravitational acceleration (m.s-2).
inline constexpr double Gravity = 9.81;

// ---------------------------------------------------------------------------
// Trapezoidal cross-section: bottom width b, side slope s (horizontal over
// vertical), depth y.
inline double AreaTrapezoid(double b, double s, double y) { return b * y + s * y * y; }
inline double WidSurTrapezoid(double b, double s, double y) { return b + 2.0 * s * y; }
double PerWetTrapezoid(double b, double s, double y);

// Discharge over a crest of width widCre at a head hgt above it (0 when the
// level is at or below the crest).
double QOverCrest(double widCre, double hgt);
// Head over a crest of width widCre that passes discharge q. widCre must be
// positive; recordName names the input that holds it in the error message.
double HgtOverCrest(double q, double widCre, std::string_view routine,
                    std::string_view recordName);

// Froude number of a discharge q through a wet area with a surface width
// (0 when the area or width is not positive).
double FroudeNumber(double q, double area, double widSur);
// Stops the run when fro exceeds FroMax; timWat is the water-module time.
void CheckFroude(double fro, double timWat, std::string_view routine);

// ---------------------------------------------------------------------------
// Hydrology time step and the number of sub-steps of a loop step.

// The hydrology time step (s): 86400 with daily input; with hourly input the
// value of record TimStpHyd in the FOCUS, NL and KIV editions and 3600 s in
// any other edition. readRecord is called in those three editions only, with
// daily input too.
double HydrologyTimeStep(bool dailyInput, std::string_view edition,
                         const std::function<double()>& readRecord);
bool UsesRecordTimStpHyd(std::string_view edition);

// Number of hydrology sub-steps that together cover a loop step of delTim
// days with sub-steps no longer than timStpHyd seconds. A quotient that lies
// within rounding of a whole number gives that number (3600 s / 240 s = 15).
int NumStpHyd(double delTimDays, double timStpHyd);

// ---------------------------------------------------------------------------
// Representative channel (FOCUS edition).

struct RepChaShape {
  double WidBot = 0.0;     // WidBotRepCha (m)
  double SloSid = 0.0;     // SloSidRepCha (-)
  double SloBot = 0.0;     // SloBotRepCha (-)
  double CofRghRef = 0.0;  // CofRghRef (-)
  double CofVelHea = 0.0;  // CofVelHea (-)
  double Len = 0.0;        // LenRepCha (m)
};

// Roughness coefficient of the channel at depth y.
double CofRghDep(double y, double cofRghRef);
// Discharge at depth y by the Chezy-Manning equation.
double QManning(const RepChaShape& cha, double y);
// Uniform (normal) flow depth of discharge q, searched from depStart (the
// depth at the weir) in steps of 0.02 m and then 0.001 m.
double CalcDepWatUni(const RepChaShape& cha, double q, double depStart);

// One point of the backwater curve.
struct BackwaterPoint {
  double Dst = 0.0;     // distance from the weir (m, growing upstream)
  double Dep = 0.0;     // water depth (m)
  double Area = 0.0;    // wet area (m2)
  double Vel = 0.0;     // velocity (m.s-1)
  double Hea = 0.0;     // energy head (m)
  double SloFri = 0.0;  // friction slope (-)
  double LenStp = 0.0;  // length of the step that led to the point (m)
  double SloDif = 0.0;  // slope difference of that step (-)
};

// Storage of the backwater curve, sized once; rebuilt by every CalcBackwater.
struct BackwaterProfile {
  static constexpr int MaxPoints = 10000;
  std::vector<BackwaterPoint> Points;  // the points of the last curve
  BackwaterProfile() { Points.reserve(MaxPoints); }
};

// Depths that the backwater curve yields for the watercourse.
struct BackwaterDepths {
  double DepWatUpsRepCha = 0.0;  // depth at LenRepCha from the weir
  // Depth at LenRepCha - lenWatCrs from the weir; empty when the watercourse
  // is as long as the channel (the caller keeps its earlier value).
  std::optional<double> DepWatDwnWatCrs;
};

// Backwater curve by the direct step method upstream from the weir, for
// discharge q, weir depth depWei and uniform depth depUni; lenWatCrs is the
// length of the watercourse at the channel's upstream end.
BackwaterDepths CalcBackwater(const RepChaShape& cha, double q, double depWei, double depUni,
                              double lenWatCrs, BackwaterProfile& profile);
// Stops the run when the depth difference over the watercourse exceeds 2 % of
// its length.
void CheckConstantDepth(double depDwn, double depUps, double lenWatCrs);

// ---------------------------------------------------------------------------
// Weir pond of the NL and KIV editions.

struct WeirPond {
  double WidWatSys = 0.0;  // bottom width of the watercourse (m)
  double SloSidWatSys = 0.0;
  double DstWei = 0.0;     // distance of the weir from the upstream end (m)
  double SloBot = 0.0;     // SloBotWatCrs (-)
  double WidCre = 0.0;     // WidCreWatCrs (m)
  double HgtCre = 0.0;     // HgtCreWatCrs (m)
};

// One explicit step of dt seconds of the depth at the weir h, with the
// lateral drainage inflow per metre qLatDra1 and the upstream inflow qUps.
double StepDepWatCre(const WeirPond& pnd, double h, double qLatDra1, double qUps, double dt);
// Discharge over the crest at depth h.
double QCreWeiPond(const WeirPond& pnd, double h);
// Discharge at the weir by water balance over one loop step of dtLoop
// seconds, from the depths at the weir at its start (hOld) and end (hNew).
double CalcQWeiWatCrs(const WeirPond& pnd, double hOld, double hNew, double qUps,
                      double qLatDra1, double dtLoop);
// Depth of each segment from the depth at the weir and the bottom slope; x
// holds the segment centres (index 1 to NumSeg).
void CalcDepWatSlo(const WeirPond& pnd, double depWatCre, std::span<const double> x,
                   std::span<double> depWatNew);
// Discharge at each boundary by linear interpolation between the upstream
// inflow and the discharge at the weir; xBou holds boundaries 0 to NumSeg.
void CalcQBouWei(double qUps, double qWei, double dstWei, std::span<const double> xBou,
                 std::span<double> qBou);

// ---------------------------------------------------------------------------
// The water body as the hydrology sees it: sizes, shape and segment grid.
// The spans point into the water body's grid (element i is segment i;
// XBou runs 0..NumSeg).
struct WaterBodyGeometry {
  int NumSeg = 0;
  double Len = 0.0;
  double WidWatSys = 0.0;
  double SloSidWatSys = 0.0;
  double DepWatDefPer = 0.0;
  std::span<const double> LenSeg;
  std::span<const double> X;
  std::span<const double> XBou;
};

// Settings of a run that the hydrology reads: the edition, the options and
// the water body. Filled by the hydrology driver; shared by reference.
struct HydrologySetting {
  std::string Edition;
  int OptInp = 0;              // 1 Daily, 2 Hourly
  int OptHyd = 0;              // 1 OnLine, 2 OffLine, 3 Stationary, 4 Only
  int OptFloWat = 0;           // 1 Constant, 2 Variable
  int OptWaterSystemType = 0;  // 1 Pond, 2 WaterCourse, 3 Constant
  int OptLoa = 0;              // 1 DriftOnly, 2 GRULF, 3 MACRO, 4 PRZM, 5 KIV
  WaterBodyGeometry Wbd;
  double TimStpHyd = 0.0;      // hydrology time step kept by the driver (s)
  double TimWat = 0.0;         // water-module time of the current step (d)

  bool IsFOCUS() const { return EditionIs("FOCUS"); }
  bool IsChina() const { return EditionIs("China"); }
  bool IsNL() const { return EditionIs("NL"); }
  bool IsKIV() const { return EditionIs("KIV"); }
  // The edition is `name`: its length first, then its letters (asked in
  // every hydrology step).
  template <std::size_t N>
  bool EditionIs(const char (&name)[N]) const {
    return Edition.size() == N - 1 && std::memcmp(Edition.data(), name, N - 1) == 0;
  }
  bool IsNLorKIV() const { return IsNL() || IsKIV(); }
  // The watercourse ends at a weir pond: variable flow in a watercourse of
  // the NL or KIV edition. Their constant flow and their ponds are stepped
  // like those of the other editions.
  bool IsWeirPond() const { return IsNLorKIV() && OptFloWat == 2 && OptWaterSystemType == 2; }
};

// Reads a value record with a separator line in the log, its unit and its
// limits (RdScalarVal).
double ReadHydrologyInput(mu::KeywordFile& input, std::string_view name, std::string_view unit,
                          double min, double max);

// The hydraulic quantities of the watercourse: the representative channel of
// the FOCUS edition and the weir pond of the NL and KIV editions. Every input
// is read on first use and kept.
class Hydraulics {
 public:
  Hydraulics(mu::KeywordFile& input, HydrologySetting& setting)
      : input_(&input), set_(&setting) {}

  double RatInfDir();
  // The hydrology time step (s) for the run's input and edition.
  double TimStpHyd();

  // Inputs of the representative channel (SI units).
  double QBasRepCha();
  double AreaUpStrRepCha();
  double WidCreRepCha();
  double HgtCreRepCha();
  double SloSidRepCha();
  double WidBotRepCha();
  double CofRghRef();
  double CofVelHea();
  double LenRepCha();
  double SloBotRepCha();
  RepChaShape RepCha();

  // The representative channel for the drainage and runoff fluxes of
  // segment 1 (m.s-1): discharge, depth at the weir, uniform depth, Froude
  // check and backwater curve (CalcDepWatUni, CalcFroRepCha, CalcBackwater).
  void CalcRepCha(double vvrLiqDra1, double vvrLiqRnf1);

  double QRepCha() const { return q_rep_cha_; }
  double HgtWatCreRepCha() const { return hgt_wat_cre_rep_cha_; }
  double DepWatWeiRepCha() const { return dep_wat_wei_rep_cha_; }
  double DepWatUniRepCha() const { return dep_wat_uni_rep_cha_; }
  double FroRepCha() const { return fro_rep_cha_; }
  void SetFroRepCha(double fro) { fro_rep_cha_ = fro; }
  double DepWatUpsRepCha() const { return dep_wat_ups_rep_cha_; }
  double DepWatDwnWatCrs() const { return dep_wat_dwn_wat_crs_; }
  const BackwaterProfile& Backwater() const { return backwater_; }

  // Weir pond of the NL and KIV editions.
  double DstWeiWatCrs();  // from the upstream end of the watercourse (m)
  double WidCreWatCrs();
  double HgtCreWatCrs();
  double SloBotWatCrs();
  WeirPond Pond();
  // One step of TimStpHyd of the depth at the weir, with the lateral
  // drainage inflow per metre of segment 1 and the upstream inflow.
  void CalcDepWatCre(double qLatDra1, double qBouUpsWatCrs);
  void CalcQCre();
  // Discharge at the weir by water balance over the loop step that just
  // ended (dtLoop seconds). The first call only remembers the start depth;
  // the discharge at the weir is then the one over the crest at that depth.
  void CalcQWeiWatCrs(double qBouUpsWatCrs, double qLatDra1, double dtLoop);
  // DepWatNew(i) of every segment from the depth at the weir.
  void CalcDepWatSlo(HydrologyState& st);
  // QBou(i) of every boundary from the upstream inflow and QWeiWatCrs.
  void CalcQBouWei(HydrologyState& st, double qBouUpsWatCrs);

  double DepWatCre() const { return dep_wat_cre_; }
  double QCre() const { return q_cre_; }
  double QWeiWatCrs() const { return q_wei_wat_crs_; }
  // Set by the hydrology-file reader from a record.
  void SetDepWatCre(double v) { dep_wat_cre_ = v; }
  void SetQWeiWatCrs(double v) { q_wei_wat_crs_ = v; }

 private:
  double Read(std::optional<double>& kept, std::string_view name, std::string_view unit,
              double min, double max, double factor = 1.0);

  mu::KeywordFile* input_;
  HydrologySetting* set_;

  std::optional<double> rat_inf_dir_, tim_stp_hyd_rec_;
  std::optional<double> q_bas_rep_cha_, area_up_str_rep_cha_, wid_cre_rep_cha_,
      hgt_cre_rep_cha_, slo_sid_rep_cha_, wid_bot_rep_cha_, cof_rgh_ref_, cof_vel_hea_,
      len_rep_cha_, slo_bot_rep_cha_;
  std::optional<double> dst_wei_wat_crs_, wid_cre_wat_crs_, hgt_cre_wat_crs_, slo_bot_wat_crs_;

  double q_rep_cha_ = 0.0, hgt_wat_cre_rep_cha_ = 0.0, dep_wat_wei_rep_cha_ = 0.0;
  double dep_wat_uni_rep_cha_ = 0.0, fro_rep_cha_ = 0.0;
  double dep_wat_ups_rep_cha_ = 0.0, dep_wat_dwn_wat_crs_ = 0.0;
  BackwaterProfile backwater_;

  bool dep_wat_cre_started_ = false;
  double dep_wat_cre_ = 0.0, q_cre_ = 0.0, q_wei_wat_crs_ = 0.0;
  bool q_wei_first_ = true;
  double dep_wat_cre_prv_ = 0.0;
};

}  // namespace fate
