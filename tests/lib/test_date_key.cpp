/*
 * Checks the date-key routines, which hold a date and time in one double as yyyymmdd.hhmmss. They
 * are compared with the standard library's calendar and with the C library's six-decimal text of
 * the key. MakeDateKey builds keys, and SplitDateKey and DateKeyToDate take them apart. Day counts
 * start at 0 on 1 January 1900 and feed YearOfDay and DayOfYear. AdvanceKey and AddSpanToKey move
 * keys with calendar carries, while RdDate and DateStrToDateKey read the input forms and raise
 * ModelError on bad words. The random tests use fixed seeds so that a failure repeats.
 */
#include "lib/date_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "lib/error.h"

namespace {

using namespace std::chrono;

// Builds the eleven-character dd-Mon-yyyy text of a chrono date with the library's own month
// names; it serves as the expected text and as the failure note.
std::string Expected11(const year_month_day& ymd) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u-%s-%04d", static_cast<unsigned>(ymd.day()),
                std::string(mu::MonthName(static_cast<int>(static_cast<unsigned>(ymd.month())))).c_str(),
                static_cast<int>(ymd.year()));
  return buf;
}

// Every day from 1900 to 2100 against the standard library's calendar: the
// day count, the date texts, the leap years and the one-day advance.
TEST(DateKeyCalendar, EveryDayFrom1900To2100AgreesWithTheStandardCalendar) {
  const sys_days origin = year{1900} / January / 1;
  const sys_days last = year{2100} / December / 31;
  for (sys_days d = origin; d <= last; d += days{1}) {
    const year_month_day ymd{d};
    const int y = static_cast<int>(ymd.year());
    const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int dd = static_cast<int>(static_cast<unsigned>(ymd.day()));
    const double key = mu::MakeDateKey(y, m, dd);
    const double count = static_cast<double>((d - origin).count());

    ASSERT_EQ(mu::DateKeyToDay(key), count) << Expected11(ymd);
    const mu::KeyPieces p = mu::SplitDateKey(key);
    ASSERT_EQ(p.Year, y);
    ASSERT_EQ(p.Month, m);
    ASSERT_EQ(p.Day, dd);
    // A key at midnight prints as the date padded with six blanks, the width of an hour part such
    // as "-09:30".
    ASSERT_EQ(mu::DateKeyToDateStr(key).Str(), Expected11(ymd) + "      ");
    ASSERT_EQ(mu::YearOfDay(count), y);
    // DayOfYear counts from 1, so the first of January is day 1.
    ASSERT_EQ(mu::DayOfYear(count), (d - sys_days{ymd.year() / January / 1}).count() + 1);
    ASSERT_EQ(mu::IsLeapYear(y), ymd.year().is_leap());

    const year_month_day next{d + days{1}};
    const double nextKey = mu::MakeDateKey(static_cast<int>(next.year()),
                                           static_cast<int>(static_cast<unsigned>(next.month())),
                                           static_cast<int>(static_cast<unsigned>(next.day())));
    ASSERT_DOUBLE_EQ(mu::AdvanceKey(key, mu::TimeUnit::OneDay), nextKey) << Expected11(ymd);
  }
  // 80 years of 365 days plus the 19 leap days from 1904 to 1976 (1900 is not a leap year) give
  // 29200 + 19 = 29219.
  EXPECT_EQ(mu::DateKeyToDay(mu::MakeDateKey(1980, 1, 1)), 29219.0);
}

TEST(DateKey, SplitsIntoTheRecordAndItsText) {
  struct Case {
    double key;
    int y, mo, d, h, mi, s;
    const char* text;
  };
  const Case cases[] = {
      {mu::MakeDateKey(1980, 1, 1, 9, 30), 1980, 1, 1, 9, 30, 0, "1980-Jan-01 09:30:00 "},
      {mu::MakeDateKey(2000, 12, 31, 23, 59, 59), 2000, 12, 31, 23, 59, 59, "2000-Dec-31 23:59:59 "},
      {19800101.093, 1980, 1, 1, 9, 30, 0, "1980-Jan-01 09:30:00 "},
  };
  for (const Case& c : cases) {
    const mu::DateTime r = mu::DateKeyToDate(c.key);
    EXPECT_EQ(r.Year, c.y);
    EXPECT_EQ(r.Month, c.mo);
    EXPECT_EQ(r.Day, c.d);
    EXPECT_EQ(r.Hour, c.h);
    EXPECT_EQ(r.Minute, c.mi);
    EXPECT_EQ(r.Second, c.s);
    // The record keeps the key exactly as it was passed.
    EXPECT_EQ(r.Key, c.key);
    EXPECT_EQ(r.Text.Str(), c.text);
  }
}

