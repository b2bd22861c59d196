// Exchange perimeters below the channel, seepage through the layer
// boundaries, and the erosion and target layers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fate/core/containers.h"
#include "fate/watersystem/sediment_coefficients.h"
#include "fate/watersystem/sediment_exchange.h"
#include "fate/watersystem/sediment_grid.h"
#include "test_sediment_support.h"

namespace fate {
namespace {

using sedtest::ErrorOf;
using sedtest::Input;

struct PerimeterCase {
  const char* name;
  ChannelGeometry g;
  double z;
  double expected;
};

class SedimentPerimeter : public ::testing::TestWithParam<PerimeterCase> {};

TEST_P(SedimentPerimeter, AtDepth) {
  const auto& c = GetParam();
  EXPECT_NEAR(PerimeterAtDepth(c.g, c.z), c.expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, SedimentPerimeter,
    ::testing::Values(
        // No sides and no wetted depth: the bottom width at every depth.
        PerimeterCase{"FlatBed", {2.0, 0.0, 0.0}, -0.05, 2.0},
        // Vertical sides wetted to 0.3 m: bottom plus both walls, each wall
        // growing with the depth below the bed and the bottom by 2*depth.
        PerimeterCase{"VerticalSurface", {1.0, 0.0, 0.3}, 0.0, 1.6},
        PerimeterCase{"VerticalBelowBed", {1.0, 0.0, 0.3}, -0.01, 1.64},
        // Slope 1: the slant sides are sqrt(2) times their height.
        PerimeterCase{"SlopedSurface", {0.4, 1.0, 0.2}, 0.0, 0.4 + 0.4 * std::sqrt(2.0)},
        PerimeterCase{"SlopedBelowBed", {0.4, 1.0, 0.2}, -0.05, 1.148528}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExchangeFixture {
  explicit ExchangeFixture(const std::string& text, std::vector<Horizon> h = {{0.01, 10}, {0.04, 4}})
      : in(text), grid(SedimentGrid::FromHorizons(h)) {
    dims.NumLay = grid.NumLay();
  }
  Input in;
  SedimentGrid grid;
  Dimensions dims;
};

TEST(SedimentExchange, PerimetersAtNodesAndBoundaries) {
  ExchangeFixture f("");
  SedimentExchange x(*f.in.kw, f.grid, f.dims);
  const ChannelGeometry g{0.4, 1.0, 0.2};
  x.CalcPerSed(g);
  x.CalcPerSedBou(g);
  for (int i = 1; i <= f.grid.NumLay(); ++i) {
    EXPECT_DOUBLE_EQ(x.PerSed(i), PerimeterAtDepth(g, f.grid.Z(i)));
    EXPECT_GT(x.PerSed(i), x.PerSedBou(i - 1));  // widens with depth
  }
  EXPECT_DOUBLE_EQ(x.PerSedBou(0), 0.4 + 0.4 * std::sqrt(2.0));
  // The bottom boundary of the profile exchanges nothing.
  EXPECT_EQ(x.PerSedBou(f.grid.NumLay()), 0.0);
}

TEST(SedimentExchange, SeepageOutsideChina) {
  ExchangeFixture f("0.001 FlwWatSpg (m3.m-2.d-1)\n");
  SedimentExchange x(*f.in.kw, f.grid, f.dims);
  x.CalcFlwWatSpgBou(false, 100.0, 0.0);
  // The surface passes the seepage too: what enters the top layer leaves the
  // water layer.
  for (int i = 0; i <= f.grid.NumLay(); ++i) EXPECT_NEAR(x.FlwWatSpgBou(i), 0.001 / 86400.0, 1e-20);
  EXPECT_NEAR(x.FlwWatSpgBou(1), 1.1574e-8, 1e-12);
}

TEST(SedimentExchange, SeepageOutsideRangeIsAnInputError) {
  ExchangeFixture f("0.02 FlwWatSpg (m3.m-2.d-1)\n");
  SedimentExchange x(*f.in.kw, f.grid, f.dims);
  const auto e = ErrorOf([&] { x.CalcFlwWatSpgBou(false, 100.0, 0.0); });
  EXPECT_EQ(e.Message1, "FATAL: value > maximum");
}

// In the China edition the pond's seepage rate is scaled at each boundary by
// the ratio of the exchange area along the pond to the pond surface.
TEST(SedimentExchange, SeepageFollowsThePondInChina) {
  ExchangeFixture f("");
  SedimentExchange x(*f.in.kw, f.grid, f.dims);
  const ChannelGeometry g{2.0, 1.0, 0.5};
  x.CalcPerSedBou(g);
  const double len = 50.0, area = 200.0, rate = 1e-7;
  x.SetFlwWatSpg(rate);
  x.CalcFlwWatSpgBou(true, len, area);
  for (int i = 0; i < f.grid.NumLay(); ++i) {
    EXPECT_NEAR(x.FlwWatSpgBou(i), len * x.PerSedBou(i) / area * rate, 1e-20);
  }
  EXPECT_EQ(x.FlwWatSpgBou(f.grid.NumLay()), 0.0);
  // A later step follows the new pond seepage; a pond without area counts
  // as 0.001 m2.
  x.SetFlwWatSpg(2 * rate);
  x.CalcFlwWatSpgBou(true, len, 0.0);
  EXPECT_NEAR(x.FlwWatSpgBou(0), len * x.PerSedBou(0) / 0.001 * 2 * rate, 1e-12);
}

// Ten layers of 1 mm end at -0.010000000000000002; the erosion and target
// thicknesses are matched within the model's tolerance, so 0.01 m spans them.
TEST(SedimentExchange, ErosionAndTargetLayers) {
  struct Case {
    double thickness;
    int layers;
  };
  for (const Case c : {Case{0.008, 8}, Case{0.01, 10}, Case{0.02, 11}, Case{0.05, 14}}) {
    ExchangeFixture f(std::to_string(c.thickness) + " ThiLayErs (m)\n" + std::to_string(c.thickness) +
                      " ThiLayTgt (m)\n");
    SedimentExchange x(*f.in.kw, f.grid, f.dims);
    EXPECT_EQ(x.ThiLayErs(), c.layers) << c.thickness;
    EXPECT_EQ(x.ThiLayTgt(), c.layers) << c.thickness;
    EXPECT_DOUBLE_EQ(x.GetThiLayTgt(), c.thickness);
  }
}

TEST(SedimentExchange, ThicknessBetweenBoundariesOrTooDeep) {
  ExchangeFixture f("0.0105 ThiLayErs (m)\n0.06 ThiLayTgt (m)\n");
  SedimentExchange x(*f.in.kw, f.grid, f.dims);
  auto e = ErrorOf([&] { x.ThiLayErs(); });
  EXPECT_EQ(e.RoutineName, "ThiLayErs");
  EXPECT_EQ(e.Message1, "Thickness of sediment layers to which erosion mass is added must");
  EXPECT_EQ(e.Message2, "be exactly equal to the total thickness of a number of sediment layers");
  e = ErrorOf([&] { x.ThiLayTgt(); });
  EXPECT_EQ(e.RoutineName, "ThiLayTgt");
  EXPECT_EQ(e.Message1, "Thickness of target layer in sediment ");
  EXPECT_EQ(e.Message2, "cannot be greater than the total thickness of the sediment");
}

TEST(SedimentExchange, ErosionCrossSectionIsTheAreaOfItsLayers) {
  ExchangeFixture f("0.01 ThiLayErs (m)\n");
  SedimentExchange x(*f.in.kw, f.grid, f.dims);
  // Vertical walls wetted to D: the eroded layers form a band of width
  // W + 2*D plus the widening 2*(2*depth) per metre; integrate exactly.
  const ChannelGeometry g{1.0, 0.0, 0.3};
  x.CalcPerSed(g);
  x.CalcAreaSedErs();
  const double d = 0.01;
  // P(z) = W + 2D - 4z for z < 0, integrated from -d to 0; the midpoint rule
  // is exact for a linear function.
  EXPECT_NEAR(x.AreaSedErs(), (1.0 + 0.6) * d + 2.0 * d * d, 1e-12);
}

TEST(SedimentCoefficients, SizedOnceForTheLayers) {
  Dimensions dims;
  dims.NumLay = 7;
  SedimentCoefficients c(dims);
  EXPECT_FALSE(c.Initialised());
  c.Alloc();
  EXPECT_TRUE(c.Initialised());
  EXPECT_EQ(c.lddSed.Values().size(), 8u);
  EXPECT_EQ(c.FacWgtBouSed.Values().size(), 8u);
  c.RhsSedErs.Set(7, 1.5);
  EXPECT_EQ(c.RhsSedErs.Get(7), 1.5);
  EXPECT_EQ(FacWgtSpaSed, 0.5);
  EXPECT_EQ(FacWgtTimSed, 1.0);
}

}  // namespace
}  // namespace fate
