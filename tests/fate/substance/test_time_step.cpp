#include "fate/substance/time_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "lib/error.h"
#include "water_layer_fixture.h"

namespace fate {
namespace {

using wltest::Channel;

struct LimitCase {
  const char* Name;
  double W, S;
  bool KomSedLow;
  bool FOCUS;
  int NumStp;
  double DelTimDrq;
};

class TimStpLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(TimStpLimits, WholeEqualStepsFillTheHour) {
  const auto& p = GetParam();
  const auto c = TimStpOfLimits(p.W, p.S, p.KomSedLow, TimStpMaxOfEdition(p.FOCUS));
  EXPECT_EQ(c.NumStp, p.NumStp);
  EXPECT_DOUBLE_EQ(c.DelTimDrq, p.DelTimDrq);
  EXPECT_NEAR(c.NumStp * c.DelTimDrq, 3600.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimStpLimits,
    ::testing::Values(
        // FOCUS: the water-layer limit starts at 1900 s, less 2 %: 1862 s.
        LimitCase{"FocusBound", 1900.0, 3600.0, false, true, 2, 1800.0},
        // Other editions without any limit: one step of the hour.
        LimitCase{"OtherEditionUnlimited", 3600.0, 3600.0, false, false, 1, 3600.0},
        LimitCase{"WeakSedimentSorptionCaps720", 3600.0, 3600.0, true, false, 6, 600.0},
        // The added step applies also when 3600/t is whole.
        LimitCase{"NineHundred", 3600.0, 900.0, false, false, 5, 720.0},
        LimitCase{"Thousand", 3600.0, 1000.0, false, false, 4, 900.0},
        LimitCase{"ReducedByTwoPercent", 2000.0, 3600.0, false, false, 2, 1800.0},
        LimitCase{"SedimentLimits", 3000.0, 500.0, false, false, 8, 450.0},
        LimitCase{"Floor", 0.005, 3600.0, false, false, 360000, 0.01}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TimStpOfInput, DailyInputTakes144StepsOf600s) {
  for (double step : {7.0, 600.0}) {
    const auto c = TimStpOfInput(1, step);
    EXPECT_EQ(c.NumStp, 144);
    EXPECT_EQ(c.DelTimDrq, 600.0);
  }
}

TEST(TimStpOfInput, AStepThatDividesTheHourFillsItExactly) {
  const auto c = TimStpOfInput(2, 600.0);
  EXPECT_EQ(c.NumStp, 6);
  EXPECT_EQ(c.DelTimDrq, 600.0);
  EXPECT_EQ(LastStepLength(3600.0, c.NumStp, c.DelTimDrq), 600.0);
}

// 514 steps of 7 s leave 2 s of the hour; a 515th step of 2 s closes it, so
// the water-module time reaches the end of the loop step.
TEST(TimStpOfInput, AStepThatDoesNotDivideTheHourIsShortenedAtTheEnd) {
  const auto c = TimStpOfInput(2, 7.0);
  EXPECT_EQ(c.NumStp, 515);
  EXPECT_EQ(c.DelTimDrq, 7.0);
  const double last = LastStepLength(3600.0, c.NumStp, c.DelTimDrq);
  EXPECT_NEAR(last, 2.0, 1e-9);
  EXPECT_NEAR((c.NumStp - 1) * c.DelTimDrq + last, 3600.0, 1e-9);
  // A step longer than the hour's rest: one step.
  EXPECT_EQ(TimStpOfInput(2, 3600.0).NumStp, 1);
}

// The criterion of a well-mixed segment with through-flow and decay: rdd is
// zero at the step V (1 + Fmph) / (Q + k V (1 + Fmph)) without suspended solids.
TEST(TimStpWatMax, SingleSegmentLimitIsTheStepThatEmptiesTheStorage) {
  Channel ch(1, 1, 100.0, 1.0, 0.3, 0.03);  // residence time 1000 s
  ch.Step(0.0, 1.0);
  TimeStepCriterion crit;
  double dt = 3600.0;
  crit.TimStpWatMax(ch.sys, ch.cmp[0], ch.con.ConLiqWatLay_.Segments(1), dt);
  EXPECT_NEAR(dt, 1000.0, 1e-9);
  const double k = 1e-4;
  ch.cmp[0].CofRatTraWat = k;
  dt = 3600.0;
  crit.TimStpWatMax(ch.sys, ch.cmp[0], ch.con.ConLiqWatLay_.Segments(1), dt);
  EXPECT_NEAR(dt, 30.0 / (0.03 + k * 30.0), 1e-9);
  // The limit only lowers dt.
  dt = 10.0;
  crit.TimStpWatMax(ch.sys, ch.cmp[0], ch.con.ConLiqWatLay_.Segments(1), dt);
  EXPECT_EQ(dt, 10.0);
}

TEST(TimStpWatMax, StillWaterWithoutLossesSetsNoLimit) {
  Channel ch(3, 1, 10.0, 1.0, 0.3, 0.0);
  ch.Step(0.0, 1.0);
  TimeStepCriterion crit;
  double dt = 3600.0;
  crit.TimStpWatMax(ch.sys, ch.cmp[0], ch.con.ConLiqWatLay_.Segments(1), dt);
  EXPECT_EQ(dt, 3600.0);
}

// The criterion keeps the old-level diagonal of the solver's rows
// non-negative: the limit itself solves, and it is close to the bound (each
// segment takes the effective dispersion of its upstream boundary from the
// limit of the segment upstream, which makes it slightly conservative).
TEST(TimStpWatMax, AgreesWithTheSolversPositivityCondition) {
  Channel ch(10, 1, 10.0, 1.0, 0.5, 0.005, 0.02);
  ch.sys.ConSus = 15.0;
  ch.sys.CntOmSusSol = 0.09;
  ch.sys.AmaMphWatLay = 50.0;
  ch.cmp[0].IsoSusSol = FreundlichIsotherm::Make(0.05, 1.0, 0.9);
  ch.cmp[0].CofSorMph = 1e-4;
  ch.cmp[0].CofRatTraWat = 2e-6;
  ch.Step(0.0, 1.0);
  TimeStepCriterion crit;
  double dt = 3600.0;
  crit.TimStpWatMax(ch.sys, ch.cmp[0], ch.con.ConLiqWatLay_.Segments(1), dt);
  ASSERT_LT(dt, 3600.0);
  ASSERT_GT(dt, 10.0);
  EXPECT_NO_THROW(ch.Step(dt));
  // Uniform concentration again, for the same sorption factors.
  for (int i = 1; i <= 10; ++i) ch.SetCon(i, 1, 1.0);
  try {
    ch.Step(1.05 * dt);
    ADD_FAILURE() << "a step 5 % beyond the limit must violate a positivity condition";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1, "Positivity condition 5 (rdd >= 0) not fulfilled");
  }
}

// The bound without the fixed-point iteration lies at or below every limit
// the iteration sets; without dispersion the losses do not depend on the
// step and the bound is the limit itself; a segment without losses sets no
// limit and no bound.
struct BoundCase {
  const char* Name;
  int NumSeg;
  double LenSeg, Dep, Q, CofDis;
  bool Freundlich;
  bool Close;  // the numerical dispersion is small: the bound lies near the limit
};

class TimStpWatMin : public ::testing::TestWithParam<BoundCase> {};

TEST_P(TimStpWatMin, BoundsEveryLimitOfTheIterationFromBelow) {
  const BoundCase& b = GetParam();
  Channel ch(b.NumSeg, 1, b.LenSeg, 1.0, b.Dep, b.Q, b.CofDis);
  ch.sys.ConSus = 15.0;
  ch.sys.CntOmSusSol = 0.09;
  ch.sys.AmaMphWatLay = 50.0;
  ch.cmp[0].IsoSusSol = FreundlichIsotherm::Make(0.05, 1.0, b.Freundlich ? 0.9 : 1.0);
  ch.cmp[0].CofSorMph = 1e-4;
  ch.cmp[0].CofRatTraWat = b.Q == 0.0 ? 0.0 : 2e-6;
  ch.Step(0.0, 1.0);
  for (int i = 1; i <= b.NumSeg; ++i) ch.SetCon(i, 1, 0.5 + 0.1 * i);
  TimeStepCriterion crit;
  const double bound = crit.TimStpWatMin(ch.sys, ch.cmp[0], ch.con.ConLiqWatLay_.Segments(1));
  double dt = std::numeric_limits<double>::infinity();
  crit.TimStpWatMax(ch.sys, ch.cmp[0], ch.con.ConLiqWatLay_.Segments(1), dt);
  if (b.Q == 0.0) {
    EXPECT_EQ(bound, std::numeric_limits<double>::infinity());
    EXPECT_EQ(dt, std::numeric_limits<double>::infinity());
    return;
  }
  ASSERT_TRUE(std::isfinite(dt));
  EXPECT_LE(bound, dt);
  if (b.CofDis == 0.0 && b.NumSeg == 1) {
    EXPECT_EQ(bound, dt);
  } else if (b.Close) {
    EXPECT_GT(bound, 0.25 * dt) << "a bound this loose would leave most steps to the iteration";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Channels, TimStpWatMin,
    ::testing::Values(BoundCase{"OneSegmentThroughFlow", 1, 100.0, 0.3, 0.03, 0.0, false, true},
                      BoundCase{"DispersionLinear", 10, 10.0, 0.5, 0.005, 0.02, false, true},
                      BoundCase{"DispersionFreundlich", 10, 10.0, 0.5, 0.005, 0.02, true, true},
                      BoundCase{"FastFlowNumericalDispersion", 5, 100.0, 0.3, 0.05, 0.2, true,
                                false},
                      BoundCase{"StillWaterWithoutLosses", 3, 10.0, 0.3, 0.0, 0.0, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace fate
