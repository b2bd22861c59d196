/*
 * Checks the sediment diffusion coefficient and the fluxes at the sediment's surface and bottom,
 * where a positive flux is a loss of the column. The coefficient is a daily reference times each
 * layer's relative coefficient, divided by 86400 s. Seepage fluxes are scaled by W over the
 * perimeter.
 */
#include "fate/substance/sediment_diffusion.h"

#include <gtest/gtest.h>

#include <vector>

namespace fate {
namespace {

TEST(SedimentDiffusion, CoefficientFromReferenceAndRelativeCoefficient) {
  std::vector<double> rel{0.56891, 1.0, 0.0}, cof(3);
  CalcCofDifSedCol(4.3e-5, rel, cof);  // m2.d-1
  EXPECT_DOUBLE_EQ(cof[0], 4.3e-5 * 0.56891 / 86400.0);
  EXPECT_DOUBLE_EQ(cof[1], 4.3e-5 / 86400.0);
  EXPECT_EQ(cof[2], 0.0) << "a layer with relative coefficient 0 is closed to diffusion";
}

// Surface layer: porosity 0.6, thickness 0.002 m, D 5e-10 m2.s-1; W 100 m,
// perimeter 2 m; water 0.3 g.m-3, pore water 0.1 g.m-3.
constexpr double kW = 100.0, kPer = 2.0, kTheta = 0.6, kD = 5e-10, kThi = 0.002;
constexpr double kCw = 0.3, kC1 = 0.1;
// Diffusion over half the top layer: 0.6 x 5e-10 x (0.1 - 0.3) / 0.001 = -6e-8.
const double kDiffusion = kTheta * kD * (kC1 - kCw) / (0.5 * kThi);

TEST(SedimentSurfaceFlux, WithoutSeepageOnlyDiffusion) {
  EXPECT_DOUBLE_EQ(FlmSedSurface(kW, kPer, 0.0, kCw, kC1, kTheta, kD, kThi, false), kDiffusion);
  EXPECT_LT(kDiffusion, 0.0) << "water richer than pore water: the sediment gains";
  // A surface without perimeter and without seepage still gives the diffusion.
  EXPECT_DOUBLE_EQ(FlmSedSurface(kW, 0.0, 0.0, kCw, kC1, kTheta, kD, kThi, false), kDiffusion);
  // Equal concentrations: no exchange.
  EXPECT_EQ(FlmSedSurface(kW, kPer, 0.0, 0.2, 0.2, kTheta, kD, kThi, false), 0.0);
}

// With W/perimeter = 50, downward seepage of 1e-7 adds -50 x 1e-7 x 0.3 = -1.5e-6 to the
// diffusion. Upward seepage carries out the pore water's 0.1 instead, except under China.
TEST(SedimentSurfaceFlux, SeepageAdvection) {
  const double q = 1e-7;  // m3.m-2.s-1
  const struct {
    const char* name;
    double q;
    bool china;
    double advection;
  } cases[] = {
      {"downward carries the water layer", q, false, -(kW / kPer) * q * kCw},
      {"downward in China", q, true, -(kW / kPer) * q * kCw},
      {"upward carries the pore water", -q, false, (kW / kPer) * q * kC1},
      {"upward in China has no advection", -q, true, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(FlmSedSurface(kW, kPer, c.q, kCw, kC1, kTheta, kD, kThi, c.china),
                     c.advection + kDiffusion)
        << c.name;
  }
}

// The first concentration is the deepest layer's, carried out by downward seepage. The second
// enters with upward seepage, so a 0 there brings nothing.
TEST(SedimentBottomFlux, SeepageThroughLowerBoundary) {
  const double q = 1e-7;
  EXPECT_EQ(FlmSedBottom(kW, kPer, 0.0, 0.4, 0.2), 0.0);
  EXPECT_DOUBLE_EQ(FlmSedBottom(kW, kPer, q, 0.4, 0.2), (kW / kPer) * q * 0.4);
  EXPECT_GT(FlmSedBottom(kW, kPer, q, 0.4, 0.2), 0.0);
  EXPECT_DOUBLE_EQ(FlmSedBottom(kW, kPer, -q, 0.4, 0.2), -(kW / kPer) * q * 0.2);
  EXPECT_EQ(FlmSedBottom(kW, kPer, -q, 0.4, 0.0), 0.0);
}

}  // namespace
}  // namespace fate
