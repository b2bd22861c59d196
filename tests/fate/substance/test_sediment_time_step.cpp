// The sediment's bound on the calculation step against the positivity
// condition it protects.
#include <gtest/gtest.h>

#include <cmath>

#include "fate/substance/sediment_time_step.h"
#include "sediment_column_fixture.h"
#include "substance_test_support.h"

namespace {

using sedtest::Column;

// The sediment bound of one compound after the initialisation solve.
double Bound(Column& col, int cmp = 1) {
  fate::SedimentStepCriterion crit;
  return crit.TimStpSedMax(col.sys, col.cmp, cmp, col.con.ConLiqSed_);
}

TEST(TimStpSedMax, WithoutProcessesTheBoundIsTheHour) {
  Column col(5, 0.01, 2, 1, 0.6, 1.0e6, 0.05, 0.0);
  col.Step(0.0);
  EXPECT_EQ(Bound(col), 3600.0);
}

// Diffusion across the surface (over half a layer) and across boundary 1:
// the bound is C1 / (Pb(0) theta Db(0) / (0.5 T^2 P) + Pb(1) theta Db(1) / (T^2 P)),
// and the step at the bound leaves the top layer's old-level diagonal at 0:
// just above it the run stops.
TEST(TimStpSedMax, DiffusionBoundIsWherePositivityEnds) {
  Column col(10, 0.001, 1, 1, 0.5, 1.0e6, 0.02, 2.0e-9);
  col.cofDif.assign(10, 0.0);
  col.cofDif[0] = 2.0e-9;  // layers below do not diffuse: Db(1) = 1e-9
  col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-5, 1.0, 1.0);
  col.Step(0.0);
  const double c1 = 0.5 + 1.0e6 * 0.02 * 1.0e-5, T = 0.001;
  const double expected = c1 / (0.5 * 2.0e-9 / (0.5 * T * T) + 0.5 * 1.0e-9 / (T * T));
  const double b = Bound(col);
  EXPECT_NEAR(b, expected, 1e-9 * expected);
  col.Water(1, 1, 1.0);
  col.Step(b * 0.999);
  const auto err = subtest::ErrorOf([&] { col.Step(b * 1.01); });
  EXPECT_EQ(err.Message1, "Positivity condition 5 (rdd >= 0)not fulfilled");
  EXPECT_EQ(err.Message2.substr(0, 13), "At layer:   1");
}

// With seepage, dispersion and transformation the bound is where the top
// layer's old-level diagonal reaches 0 in the next step: a step just below
// it passes, just above it the run stops. Table: seepage of the water body
// (upward when negative) and the edition.
struct SeepageCase {
  const char* name;
  double q;
  bool china;
};
class TimStpSedMaxSeepage : public ::testing::TestWithParam<SeepageCase> {};

