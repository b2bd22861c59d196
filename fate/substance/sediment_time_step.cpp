#include "fate/substance/sediment_time_step.h"

#include <cmath>

#include "fate/core/input_tables.h"
#include "fate/watersystem/sediment_coefficients.h"
#include "lib/numeric.h"

namespace fate {

namespace {
inline std::size_t U(int i) { return static_cast<std::size_t>(i); }
constexpr double kTol = 1.0e-9;
}  // namespace

CalcTimStp TimStpOfInput(bool daily, double timStpWat) {
  if (daily) return {144, 600.0};
  int n = static_cast<int>(3600.0 / timStpWat);
  if (n < 1) n = 1;  // a step longer than the hour still makes one step
  return {n, timStpWat};
}

bool KomSedBelowCap(double komSed) { return mu::FloatLT(komSed, 0.01, kTol); }

CalcTimStp ChooseTimStpCal(double watLimit, double sedLimit, bool komSedBelowCap,
                           double timStpMax) {
  double w = watLimit;
  if (w < 3600.0) w = w - 0.02 * w;
  double t = w < sedLimit ? w : sedLimit;
  if (komSedBelowCap && t >= 720.0) t = 720.0;
  if (mu::FloatGE(t, timStpMax, kTol)) return {static_cast<int>(3600.0 / timStpMax), timStpMax};
  if (mu::FloatLE(t, 0.01, kTol)) return {360000, 0.01};
  const int n = static_cast<int>(3600.0 / t) + 1;
  return {n, 3600.0 / n};
}

double TimStpSedMax(const SedimentSystem& sys, const SedimentCompound& c, int cmp,
                    const LaySegCompoundVal& conLiqSed, const SedimentSolver& solver,
                    double delTimDrqCalcPrev) {
  double dt = 3600.0;
  const int n = sys.NumLay;
  if (n < 1) return dt;
  const auto& T = sys.ThiLay;
  const auto& P = sys.PerSed;
  const auto& Pb = sys.PerSedBou;
  const auto& theta = sys.ThetaSat;
  const auto& rho = sys.Rho;
  const double W = sys.WidFldDra;
  const double ws = FacWgtSpaSed;
  const double wt = FacWgtTimSed;
  const double k = c.CofRatTraSed;
  const double dtPrev = delTimDrqCalcPrev;

  // Surface: diffusion only; boundary 1: seepage advection, dispersion and
  // diffusion (none with a single layer).
  const double thetaB0 = theta[1];
  const double db0 = c.CofDifSed[0];
  const double lossDifSur = Pb[0] * thetaB0 * db0 / (T[1] * 0.5 * T[1] * P[1]);
  double lossAdv = 0.0;
  double lossDis1 = 0.0;
  if (n > 1) {
    const double q1 = sys.FlwWatSpgBou[1];
    const double thetaB1 = WeightedMean(theta[1], T[1], theta[2], T[2]);
    const double komSed = c.IsoSed.Kom;
    const double cl1 = theta[1] + rho[1] * sys.CntOm[1] * komSed;
    const double cl2 = theta[2] + rho[2] * sys.CntOm[2] * komSed;
    const double clb1 = WeightedMean(cl1, T[1], cl2, T[2]);
    const double db1 = WeightedMean(c.CofDifSed[0], T[1], c.CofDifSed[1], T[2]);
    const double f1 = solver.FacWgtBouSed(1);
    const double dd = c.LenDisSedLiq[1] * std::fabs(W * q1 / (Pb[1] * thetaB1));
    const double dn = (W * q1 / (2.0 * Pb[1])) *
                      ((1.0 - 2.0 * f1) * (sys.Z[1] - sys.Z[2]) +
                       dtPrev * (1.0 - 2.0 * wt) * W * q1 / (Pb[1] * clb1));
    const double de = dd - dn;
    lossAdv = W * q1 / T[1] * (1.0 - 2.0 * ws) * solver.FacSpgBouSed(1) / P[1];
    lossDis1 = Pb[1] * thetaB1 * (de + db1) / ((0.5 * T[2] + 0.5 * T[1]) * T[1] * P[1]);
  }
  for (int s = 1; s <= sys.NumSeg; ++s) {
    const double c1 = conLiqSed.Layers(s, cmp)[0];
    const double cap1 = theta[1] + rho[1] * c.IsoSed.Cof(sys.CntOm[1], c1);
    double sum = (lossAdv + lossDis1 + lossDifSur + cap1 * k) * wt;
    if (sum <= 1.0e-30) sum = 1.0e-30;
    const double bound = cap1 / sum;
    if (bound < dt) dt = bound;  // a value that is not a number is ignored
  }
  return dt;
}

}  // namespace fate
