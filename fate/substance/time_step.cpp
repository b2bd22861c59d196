/*
 * Derives the calculation steps of a loop step from the input option or from the stability limits,
 * and computes each water-layer segment's limit for one compound. `Terms` fills, once per call,
 * per-segment vectors (element 0 unused, element i for segment i) with the sorption factors, the
 * storage and the losses that do not depend on the step. `TimStpWatMax` and `TimStpWatMin` both
 * call `Terms` first, then add the step-dependent dispersion losses through `CofDisEffAt`,
 * `DisDwn` and `DisUps`. The member vectors are reused between calls and resized only when
 * `NumSeg` changes.
 */
#include "fate/substance/time_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fate/substance/process_constants.h"
#include "fate/substance/water_layer_solver.h"
#include "fate/watersystem/hydrology_state.h"

namespace fate {

namespace {

inline std::size_t U(int i) { return static_cast<std::size_t>(i); }

// True when a exceeds b or lies within `FateTolerance` of it; `FloatLE` is the mirror test.
inline bool FloatGE(double a, double b) {
  const double d = a - b;
  return d > 0.0 || std::fabs(d) < FateTolerance;
}
inline bool FloatLE(double a, double b) {
  const double d = a - b;
  return d < 0.0 || std::fabs(d) < FateTolerance;
}

}  // namespace

// Example: timStpWat 700 gives 3600 / 700 = 5 whole steps covering 3500 s, and the 100 s left add
// a sixth step. A step above 3600 s gives 0 whole steps, raised to 1, and nothing is added.
TimStpChoice TimStpOfInput(int optInp, double timStpWat) {
  if (optInp == 1) return {144, 600.0};
  TimStpChoice c;
  c.DelTimDrq = timStpWat;
  c.NumStp = static_cast<int>(3600.0 / timStpWat);
  if (c.NumStp < 1) c.NumStp = 1;
  // The steps must reach the end of the hour: one more, shorter, step takes
  // what the whole steps leave.
  if (3600.0 - c.NumStp * timStpWat > 1.0e-6) ++c.NumStp;
  return c;
}

// Example: w 1000, s 2000, no weak sorption, maximum 3600. w is cut 2 % to 980, so t = 980. NumStp
// = int(3.67) + 1 = 4, and DelTimDrq = 900: equal steps, each no longer than t.
TimStpChoice TimStpOfLimits(double w, double s, bool komSedLow, double timStpMax) {
  // The 2 % reduction applies only to a water limit below one hour.
  if (w < 3600.0) w = w - 0.02 * w;
  double t = w < s ? w : s;
  if (komSedLow && t >= 720.0) t = 720.0;
  TimStpChoice c;
  if (FloatGE(t, timStpMax)) {
    c.NumStp = static_cast<int>(3600.0 / timStpMax);
    c.DelTimDrq = timStpMax;
  } else if (FloatLE(t, 0.01)) {
    c.NumStp = 360000;
    c.DelTimDrq = 0.01;
  } else {
    c.NumStp = static_cast<int>(3600.0 / t) + 1;
    c.DelTimDrq = 3600.0 / c.NumStp;
  }
  return c;
}

// Example: 3600 s with 6 steps of 700 leaves 3600 - 3500 = 100 s for the last step. With 4 steps
// of 900 the rest is 900, which is not shorter than the step, so 900 is returned.
double LastStepLength(double loopSeconds, int numStp, double step) {
  const double rest = loopSeconds - (numStp - 1) * step;
  if (rest > 0.0 && rest < step - 1.0e-6) return rest;
  return step;
}

void TimeStepCriterion::Terms(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                              std::span<const double> conLiq, const WaterLayerSolver* kept,
                              int cmp) {
  const int n = sys.NumSeg;
  const std::size_t size = U(n) + 1;
  // Reallocates only when the segment count changes; otherwise the previous call's values are
  // overwritten.
  if (fac_sus_sol_.size() != size) {
    for (auto* v : {&fac_sus_sol_, &fac_mph_, &cof_dis_eff_, &cof_fre_, &sto_, &loss_fix_, &cde_lo_,
                    &cde_hi_, &t_hi_})
      v->assign(size, 0.0);
  }

  const double theta = FacWgtTim;
  const double amaMphPerWet = sys.AmaMphWatLay * sys.PerWet;
  // Views elements 1 .. n, so cof[i-1] belongs to segment i, the same indexing as conLiq.
  const std::span<double> cof(cof_fre_.data() + 1, U(n));
  if (kept != nullptr)
    kept->CofFreSusSol(c.IsoSusSol, sys.CntOmSusSol, cmp, conLiq, cof);
  else
    CalcCofFre(c.IsoSusSol, sys.CntOmSusSol, conLiq, cof);
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    fac_sus_sol_[s] = sys.ConSus * cof_fre_[s];
    // A segment with no cross-section gets no macrophyte sorption factor, which avoids dividing by
    // zero.
    fac_mph_[s] = sys.AreaCrs[s] > 0.0 ? c.CofSorMph * amaMphPerWet / sys.AreaCrs[s] : 0.0;
  }