// The pieces are the digits of the key as the C library writes it with 15
// characters and 6 decimals: keys of whole pieces, keys of any time, exact
// ties of the sixth decimal and the doubles beside them, the neighbours of
// decimal halves, keys of fewer digits and keys too wide for the text.
TEST(DateKey, PiecesAreTheDigitsOfTheKeyWithSixDecimals) {
  // When the printed key is not exactly 15 characters wide, as for 1e8 and above, want stays
  // default-constructed, and SplitDateKey must match that.
  const auto check = [](double key) {
    char buf[64];
    mu::KeyPieces want;
    if (std::snprintf(buf, sizeof buf, "%15.6f", key) == 15) {
      std::string t(buf);
      // For keys under eight integer digits the text starts with blanks: 5.0 prints as "
      // 5.000000", which reads as year 0, month 0, day 5.
      std::replace(t.begin(), t.end(), ' ', '0');  // leading blanks read as zeros
      // Characters 0-3 are the year, 4-5 the month and 6-7 the day; 8 is the point, then 9-10 the
      // hour, 11-12 the minute and 13-14 the second.
      want = {std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)),  std::stoi(t.substr(6, 2)),
              std::stoi(t.substr(9, 2)), std::stoi(t.substr(11, 2)), std::stoi(t.substr(13, 2))};
    }
    const mu::KeyPieces got = mu::SplitDateKey(key);
    ASSERT_EQ(got.Year, want.Year) << buf;
    ASSERT_EQ(got.Month, want.Month) << buf;
    ASSERT_EQ(got.Day, want.Day) << buf;
    ASSERT_EQ(got.Hour, want.Hour) << buf;
    ASSERT_EQ(got.Minute, want.Minute) << buf;
    ASSERT_EQ(got.Second, want.Second) << buf;
    const mu::KeyPieces ymd = mu::SplitDateKeyYMD(key);
    // SplitDateKeyYMD must give the same date as the full split with every time piece zero.
    ASSERT_EQ(ymd.Year * 10000 + ymd.Month * 100 + ymd.Day, want.Year * 10000 + want.Month * 100 + want.Day);
    ASSERT_EQ(ymd.Hour + ymd.Minute + ymd.Second, 0);
  };
  std::mt19937_64 gen(20261215);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 100000; ++i) {
    check(mu::MakeDateKey(1 + static_cast<int>(gen() % 9999), 1 + static_cast<int>(gen() % 12),
                          1 + static_cast<int>(gen() % 31), static_cast<int>(gen() % 24),
                          static_cast<int>(gen() % 60), static_cast<int>(gen() % 60)));
    // Plain numbers from below 1 up to below 1e9 probe keys that have fewer integer digits than a
    // date.
    check(unit(gen) * std::pow(10.0, static_cast<int>(gen() % 10)));
    const double whole = static_cast<double>(19000101 + gen() % 2000000);
    // k/128 has at most seven decimals, so some of these values sit exactly halfway between two
    // six-decimal texts, and the split must round as printf does.
    const double tie = whole + static_cast<double>(gen() % 128) / 128.0;  // seven decimals
    // A halfway point in the sixth decimal that a double cannot hold exactly; its neighbours from
    // nextafter probe both sides of the rounding.
    const double half = (std::floor(unit(gen) * 1e6) + 0.5) / 1e6 + whole;
    for (const double x : {tie, half}) {
      check(x);
      check(std::nextafter(x, 0.0));
      check(std::nextafter(x, 1e300));
    }
  }
  // Fixed edge keys: zero of both signs, a key whose six-decimal text rounds up into the next
  // integer, keys just below 1e8 whose rounding may add a sixteenth character, wide keys and a
  // negative key.
  for (const double x : {0.0, -0.0, 0.5, 5.0, 9999999.9999995, 99999999.9999994, 99999999.9999996, 1e8, 1e9,
                         1e15, -19800101.0})
    check(x);
}

TEST(DateKey, DateTextOfOutputLinesMarksTheMiddleOfTheHour) {
  EXPECT_EQ(mu::DateKeyToDateStr(mu::MakeDateKey(1980, 1, 1)).Str(), "01-Jan-1980      ");
  // The text of an hourly key always shows minute 30 of its hour: 09:00 and 09:45 both print as
  // 09:30, and hour 0 prints as the plain padded date.
  EXPECT_EQ(mu::DateKeyToDateStr(mu::MakeDateKey(1980, 1, 1, 9, 0)).Str(), "01-Jan-1980-09:30");
  EXPECT_EQ(mu::DateKeyToDateStr(mu::MakeDateKey(1980, 1, 1, 9, 45)).Str(), "01-Jan-1980-09:30");
  EXPECT_EQ(mu::DateKeyToDateStr(mu::MakeDateKey(1980, 1, 1, 0, 30)).Str(), "01-Jan-1980      ");
}

