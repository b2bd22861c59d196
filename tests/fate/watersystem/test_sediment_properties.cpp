// Sediment properties: porosity and relative diffusion coefficient from
// bulk density and organic matter, and the per-layer table readers in their
// two modes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fate/core/containers.h"
#include "fate/watersystem/sediment_grid.h"
#include "fate/watersystem/sediment_properties.h"
#include "test_sediment_support.h"

namespace fate {
namespace {

using sedtest::ErrorOf;
using sedtest::Input;

// The solids take 0.8e6 × 0.05 / 1.4e6 = 0.028571 plus 0.8e6 × 0.95 / 2.65e6 = 0.286792 of the
// volume, so the porosity is 1 − 0.315364 = 0.684636.
TEST(SedimentPropertyFormulas, PorosityFromParticleDensities) {
  // 800 kg.m-3 of dry sediment with 5 % organic matter: the solids take
  // 0.8e6*0.05/1.4e6 + 0.8e6*0.95/2.65e6 of the volume.
  EXPECT_NEAR(CalcThetaSat(0.8e6, 0.05), 0.684636, 5e-7);
  // The relative diffusion coefficient is 1 / (1 − ln θ²), as checked at the interpolation test.
  // With θ = 0.684636, ln θ² = −0.75774, which gives 1 / 1.75774 = 0.568914; with θ = 1 it gives
  // 1.
  EXPECT_NEAR(CalcCofDifRel(CalcThetaSat(0.8e6, 0.05)), 0.568914, 5e-7);
  // Pure mineral at its particle density leaves no pore space; pure organic
  // matter at its own does the same.
  EXPECT_NEAR(CalcThetaSat(2.65e6, 0.0), 0.0, 1e-15);
  EXPECT_NEAR(CalcThetaSat(1.4e6, 1.0), 0.0, 1e-15);
  // Diffusion in open water is not hindered.
  EXPECT_DOUBLE_EQ(CalcCofDifRel(1.0), 1.0);
}

// Three horizons of 1, 2 and 1 layers.
struct Fixture {
  // By default there are four layers with boundaries at −0.01, −0.02, −0.03 and −0.08, and nodes
  // at −0.005, −0.015, −0.025 and −0.055. Any non-empty profile gives a single 0.1 m horizon of
  // four 25 mm layers instead.
  explicit Fixture(const std::string& tables, const std::string& profile = "")
      : in(tables) {
    const std::vector<Horizon> h =
        profile.empty() ? std::vector<Horizon>{{0.01, 1}, {0.02, 2}, {0.05, 1}} : std::vector<Horizon>{{0.1, 4}};
    grid = SedimentGrid::FromHorizons(h);
    dims.NumLay = grid.NumLay();
  }
  Input in;
  SedimentGrid grid;
  Dimensions dims;
};

// The rows are out of order. As the expected values below show, the position 2.9 is matched to
// horizon 2.
const char* kHorizonTable =
    "table horizon SedimentProperties\n"
    "Hor Rho CntOm ThetaSat CofDifRel\n"
    "(kg.m-3) (kg.kg-1) (m3.m-3) (-)\n"
    "3 1200 0.02 0.5 0.4\n"
    "1 800 0.05 0.7 0.6\n"
    "2.9 1000 0.03 0.6 0.5\n"
    "end_table\n";

TEST(SedimentProperties, HorizonModeTakesEachLayersHorizonRow) {
  Fixture f(std::string("Input OptSedProperties\n") + kHorizonTable);
  SedimentProperties p(*f.in.kw, f.grid, f.dims);
  // Rho comes back 1000 times the kg.m-3 entered. Layers 2 and 3 share horizon 2 and so take its
  // row, e.g. 1000 becomes 1000e3.
  const double rho[] = {0.0, 800e3, 1000e3, 1000e3, 1200e3};
  const double theta[] = {0.0, 0.7, 0.6, 0.6, 0.5};
  for (int l = 1; l <= 4; ++l) {
    EXPECT_DOUBLE_EQ(p.Rho(l), rho[l]) << l;
    EXPECT_DOUBLE_EQ(p.ThetaSat(l), theta[l]) << l;
  }
  EXPECT_DOUBLE_EQ(p.CofDifRel(2), 0.5);
  // The "Input" mode is reported as 2.
  EXPECT_EQ(p.OptSedProperties(), 2);
  // The log shows the input unit, kg.m-3.
  EXPECT_NE(f.in.log.str().find("               Rho           (kg.m-3)"), std::string::npos) << f.in.log.str();
  EXPECT_NE(f.in.log.str().find("   800.00    "), std::string::npos) << f.in.log.str();
}

TEST(SedimentProperties, InterpolateModeAtTheNodes) {
  // In Calculate mode the table gives only Rho and CntOm, and ThetaSat and CofDifRel are derived
  // from them at each node.
  Fixture f(
      "Calculate OptSedProperties\n"
      "table interpolate SedimentProperties\n"
      "Z Rho CntOm\n"
      "(kg.m-3) (kg.kg-1)\n"
      "0.0 1000 0.05\n"
      "0.1 1500 0.05\n"
      "end_table\n",
      "deep");
  // Four layers of 25 mm: nodes at 0.0125, 0.0375, 0.0625, 0.0875 m.
  SedimentProperties p(*f.in.kw, f.grid, f.dims);
  // Rho is interpolated linearly in depth: 1000 + 500 × 0.0125 / 0.1 = 1062.5 at the first node,
  // and 1000 + 500 × 0.875 = 1437.5 at the last.
  EXPECT_NEAR(p.Rho(1), 1062.5e3, 1e-6);
  EXPECT_NEAR(p.Rho(4), 1437.5e3, 1e-6);
  for (int l = 1; l <= 4; ++l) {
    EXPECT_NEAR(p.ThetaSat(l), CalcThetaSat(p.Rho(l), 0.05), 1e-15);
    EXPECT_NEAR(p.CofDifRel(l), 1.0 / (1.0 - std::log(p.ThetaSat(l) * p.ThetaSat(l))), 1e-15);
  }
  const std::string log = f.in.log.str();
  EXPECT_NE(log.find("          ThetaSat           (m3.m-3)"), std::string::npos) << log;
  EXPECT_NE(log.find("(calculated)"), std::string::npos);
}

// This table has no OptSedProperties line and no CntOm column, and its last row is at 0.01 m,
// above three of the four nodes.
TEST(SedimentProperties, InterpolationClampsBelowTheLastRow) {
  Fixture f(
      "table interpolate SedimentProperties\n"
      "Z Rho\n"
      "(kg.m-3)\n"
      "0.0 1000\n"
      "0.01 1500\n"
      "end_table\n");
  SedimentProperties p(*f.in.kw, f.grid, f.dims);
  // The value halfway between the rows is 1000 + 500 × 0.5 = 1250. Below the last row the value
  // stays at that row's 1500 instead of extrapolating.
  EXPECT_NEAR(p.Rho(1), 1250e3, 1e-6);  // node at 0.005 m
  EXPECT_DOUBLE_EQ(p.Rho(4), 1500e3);   // node at 0.055 m
}

// Horizon 2 gives solid fractions of 2e6 × 0.9 / 1.4e6 = 1.286 plus 2e6 × 0.1 / 2.65e6 = 0.075.
// That makes the porosity about −0.36, and only horizon 2's layer 2 is affected.
TEST(SedimentProperties, CalculatedPorosityOutsideZeroToOneNamesTheHorizon) {
  // Dense organic sediment: 2000 kg.m-3 with 90 % organic matter packs more
  // solid volume than there is.
  Fixture f(
      "Calculate OptSedProperties\n"
      "table horizon SedimentProperties\n"
      "Hor Rho CntOm\n"
      "(kg.m-3) (kg.kg-1)\n"
      "1 800 0.05\n"
      "2 2000 0.9\n"
      "3 800 0.05\n"
      "end_table\n");
  SedimentProperties p(*f.in.kw, f.grid, f.dims);
  // Asking for layer 1 already raises layer 2's error, and constructing p raised none. So the
  // porosity of every layer is checked together when a property is first asked for.
  const auto e = ErrorOf([&] { p.ThetaSat(1); });
  EXPECT_EQ(e.RoutineName, "ThetaSat");
  EXPECT_EQ(e.Message1, "Calculated porosity of layer 2 (horizon 2) is outside 0 to 1");
  EXPECT_EQ(e.Message3, "Check Rho and CntOm in table SedimentProperties");
}

// A null message2 leaves Message2 unchecked, because the range checkers' second line is not
// pinned.
struct TableErrorCase {
  const char* name;
  std::string table;
  const char* routine;
  const char* message1;
  const char* message2;
  const char* message3;
};

class SedimentPropertyErrors : public ::testing::TestWithParam<TableErrorCase> {};

TEST_P(SedimentPropertyErrors, Report) {
  const auto& c = GetParam();
  Fixture f("Input OptSedProperties\n" + c.table);
  SedimentProperties p(*f.in.kw, f.grid, f.dims);
  // Errors in the table surface at the first property access, here CntOm(1), and not when p is
  // constructed.
  const auto e = ErrorOf([&] { p.CntOm(1); });
  EXPECT_EQ(e.RoutineName, c.routine);
  EXPECT_EQ(e.Message1, c.message1);
  if (c.message2 != nullptr) {
    EXPECT_EQ(e.Message2, c.message2);
  }
  EXPECT_EQ(e.Message3, c.message3);
}

// RowCountNotHorizons has 2 rows for 3 horizons. MissingHorizon has the right count of rows (1, 1
// and 3) but lacks horizon 2. IllegalMode shows that the mode word must be written in lower case.
INSTANTIATE_TEST_SUITE_P(
    Tables, SedimentPropertyErrors,
    ::testing::Values(
        TableErrorCase{"RowCountNotHorizons",
                       "table horizon SedimentProperties\nHor Rho CntOm\n(kg.m-3) (kg.kg-1)\n1 800 0.05\n2 800 0.05\n"
                       "end_table\n",
                       "RdSedimentProperties",
                       "Number of rows in table SedimentProperties does not correspond with number of horizons",
                       "(Line 2 of file test.drq)", ""},
        TableErrorCase{"MissingHorizon",
                       "table horizon SedimentProperties\nHor Rho CntOm\n(kg.m-3) (kg.kg-1)\n1 800 0.05\n1 800 0.05\n"
                       "3 800 0.05\nend_table\n",
                       "RdSedimentProperties", "Cannot find horizon  2 (Table SedimentProperties) in Sediment profile",
                       "(Line 2 of file test.drq)", ""},
        TableErrorCase{"IllegalMode",
                       "table Horizon SedimentProperties\nHor Rho CntOm\n(kg.m-3) (kg.kg-1)\n1 800 0.05\nend_table\n",
                       "RdSedimentProperties", "Illegal mode for table SedimentProperties",
                       "Mode must be interpolate or horizon", "(Line 2 of file test.drq)"},
        TableErrorCase{"ColumnName",
                       "table horizon SedimentProperties\nHor Rho OM CntOm\n(kg.m-3) (kg.kg-1)\n1 800 0.05\nend_table\n",
                       "RdSedimentProperties", "Check column names in table SedimentProperties",
                       "Column name is CntOm", "Name found is OM (Line 3 of file test.drq)"},
        TableErrorCase{"Unit",
                       "table horizon SedimentProperties\nHor Rho CntOm\n(kg.m-3) (%)\n1 800 0.05\nend_table\n",
                       "RdSedimentProperties", "Check dimension names in table SedimentProperties",
                       "Column CntOm: unit (%) found, (kg.kg-1) expected", "in Line 4 of file test.drq"},
        TableErrorCase{"ShortRow",
                       "table horizon SedimentProperties\nHor Rho CntOm\n(kg.m-3) (kg.kg-1)\n1 800\nend_table\n",
                       "RdSedimentProperties", "Number of columns should be at least  3 in table SedimentProperties",
                       "Line 5 of file test.drq: 1 800", ""},
        TableErrorCase{"ValueAboveRange",
                       "table horizon SedimentProperties\nHor Rho CntOm\n(kg.m-3) (kg.kg-1)\n1 800 1.5\nend_table\n",
                       "CheckForMaximum", "FATAL: value > maximum", nullptr,
                       "Variable name is: SedimentProperties (Line 5 of file test.drq)"},
        TableErrorCase{"NegativeDepth",
                       "table interpolate SedimentProperties\nZ Rho CntOm\n(kg.m-3) (kg.kg-1)\n-0.1 800 0.05\n"
                       "end_table\n",
                       "CheckForMinimum", "FATAL: value < minimum", nullptr,
                       "Variable name is: SedimentProperties (Line 5 of file test.drq)"},
        TableErrorCase{"NoRowsToInterpolate",
                       "table interpolate SedimentProperties\nZ Rho CntOm\n(kg.m-3) (kg.kg-1)\nend_table\n",
                       "RdSedimentProperties", "Table SedimentProperties has no rows",
                       "Give at least one row of depth and values", "(Line 2 of file test.drq)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The negative position of a horizon-mode row is a horizon number, not a
// depth, and is not range-checked (it simply matches no horizon).
TEST(SedimentProperties, HorizonModeDoesNotCheckPositionAsDepth) {
  // The rows 1, 2 and −3 match horizons 1 and 2 only, so horizon 3 is the one reported missing.
  Fixture f(
      "table horizon SedimentProperties\nHor Rho\n(kg.m-3)\n1 800\n2 900\n-3 1000\nend_table\n");
  SedimentProperties p(*f.in.kw, f.grid, f.dims);
  const auto e = ErrorOf([&] { p.Rho(1); });
  EXPECT_EQ(e.Message1, "Cannot find horizon  3 (Table SedimentProperties) in Sediment profile");
}

TEST(SedimentProperty, SingleColumnTable) {
  // A single-column table carries its unit on the header line, and each row gives a position and a
  // value; the rows may come in any order.
  Fixture f(
      "table horizon CntSysSedIni (mg.kg-1)\n1 0.5\n3 0.8\n2 0.6\nend_table\n"
      "table interpolate DispersionLength (m)\nend_table\n");
  LayVal ini(f.dims), len(f.dims);
  RdSedimentProperty(*f.in.kw, f.grid, ini, "CntSysSedIni", "(mg.kg-1)", {.XMin = {}, .XMax = {}, .VMin = 0.0, .VMax = {}});
  // Layers 2 and 3 both belong to horizon 2, so both take 0.6.
  const double expect[] = {0.0, 0.5, 0.6, 0.6, 0.8};
  for (int l = 1; l <= 4; ++l) EXPECT_DOUBLE_EQ(ini.Get(l), expect[l]);
  // A table without rows gives 0 in every layer.
  RdSedimentProperty(*f.in.kw, f.grid, len, "DispersionLength", "(m)", {});
  for (int l = 1; l <= 4; ++l) EXPECT_EQ(len.Get(l), 0.0);
}

// Rows are read in free form: items separated by blanks or commas, a slash
// ends the row, items after the last one needed are ignored.
TEST(SedimentProperty, RowsAreReadInFreeForm) {
  // The three variants use blanks and extra items, commas, and slashes or trailing text; all three
  // must give the same per-layer values.
  for (const char* rows : {"1 0.5 7\n2 0.6 note\n3 0.8\n", "1,0.5\n2, 0.6\n3 , 0.8,\n",
                           "1 0.5 / top\n2 0.6/\n3 0.8 ! deepest\n"}) {
    SCOPED_TRACE(rows);
    Fixture f(std::string("table horizon CntSysSedIni (mg.kg-1)\n") + rows + "end_table\n");
    LayVal ini(f.dims);
    RdSedimentProperty(*f.in.kw, f.grid, ini, "CntSysSedIni", "(mg.kg-1)", {});
    const double expect[] = {0.0, 0.5, 0.6, 0.6, 0.8};
    for (int l = 1; l <= 4; ++l) EXPECT_DOUBLE_EQ(ini.Get(l), expect[l]);
  }
}

TEST(SedimentProperty, ShortRowsAndDecimalCommasAreErrors) {
  const struct {
    const char* rows;
    const char* message1;
    const char* message3;
  } cases[] = {
      {"1 0.5\n2\n3 0.8\n", "Number of columns should be  2 in table CntSysSedIni", ""},
      {"1 0.5\n2 0,6\n3 0.8\n", "Error while reading table CntSysSedIni",
       "Expected two numbers: the position and the value; a decimal comma is found: write numbers "
       "with a decimal point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    Fixture f(std::string("table horizon CntSysSedIni (mg.kg-1)\n") + c.rows + "end_table\n");
    LayVal ini(f.dims);
    const auto e = ErrorOf([&] { RdSedimentProperty(*f.in.kw, f.grid, ini, "CntSysSedIni", "(mg.kg-1)", {}); });
    EXPECT_EQ(e.RoutineName, "RdSedimentProperty");
    EXPECT_EQ(e.Message1, c.message1);
    // The place: the line of the file and the row as read.
    EXPECT_NE(e.Message2.find("Line 3 of file test.drq: 2"), std::string::npos) << e.Message2;
    EXPECT_EQ(e.Message3, c.message3);
  }
}

TEST(SedimentProperty, MultiColumnReaderServesOtherTables) {
  Fixture f(
      "table interpolate DispersionLength\nZ LenDisSedLiq\n(m)\n0.0 0.02\n0.08 0.06\nend_table\n");
  LayVal len(f.dims);
  // Values are interpolated linearly between the rows: 0.02 + 0.04 × 0.005 / 0.08 = 0.0225 at the
  // first node, and 0.02 + 0.04 × 0.055 / 0.08 = 0.0475 at the deepest node.
  RdSedimentProperties(*f.in.kw, f.grid, len, "DispersionLength", "LenDisSedLiq", "(m)", 1,
                       {.XMin = 0.0, .XMax = {}, .VMin = 0.01, .VMax = 1.0});
  EXPECT_NEAR(len.Get(1), 0.0225, 1e-15);  // node at 0.005 m
  EXPECT_NEAR(len.Get(4), 0.0475, 1e-15);  // node at 0.055 m
}

}  // namespace
}  // namespace fate
