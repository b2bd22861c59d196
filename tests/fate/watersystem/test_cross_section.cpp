// Trapezoidal cross-sections, the per-step hydrology of the substance loop
// (Old, New and time-weighted copies, spreading of a record interval), the
// space weights, the lateral-flux interpolation and the interval means of
// the printers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fate/core/containers.h"
#include "fate/watersystem/cross_section.h"
#include "fate/watersystem/hydrology_state.h"
#include "test_sediment_support.h"

namespace fate {
namespace {

struct TrapezoidCase {
  const char* name;
  double b, s, h;
};

class Trapezoid : public ::testing::TestWithParam<TrapezoidCase> {};

// Against the geometry of a trapezoid with bottom b, top b + 2sh and height h.
TEST_P(Trapezoid, AreaWidthAndPerimeter) {
  const auto& c = GetParam();
  const double top = c.b + 2.0 * c.s * c.h;
  EXPECT_NEAR(AreaCrsOfDepth(c.b, c.s, c.h), 0.5 * (c.b + top) * c.h, 1e-12);
  EXPECT_NEAR(WidWatSurOfDepth(c.b, c.s, c.h), top, 1e-12);
  const double side = std::hypot(c.h, c.s * c.h);
  EXPECT_NEAR(PerWetOfDepth(c.b, c.s, c.h), c.b + 2.0 * side, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Trapezoid,
                         ::testing::Values(TrapezoidCase{"Rectangle", 1.0, 0.0, 0.3},
                                           TrapezoidCase{"FocusDitch", 1.0, 1.0, 0.3},
                                           TrapezoidCase{"Steep", 0.4, 0.25, 0.8},
                                           TrapezoidCase{"VShape", 0.0, 2.0, 0.5},
                                           TrapezoidCase{"Dry", 1.2, 1.5, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HydFixture {
  explicit HydFixture(int num_seg) : hyd(dims) {
    dims.NumSeg = num_seg;
    hyd.SetChannelShape(1.0, 1.0);
  }
  Dimensions dims;
  HydrologyState hyd;
};

TEST(HydrologyState, GeometryOfEverySegment) {
  HydFixture f(3);
  const double dep[] = {0.0, 0.2, 0.3, 0.5};
  for (int i = 1; i <= 3; ++i) f.hyd.DepWat.Set(i, dep[i]);
  f.hyd.CalcAreaCrs();
  f.hyd.CalcAreaCrsBou();
  f.hyd.CalcWidWatSur();
  f.hyd.CalcPerWet();
  EXPECT_EQ(f.hyd.AreaCrs.Get(0), 0.0);  // the upstream boundary has no depth of its own
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(f.hyd.AreaCrs.Get(i), dep[i] + dep[i] * dep[i], 1e-15);
    EXPECT_NEAR(f.hyd.WidWatSur.Get(i), 1.0 + 2.0 * dep[i], 1e-15);
  }
  EXPECT_NEAR(f.hyd.AreaCrsBou.Get(1), AreaCrsOfDepth(1.0, 1.0, 0.25), 1e-15);
  EXPECT_NEAR(f.hyd.AreaCrsBou.Get(2), AreaCrsOfDepth(1.0, 1.0, 0.4), 1e-15);
  EXPECT_EQ(f.hyd.AreaCrsBou.Get(3), 0.0);
  // The wetted perimeter is that of the last segment.
  EXPECT_NEAR(f.hyd.PerWet(), 1.0 + 2.0 * 0.5 * std::sqrt(2.0), 1e-15);
}

// The cross-sections in one pass are those of the three Calc functions, also
// without the boundaries (which then stay as they were).
TEST(HydrologyState, CrossSectionsInOnePassAsEachCalc) {
  for (const bool boundaries : {true, false}) {
    HydFixture one(4), each(4);
    const double dep[] = {0.05, 0.2, 0.3, 0.0, 0.7};
    for (HydFixture* f : {&one, &each}) {
      for (int i = 0; i <= 4; ++i) f->hyd.DepWat.Set(i, dep[i]);
      f->hyd.AreaCrsBou.Set(2, 9.0);
    }
    one.hyd.CalcCrossSections(boundaries);
    each.hyd.CalcAreaCrs();
    if (boundaries) each.hyd.CalcAreaCrsBou();
    each.hyd.CalcWidWatSur();
    for (int i = 0; i <= 4; ++i) {
      EXPECT_EQ(one.hyd.AreaCrs.Get(i), each.hyd.AreaCrs.Get(i)) << i;
      EXPECT_EQ(one.hyd.AreaCrsBou.Get(i), each.hyd.AreaCrsBou.Get(i)) << i;
      EXPECT_EQ(one.hyd.WidWatSur.Get(i), each.hyd.WidWatSur.Get(i)) << i;
    }
    EXPECT_NEAR(one.hyd.AreaCrsBou.Get(2), boundaries ? 0.1725 : 9.0, 1e-15);  // depth 0.15, or as it was
  }
}

// A record interval spread over n calculation steps: after n steps depth and
// discharge are the new record's, and at every step the time-weighted values
// (weight 1 on the old level) are those at the start of the step.
TEST(HydrologyState, SubStepsReachTheNewRecord) {
  for (const int n : {1, 3, 7, 144}) {
    HydFixture f(4);
    for (int i = 0; i <= 4; ++i) {
      f.hyd.QBouOld.Set(i, 0.01 * (i + 1));
      f.hyd.QBouNew.Set(i, 0.05 - 0.003 * i);
      f.hyd.QBou.Set(i, f.hyd.QBouOld.Get(i));
    }
    for (int i = 1; i <= 4; ++i) {
      f.hyd.DepWatOld.Set(i, 0.2 + 0.01 * i);
      f.hyd.DepWatNew.Set(i, 0.35 - 0.02 * i);
      f.hyd.DepWat.Set(i, f.hyd.DepWatOld.Get(i));
    }
    f.hyd.CalcDelDepWat(n, OptFloWatVariable);
    f.hyd.CalcDelQBou(n, OptFloWatVariable);
    for (int k = 1; k <= n; ++k) {
      std::vector<double> dep_start(5), q_start(5);
      for (int i = 0; i <= 4; ++i) dep_start[static_cast<std::size_t>(i)] = f.hyd.DepWat.Get(i);
      for (int i = 0; i <= 4; ++i) q_start[static_cast<std::size_t>(i)] = f.hyd.QBou.Get(i);
      f.hyd.UpdateHydrology();
      for (int i = 1; i <= 4; ++i) {
        const double h0 = dep_start[static_cast<std::size_t>(i)];
        EXPECT_DOUBLE_EQ(f.hyd.DepWatOld.Get(i), h0);
        EXPECT_DOUBLE_EQ(f.hyd.AreaCrsWgt.Get(i), AreaCrsOfDepth(1.0, 1.0, h0));
        EXPECT_DOUBLE_EQ(f.hyd.WidWatSurWgt.Get(i), WidWatSurOfDepth(1.0, 1.0, h0));
        EXPECT_DOUBLE_EQ(f.hyd.VelWatFlw.Get(i), f.hyd.QBou.Get(i) / f.hyd.AreaCrs.Get(i));
      }
      for (int i = 0; i <= 4; ++i) EXPECT_DOUBLE_EQ(f.hyd.QBouWgt.Get(i), q_start[static_cast<std::size_t>(i)]);
      EXPECT_DOUBLE_EQ(f.hyd.AreaCrsBouWgt.Get(2), f.hyd.AreaCrsBouOld.Get(2));
    }
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(f.hyd.DepWat.Get(i), f.hyd.DepWatNew.Get(i), 1e-12) << n;
    for (int i = 0; i <= 4; ++i) EXPECT_NEAR(f.hyd.QBou.Get(i), f.hyd.QBouNew.Get(i), 1e-12) << n;
    for (int i = 1; i <= 4; ++i) {
      EXPECT_NEAR(f.hyd.AreaCrs.Get(i), AreaCrsOfDepth(1.0, 1.0, f.hyd.DepWatNew.Get(i)), 1e-12);
    }
  }
}

TEST(HydrologyState, ConstantFlowKeepsDepthAndDischarge) {
  HydFixture f(2);
  f.hyd.DepWatOld.Set(1, 0.1);
  f.hyd.DepWatNew.Set(1, 0.9);  // ignored with Constant flow
  f.hyd.DepWat.Set(1, 0.3);
  f.hyd.DepWat.Set(2, 0.3);
  f.hyd.QBou.Set(2, 0.02);
  f.hyd.QBouNew.Set(2, 0.5);
  f.hyd.CalcDelDepWat(10, OptFloWatConstant);
  f.hyd.CalcDelQBou(10, OptFloWatConstant);
  for (int k = 0; k < 10; ++k) f.hyd.UpdateHydrology();
  EXPECT_EQ(f.hyd.DepWat.Get(1), 0.3);
  EXPECT_EQ(f.hyd.QBou.Get(2), 0.02);
  // The old-level and weighted copies are refreshed all the same.
  EXPECT_EQ(f.hyd.DepWatOld.Get(1), 0.3);
  EXPECT_EQ(f.hyd.QBouWgt.Get(2), 0.02);
  EXPECT_NEAR(f.hyd.AreaCrsOld.Get(1), 0.39, 1e-15);
}

// Steady water is stepped over without recomputing, but every change the
// step did not make itself brings the whole geometry back: a depth or a
// discharge set anew, the update of a record, a cross-section computed for
// another depth, an increment.
TEST(HydrologyState, SteadyStepsFollowEveryChange) {
  HydFixture f(3);
  const auto expectGeometryOf = [&](const char* what) {
    for (int i = 1; i <= 3; ++i) {
      const double h = f.hyd.DepWat.Get(i);
      EXPECT_EQ(f.hyd.DepWatOld.Get(i), h) << what << i;
      EXPECT_EQ(f.hyd.AreaCrs.Get(i), AreaCrsOfDepth(1.0, 1.0, h)) << what << i;
      EXPECT_EQ(f.hyd.AreaCrsOld.Get(i), AreaCrsOfDepth(1.0, 1.0, h)) << what << i;
      EXPECT_EQ(f.hyd.WidWatSurWgt.Get(i), WidWatSurOfDepth(1.0, 1.0, h)) << what << i;
      EXPECT_EQ(f.hyd.VelWatFlw.Get(i), f.hyd.QBou.Get(i) / AreaCrsOfDepth(1.0, 1.0, h)) << what << i;
    }
    EXPECT_EQ(f.hyd.AreaCrsBou.Get(1),
              AreaCrsOfDepth(1.0, 1.0, 0.5 * (f.hyd.DepWat.Get(1) + f.hyd.DepWat.Get(2)))) << what;
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(f.hyd.QBouWgt.Get(i), f.hyd.QBou.Get(i)) << what << i;
  };
  for (int i = 1; i <= 3; ++i) f.hyd.DepWat.Set(i, 0.1 * i);
  for (int i = 0; i <= 3; ++i) f.hyd.QBou.Set(i, 0.01);
  f.hyd.CalcDelDepWat(6, OptFloWatConstant);
  f.hyd.CalcDelQBou(6, OptFloWatConstant);
  for (int k = 0; k < 3; ++k) f.hyd.UpdateHydrology();
  expectGeometryOf("steady ");

  f.hyd.DepWat.Set(2, 0.25);
  f.hyd.UpdateHydrology();
  f.hyd.UpdateHydrology();
  expectGeometryOf("depth set ");

  f.hyd.QBou.Set(3, 0.02);
  f.hyd.UpdateHydrology();
  expectGeometryOf("discharge set ");

  // The cross-sections of the same depths leave the water steady.
  f.hyd.CalcCrossSections(true);
  f.hyd.UpdateHydrology();
  expectGeometryOf("same cross-sections ");

  // The update of a record: the old-level copies, then the new cross-section.
  f.hyd.CalcCrossSections(false);
  f.hyd.DepWatOld.Set(1, 0.7);
  f.hyd.CalcAreaCrsNew();
  f.hyd.UpdateHydrology();
  expectGeometryOf("record's update ");

  // A cross-section of another depth, the depth then set back as it was.
  f.hyd.DepWat.Set(3, 0.9);
  f.hyd.CalcCrossSections(true);
  f.hyd.DepWat.Set(3, 0.3);
  f.hyd.UpdateHydrology();
  expectGeometryOf("cross-section of another depth ");

  // An increment moves the depth, then the water stays again.
  f.hyd.DelDepWat.Set(1, 0.05);
  f.hyd.UpdateHydrology();
  EXPECT_NEAR(f.hyd.DepWat.Get(1), 0.15, 1e-15);
  EXPECT_EQ(f.hyd.AreaCrs.Get(1), AreaCrsOfDepth(1.0, 1.0, f.hyd.DepWat.Get(1)));
  f.hyd.DelDepWat.Set(1, 0.0);
  f.hyd.UpdateHydrology();
  f.hyd.UpdateHydrology();
  expectGeometryOf("after an increment ");
}

TEST(HydrologyState, DrySegmentHasNoVelocity) {
  HydFixture f(2);
  f.hyd.DepWat.Set(2, 0.2);
  f.hyd.QBou.Set(2, 0.01);
  f.hyd.UpdateHydrology();
  EXPECT_EQ(f.hyd.VelWatFlw.Get(1), 0.0);
  EXPECT_NEAR(f.hyd.VelWatFlw.Get(2), 0.01 / 0.24, 1e-15);
}

// A container allocated for more segments than the others (before the water
// body was known) has the geometry of its further segments refreshed too,
// from the depths they hold; only the segments of every container move.
TEST(HydrologyState, LongerContainersKeepTheirGeometry) {
  HydFixture f(3);
  for (SegVal* c : {&f.hyd.DepWat, &f.hyd.DepWatOld, &f.hyd.AreaCrs, &f.hyd.AreaCrsOld,
                    &f.hyd.AreaCrsBou, &f.hyd.AreaCrsBouOld, &f.hyd.WidWatSur, &f.hyd.WidWatSurOld})
    c->Alloc();
  const double dep[] = {0.0, 0.2, 0.3, 0.5};
  for (int i = 1; i <= 3; ++i) {
    f.hyd.DepWat.Set(i, dep[i]);
    f.hyd.DepWatOld.Set(i, 0.1);
  }
  f.dims.NumSeg = 2;  // the other containers get two segments
  f.hyd.UpdateHydrology();
  EXPECT_EQ(f.hyd.DepWatOld.Get(2), 0.3);
  EXPECT_EQ(f.hyd.DepWatOld.Get(3), 0.1);
  // Cross-section h + h^2 and surface width 1 + 2h of the unit trapezoid.
  EXPECT_NEAR(f.hyd.AreaCrs.Get(3), 0.75, 1e-15);
  EXPECT_NEAR(f.hyd.AreaCrsOld.Get(3), 0.11, 1e-15);
  EXPECT_NEAR(f.hyd.WidWatSur.Get(3), 2.0, 1e-15);
  EXPECT_NEAR(f.hyd.WidWatSurOld.Get(3), 1.2, 1e-15);
  EXPECT_NEAR(f.hyd.AreaCrsBou.Get(1), 0.3125, 1e-15);  // depth 0.25
  EXPECT_NEAR(f.hyd.AreaCrsBou.Get(2), 0.56, 1e-15);    // depth 0.4
  EXPECT_NEAR(f.hyd.AreaCrsBouOld.Get(2), 0.24, 1e-15);  // depth 0.2
}

TEST(HydrologyState, SpaceWeights) {
  {
    HydFixture f(1);
    const double len[] = {0.0, 100.0}, x[] = {0.0, 50.0};
    f.hyd.CalcFacWgtBou(len, x);
    EXPECT_EQ(f.hyd.FacWgtBou(1), 1.0);
    EXPECT_EQ(f.hyd.FacWgtBou(0), 1.0);
  }
  {
    // Equal segments: every boundary lies half-way between the centres.
    HydFixture f(4);
    const double len[] = {0.0, 10.0, 10.0, 10.0, 10.0}, x[] = {0.0, 5.0, 15.0, 25.0, 35.0};
    f.hyd.CalcFacWgtBou(len, x);
    for (int i = 0; i <= 4; ++i) EXPECT_DOUBLE_EQ(f.hyd.FacWgtBou(i), 0.5) << i;
  }
  {
    // Unequal segments: the relative distance of the boundary from centre i.
    std::vector<double> w(4);
    const double len[] = {0.0, 10.0, 30.0, 20.0}, x[] = {0.0, 5.0, 25.0, 50.0};
    CalcFacWgtBouRange(0.5, len, x, w, 3);
    EXPECT_DOUBLE_EQ(w[1], 5.0 / 20.0);
    EXPECT_DOUBLE_EQ(w[2], 15.0 / 25.0);
    EXPECT_DOUBLE_EQ(w[3], w[2]);
    // A weight above 0.5 shifts towards the downstream segment.
    CalcFacWgtBouRange(1.0, len, x, w, 3);
    EXPECT_DOUBLE_EQ(w[1], (5.0 + 0.5 * 30.0) / 20.0);
  }
}

TEST(LateralFluxes, MacroDrainageRisesLinearlyOverTheSubSteps) {
  Dimensions dims;
  dims.NumSeg = 2;
  LateralFluxes lat(dims);
  for (int i = 1; i <= 2; ++i) {
    lat.VvrLiqDraPrv.Set(i, 0.0);
    lat.VvrLiqDra.Set(i, 3.6e-6);
  }
  lat.CalcDelVvrLiq(4, OptLoaMACRO);
  const double expect[] = {0.9e-6, 1.8e-6, 2.7e-6, 3.6e-6};
  for (int k = 1; k <= 4; ++k) {
    lat.UpdateVvrLiq(k, OptLoaMACRO);
    for (int i = 1; i <= 2; ++i) {
      EXPECT_NEAR(lat.VvrLiqDra.Get(i), expect[k - 1], 1e-18) << k;
      EXPECT_EQ(lat.VvrLiqDraRec.Get(i), 3.6e-6);
    }
  }
}

TEST(LateralFluxes, PrzmRunoffSingleStepAndOtherSources) {
  Dimensions dims;
  dims.NumSeg = 1;
  LateralFluxes lat(dims);
  lat.VvrLiqRnfPrv.Set(1, 1e-6);
  lat.VvrLiqRnf.Set(1, 5e-6);
  lat.CalcDelVvrLiq(1, OptLoaPRZM);
  lat.UpdateVvrLiq(1, OptLoaPRZM);
  EXPECT_DOUBLE_EQ(lat.VvrLiqRnf.Get(1), 5e-6);
  for (const int source : {OptLoaDriftOnly, OptLoaGRULF, OptLoaKIV}) {
    lat.VvrLiqDra.Set(1, 2e-6);
    lat.CalcDelVvrLiq(3, source);
    lat.UpdateVvrLiq(1, source);
    EXPECT_EQ(lat.VvrLiqDra.Get(1), 2e-6);
    EXPECT_EQ(lat.VvrLiqRnf.Get(1), 5e-6);
  }
}

TEST(IntervalMean, FirstRowInstantaneousThenMeans) {
  IntervalMean mean;
  std::vector<double> out(2);
  // Discharge: integral in m3, times in days, mean in m3.s-1.
  const std::vector<double> q{0.2, 0.4};
  mean.Next(q, std::vector<double>{0.0, 0.0}, 10.0, 1.0, 1.0 / 86400.0, out);
  EXPECT_EQ(out, q);
  mean.Next(q, std::vector<double>{0.3 * 86400.0 * 2.0, 0.1 * 86400.0 * 2.0}, 12.0, 1.0, 1.0 / 86400.0, out);
  EXPECT_NEAR(out[0], 0.3, 1e-12);
  EXPECT_NEAR(out[1], 0.1, 1e-12);
  // An interval of no length repeats the current values.
  mean.Next(q, std::vector<double>{9.0, 9.0}, 12.0, 1.0, 1.0 / 86400.0, out);
  EXPECT_EQ(out, q);
}

TEST(WaterLayerCoefficients, AllocatedForTheSegments) {
  Dimensions dims;
  dims.NumSeg = 5;
  WaterLayerCoefficients c(dims);
  c.Alloc();
  EXPECT_EQ(c.ldd.Values().size(), 6u);
  EXPECT_EQ(c.RhsFor.Values().size(), 6u);
  EXPECT_EQ(c.RhsUps.Get(3), 0.0);
}

TEST(HydrologyInputs, OptionsAndUpstreamFactors) {
  sedtest::Input in(
      "Variable OptFloWat\nWaterCourse OptWaterSystemType\nKIV OptLoa\nNo OptUpsInp\n"
      "0.5 RatAreaUpsApp (-)\n1.0 FraMetForDrfUps (-)\n0.0 FraMetForDraRnfUps (-)\n"
      "1.5 XCrpWatSysTop (m)\n");
  HydrologyInputs hi(*in.kw);
  EXPECT_EQ(hi.OptFloWat(), OptFloWatVariable);
  EXPECT_EQ(hi.OptWaterSystemType(), OptWaterSystemTypeWaterCourse);
  EXPECT_EQ(hi.OptLoa(), OptLoaKIV);
  EXPECT_EQ(hi.OptUpsInp(), OptUpsInpNo);
  EXPECT_EQ(hi.RatAreaUpsApp(), 0.5);
  EXPECT_EQ(hi.FraMetForDrfUps(), 1.0);
  EXPECT_EQ(hi.FraMetForDraRnfUps(), 0.0);
  EXPECT_DOUBLE_EQ(hi.XCrpWatSysMid(1.0, 1.0, 0.5), 1.5 + 0.5 * (1.0 + 1.0));

  sedtest::Input bad("1.5 RatAreaUpsApp (-)\nvariable OptFloWat\n");
  HydrologyInputs hb(*bad.kw);
  EXPECT_EQ(sedtest::ErrorOf([&] { hb.RatAreaUpsApp(); }).Message1, "FATAL: value > maximum");
  EXPECT_EQ(sedtest::ErrorOf([&] { hb.OptFloWat(); }).RoutineName, "RdOption");
}

}  // namespace
}  // namespace fate
