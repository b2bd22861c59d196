// Day numbers and the calendar of the fate model.
//
// Every time of the fate model is a day number: a real count of days since
// 01-Jan-1900 00:00, so 0.0 is 01-Jan-1900 00:00, 59.0 is 01-Mar-1900 (1900
// is not a leap year) and 29219.0 is 01-Jan-1980; the fraction is the time of
// day. DateToDay of a calendar date gives its day index, one higher than the
// day number of its 00:00 (01-Jan-1900 has day index 1).
//
// YearOfDay, DayOfYear, MonthOfDay and IsFirstDayOfMonth take a day index;
// given a day number they describe the instant just before it (00:00 on
// 1 January belongs to the previous year), which the print schedule and the
// summary report rely on.
//
// All operations are pure functions over values and allocate nothing; the
// year searches are closed formulas. Years before 1900 follow the same
// Gregorian calendar (their day numbers are negative).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace fate {

// The calendar form of a day number.
struct DateRecord {
  double Year = 0;
  double Month = 0;
  double Day = 0;
  double Hour = 0;  // hours of the day, possibly fractional (10:30 is 10.5)
  double Minute = 0;
  double DayOfYear = 0;
  double DayNumber = 0;
};

// The 17-character date text of output files, held by value.
struct DateText {
  std::array<char, 17> Chars{};

  std::string_view View() const { return {Chars.data(), Chars.size()}; }
  operator std::string_view() const { return View(); }
  std::string Str() const { return std::string(View()); }
  // "dd-mmm-yyyy", the date without the hour.
  std::string_view Date() const { return View().substr(0, 11); }
  friend bool operator==(const DateText& a, std::string_view b) { return a.View() == b; }
};

// Gregorian leap year; remainders compared with 0 within 1e-9.
bool IsLeapYear(double year);

// Day index of Year, Month and Day (01-Jan-1900 = 1). The day is not checked
// against the month's length; a month outside 1..12 counts as the nearest.
double DateToDay(double year, double month, double day);
inline double DateToDay(const DateRecord& date) { return DateToDay(date.Year, date.Month, date.Day); }

// Day number of a date at a time of day: DateToDay - 1 + hour/24 + minute/1440.
double DayNumberOf(double year, double month, double day, double hour = 0, double minute = 0);

// The calendar form of day number t: Year, Month, Day, Hour, DayOfYear and
// DayNumber (Minute is 0). A t within 1e-9 below the start of a year already
// belongs to that year.
DateRecord DayToDate(double t);

// "dd-mmm-yyyy" and six blanks at midnight; otherwise "dd-mmm-yyyy-hhh00" or
// "dd-mmm-yyyy-hhh30" (more than 0.1 hour past a whole hour is labelled as the
// half hour). Within 86.4 s before midnight the next day's date is used.
DateText DayToDateStr(double t);

// DayToDateStr and DayToDate for a writer or a model whose times follow one
// another through the days (hour by hour): the calendar of a day is formed
// once and kept, the hour is added to it. Every text is that of DayToDateStr,
// every record that of DayToDate.
class DateTextCache {
 public:
  DateText Of(double t);
  DateRecord DateOf(double t);

 private:
  // Keeps the day of tc (clamped), unless tc lies too near its end: false.
  bool Holds(double tc);

  double day_ = -1.0e300;  // the whole day whose calendar is kept (none yet)
  DateRecord day_date_;
  DateText day_text_;  // "dd-mmm-yyyy" and blanks
};

// Decimal year of the time column of output files.
double DecimalYear(double t);

double YearOfDay(double n);
double DayOfYear(double n);
int MonthOfDay(double n);
bool IsFirstDayOfMonth(double n);

// Month 1..12 of "Jan".."Dec" (case-sensitive); any other name is a fatal
// input error "Illegal month in record <record>".
double MonthNumber(std::string_view name, std::string_view record);

// Length in days of the decade, month or year that begins on the day of t;
// 0 when none begins on that day. Decades begin on the 1st, 11th and 21st.
int DecadeLength(double t);
int MonthLength(double t);
int YearLength(double t);

}  // namespace fate
