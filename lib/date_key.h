// Calendar arithmetic and date keys.
//
// The postprocessors keep every time as a date key: one real that reads as the
// date and time in decimal digits,
//   key = year*10000 + month*100 + day + hour/100 + minute/10000 + second/1e6,
// so 09:30 on 01-Jan-1980 is 19800101.093. Keys order like the times they
// stand for. This header also holds the Gregorian calendar helpers that the
// fate model's day-number calendar builds on (days counted from 01-Jan-1900).
//
// Everything here is a pure function of its arguments: no state, no
// allocation (texts are returned as fixed-size character arrays).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mu {

// A text of exactly N characters held by value (no allocation).
template <std::size_t N>
struct FixedText {
  std::array<char, N> Chars{};

  std::string_view View() const { return {Chars.data(), N}; }
  operator std::string_view() const { return View(); }
  std::string Str() const { return std::string(View()); }
  friend bool operator==(const FixedText& a, std::string_view b) { return a.View() == b; }
};

// ---------------------------------------------------------------------------
// Gregorian calendar on whole years and months
// ---------------------------------------------------------------------------

// "JanFebMarAprMayJunJulAugSepOctNovDec": month m is the three characters at
// position 3m-2. A month outside 1..12 gives "???".
inline constexpr std::string_view kMonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
std::string_view MonthName(int month);

// Gregorian leap year of a whole year.
constexpr bool IsGregorianLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

namespace detail {
inline constexpr std::array<int, 12> kMonthLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
inline constexpr std::array<int, 12> kFirstDay = {1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
constexpr int ClampMonth(int month) { return month < 1 ? 1 : (month > 12 ? 12 : month); }
// Integer division rounded towards minus infinity.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
// Days from 01-Jan of year 1 to 01-Jan of the year.
constexpr std::int64_t DaysBeforeYearFromOne(std::int64_t year) {
  const std::int64_t y = year - 1;
  return 365 * y + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400);
}
}  // namespace detail

// Days in month 1..12 (February 29 in a leap year); a month outside 1..12 is
// taken as the nearest valid one.
constexpr int DaysInMonth(int month, bool leap) {
  const int m = detail::ClampMonth(month);
  return detail::kMonthLength[static_cast<std::size_t>(m - 1)] + ((leap && m == 2) ? 1 : 0);
}

// Day of the year of the first day of month 1..12 (1, 32, 60 or 61, ...).
constexpr int FirstDayOfMonth(int month, bool leap) {
  const int m = detail::ClampMonth(month);
  return detail::kFirstDay[static_cast<std::size_t>(m - 1)] + ((leap && m > 2) ? 1 : 0);
}

// Day of the year of the last day of month 1..12 (31, 59 or 60, ..., 365 or 366).
constexpr int LastDayOfMonth(int month, bool leap) {
  return FirstDayOfMonth(month, leap) + DaysInMonth(month, leap) - 1;
}

// Whole days from 01-Jan-1900 to 01-Jan of the year (negative before 1900,
// proleptic Gregorian calendar).
constexpr std::int64_t DaysFrom1900ToYear(std::int64_t year) {
  return detail::DaysBeforeYearFromOne(year) - detail::DaysBeforeYearFromOne(1900);
}

// Reads an integer field of a date text in fixed columns: blanks are ignored,
// a leading sign is allowed, a blank field is 0. False when the field holds
// anything else (value unchanged).
bool ReadIntField(std::string_view field, int& value);

// ---------------------------------------------------------------------------
// Date keys
// ---------------------------------------------------------------------------

// The calendar form of a date key. Text is yyyy-Mmm-dd hh:mm:ss and a blank.
struct DateTime {
  double Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  double Key = 0;
  FixedText<21> Text{};
};

struct KeyPieces {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

struct TimeSpanPieces {
  int Hours = 0, Minutes = 0, Seconds = 0;
};

// The key of the pieces.
double MakeDateKey(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Splits a key into its pieces as the digits of its text yyyymmdd.hhmmss
// (the key written with 6 decimals), so a key built from whole pieces splits
// back into the same pieces.
KeyPieces SplitDateKey(double key);
// Only year, month and day (hour, minute, second are 0).
KeyPieces SplitDateKeyYMD(double key);

// The record of a key with its Key and Text. Keys whose pieces are not a valid
// date are converted without complaint.
DateTime DateKeyToDate(double key);

// The date text of output lines: "dd-mmm-yyyy" and six blanks when the hour
// is 0, otherwise "dd-mmm-yyyy-hh:30" (the middle of the hour, whatever the
// minutes of the key).
FixedText<17> DateKeyToDateStr(double key);

// Gregorian leap year of a real year; remainders compared with 0 within 1e-8.
bool IsLeapYear(double year);

// Month number 1..12 of "Jan".."Dec" (case-sensitive). Any other name is a
// fatal input error "Illegal month in record <record>".
double MonthNumber(std::string_view name, std::string_view record);

// Reads a date word of the input file: "dd-mmm-yyyy" (11 characters),
// "dd-mmm-yyyy-hhmm" (16) or "dd-mmm" (6, year 1900). A word of another
// length or with unreadable fields, an unknown month name, and a date that
// does not exist (day outside the month, hour above 23, minute above 59) are
// fatal input errors naming the record.
double RdDate(std::string_view word, std::string_view record);

// Whole days from 01-Jan-1900 to the key's date (01-Jan-1900 gives 0); the
// time of day is ignored.
double DateKeyToDay(double key);

// Seconds from the earlier to the later key, whatever their order.
double SecondsBetween(double key1, double key2);

// Whole days from the date of start to the date of key, plus the time of day
// of key as a fraction of a day.
double DaysSinceStart(double startKey, double key);
double DaysSinceStart(double startKey, const DateTime& date);

// Year of a day count d (01-Jan-1900 = 0): the last year whose 1 January is
// at or before d.
double YearOfDay(double d);
// trunc(d) + 1 - (day count of 1 January of YearOfDay(d)).
double DayOfYear(double d);

// Pieces of a span written like the fraction of a key (+-0.hhmmss); all
// pieces are negative for a negative span.
TimeSpanPieces SplitTimeSpan(double span);

// The key moved by the span (+-0.hhmmss), with carries and borrows through
// hours, days, months and years; seconds are dropped from the result.
double AddSpanToKey(double key, double span);

// The record of a 17-character date-hour text "dd-mmm-yyyy-hh?mm". A text of
// another length leaves the record as it is (the caller's previous result).
void DateStrToDateKey(DateTime& record, std::string_view text);

// Time units of the timers.
enum class TimeUnit { OneSecond, OneMinute, OneHour, OneDay, OneMonth, OneYear, None };
// The unit of a unit word ("OneSecond" ... "OneYear", trailing blanks
// ignored); None for any other word.
TimeUnit TimeUnitOfWord(std::string_view word);

// The key moved forward by count units on the calendar. Sub-day units carry
// into days, days carry through month ends and leap years, and month and year
// steps keep the day within the length of the month reached (31-Jan plus one
// month is the last day of February). The result is always a valid key.
double AdvanceKey(double key, TimeUnit unit, int count = 1);

}  // namespace mu
