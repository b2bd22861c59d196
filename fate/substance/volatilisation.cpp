/*
 * Forms the temperature-dependent inputs of the two-film model and applies them over the segments.
 * Exchange coefficients scale with the inverse square root of the molar mass. Vapour pressure and
 * solubility each take the Arrhenius factor, and together they give the Henry coefficient. The
 * span functions must run in data order: Henry coefficients, then overall coefficients, then
 * fluxes.
 */
#include "fate/substance/volatilisation.h"

#include <cassert>
#include <cmath>

#include "fate/substance/process_constants.h"
#include "fate/substance/transformation.h"

namespace fate {

double CofExcLiqOfMolMas(double molMas) {
  // Example: a molar mass of 176 gives sqrt(44 / 176) = 0.5, so half the reference coefficient.
  return CofExcLiqRef * std::sqrt(MolMasExcLiqRef) / std::sqrt(molMas);
}

double CofExcGasOfMolMas(double molMas) {
  return CofExcGasRef * std::sqrt(MolMasExcGasRef) / std::sqrt(molMas);
}

double PreVap(const VolatilisationProperties& p, double tem) {
  return p.PreVapRef * FacArrhenius(p.MolEntVap, tem, p.TemRefVap);
}

double SlbWat(const VolatilisationProperties& p, double tem) {
  return p.SlbWatRef * FacArrhenius(p.MolEntSlb, tem, p.TemRefSlb);
}

double CofHenOfTem(const VolatilisationProperties& p, double tem) {
  return PreVap(p, tem) * p.MolMas / (GasConstant * tem * SlbWat(p, tem));
}

double CofVolOf(double cofHen, double cofExcLiq, double cofExcGas) {
  // A zero result makes FlmVolOf return no flux, so conAir / cofHen is never formed for a
  // negligible Henry coefficient.
  if (!ClearlyGreater(cofHen, CofHenMin)) return 0.0;
  // Liquid and gas resistances add in series, so the result never exceeds cofExcLiq.
  return 1.0 / (1.0 / cofExcLiq + 1.0 / (cofHen * cofExcGas));
}

double ConAirOfInput(double conAirKgPerM3) { return GPerM3PerKgPerM3 * conAirKgPerM3; }

void CalcCofHen(const VolatilisationProperties& p, std::span<const double> tem,
                std::span<double> cofHen) {
  // Checked only in builds without NDEBUG.
  assert(tem.size() == cofHen.size());
  double value = 0.0;
  for (std::size_t i = 0; i < tem.size(); ++i) {
    // Temperatures 283, 283 and 290 evaluate CofHenOfTem twice.
    if (i == 0 || tem[i] != tem[i - 1]) value = CofHenOfTem(p, tem[i]);
    cofHen[i] = value;
  }
}

void CalcCofVol(double cofExcLiq, double cofExcGas, std::span<const double> cofHen,
                std::span<double> cofVol) {
  assert(cofHen.size() == cofVol.size());
  for (std::size_t i = 0; i < cofHen.size(); ++i)
    cofVol[i] = CofVolOf(cofHen[i], cofExcLiq, cofExcGas);
}

void CalcFlmVol(bool noVapourPressure, double conAir, std::span<const double> cofVol,
                std::span<const double> conLiq, std::span<const double> cofHen,
                std::span<double> flmVol) {
  assert(cofVol.size() == flmVol.size() && conLiq.size() == flmVol.size() &&
         cofHen.size() == flmVol.size());
  for (std::size_t i = 0; i < flmVol.size(); ++i)
    flmVol[i] = FlmVolOf(noVapourPressure, cofVol[i], conLiq[i], conAir, cofHen[i]);
}

}  // namespace fate
