#include "fate/core/input_dates.h"

#include <string>

#include "lib/date_key.h"
#include "lib/error.h"
#include "lib/text.h"

namespace fate {

namespace {

struct Fields {
  int Year = 1900;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Month = 0;                  // numeric month (form yyyymmddhhmm)
  std::string_view MonthName{};   // month name of the other forms
};

bool Read(std::string_view text, std::size_t pos, std::size_t len, int& value) {
  return mu::ReadIntField(text.substr(pos, len), value);
}

// The fields of the forms that RdDate and StrToDate both take; false for
// any other length or when the word cannot be read.
bool ReadSharedForm(std::string_view w, Fields& f) {
  switch (w.size()) {
    case 6:  // dd-mmm
      f.MonthName = w.substr(3, 3);
      return Read(w, 0, 2, f.Day);
    case 11:  // dd-mmm-yyyy
      f.MonthName = w.substr(3, 3);
      return Read(w, 0, 2, f.Day) && Read(w, 7, 4, f.Year);
    case 17:  // dd-mmm-yyyy-hh?mm
      f.MonthName = w.substr(3, 3);
      return Read(w, 0, 2, f.Day) && Read(w, 7, 4, f.Year) && Read(w, 12, 2, f.Hour) && Read(w, 15, 2, f.Minute);
    default:
      return false;
  }
}

// The fields of the forms of RdDate; false when the word cannot be read.
bool ReadRdDateForm(std::string_view w, Fields& f) {
  switch (w.size()) {
    case 10:  // d-mmm-yyyy
      f.MonthName = w.substr(2, 3);
      return Read(w, 0, 1, f.Day) && Read(w, 6, 4, f.Year);
    case 16:  // dd-mmm-yyyy-hhmm
      f.MonthName = w.substr(3, 3);
      return Read(w, 0, 2, f.Day) && Read(w, 7, 4, f.Year) && Read(w, 12, 2, f.Hour) && Read(w, 14, 2, f.Minute);
    default:  // dd-mmm, dd-mmm-yyyy, dd-mmm-yyyy-hh?mm
      return ReadSharedForm(w, f);
  }
}

// The fields of the forms of StrToDate; false when the text cannot be read.
bool ReadStrToDateForm(std::string_view t, Fields& f) {
  switch (t.size()) {
    case 12:  // yyyymmddhhmm
      return Read(t, 0, 4, f.Year) && Read(t, 4, 2, f.Month) && Read(t, 6, 2, f.Day) && Read(t, 8, 2, f.Hour) &&
             Read(t, 10, 2, f.Minute);
    case 13:  // ddmmmyyyyhhmm
      f.MonthName = t.substr(2, 3);
      return Read(t, 0, 2, f.Day) && Read(t, 5, 4, f.Year) && Read(t, 9, 2, f.Hour) && Read(t, 11, 2, f.Minute);
    default:  // dd-mmm, dd-mmm-yyyy, dd-mmm-yyyy-hh?mm
      return ReadSharedForm(t, f);
  }
}

// True when the fields name an existing date and time of day.
bool IsValid(const Fields& f) {
  if (f.Month < 1 || f.Month > 12) return false;
  const bool leap = mu::IsGregorianLeapYear(f.Year);
  return f.Day >= 1 && f.Day <= mu::DaysInMonth(f.Month, leap) && f.Hour >= 0 && f.Hour <= 23 && f.Minute >= 0 &&
         f.Minute <= 59;
}

}  // namespace

double RdDate(std::string_view word, std::string_view record) {
  const std::string_view w = mu::TrimRight(word, " \t");
  const std::string rec(mu::TrimRight(record, " \t"));
  Fields f;
  if (!ReadRdDateForm(w, f)) {
    mu::Fail("RdDate", "Fatal while reading record " + rec, "Format must be dd-mmm-yyyy, dd-mmm or xx-Emgddd, and",
             "number of applications in drq and lateral entry file must be equal");
  }
  f.Month = static_cast<int>(MonthNumber(f.MonthName, rec));
  // Hour 24:00 is the end of the day, as in the coupling files.
  Fields check = f;
  if (check.Hour == 24 && check.Minute == 0) check.Hour = 23;
  if (!IsValid(check)) {
    mu::Fail("RdDate", "The following date is illegal:", std::string(w), "in record " + rec);
  }
  return DayNumberOf(f.Year, f.Month, f.Day, f.Hour, f.Minute);
}

DateRecord StrToDate(std::string_view text) {
  const std::string_view t = mu::TrimRight(text, " \t");
  Fields f;
  if (!ReadStrToDateForm(t, f)) {
    mu::Fail("StrToDate", " Fatal while converting date", " Format must be dd-mmm-yyyy ",
             " Date text: " + std::string(t));
  }
  if (t.size() != 12) f.Month = static_cast<int>(MonthNumber(f.MonthName, "StrToDate"));
  // Hour 24:00 is the end of the day: the PRZM postprocessor labels the last
  // hourly record of a day so.
  Fields check = f;
  if (check.Hour == 24 && check.Minute == 0) check.Hour = 23;
  if (!IsValid(check)) {
    mu::Fail("StrToDate", " Fatal while converting date", " The following date is illegal:", " " + std::string(t));
  }
  DateRecord d;
  d.Year = f.Year;
  d.Month = f.Month;
  d.Day = f.Day;
  d.Hour = f.Hour;
  d.Minute = f.Minute;
  return d;
}

double StrToDayNumber(std::string_view text) {
  const DateRecord d = StrToDate(text);
  return DateToDay(d) - 1.0 + d.Hour / 24.0 + d.Minute / 1440.0;
}

}  // namespace fate