TEST(DateKey, LeapYearsOfRealYears) {
  // The real-year form follows the Gregorian rule: 2000 is a leap year, 1900 and 2100 are not.
  EXPECT_TRUE(mu::IsLeapYear(1980.0));
  EXPECT_TRUE(mu::IsLeapYear(2000.0));
  EXPECT_FALSE(mu::IsLeapYear(1900.0));
  EXPECT_FALSE(mu::IsLeapYear(1981.0));
  EXPECT_FALSE(mu::IsLeapYear(2100.0));
}

TEST(DateKeyRdDate, ReadsTheThreeForms) {
  // The three forms are dd-Mmm-yyyy-hhmm, dd-Mmm, which takes the year 1900, and dd-Mmm-yyyy;
  // trailing blanks are ignored.
  EXPECT_DOUBLE_EQ(mu::RdDate("01-Jan-1980-1230", "TimStart"), mu::MakeDateKey(1980, 1, 1, 12, 30));
  EXPECT_DOUBLE_EQ(mu::RdDate("01-Jan", "TimStart"), mu::MakeDateKey(1900, 1, 1));
  EXPECT_DOUBLE_EQ(mu::RdDate("29-Feb-1980", "TimStart"), mu::MakeDateKey(1980, 2, 29));
  EXPECT_DOUBLE_EQ(mu::RdDate("31-Dec-2000   ", "TimEnd"), mu::MakeDateKey(2000, 12, 31));
}

// Returns the record of the ModelError raised for word; if none is raised, it adds a test failure
// and returns an empty record.
mu::ErrorRecord RdDateError(const std::string& word) {
  try {
    mu::RdDate(word, "TimStart");
  } catch (const mu::ModelError& e) {
    return e.Record();
  }
  ADD_FAILURE() << "no error for " << word;
  return {};
}

TEST(DateKeyRdDate, BadWordsAreErrorsNamingTheRecord) {
  struct Case {
    const char* word;
    const char* line1;
    const char* line2;
  };
  // A badly shaped word gives the format message, and the month name must match its case; a
  // well-formed but impossible date (29 Feb in a common year, day 0, hour 25, minute 60) gives the
  // illegal-date message with the word on its second line.
  const Case cases[] = {
      {"1-Jan-1980", "Fatal while reading record TimStart 1-Jan-1980",
       "Format must be dd-mmm-yyyy, dd-mmm or xx-Emgddd"},
      {"01-Jan-1980-12h30", "Fatal while reading record TimStart 01-Jan-1980-12h30",
       "Format must be dd-mmm-yyyy, dd-mmm or xx-Emgddd"},
      {"ab-Jan-1980", "Fatal while reading record TimStart ab-Jan-1980",
       "Format must be dd-mmm-yyyy, dd-mmm or xx-Emgddd"},
      {"01-jan-1980", "Illegal month in record TimStart", ""},
      {"01-Foo-1980", "Illegal month in record TimStart", ""},
      {"29-Feb-1981", "The following date is illegal:", "29-Feb-1981"},
      {"31-Feb-1980", "The following date is illegal:", "31-Feb-1980"},
      {"00-Jan-1980", "The following date is illegal:", "00-Jan-1980"},
      {"01-Jan-1980-2500", "The following date is illegal:", "01-Jan-1980-2500"},
      {"01-Jan-1980-1260", "The following date is illegal:", "01-Jan-1980-1260"},
  };
  for (const Case& c : cases) {
    const mu::ErrorRecord r = RdDateError(c.word);
    EXPECT_EQ(r.ErrFlag, -1) << c.word;
    EXPECT_EQ(r.Message1, c.line1) << c.word;
    EXPECT_EQ(r.Message2, c.line2) << c.word;
    // The record name may appear on the first or the third line of the message.
    const bool namesRecord = r.Message1.find("TimStart") != std::string::npos ||
                             r.Message3.find("TimStart") != std::string::npos;
    EXPECT_TRUE(namesRecord) << c.word;
  }
}

