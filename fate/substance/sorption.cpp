/*
 * Builds a Freundlich isotherm once per compound and medium, and uses it to turn dissolved
 * concentrations into sorption coefficients, sorbed contents and total concentrations for the
 * water layer and for sediment columns. Make fixes the linear flag, the factor at the lower limit
 * and the series coefficients, so later calls can skip the power where possible.
 * ConLiqFromConSysSed runs the sediment relation backwards: fixed-point passes first, then
 * bisection if they do not settle. Every function works only on its arguments, and matching span
 * sizes are checked only by assert.
 */
#include "fate/substance/sorption.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "fate/substance/process_constants.h"
#include "fate/substance/vector_kernel.h"

namespace fate {

FreundlichIsotherm FreundlichIsotherm::Make(double kom, double conLiqRef, double expFre) {
  FreundlichIsotherm iso;
  iso.Kom = kom;
  iso.ConLiqRef = conLiqRef;
  iso.ExpFre = expFre;
  iso.Linear = NearlyEqual(expFre, 1.0);
  // A linear isotherm gets a factor of 1 and evaluates no power, which Factor relies on when it
  // returns FacLow.
  iso.FacLow = iso.Linear ? 1.0 : std::pow(ConLiqLimValue / conLiqRef, expFre - 1.0);
  // The loop builds C(p, k) from C(p, k-1) times (p - k + 1) / k. For n = 0.9, p = -0.1: b1 =
  // -0.1, b2 = -0.1 x -1.1 / 2 = 0.055, b3 = 0.055 x -2.1 / 3 = -0.0385. For p = 0 all
  // coefficients are 0, so FactorNear returns f0 unchanged.
  const double p = expFre - 1.0;
  double b = 1.0;
  for (int k = 1; k <= 5; ++k) {
    b *= (p - (k - 1)) / k;
    iso.BinCof[static_cast<std::size_t>(k - 1)] = b;
  }
  return iso;
}

double FreundlichIsotherm::Factor(double conLiq) const {
  if (Linear) return 1.0;
  // Written so that a value that is not a number takes the power branch and
  // shows up in the result instead of being hidden by the lower limit.
  if (!(conLiq <= ConLiqLimValue)) return std::pow(conLiq / ConLiqRef, ExpFre - 1.0);
  return FacLow;
}

void CalcCofFre(const FreundlichIsotherm& iso, double cntOm, std::span<const double> conLiq,
                std::span<double> cof) {
  assert(cof.size() == conLiq.size());
  const double kLin = cntOm * iso.Kom;
  // With linear sorption every element gets the same coefficient, so the factor is not evaluated
  // per element.
  if (iso.Linear) {
    std::fill(cof.begin(), cof.end(), kLin);
    return;
  }
  for (std::size_t i = 0; i < conLiq.size(); ++i) cof[i] = kLin * iso.Factor(conLiq[i]);
}

void CalcCofFreCol(const FreundlichIsotherm& iso, std::span<const double> cntOm,
                   std::span<const double> conLiq, std::span<double> cof) {
  assert(cof.size() == conLiq.size() && cntOm.size() == conLiq.size());
  if (iso.Linear) {
    for (std::size_t i = 0; i < conLiq.size(); ++i) cof[i] = cntOm[i] * iso.Kom;
    return;
  }
  for (std::size_t i = 0; i < conLiq.size(); ++i)
    cof[i] = cntOm[i] * iso.Kom * iso.Factor(conLiq[i]);
}

void CalcConSysWatLay(double cofSorMph, double amaMphPerWet, double conSus,
                      std::span<const double> conLiq, std::span<const double> cofFreSusSol,
                      std::span<const double> areaCrs, std::span<double> cntSorMph,
                      std::span<double> cntSorSusSol, std::span<double> conSys) {
  const std::size_t n = conLiq.size();
  assert(cofFreSusSol.size() == n && areaCrs.size() == n && cntSorMph.size() == n &&
         cntSorSusSol.size() == n && conSys.size() == n);
  for (std::size_t i = 0; i < n; ++i) {
    cntSorMph[i] = cofSorMph * conLiq[i];
    cntSorSusSol[i] = cofFreSusSol[i] * conLiq[i];
    // cntSorMph is still set for a segment without wet cross-section; only its share in conSys is
    // dropped.
    const double mph = areaCrs[i] > 0.0 ? amaMphPerWet * cntSorMph[i] / areaCrs[i] : 0.0;
    conSys[i] = conLiq[i] + mph + conSus * cntSorSusSol[i];
  }
}

void CalcConSysSed(std::span<const double> thetaSat, std::span<const double> rho,
                   std::span<const double> conLiq, std::span<const double> cofFreSed,
                   std::span<double> cntSorSed, std::span<double> conSys) {
  const std::size_t n = conLiq.size();
  assert(thetaSat.size() == n && rho.size() == n && cofFreSed.size() == n &&
         cntSorSed.size() == n && conSys.size() == n);
  for (std::size_t i = 0; i < n; ++i) {
    cntSorSed[i] = cofFreSed[i] * conLiq[i];
    conSys[i] = thetaSat[i] * conLiq[i] + rho[i] * cntSorSed[i];
  }
}

VECTOR_KERNEL void CalcConSysSedCols(int numCol, int n, const double* __restrict thetaSat,
                       const double* __restrict rho, const double* __restrict cntOm, double kom,
                       const double* __restrict fac, const double* __restrict conLiq,
                       double* __restrict cntSorSed, double* __restrict conSys) {
  for (int s = 0; s < numCol; ++s) {
    // The cast to ptrdiff_t keeps s x n from overflowing int. thetaSat, rho and cntOm are indexed
    // by layer only and are shared by all columns. fac, conLiq and the outputs are offset per
    // column, and with __restrict no output may alias an input.
    const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(s) * n;
    for (int i = 0; i < n; ++i) {
      const double c = conLiq[o + i];
      const double sor = cntOm[i] * kom * fac[o + i] * c;
      cntSorSed[o + i] = sor;
      conSys[o + i] = thetaSat[i] * c + rho[i] * sor;
    }
  }
}

namespace {

// Total concentration of a layer at the dissolved concentration c.
double ConSysOf(double c, double thetaSat, double rho, double cntOm,
                const FreundlichIsotherm& iso) {
  return (thetaSat + rho * iso.Cof(cntOm, c)) * c;
}

// The dissolved concentration by bisection on the monotone relation
// conSys(c); conSys > 0.
double ConLiqByBisection(double conSys, double thetaSat, double rho, double cntOm,
                         const FreundlichIsotherm& iso) {
  double lo = 0.0;
  // Doubling hi until ConSysOf(hi) reaches conSys brackets the root in [lo, hi]. With conSys = 10
  // and a capacity of 0.5, ConSysOf(10) = 5 < 10, so lo = 10 and hi = 20, where ConSysOf(20) = 10
  // stops the loop.
  double hi = std::max(conSys, ConLiqLimValue);
  for (int k = 0; k < 2000 && ConSysOf(hi, thetaSat, rho, cntOm, iso) < conSys; ++k) {
    lo = hi;
    hi *= 2.0;
  }
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi) break;  // no representable value in between
    if (ConSysOf(mid, thetaSat, rho, cntOm, iso) < conSys)
      lo = mid;
    else
      hi = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace

double ConLiqFromConSysSed(double conSys, double thetaSat, double rho, double cntOm,
                           const FreundlichIsotherm& iso) {
  if (conSys == 0.0) return 0.0;
  if (iso.Linear || conSys < 0.0) {
    // A negative total takes the coefficient at 0, which is the factor at the lower limit, so no
    // power of a negative number is taken.
    const double cap = thetaSat + rho * iso.Cof(cntOm, conSys < 0.0 ? 0.0 : conSys);
    return cap > 0.0 ? conSys / cap : 0.0;
  }
  // Written with negations so that a layer with no positive pore-water fraction and no positive
  // sorption capacity returns 0 instead of dividing by a zero capacity.
  if (!(thetaSat > 0.0) && !(rho * cntOm * iso.Kom > 0.0)) return 0.0;
  // Fixed-point passes, the total concentration being the first guess.
  constexpr int MaxPasses = 1000;
  double c = conSys;
  for (int pass = 0; pass < MaxPasses; ++pass) {
    const double p = c;
    c = conSys / (thetaSat + rho * iso.Cof(cntOm, p));
    // The test is relative (1e-4 of c), with an absolute floor of 1e-30 so that a tiny c can still
    // count as settled.
    if (std::fabs(c - p) < std::max(1.0e-4 * std::fabs(c), 1.0e-30)) return c;
  }
  return ConLiqByBisection(conSys, thetaSat, rho, cntOm, iso);
}

}  // namespace fate
