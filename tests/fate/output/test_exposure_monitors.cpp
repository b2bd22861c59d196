// The FOCUS exposure monitors: peak values after the maximum and maximum
// time-weighted averages against a first-order decay, window rules, and the
// layout of their tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fate/core/calendar.h"
#include "fate/output/exposure_monitors.h"

namespace fate {
namespace {

constexpr double kTimStart = 29219.0;  // 01-Jan-1980
constexpr double kHour = 1.0 / 24.0;
const double kRate = std::log(2.0) / 10.0;  // DT50 10 d, per day

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A pulse of 1 g.m-3 arriving at the end of hour `arrival` and decaying
// with DT50 10 d: the value at time t.
double Pulse(double t, int arrival) {
  const double t0 = kTimStart + arrival * kHour;
  return t < t0 - 1e-12 ? 0.0 : std::exp(-kRate * (t - t0));
}

TEST(PeakMonitor, ValuesAfterThePeakFollowFirstOrderDecay) {
  PeakMonitor m(ExposureMedium::Water);
  m.Start(1, kTimStart + kHour);
  const int arrival = 10;
  for (int h = 1; h <= 40 * 24; ++h) {
    const double t = kTimStart + h * kHour;
    const double v = Pulse(t, arrival);
    m.Update(t, std::span<const double>(&v, 1));
  }
  EXPECT_DOUBLE_EQ(m.Max(1), 1.0);
  EXPECT_NEAR(m.TimMax(1), kTimStart + arrival * kHour, 1e-12);
  // 1, 7 and 21 days after the peak (indices of kExposureDays).
  EXPECT_NEAR(m.After(1, 0), 0.9330, 5e-5);
  EXPECT_NEAR(m.After(1, 3), 0.6156, 5e-5);
  EXPECT_NEAR(m.After(1, 5), 0.2333, 5e-5);
  // 50 days lie past the 40 simulated days: never captured.
  EXPECT_EQ(m.After(1, 8), 0.0);
  // The year's maximum follows the same peak.
  EXPECT_DOUBLE_EQ(m.AnnMax(1), 1.0);
}

TEST(PeakMonitor, AHigherSecondPeakClearsTheValuesAfterTheFirst) {
  PeakMonitor m(ExposureMedium::Sediment);
  m.Start(2, kTimStart);
  // Compound 1: peak 1 on day 1, values on days 2..3, peak 2 on day 4.
  // Compound 2 stays 0.
  const std::vector<double> series = {1.0, 0.8, 0.6, 2.0, 1.5};
  for (std::size_t d = 0; d < series.size(); ++d) {
    const double v[2] = {series[d], 0.0};
    m.Update(kTimStart + 1.0 + static_cast<double>(d), v);
  }
  EXPECT_DOUBLE_EQ(m.Max(1), 2.0);
  EXPECT_DOUBLE_EQ(m.After(1, 0), 1.5);  // 1 day after the second peak
  EXPECT_DOUBLE_EQ(m.After(1, 1), 0.0);  // the value 2 days after the first is gone
  EXPECT_DOUBLE_EQ(m.Max(2), 0.0);
  EXPECT_DOUBLE_EQ(m.TimMax(2), kTimStart);  // the time of the start
}

TEST(PeakMonitor, TableRowsPastTheEndAreDashLines) {
  PeakMonitor m(ExposureMedium::Water);
  m.Start(1, kTimStart + 1.0);
  // Daily steps over 10 days; maximum at the end of day 7, 3 days before the end.
  for (int d = 1; d <= 10; ++d) {
    const double v = d == 7 ? 0.002 : (d > 7 ? 0.001 : 0.0);
    m.Update(kTimStart + d, std::span<const double>(&v, 1));
  }
  std::ostringstream out;
  PeakMonitor::TableInputs in;
  in.TimStart = kTimStart;
  in.TimEnd = kTimStart + 10.0;
  in.TimEndWord = "10-Jan-1980";
  in.TotalOf = [](int, double c) { return 2.0 * c; };
  m.WriteTable(out, 1, in);
  const auto lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 16u);  // max, total, 10 rows, dashes, legend, 2 empty
  // The maximum at midnight belongs to the day that begins then: 08-Jan, day 8.
  EXPECT_EQ(lines[0], "Global max                    2.000    08-Jan-1980                  8");
  EXPECT_EQ(lines[1], "(incl. suspend.solids         4.000    08-Jan-1980                  8)");
  EXPECT_EQ(lines[2], "PECsw_1_day                   1.000    09-Jan-1980                  9");
  EXPECT_EQ(lines[3], "PECsw 2 days                  1.000    10-Jan-1980                 10");
  EXPECT_EQ(lines[4], "PECsw_4_days                    -                  - ");
  EXPECT_EQ(lines[11], "PECsw_100_days                     -                  - ");
  EXPECT_EQ(lines[13],
            "* Legend: - in table means PECsw is later than end of simulated period:   10-Jan-1980");
  EXPECT_EQ(lines[14], "");
}

TEST(PeakMonitor, HeadsOfTheWaterAndSedimentFiles) {
  PeakMonitor w(ExposureMedium::Water), s(ExposureMedium::Sediment);
  std::ostringstream wo, so;
  PeakMonitor::Place p;
  p.XStart = 90.0;
  p.XEnd = 100.0;
  p.ThiTgtCm = 5.0;
  w.WriteFileHead(wo, p);
  w.WriteTableHead(wo, "Substance_A");
  s.WriteFileHead(so, p);
  s.WriteTableHead(so, "Substance_A");
  const auto wl = Lines(wo.str());
  EXPECT_EQ(wl[3], "* In segment from    90.00 to   100.00 m in water body");
  EXPECT_EQ(wl[10], "* Table: PEC in water layer of substance: Substa");
  EXPECT_EQ(wl[13], "*                         \xB5g.L-1");
  const auto sl = Lines(so.str());
  EXPECT_EQ(sl[2], "* In the top     5.00 cm sediment located under ");
  EXPECT_EQ(sl[3], "* the water body segment from    90.00 to   100.00m, ");
  EXPECT_EQ(sl[7], "* Table: PEC in sediment of substance: Substa");
}

// Sub-steps of one minute: the window means are close to the integral means.
void FeedPulse(TwaMonitor& m, int hours, int arrival) {
  for (int h = 1; h <= hours; ++h) {
    for (int s = 1; s <= 60; ++s) {
      const double v = Pulse(kTimStart + (h - 1) * kHour + s * kHour / 60.0, arrival);
      m.Accumulate(std::span<const double>(&v, 1));
    }
    m.CloseStep(kTimStart + h * kHour, kTimStart);
  }
}

TEST(TwaMonitor, WindowMaximaFollowFirstOrderDecay) {
  TwaMonitor m(ExposureMedium::Water);
  m.Start(1);
  FeedPulse(m, 30 * 24, 10);
  // Mean of exp(-k t) over 0..N days: (1 - exp(-k N)) / (k N).
  EXPECT_NEAR(m.Max(1, 0), 0.9661, 2e-4);  // 1 day
  EXPECT_NEAR(m.Max(1, 3), 0.7923, 2e-4);  // 7 days
  EXPECT_NEAR(m.Max(1, 5), 0.5267, 2e-4);  // 21 days
  // The 1-day window counts first when the pulse hour is its oldest entry:
  // it ends 24 hours after the start of hour 11.
  EXPECT_NEAR(m.TimMax(1, 0), kTimStart + 34 * kHour, 1e-9);
  EXPECT_EQ(m.DayNr(1, 0), 2);
  // 42, 50 and 100 days do not fit into 30 days after the arrival.
  EXPECT_EQ(m.DayNr(1, 7), 0);
  EXPECT_EQ(m.DayNr(1, 9), 0);
}

TEST(TwaMonitor, NoWindowStartsBeforeTheArrival) {
  TwaMonitor m(ExposureMedium::Water);
  m.Start(1);
  // The pulse reaches the last sub-step of hour 10, so the first window
  // counted is hours 10 to 33; after 32 hours none is.
  FeedPulse(m, 32, 10);
  EXPECT_EQ(m.DayNr(1, 0), 0);
  EXPECT_EQ(m.Max(1, 0), 0.0);
  FeedPulse(m, 1, -100);  // one more hour of substance
  EXPECT_GT(m.DayNr(1, 0), 0);
}

TEST(TwaMonitor, AMaximumReachedTwiceKeepsTheFirst) {
  TwaMonitor m(ExposureMedium::Sediment);
  m.Start(2);
  for (int h = 1; h <= 72; ++h) {
    const double v[2] = {1.0, 0.0};
    m.Accumulate(v);
    m.CloseStep(kTimStart + h * kHour, kTimStart);
  }
  EXPECT_DOUBLE_EQ(m.Max(1, 0), 1.0);
  EXPECT_NEAR(m.TimMax(1, 0), kTimStart + 1.0, 1e-9);
  EXPECT_EQ(m.DayNr(2, 0), 0);  // compound 2 never rose above 0
  // A loop step without sub-step values closes with a mean of 0.
  m.CloseStep(kTimStart + 73 * kHour, kTimStart);
  EXPECT_DOUBLE_EQ(m.Max(1, 0), 1.0);
}

// The monitor keeps running window sums and sums a window in full only where
// it may hold a new maximum. Its maxima must be exactly (bit for bit) those
// of summing every window in full, newest entry first, at every loop step:
// here against that plain calculation over three years of hourly steps, for
// series that set new maxima often, that come back to within rounding of an
// old maximum, that hold exact ties, and that go below 0.
TEST(TwaMonitor, MaximaAreThoseOfSummingEveryWindowInFull) {
  struct Case {
    const char* name;
    double (*value)(int h);
  };
  const Case cases[] = {
      {"yearly pulses of growing height",
       [](int h) { return (1.0 + (h / 8760) * 0.3) * std::exp(-0.002 * (h % 8760)); }},
      {"a slow rise: a new maximum at every step",
       [](int h) { return 1e-6 * h; }},
      {"a plateau with noise at the last digits",
       [](int h) { return 0.37 * (1.0 + 1e-15 * ((h * 7919) % 13 - 6)); }},
      {"a constant: ties only",
       [](int) { return 0.1; }},
      {"dips below 0 between pulses",
       [](int h) { return std::sin(h * 0.0007) * std::exp(-0.001 * (h % 3000)) + 1e-4; }},
  };
  constexpr int kHours = 3 * 8760;
  constexpr std::array<int, 10> win = {24, 48, 96, 168, 336, 504, 672, 1008, 1200, 2400};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwaMonitor m(ExposureMedium::Water);
    m.Start(1);
    std::vector<double> means;  // newest last
    std::array<double, 10> max{}, tim{};
    for (int h = 1; h <= kHours; ++h) {
      const double t = kTimStart + h * kHour;
      // Two sub-steps per loop step.
      const double a = c.value(h), b = c.value(h) * 0.5 + 0.25 * c.value(h + 1);
      m.Accumulate(std::span<const double>(&a, 1));
      m.Accumulate(std::span<const double>(&b, 1));
      m.CloseStep(t, kTimStart);
      means.push_back((a + b) / 2);
      double sum = 0.0;
      std::size_t from = 0;
      for (std::size_t k = 0; k < win.size(); ++k) {
        const auto len = static_cast<std::size_t>(win[k]);
        const auto at = [&](std::size_t i) { return i < means.size() ? means[means.size() - 1 - i] : 0.0; };
        for (std::size_t i = from; i < len; ++i) sum += at(i);
        from = len;
        if (!(at(len - 1) > 0.0)) continue;
        const double mean = sum / static_cast<double>(len);
        if (mean > max[k]) {
          max[k] = mean;
          tim[k] = t;
        }
      }
    }
    for (int k = 0; k < 10; ++k) {
      EXPECT_EQ(m.Max(1, k), max[static_cast<std::size_t>(k)]) << "window " << k;
      EXPECT_EQ(m.TimMax(1, k), tim[static_cast<std::size_t>(k)]) << "window " << k;
    }
  }
}