TEST(DateKeyConversions, SecondsBetweenKeysInEitherOrder) {
  const double a = mu::MakeDateKey(1980, 2, 28, 23, 0, 0);
  const double b = mu::MakeDateKey(1980, 3, 1, 1, 30, 15);
  // 28-Feb 23:00 to 01-Mar 01:30:15 across 29-Feb: 26.5 h and 15 s.
  EXPECT_DOUBLE_EQ(mu::SecondsBetween(a, b), 26.5 * 3600 + 15);
  EXPECT_DOUBLE_EQ(mu::SecondsBetween(b, a), 26.5 * 3600 + 15);
  EXPECT_DOUBLE_EQ(mu::SecondsBetween(mu::MakeDateKey(1980, 1, 1, 9, 0), mu::MakeDateKey(1980, 1, 1, 9, 1, 1)), 61);
}

TEST(DateKeyConversions, DaysSinceStartAddsTheTimeOfDay) {
  const double start = mu::MakeDateKey(1980, 1, 1);
  EXPECT_DOUBLE_EQ(mu::DaysSinceStart(start, mu::MakeDateKey(1981, 1, 1, 12)), 366.5);
  EXPECT_DOUBLE_EQ(mu::DaysSinceStart(start, mu::DateKeyToDate(mu::MakeDateKey(1980, 1, 2, 6))), 1.25);
}

TEST(DateKeyConversions, YearAndDayOfADayCount) {
  EXPECT_EQ(mu::YearOfDay(-1.0), 1899.0);
  EXPECT_EQ(mu::YearOfDay(0.0), 1900.0);
  EXPECT_EQ(mu::DayOfYear(0.0), 1.0);
  EXPECT_EQ(mu::YearOfDay(29219.0), 1980.0);
  EXPECT_EQ(mu::DayOfYear(29219.75), 1.0);
  EXPECT_EQ(mu::DayOfYear(29219.0 + 365), 366.0);
}

