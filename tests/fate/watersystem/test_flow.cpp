// Flow in watercourses and ponds: continuity of the boundary discharges and
// the steady state of the crest pond.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fate/core/containers.h"
#include "fate/core/water_body.h"
#include "fate/watersystem/flow.h"
#include "fate/watersystem/hydraulics.h"
#include "fate/watersystem/hydrology_state.h"
#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/profile.h"

namespace fate {
namespace {

using ::testing::HasSubstr;

TEST(ConstantFlowTest, DischargeIsVelocityTimesWetArea) {
  const std::vector<double> area = {0.0, 0.5, 0.5};
  std::vector<double> vel(3), q(3);
  ConstantFlow(100.0 / 86400.0, area, vel, q);
  EXPECT_EQ(q[0], 0.0);  // the upstream boundary has no depth of its own
  EXPECT_DOUBLE_EQ(q[2], 0.5 * 100.0 / 86400.0);
  EXPECT_DOUBLE_EQ(vel[0], 100.0 / 86400.0);
}

TEST(WatercourseContinuity, SteadyStateWithoutLateralInflowCarriesTheBaseFlow) {
  const int n = 5;
  const std::vector<double> len(n + 1, 20.0), area(n + 1, 0.3), lat(n + 1, 0.0);
  std::vector<double> q(n + 1, 0.0);
  q[0] = 0.0123;
  CalcQBouWatCrs(len, area, area, lat, 600.0, q);
  for (int i = 0; i <= n; ++i) EXPECT_DOUBLE_EQ(q[i], 0.0123);
}

TEST(WatercourseContinuity, EachSegmentBalancesLateralInflowAndStorage) {
  const int n = 4;
  const double dt = 600.0;
  const std::vector<double> len = {0.0, 25.0, 25.0, 25.0, 25.0};
  const std::vector<double> areaOld = {0.0, 0.30, 0.30, 0.30, 0.30};
  const std::vector<double> area = {0.0, 0.31, 0.305, 0.30, 0.29};  // fills, stays, drains
  const std::vector<double> lat = {0.0, 1e-4, 0.0, 2e-4, 5e-5};     // m3/s per m
  std::vector<double> q(n + 1, 0.0);
  q[0] = 0.02;
  CalcQBouWatCrs(len, area, areaOld, lat, dt, q);
  for (int i = 1; i <= n; ++i) {
    const double storageChange = len[i] * (area[i] - areaOld[i]) / dt;
    EXPECT_NEAR(q[i] - q[i - 1], len[i] * lat[i] - storageChange, 1e-15) << "segment " << i;
  }
  // A segment that fills lowers the discharge downstream.
  EXPECT_LT(q[1], q[0] + len[1] * lat[1]);
}

TEST(Velocity, ZeroCrossSectionIsAnInputErrorNamingTheSegmentAndTable) {
  const std::vector<double> q = {0.0, 0.01, 0.01};
  const std::vector<double> area = {0.0, 0.2, 0.0};
  std::vector<double> vel(3, 0.0);
  try {
    CalcVelWatFlw(q, area, vel);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_THAT(e.Record().Message1, HasSubstr("segment 2"));
    EXPECT_THAT(e.Record().Message2, HasSubstr("table WaterBody"));
  }
  EXPECT_DOUBLE_EQ(vel[1], 0.05);
}

// Crest pond driven the way the flow routine drives it: inflow qIn, outflow
// over the crest at the level the step ends with.
struct CrestPond {
  double hgtCre = 0.5, widCre = 0.5, wid = 30.0, len = 30.0, slo = 0.0;
  double hgtWatCre = 0.0;
  double qOut = 0.0;
  void Start(double qBas) {
    hgtWatCre = HgtOverCrest(qBas, widCre, "Test", "WidCrePnd");
    qOut = qBas;
  }
  void Step(double qIn, double dt) {
    hgtWatCre = StepHgtWatCrePnd(hgtWatCre, qIn, {hgtCre, widCre, wid, slo, len}, dt);
    qOut = QOverCrest(widCre, hgtWatCre);
  }
  double Volume() const {
    const double d = hgtCre + hgtWatCre;
    return len * (wid * d + slo * d * d);
  }
};

TEST(CrestPondFlow, StartedAtBaseFlowStaysSteady) {
  CrestPond p;
  const double qBas = 20.0 / 86400.0;
  p.Start(qBas);
  const double h0 = p.hgtWatCre;
  for (int k = 0; k < 1000; ++k) p.Step(qBas, 3600.0);
  EXPECT_NEAR(p.hgtWatCre, h0, 1e-12);
  EXPECT_NEAR(p.qOut, qBas, 1e-15);
}

// The stepper that keeps its last step gives, bit for bit, the level and the
// outflow of the step computed afresh, through steady stretches (which it
// does not iterate again) and every change of an input.
TEST(CrestPondFlow, KeptStepIsTheStepComputedAfresh) {
  CrestPondStepper stepper;
  CrestPondShape shape{0.5, 0.5, 30.0, 0.0, 30.0};
  double kept = 0.0, afresh = 0.0;
  const auto step = [&](double qIn, double dt) {
    const CrestPondStepper::Result r = stepper.Step(kept, qIn, shape, dt);
    afresh = StepHgtWatCrePnd(afresh, qIn, shape, dt);
    ASSERT_EQ(r.HgtWatCre, afresh) << qIn << " " << dt;
    ASSERT_EQ(r.QOut, QOverCrest(shape.WidCre, afresh));
    kept = r.HgtWatCre;
  };
  const double qBas = 20.0 / 86400.0;
  for (int k = 0; k < 200; ++k) step(qBas, 3600.0);
  for (int k = 0; k < 5; ++k) step(3.0 * qBas, 3600.0);  // another inflow
  for (int k = 0; k < 5; ++k) step(3.0 * qBas, 600.0);   // another step length
  for (double CrestPondShape::*field : {&CrestPondShape::HgtCre, &CrestPondShape::WidCre,
                                        &CrestPondShape::Wid, &CrestPondShape::Slo, &CrestPondShape::Len}) {
    shape.*field += 0.1;  // another pond
    for (int k = 0; k < 3; ++k) step(qBas, 3600.0);
  }
  // A level set from elsewhere.
  kept = afresh = 0.02;
  for (int k = 0; k < 3; ++k) step(qBas, 3600.0);
}

TEST(CrestPondFlow, OutflowTendsToANewInflowAndStoresTheDifference) {
  CrestPond p;
  const double qBas = 20.0 / 86400.0;
  p.Start(qBas);
  const double qIn = 3.0 * qBas;
  const double dt = 600.0;
  double inflow = 0.0, outflow = 0.0;
  const double store0 = p.Volume();
  for (int k = 0; k < 20000; ++k) {
    p.Step(qIn, dt);
    outflow += p.qOut * dt;
    inflow += qIn * dt;
  }
  EXPECT_NEAR(p.qOut, qIn, 1e-6 * qIn);
  // Volume conserved: what came in and did not leave is stored above the crest.
  EXPECT_NEAR(inflow - outflow, p.Volume() - store0, 1e-9);
}

// A small pond whose crest drains it faster than an hour: the level of
// hourly steps neither swings nor overshoots. Started steady it stays so;
// after a step change of the inflow it moves monotonically to the new steady
// head, with sloping sides as well.
TEST(CrestPondFlow, LongStepsOfASmallPondMoveMonotonically) {
  for (const double slo : {0.0, 1.0}) {
    CrestPond p;
    p.wid = 10.0;
    p.len = 10.0;
    p.slo = slo;
    const double qBas = 25.0 / 86400.0;
    p.Start(qBas);
    const double h0 = p.hgtWatCre;
    for (int k = 0; k < 24 * 60; ++k) p.Step(qBas, 3600.0);
    EXPECT_NEAR(p.hgtWatCre, h0, 1e-12) << slo;
    for (const double qIn : {4.0 * qBas, 0.5 * qBas}) {
      const double target = HgtOverCrest(qIn, p.widCre, "Test", "WidCrePnd");
      const double sign = target > p.hgtWatCre ? 1.0 : -1.0;
      double before = p.hgtWatCre;
      for (int k = 0; k < 24 * 30; ++k) {
        const double store = p.Volume();
        p.Step(qIn, 3600.0);
        EXPECT_GE(sign * (p.hgtWatCre - before), 0.0) << "step " << k;
        EXPECT_LE(sign * (p.hgtWatCre - target), 1e-12) << "step " << k;
        EXPECT_NEAR(p.Volume() - store, 3600.0 * (qIn - p.qOut), 1e-9);
        before = p.hgtWatCre;
      }
      EXPECT_NEAR(p.hgtWatCre, target, 1e-9) << slo;
    }
  }
}

TEST(CrestPondFlow, NoBaseFlowKeepsTheLevelAtTheCrestWithoutOutflow) {
  CrestPond p;
  p.Start(0.0);
  p.Step(0.0, 3600.0);
  EXPECT_EQ(p.hgtWatCre, 0.0);
  EXPECT_EQ(p.qOut, 0.0);
}

// One step of a China pond holds exactly the water that came in less the
// water that went out, on upright and on sloping sides, filling and
// emptying; rain and evaporation fall on the mean surface of the step.
TEST(ChinaPond, AStepHoldsTheWaterThatCameIn) {
  struct Case {
    const char* name;
    double slo, qIn, prc, evp, spg;
  };
  const Case cases[] = {
      {"upright filling", 0.0, 0.01, 2e-7, 1e-7, 1e-7},
      {"sloping filling", 1.0, 0.01, 2e-7, 1e-7, 1e-7},
      {"sloping emptying", 1.5, 0.0, 0.0, 3e-7, 2e-6},
      {"steep wet hour", 4.0, 0.0, 1e-5, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    ChinaPondStep s;
    s.QIn = c.qIn;
    s.QLatPnd = 1e-5;
    s.FlvLiqPrc = c.prc;
    s.FlvLiqEvp = c.evp;
    s.FlwWatSpg = c.spg;
    s.PerSed = 12.0;
    s.Wid = 10.0;
    s.Slo = c.slo;
    s.Len = 50.0;
    const double dt = 3600.0, dep = 1.0;
    const double depNew = StepDepWatChinaPnd(dep, s, dt);
    const auto volume = [&](double d) { return s.Len * (s.Wid * d + s.Slo * d * d); };
    const double sur = WidWatSurMean(s.Wid, s.Slo, dep, depNew) * s.Len;
    const double volumeIn = (s.QIn + s.QLatPnd * s.Len) * dt + (c.prc - c.evp) * sur * dt -
                            s.FlwWatSpg * s.PerSed * s.Len * dt;
    EXPECT_NEAR(volume(depNew) - volume(dep), volumeIn, 1e-12 * volume(dep)) << c.name;
    EXPECT_NE(depNew, dep) << c.name;
  }
  // Rain alone raises the level by what fell, whatever the sides.
  ChinaPondStep rain;
  rain.FlvLiqPrc = 1e-5;
  rain.Wid = 10.0;
  rain.Slo = 2.0;
  rain.Len = 50.0;
  EXPECT_NEAR(StepDepWatChinaPnd(1.0, rain, 3600.0), 1.036, 1e-14);
  // Below the minimum seepage depth water seeps into the pond.
  EXPECT_LT(SeepageFlux(1.0 / 86400.0, 0.2, 0.3), 0.0);
  EXPECT_NEAR(SeepageFlux(1.0 / 86400.0, 0.4, 0.3) * 86400.0, 0.1, 1e-12);
}

TEST(ChinaPond, ZeroSurfaceAndRunningDryAreErrors) {
  ChinaPondStep s;
  s.Len = 50.0;
  EXPECT_THROW(StepDepWatChinaPnd(1.0, s, 60.0), mu::ModelError);
  EXPECT_THROW(StepHgtWatCrePnd(0.1, 0.0, {0.5, 0.5, 0.0, 0.0, 50.0}, 60.0), mu::ModelError);
  // 5 cm of water on a 10 m bottom cannot give 1 m3.s-1 for an hour.
  s.Wid = 10.0;
  s.Slo = 1.0;
  s.QOut = 1.0;
  try {
    StepDepWatChinaPnd(0.05, s, 3600.0);
    FAIL() << "a pond running dry was stepped";
  } catch (const mu::ModelError& e) {
    EXPECT_NE(std::string(e.what()).find("runs dry"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------------------
// The flow routine over a water body and inputs given as keyword text.

struct FlowRig {
  Dimensions dims;
  SegmentGrid grid;
  HydrologySetting set;
  mu::KeywordFile input;
  HydrologyState st{dims};
  FlowStorage fs{dims};
  LateralFluxes lat{dims};
  Hydraulics hyd{input, set};
  Flow flow{input, set, hyd, st, fs, lat};
  std::vector<std::string> hydLines;

  FlowRig(std::string_view edition, int waterSystem, int optLoa, double len, int numSeg,
          double wid, double slo, std::string_view text)
      : input("test.drq", text, mu::Profile::FateModel()) {
    dims.NumSeg = numSeg;
    grid = SegmentGrid::Build(len, numSeg);
    set.Edition = std::string(edition);
    set.OptInp = 2;
    set.OptHyd = 1;
    set.OptFloWat = 2;
    set.OptWaterSystemType = waterSystem;
    set.OptLoa = optLoa;
    set.Wbd = {numSeg, len, wid, slo, 0.0, grid.LenSeg, grid.X, grid.XBou};
    flow.WriteHydLine = [this](std::string_view l) { hydLines.emplace_back(l); };
  }
};

constexpr std::string_view kPondInput = R"(
600.0   TimStpHyd (s)
0.09    AreaSurPndInp (ha)
20.0    QBasPndInp (m3.d-1)
0.5     HgtCrePnd (m)
0.5     WidCrePnd (m)
0.0     AreaErsSurPndInp (ha)
)";

TEST(CrestPondRoutine, StartedAtBaseFlowStaysSteadyAndFollowsANewInflow) {
  FlowRig r("FOCUS", 1, 3 /* MACRO */, 30.0, 1, 30.0, 0.0, kPondInput);
  r.flow.CalcFlwWat();
  const double qBas = 20.0 / 86400.0;
  EXPECT_EQ(r.set.TimStpHyd, 600.0);
  EXPECT_EQ(r.hydLines.size(), 2u);
  EXPECT_DOUBLE_EQ(r.st.QBou.Get(0), qBas);
  EXPECT_DOUBLE_EQ(r.st.QBou.Get(1), qBas);
  const double dep0 = r.st.DepWat.Get(1);
  EXPECT_NEAR(dep0, 0.5 + std::pow(qBas / (1.7 * 0.5), 2.0 / 3.0), 1e-12);

  for (int k = 0; k < 500; ++k) r.flow.CalcFlwWat();
  EXPECT_NEAR(r.st.DepWat.Get(1), dep0, 1e-12);
  EXPECT_NEAR(r.st.QBou.Get(1), qBas, 1e-15);

  // Drainage on the pond's surface: the outflow tends to the new inflow.
  r.lat.VvrLiqDra.Set(1, 1e-7);
  const double qIn = qBas + 900.0 * 1e-7;
  for (int k = 0; k < 20000; ++k) r.flow.CalcFlwWat();
  EXPECT_DOUBLE_EQ(r.st.QBou.Get(0), qIn);
  EXPECT_NEAR(r.st.QBou.Get(1), qIn, 1e-6 * qIn);
  EXPECT_GT(r.st.DepWat.Get(1), dep0);
  EXPECT_NEAR(r.st.VelWatFlw.Get(1), r.st.QBou.Get(1) / r.st.AreaCrs.Get(1), 1e-15);
}

TEST(CrestPondRoutine, ErosionAreaLargerThanThePondIsRefused) {
  const std::string text = std::string(kPondInput).replace(
      std::string(kPondInput).find("0.0     AreaErsSurPndInp"), 8, "0.5     ");
  FlowRig r("FOCUS", 1, 1, 30.0, 1, 30.0, 0.0, text);
  try {
    r.flow.CalcFlwWat();
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1, " Area contributing erosion fluxes,  0.5 ha");
    EXPECT_EQ(e.Record().Message2, " exceeds area contributing runoff fluxes,  0.1 ha");
  }
}

TEST(CrestPondRoutine, PondOfMoreThanOneSegmentIsRefused) {
  // Its outflow would leave through the last segment while the level
  // balances the first one.
  FlowRig r("FOCUS", 1, 1, 30.0, 3, 30.0, 0.0, kPondInput);
  try {
    r.flow.CalcFlwWat();
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1, "A pond with variable flow must have one segment");
    EXPECT_EQ(e.Record().Message2,
              "Table WaterBody gives NumSeg = 3 (record WaterBody of file test.drq)");
  }
}

TEST(CrestPondRoutine, NLPondWithoutCrestWidthNamesTheRecord) {
  // The NL edition also needs the crest width of a pond.
  const std::string text = "600.0 TimStpHyd (s)\n0.09 AreaSurPndInp (ha)\n20.0 QBasPndInp (m3.d-1)\n"
                           "0.5 HgtCrePnd (m)\n10.0 QBasWatCrsInp (m3.d-1)\n";
  FlowRig r("NL", 1, 1, 30.0, 1, 30.0, 0.0, text);
  try {
    r.flow.CalcFlwWat();
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_THAT(e.Record().Message1 + e.Record().Message2 + e.Record().Message3,
                HasSubstr("WidCrePnd"));
  }
}

constexpr std::string_view kFocusDitch = R"(
600.0   TimStpHyd (s)
86.4    QBasWatCrsInp (m3.d-1)
2.0     AreaUpsWatCrsInp (ha)
86.4    QBasRepCha (m3.d-1)
2.0     AreaUpStrRepCha (ha)
0.5     WidCreRepCha (m)
0.5     HgtCreRepCha (m)
0.001   SloSidRepCha (-)
1.5     WidBotRepCha (m)
20.0    CofRghRef (-)
1.2     CofVelHea (-)
300.0   LenRepCha (m)
0.0001  SloBotRepCha (-)
20.0    WidFldDra (m)
)";

TEST(WatercourseRoutine, SteadyDitchCarriesTheBaseFlowAtEveryBoundary) {
  FlowRig r("FOCUS", 2, 2 /* GRULF */, 100.0, 5, 1.5, 0.001, kFocusDitch);
  r.flow.CalcFlwWat();
  const double qBas = 86.4 / 86400.0;
  for (int i = 0; i <= 5; ++i) EXPECT_NEAR(r.st.QBou.Get(i), qBas, 1e-15) << i;
  const double dep = r.hyd.DepWatUpsRepCha();
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(r.st.DepWat.Get(i), dep);
  // Upstream of the weir the water lies between the uniform and the weir depth.
  EXPECT_GT(dep, r.hyd.DepWatUniRepCha());
  EXPECT_LT(dep, r.hyd.DepWatWeiRepCha());
  for (int k = 0; k < 10; ++k) r.flow.CalcFlwWat();
  for (int i = 0; i <= 5; ++i) EXPECT_NEAR(r.st.QBou.Get(i), qBas, 1e-15) << i;
  EXPECT_NEAR(r.st.VelWatFlw.Get(3), qBas / r.st.AreaCrs.Get(3), 1e-15);
}

TEST(WatercourseRoutine, DischargesBalanceLateralInflowAndStorageWhenTheDrainageRises) {
  FlowRig r("MACRO", 2, 3, 100.0, 5, 1.5, 0.001, kFocusDitch);
  r.set.Edition = "FOCUS";
  r.flow.CalcFlwWat();
  // A drainage record arrives: the representative channel rises and the
  // watercourse stores part of the inflow.
  r.lat.VvrLiqDra.Alloc();
  r.lat.VvrLiqDraRec.Alloc();
  for (int i = 1; i <= 5; ++i) {
    r.lat.VvrLiqDra.Set(i, 2e-7);
    r.lat.VvrLiqDraRec.Set(i, 2e-7);
  }
  std::vector<double> areaBefore(6);
  for (int i = 1; i <= 5; ++i) areaBefore[i] = r.st.AreaCrs.Get(i);
  r.flow.CalcFlwWat();
  const double dt = r.set.TimStpHyd;
  EXPECT_GT(r.st.AreaCrs.Get(1), areaBefore[1]);
  for (int i = 1; i <= 5; ++i) {
    const double lateral = 20.0 * 20.0 * 2e-7;  // WidFldDra * LenSeg * flux
    const double storage = 20.0 * (r.st.AreaCrs.Get(i) - areaBefore[i]) / dt;
    EXPECT_NEAR(r.st.QBou.Get(i) - r.st.QBou.Get(i - 1), lateral - storage, 1e-15) << i;
  }
  EXPECT_NEAR(r.st.QBou.Get(0), 86.4 / 86400.0 + 20000.0 * 2e-7, 1e-15);
}

TEST(WatercourseRoutine, ChinaWatercourseWithVariableFlowIsRefused) {
  FlowRig r("China", 2, 2, 100.0, 5, 1.5, 0.001, "20.0 WidFldDra (m)\n");
  try {
    r.flow.CalcFlwWat();
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_THAT(e.Record().Message3, HasSubstr("OptWaterSystemType"));
  }
}

constexpr std::string_view kWeirDitch = R"(
600.0   TimStpHyd (s)
864.0   QBasWatCrsInp (m3.d-1)
100.0   DstWeiWatCrs (m)
0.5     WidCreWatCrs (m)
0.4     HgtCreWatCrs (m)
0.0005  SloBotWatCrs (-)
20.0    WidFldDra (m)
)";

TEST(WeirPondRoutine, NLWatercourseFillsToTheCrestAndPassesItsInflow) {
  FlowRig r("NL", 2, 2, 100.0, 4, 1.0, 1.0, kWeirDitch);
  r.flow.CalcFlwWat();
  EXPECT_DOUBLE_EQ(r.flow.QBouUpsWatCrs(), 0.01);
  EXPECT_GT(r.hyd.DepWatCre(), 0.4);
  for (int k = 0; k < 20000; ++k) r.flow.CalcFlwWat();
  EXPECT_NEAR(r.hyd.QCre(), 0.01, 1e-9);
  // Segment depths follow the bed below the level at the weir, 200 m downstream.
  EXPECT_NEAR(r.st.DepWatNew.Get(1), r.hyd.DepWatCre() - 0.0005 * (200.0 - 12.5), 1e-12);
  // The hydrology file rebuilds the discharge profile from the weir quantities.
  r.hyd.SetQWeiWatCrs(r.hyd.QCre());
  r.hyd.CalcQBouWei(r.st, r.flow.QBouUpsWatCrs());
  EXPECT_NEAR(r.st.QBou.Get(4), 0.01, 1e-9);
}

}  // namespace
}  // namespace fate