  // Sediment-diffusion conductance of the top layer, weighted by theta; it is 0 when the top layer
  // has no thickness.
  const double conDif = sys.ThiLayTop > 0.0 ? 2.0 * sys.ThetaSatTop * c.CofDifSedTop *
                                                  sys.PerSedBouSur / sys.ThiLayTop * theta
                                            : 0.0;
  const double conSpg = sys.WidFldDra * sys.FlwWatSpgSur * theta;
  const bool upsIn = sys.QBou[0] >= 0.0;
  const bool dwnOut = sys.QBou[U(n)] >= 0.0;
  const bool spgDown = sys.FlwWatSpgLay1 >= 0.0;
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    const double len = sys.LenSeg[s];
    const double sf = 1.0 + fac_sus_sol_[s];
    double rddAdvUps = 0.0, rddAdvDwn = 0.0;
    // A single segment has only a downstream term. Inner faces are split between their two
    // segments with `FacWgtBou`: the upstream segment of a boundary takes 1 - FacWgtBou, the
    // downstream segment takes FacWgtBou.
    if (n == 1) {
      rddAdvDwn = sys.QBou[s] / len * theta * sf;
    } else if (i == 1) {
      rddAdvDwn = sys.QBou[s] / len * theta * (1.0 - sys.FacWgtBou[s]) * sf;
      rddAdvUps = sys.QBou[1] / len * theta * sf;
    } else if (i == n) {
      rddAdvUps = sys.QBou[s - 1] / len * theta * sys.FacWgtBou[s - 1] * sf;
      rddAdvDwn = sys.QBou[s] / len * theta * sf;
    } else {
      rddAdvDwn = sys.QBou[s] / len * theta * (1.0 - sys.FacWgtBou[s]) * sf;
      rddAdvUps = sys.QBou[s - 1] / len * theta * sys.FacWgtBou[s - 1] * sf;
    }
    sto_[s] = (sf + fac_mph_[s]) * sys.AreaCrs[s];
    const double rddTra = (sf + fac_mph_[s]) * c.CofRatTraWat * sys.AreaCrs[s] * theta;
    const double rddVol = (c.CofVol.empty() ? 0.0 : c.CofVol[s - 1]) * sys.WidWatSur[s] * theta;
    // Losses per second that do not depend on the step.
    double lossFix = rddTra + rddVol + conDif;
    if (spgDown) lossFix += conSpg;
    // The upstream advection term offsets the losses, except in the first segment when it is the
    // only one or when the upstream boundary flows inward.
    if (!(i == 1 && (n == 1 || upsIn))) lossFix -= rddAdvUps;
    // The downstream advection term counts as a loss, except in the last of several segments when
    // the downstream boundary flows back (QBou[n] < 0).
    if (!(i == n && n > 1 && !dwnOut)) lossFix += rddAdvDwn;
    loss_fix_[s] = lossFix;
  }
}

// Physical dispersion minus the numerical dispersion of the space weighting (FacWgtBou) and time
// weighting (theta) at step t. Example: with FacWgtBou 0.5 and theta 0.5 both brackets vanish and
// `CofDisPhs` is returned unchanged.
inline double TimeStepCriterion::CofDisEffAt(const WaterLayerSystem& sys, double expFre, std::size_t s,
                                      double t) const {
  const double theta = FacWgtTim;
  const double area = sys.AreaCrsBou[s];
  const double v = area > 0.0 ? sys.QBou[s] / area : 0.0;
  const double f = fac_sus_sol_[s], m = fac_mph_[s];
  const double d = v * 0.5 *
                   ((1.0 - 2.0 * sys.FacWgtBou[s]) * sys.DelX[s] +
                    (1.0 - 2.0 * theta) * v * t * (expFre * f + 1.0) / (m + 1.0 + expFre * f));
  return sys.CofDisPhs[s] - d;
}

inline double TimeStepCriterion::DisDwn(const WaterLayerSystem& sys, std::size_t s,
                                 double cofDisEff) const {
  const double len = sys.LenSeg[s];
  return 2.0 * sys.AreaCrsBou[s] * cofDisEff / (len * (sys.LenSeg[s + 1] + len)) * FacWgtTim *
         (1.0 + fac_sus_sol_[s]);
}

