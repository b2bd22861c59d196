// Water-module time step: the stored calculation step, the fixed step of a
// hydrology-only run, and the water-module time inside a loop step.
#include "fate/core/water_time.h"

#include <gtest/gtest.h>

#include "fate/core/clock.h"
#include "fate/core/options.h"
#include "lib/error.h"
#include "run_env_fixture.h"

namespace fate {
namespace {

using testing::ScratchRun;

// One compound is enough for Options and Clock to read their input.
const char* kInput = "table compounds\nParent\nend_table\n";

// A run at 01-Jan-1980 with hourly loop steps.
struct HourlyRun {
  // Members are built in declaration order, so run exists before opt and clock read its input.
  explicit HourlyRun(const std::string& options) : run(options + kInput), opt(run.Env().Input(), run.Env()),
                                                clock(run.Env().Input()) {
    // Start and end both lie at day 29219, which is 01-Jan-1980 in this clock, and the loop step
    // is one hour.
    clock.SetTimeSettings(29219.0, 29219.0, PrintInterval::Day);
    clock.SetDelTim(Clock::kHour);
    clock.ResetClock();
  }
  ScratchRun run;
  Options opt;
  Clock clock;
};

TEST(WaterTime, StepIsZeroBeforeTheFirstChoice) {
  HourlyRun s("OnLine OptHyd\nHourly OptInp\n");
  WaterTime w(s.opt, s.clock);
  EXPECT_EQ(w.DelTimDrq(), 0.0);
  EXPECT_EQ(w.DelTimDrqCalc(), 0.0);
}

// Six 600 s sub-steps fill the 3600 s loop step exactly. The routine runs once per CalcTimStpWat
// (30 calls in 30 loops), and water time is in days, so each sub-step adds 600/86400.
TEST(WaterTime, SubStepsThatFillTheLoopStepEndOnTheNextClockTime) {
  HourlyRun s("OnLine OptHyd\nHourly OptInp\n");
  int calls = 0;
  WaterTime w(s.opt, s.clock, [&](int& n, double& step) {
    ++calls;
    n = 6;
    step = 600.0;
  });
  for (int loop = 0; loop < 30; ++loop) {
    w.ResetTimWat();
    EXPECT_EQ(w.GetTimWat(), s.clock.GetTim());
    const int n = w.CalcTimStpWat();
    ASSERT_EQ(n, 6);
    EXPECT_EQ(w.DelTimDrq(), 600.0);
    EXPECT_EQ(w.DelTimDrqCalc(), 600.0);
    const double t = s.clock.GetTim();
    for (int k = 1; k <= n; ++k) {
      w.AdvanceTimWat();
      EXPECT_NEAR(w.GetTimWat(), t + k * 600.0 / 86400.0, 1e-10);
    }
    s.clock.AdvanceClock();
    EXPECT_NEAR(w.GetTimWat(), s.clock.GetTim(), 1e-9);
  }
  EXPECT_EQ(calls, 30);
}

// Five 600 s sub-steps cover only 3000 s, so water time lags the clock by 600 s until ResetTimWat
// sets it back to the clock time.
TEST(WaterTime, ShortSubStepsEndBeforeTheClockAndTheResetCatchesUp) {
  HourlyRun s("OnLine OptHyd\nHourly OptInp\n");
  WaterTime w(s.opt, s.clock, [](int& n, double& step) {
    n = 5;
    step = 600.0;
  });
  w.ResetTimWat();
  for (int k = 0, n = w.CalcTimStpWat(); k < n; ++k) w.AdvanceTimWat();
  s.clock.AdvanceClock();
  EXPECT_NEAR(s.clock.GetTim() - w.GetTimWat(), 600.0 / 86400.0, 1e-10);
  w.ResetTimWat();
  EXPECT_EQ(w.GetTimWat(), s.clock.GetTim());
}

// In a hydrology-only run, DelTimDrq follows OptInp rather than the routine: Daily gives 86400 s
// even on an hourly clock. DelTimDrqCalc still takes the routine's 1200 s.
TEST(WaterTime, HydrologyOnlyRunUsesTheLoopStepInSeconds) {
  struct Case {
    const char* options;
    double expected;
  } cases[] = {
      {"Only OptHyd\nHourly OptInp\n", 3600.0},
      {"Only OptHyd\nDaily OptInp\n", 86400.0},
  };
  for (const Case& c : cases) {
    HourlyRun s(c.options);
    WaterTime w(s.opt, s.clock, [](int& n, double& step) {
      n = 3;
      step = 1200.0;
    });
    EXPECT_EQ(w.DelTimDrq(), c.expected);
    w.CalcTimStpWat();
    EXPECT_EQ(w.DelTimDrq(), c.expected);  // whatever was stored
    EXPECT_EQ(w.DelTimDrqCalc(), 1200.0);
    // The water-module time still moves by the stored step.
    w.ResetTimWat();
    w.AdvanceTimWat();
    EXPECT_NEAR(w.GetTimWat(), s.clock.GetTim() + 1200.0 / 86400.0, 1e-12);
  }
}

// A WaterTime made without a calculation-step routine throws on CalcTimStpWat.
TEST(WaterTime, WithoutACalculationStepRoutineTheRunStops) {
  HourlyRun s("OnLine OptHyd\nHourly OptInp\n");
  WaterTime w(s.opt, s.clock);
  EXPECT_THROW(w.CalcTimStpWat(), mu::ModelError);
}

}  // namespace
}  // namespace fate
