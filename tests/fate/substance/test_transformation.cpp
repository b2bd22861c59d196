#include "fate/substance/transformation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fate/substance/process_constants.h"

namespace fate {
namespace {

// Expected factors worked out by hand: exp(-(dH / R) x (1/T - 1/Tref)) with
// R = 8.31432 J.mol-1.K-1.
struct ArrheniusCase {
  const char* name;
  double molEnt;  // J.mol-1
  double temC, temRefC;
  double expected;
};

class Arrhenius : public ::testing::TestWithParam<ArrheniusCase> {};

TEST_P(Arrhenius, Factor) {
  const auto& p = GetParam();
  EXPECT_NEAR(FacArrhenius(p.molEnt, p.temC + ZeroCelsius, p.temRefC + ZeroCelsius), p.expected,
              1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Arrhenius,
    ::testing::Values(ArrheniusCase{"ColderSlower", 54000.0, 10.0, 20.0, 0.457281},
                      ArrheniusCase{"AtTheReference", 54000.0, 20.0, 20.0, 1.0},
                      ArrheniusCase{"AtAnotherReference", 200000.0, 5.0, 5.0, 1.0},
                      ArrheniusCase{"NoEnthalpyNoEffect", 0.0, 3.0, 20.0, 1.0},
                      ArrheniusCase{"WarmerFaster", 54000.0, 30.0, 20.0, 2.076815}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Arrhenius, ExactlyOneAtReferenceTemperature) {
  for (double h : {0.0, 54000.0, 200000.0}) EXPECT_EQ(FacArrhenius(h, 288.15, 288.15), 1.0);
}

// First-order decay with the coefficient from the half-life halves the
// amount in one half-life.
TEST(FirstOrder, HalfLifeHalvesTheAmount) {
  for (double dt50 : {0.01, 1.0, 17.5, 1e6}) {
    const double k = CofRatTraRef(dt50);
    EXPECT_NEAR(std::exp(-k * dt50 * SecondsPerDay), 0.5, 1e-14) << dt50;
  }
  EXPECT_NEAR(CofRatTraRef(1.0), 0.6931471805599453 / 86400.0, 1e-22);
}

TEST(FormationTable, MolarFractionBecomesMassFraction) {
  // 0.71 C -> MET-C with molar masses 300 and 200 g.mol-1.
  FormationTable fra(2);
  fra(1, 2) = 0.71;
  const std::vector<double> molMas{300.0, 200.0};
  fra.MolarToMass(molMas);
  EXPECT_NEAR(fra(1, 2), 0.71 * 200.0 / 300.0, 1e-15);
  EXPECT_NEAR(fra(1, 2), 0.473333, 1e-6);
  EXPECT_EQ(fra(2, 1), 0.0);
  EXPECT_EQ(fra(1, 1), 0.0);
  EXPECT_THROW(fra(3, 1), std::out_of_range);
}

// A parent that transforms completely into one daughter on a molar basis forms
// the daughter's molar equivalent: moles are conserved over the chain
// parent -> daughter -> granddaughter.
TEST(FormationRate, ConservesMolesAlongAChain) {
  FormationTable fra(3);
  fra(1, 2) = 1.0;
  fra(2, 3) = 0.5;
  const std::vector<double> molMas{300.0, 200.0, 150.0};
  fra.MolarToMass(molMas);
  const std::vector<std::vector<double>> ratTra{{3.0, 6.0}, {2.0, 0.0}, {1.0, 1.0}};  // g.m-3.s-1
  auto of = [&](int p) { return std::span<const double>(ratTra[static_cast<std::size_t>(p - 1)]); };
  std::vector<double> for1(2), for2(2), for3(2);
  CalcRatFor(fra, 1, of, for1);
  CalcRatFor(fra, 2, of, for2);
  CalcRatFor(fra, 3, of, for3);
  EXPECT_EQ(for1, (std::vector<double>{0.0, 0.0}));
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(for2[i] / 200.0, ratTra[0][i] / 300.0, 1e-15);        // mol formed = mol lost
    EXPECT_NEAR(for3[i] / 150.0, 0.5 * ratTra[1][i] / 200.0, 1e-15);
  }
}

TEST(FormationRate, SumsOverParents) {
  FormationTable fra(3);
  fra(1, 3) = 0.25;
  fra(2, 3) = 0.5;
  const std::vector<std::vector<double>> ratTra{{4.0}, {2.0}, {9.0}};
  auto of = [&](int p) { return std::span<const double>(ratTra[static_cast<std::size_t>(p - 1)]); };
  std::vector<double> out{123.0};
  CalcRatFor(fra, 3, of, out);
  EXPECT_EQ(out[0], 0.25 * 4.0 + 0.5 * 2.0);
}

}  // namespace
}  // namespace fate
