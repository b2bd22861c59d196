// Sorption of a compound to suspended solids, macrophytes and sediment, and
// the total concentrations that follow from the dissolved concentration.
//
// Suspended solids and sediment follow a Freundlich isotherm written with a
// reference concentration:
//   K(c) = CntOm x Kom x (max(c, ConLiqLim) / ConLiqRef)^(n - 1)   (m3.g-1)
// and the sorbed content is K(c) x c (g.g-1). Below the lower limit ConLiqLim
// the coefficient is that of ConLiqLim, so it stays finite and continuous. An
// exponent of 1 (within 1e-9) is linear sorption: K = CntOm x Kom, and no
// power is evaluated. Macrophytes sorb linearly.
//
// Everything here is a pure computation over values or over the contiguous
// values of one compound (spans); the module that owns the state containers
// calls these kernels.
#pragma once

#include <array>
#include <cmath>
#include <span>

namespace fate {

// Lower limit of the dissolved concentration in the Freundlich terms (g.m-3).
inline constexpr double ConLiqLimValue = 1.0e-15;

// The Freundlich isotherm of one compound in one medium (suspended solids or
// sediment), prepared once from the inputs in internal units.
struct FreundlichIsotherm {
  double Kom = 0.0;        // coefficient per organic matter, m3.g-1
  double ConLiqRef = 1.0;  // reference concentration, g.m-3
  double ExpFre = 1.0;     // Freundlich exponent, -
  bool Linear = true;      // exponent 1 within 1e-9
  double FacLow = 1.0;     // (ConLiqLim / ConLiqRef)^(n - 1): factor at and below the limit
  // The binomial coefficients C(n - 1, k), k = 1 .. 5, of FactorNear.
  std::array<double, 5> BinCof{};

  // kom in m3.g-1, conLiqRef in g.m-3 (> 0), expFre dimensionless.
  static FreundlichIsotherm Make(double kom, double conLiqRef, double expFre);

  // (max(c, ConLiqLim) / ConLiqRef)^(n - 1); 1 for linear sorption. A value
  // that is not a number yields a value that is not a number.
  double Factor(double conLiq) const;

  // Distribution coefficient K (m3.g-1) at the dissolved concentration conLiq
  // for a medium with organic-matter content cntOm (kg.kg-1).
  double Cof(double cntOm, double conLiq) const { return cntOm * Kom * Factor(conLiq); }

  // A solver that iterates evaluates the factor again and again at
  // concentrations that differ little. Near a concentration c0 at which the
  // factor f0 is known, the factor at c follows without a power:
  // f(c) = f0 x (1 + e)^(n - 1), e = c / c0 - 1, with the power by its
  // binomial series to e^5. Its remainder, of the order of e^6 (times a
  // binomial coefficient below 1 for 0 < n < 2), lies below 1e-18 and so
  // below rounding for |e| <= NearRel.
  static constexpr double NearRel = 1.0e-3;

  // True when c lies within NearRel of c0 and both lie above the lower limit
  // (false for a value that is not a number).
  bool IsNear(double c0, double c) const {
    return c0 > ConLiqLimValue && c > ConLiqLimValue && std::fabs(c - c0) <= NearRel * c0;
  }

  // The factor at c from the factor f0 at c0; IsNear(c0, c) must hold and
  // the isotherm come from Make.
  double FactorNear(double f0, double c0, double c) const {
    const double e = (c - c0) / c0;
    const auto& b = BinCof;
    return f0 * (1.0 + e * (b[0] + e * (b[1] + e * (b[2] + e * (b[3] + e * b[4])))));
  }
};

// K of one compound for every element of conLiq, all with one organic-matter
// content (suspended solids): cof[i] = K(conLiq[i]). Sizes must match.
void CalcCofFre(const FreundlichIsotherm& iso, double cntOm, std::span<const double> conLiq,
                std::span<double> cof);

// K for a sediment column: cof[i] = cntOm[i] x Kom x factor(conLiq[i]).
void CalcCofFreCol(const FreundlichIsotherm& iso, std::span<const double> cntOm,
                   std::span<const double> conLiq, std::span<double> cof);

// Water layer, one compound over the segments (element i-1 is segment i):
//   cntSorMph    = cofSorMph x conLiq                                   (g.g-1)
//   cntSorSusSol = cofFreSusSol x conLiq                                (g.g-1)
//   conSys       = conLiq + amaMphPerWet x cntSorMph / areaCrs + conSus x cntSorSusSol
// with amaMphPerWet = AmaMphWatLay x PerWet (g.m-1). A segment without wet
// cross-section (areaCrs <= 0) holds no water in which the macrophytes' sorbed
// mass could be spread: its macrophyte term is 0.
void CalcConSysWatLay(double cofSorMph, double amaMphPerWet, double conSus,
                      std::span<const double> conLiq, std::span<const double> cofFreSusSol,
                      std::span<const double> areaCrs, std::span<double> cntSorMph,
                      std::span<double> cntSorSusSol, std::span<double> conSys);

// Sediment column, one compound under one segment (element i-1 is layer i):
//   cntSorSed = cofFreSed x conLiq;  conSys = thetaSat x conLiq + rho x cntSorSed.
void CalcConSysSed(std::span<const double> thetaSat, std::span<const double> rho,
                   std::span<const double> conLiq, std::span<const double> cofFreSed,
                   std::span<double> cntSorSed, std::span<double> conSys);

// The same for numCol columns of n layers each, one column after the other
// (element s x n + i-1 is layer i of column s), with K = cntOm x Kom x fac:
// cntOm (element i-1 is layer i) of every column, fac per layer of every
// column, as the sediment solver keeps the Freundlich factors.
void CalcConSysSedCols(int numCol, int n, const double* thetaSat, const double* rho,
                       const double* cntOm, double kom, const double* fac, const double* conLiq,
                       double* cntSorSed, double* conSys);

// Initial total concentration of a sediment layer (g.m-3) from the initial
// content in mg.kg-1 and the bulk density in g.m-3.
inline double ConSysSedIniOfLayer(double rho, double cntSysSedIniMgPerKg) {
  return 1.0e-6 * rho * cntSysSedIniMgPerKg;
}

// Dissolved (pore-water) concentration of a sediment layer whose total
// concentration is conSys: the solution c of
//   conSys = thetaSat x c + rho x K(c) x c.
// Fixed-point passes c = conSys / (thetaSat + rho x K(p)) from c = conSys until
// |c - p| < max(1e-4 |c|, 1e-30). Should the passes not settle (they can
// oscillate for a strongly nonlinear isotherm), the root is found by
// bisection instead, so the result is always the solution and the call always
// ends. A total concentration of 0 gives 0. A layer that can hold nothing
// (no pore water and no sorption) gives 0.
double ConLiqFromConSysSed(double conSys, double thetaSat, double rho, double cntOm,
                           const FreundlichIsotherm& iso);

}  // namespace fate
