#include "fate/core/calendar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "lib/date_key.h"
#include "lib/error.h"

namespace fate {

namespace {

constexpr double kTol = 1e-9;

bool Near(double a, double b) { return std::fabs(a - b) < kTol; }

// Years are handled as whole numbers within a range far beyond any run.
std::int64_t WholeYear(double year) {
  if (std::isnan(year)) return 1900;
  return static_cast<std::int64_t>(std::clamp(year, -1.0e6, 1.0e6));
}

// Day counts of 1 January of the years 1800 .. 2299, looked up rather than
// formed with the divisions of the closed form; other years use the formula.
constexpr std::int64_t kFirstTableYear = 1800;
constexpr auto kDaysBeforeYear = [] {
  std::array<double, 500> days{};
  for (std::size_t i = 0; i < days.size(); ++i)
    days[i] = static_cast<double>(mu::DaysFrom1900ToYear(kFirstTableYear + static_cast<std::int64_t>(i)));
  return days;
}();

double DaysBeforeYear(std::int64_t year) {
  const auto i = static_cast<std::uint64_t>(year - kFirstTableYear);
  return i < kDaysBeforeYear.size() ? kDaysBeforeYear[i]
                                    : static_cast<double>(mu::DaysFrom1900ToYear(year));
}

// std::floor and std::trunc of a value within the clamped range of times
// (|x| <= 3e8): the whole part by conversion, exactly, with the sign of a
// zero kept, and without a call into the maths library.
double Floor(double x) {
  const double t = static_cast<double>(static_cast<std::int64_t>(x));
  return t > x ? t - 1.0 : std::copysign(t, x);
}
double Trunc(double x) { return std::copysign(static_cast<double>(static_cast<std::int64_t>(x)), x); }

bool LeapYear(std::int64_t year) { return mu::IsGregorianLeapYear(year); }

double ClampTime(double t) { return std::isnan(t) ? 0.0 : std::clamp(t, -3.0e8, 3.0e8); }

// The last year whose 1 January (as a day count from 01-Jan-1900 = 0)
// satisfies the predicate; the predicate holds for all early enough years.
template <class Pred>
std::int64_t LastYearWhere(double x, Pred pred) {
  std::int64_t year = 1900 + static_cast<std::int64_t>(Floor(x / 365.2425));
  while (pred(DaysBeforeYear(year + 1))) ++year;
  while (!pred(DaysBeforeYear(year))) --year;
  return year;
}

// The year of an instant for DayToDate: the last year whose start is at or
// (within 1e-9) after t.
std::int64_t YearOfTime(double t) {
  return LastYearWhere(t, [t](double count) { return count - t < 0 || Near(count, t); });
}

// The year for YearOfDay: the last year whose start lies before n by more
// than 1e-9.
std::int64_t YearBefore(double n) {
  return LastYearWhere(n, [n](double count) { return count - n < 0 && !Near(count, n); });
}

int MonthOfDayOfYear(double dayOfYear, bool leap) {
  int m = 12;
  while (m > 1 && dayOfYear < mu::FirstDayOfMonth(m, leap)) --m;
  return m;
}

// Year and day of the year (1-based) of the calendar day that contains t.
struct YearDay {
  std::int64_t Year;
  int DayOfYear;
};

YearDay DayOfTime(double t) {
  const auto day = static_cast<std::int64_t>(Floor(ClampTime(t) + kTol));
  std::int64_t year = LastYearWhere(static_cast<double>(day),
                                    [day](double count) { return count <= static_cast<double>(day); });
  return {year, static_cast<int>(day - mu::DaysFrom1900ToYear(year)) + 1};
}

// 10^width: the values that fill a field of up to 4 digits.
constexpr std::array<long long, 5> kFieldLimit = {1, 10, 100, 1000, 10000};

// Integer right-aligned in width columns, blanks as '0'; asterisks when it
// does not fit (a minus sign takes a column of its own, after the zeros).
void PutFieldOther(char* out, int width, long long value) {
  char buf[24];
  int n = 0;
  unsigned long long mag = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
  do {
    buf[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (value < 0) buf[n++] = '-';
  if (n > width) {
    std::fill(out, out + width, '*');
    return;
  }
  std::fill(out, out + (width - n), '0');
  for (int i = 0; i < n; ++i) out[width - 1 - i] = buf[i];
}

inline void PutField(char* out, int width, long long value) {
  if (width <= 4 && value >= 0 && value < kFieldLimit[static_cast<std::size_t>(width)]) {
    // The usual case: the digits fill the field.
    auto v = static_cast<unsigned>(value);
    for (int i = width - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    return;
  }
  PutFieldOther(out, width, value);
}

// The hours of the day of t (clamped), as DayToDate gives them: within
// 0.36 s before a whole hour, that hour.
double HourOfDay(double tc) {
  double h = (tc - Floor(tc)) / (1.0 / 24.0);
  const double gap = Trunc(h) + 1.0 - h;
  if (gap < 1e-4 && !Near(gap, 1e-4)) h = Trunc(h) + 1.0;
  return h;
}

// The time whose calendar day the date text of t (clamped) shows: within
// 86.4 s before midnight, the next day.
double DateTextTime(double tc) { return (tc - Floor(tc) > 0.999) ? tc + 0.01 : tc; }

// "dd-mmm-yyyy" of a date into c[0..11).
void PutDay(char* c, const DateRecord& d) {
  PutField(c, 2, static_cast<long long>(d.Day));
  c[2] = '-';
  const std::string_view mon = mu::MonthName(static_cast<int>(d.Month));
  std::copy(mon.begin(), mon.end(), c + 3);
  c[6] = '-';
  PutField(c + 7, 4, static_cast<long long>(d.Year));
}

// "-hhh00" or "-hhh30" into c[11..17) unless the hour (of the date text's
// time) is 0; tc is the clamped time itself.
void PutHour(char* c, double tc, double hour) {
  if (hour == 0.0) return;
  const double x = (tc - Floor(tc) + 1e-5) / (1.0 / 24.0);
  const bool wholeHour = x - Trunc(x) <= static_cast<double>(0.1f);
  c[11] = '-';
  PutField(c + 12, 2, static_cast<long long>(Trunc(hour)));
  c[14] = 'h';
  c[15] = wholeHour ? '0' : '3';
  c[16] = '0';
}

}  // namespace

bool IsLeapYear(double year) {
  const double r4 = std::fmod(year, 4.0);
  const double r100 = std::fmod(year, 100.0);
  const double r400 = std::fmod(year, 400.0);
  return (Near(r4, 0.0) && !Near(r100, 0.0)) || Near(r400, 0.0);
}

double DateToDay(double year, double month, double day) {
  // Years are counted while below Year, so a fractional year counts as the next.
  const std::int64_t y = WholeYear(std::ceil(year));
  const int m = std::isnan(month) ? 1 : static_cast<int>(std::clamp(month, 1.0, 12.0));
  return DaysBeforeYear(y) + mu::FirstDayOfMonth(m, LeapYear(y)) + day - 1.0;
}

double DayNumberOf(double year, double month, double day, double hour, double minute) {
  return DateToDay(year, month, day) - 1.0 + hour / 24.0 + minute / 1440.0;
}

DateRecord DayToDate(double t) {
  const double tc = ClampTime(t);
  DateRecord d;
  const std::int64_t year = YearOfTime(tc);
  const bool leap = LeapYear(year);
  d.Year = static_cast<double>(year);
  d.DayOfYear = Floor(tc) + 1.0 - DaysBeforeYear(year);
  const int month = MonthOfDayOfYear(std::max(1.0, d.DayOfYear), leap);
  d.Month = month;
  d.Day = Trunc(d.DayOfYear - mu::FirstDayOfMonth(month, leap) + 1.0);
  d.Hour = HourOfDay(tc);
  d.Minute = 0.0;
  d.DayNumber = t;
  return d;
}

DateText DayToDateStr(double t) {
  const double tc = ClampTime(t);
  const DateRecord d = DayToDate(DateTextTime(tc));
  DateText text;
  char* c = text.Chars.data();
  std::fill(c, c + 17, ' ');
  PutDay(c, d);
  PutHour(c, tc, d.Hour);
  return text;
}

// Year, month and day of a time t are those of its whole day D = Floor(t)
// while t lies at least 1e-9 below D + 1: the year is the last one that
// starts at or before D (the starts are whole days), and the day of the year
// follows from D. A day is kept for times up to 0.9999 past it (the date
// text's time lies within 0.999 past its day, later times being shifted into
// the next day); other times are converted afresh.
bool DateTextCache::Holds(double tc) {
  const double day = Floor(tc);
  if (!(tc - day < 0.9999 && std::fabs(tc) < 2.9e8)) return false;
  if (!(day == day_)) {
    day_date_ = DayToDate(tc);
    std::fill(day_text_.Chars.begin(), day_text_.Chars.end(), ' ');
    PutDay(day_text_.Chars.data(), day_date_);
    day_ = day;
  }
  return true;
}

DateText DateTextCache::Of(double t) {
  const double tc = ClampTime(t);
  const double shifted = DateTextTime(tc);
  if (!Holds(shifted)) return DayToDateStr(t);
  DateText text = day_text_;
  PutHour(text.Chars.data(), tc, HourOfDay(shifted));
  return text;
}

DateRecord DateTextCache::DateOf(double t) {
  const double tc = ClampTime(t);
  if (!Holds(tc)) return DayToDate(t);
  DateRecord d = day_date_;
  d.Hour = HourOfDay(tc);
  d.DayNumber = t;
  return d;
}

double YearOfDay(double n) { return static_cast<double>(YearBefore(ClampTime(n))); }

double DayOfYear(double n) {
  const double nc = ClampTime(n);
  return Trunc(nc - DaysBeforeYear(YearBefore(nc)));
}

int MonthOfDay(double n) {
  const double nc = ClampTime(n);
  const std::int64_t year = YearBefore(nc);
  return MonthOfDayOfYear(Trunc(nc - DaysBeforeYear(year)), LeapYear(year));
}

bool IsFirstDayOfMonth(double n) {
  const double nc = ClampTime(n);
  const std::int64_t year = YearBefore(nc);
  const bool leap = LeapYear(year);
  const double doy = Trunc(nc - DaysBeforeYear(year));
  return doy == mu::LastDayOfMonth(MonthOfDayOfYear(doy, leap), leap);
}

double DecimalYear(double t) {
  const double tc = ClampTime(t);
  const std::int64_t year = YearBefore(tc);
  const double doy = Trunc(tc - DaysBeforeYear(year));
  return static_cast<double>(year) + (doy - 1.0) / (LeapYear(year) ? 366.0 : 365.0);
}

double MonthNumber(std::string_view name, std::string_view record) {
  if (name.size() == 3) {
    for (int m = 1; m <= 12; ++m) {
      if (mu::MonthName(m) == name) return m;
    }
  }
  while (!record.empty() && record.back() == ' ') record.remove_suffix(1);
  mu::Fail("MonthNumber", "Illegal month in record " + std::string(record));
}

int DecadeLength(double t) {
  const YearDay yd = DayOfTime(t);
  const bool leap = LeapYear(yd.Year);
  const int month = MonthOfDayOfYear(yd.DayOfYear, leap);
  const int offset = yd.DayOfYear - mu::FirstDayOfMonth(month, leap);
  if (offset == 0 || offset == 10) return 10;
  if (offset == 20) return mu::DaysInMonth(month, leap) - 20;
  return 0;
}

int MonthLength(double t) {
  const YearDay yd = DayOfTime(t);
  const bool leap = LeapYear(yd.Year);
  const int month = MonthOfDayOfYear(yd.DayOfYear, leap);
  return yd.DayOfYear == mu::FirstDayOfMonth(month, leap) ? mu::DaysInMonth(month, leap) : 0;
}

int YearLength(double t) {
  const YearDay yd = DayOfTime(t);
  if (yd.DayOfYear != 1) return 0;
  return LeapYear(yd.Year) ? 366 : 365;
}

}  // namespace fate
