#include "fate/core/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "lib/date_key.h"
#include "lib/error.h"

namespace {

using namespace std::chrono;

struct Day {
  int Year, Month, Dom, DayOfYear, MonthDays;
  bool Leap;
  std::string Text;  // dd-mmm-yyyy
};

Day Describe(sys_days d) {
  const year_month_day ymd{d};
  Day r;
  r.Year = static_cast<int>(ymd.year());
  r.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  r.Dom = static_cast<int>(static_cast<unsigned>(ymd.day()));
  r.DayOfYear = static_cast<int>((d - sys_days{ymd.year() / January / 1}).count()) + 1;
  r.MonthDays = static_cast<int>(static_cast<unsigned>((ymd.year() / ymd.month() / last).day()));
  r.Leap = ymd.year().is_leap();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%s-%04d", r.Dom, std::string(mu::MonthName(r.Month)).c_str(), r.Year);
  r.Text = buf;
  return r;
}

// Every day from 1900 to 2100 against the standard library's calendar.
TEST(Calendar, EveryDayFrom1900To2100AgreesWithTheStandardCalendar) {
  const sys_days origin = year{1900} / January / 1;
  const sys_days last = year{2100} / December / 31;
  for (sys_days d = origin; d <= last; d += days{1}) {
    const Day c = Describe(d);
    const double t = static_cast<double>((d - origin).count());  // day number at 00:00
    const double n = t + 1.0;                                     // day index

    ASSERT_EQ(fate::DateToDay(c.Year, c.Month, c.Dom), n) << c.Text;
    ASSERT_EQ(fate::IsLeapYear(c.Year), c.Leap) << c.Text;

    const fate::DateRecord r = fate::DayToDate(t);
    ASSERT_EQ(r.Year, c.Year) << c.Text;
    ASSERT_EQ(r.Month, c.Month) << c.Text;
    ASSERT_EQ(r.Day, c.Dom) << c.Text;
    ASSERT_EQ(r.DayOfYear, c.DayOfYear) << c.Text;
    ASSERT_EQ(r.Hour, 0.0) << c.Text;
    ASSERT_EQ(fate::DateToDay(r), n) << c.Text;
    ASSERT_EQ(fate::DayToDateStr(t).Str(), c.Text + "      ");
    ASSERT_EQ(fate::DayToDateStr(t + 0.5).Str(), c.Text + "-12h00");

    // With a day index the calendar functions describe that day.
    ASSERT_EQ(fate::YearOfDay(n), c.Year) << c.Text;
    ASSERT_EQ(fate::DayOfYear(n), c.DayOfYear) << c.Text;
    ASSERT_EQ(fate::MonthOfDay(n), c.Month) << c.Text;
    // With a day number at 00:00 it is the first day of a month exactly on the 1st.
    ASSERT_EQ(fate::IsFirstDayOfMonth(t), c.Dom == 1) << c.Text;
    ASSERT_EQ(fate::DecimalYear(n), c.Year + (c.DayOfYear - 1.0) / (c.Leap ? 366.0 : 365.0)) << c.Text;

    // Lengths of the periods that begin on the day (also at any hour of it).
    const int decade = (c.Dom == 1 || c.Dom == 11) ? 10 : (c.Dom == 21 ? c.MonthDays - 20 : 0);
    ASSERT_EQ(fate::DecadeLength(t), decade) << c.Text;
    ASSERT_EQ(fate::DecadeLength(t + 0.75), decade) << c.Text;
    ASSERT_EQ(fate::MonthLength(t), c.Dom == 1 ? c.MonthDays : 0) << c.Text;
    ASSERT_EQ(fate::YearLength(t + 0.5), c.DayOfYear == 1 ? (c.Leap ? 366 : 365) : 0) << c.Text;
  }
}

TEST(Calendar, FixedPointsOfTheDayNumbers) {
  EXPECT_EQ(fate::DateToDay(1900, 1, 1), 1.0);
  EXPECT_EQ(fate::DateToDay(1900, 3, 1), 60.0);
  EXPECT_EQ(fate::DateToDay(1904, 3, 1), 1521.0);
  EXPECT_EQ(fate::DayNumberOf(1980, 1, 1), 29219.0);
  EXPECT_EQ(fate::DayNumberOf(1980, 1, 1, 12, 30), 29219.0 + 12.5 / 24.0);
  EXPECT_FALSE(fate::IsLeapYear(1900));
  EXPECT_FALSE(fate::IsLeapYear(1981));
  EXPECT_FALSE(fate::IsLeapYear(2100));
  EXPECT_TRUE(fate::IsLeapYear(1904));
  EXPECT_TRUE(fate::IsLeapYear(2000));
}

TEST(Calendar, DateTextsOfTimesOfDay) {
  struct Case {
    double t;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "01-Jan-1900      "},
      {59.0, "01-Mar-1900      "},
      {29219.0, "01-Jan-1980      "},
      {29219.5, "01-Jan-1980-12h00"},
      {29219 + 5.0 / 24, "01-Jan-1980-05h00"},
      {29219 + 9.5 / 24, "01-Jan-1980-09h30"},
      {29219 + 9.05 / 24, "01-Jan-1980-09h00"},  // up to 0.1 hour past: the whole hour
      {29219 + 9.2 / 24, "01-Jan-1980-09h30"},
      {29220 - 1e-8, "02-Jan-1980-00h00"},  // near midnight: the next day
      {29219.9995, "02-Jan-1980-00h30"},
      {29584.0 + 23.0 / 24, "31-Dec-1980-23h00"},
  };
  for (const Case& c : cases) EXPECT_EQ(fate::DayToDateStr(c.t).Str(), c.text) << c.t;
  EXPECT_EQ(fate::DayToDateStr(29219.5).Date(), "01-Jan-1980");
}