inline double TimeStepCriterion::DisUps(const WaterLayerSystem& sys, std::size_t s,
                                 double cofDisEffUps) const {
  const double len = sys.LenSeg[s];
  return 2.0 * sys.AreaCrsBou[s - 1] * cofDisEffUps / (len * (len + sys.LenSeg[s - 1])) *
         FacWgtTim * (1.0 + fac_sus_sol_[s]);
}

// Each segment iterates t = storage / losses from just under 3600 s. It stops when two iterates
// differ by at most 1e-4 s or after `MaxItr` rounds. The last segment has no inner downstream
// boundary, so no effective dispersion is formed for it.
void TimeStepCriterion::TimStpWatMax(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                                     std::span<const double> conLiq, double& dt,
                                     const WaterLayerSolver* kept, int cmp) {
  const int n = sys.NumSeg;
  if (n < 1) return;
  Terms(sys, c, conLiq, kept, cmp);
  const double expFre = c.IsoSusSol.ExpFre;
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    double tPrev = 3600.0;
    double t = 3600.0 - 0.001;
    bool limited = true;
    for (int k = 0; k < MaxItr && std::fabs(t - tPrev) > 0.0001; ++k) {
      tPrev = t;
      if (i < n) cof_dis_eff_[s] = CofDisEffAt(sys, expFre, s, tPrev);
      double loss = loss_fix_[s];
      if (n > 1) {
        if (i < n) loss += DisDwn(sys, s, cof_dis_eff_[s]);
        if (i > 1) loss += DisUps(sys, s, cof_dis_eff_[s - 1]);
      }
      // A segment that loses nothing (or gains) at any step sets no limit.
      if (!(loss > 0.0)) {
        limited = false;
        break;
      }
      t = sto_[s] / loss;
    }
    // Only a finite limit that does not exceed the current dt lowers it.
    if (limited && std::isfinite(t) && t <= dt) dt = t;
  }
}

double TimeStepCriterion::TimStpWatMin(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                                       std::span<const double> conLiq,
                                       const WaterLayerSolver* kept, int cmp) {
  const int n = sys.NumSeg;
  double bound = std::numeric_limits<double>::infinity();
  if (n < 1) return bound;
  Terms(sys, c, conLiq, kept, cmp);
  const double expFre = c.IsoSusSol.ExpFre;
  // Every iterate of a segment is its storage over its losses at a
  // non-negative step, so at most the storage over the losses at step 0; the
  // iteration starts just below 3600 s. The effective dispersion of the
  // segment's downstream boundary, and the one that the segment upstream
  // leaves at its boundary, lie between their values at step 0 and at these
  // upper bounds of the steps.
  for (int i = 1; i < n; ++i) cde_lo_[U(i)] = CofDisEffAt(sys, expFre, U(i), 0.0);
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    // Negative or NaN storage makes every bound meaningless, so the caller gets 0.
    if (!(sto_[s] >= 0.0)) return 0.0;
    double lossMin = loss_fix_[s];
    if (n > 1) {
      if (i < n) lossMin += DisDwn(sys, s, cde_lo_[s]);
      if (i > 1) lossMin += DisUps(sys, s, cde_lo_[s - 1]);
    }
    if (!(lossMin > 0.0)) {
      // Losses that may vanish: without flow through the segment's faces
      // they do not depend on the step and the segment sets no limit; with
      // flow the iterates have no bound.
      const auto still = [&](std::size_t b) {
        return !(sys.AreaCrsBou[b] > 0.0) || sys.QBou[b] == 0.0;
      };
      // The segment sets no limit only when neither of its inner faces carries flow through an
      // open area. Its upper effective dispersion is then copied from the lower one, so the next
      // segment's upstream term stays defined.
      if ((i == n || still(s)) && (i == 1 || still(s - 1))) {
        if (i < n) cde_hi_[s] = cde_lo_[s];
        continue;
      }
      return 0.0;
    }
    t_hi_[s] = std::max(3600.0, sto_[s] / lossMin);
    if (i < n) cde_hi_[s] = CofDisEffAt(sys, expFre, s, t_hi_[s]);
    double lossMax = loss_fix_[s];
    if (n > 1) {
      if (i < n) lossMax += DisDwn(sys, s, cde_hi_[s]);
      if (i > 1) lossMax += DisUps(sys, s, cde_hi_[s - 1]);
    }
    // A NaN from the dispersion terms cannot bound the limit, so the caller gets 0.
    if (std::isnan(lossMax)) return 0.0;
    // Losses that never exceed 0: the segment sets no limit.
    if (!(lossMax > 0.0)) continue;
    const double t = sto_[s] / lossMax;
    if (std::isnan(t)) return 0.0;
    bound = std::min(bound, t);
  }
  return bound;
}

}  // namespace fate