TEST(TwaMonitor, TableShowsDashLinesForWindowsWithoutAMaximum) {
  TwaMonitor m(ExposureMedium::Water);
  m.Start(1);
  for (int h = 1; h <= 30; ++h) {
    const double v = 0.001;
    m.Accumulate(std::span<const double>(&v, 1));
    m.CloseStep(kTimStart + h * kHour, kTimStart);
  }
  std::ostringstream out;
  m.WriteTable(out, 1, "Substance_A");
  const auto lines = Lines(out.str());
  EXPECT_EQ(lines[0], "* Table: Maximum Time Weighted Averaged Exposure Concentrations substance: Substa");
  EXPECT_EQ(lines[3], "*                         \xB5g.L-1  ");
  EXPECT_EQ(lines[5], "TWAECsw_1_day                 1.000    02-Jan-1980                  2");
  EXPECT_EQ(lines[6], "TWAECsw_2_days               -                -                     - ");
  EXPECT_EQ(lines[15], "* " + std::string(80, '-'));

  TwaMonitor sed(ExposureMedium::Sediment);
  sed.Start(1);
  std::ostringstream so;
  sed.WriteTable(so, 1, "Substance_A");
  const auto sl = Lines(so.str());
  EXPECT_EQ(sl[0], "");
  EXPECT_EQ(sl[1], "");
  EXPECT_EQ(sl[7], "TWAECsed_1_days              -                  -                    - ");
}

