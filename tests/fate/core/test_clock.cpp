/*
 * Drives the model clock through the settings of a small keyword file: RdTimeSettings turns the
 * TimStart, TimEnd and OptDelTimPrn records into day numbers and a print interval, SetDelTim sets
 * the step, and the tests then call AdvanceClock and AdvancePrintTime as the main loop does. Each
 * test owns its own ClockRun, and bad settings surface as mu::ModelError records whose lines are
 * compared word for word.
 */
#include "fate/core/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fate/core/calendar.h"
#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/profile.h"

namespace {

using fate::Clock;
using fate::DayNumberOf;

std::string Settings(const std::string& start, const std::string& end, const std::string& option,
                     const std::string& extra = {}) {
  return "* time settings\n" + start + "  TimStart\n" + end + "  TimEnd\n" + option + "  OptDelTimPrn\n" + extra;
}

// log is declared before input so it outlives the keyword file that writes to it, and input is
// declared before clock, which is built from it.
struct ClockRun {
  explicit ClockRun(const std::string& text) : input("clock_test.drq", text, mu::Profile::FateModel()), clock(input) {
    input.SetLog(&log);
  }
  std::ostringstream log;
  mu::KeywordFile input;
  Clock clock;
};

// The main program's loop: compute at Tim, advance the clock, print when the
// print time is reached. Returns the print times.
std::vector<double> RunLoop(Clock& clock, double step) {
  clock.SetDelTim(step);
  std::vector<double> prints;
  while (clock.GetTim() < clock.GetTimEnd()) {
    clock.AdvanceClock();
    // A print counts only when a step lands within 1e-9 of TimPrn; with daily steps and an hourly
    // print time it never does, so TimPrn never moves, and the loop still stops at TimEnd.
    if (std::fabs(clock.GetTim() - clock.GetTimPrn()) < 1e-9) {
      prints.push_back(clock.GetTimPrn());
      clock.AdvancePrintTime();
    }
  }
  return prints;
}

TEST(Clock, ReadsThePeriodWithTheEndAfterTheLastDay) {
  ClockRun run(Settings("01-Jan-1980", "31-Dec-1980", "Day"));
  EXPECT_EQ(run.clock.GetTimStart(), 0.0);
  run.clock.RdTimeSettings();
  EXPECT_EQ(run.clock.GetTimStart(), 29219.0);
  EXPECT_EQ(run.clock.GetTim(), 29219.0);
  // 29585 is 29219 (01-Jan-1980) plus the 366 days of 1980: the end is the start of the next day.
  EXPECT_EQ(run.clock.GetTimEnd(), 29585.0);
  EXPECT_EQ(run.clock.GetDelTim(), 0.0);
  EXPECT_EQ(run.clock.GetDelTimPrn(), 1.0);
  // The first Day print falls one day after the start.
  EXPECT_EQ(run.clock.GetTimPrn(), 29220.0);
  EXPECT_EQ(run.clock.OptDelTimPrn(), fate::PrintInterval::Day);
  // RdTimeSettings echoes what it reads to the log set in ClockRun.
  EXPECT_NE(run.log.str().find("TimStart"), std::string::npos);
}

// A leap year of hourly steps ends exactly on the end, hitting whole days
// exactly every 24 steps.
TEST(Clock, HourlyStepsSnapToWholeDays) {
  ClockRun run(Settings("01-Jan-1980", "31-Dec-1980", "Day"));
  Clock& clock = run.clock;
  clock.RdTimeSettings();
  clock.SetDelTim(1.0 / 24.0);
  for (int i = 1; i <= 8784; ++i) {
    // 8784 is 366 days of 24 hours; HourCount counts the hours past in the current day, e.g. 5
    // before step 6 and 0 again before step 25.
    EXPECT_EQ(clock.HourCount(), (i - 1) % 24);
    clock.AdvanceClock();
    if (i % 24 == 0) {
      // Exact equality is required: summing 1/24 in floating point would drift, so the clock must
      // land on the whole day number itself.
      ASSERT_EQ(clock.GetTim(), 29219.0 + i / 24) << i;
    }
  }
  EXPECT_EQ(clock.GetTim(), 29585.0);
  EXPECT_EQ(clock.GetTim(), clock.GetTimEnd());
}

TEST(Clock, TenMinuteStepsSnapToWholeDays) {
  ClockRun run(Settings("01-Jan-1980", "03-Jan-1980", "Day"));
  Clock& clock = run.clock;
  clock.RdTimeSettings();
  // 144 ten-minute steps make a day, so 432 steps run from 29219 to the end at 29222.
  clock.SetDelTim(1.0 / 144.0);
  for (int i = 1; i <= 3 * 144; ++i) {
    clock.AdvanceClock();
    if (i % 144 == 0) {
      ASSERT_EQ(clock.GetTim(), 29219.0 + i / 144);
    }
  }
  EXPECT_EQ(clock.MinuteCount(), 0);
  EXPECT_EQ(clock.GetTim(), clock.GetTimEnd());
}

TEST(Clock, PrintSchedules) {
  struct Case {
    const char* name;
    const char* start;
    const char* end;
    const char* option;
    double step;
    std::vector<double> firstPrints;
    std::size_t count;
  };
  // With hourly steps the first Month prints fall on 29250 (29219 plus January's 31 days) and
  // 29279 (plus the 29 days of February 1980); Decade prints fall on the 1st, 11th and 21st, six
  // of them for February and March 1981.
  const std::vector<Case> cases = {
      {"months of a leap year", "01-Jan-1980", "31-Dec-1980", "Month", 1.0,
       {DayNumberOf(1980, 2, 1), DayNumberOf(1980, 3, 1), DayNumberOf(1980, 4, 1)}, 12},
      {"months with hourly steps", "01-Jan-1980", "31-Dec-1980", "Month", 1.0 / 24,
       {29250.0, 29279.0, DayNumberOf(1980, 4, 1)}, 12},
      {"decades of February 1981", "01-Feb-1981", "31-Mar-1981", "Decade", 1.0,
       {DayNumberOf(1981, 2, 11), DayNumberOf(1981, 2, 21), DayNumberOf(1981, 3, 1), DayNumberOf(1981, 3, 11)}, 6},
      {"years", "01-Jan-1980", "31-Dec-1982", "Year", 1.0,
       {DayNumberOf(1981, 1, 1), DayNumberOf(1982, 1, 1), DayNumberOf(1983, 1, 1)}, 3},
      {"days with hourly steps", "01-Jan-1980", "31-Dec-1980", "Day", 1.0 / 24,
       {29220.0, 29221.0}, 366},
      {"hours with hourly steps", "01-Jan-1980", "31-Dec-1980", "Hour", 1.0 / 24,
       {29219.0 + 1.0 / 24, 29219.0 + 2.0 / 24}, 8784},
      {"hours with daily steps are never reached", "01-Jan-1980", "31-Dec-1980", "Hour", 1.0, {}, 0},
  };
  for (const Case& c : cases) {
    ClockRun run(Settings(c.start, c.end, c.option));
    run.clock.RdTimeSettings();
    const std::vector<double> prints = RunLoop(run.clock, c.step);
    ASSERT_EQ(prints.size(), c.count) << c.name;
    // Sub-day print times are not whole numbers, hence the tolerance.
    for (std::size_t i = 0; i < c.firstPrints.size(); ++i) EXPECT_NEAR(prints[i], c.firstPrints[i], 1e-9) << c.name << i;
    // Whole-day print times are hit exactly, the last one at the end.
    if (!prints.empty()) {
      EXPECT_EQ(prints.back(), run.clock.GetTimEnd()) << c.name;
    }
  }
}

TEST(Clock, YearPrintingStartsWithTheLengthOfTheFirstYear) {
  ClockRun run(Settings("01-Jan-1980", "31-Dec-1981", "Year"));
  run.clock.RdTimeSettings();
  // The Year interval is the length of the year starting at TimStart, 366 for 1980.
  EXPECT_EQ(run.clock.GetDelTimPrn(), 366.0);
  run.clock.SetDelTim(1.0);
  while (run.clock.GetTim() < run.clock.GetTimPrn()) run.clock.AdvanceClock();
  run.clock.AdvancePrintTime();
  // Once the print time has reached 01-Jan-1981, the interval becomes the 365 days of 1981.
  EXPECT_EQ(run.clock.GetDelTimPrn(), 365.0);
}

// Each later loop over the period sees the schedule of the first one.
TEST(Clock, ResetRepeatsTheSchedule) {
  for (const char* option : {"Month", "Hour", "Day", "Decade"}) {
    ClockRun run(Settings("01-Jan-1980", "31-Mar-1980", option));
    Clock& clock = run.clock;
    clock.RdTimeSettings();
    const std::vector<double> first = RunLoop(clock, 1.0 / 24);
    // Both resets are needed: one returns Tim to TimStart, the other restarts the print schedule.
    clock.ResetClock();
    clock.ResetPrintTime();
    EXPECT_EQ(clock.GetTim(), 29219.0);
    const std::vector<double> second = RunLoop(clock, 1.0 / 24);
    EXPECT_EQ(first, second) << option;
    clock.ResetClock();
    clock.ResetPrintTime();
    // Daily steps reproduce the schedule too, except for Hour, whose sub-day print times whole-day
    // steps never hit.
    EXPECT_EQ(RunLoop(clock, 1.0), option == std::string("Hour") ? std::vector<double>{} : first) << option;
  }
}

TEST(Clock, AutomaticPrintIntervalIsAThousandthOfThePeriod) {
  struct Case {
    const char* start;
    const char* end;
    double interval;
  };
  const Case cases[] = {
      {"01-Jan-1980", "01-Jan-2000", 7.0},  // 7304 days
      {"01-Jan-1980", "31-Dec-1980", 1.0},
      {"01-Jan-1980", "01-Jan-1980", 1.0},
  };
  for (const Case& c : cases) {
    ClockRun run(Settings(c.start, c.end, "Automatic"));
    run.clock.RdTimeSettings();
    // 7304 days give 7, while the 366-day period and the one-day period from 01-Jan to 01-Jan both
    // give 1.
    EXPECT_EQ(run.clock.GetDelTimPrn(), c.interval) << c.end;
  }
}

TEST(Clock, OtherPrintIntervalFromItsRecord) {
  ClockRun run(Settings("01-Jan-1980", "31-Dec-1980", "Other", "3.0  DelTimPrn  (d)\n"));
  run.clock.RdTimeSettings();
  EXPECT_EQ(run.clock.GetDelTimPrn(), 3.0);
  // 366 days in 3-day intervals give 122 prints.
  EXPECT_EQ(RunLoop(run.clock, 1.0).size(), 122u);
}

// Returns the record of the ModelError that RdTimeSettings throws; if nothing is thrown, it adds a
// failure and returns an empty record.
mu::ErrorRecord SettingsError(const std::string& text) {
  ClockRun run(text);
  try {
    run.clock.RdTimeSettings();
  } catch (const mu::ModelError& e) {
    return e.Record();
  }
  ADD_FAILURE() << "no error for\n" << text;
  return {};
}

TEST(Clock, BadTimeSettingsAreFatal) {
  struct Case {
    std::string text;
    std::string line1;
    std::string line2;
  };
  // Each case pairs bad settings with the first two message lines: a start before 1900, an end
  // before the start, Year, Month or Decade printing off its boundary, a fractional Other
  // interval, and dates that are illegal or not dates at all.
  const std::vector<Case> cases = {
      {Settings("31-Dec-1899", "31-Dec-1980", "Day"), "TimStart before 01-Jan-1900",
       "(Line 2 of file clock_test.drq)"},
      {Settings("02-Jan-1980", "01-Jan-1980", "Year"), "TimEnd < TimStart",
       "TimStart 02-Jan-1980 (Line 2 of file clock_test.drq), TimEnd 01-Jan-1980 (Line 3 of file "
       "clock_test.drq)"},
      {Settings("02-Jan-1980", "31-Dec-1980", "Year"), "OptDelTimPrn was set to Year",
       "TimStart must be set equal to the beginning of a year"},
      {Settings("02-Jan-1980", "31-Dec-1980", "Month"), "OptDelTimPrn was set to Month",
       "TimStart must be set equal to the beginning of a month"},
      {Settings("05-Feb-1981", "31-Dec-1981", "Decade"), "OptDelTimPrn was set to Decade",
       "TimStart must be set equal to the beginning of a decade"},
      {Settings("01-Jan-1980", "31-Dec-1980", "Other", "2.5  DelTimPrn  (d)\n"), "Print time step should be integer",
       "(Line 5 of file clock_test.drq)"},
      {Settings("31-Feb-1980", "31-Dec-1980", "Day"), "The following date is illegal:", "31-Feb-1980"},
      {Settings("01-Jan-1980-2500", "31-Dec-1980", "Day"), "The following date is illegal:", "01-Jan-1980-2500"},
      {Settings("01-Foo-1980", "31-Dec-1980", "Day"), "Illegal month in record TimStart",
       "Line 2 of file clock_test.drq: \"01-Foo-1980\" is not a date of the form dd-mmm-yyyy"},
      // The format message of a word that is no date ends with the place
      // of the word (the Part's last line speaks of coupling files).
      {Settings("01-Jan-1980", "1-1-1980", "Day"), "Fatal while reading record TimEnd",
       "Format must be dd-mmm-yyyy, dd-mmm or xx-Emgddd"},
  };
  for (const Case& c : cases) {
    const mu::ErrorRecord r = SettingsError(c.text);
    EXPECT_EQ(r.ErrFlag, -1) << c.text;
    EXPECT_EQ(r.Message1, c.line1) << c.text;
    EXPECT_EQ(r.Message2, c.line2) << c.text;
  }
  // A date error says where the word was read.
  EXPECT_EQ(SettingsError(Settings("01-Jan-1980", "1-1-1980", "Day")).Message3,
            "Line 3 of file clock_test.drq: \"1-1-1980\" is not a date of the form dd-mmm-yyyy");
  // An illegal calendar date puts the record and its line in Message3 rather than the word.
  EXPECT_EQ(SettingsError(Settings("31-Feb-1980", "31-Dec-1980", "Day")).Message3,
            "in record TimStart (Line 2 of file clock_test.drq)");
  // The reader's own errors: a print interval below one day, an unknown option.
  EXPECT_EQ(SettingsError(Settings("01-Jan-1980", "31-Dec-1980", "Other", "0.5  DelTimPrn  (d)\n")).ErrFlag, -1);
  EXPECT_EQ(SettingsError(Settings("01-Jan-1980", "31-Dec-1980", "Weekly")).ErrFlag, -1);
}

// The print interval of Other lies from one day to a century (36525 d, the
// longest run): both ends are read, one day less or one more is refused.
TEST(Clock, OtherPrintIntervalFromADayToACentury) {
  const std::string start = "01-Jan-1900", end = "31-Dec-1999";
  for (const char* edge : {"1.0", "36525.0"}) {
    ClockRun run(Settings(start, end, "Other", std::string(edge) + "  DelTimPrn  (d)\n"));
    EXPECT_NO_THROW(run.clock.RdTimeSettings()) << edge;
  }
  // 0.0 and 36526.0 lie just outside the range; the test checks only that DelTimPrn appears
  // somewhere in the three lines.
  for (const char* beyond : {"0.0", "36526.0"}) {
    const mu::ErrorRecord r =
        SettingsError(Settings(start, end, "Other", std::string(beyond) + "  DelTimPrn  (d)\n"));
    EXPECT_EQ(r.ErrFlag, -1) << beyond;
    EXPECT_NE((r.Message1 + r.Message2 + r.Message3).find("DelTimPrn"), std::string::npos)
        << beyond << ": " << r.Message1 << " / " << r.Message2 << " / " << r.Message3;
  }
}

// Two runs in one process keep their own clocks.
TEST(Clock, TwoRunsKeepTheirOwnClocks) {
  // Different periods and steps show that advancing one clock leaves the other untouched.
  ClockRun a(Settings("01-Jan-1980", "31-Dec-1980", "Day"));
  ClockRun b(Settings("01-Jan-1990", "31-Dec-1990", "Month"));
  a.clock.RdTimeSettings();
  b.clock.RdTimeSettings();
  a.clock.SetDelTim(1.0 / 24);
  b.clock.SetDelTim(1.0);
  for (int i = 0; i < 24; ++i) a.clock.AdvanceClock();
  b.clock.AdvanceClock();
  EXPECT_EQ(a.clock.GetTim(), 29220.0);
  EXPECT_EQ(b.clock.GetTim(), DayNumberOf(1990, 1, 2));
  // Whole-day steps leave the second clock's hour count at zero.
  EXPECT_EQ(b.clock.HourCount(), 0);
}

}  // namespace
