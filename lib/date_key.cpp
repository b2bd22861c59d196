/*
 * Converts between date keys, doubles laid out as yyyymmdd.hhmmss, and their pieces, their texts
 * and whole-day counts from 01-Jan-1900. SplitDateKey reads the digits of the key scaled by 10^6
 * and, when that is not possible, falls back to the 15-character fixed text of the key. Date
 * arithmetic turns a date into a day count with DayCountOfPieces and back with DateOfDayCount, so
 * all carries through month and year ends happen in one place. Text that cannot be parsed is
 * reported through Fail under the name of the routine.
 */
#include "lib/date_key.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "lib/error.h"
#include "lib/format.h"
#include "lib/text.h"

namespace mu {

namespace {

using detail::ClampMonth;
using detail::FloorDiv;

// Writes value right-aligned in width columns into out, with leading zeros up
// to width digits when zeroPad; asterisks when it does not fit.
void PutInt(char* out, int width, long long value, bool zeroPad) {
  // snprintf returns the length the whole number needs, so n differs from width exactly when the
  // value, sign included, does not fit; the field is then filled with asterisks.
  char buf[32];
  int n = zeroPad ? std::snprintf(buf, sizeof buf, "%0*lld", width, value)
                  : std::snprintf(buf, sizeof buf, "%*lld", width, value);
  if (n != width) {
    std::fill(out, out + width, '*');
    return;
  }
  std::copy(buf, buf + width, out);
}

// Whole days from 01-Jan-1900 to the date of the pieces.
std::int64_t DayCountOfPieces(int year, int month, int day) {
  // The day is added without a range check, so a day past the end of the month counts on into the
  // following days.
  const int m = ClampMonth(month);
  return DaysFrom1900ToYear(year) + FirstDayOfMonth(m, IsGregorianLeapYear(year)) - 1 + day - 1;
}

struct YMD {
  std::int64_t Year;
  int Month;
  int Day;
};

YMD DateOfDayCount(std::int64_t days) {
  std::int64_t year = 1900 + FloorDiv(days, 366);  // at or before the true year
  while (DaysFrom1900ToYear(year + 1) <= days) ++year;
  while (DaysFrom1900ToYear(year) > days) --year;
  const int doy = static_cast<int>(days - DaysFrom1900ToYear(year)) + 1;
  const bool leap = IsGregorianLeapYear(year);
  // Walks down from December to the first month that starts on or before doy: doy 32 stops at
  // February, whose first day is 32, and gives day 1.
  int m = 12;
  while (m > 1 && doy < FirstDayOfMonth(m, leap)) --m;
  return {year, m, doy - FirstDayOfMonth(m, leap) + 1};
}

}  // namespace

// Blanks anywhere in the field are skipped, and one sign is accepted only before the first digit.
// An empty or all-blank field gives 0 and true. A value above 10^9 is refused, which keeps the
// cast to int in range.
bool ReadIntField(std::string_view field, int& value) {
  bool negative = false;
  bool seenSign = false;
  bool seenDigit = false;
  long long v = 0;
  for (char c : field) {
    if (c == ' ') continue;
    if ((c == '-' || c == '+') && !seenSign && !seenDigit) {
      seenSign = true;
      negative = c == '-';
      continue;
    }
    if (c < '0' || c > '9') return false;
    seenDigit = true;
    v = v * 10 + (c - '0');
    if (v > 1000000000LL) return false;
  }
  if (seenSign && !seenDigit) return false;
  value = static_cast<int>(negative ? -v : v);
  return true;
}

std::string_view MonthName(int month) {
  // Each name takes three characters of kMonthNames, so month 2 starts at offset 3.
  if (month < 1 || month > 12) return "???";
  return kMonthNames.substr(static_cast<std::size_t>(3 * (month - 1)), 3);
}

double MakeDateKey(int year, int month, int day, int hour, int minute, int second) {
  // No piece is range-checked, so a large piece spills into the next field up: minute 100 adds
  // 0.01, the same as hour 1.
  return year * 10000.0 + month * 100.0 + day + hour / 100.0 + minute / 10000.0 + second / 1000000.0;
}

KeyPieces SplitDateKey(double key) {
  // The key written with 15 characters and 6 decimals: yyyymmdd.hhmmss.
  // A key of up to 8 whole digits gives the digits of the text, blanks
  // before them reading as zeros, from the key times 10^6 exactly rounded.
  std::uint64_t q = 0;
  // q holds the digits yyyymmddhhmmss as an integer, so q % 100 gives the seconds and q / 10^10
  // the year. Staying below 10^14 limits the key to 8 whole digits.
  if (!std::signbit(key) && RoundedScaled(key, 6, q) && q < 100000000000000ULL) {
    KeyPieces p;
    p.Second = static_cast<int>(q % 100);
    p.Minute = static_cast<int>(q / 100 % 100);
    p.Hour = static_cast<int>(q / 10000 % 100);
    p.Day = static_cast<int>(q / 1000000 % 100);
    p.Month = static_cast<int>(q / 100000000 % 100);
    p.Year = static_cast<int>(q / 10000000000ULL);
    return p;
  }
  // Negative keys and keys with more whole digits take the text path. A field that does not read
  // as a number leaves its piece at its default.
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%15.6f", key);
  KeyPieces p;
  if (n != 15) return p;  // no room in 15 characters: not a key
  const std::string_view text(buf, 15);
  ReadIntField(text.substr(0, 4), p.Year);
  ReadIntField(text.substr(4, 2), p.Month);
  ReadIntField(text.substr(6, 2), p.Day);
  ReadIntField(text.substr(9, 2), p.Hour);
  ReadIntField(text.substr(11, 2), p.Minute);
  ReadIntField(text.substr(13, 2), p.Second);
  return p;
}

KeyPieces SplitDateKeyYMD(double key) {
  KeyPieces p = SplitDateKey(key);
  p.Hour = p.Minute = p.Second = 0;
  return p;
}

DateTime DateKeyToDate(double key) {
  const KeyPieces p = SplitDateKey(key);
  DateTime d;
  d.Year = p.Year;
  d.Month = p.Month;
  d.Day = p.Day;
  d.Hour = p.Hour;
  d.Minute = p.Minute;
  d.Second = p.Second;
  d.Key = key;
  // (i4.4,"-",a3,"-",i2.2," ",i2.2,":",i2.2,":",i2.2) and a blank
  char* t = d.Text.Chars.data();
  // The text is 21 characters: yyyy-Mmm-dd hh:mm:ss and a trailing blank. Position 11, between the
  // day and the hour, stays blank from this fill.
  std::fill(t, t + 21, ' ');
  PutInt(t, 4, p.Year, true);
  t[4] = '-';
  const std::string_view mon = MonthName(p.Month);
  std::copy(mon.begin(), mon.end(), t + 5);
  t[8] = '-';
  PutInt(t + 9, 2, p.Day, true);
  PutInt(t + 12, 2, p.Hour, true);
  t[14] = ':';
  PutInt(t + 15, 2, p.Minute, true);
  t[17] = ':';
  PutInt(t + 18, 2, p.Second, true);
  return d;
}

FixedText<17> DateKeyToDateStr(double key) {
  const KeyPieces p = SplitDateKey(key);
  FixedText<17> text;
  char* t = text.Chars.data();
  // The text reads dd-Mmm-yyyy with the year blank-padded. A nonzero hour adds -hh:30, where the
  // minutes are the fixed text 30 and are not read from the key.
  std::fill(t, t + 17, ' ');
  PutInt(t, 2, p.Day, true);
  t[2] = '-';
  const std::string_view mon = MonthName(p.Month);
  std::copy(mon.begin(), mon.end(), t + 3);
  t[6] = '-';
  PutInt(t + 7, 4, p.Year, false);
  if (p.Hour != 0) {
    t[11] = '-';
    PutInt(t + 12, 2, p.Hour, true);
    t[14] = ':';
    t[15] = '3';
    t[16] = '0';
  }
  return text;
}

bool IsLeapYear(double year) {
  // Works on a double year, counting a remainder within 1e-8 of zero as divisible. For example,
  // 1900 is divisible by 100 but not by 400, so it is not a leap year, while 2000 is.
  constexpr double tol = 1e-8;
  const double r4 = year - std::trunc(year / 4.0) * 4.0;
  const double r100 = year - std::trunc(year / 100.0) * 100.0;
  const double r400 = year - std::trunc(year / 400.0) * 400.0;
  if (std::fabs(r4) < tol) return !(std::fabs(r100) < tol && !(std::fabs(r400) < tol));
  return std::fabs(r400) < tol;
}

double MonthNumber(std::string_view name, std::string_view record) {
  // Only an exact three-character match with the spelling in kMonthNames is accepted; anything
  // else is reported through Fail.
  if (name.size() == 3) {
    for (int m = 1; m <= 12; ++m) {
      if (MonthName(m) == name) return m;
    }
  }
  Fail("MonthNumber", "Illegal month in record " + std::string(TrimRight(record, " \t")));
}

double RdDate(std::string_view word, std::string_view record) {
  const std::string_view w = TrimRight(word, " \t");
  const std::string rec(TrimRight(record, " \t"));
  auto formatError = [&]() {
    Fail("RdDate", "Fatal while reading record " + rec + " " + std::string(w),
         "Format must be dd-mmm-yyyy, dd-mmm or xx-Emgddd", "Please refer to the manual");
  };
  // The year defaults to 1900 for the six-character form dd-mmm. In every form the month is read
  // from positions 3 to 5, and only after the form itself has been checked.
  int day = 0, year = 1900, hour = 0, minute = 0;
  bool ok = true;
  switch (w.size()) {
    case 11:  // dd-mmm-yyyy
      ok = ReadIntField(w.substr(0, 2), day) && ReadIntField(w.substr(7, 4), year);
      break;
    case 16:  // dd-mmm-yyyy-hhmm
      ok = ReadIntField(w.substr(0, 2), day) && ReadIntField(w.substr(7, 4), year) &&
           ReadIntField(w.substr(12, 2), hour) && ReadIntField(w.substr(14, 2), minute);
      break;
    case 6:  // dd-mmm, in 1900
      ok = ReadIntField(w.substr(0, 2), day);
      break;
    default:
      ok = false;
  }
  if (!ok) formatError();
  const int month = static_cast<int>(MonthNumber(w.substr(3, 3), rec));
  const bool leap = IsGregorianLeapYear(year);
  // The day is checked against the length of the month in that year, so day 29 of February passes
  // only in a Gregorian leap year.
  if (day < 1 || day > DaysInMonth(month, leap) || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    Fail("RdDate", "The following date is illegal:", std::string(w), "in record " + rec);
  }
  // The same layout as MakeDateKey with the seconds at 0, so hhmm 0630 adds 0.0630 to the key.
  return year * 10000.0 + month * 100.0 + day + hour / 100.0 + minute / 10000.0;
}

double DateKeyToDay(double key) {
  // The time of day is dropped, leaving the whole-day count of the date.
  const KeyPieces p = SplitDateKeyYMD(key);
  return static_cast<double>(DayCountOfPieces(p.Year, p.Month, p.Day));
}

double SecondsBetween(double key1, double key2) {
  const double early = std::min(key1, key2);
  const double late = std::max(key1, key2);
  const KeyPieces a = SplitDateKey(early);
  const KeyPieces b = SplitDateKey(late);
  // The time-of-day difference may be negative until the whole days are added. From 23:00 to 01:00
  // on the next day: -79200 + 86400 = 7200 s.
  double s = (b.Hour - a.Hour) * 3600.0 + (b.Minute - a.Minute) * 60.0 + (b.Second - a.Second);
  if (a.Year != b.Year || a.Month != b.Month || a.Day != b.Day) {
    s += (DateKeyToDay(late) - DateKeyToDay(early)) * 86400.0;
  }
  return s;
}

double DaysSinceStart(double startKey, const DateTime& date) {
  // The time of day of the start key is ignored, so 12:00 on the day after the start gives 1.5.
  const double whole = static_cast<double>(DayCountOfPieces(static_cast<int>(date.Year), static_cast<int>(date.Month),
                                                            static_cast<int>(date.Day))) -
                       DateKeyToDay(startKey);
  return whole + (3600.0 * date.Hour + 60.0 * date.Minute + date.Second) / 86400.0;
}

double DaysSinceStart(double startKey, double key) { return DaysSinceStart(startKey, DateKeyToDate(key)); }

double YearOfDay(double d) {
  // NaN and negative day counts give 1899, the year before day 0. The clamp keeps the cast to
  // int64 in range.
  if (std::isnan(d)) return 1899.0;
  const double dc = std::clamp(d, -1e9, 1e9);
  if (dc < 0) return 1899.0;
  // Dividing by 366 never passes the true year. The loops then settle on the year whose first day
  // is at or before dc and whose next year starts after it.
  std::int64_t year = 1900 + static_cast<std::int64_t>(dc / 366.0);
  while (static_cast<double>(DaysFrom1900ToYear(year + 1)) <= dc) ++year;
  while (year > 1900 && static_cast<double>(DaysFrom1900ToYear(year)) > dc) --year;
  return static_cast<double>(year);
}

double DayOfYear(double d) {
  const auto year = static_cast<std::int64_t>(YearOfDay(d));
  // The fraction of d is dropped, and the first day of the year is day 1.
  return std::trunc(d) + 1.0 - static_cast<double>(DaysFrom1900ToYear(year));
}

TimeSpanPieces SplitTimeSpan(double span) {
  // Only the fraction of the span is used, read as hhmmss: 0.013 gives 1 h 30 min, and any whole
  // part is ignored. A negative span negates all three pieces.
  const KeyPieces p = SplitDateKey(std::fabs(span));
  TimeSpanPieces s{p.Hour, p.Minute, p.Second};
  if (span < 0) {
    s.Hours = -s.Hours;
    s.Minutes = -s.Minutes;
    s.Seconds = -s.Seconds;
  }
  return s;
}

double AddSpanToKey(double key, double span) {
  const KeyPieces p = SplitDateKey(key);
  const TimeSpanPieces s = SplitTimeSpan(span);
  // The date and the shifted time become seconds from day 0, and FloorDiv moves a negative
  // remainder into the previous day. For example, 00:30 minus 0.01 gives -1800 s, which is day -1
  // at 84600 s, that is 23:30 of the previous day. The seconds of the result are always 0.
  const std::int64_t seconds = DayCountOfPieces(p.Year, p.Month, p.Day) * 86400 +
                               (p.Hour + s.Hours) * 3600LL + (p.Minute + s.Minutes) * 60LL + (p.Second + s.Seconds);
  const std::int64_t days = FloorDiv(seconds, 86400);
  const std::int64_t rest = seconds - days * 86400;
  const YMD ymd = DateOfDayCount(days);
  return MakeDateKey(static_cast<int>(ymd.Year), ymd.Month, ymd.Day, static_cast<int>(rest / 3600),
                     static_cast<int>((rest % 3600) / 60), 0);
}

void DateStrToDateKey(DateTime& record, std::string_view text) {
  const std::string_view t = TrimRight(text, " \t");
  // Text of any other length leaves the record unchanged. Text of 17 characters must read
  // dd-Mmm-yyyy-hh:mm, or Fail is called.
  if (t.size() != 17) return;
  KeyPieces p;
  if (!ReadIntField(t.substr(0, 2), p.Day) || !ReadIntField(t.substr(7, 4), p.Year) ||
      !ReadIntField(t.substr(12, 2), p.Hour) || !ReadIntField(t.substr(15, 2), p.Minute)) {
    Fail("DateStrToDateKey", "Fatal while converting date " + std::string(t),
         "Format must be dd-mmm-yyyy-hh:mm");
  }
  p.Month = static_cast<int>(MonthNumber(t.substr(3, 3), "DateStrToDateKey"));
  record = DateKeyToDate(MakeDateKey(p.Year, p.Month, p.Day, p.Hour, p.Minute, 0));
}

TimeUnit TimeUnitOfWord(std::string_view word) {
  const std::string_view w = TrimRight(word, " \t");
  if (w == "OneSecond") return TimeUnit::OneSecond;
  if (w == "OneMinute") return TimeUnit::OneMinute;
  if (w == "OneHour") return TimeUnit::OneHour;
  if (w == "OneDay") return TimeUnit::OneDay;
  if (w == "OneMonth") return TimeUnit::OneMonth;
  if (w == "OneYear") return TimeUnit::OneYear;
  // An unknown word gives None, which AdvanceKey treats as a step of nothing.
  return TimeUnit::None;
}

double AdvanceKey(double key, TimeUnit unit, int count) {
  const KeyPieces p = SplitDateKey(key);
  // The common step, the next day of a valid key within its month, needs
  // no day count.
  if (unit == TimeUnit::OneDay && count == 1 && p.Month >= 1 && p.Month <= 12 && p.Day >= 1 &&
      p.Day < DaysInMonth(p.Month, IsGregorianLeapYear(p.Year)) && p.Hour < 24 && p.Minute < 60 && p.Second < 60) {
    return MakeDateKey(p.Year, p.Month, p.Day + 1, p.Hour, p.Minute, p.Second);
  }
  const std::int64_t n = count;
  std::int64_t year = p.Year;
  std::int64_t month = p.Month;
  std::int64_t day = p.Day;
  std::int64_t seconds = p.Hour * 3600LL + p.Minute * 60LL + p.Second;
  switch (unit) {
    case TimeUnit::OneSecond: seconds += n; break;
    case TimeUnit::OneMinute: seconds += 60 * n; break;
    case TimeUnit::OneHour: seconds += 3600 * n; break;
    case TimeUnit::OneDay: day += n; break;
    case TimeUnit::OneMonth: month += n; break;
    case TimeUnit::OneYear: year += n; break;
    case TimeUnit::None: break;
  }
  // Months and years: the day stays within the month reached.
  if (unit == TimeUnit::OneMonth || unit == TimeUnit::OneYear) {
    // Counting months from 0 lets FloorDiv carry whole years in both directions: month 14 becomes
    // month 2 of the next year, and month 0 becomes month 12 of the year before. Day 31 moved into
    // February becomes 28, or 29 in a leap year.
    const std::int64_t m0 = month - 1;
    year += FloorDiv(m0, 12);
    month = m0 - FloorDiv(m0, 12) * 12 + 1;
    day = std::min<std::int64_t>(day, DaysInMonth(static_cast<int>(month), IsGregorianLeapYear(year)));
  }
  // Seconds, minutes and hours carry into days; days carry through month ends.
  const std::int64_t carryDays = FloorDiv(seconds, 86400);
  seconds -= carryDays * 86400;
  // Counting from day 1 of the month lets a day beyond the end of the month, or below 1, carry
  // through DateOfDayCount: day 32 of January lands on the 1st of February.
  const YMD ymd = DateOfDayCount(DayCountOfPieces(static_cast<int>(year), static_cast<int>(month), 1) + day - 1 +
                                 carryDays);
  return MakeDateKey(static_cast<int>(ymd.Year), ymd.Month, ymd.Day, static_cast<int>(seconds / 3600),
                     static_cast<int>((seconds % 3600) / 60), static_cast<int>(seconds % 60));
}

}  // namespace mu