// A window labelled N days spans N days whatever the loop step. A block of
// 1 g.m-3 over the first 10 days, then nothing, for 110 days: the largest
// mean of a window of N days is 1 up to 10 days and 10 / N beyond, reached
// first by the window that starts with the block, which ends on day N + 1.
struct StepCase {
  const char* Name;
  int StepsPerDay;
};

class TwaWindowDays : public ::testing::TestWithParam<StepCase> {};

TEST_P(TwaWindowDays, AWindowOfNDaysAveragesNDays) {
  const int perDay = GetParam().StepsPerDay;
  const double step = 1.0 / perDay;
  TwaMonitor m(ExposureMedium::Water);
  m.Start(1, step);
  for (int k = 1; k <= 110 * perDay; ++k) {
    const double v = k <= 10 * perDay ? 1.0 : 0.0;
    m.Accumulate(std::span<const double>(&v, 1));
    m.CloseStep(kTimStart + k * step, kTimStart);
  }
  for (std::size_t k = 0; k < kExposureDays.size(); ++k) {
    const int n = kExposureDays[k];
    SCOPED_TRACE(n);
    EXPECT_EQ(m.Window(static_cast<int>(k)), n * perDay);
    EXPECT_NEAR(m.Max(1, static_cast<int>(k)), std::min(1.0, 10.0 / n), 1e-12);
    EXPECT_NEAR(m.TimMax(1, static_cast<int>(k)), kTimStart + n, 1e-9);
    EXPECT_EQ(m.DayNr(1, static_cast<int>(k)), n + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(LoopSteps, TwaWindowDays,
                         ::testing::Values(StepCase{"Hourly", 24}, StepCase{"Daily", 1}),
                         [](const ::testing::TestParamInfo<StepCase>& info) {
                           return std::string(info.param.Name);
                         });

// The day of the run of the end of a loop step, as the water time sums it
// from the clock and the calculation steps: a sum meant to be midnight may
// lie a rounding below it and still belongs to the day that begins then.
struct MidnightCase {
  const char* Name;
  int SubStepsPerHour;
  int Hours;  // hourly loop steps from the start, 30-Apr 00:00
  int Expected;
};

class DayOfRunAtMidnight : public ::testing::TestWithParam<MidnightCase> {};

TEST_P(DayOfRunAtMidnight, BelongsToTheDayThatBeginsThen) {
  const MidnightCase c = GetParam();
  const double start = DateToDay(1980, 4, 30) - 1.0;
  double clock = start;
  for (int h = 1; h < c.Hours; ++h) clock += 1.0 / 24.0;
  double t = clock;
  for (int k = 0; k < c.SubStepsPerHour; ++k) t += (1.0 / 24.0) / c.SubStepsPerHour;
  EXPECT_EQ(DayOfRun(t, start), c.Expected) << std::hexfloat << t;
}

INSTANTIATE_TEST_SUITE_P(
    Sums, DayOfRunAtMidnight,
    ::testing::Values(MidnightCase{"OneStepAnHour", 1, 24, 2},
                      MidnightCase{"TwelveSteps", 12, 24, 2},
                      // These two sums end below midnight of 01-May.
                      MidnightCase{"MinuteSteps", 60, 24, 2},
                      MidnightCase{"TenMinuteSteps", 144, 24, 2},
                      MidnightCase{"LastHourOfTheFirstDay", 60, 23, 1},
                      MidnightCase{"SecondMidnight", 60, 48, 3}),
    [](const ::testing::TestParamInfo<MidnightCase>& info) { return std::string(info.param.Name); });

TEST(DayOfRun, TheSumsOfTheCasesReallyLieBelowMidnight) {
  const double start = DateToDay(1980, 4, 30) - 1.0;
  double t = start;
  for (int h = 1; h < 24; ++h) t += 1.0 / 24.0;
  for (int k = 0; k < 60; ++k) t += (1.0 / 24.0) / 60;
  EXPECT_LT(t, start + 1.0);
  // The daily loop step ends exactly at midnight: day 2 as well.
  EXPECT_EQ(DayOfRun(start + 1.0, start), 2);
}

}  // namespace
}  // namespace fate
