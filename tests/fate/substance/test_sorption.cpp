#include "fate/substance/sorption.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>
#include "tests/support/case_name.h"

namespace fate {
namespace {

// Sediment layer of the linear-partition case: porosity 0.6, bulk density
// 800 kg.m-3, organic matter 0.09 kg.kg-1, Kom 1000 L.kg-1.
constexpr double kTheta = 0.6;
constexpr double kRho = 800000.0;  // g.m-3
constexpr double kCntOm = 0.09;
constexpr double kKom = 1000.0 * 1e-6;  // m3.g-1

TEST(SedimentPartition, InitialContentGivesTotalAndPoreWaterConcentration) {
  const double conSys = ConSysSedIniOfLayer(kRho, 1.0);  // 1 mg.kg-1
  EXPECT_NEAR(conSys, 0.8, 1e-15);
  const auto iso = FreundlichIsotherm::Make(kKom, 1.0, 1.0);
  const double c = ConLiqFromConSysSed(conSys, kTheta, kRho, kCntOm, iso);
  EXPECT_NEAR(c, 0.0110193, 1e-7);
  // Back to the total concentration with the same isotherm: the partition
  // holds the whole mass.
  std::vector<double> cl{c}, cof(1), sor(1), sys(1);
  std::vector<double> th{kTheta}, rh{kRho}, om{kCntOm};
  CalcCofFreCol(iso, om, cl, cof);
  CalcConSysSed(th, rh, cl, cof, sor, sys);
  EXPECT_NEAR(sys[0], 0.8, 1e-14);
  EXPECT_NEAR(sor[0], kCntOm * kKom * c, 1e-20);
}

struct InversionCase {
  double expFre;
  double conSys;
};

class FreundlichInversion : public ::testing::TestWithParam<InversionCase> {};

// The pore-water concentration found for a total concentration gives that
// total concentration back: equilibrium partition over the whole range of
// exponents the inputs allow, down to concentrations near the lower limit.
TEST_P(FreundlichInversion, ReproducesTotalConcentration) {
  const auto [n, conSys] = GetParam();
  const auto iso = FreundlichIsotherm::Make(kKom, 0.5, n);
  const double c = ConLiqFromConSysSed(conSys, kTheta, kRho, kCntOm, iso);
  ASSERT_TRUE(std::isfinite(c));
  EXPECT_GT(c, 0.0);
  const double back = (kTheta + kRho * iso.Cof(kCntOm, c)) * c;
  // The passes stop on a relative change of 1e-4 of the pore-water
  // concentration; the total concentration it gives back is then within
  // |1 - n| x 1e-4 of the given one (the passes contract by |1 - n|, and the
  // sorbed amount grows as the n-th power of the concentration).
  EXPECT_NEAR(back, conSys, 1e-4 * conSys);
}

INSTANTIATE_TEST_SUITE_P(Exponents, FreundlichInversion,
                         ::testing::Values(InversionCase{0.9, 0.8}, InversionCase{0.1, 0.8},
                                           InversionCase{0.5, 1e-10}, InversionCase{1.5, 5.0},
                                           InversionCase{1.2, 1e-3}, InversionCase{0.7, 100.0}),
                         [](const auto& info) {
                           return std::string("n") + testsupport::NumberName(info.param.expFre) + "_total" +
                                  testsupport::NumberName(info.param.conSys);
                         });

TEST(FreundlichInversion, ZeroTotalGivesZero) {
  const auto iso = FreundlichIsotherm::Make(kKom, 1.0, 0.9);
  EXPECT_EQ(ConLiqFromConSysSed(0.0, kTheta, kRho, kCntOm, iso), 0.0);
}

TEST(FreundlichInversion, LayerWithoutCapacityGivesZeroNotInfinity) {
  const auto iso = FreundlichIsotherm::Make(0.0, 1.0, 0.9);
  EXPECT_EQ(ConLiqFromConSysSed(0.5, 0.0, kRho, kCntOm, iso), 0.0);
}

class FreundlichLowerBound : public ::testing::TestWithParam<double> {};

// Below the lower limit the coefficient is that of the limit; just above it
// the power law takes over without a jump.
TEST_P(FreundlichLowerBound, CoefficientIsContinuousAndConstantBelow) {
  const double n = GetParam();
  const auto iso = FreundlichIsotherm::Make(kKom, 2.0, n);
  const double atLim = iso.Cof(kCntOm, ConLiqLimValue);
  const double expected = kCntOm * kKom * std::pow(ConLiqLimValue / 2.0, n - 1.0);
  EXPECT_NEAR(atLim / expected, 1.0, 1e-12);
  EXPECT_NEAR(iso.Cof(kCntOm, ConLiqLimValue * (1.0 + 1e-9)) / atLim, 1.0, 1e-8);
  for (double below : {0.0, -1.0, 1e-20, ConLiqLimValue * 0.5}) {
    EXPECT_EQ(iso.Cof(kCntOm, below), atLim) << below;
  }
  // Sorbed content at 0 is 0 while the coefficient stays finite.
  EXPECT_TRUE(std::isfinite(iso.Cof(kCntOm, 0.0)));
  EXPECT_EQ(iso.Cof(kCntOm, 0.0) * 0.0, 0.0);
  // At the reference concentration the coefficient is CntOm x Kom.
  EXPECT_NEAR(iso.Cof(kCntOm, 2.0), kCntOm * kKom, 1e-18);
}

INSTANTIATE_TEST_SUITE_P(Exponents, FreundlichLowerBound, ::testing::Values(0.1, 0.5, 0.9, 1.2, 1.5),
                         [](const auto& info) { return std::string("n") + testsupport::NumberName(info.param); });

TEST(FreundlichLowerBound, CoefficientGrowsAsConcentrationFallsForExponentBelowOne) {
  const auto iso = FreundlichIsotherm::Make(kKom, 1.0, 0.8);
  EXPECT_GT(iso.Cof(kCntOm, 1e-6), iso.Cof(kCntOm, 1e-3));
  EXPECT_GT(iso.Cof(kCntOm, 1e-15), iso.Cof(kCntOm, 1e-6));
}

class LinearLimit : public ::testing::TestWithParam<double> {};

// An exponent of 1 (within 1e-9) is linear sorption at every concentration,
// whatever the reference concentration.
TEST_P(LinearLimit, ExponentOneIsLinear) {
  const double n = GetParam();
  const auto iso = FreundlichIsotherm::Make(kKom, 1e-6, n);
  EXPECT_TRUE(iso.Linear);
  EXPECT_EQ(iso.FacLow, 1.0);
  std::vector<double> c{0.0, 1e-20, 1e-15, 0.3, 80.0}, cof(c.size());
  CalcCofFre(iso, kCntOm, c, cof);
  for (double k : cof) EXPECT_EQ(k, kCntOm * kKom);
}

INSTANTIATE_TEST_SUITE_P(Exponents, LinearLimit, ::testing::Values(1.0, 1.0 + 5e-10, 1.0 - 5e-10),
                         [](const auto& info) { return std::string("n") + testsupport::NumberName(info.param); });

TEST(LinearLimit, ExponentJustOutsideToleranceIsFreundlich) {
  EXPECT_FALSE(FreundlichIsotherm::Make(kKom, 1.0, 1.0 + 2e-9).Linear);
}

TEST(FreundlichCoefficient, NotANumberIsNotHiddenByTheLowerLimit) {
  const auto iso = FreundlichIsotherm::Make(kKom, 1.0, 0.9);
  EXPECT_TRUE(std::isnan(iso.Cof(kCntOm, std::numeric_limits<double>::quiet_NaN())));
}

// Near a concentration whose factor is known, the factor follows by a
// series instead of a power; over the whole range in which it is used it
// agrees with the power to rounding.
TEST(FreundlichNear, SeriesAgreesWithThePowerToRounding) {
  const double r = FreundlichIsotherm::NearRel;
  for (const double n : {0.3, 0.5, 0.7, 0.9, 1.1, 1.5, 1.9}) {
    const auto iso = FreundlichIsotherm::Make(kKom, 0.5, n);
    for (const double c0 : {1.0e-12, 3.0e-3, 2.0, 400.0}) {
      for (const double e : {-0.99 * r, -0.7 * r, -2.0e-7, 0.0, 1.0e-9, 0.3 * r, 0.99 * r}) {
        const double c = c0 * (1.0 + e);
        ASSERT_TRUE(iso.IsNear(c0, c)) << "n " << n << " c0 " << c0 << " e " << e;
        const double exact = iso.Factor(c);
        EXPECT_NEAR(iso.FactorNear(iso.Factor(c0), c0, c), exact, 4e-16 * exact)
            << "n " << n << " c0 " << c0 << " e " << e;
      }
    }
  }
}

TEST(FreundlichNear, OnlyCloseConcentrationsAboveTheLowerLimitAreNear) {
  const auto iso = FreundlichIsotherm::Make(kKom, 1.0, 0.9);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double lim = ConLiqLimValue;
  const double r = FreundlichIsotherm::NearRel;
  EXPECT_TRUE(iso.IsNear(1.0, 1.0 + 0.5 * r));
  EXPECT_FALSE(iso.IsNear(1.0, 1.0 + 2.0 * r));
  EXPECT_FALSE(iso.IsNear(1.0, 1.0 - 2.0 * r));
  EXPECT_FALSE(iso.IsNear(lim, lim));  // at the limit the factor is flat, not a power
  EXPECT_FALSE(iso.IsNear(2.0 * lim, lim));
  EXPECT_FALSE(iso.IsNear(nan, 1.0));
  EXPECT_FALSE(iso.IsNear(1.0, nan));
}

struct WaterLayerCase {
  const char* name;
  double cofSorMph, amaMphPerWet, conSus, kSus, areaCrs, expected;
};

class WaterLayerTotal : public ::testing::TestWithParam<WaterLayerCase> {};

// Total concentration = dissolved + macrophyte share spread over the
// cross-section + suspended solids; c = 2 g.m-3 throughout.
TEST_P(WaterLayerTotal, AddsSorbedAmounts) {
  const auto& p = GetParam();
  std::vector<double> c{2.0}, cof{p.kSus}, area{p.areaCrs}, mph(1), sus(1), sys(1);
  CalcConSysWatLay(p.cofSorMph, p.amaMphPerWet, p.conSus, c, cof, area, mph, sus, sys);
  EXPECT_NEAR(sys[0], p.expected, 1e-12) << p.name;
  EXPECT_EQ(mph[0], p.cofSorMph * 2.0);
  EXPECT_EQ(sus[0], p.kSus * 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaterLayerTotal,
    ::testing::Values(
        // 2 + 100 x (1e-4 x 2) / 0.5 + 15 x (0.01 x 2)
        WaterLayerCase{"both", 1e-4, 100.0, 15.0, 0.01, 0.5, 2.0 + 0.04 + 0.3},
        WaterLayerCase{"no suspended solids", 1e-4, 100.0, 0.0, 0.01, 0.5, 2.04},
        WaterLayerCase{"no sorption to solids", 1e-4, 100.0, 15.0, 0.0, 0.5, 2.04},
        WaterLayerCase{"no macrophytes", 1e-4, 0.0, 15.0, 0.01, 0.5, 2.3},
        WaterLayerCase{"no macrophyte sorption", 0.0, 100.0, 15.0, 0.01, 0.5, 2.3},
        WaterLayerCase{"dry segment", 1e-4, 100.0, 15.0, 0.01, 0.0, 2.3}),
    [](const auto& info) {
      std::string s = info.param.name;
      for (char& ch : s)
        if (ch == ' ') ch = '_';
      return s;
    });

}  // namespace
}  // namespace fate
