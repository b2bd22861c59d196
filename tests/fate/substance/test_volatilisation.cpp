/*
 * Checks the volatilisation helpers against hand-worked numbers: the Henry coefficient at a
 * temperature from vapour pressure and solubility, the liquid and gas exchange coefficients from
 * the molar mass, the overall volatilisation coefficient combining them, and the flux it drives
 * between water and air. One example compound anchors the values, and the per-segment range
 * functions must give exactly what the scalar functions give.
 */
#include "fate/substance/volatilisation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fate {
namespace {

// Example compound shared by the tests; vapour pressure and solubility have the same reference
// temperature, 293.15 K.
VolatilisationProperties Example() {
  VolatilisationProperties p;
  p.PreVapRef = 1e-3;  // Pa
  p.TemRefVap = 293.15;
  p.MolEntVap = 95000.0;
  p.SlbWatRef = 10.0;  // mg.L-1 = g.m-3
  p.TemRefSlb = 293.15;
  p.MolEntSlb = 27000.0;
  p.MolMas = 300.0;
  return p;
}

TEST(Volatilisation, WorkedExampleAtReferenceTemperature) {
  const auto p = Example();
  const double hen = CofHenOfTem(p, 293.15);
  const double liq = CofExcLiqOfMolMas(p.MolMas);
  const double gas = CofExcGasOfMolMas(p.MolMas);
  EXPECT_NEAR(hen, 1.2308e-5, 1e-9);
  EXPECT_NEAR(liq, 2.1276e-5, 1e-9);
  EXPECT_NEAR(gas, 2.0412e-3, 1e-7);
  EXPECT_NEAR(CofVolOf(hen, liq, gas), 2.5095e-8, 1e-12);
}

TEST(Volatilisation, ReferenceCompoundsKeepTheirCoefficients) {
  // At molar mass 44 the liquid coefficient and at 18 the gas coefficient come out as the fixed
  // values 0.2/3600 and 30/3600.
  EXPECT_DOUBLE_EQ(CofExcLiqOfMolMas(44.0), 0.2 / 3600.0);
  EXPECT_DOUBLE_EQ(CofExcGasOfMolMas(18.0), 30.0 / 3600.0);
}

TEST(Volatilisation, NoVapourPressureNoFlux) {
  auto p = Example();
  p.PreVapRef = 0.0;
  const double hen = CofHenOfTem(p, 285.0);
  EXPECT_EQ(hen, 0.0);
  const double vol = CofVolOf(hen, 1e-5, 1e-3);
  EXPECT_EQ(vol, 0.0);
  EXPECT_EQ(FlmVolOf(true, vol, 3.0, 0.01, hen), 0.0);
  // Even with an air concentration the flux is 0, not a division by zero.
  EXPECT_EQ(FlmVolOf(false, vol, 3.0, 0.01, hen), 0.0);
}

TEST(Volatilisation, HenryCoefficientBelowThresholdGivesNoExchange) {
  EXPECT_EQ(CofVolOf(1.0e-9, 1e-5, 1e-3), 0.0);      // not above 1e-12 by 1e-9
  EXPECT_GT(CofVolOf(1.0e-8, 1e-5, 1e-3), 0.0);
}

TEST(Volatilisation, FluxDirectionAndEquilibrium) {
  // The checks fit a flux of vol x (air/hen - c): with c = 0.5 and air = 0.5 hen the two terms
  // cancel.
  const double vol = 2.5e-8, hen = 1.2e-5;
  // Clean air: loss of -CofVol x c.
  EXPECT_DOUBLE_EQ(FlmVolOf(false, vol, 2.0, 0.0, hen), -vol * 2.0);
  // Water in equilibrium with the air: no net flux.
  EXPECT_NEAR(FlmVolOf(false, vol, 0.5, 0.5 * hen, hen), 0.0, 1e-25);
  // More in the air than in equilibrium: the water layer gains.
  EXPECT_GT(FlmVolOf(false, vol, 0.1, 0.5 * hen, hen), 0.0);
}

TEST(Volatilisation, AirConcentrationInKilogramPerCubicMetreBecomesGramPerCubicMetre) {
  EXPECT_DOUBLE_EQ(ConAirOfInput(1e-6), 1e-3);
  EXPECT_EQ(ConAirOfInput(0.0), 0.0);
}

TEST(Volatilisation, WithoutEnthalpiesHenryFollowsOneOverT) {
  auto p = Example();
  p.MolEntVap = 0.0;
  p.MolEntSlb = 0.0;
  // With both enthalpies zero only a 1/T dependence is left, so cooling from 293.15 to 283.15 K
  // raises the coefficient by about 3.5 %.
  EXPECT_NEAR(CofHenOfTem(p, 283.15) / CofHenOfTem(p, 293.15), 293.15 / 283.15, 1e-14);
}

TEST(Volatilisation, SegmentsWithOneTemperatureShareOneHenryCoefficient) {
  const auto p = Example();
  std::vector<double> tem{283.15, 283.15, 290.0}, hen(3), vol(3), flm(3), c{1.0, 2.0, 1.0};
  // Segments 1 and 2 share 283.15 K and must get bit-identical coefficients; segment 3 at 290 K
  // gets its own.
  CalcCofHen(p, tem, hen);
  EXPECT_EQ(hen[0], CofHenOfTem(p, 283.15));
  EXPECT_EQ(hen[1], hen[0]);
  EXPECT_EQ(hen[2], CofHenOfTem(p, 290.0));
  const double liq = CofExcLiqOfMolMas(p.MolMas), gas = CofExcGasOfMolMas(p.MolMas);
  CalcCofVol(liq, gas, hen, vol);
  // With no air concentration each segment's flux is the pure loss -vol x c.
  CalcFlmVol(false, 0.0, vol, c, hen, flm);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(vol[i], CofVolOf(hen[i], liq, gas));
    EXPECT_EQ(flm[i], -vol[i] * c[i]);
  }
}

}  // namespace
}  // namespace fate
