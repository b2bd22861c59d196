/*
 * Tests for mu::Timers, read from a keyword file that Input builds with a TimStart and a TimEnd
 * line. The timers stay zero until RdTimeSettings reads the period. After that, the current, Prn
 * and PrnP2q timers start at TimStart, and TimEnd becomes the first day after the end month.
 * AdvanceTimer moves only the timer it names, by a unit word and a count. SetStep sets the unit
 * and count that a daily loop reads back, and GetDelTim gives short steps in days. A bad period
 * raises ModelError with ErrFlag -1.
 */
#include "lib/timer.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/profile.h"

namespace {

using mu::MakeDateKey;

// The last line ends in "\r\n", so TimEnd is read from a CRLF line; the first line is a comment.
mu::KeywordFile Input(const std::string& start, const std::string& end) {
  const std::string text = "* period of the run\n" + start + " TimStart\n" + end + " TimEnd\r\n";
  return mu::KeywordFile("timer_test.inp", text, mu::Profile::PrzmVado());
}

// Constructing reads nothing; the period is only taken in by RdTimeSettings.
TEST(Timers, ZeroBeforeTheTimeSettingsAreRead) {
  mu::KeywordFile input = Input("01-Jan-1980", "31-Dec-1980");
  mu::Timers timers(input);
  EXPECT_EQ(timers.GetTim(), 0.0);
  EXPECT_EQ(timers.GetTimEnd(), 0.0);
}

TEST(Timers, PeriodOfWholeMonthsEndsOnTheNextFirstDay) {
  struct Case {
    const char* start;
    const char* end;
    double timEnd;
  };
  // The leap year matters: 29-Feb-1980 ends on 1-Mar-1980, and 28-Feb-1981 ends on 1-Mar-1981.
  const Case cases[] = {
      {"01-Jan-1980", "31-Dec-1980", MakeDateKey(1981, 1, 1)},
      {"01-Jan-1980", "30-Nov-1980", MakeDateKey(1980, 12, 1)},
      {"01-Jan-1980", "29-Feb-1980", MakeDateKey(1980, 3, 1)},
      {"01-Feb-1981", "28-Feb-1981", MakeDateKey(1981, 3, 1)},
  };
  for (const Case& c : cases) {
    mu::KeywordFile input = Input(c.start, c.end);
    mu::Timers timers(input);
    timers.RdTimeSettings();
    const double start = mu::RdDate(c.start, "TimStart");
    EXPECT_EQ(timers.GetTimStart(), start) << c.end;
    EXPECT_EQ(timers.GetTim(), start);
    EXPECT_EQ(timers.GetTimPrn(), start);
    EXPECT_EQ(timers.GetTimPrnP2q(), start);
    EXPECT_EQ(timers.GetTimEnd(), c.timEnd) << c.end;
  }
}

// Each case must fail with its Message1 and ErrFlag -1; 31-Feb-1980 is reported as an illegal
// date.
TEST(Timers, BadPeriodsAreFatalInTheirOrder) {
  struct Case {
    const char* start;
    const char* end;
    const char* message;
  };
  const Case cases[] = {
      {"01-Jan-1980", "15-Dec-1980", "End should be on the last day of the month"},
      {"02-Jan-1980", "31-Dec-1980", "Start should be on the first day of the month"},
      // TimEnd before TimStart is reported before the month checks.
      {"02-Jan-1980", "15-Dec-1979", "TimEnd < TimStart"},
      {"01-Jan-1980", "31-Feb-1980", "The following date is illegal:"},
  };
  for (const Case& c : cases) {
    mu::KeywordFile input = Input(c.start, c.end);
    mu::Timers timers(input);
    try {
      timers.RdTimeSettings();
      ADD_FAILURE() << "no error for " << c.start << " " << c.end;
    } catch (const mu::ModelError& e) {
      EXPECT_EQ(e.Record().Message1, c.message);
      EXPECT_EQ(e.Record().ErrFlag, -1);
    }
  }
  mu::KeywordFile input = Input("01-Jan-1980", "31-Dec-1980");
  mu::Timers timers(input);
  // SetTimeSettings checks its dates directly too, without reading the file.
  EXPECT_THROW(timers.SetTimeSettings(MakeDateKey(1899, 12, 1), MakeDateKey(1980, 1, 31)), mu::ModelError);
}

// The count defaults to 1. Thirty days from 1-Dec-1980 gives 31-Dec, one more gives 1-Jan-1981,
// and trailing blanks in "PRZM  " still match.
TEST(Timers, AdvanceMovesOnlyTheNamedTimer) {
  mu::KeywordFile input = Input("01-Dec-1980", "28-Feb-1981");
  mu::Timers timers(input);
  timers.RdTimeSettings();
  const double start = MakeDateKey(1980, 12, 1);

  timers.AdvanceTimer("PRZM", "OneDay", 30);
  EXPECT_EQ(timers.GetTim(), MakeDateKey(1980, 12, 31));
  timers.AdvanceTimer("PRZM  ", "OneDay");
  EXPECT_EQ(timers.GetTim(), MakeDateKey(1981, 1, 1));
  EXPECT_EQ(timers.GetTimPrn(), start);

  timers.AdvanceTimer("Prn", "OneHour");
  EXPECT_EQ(timers.GetTimPrn(), MakeDateKey(1980, 12, 1, 1));
  // Three months from 1-Dec-1980 gives 1-Mar-1981. TimEnd, already 1-Mar-1981 after reading, plus
  // one year gives 1-Mar-1982.
  timers.AdvanceTimer("PrnP2q", "OneMonth", 3);
  EXPECT_EQ(timers.GetTimPrnP2q(), MakeDateKey(1981, 3, 1));
  timers.AdvanceTimer("TimEnd", "OneYear");
  EXPECT_EQ(timers.GetTimEnd(), MakeDateKey(1982, 3, 1));

  // Unknown timer names and unit words change nothing.
  timers.AdvanceTimer("Clock", "OneDay");
  // A known timer with an unknown unit word is left as it was.
  timers.AdvanceTimer("PRZM", "OneWeek");
  EXPECT_EQ(timers.GetTim(), MakeDateKey(1981, 1, 1));
  EXPECT_EQ(timers.GetTimStart(), start);
}

// The postprocessor's loop: one day per step until the end timer.
TEST(Timers, DailyLoopVisitsEveryDayOfThePeriod) {
  mu::KeywordFile input = Input("01-Jan-1980", "31-Dec-1981");
  mu::Timers timers(input);
  timers.RdTimeSettings();
  timers.SetStep("OneDay", 1);
  int steps = 0;
  // 1980 has 366 days and 1981 has 365, so 731 steps. Prn moves a day whenever Tim reaches it and
  // ends level with Tim.
  while (timers.GetTim() < timers.GetTimEnd()) {
    if (timers.GetTim() >= timers.GetTimPrn()) timers.AdvanceTimer("Prn", "OneDay");
    timers.AdvanceTimer("PRZM", timers.StepUnit(), timers.StepCount());
    ++steps;
  }
  EXPECT_EQ(steps, 366 + 365);
  EXPECT_EQ(timers.GetTim(), MakeDateKey(1982, 1, 1));
  EXPECT_EQ(timers.GetTimPrn(), MakeDateKey(1982, 1, 1));
  EXPECT_DOUBLE_EQ(timers.DaysSinceStart(timers.GetTim()), 731.0);
}

// Each block builds fresh Timers from the same input. Three hours is 3/24 = 0.125 days, 100
// minutes is 100/1440, and a day step leaves GetDelTim at 0.
TEST(Timers, StepInDaysForShortUnits) {
  mu::KeywordFile input = Input("01-Jan-1980", "31-Dec-1980");
  {
    mu::Timers timers(input);
    timers.SetStep("OneHour", 3);
    EXPECT_DOUBLE_EQ(timers.GetDelTim(), 3.0 / 24.0);
  }
  {
    mu::Timers timers(input);
    timers.SetStep("OneMinute", 100);
    EXPECT_DOUBLE_EQ(timers.GetDelTim(), 100.0 / 1440.0);
  }
  {
    mu::Timers timers(input);
    timers.SetStep("OneDay", 1);
    EXPECT_EQ(timers.GetDelTim(), 0.0);
  }
}

}  // namespace