TEST_P(TimStpSedMaxSeepage, BoundIsWhereTheTopLayerLosesAll) {
  const SeepageCase sc = GetParam();
  for (const int layers : {10, 1}) {
    Column col(layers, 0.001, 3, 1);
    col.Seepage(sc.q);
    col.sys.FlwWatSpg = sc.q;
    col.sys.China = sc.china;
    col.cmp.CofRatTraSed = std::log(2.0) / 86400.0;
    col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-5, 1.0, 0.8);
    col.Step(0.0);
    for (int i = 1; i <= layers; ++i) {
      // The start of the next step: the solver takes it as its old level.
      col.con.ConLiqSed_.Set(i, 2, 1, 0.5 / i);
      col.con.ConLiqSedOld_.Set(i, 2, 1, 0.5 / i);
    }
    const double b = Bound(col);
    ASSERT_LT(b, 3600.0);
    // Just below the bound the step passes, and the most limiting layer's
    // diagonal is all but 0 (its share left is 1 - step / bound).
    col.sys.DelTimDrqCalc = b * (1.0 - 1e-9);
    col.solver.CoefficientsSed(col.sys, col.cmp, 2, 1);
    EXPECT_NO_THROW(col.solver.SedMatrixElements(col.sys, 2, 1)) << layers;
    double smallest = 1e300;
    for (int i = 1; i <= layers; ++i)
      smallest = std::min(smallest, col.coef.rddSed.Get(i) / col.coef.RddSedSto.Get(i));
    EXPECT_GE(smallest, 0.0) << layers;
    EXPECT_NEAR(smallest, 1e-9, 1e-9) << layers;
    // Just above it the run stops.
    col.sys.DelTimDrqCalc = b * (1.0 + 1e-6);
    col.solver.CoefficientsSed(col.sys, col.cmp, 2, 1);
    const auto err = subtest::ErrorOf([&] { col.solver.SedMatrixElements(col.sys, 2, 1); });
    EXPECT_EQ(err.Message1, "Positivity condition 5 (rdd >= 0)not fulfilled") << layers;
    col.Step(b * 0.999);  // every layer of every segment passes
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TimStpSedMaxSeepage,
                         ::testing::Values(SeepageCase{"None", 0.0, false},
                                           SeepageCase{"Downward", 3.0e-7, false},
                                           SeepageCase{"Upward", -3.0e-7, false},
                                           SeepageCase{"UpwardChina", -3.0e-7, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Segments differ through the sorption at the top layer's concentration;
// the bound of the compound is that of the most limiting segment.
TEST(TimStpSedMax, SmallestOverSegmentsAndCompounds) {
  Column col(4, 0.001, 2, 2);
  col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-4, 1.0, 0.7);
  col.Step(0.0);
  col.con.ConLiqSed_.Set(1, 1, 1, 10.0);  // high concentration: less sorption capacity
  col.con.ConLiqSed_.Set(1, 2, 1, 1e-3);
  const double both = Bound(col, 1);
  col.con.ConLiqSed_.Set(1, 1, 1, 1e-3);
  const double low = Bound(col, 1);
  EXPECT_LT(both, low);
  // Compound 2 is at 0 in every segment: its bound is that of compound 1 at
  // 0 everywhere, and it does not follow compound 1's concentrations.
  const double second = Bound(col, 2);
  EXPECT_GT(second, both);
  col.con.ConLiqSed_.Set(1, 1, 1, 0.0);
  col.con.ConLiqSed_.Set(1, 2, 1, 0.0);
  EXPECT_DOUBLE_EQ(Bound(col, 1), second);
  EXPECT_GE(second, low);
}

// TimStpSedMin is a bound TimStpSedMax cannot fall below, whatever the
// concentrations (sorption only adds capacity), and 0 (none known) with
// seepage. One criterion serves step after step while the transformation
// rate and the diffusion change: it gives what a new one gives.
TEST(TimStpSedMin, LowerBoundOfTheColumnBound) {
  Column col(8, 0.002, 3, 1, 0.6, 1.0e6, 0.05, 1.0e-9);
  col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-4, 1.0, 0.8);
  col.Step(0.0);
  fate::SedimentStepCriterion kept;
  for (const double k : {0.0, 1.0e-6, 1.0e-4}) {
    for (const double dif : {1.0e-9, 5.0e-9}) {
      col.cofDif.assign(col.cofDif.size(), dif);
      col.cmp.CofRatTraSed = k;
      col.Bind();
      const double low = kept.TimStpSedMin(col.sys, col.cmp);
      EXPECT_EQ(low, fate::SedimentStepCriterion().TimStpSedMin(col.sys, col.cmp)) << k << " " << dif;
      EXPECT_GT(low, 0.0);
      for (const double c : {0.0, 1.0e-6, 1.0, 100.0}) {
        for (int s = 1; s <= 3; ++s)
          for (int i = 1; i <= 8; ++i) col.con.ConLiqSed_.Set(i, s, 1, c / i);
        EXPECT_LE(low, Bound(col)) << k << " " << dif << " " << c;
      }
    }
  }
  col.Seepage(1.0e-7);
  EXPECT_EQ(kept.TimStpSedMin(col.sys, col.cmp), 0.0);
}

}  // namespace