TEST(DateKeyConversions, SpansMoveKeysWithCarriesAndBorrows) {
  // A span is written like the time part of a key, .hhmmss: 0.013045 is 1 h 30 min 45 s, and a
  // negative span gives pieces that are all negative.
  const mu::TimeSpanPieces s = mu::SplitTimeSpan(-0.013045);
  EXPECT_EQ(s.Hours, -1);
  EXPECT_EQ(s.Minutes, -30);
  EXPECT_EQ(s.Seconds, -45);
  struct Case {
    double key, span, expected;
  };
  // Carries and borrows cross a leap day, a year end in both directions, and a month end; a zero
  // span drops the 30 seconds of its key, giving 10:00.
  const Case cases[] = {
      {mu::MakeDateKey(1980, 2, 29, 23, 30), 0.01, mu::MakeDateKey(1980, 3, 1, 0, 30)},
      {mu::MakeDateKey(1980, 12, 31, 23, 45), 0.0020, mu::MakeDateKey(1981, 1, 1, 0, 5)},
      {mu::MakeDateKey(1981, 3, 1, 0, 15), -0.0030, mu::MakeDateKey(1981, 2, 28, 23, 45)},
      {mu::MakeDateKey(1980, 1, 1, 0, 0), -0.01, mu::MakeDateKey(1979, 12, 31, 23, 0)},
      {mu::MakeDateKey(1980, 1, 1, 10, 0, 30), 0.0, mu::MakeDateKey(1980, 1, 1, 10, 0)},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(mu::AddSpanToKey(c.key, c.span), c.expected) << c.key;
}

TEST(DateKeyConversions, DateHourTextToKey) {
  mu::DateTime r;
  // The hour form here is dd-Mmm-yyyy-hh:mm; an uppercase month name raises ModelError, and
  // MonthNumber returns the month as a double.
  mu::DateStrToDateKey(r, "05-Mar-1990-09:30");
  EXPECT_DOUBLE_EQ(r.Key, mu::MakeDateKey(1990, 3, 5, 9, 30));
  EXPECT_EQ(r.Text.Str(), "1990-Mar-05 09:30:00 ");
  // Another length keeps the previous record.
  mu::DateStrToDateKey(r, "05-Mar-1990");
  EXPECT_DOUBLE_EQ(r.Key, mu::MakeDateKey(1990, 3, 5, 9, 30));
  EXPECT_THROW(mu::DateStrToDateKey(r, "05-MAR-1990-09:30"), mu::ModelError);
  EXPECT_EQ(mu::MonthNumber("Dec", "x"), 12.0);
}

// Calendar steps of every unit, with their carries.
TEST(DateKeyAdvance, StepsCarryThroughTheCalendar) {
  using mu::MakeDateKey;
  using mu::TimeUnit;
  struct Case {
    double key;
    TimeUnit unit;
    int count;
    double expected;
  };
  // A month step from 31 January ends on 29 February 1980, and a year step from 29 February ends
  // on 28 February 1981; 49 hours from 23:00 is 72 hours from the day's start, three days later at
  // 00:00; TimeUnit::None leaves the key as it is.
  const Case cases[] = {
      {MakeDateKey(1980, 12, 31), TimeUnit::OneDay, 1, MakeDateKey(1981, 1, 1)},
      {MakeDateKey(1981, 2, 28), TimeUnit::OneDay, 1, MakeDateKey(1981, 3, 1)},
      {MakeDateKey(1980, 2, 28), TimeUnit::OneDay, 1, MakeDateKey(1980, 2, 29)},
      {MakeDateKey(1980, 1, 30), TimeUnit::OneDay, 60, MakeDateKey(1980, 3, 30)},
      {MakeDateKey(1980, 5, 4, 23), TimeUnit::OneHour, 1, MakeDateKey(1980, 5, 5, 0)},
      {MakeDateKey(1980, 5, 4, 23), TimeUnit::OneHour, 49, MakeDateKey(1980, 5, 7, 0)},
      {MakeDateKey(1980, 12, 31, 23, 59, 59), TimeUnit::OneSecond, 1, MakeDateKey(1981, 1, 1)},
      {MakeDateKey(1980, 12, 31, 23, 59), TimeUnit::OneMinute, 2, MakeDateKey(1981, 1, 1, 0, 1)},
      {MakeDateKey(1980, 1, 15), TimeUnit::OneMonth, 1, MakeDateKey(1980, 2, 15)},
      {MakeDateKey(1980, 11, 15), TimeUnit::OneMonth, 3, MakeDateKey(1981, 2, 15)},
      {MakeDateKey(1980, 1, 31), TimeUnit::OneMonth, 1, MakeDateKey(1980, 2, 29)},
      {MakeDateKey(1980, 2, 29), TimeUnit::OneYear, 1, MakeDateKey(1981, 2, 28)},
      {MakeDateKey(1980, 6, 1), TimeUnit::OneYear, 20, MakeDateKey(2000, 6, 1)},
      {MakeDateKey(1980, 6, 1, 5), TimeUnit::None, 1, MakeDateKey(1980, 6, 1, 5)},
      // Keys whose pieces are no valid time carry like any other.
      {MakeDateKey(1980, 1, 31, 24), TimeUnit::OneDay, 1, MakeDateKey(1980, 2, 2)},
      {MakeDateKey(1980, 1, 30, 0, 75), TimeUnit::OneDay, 1, MakeDateKey(1980, 1, 31, 1, 15)},
      {MakeDateKey(1980, 2, 0), TimeUnit::OneDay, 1, MakeDateKey(1980, 2, 1)},
      {MakeDateKey(1981, 2, 29), TimeUnit::OneDay, 1, MakeDateKey(1981, 3, 2)},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(mu::AdvanceKey(c.key, c.unit, c.count), c.expected)
        << mu::DateKeyToDate(c.key).Text.Str() << " unit " << static_cast<int>(c.unit) << " x" << c.count;
  }
}

// A day ahead is 24 hours ahead, whatever the time of day.
TEST(DateKeyAdvance, ADayIsTwentyFourHours) {
  std::mt19937_64 gen(1215);
  for (int i = 0; i < 20000; ++i) {
    const int year = 1900 + static_cast<int>(gen() % 300);
    const int month = 1 + static_cast<int>(gen() % 12);
    // Only real calendar days are drawn, using the month's length in that year.
    const int day = 1 + static_cast<int>(gen() % static_cast<unsigned>(mu::DaysInMonth(month, mu::IsGregorianLeapYear(year))));
    const double key = mu::MakeDateKey(year, month, day, static_cast<int>(gen() % 24), static_cast<int>(gen() % 60),
                                       static_cast<int>(gen() % 60));
    ASSERT_EQ(mu::AdvanceKey(key, mu::TimeUnit::OneDay), mu::AdvanceKey(key, mu::TimeUnit::OneHour, 24))
        << mu::DateKeyToDate(key).Text.Str();
  }
}

// An hourly timer over a leap year ends exactly on the next 1 January.
TEST(DateKeyAdvance, HourlyStepsOverALeapYear) {
  double key = mu::MakeDateKey(1980, 1, 1);
  // A leap year has 366 x 24 = 8784 hours, so the last step must land on the next year's first
  // midnight with no drift.
  for (int i = 0; i < 8784; ++i) key = mu::AdvanceKey(key, mu::TimeUnit::OneHour);
  EXPECT_EQ(key, mu::MakeDateKey(1981, 1, 1));
}

}  // namespace
