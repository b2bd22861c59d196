// Volatilisation from the water layer: the two-film model.
//
// The liquid- and gas-phase exchange coefficients of a compound are scaled
// from reference compounds by the square root of the molar-mass ratio and
// combined in series through the dimensionless Henry coefficient, which
// follows from the saturated vapour pressure and the solubility, each
// corrected to the water temperature.
#pragma once

#include <span>

namespace fate {

// Reference exchange coefficients: 0.2 m.h-1 in the liquid phase for molar
// mass 44 g.mol-1, 30 m.h-1 in the gas phase for 18 g.mol-1 (m.s-1).
inline constexpr double CofExcLiqRef = 5.555555555555555e-05;
inline constexpr double MolMasExcLiqRef = 44.0;
inline constexpr double CofExcGasRef = 0.008333333333333333;
inline constexpr double MolMasExcGasRef = 18.0;
// Henry coefficients not above this (within 1e-9) give no volatilisation.
inline constexpr double CofHenMin = 1.0e-12;

// Substance properties of one compound in internal units.
struct VolatilisationProperties {
  double PreVapRef = 0.0;  // saturated vapour pressure at TemRefVap, Pa
  double TemRefVap = 0.0;  // K
  double MolEntVap = 0.0;  // molar enthalpy of vaporisation, J.mol-1
  double SlbWatRef = 0.0;  // solubility at TemRefSlb, g.m-3
  double TemRefSlb = 0.0;  // K
  double MolEntSlb = 0.0;  // molar enthalpy of dissolution, J.mol-1
  double MolMas = 0.0;     // g.mol-1
};

// Liquid- and gas-phase exchange coefficients (m.s-1) for a molar mass.
double CofExcLiqOfMolMas(double molMas);
double CofExcGasOfMolMas(double molMas);

// Saturated vapour pressure (Pa) and solubility (g.m-3) at temperature tem (K).
double PreVap(const VolatilisationProperties& p, double tem);
double SlbWat(const VolatilisationProperties& p, double tem);

// Dimensionless Henry coefficient at temperature tem (K):
//   PreVap(T) x MolMas / (R x T x SlbWat(T)).
double CofHenOfTem(const VolatilisationProperties& p, double tem);

// Overall exchange coefficient referred to the water phase (m.s-1):
//   1 / (1/cofExcLiq + 1/(cofHen x cofExcGas)) when cofHen exceeds 1e-12 by
// more than 1e-9, otherwise 0.
double CofVolOf(double cofHen, double cofExcLiq, double cofExcGas);

// Volatilisation flux density (g.m-2.s-1, positive into the water layer):
//   -cofVol x (conLiq - conAir / cofHen)
// and 0 when the compound has no vapour pressure or no exchange.
// Inline: it is formed for every segment and compound at every step.
inline double FlmVolOf(bool noVapourPressure, double cofVol, double conLiq, double conAir,
                       double cofHen) {
  // Without exchange there is no flux; this also keeps conAir / cofHen from
  // being evaluated for a Henry coefficient of 0.
  if (noVapourPressure || cofVol == 0.0) return 0.0;
  return -cofVol * (conLiq - conAir / cofHen);
}

// Air concentration in g.m-3 from the input value in kg.m-3.
double ConAirOfInput(double conAirKgPerM3);

// Henry coefficients of one compound over the segments (element i-1 is
// segment i; tem the segments' water temperatures in K). The temperature
// corrections are evaluated once per run of equal temperatures.
void CalcCofHen(const VolatilisationProperties& p, std::span<const double> tem,
                std::span<double> cofHen);

// cofVol[i] = CofVolOf(cofHen[i], ...).
void CalcCofVol(double cofExcLiq, double cofExcGas, std::span<const double> cofHen,
                std::span<double> cofVol);

// flmVol[i] = FlmVolOf(noVapourPressure, cofVol[i], conLiq[i], conAir, cofHen[i]).
void CalcFlmVol(bool noVapourPressure, double conAir, std::span<const double> cofVol,
                std::span<const double> conLiq, std::span<const double> cofHen,
                std::span<double> flmVol);

}  // namespace fate