// The kept text of a day is that of every time of the day: hour steps summed
// as the clock sums them, steps of odd lengths, times at and around midnight
// and the half hours, in order and jumping back and forth between days.
TEST(Calendar, DateTextCacheGivesTheTextsOfDayToDateStr) {
  fate::DateTextCache cache;
  double t = 29219.0;  // 01-Jan-1980, through a leap year and a turn of the year
  for (int k = 0; k < 2 * 366 * 24; ++k, t += 1.0 / 24.0)
    ASSERT_EQ(cache.Of(t).View(), fate::DayToDateStr(t).View()) << k;
  for (double step : {1.0 / 48.0, 0.013, 1.0 / 1440.0})
    for (double u = 1.0e4; u < 1.0e4 + 3.0; u += step)
      ASSERT_EQ(cache.Of(u).View(), fate::DayToDateStr(u).View()) << u;
  const double offsets[] = {0.0,  1e-12,         1e-10,       1e-9,   1e-8,       0.9989,
                            0.999, 0.999 + 1e-12, 0.9991,      0.9995, 0.9999,     1.0 - 1e-6,
                            1.0 - 1e-9, 1.0 - 1e-10, 1.0 - 1e-12, 0.5,  9.05 / 24, 9.2 / 24,
                            5.0 / 24 - 1e-9, -1e-12,  -1e-9};
  for (double day : {-36525.0, -1.0, 0.0, 59.0, 29219.0, 29583.0, 29584.0, 51544.0, 73049.0})
    for (double offset : offsets) {
      const double u = day + offset;
      EXPECT_EQ(cache.Of(u).View(), fate::DayToDateStr(u).View()) << day << " + " << offset;
      EXPECT_EQ(cache.Of(u - 400.0).View(), fate::DayToDateStr(u - 400.0).View()) << u;
    }
  for (double odd : {std::nan(""), 1e300, -1e300, 3.0e8, -3.0e8})
    EXPECT_EQ(cache.Of(odd).View(), fate::DayToDateStr(odd).View()) << odd;
}

// The kept calendar record of a day is that of DayToDate for every time of
// the day, the hours included, also when texts are asked in between.
TEST(Calendar, DateTextCacheGivesTheRecordsOfDayToDate) {
  fate::DateTextCache cache;
  const auto expectSame = [&](double u) {
    const fate::DateRecord got = cache.DateOf(u), want = fate::DayToDate(u);
    ASSERT_EQ(got.Year, want.Year) << u;
    ASSERT_EQ(got.Month, want.Month) << u;
    ASSERT_EQ(got.Day, want.Day) << u;
    ASSERT_EQ(got.DayOfYear, want.DayOfYear) << u;
    ASSERT_EQ(got.Hour, want.Hour) << u;
    ASSERT_EQ(got.Minute, want.Minute) << u;
    ASSERT_EQ(got.DayNumber, want.DayNumber) << u;
  };
  double t = 29219.0;
  for (int k = 0; k < 2 * 366 * 24; ++k, t += 1.0 / 24.0) {
    expectSame(t);
    if (k % 7 == 0) {
      ASSERT_EQ(cache.Of(t + 0.5).View(), fate::DayToDateStr(t + 0.5).View());
    }
  }
  for (double day : {-36525.0, -1.0, 0.0, 29218.0, 29219.0, 29584.0})
    for (double offset : {0.0, 1e-12, 5.0 / 24 - 1e-9, 0.5, 0.999, 0.9995, 0.9999, 1.0 - 1e-9,
                          1.0 - 1e-10, -1e-10})
      expectSame(day + offset);
}

