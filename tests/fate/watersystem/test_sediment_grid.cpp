// Sediment layer grid: geometry of the grid built from its horizons, the
// output layers, and the reading of tables SedimentProfile and OutputDepths.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "fate/core/containers.h"
#include "fate/watersystem/sediment_grid.h"
#include "fate/watersystem/sediment_profile.h"
#include "test_sediment_support.h"

namespace fate {
namespace {

using sedtest::ErrorOf;
using sedtest::Input;

// Each case is a named list of horizons (thickness in m, number of layers); the name becomes the
// test's suffix through the lambda at the instantiation below.
struct ProfileCase {
  const char* name;
  std::vector<Horizon> horizons;
};

class SedimentGridGeometry : public ::testing::TestWithParam<ProfileCase> {};

// Whatever the horizons, the layers tile the profile: their thicknesses add
// up to the horizons' thicknesses, the boundaries and nodes are consistent
// and every layer of a horizon has the horizon's thickness over its count.
TEST_P(SedimentGridGeometry, LayersTileTheHorizons) {
  // The expected totals are summed straight from the input, independently of the grid, so the
  // grid's own sums can be checked against them.
  const auto& horizons = GetParam().horizons;
  const SedimentGrid g = SedimentGrid::FromHorizons(horizons);

  double sum_hor = 0.0;
  int num_lay = 0;
  for (const auto& h : horizons) {
    sum_hor += h.ThiHor;
    num_lay += h.NumLay;
  }
  // NumHor counts every horizon given, while NumLay is the sum of their layer counts; e.g.
  // FocusLike gives 3 horizons and 10 + 8 + 5 = 23 layers.
  ASSERT_EQ(g.NumHor(), static_cast<int>(horizons.size()));
  ASSERT_EQ(g.NumLay(), num_lay);

  double sum_lay = 0.0;
  for (int l = 1; l <= g.NumLay(); ++l) {
    sum_lay += g.ThiLay(l);
    // HorLay is 1-based, so one is subtracted to index the vector; an out-of-range horizon number
    // would show up here.
    const Horizon& h = horizons[static_cast<std::size_t>(g.HorLay(l) - 1)];
    // Every layer of a horizon is equally thick; e.g. FocusLike's second horizon {0.04, 8} gives
    // 0.005 m layers, and ThinOverThick's {0.999, 3} gives 0.333 m layers.
    EXPECT_NEAR(g.ThiLay(l), h.ThiHor / h.NumLay, 1e-12) << "layer " << l;
    // ZBou(l - 1) is the layer's upper boundary and ZBou(l) its lower one, with index 0 the
    // surface, so the node sits halfway between them.
    EXPECT_NEAR(g.Z(l), 0.5 * (g.ZBou(l - 1) + g.ZBou(l)), 1e-15);
    // Depths are negative downwards, so every node lies below the surface at 0.
    EXPECT_LT(g.Z(l), 0.0);
    if (l > 1) {
      // Layers are numbered from the top, and horizons never go back up.
      EXPECT_GE(g.HorLay(l), g.HorLay(l - 1));
    }
    if (l < g.NumLay()) {
      // DelZ(l) is the distance from node l to the node below it, which is negative. It is only
      // defined above the deepest layer; the profile log leaves it blank for that layer.
      EXPECT_NEAR(g.DelZ(l), g.Z(l + 1) - g.Z(l), 1e-15);
    }
  }
  // The surface boundary is exactly 0, while the deeper boundaries are compared within 1e-12
  // because they are built up by adding layer after layer.
  EXPECT_EQ(g.ZBou(0), 0.0);
  EXPECT_NEAR(sum_lay, sum_hor, 1e-12);
  EXPECT_NEAR(g.ZBou(g.NumLay()), -sum_hor, 1e-12);
  // Holds in these cases because none of them ends with a horizon of 0 layers.
  EXPECT_EQ(g.HorLay(g.NumLay()), g.NumHor());
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, SedimentGridGeometry,
    ::testing::Values(ProfileCase{"OneLayer", {{0.01, 1}}},
                      ProfileCase{"TwoHorizons", {{0.01, 2}, {0.02, 4}}},
                      ProfileCase{"TenMillimetres", {{0.01, 10}}},
                      ProfileCase{"FocusLike", {{0.01, 10}, {0.04, 8}, {0.05, 5}}},
                      ProfileCase{"ThinOverThick", {{0.001, 1}, {0.999, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Horizon 1 gives 0.01 / 2 = 0.005 m layers and horizon 2 gives 0.02 / 4 = 0.005 m, so the grid
// has six equal layers with its bottom at -0.03.
TEST(SedimentGrid, TwoHorizonsGiveSixEqualLayers) {
  const std::vector<Horizon> h{{0.01, 2}, {0.02, 4}};
  const SedimentGrid g = SedimentGrid::FromHorizons(h);
  ASSERT_EQ(g.NumLay(), 6);
  EXPECT_NEAR(g.ZBou(6), -0.03, 1e-15);
  const int hor[] = {1, 1, 2, 2, 2, 2};
  for (int l = 1; l <= 6; ++l) {
    EXPECT_EQ(g.HorLay(l), hor[l - 1]);
    EXPECT_NEAR(g.ThiLay(l), 0.005, 1e-15);
  }
  // With uniform layers the node spacing equals the layer thickness, so DelZ is -0.005 between
  // every pair of neighbouring nodes.
  for (int l = 1; l <= 5; ++l) EXPECT_NEAR(g.DelZ(l), -0.005, 1e-15);
}

// A horizon of 0 layers produces none, and its thickness is not carried into
// the depths of the layers below it.
TEST(SedimentGrid, HorizonOfNoLayersProducesNone) {
  const std::vector<Horizon> h{{0.01, 2}, {0.05, 0}, {0.02, 4}};
  const SedimentGrid g = SedimentGrid::FromHorizons(h);
  ASSERT_EQ(g.NumLay(), 6);
  EXPECT_EQ(g.NumHor(), 3);
  // After horizon 1 the boundary is -0.01. The bottom is -0.03 and not -0.08, so the 0.05 m of the
  // empty horizon is dropped.
  EXPECT_NEAR(g.ZBou(2), -0.01, 1e-15);
  EXPECT_NEAR(g.ZBou(6), -0.03, 1e-15);
  // Horizon 2 owns no layer, so layers 3 to 6 jump straight to horizon 3, while NumHor still
  // counts 3.
  const int hor[] = {1, 1, 3, 3, 3, 3};
  for (int l = 1; l <= 6; ++l) EXPECT_EQ(g.HorLay(l), hor[l - 1]);
}

TEST(SedimentGrid, BoundariesAccumulateLayerByLayer) {
  // The boundaries are sums of steps, so the tenth of ten 1 mm layers is not
  // exactly -0.01; the checks on thicknesses allow for that.
  const std::vector<Horizon> h{{0.01, 10}};
  const SedimentGrid g = SedimentGrid::FromHorizons(h);
  // Exact equality pins the order in which the steps are summed; another summation order could
  // land on a neighbouring double.
  EXPECT_EQ(g.ZBou(9), -0.009000000000000001);
  EXPECT_EQ(g.ZBou(10), -0.010000000000000002);
}

// Each case holds horizons that FromHorizons must reject and the two message lines it must report.
struct BadHorizonCase {
  const char* name;
  std::vector<Horizon> horizons;
  std::string message1;
  std::string message2;
};

class SedimentGridErrors : public ::testing::TestWithParam<BadHorizonCase> {};

TEST_P(SedimentGridErrors, NameTheHorizon) {
  const auto& c = GetParam();
  const auto e = ErrorOf([&] { SedimentGrid::FromHorizons(c.horizons); });
  // The grid reports under GetSedimentProfile even when it is built directly from horizons, so its
  // messages read the same as when the table is read.
  EXPECT_EQ(e.RoutineName, "GetSedimentProfile");
  EXPECT_EQ(e.Message1, c.message1);
  EXPECT_EQ(e.Message2, c.message2);
}

// ZeroThickness fails because 0.0 / 3 is not above 1e-9 m. TooManyLayers fails at row 2, where
// kMaxNumLay + 1 passes the limit. NoHorizon expects an empty second line.
INSTANTIATE_TEST_SUITE_P(
    Horizons, SedimentGridErrors,
    ::testing::Values(
        BadHorizonCase{"NegativeThickness", {{0.01, 1}, {-0.01, 2}},
                       "Horizon boundary depths must be ascending", "Last row read was: 2"},
        BadHorizonCase{"ZeroThickness", {{0.01, 1}, {0.0, 3}},
                       "Layers of horizon 2 in table SedimentProfile must be thicker than 0",
                       "Thickness of the horizon divided by its number of layers must exceed 1e-9 m"},
        BadHorizonCase{"NoLayerInAnyHorizon", {{0.05, 0}, {0.01, 0}},
                       "The horizons of table SedimentProfile hold no layer",
                       "Expected at least one horizon of 1 layer or more"},
        BadHorizonCase{"NegativeLayers", {{0.01, 2}, {0.02, 1}, {0.05, -3}},
                       "Number of layers of horizon 3 in table SedimentProfile must not be negative",
                       "Last row read was: 3"},
        BadHorizonCase{"TooManyLayers", {{0.01, kMaxNumLay}, {0.02, 1}},
                       "Total number of layers in table SedimentProfile must not exceed " +
                           std::to_string(kMaxNumLay),
                       "Last row read was: 2"},
        BadHorizonCase{"NoHorizon", {},
                       "There should be at least one horizon in the SedimentProfile table", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SedimentGrid, OutputLayersFromDepths) {
  // The layer boundaries lie at -0.005, -0.010 and so on down to -0.030, and the nodes at -0.0025,
  // -0.0075 and so on down to -0.0275.
  const std::vector<Horizon> h{{0.01, 2}, {0.02, 4}};  // boundaries every 5 mm
  const SedimentGrid g = SedimentGrid::FromHorizons(h);
  struct Case {
    double depth;
    int layer;
  };
  // Depths are given positive downwards. A depth on a boundary, or less than 1e-6 m below it, maps
  // to the layer above. Depths past the bottom map to the deepest layer.
  const Case cases[] = {
      {0.0, 1},         // the surface: the top layer
      {0.005, 1},       // on a boundary: the layer above it
      {0.0050005, 1},   // less than 1e-6 m below a boundary: still above
      {0.0051, 2},      // clearly below the boundary
      {0.0274, 6},      // inside the deepest layer, above its node
      {0.0275, 6},      // at the deepest node
      {1.0, 6},         // below the profile
  };
  for (const auto& c : cases) {
    const double d[] = {c.depth};
    const auto layers = SelectOutputLayers(g, d);
    ASSERT_EQ(layers.size(), 1u) << c.depth;
    EXPECT_EQ(layers[0], c.layer) << "depth " << c.depth;
  }
  // The depths 0.012, 0.001 and 0.014 fall in layers 3, 1 and 3. The result {1, 3} shows the
  // layers come back sorted and with the repeat removed.
  const double two_in_one[] = {0.012, 0.001, 0.014};
  EXPECT_EQ(SelectOutputLayers(g, two_in_one), (std::vector<int>{1, 3}));
}

// ---------------------------------------------------------------------------
// Reading from the keyword file.

std::string ProfileInput(const std::string& rows, const std::string& output = "None OutputDepths\n",
                         const std::string& columns = "ThiHor NumLay", const std::string& units = "(m)") {
  return "* sediment\ntable SedimentProfile\n" + columns + "\n" + units + "\n" + rows + "end_table\n" + output;
}

TEST(SedimentProfileInput, BuildsGridLogsAndOutputLine) {
  // The depths 0.001, 0.012, 0.013 and 0.03 fall in layers 1, 3, 3 and 6, which collapse to three
  // output layers.
  Input in(ProfileInput("0.01 2\n0.02 4\n",
                        "table OutputDepths (m)\n0.001\n0.012\n0.013\n0.03\nend_table\n"));
  Dimensions dims;
  const auto r = GetSedimentProfile(*in.kw, dims, "g12.5");
  EXPECT_EQ(dims.NumLay, 6);
  EXPECT_EQ(r.Grid.NumLay(), 6);
  ASSERT_EQ(r.Grid.NumOutDep(), 3);
  EXPECT_EQ(r.Grid.LayOutDep(1), 1);
  EXPECT_EQ(r.Grid.LayOutDep(2), 3);
  EXPECT_EQ(r.Grid.LayOutDep(3), 6);

  const std::string log = in.log.str();
  EXPECT_NE(log.find(std::string(80, '-') + "\nSediment Profile:\n"
                     "Node       ZBou          Z       DelZ     ThiLay  horiZon  output\n"
                     "            (m)        (m)        (m)        (m)\n"),
            std::string::npos)
      << log;
  // Each log row shows the layer, its lower boundary, its node, DelZ, its thickness, its horizon,
  // and whether it is an output layer; layer 2 holds no output depth.
  EXPECT_NE(log.find("   1    -0.0050    -0.0025    -0.0050     0.0050      1       Yes\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("   2    -0.0100    -0.0075    -0.0050     0.0050      1        No\n"), std::string::npos)
      << log;
  // The deepest layer has no node distance.
  EXPECT_NE(log.find("   6    -0.0300    -0.0275                0.0050      2       Yes\n"), std::string::npos)
      << log;

  // After the label come the positive node depths of the output layers (0.0025, 0.0125 and
  // 0.0275), each as a blank plus a field of the format's width. For g12.5 that is 13 characters,
  // e.g. "  0.25000E-02".
  const std::string expected_line = std::string("    0.000") + " " + std::string(29, ' ') + "Z" +
                                    "  0.25000E-02" + "  0.12500E-01" + "  0.27500E-01";
  EXPECT_EQ(r.OutputDepthsLine, expected_line);
}

TEST(SedimentProfileInput, NoOutputDepthsGivesOnlyTheLabel) {
  // One 0.01 m layer gives a node at -0.005. Without output depths, the line ends at the label Z.
  Input in(ProfileInput("0.01 1\n"));
  Dimensions dims;
  const auto r = GetSedimentProfile(*in.kw, dims, "g12.5");
  EXPECT_EQ(r.Grid.NumOutDep(), 0);
  EXPECT_EQ(r.OutputDepthsLine, "    0.000 " + std::string(29, ' ') + "Z");
  EXPECT_NE(in.log.str().find("   1    -0.0100    -0.0050                0.0100      1        No\n"),
            std::string::npos)
      << in.log.str();
}

TEST(SedimentProfileInput, AllLayersAreOutputLayers) {
  // "All" makes every layer an output layer. With f8.4 each node is written as a blank plus an
  // 8-wide field, e.g. "   0.0025".
  Input in(ProfileInput("0.01 2\n", "All OutputDepths\n"));
  Dimensions dims;
  const auto r = GetSedimentProfile(*in.kw, dims, "f8.4");
  EXPECT_EQ(r.Grid.NumOutDep(), 2);
  EXPECT_EQ(r.OutputDepthsLine, "    0.000 " + std::string(29, ' ') + "Z   0.0025   0.0075");
}

// Rows in free form: commas, a slash and a comment, items after the last
// one needed, and a horizon of 0 layers.
TEST(SedimentProfileInput, RowsInFreeFormAndEmptyHorizonsAreRead) {
  // A comma separates items, a slash ends the row, the trailing word "deeper" is ignored, and the
  // horizon of 0 layers is accepted as in FromHorizons.
  Input in(ProfileInput("0.01,2\n0.05 0 / no layers\n0.02 4 deeper\n"));
  Dimensions dims;
  const auto r = GetSedimentProfile(*in.kw, dims, "g12.5");
  EXPECT_EQ(dims.NumLay, 6);
  EXPECT_EQ(r.Grid.NumHor(), 3);
  EXPECT_NEAR(r.Grid.ZBou(6), -0.03, 1e-15);
}

struct ReadErrorCase {
  const char* name;
  std::string input;
  const char* routine;
  const char* message1;
  const char* message2;
};

class SedimentProfileReadErrors : public ::testing::TestWithParam<ReadErrorCase> {};

TEST_P(SedimentProfileReadErrors, Report) {
  const auto& c = GetParam();
  Input in(c.input);
  Dimensions dims;
  const auto e = ErrorOf([&] { GetSedimentProfile(*in.kw, dims, "g12.5"); });
  EXPECT_EQ(e.RoutineName, c.routine);
  EXPECT_EQ(e.Message1, c.message1);
  // The message's own text, then (for a row that cannot be read) the place.
  EXPECT_EQ(e.Message2.substr(0, std::string_view(c.message2).size()), c.message2) << e.Message2;
}

// A decimal comma in "0,05" is rejected even though a comma between items is accepted. For
// ProfileDeeperThan10m the horizons add up to 0.01 + 9.99 + 0.02 = 10.02 m, and the error is
// reported at row 3. For OutputDepthBelowTheProfile the bottom depth 0.01 is accepted, while
// 0.0100011 lies 1.1e-6 m below it and is rejected.
INSTANTIATE_TEST_SUITE_P(
    Tables, SedimentProfileReadErrors,
    ::testing::Values(
        ReadErrorCase{"NoRows", ProfileInput(""), "GetSedimentProfile",
                      "There should be at least one horizon in the SedimentProfile table", ""},
        ReadErrorCase{"NegativeThickness", ProfileInput("0.01 1\n-0.02 2\n"), "GetSedimentProfile",
                      "Horizon boundary depths must be ascending", "Last row read was: 2"},
        ReadErrorCase{"NotANumber", ProfileInput("0.01 1\n0.02 two\n"), "GetSedimentProfile",
                      "Error while reading table SedimentProfile",
                      "Last row read was: 2, Line 6 of file test.drq: 0.02 two"},
        ReadErrorCase{"FractionalLayerCount", ProfileInput("0.01 1.5\n"), "GetSedimentProfile",
                      "Error while reading table SedimentProfile", "Last row read was: 1"},
        ReadErrorCase{"DecimalComma", ProfileInput("0.01 1\n0,05 2\n"), "GetSedimentProfile",
                      "Error while reading table SedimentProfile",
                      "Last row read was: 2, Line 6 of file test.drq: 0,05 2"},
        ReadErrorCase{"WrongColumnName", ProfileInput("0.01 1\n", "None OutputDepths\n", "ThiHor NumLayers"),
                      "GetSedimentProfile", "2nd line in table SedimentProfile must be: ThiHor NumLay", ""},
        // Row errors come before header errors.
        ReadErrorCase{"RowBeforeHeader", ProfileInput("-0.01 1\n", "None OutputDepths\n", "ThiHor NumLayers"),
                      "GetSedimentProfile", "Horizon boundary depths must be ascending", "Last row read was: 1"},
        ReadErrorCase{"ThreeColumns", ProfileInput("0.01 1\n", "None OutputDepths\n", "ThiHor NumLay X"),
                      "GetSedimentProfile", "Number of columns in table SedimentProfile must be 2", ""},
        ReadErrorCase{"WrongUnit", ProfileInput("0.01 1\n", "None OutputDepths\n", "ThiHor NumLay", "(cm)"),
                      "GetSedimentProfile", "3rd line in table SedimentProfile must be:    (m)", ""},
        ReadErrorCase{"NegativeOutputDepth",
                      ProfileInput("0.01 1\n", "table OutputDepths (m)\n0.001\n-0.002\nend_table\n"),
                      "GetOutRows", "Depth in table OutputDepths must be > 0", "Last line read is line-number  2"},
        ReadErrorCase{"OutputDepthZero", ProfileInput("0.01 1\n", "table OutputDepths (m)\n0\nend_table\n"),
                      "GetOutRows", "Depth in table OutputDepths must be > 0",
                      "Last line read is line-number  1, Line 8 of file test.drq"},
        // The bottom of the profile (0.01 m) is the deepest depth.
        ReadErrorCase{"OutputDepthBelowTheProfile",
                      ProfileInput("0.01 1\n", "table OutputDepths (m)\n0.01\n0.0100011\nend_table\n"),
                      "GetOutRows", "Depth in table OutputDepths lies below the sediment profile",
                      "Last line read is line-number  2"},
        ReadErrorCase{"ProfileDeeperThan10m", ProfileInput("0.01 1\n9.99 1\n0.02 1\n"),
                      "GetSedimentProfile",
                      "The horizons of table SedimentProfile must not reach deeper than 10 m",
                      "Last row read was: 3"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fate
