/*
 * Hydraulic computations for a watercourse's representative channel and its weir pond. Free
 * functions give the pieces: trapezoid perimeter, crest discharge and head, a Froude check,
 * hydrology step sizes and counts, a stepwise search for the uniform flow depth, and a direct-step
 * backwater curve. Class Hydraulics reads each input record from the keyword file on first use and
 * caches it in an optional. CalcRepCha chains discharge, head over the crest, uniform depth,
 * Froude check and backwater curve. The weir-pond methods share the crest depth dep_wat_cre_:
 * CalcDepWatCre advances it, and CalcQCre, CalcQWeiWatCrs, CalcDepWatSlo and CalcQBouWei derive
 * discharges and depths from it.
 */
#include "fate/watersystem/hydraulics.h"

#include <algorithm>
#include <cmath>

#include "fate/core/containers.h"
#include "fate/watersystem/hydrology_state.h"
#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/format.h"

namespace fate {

// Bottom width plus two sloping sides, each y*sqrt(s*s+1) long; for b = 1, s = 0, y = 0.5 the
// perimeter is 2.0.
double PerWetTrapezoid(double b, double s, double y) {
  return b + 2.0 * y * std::sqrt(s * s + 1.0);
}

double QOverCrest(double widCre, double hgt) {
  // Zero or negative head carries nothing, which also keeps std::pow away from a negative base.
  if (hgt <= 0.0) return 0.0;
  return CofWei * widCre * std::pow(hgt, 1.5);
}

double HgtOverCrest(double q, double widCre, std::string_view routine,
                    std::string_view recordName) {
  // The negated test also rejects a NaN width; mu::Fail reports the record named by recordName.
  if (!(widCre > 0.0)) {
    mu::Fail(std::string(routine),
             "Crest width " + std::string(recordName) + " is zero or missing",
             "The head over the crest cannot be computed from the discharge",
             "Give record " + std::string(recordName) + " a positive value");
  }
  if (q <= 0.0) return 0.0;
  // Inverts QOverCrest with exponent ExpHgtCre; a non-positive discharge gives no head.
  return std::pow(q / (CofWei * widCre), ExpHgtCre);
}

double FroudeNumber(double q, double area, double widSur) {
  // Mean velocity over sqrt(Gravity times area over surface width); a dry or zero-width section
  // returns 0 instead of dividing by zero.
  if (!(area > 0.0) || !(widSur > 0.0)) return 0.0;
  return (q / area) / std::sqrt(Gravity * area / widSur);
}

void CheckFroude(double fro, double timWat, std::string_view routine) {
  // Only values above FroMax fail; the message text says 0.9.
  if (fro > FroMax) {
    mu::Fail(std::string(routine), "Froude number is larger than 0.9: flow is supercritical",
             mu::Fmt("(a,f9.3,a,f6.3)", {"At time ", timWat, "  Froude number = ", fro}), "   ");
  }
}

bool UsesRecordTimStpHyd(std::string_view edition) {
  return edition == "FOCUS" || edition == "NL" || edition == "KIV";
}

double HydrologyTimeStep(bool dailyInput, std::string_view edition,
                         const std::function<double()>& readRecord) {
  // The editions with a record of their own read it also with daily input,
  // where the step is nevertheless the day.
  const double record = UsesRecordTimStpHyd(edition) ? readRecord() : 3600.0;
  // Daily input always gives 86400 s. Without daily input, FOCUS, NL and KIV return their record,
  // and every other edition returns 3600 s.
  return dailyInput ? 86400.0 : record;
}

int NumStpHyd(double delTimDays, double timStpHyd) {
  // The quotient carries rounding errors of the day fractions (1/24 d divided
  // by 240 s gives 14.999999999999998); the sub-steps must fill the loop step,
  // so it is rounded up once it lies beyond rounding of a whole number.
  const double quotient = delTimDays / (timStpHyd / 86400.0);
  // Example: 1/24 d with a 240 s step gives 14.999999999999998; subtracting 1.5e-8 and taking the
  // ceiling gives 15, while a quotient of 15.2 gives 16.
  const int n = static_cast<int>(std::ceil(quotient - 1.0e-9 * std::max(1.0, quotient)));
  // At least one sub-step, even for a zero or tiny loop step.
  return std::max(n, 1);
}

// ---------------------------------------------------------------------------

double CofRghDep(double y, double cofRghRef) {
  // Roughness depends on depth: cofRghRef times the cube root of depth from 0.1 m up, linear from
  // 0.01 at 0.01 m up to cofRghRef times that constant at 0.1 m, and 0.01 below.
  if (y >= 0.1) return cofRghRef * std::cbrt(y);
  if (y > 0.01) return 0.01 + (cofRghRef * 0.4641588833612779 - 0.01) / 0.09 * (y - 0.01);
  return 0.01;
}

double QManning(const RepChaShape& cha, double y) {
  // A channel without water carries nothing.
  if (y <= 0.0) return 0.0;
  const double a = AreaTrapezoid(cha.WidBot, cha.SloSid, y);
  const double r = a / PerWetTrapezoid(cha.WidBot, cha.SloSid, y);
  // Manning-type discharge: area times hydraulic radius to the 2/3, times the depth roughness,
  // times the square root of the bed slope.
  return a * std::pow(r, 2.0 / 3.0) * CofRghDep(y, cha.CofRghRef) * std::sqrt(cha.SloBot);
}

namespace {

[[noreturn]] void FailIterations() {
  mu::Fail("CalcDepWatUni", " No convergency reached in calculation of uniform flow depth",
           " Maximum number of 500 iterations for solving Chezy-Manning eqn exceeded");
}

bool Crosses(double qNew, double qOld, double q) {
  // True when q lies strictly between the old and the new discharge, so the last depth step passed
  // the target.
  return (qNew < q && qOld > q) || (qNew > q && qOld < q);
}

}  // namespace

// n counts QManning evaluations over both phases together, so the 500-iteration limit is shared.
// tol is 0.1% of q.
double CalcDepWatUni(const RepChaShape& cha, double q, double depStart) {
  constexpr int MaxIter = 500;
  int n = 1;
  double y = depStart;
  double qCalc = QManning(cha, y);
  const double tol = std::abs(0.001 * q);

  // Coarse phase: steps of 0.02 m until the target is crossed. The iteration
  // limit also bounds this phase, so a channel that cannot carry the
  // discharge (a flat bed) ends with an error instead of searching forever.
  bool stop = false;
  while (std::abs(qCalc - q) >= tol && !stop) {
    if (n > MaxIter) FailIterations();
    const double yTry = q > qCalc ? y + 0.02 : y - 0.02;
    // Once a trial depth drops below 0.02 m the coarse phase stops after this step, and the fine 1
    // mm steps take over near the bed.
    if (yTry < 0.02) stop = true;
    const double qNew = QManning(cha, yTry);
    if (Crosses(qNew, qCalc, q)) stop = true;
    ++n;
    y = yTry;
    qCalc = qNew;
  }

  // Fine phase: steps of 1 mm; the depth kept is the first one beyond the target.
  stop = false;
  while (std::abs(qCalc - q) >= tol && !stop) {
    if (n > MaxIter) FailIterations();
    // The fine phase can step down past zero depth; that is reported instead of being evaluated.
    if (y < 0.0) {
      mu::Fail("CalcDepWatUni", " Negative flow depth for representative channel",
               mu::Fmt("(a,f9.2,a,i3)", {" Calculated flow depth is ", y,
                                         "m and the number of iterations is", n}));
    }
    const double yTry = q > qCalc ? y + 0.001 : y - 0.001;
    const double qNew = QManning(cha, yTry);
    if (Crosses(qNew, qCalc, q)) stop = true;
    ++n;
    y = yTry;
    qCalc = qNew;
  }
  return y;
}

// ---------------------------------------------------------------------------

namespace {

// Depth, area and velocity of one curve point, its energy head (depth plus a velocity head
// weighted by CofVelHea), and its friction slope v²/(k² r^(4/3)) with the depth roughness k. Dst,
// SloDif and LenStp are left to the caller.
BackwaterPoint MakePoint(const RepChaShape& cha, double q, double y) {
  BackwaterPoint p;
  p.Dep = y;
  p.Area = AreaTrapezoid(cha.WidBot, cha.SloSid, y);
  p.Vel = q / p.Area;
  p.Hea = y + cha.CofVelHea * p.Vel * p.Vel / 19.62;
  const double r = p.Area / PerWetTrapezoid(cha.WidBot, cha.SloSid, y);
  const double k = CofRghDep(y, cha.CofRghRef);
  p.SloFri = p.Vel * p.Vel / (k * k * std::pow(r, 4.0 / 3.0));
  return p;
}

void AddPoint(BackwaterProfile& profile, const BackwaterPoint& p) {
  // The curve is capped at BackwaterProfile::MaxPoints; the message quotes 10000.
  if (static_cast<int>(profile.Points.size()) >= BackwaterProfile::MaxPoints) {
    mu::Fail("CalcBackwater", " Backwater curve needs more than 10000 points",
             mu::Fmt("(a,f9.2,a)", {" Curve reached ", p.Dst, " m from weir"}),
             " Check the dimensions of the representative channel");
  }
  profile.Points.push_back(p);
}

// Depth on the curve at distance d from the weir.
double DepthAt(const std::vector<BackwaterPoint>& pts, double d) {
  // Returns an exact match within 1e-6 m, else interpolates linearly between the two points whose
  // Dst bracket d; a d outside every interval returns the last depth.
  for (std::size_t j = 0; j < pts.size(); ++j) {
    if (std::abs(pts[j].Dst - d) <= 1.0e-6) return pts[j].Dep;
    if (j > 0 && pts[j - 1].Dst < d && d < pts[j].Dst) {
      const auto& a = pts[j - 1];
      const auto& b = pts[j];
      return a.Dep + (b.Dep - a.Dep) * (d - a.Dst) / (b.Dst - a.Dst);
    }
  }
  return pts.back().Dep;
}

}  // namespace

// Direct step method from the weir upstream. The depth moves from depWei toward depUni in 50 equal
// steps, and each step's length is the energy-head difference divided by the bed slope less the
// mean friction slope. Example: depWei 0.8, depUni 0.3 gives steps of -0.01 m.
BackwaterDepths CalcBackwater(const RepChaShape& cha, double q, double depWei, double depUni,
                              double lenWatCrs, BackwaterProfile& profile) {
  auto& pts = profile.Points;
  pts.clear();
  const double s0 = cha.SloBot;
  const double len = cha.Len;

  AddPoint(profile, MakePoint(cha, q, depWei));
  const double dh = (depUni - depWei) / 50.0;

  while (true) {
    const BackwaterPoint& prev = pts.back();
    BackwaterPoint p = MakePoint(cha, q, prev.Dep + dh);
    double sloDif = s0 - 0.5 * (p.SloFri + prev.SloFri);
    // A slope difference within 1e-25 of zero is replaced by s0*1e-6, so the step length stays
    // finite.
    if (sloDif > -1.0e-25 && sloDif < 1.0e-25) sloDif = s0 * 1.0e-6;
    p.SloDif = sloDif;
    p.LenStp = (prev.Hea - p.Hea) / sloDif;
    p.Dst = prev.Dst + p.LenStp;

    // The stop tests look at prev, so the point just computed is dropped and the last stored point
    // is the one that met the test.
    if (std::abs(prev.Dep - depUni) <= 0.001) break;
    if ((prev.SloFri < s0 && s0 < p.SloFri) || (p.SloFri < s0 && s0 < prev.SloFri)) break;
    // A step that does not move upstream by a positive distance stops the run.
    if (!(p.LenStp >= 1.0e-25)) {
      mu::Fail("CalcBackwater", " Distance from weir not calculated correctly ",
               " Error in direct step calculation method");
    }
    if (p.Dep < 0.01) {
      mu::Fail("CalcBackwater", " Uniform flow depth reached in backwatercurve is below 1 cm ",
               mu::Fmt("(a,f9.5,a,f7.2,a)",
                       {" Uniform flow depth is: ", p.Dep, " m at ", p.Dst, " m from weir"}));
    }
    AddPoint(profile, p);
  }

  BackwaterDepths result;
  const BackwaterPoint last = pts.back();
  if (last.Dst < len) {
    // The curve has reached the uniform depth short of the channel's upstream
    // end (its last depth lies within 1 mm of it, or the friction slope has
    // crossed the bed slope, which happens at the uniform depth): the rest of
    // the channel runs at the uniform depth, in points 20 m apart.
    result.DepWatUpsRepCha = depUni;
    // Example: len 500 m, last point at 455 m: k = int(45/20)+1 = 3, adding points at 460, 480 and
    // 500 m.
    const int k = static_cast<int>((len - last.Dst) / 20.0) + 1;
    for (int j = 1; j <= k; ++j) {
      BackwaterPoint p;
      p.Dst = len - 20.0 * (k - j);
      p.Dep = depUni;
      p.Area = AreaTrapezoid(cha.WidBot, cha.SloSid, depUni);
      AddPoint(profile, p);
    }
  } else {
    // The curve reached len: the first point at or beyond len is moved to exactly len with a depth
    // interpolated from its predecessor, and the points after it are dropped.
    std::size_t j = 1;
    while (pts[j].Dst < len) ++j;
    const auto& a = pts[j - 1];
    const double dep = a.Dep + (pts[j].Dep - a.Dep) * (len - a.Dst) / (pts[j].Dst - a.Dst);
    pts[j].Dst = len;
    pts[j].Dep = dep;
    pts.resize(j + 1);
    result.DepWatUpsRepCha = dep;
  }

  // The watercourse occupies the upstream end of the channel, so its downstream end lies len -
  // lenWatCrs from the weir; when len equals lenWatCrs the optional stays empty.
  if (len > lenWatCrs) result.DepWatDwnWatCrs = DepthAt(pts, len - lenWatCrs);
  return result;
}

void CheckConstantDepth(double depDwn, double depUps, double lenWatCrs) {
  // Only a downstream depth that exceeds the upstream depth is checked; a 100 m watercourse allows
  // 2 m.
  if (depDwn - depUps > 0.02 * lenWatCrs) {
    mu::Fail("CalcBackwater", "Assumption of constant water depth is violated",
             "Difference in water depth between upstream and downstream end",
             "of watercourse > 2% of length of watercourse");
  }
}

// ---------------------------------------------------------------------------

namespace {

[[noreturn]] void FailZeroWidth(std::string_view routine) {
  mu::Fail(std::string(routine), "Width of the water surface at the weir pond is not positive",
           "Check WidWatSys and SloSidWatSys of table WaterBody",
           "and the records DstWeiWatCrs and SloBotWatCrs");
}

}  // namespace

double QCreWeiPond(const WeirPond& pnd, double h) { return QOverCrest(pnd.WidCre, h - pnd.HgtCre); }

double StepDepWatCre(const WeirPond& pnd, double h, double qLatDra1, double qUps, double dt) {
  const double d = pnd.DstWei;
  // Surface width at the depth halfway along the pond, h - 0.5*SloBot*d, where the bed has risen
  // by half its slope over d.
  const double b = pnd.WidWatSys + 2.0 * pnd.SloSidWatSys * h - pnd.SloSidWatSys * pnd.SloBot * d;
  if (!(b > 0.0) || !(d > 0.0)) FailZeroWidth("CalcDepWatCre");
  const double inflow = qLatDra1 / b + qUps / (d * b);
  const double outflow = QCreWeiPond(pnd, h) / (d * b);
  // Explicit Euler step of the crest-level balance: lateral inflow over length d plus upstream
  // inflow less crest outflow, divided by the surface area d*b.
  const double hNew = h + dt * (inflow - outflow);
  // A level below the crest means the explicit step overshot, so a smaller TimStpHyd is asked for.
  if (hNew < pnd.HgtCre) {
    mu::Fail("CalcDepWatCre", " Calculated water depth lower then height of weir",
             " Numerical solution becomes unstable, take smaller time step for hydrology (DelTimHyd)");
  }
  return hNew;
}

double CalcQWeiWatCrs(const WeirPond& pnd, double hOld, double hNew, double qUps,
                      double qLatDra1, double dtLoop) {
  const double d = pnd.DstWei;
  const double aOld = AreaTrapezoid(pnd.WidWatSys, pnd.SloSidWatSys, hOld - 0.5 * pnd.SloBot * d);
  const double aNew = AreaTrapezoid(pnd.WidWatSys, pnd.SloSidWatSys, hNew - 0.5 * pnd.SloBot * d);
  // Continuity over the pond: inflow plus lateral inflow over d, less the storage change; storage
  // is d times the trapezoid area at the mid-pond depth at the start and end of dtLoop.
  return qUps + d * (qLatDra1 - (aNew - aOld) / dtLoop);
}

void CalcDepWatSlo(const WeirPond& pnd, double depWatCre, std::span<const double> x,
                   std::span<double> depWatNew) {
  // The pond surface is level, so each depth is the crest depth less the bed rise between x[i] and
  // the weir. Index 0, the upstream boundary, is left as it was, and the loop stops at the shorter
  // span.
  for (std::size_t i = 1; i < depWatNew.size() && i < x.size(); ++i) {
    depWatNew[i] = depWatCre - pnd.SloBot * (pnd.DstWei - x[i]);
  }
}

void CalcQBouWei(double qUps, double qWei, double dstWei, std::span<const double> xBou,
                 std::span<double> qBou) {
  for (std::size_t i = 0; i < qBou.size() && i < xBou.size(); ++i) {
    // Discharge varies linearly from qUps at x = 0 to qWei at dstWei; qUps 0.1, qWei 0.3, dstWei
    // 200 and x 50 give 0.15.
    qBou[i] = qUps + xBou[i] / dstWei * (qWei - qUps);
  }
}

// ---------------------------------------------------------------------------

double ReadHydrologyInput(mu::KeywordFile& input, std::string_view name, std::string_view unit,
                          double min, double max) {
  ScalarVal c;
  // The ScalarVal is a local that only carries the read; just the returned value is kept.
  return RdScalarVal(c, input, name, unit, min, max);
}

double Hydraulics::Read(std::optional<double>& kept, std::string_view name,
                        std::string_view unit, double min, double max, double factor) {
  // The factor is applied once on the first read, so the cached value is already in SI units;
  // later calls ignore name, unit and limits.
  if (!kept) kept = ReadHydrologyInput(*input_, name, unit, min, max) * factor;
  return *kept;
}

double Hydraulics::RatInfDir() { return Read(rat_inf_dir_, "RatInfDir", "(-)", 0.0, 1.0); }

double Hydraulics::TimStpHyd() {
  // The record read is cached, but the edition and input choice are evaluated again on every call.
  return HydrologyTimeStep(set_->OptInp == 1, set_->Edition, [this] {
    return Read(tim_stp_hyd_rec_, "TimStpHyd", "(s)", 0.001, 3600.0);
  });
}

double Hydraulics::QBasRepCha() {
  // Converts m3.d-1 to m3.s-1.
  return Read(q_bas_rep_cha_, "QBasRepCha", "(m3.d-1)", 0.0, 10000.0, 1.0 / 86400.0);
}
double Hydraulics::AreaUpStrRepCha() {
  // Converts ha to m2.
  return Read(area_up_str_rep_cha_, "AreaUpStrRepCha", "(ha)", 0.0, 10000.0, 10000.0);
}
double Hydraulics::WidCreRepCha() {
  if (!wid_cre_rep_cha_) {
    Read(wid_cre_rep_cha_, "WidCreRepCha", "(m)", 0.01, 10.0);
    // Checked only on first read, which also reads the bottom width, crest height and side slope.
    // Example: WidBot 1, HgtCre 0.5 and SloSid 0.01 give 1.01 m at crest height, so the crest must
    // be narrower than 0.51 m.
    if (!(*wid_cre_rep_cha_ + 0.5 < WidBotRepCha() + 2.0 * HgtCreRepCha() * SloSidRepCha())) {
      mu::FailInFile(input_->FileName().string(), "WidCreRepCha",
                     "Dimensions representative channel not correct",
                     "Width of the crest + 0.50 m is larger than channel width at crest height",
                     "Expected WidCreRepCha (" + input_->WhereRecord("WidCreRepCha") +
                         ") + 0.5 m below WidBotRepCha + 2 HgtCreRepCha SloSidRepCha");
    }
  }
  return *wid_cre_rep_cha_;
}
double Hydraulics::HgtCreRepCha() { return Read(hgt_cre_rep_cha_, "HgtCreRepCha", "(m)", 0.01, 5.0); }
double Hydraulics::SloSidRepCha() { return Read(slo_sid_rep_cha_, "SloSidRepCha", "(-)", 0.0, 0.01); }
double Hydraulics::WidBotRepCha() { return Read(wid_bot_rep_cha_, "WidBotRepCha", "(m)", 0.1, 10.0); }
double Hydraulics::CofRghRef() { return Read(cof_rgh_ref_, "CofRghRef", "(-)", 1.0, 100.0); }
double Hydraulics::CofVelHea() { return Read(cof_vel_hea_, "CofVelHea", "(-)", 1.1, 1.5); }
double Hydraulics::LenRepCha() {
  if (!len_rep_cha_) {
    Read(len_rep_cha_, "LenRepCha", "(m)", 10.0, 2000.0);
    const double len = set_->Wbd.Len;
    // The channel must be at least as long as the watercourse (Len of table WaterBody); checked
    // once, on first read.
    if (*len_rep_cha_ < len) {
      mu::FailInFile(input_->FileName().string(), "LenRepCha",
                     mu::Fmt("(a,f5.1,a)", {"Length representative channel, ", *len_rep_cha_, " m"}),
                     mu::Fmt("(a,f5.1,a)", {"< length watercourse, ", len, " m"}),
                     "Expected LenRepCha (" + input_->WhereRecord("LenRepCha") +
                         ") at least Len of table WaterBody");
    }
  }
  return *len_rep_cha_;
}
// A channel without slope has no uniform flow depth.
double Hydraulics::SloBotRepCha() { return Read(slo_bot_rep_cha_, "SloBotRepCha", "(-)", 1e-6, 0.01); }

RepChaShape Hydraulics::RepCha() {
  RepChaShape c;
  c.WidBot = WidBotRepCha();
  c.SloSid = SloSidRepCha();
  c.SloBot = SloBotRepCha();
  c.CofRghRef = CofRghRef();
  c.CofVelHea = CofVelHea();
  c.Len = LenRepCha();
  return c;
}

void Hydraulics::CalcRepCha(double vvrLiqDra1, double vvrLiqRnf1) {
  // QRepCha, HgtWatCreRepCha and DepWatWeiRepCha, recomputed at every call.
  q_rep_cha_ = QBasRepCha() + vvrLiqDra1 * AreaUpStrRepCha() + vvrLiqRnf1 * AreaUpStrRepCha();
  // Head over the crest from the inverted weir formula; the weir depth adds the crest height.
  hgt_wat_cre_rep_cha_ = std::pow(q_rep_cha_ / (CofWei * WidCreRepCha()), 2.0 / 3.0);
  dep_wat_wei_rep_cha_ = HgtCreRepCha() + hgt_wat_cre_rep_cha_;
  const RepChaShape cha = RepCha();

  // CalcDepWatUni
  try {
    // The uniform-depth search starts from the depth at the weir.
    dep_wat_uni_rep_cha_ = CalcDepWatUni(cha, q_rep_cha_, dep_wat_wei_rep_cha_);
  } catch (mu::ModelError& e) {
    // No uniform flow in the channel the records describe.
    mu::ErrorRecord& r = e.Record();
    // Fills in only the parts the error left empty, then rethrows the same exception, so the
    // report points at the channel records.
    if (r.FileName.empty()) r.FileName = input_->FileName().string();
    if (r.Message3.empty())
      r.Message3 = "Expected a representative channel with flow: its base flow is " +
                   input_->WhereRecord("QBasRepCha") + ", its shape the records *RepCha after it";
    throw;
  }

  // CalcFroRepCha
  const double y = dep_wat_uni_rep_cha_;
  fro_rep_cha_ = FroudeNumber(q_rep_cha_, AreaTrapezoid(cha.WidBot, cha.SloSid, y),
                              WidSurTrapezoid(cha.WidBot, cha.SloSid, y));
  CheckFroude(fro_rep_cha_, set_->TimWat, "CalcFroRepCha");

  // CalcBackwater
  const BackwaterDepths d = CalcBackwater(cha, q_rep_cha_, dep_wat_wei_rep_cha_,
                                          dep_wat_uni_rep_cha_, set_->Wbd.Len, backwater_);
  dep_wat_ups_rep_cha_ = d.DepWatUpsRepCha;
  // Without a downstream depth from the curve, the value from an earlier call (or its initial
  // value) goes into the depth check.
  if (d.DepWatDwnWatCrs) dep_wat_dwn_wat_crs_ = *d.DepWatDwnWatCrs;
  CheckConstantDepth(dep_wat_dwn_wat_crs_, dep_wat_ups_rep_cha_, set_->Wbd.Len);
}

double Hydraulics::DstWeiWatCrs() {
  // Returns the record plus the watercourse length Len.
  return Read(dst_wei_wat_crs_, "DstWeiWatCrs", "(m)", 0.0, 10000.0) + set_->Wbd.Len;
}
double Hydraulics::WidCreWatCrs() { return Read(wid_cre_wat_crs_, "WidCreWatCrs", "(m)", 0.01, 10.0); }
double Hydraulics::HgtCreWatCrs() { return Read(hgt_cre_wat_crs_, "HgtCreWatCrs", "(m)", 0.01, 5.0); }
double Hydraulics::SloBotWatCrs() { return Read(slo_bot_wat_crs_, "SloBotWatCrs", "(-)", 0.0, 0.01); }

WeirPond Hydraulics::Pond() {
  WeirPond p;
  p.WidWatSys = set_->Wbd.WidWatSys;
  p.SloSidWatSys = set_->Wbd.SloSidWatSys;
  p.DstWei = DstWeiWatCrs();
  p.SloBot = SloBotWatCrs();
  p.WidCre = WidCreWatCrs();
  p.HgtCre = HgtCreWatCrs();
  return p;
}

void Hydraulics::CalcDepWatCre(double qLatDra1, double qBouUpsWatCrs) {
  // The first call starts the crest depth at the crest height (no head); WidCreWatCrs is read
  // first so its checks run before the step.
  if (!dep_wat_cre_started_) {
    WidCreWatCrs();
    dep_wat_cre_ = HgtCreWatCrs();
    dep_wat_cre_started_ = true;
  }
  // Each call advances the crest depth by one hydrology step, TimStpHyd.
  dep_wat_cre_ = StepDepWatCre(Pond(), dep_wat_cre_, qLatDra1, qBouUpsWatCrs, set_->TimStpHyd);
}

void Hydraulics::CalcQCre() {
  // Uses whatever crest depth the last CalcDepWatCre left.
  q_cre_ = QOverCrest(WidCreWatCrs(), dep_wat_cre_ - HgtCreWatCrs());
}

void Hydraulics::CalcQWeiWatCrs(double qBouUpsWatCrs, double qLatDra1, double dtLoop) {
  if (q_wei_first_) {
    // The start depth is the depth at the weir that the initial hydrology
    // gave the segments, so that the first loop step balances the water
    // they hold. Until a loop step has been balanced, the discharge at the
    // weir is the one over the crest at that depth, as the readers of the
    // hydrology file take it from the first record.
    q_wei_first_ = false;
    // If CalcDepWatCre has not run yet, the start depth is the cached crest height, or 0 when that
    // record was never read.
    dep_wat_cre_prv_ = dep_wat_cre_started_ ? dep_wat_cre_ : hgt_cre_wat_crs_.value_or(0.0);
    q_wei_wat_crs_ = dep_wat_cre_started_ ? q_cre_ : 0.0;
    return;
  }
  // Later calls balance the pond between the depth kept at the previous call and the current one
  // over dtLoop.
  q_wei_wat_crs_ = fate::CalcQWeiWatCrs(Pond(), dep_wat_cre_prv_, dep_wat_cre_, qBouUpsWatCrs,
                                        qLatDra1, dtLoop);
  dep_wat_cre_prv_ = dep_wat_cre_;
}

void Hydraulics::CalcDepWatSlo(HydrologyState& st) {
  // Allocated on first use; the crest-depth profile then overwrites segments 1 onward.
  if (!st.DepWatNew.Initialised()) st.DepWatNew.Alloc();
  fate::CalcDepWatSlo(Pond(), dep_wat_cre_, set_->Wbd.X, st.DepWatNew.Values());
}

void Hydraulics::CalcQBouWei(HydrologyState& st, double qBouUpsWatCrs) {
  // Allocated on first use; every boundary up to the size of XBou gets the interpolated discharge.
  if (!st.QBou.Initialised()) st.QBou.Alloc();
  fate::CalcQBouWei(qBouUpsWatCrs, q_wei_wat_crs_, DstWeiWatCrs(), set_->Wbd.XBou,
                    st.QBou.Values());
}

}  // namespace fate
