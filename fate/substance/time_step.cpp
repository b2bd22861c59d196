#include "fate/substance/time_step.h"

#include <cmath>
#include <limits>

#include "fate/substance/process_constants.h"
#include "fate/substance/water_layer_solver.h"
#include "fate/watersystem/hydrology_state.h"

namespace fate {

namespace {

inline std::size_t U(int i) { return static_cast<std::size_t>(i); }

inline bool FloatGE(double a, double b) {
  const double d = a - b;
  return d > 0.0 || std::fabs(d) < FateTolerance;
}
inline bool FloatLE(double a, double b) {
  const double d = a - b;
  return d < 0.0 || std::fabs(d) < FateTolerance;
}

}  // namespace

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

TimStpChoice TimStpOfLimits(double w, double s, bool komSedLow, double timStpMax) {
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

double LastStepLength(double loopSeconds, int numStp, double step) {
  const double rest = loopSeconds - (numStp - 1) * step;
  if (rest > 0.0 && rest < step - 1.0e-6) return rest;
  return step;
}

void TimeStepCriterion::TimStpWatMax(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                                     std::span<const double> conLiq, WaterLayerCoefficients& coef,
                                     double& dt) {
  const int n = sys.NumSeg;
  if (n < 1) return;
  const std::size_t size = U(n) + 1;
  if (fac_sus_sol_.size() != size) {
    for (auto* v : {&fac_sus_sol_, &fac_mph_, &cof_dis_eff_, &cof_fre_}) v->assign(size, 0.0);
  }
  if (!coef.RddSto.Initialised() || coef.RddSto.NumSeg() != n) coef.Alloc();

  const double theta = FacWgtTim;
  const double amaMphPerWet = sys.AmaMphWatLay * sys.PerWet;
  CalcCofFre(c.IsoSusSol, sys.CntOmSusSol, conLiq, std::span<double>(cof_fre_.data() + 1, U(n)));
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    fac_sus_sol_[s] = sys.ConSus * cof_fre_[s];
    fac_mph_[s] = sys.AreaCrs[s] > 0.0 ? c.CofSorMph * amaMphPerWet / sys.AreaCrs[s] : 0.0;
  }

  const std::span<double> rddSto = coef.RddSto.Values(), rddTra = coef.RddTra.Values(),
                          rddVol = coef.RddVol.Values(), rddSpg = coef.RddSpg.Values(),
                          rddDif = coef.RddDif.Values(), rddAdvUps = coef.RddAdvUps.Values(),
                          rddAdvDwn = coef.RddAdvDwn.Values(), rddDisUps = coef.RddDisUps.Values(),
                          rddDisDwn = coef.RddDisDwn.Values();
  const double conDif = sys.ThiLayTop > 0.0 ? 2.0 * sys.ThetaSatTop * c.CofDifSedTop *
                                                  sys.PerSedBouSur / sys.ThiLayTop * theta
                                            : 0.0;
  const double conSpg = sys.WidFldDra * sys.FlwWatSpgSur * theta;
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    const double len = sys.LenSeg[s];
    const double sf = 1.0 + fac_sus_sol_[s];
    if (n == 1) {
      rddAdvDwn[s] = sys.QBou[s] / len * theta * sf;
      rddAdvUps[s] = rddDisDwn[s] = rddDisUps[s] = 0.0;
    } else if (i == 1) {
      rddAdvDwn[s] = sys.QBou[s] / len * theta * (1.0 - sys.FacWgtBou[s]) * sf;
      rddAdvUps[s] = sys.QBou[1] / len * theta * sf;
    } else if (i == n) {
      rddAdvUps[s] = sys.QBou[s - 1] / len * theta * sys.FacWgtBou[s - 1] * sf;
      rddAdvDwn[s] = sys.QBou[s] / len * theta * sf;
    } else {
      rddAdvDwn[s] = sys.QBou[s] / len * theta * (1.0 - sys.FacWgtBou[s]) * sf;
      rddAdvUps[s] = sys.QBou[s - 1] / len * theta * sys.FacWgtBou[s - 1] * sf;
    }
    rddSto[s] = (sf + fac_mph_[s]) * sys.AreaCrs[s];
    rddTra[s] = (sf + fac_mph_[s]) * c.CofRatTraWat * sys.AreaCrs[s] * theta;
    rddVol[s] = (c.CofVol.empty() ? 0.0 : c.CofVol[s - 1]) * sys.WidWatSur[s] * theta;
    rddSpg[s] = conSpg;
    rddDif[s] = conDif;
  }

  const double expFre = c.IsoSusSol.ExpFre;
  const bool upsIn = sys.QBou[0] >= 0.0;
  const bool dwnOut = sys.QBou[U(n)] >= 0.0;
  const bool spgDown = sys.FlwWatSpgLay1 >= 0.0;
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    const double len = sys.LenSeg[s];
    const double sf = 1.0 + fac_sus_sol_[s];
    // Losses per second that do not depend on the step.
    double lossFix = rddTra[s] + rddVol[s] + rddDif[s];
    if (spgDown) lossFix += rddSpg[s];
    if (!(i == 1 && (n == 1 || upsIn))) lossFix -= rddAdvUps[s];
    if (!(i == n && n > 1 && !dwnOut)) lossFix += rddAdvDwn[s];

    double tPrev = 3600.0;
    double t = 3600.0 - 0.001;
    bool limited = true;
    for (int k = 0; k < MaxItr && std::fabs(t - tPrev) > 0.0001; ++k) {
      tPrev = t;
      if (i < n) {
        const double area = sys.AreaCrsBou[s];
        const double v = area > 0.0 ? sys.QBou[s] / area : 0.0;
        const double f = fac_sus_sol_[s], m = fac_mph_[s];
        const double d = v * 0.5 *
                         ((1.0 - 2.0 * sys.FacWgtBou[s]) * sys.DelX[s] +
                          (1.0 - 2.0 * theta) * v * tPrev * (expFre * f + 1.0) / (m + 1.0 + expFre * f));
        cof_dis_eff_[s] = sys.CofDisPhs[s] - d;
      }
      double loss = lossFix;
      if (n > 1) {
        if (i < n) {
          rddDisDwn[s] = 2.0 * sys.AreaCrsBou[s] * cof_dis_eff_[s] /
                         (len * (sys.LenSeg[s + 1] + len)) * theta * sf;
          loss += rddDisDwn[s];
        } else {
          rddDisDwn[s] = 0.0;
        }
        if (i > 1) {
          rddDisUps[s] = 2.0 * sys.AreaCrsBou[s - 1] * cof_dis_eff_[s - 1] /
                         (len * (len + sys.LenSeg[s - 1])) * theta * sf;
          loss += rddDisUps[s];
        } else {
          rddDisUps[s] = 0.0;
        }
      }
      // A segment that loses nothing (or gains) at any step sets no limit.
      if (!(loss > 0.0)) {
        limited = false;
        break;
      }
      t = rddSto[s] / loss;
    }
    if (limited && std::isfinite(t) && t <= dt) dt = t;
  }
}

}  // namespace fate