TEST(Calendar, HoursOfTheDayAreNotTruncated) {
  const fate::DateRecord r = fate::DayToDate(29219 + 10.5 / 24);
  EXPECT_EQ(r.Hour, 10.5);
  EXPECT_EQ(r.Minute, 0.0);
  EXPECT_EQ(r.DayNumber, 29219 + 10.5 / 24);
  // Just below a whole hour the hour is raised to it.
  EXPECT_EQ(fate::DayToDate(29219 + 5.0 / 24 - 1e-9).Hour, 5.0);
  // Within 1e-9 below the start of a year the time already belongs to it.
  EXPECT_EQ(fate::DayToDate(29219.0 - 1e-10).Year, 1980.0);
}

// A day number is the instant just before it for the year functions.
TEST(Calendar, DayNumbersAtTheTurnOfTheYear) {
  EXPECT_EQ(fate::YearOfDay(29219.0), 1979.0);
  EXPECT_EQ(fate::DayOfYear(29219.0), 365.0);
  EXPECT_EQ(fate::YearOfDay(29219.5), 1980.0);
  EXPECT_EQ(fate::DayOfYear(29219.5), 0.0);
  EXPECT_EQ(fate::YearOfDay(29220.0), 1980.0);
  EXPECT_EQ(fate::DayOfYear(29220.0), 1.0);
  EXPECT_EQ(fate::MonthOfDay(29219.5), 1);
  EXPECT_EQ(fate::YearOfDay(0.0), 1899.0);
  // During the first day of a month, except on 1 January after its 00:00.
  EXPECT_TRUE(fate::IsFirstDayOfMonth(29250.5));  // 01-Feb-1980 12:00
  EXPECT_TRUE(fate::IsFirstDayOfMonth(29219.0));  // 01-Jan-1980 00:00
  EXPECT_FALSE(fate::IsFirstDayOfMonth(29219.5));
}

TEST(Calendar, DecimalYears) {
  EXPECT_DOUBLE_EQ(fate::DecimalYear(29220.0), 1980.0);
  EXPECT_DOUBLE_EQ(fate::DecimalYear(29250.0), 1980.0 + 30.0 / 366.0);
  EXPECT_DOUBLE_EQ(fate::DecimalYear(29219.0), 1979.0 + 364.0 / 365.0);
  EXPECT_DOUBLE_EQ(fate::DecimalYear(29219.5), 1980.0 - 1.0 / 366.0);
}

TEST(Calendar, PeriodLengths) {
  const double feb80 = fate::DayNumberOf(1980, 2, 1);
  const double feb81 = fate::DayNumberOf(1981, 2, 1);
  EXPECT_EQ(fate::MonthLength(feb80), 29);
  EXPECT_EQ(fate::MonthLength(feb81), 28);
  EXPECT_EQ(fate::MonthLength(fate::DayNumberOf(1980, 2, 29)), 0);
  EXPECT_EQ(fate::DecadeLength(fate::DayNumberOf(1980, 2, 21)), 9);
  EXPECT_EQ(fate::DecadeLength(fate::DayNumberOf(1981, 2, 21)), 8);
  EXPECT_EQ(fate::DecadeLength(fate::DayNumberOf(1981, 2, 5)), 0);
  EXPECT_EQ(fate::YearLength(fate::DayNumberOf(1980, 1, 1)), 366);
  EXPECT_EQ(fate::YearLength(fate::DayNumberOf(1981, 1, 1)), 365);
  EXPECT_EQ(fate::YearLength(fate::DayNumberOf(1981, 1, 2)), 0);
}

TEST(Calendar, MonthNamesAreCaseSensitive) {
  EXPECT_EQ(fate::MonthNumber("Jan", "TimStart"), 1.0);
  EXPECT_EQ(fate::MonthNumber("Dec", "TimStart"), 12.0);
  for (const char* name : {"jan", "JAN", "Foo", "Ja", ""}) {
    try {
      fate::MonthNumber(name, "Loadings  ");
      ADD_FAILURE() << name;
    } catch (const mu::ModelError& e) {
      EXPECT_EQ(e.Record().Message1, "Illegal month in record Loadings");
      EXPECT_EQ(e.Record().ErrFlag, -1);
    }
  }
}

// Dates before 1900 follow the same calendar with negative day numbers.
TEST(Calendar, DatesBefore1900) {
  EXPECT_EQ(fate::DayNumberOf(1899, 12, 31), -1.0);
  const fate::DateRecord r = fate::DayToDate(-0.5);
  EXPECT_EQ(r.Year, 1899.0);
  EXPECT_EQ(r.Month, 12.0);
  EXPECT_EQ(r.Day, 31.0);
  EXPECT_EQ(r.Hour, 12.0);
  EXPECT_EQ(fate::DayToDateStr(-366.0).Str(), "31-Dec-1898      ");
}

}  // namespace
