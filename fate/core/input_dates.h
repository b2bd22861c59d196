// Dates in the input of the fate model.
//
// RdDate turns the date word of an input record or table row into a day
// number; StrToDate turns a date text (the date-hour words of the coupling
// files, or a date text written by DayToDateStr) into a calendar record.
// The forms are chosen by the length of the text without trailing blanks and
// read by position; a separator position may hold any character.
//
//   RdDate:    6 dd-mmm (in 1900), 10 d-mmm-yyyy, 11 dd-mmm-yyyy,
//              16 dd-mmm-yyyy-hhmm, 17 dd-mmm-yyyy-hh?mm
//   StrToDate: 6 dd-mmm (in 1900), 11 dd-mmm-yyyy, 12 yyyymmddhhmm,
//              13 ddmmmyyyyhhmm, 17 dd-mmm-yyyy-hh?mm
//
// A text that cannot be read, an unknown month name and a date that does not
// exist (a day outside its month, an hour above 23, a minute above 59) are
// fatal input errors.
#pragma once

#include <string_view>

#include "fate/core/calendar.h"

namespace fate {

// Day number of a date word of record (or table) `record`:
// DateToDay(year, month, day) - 1 + hour/24 + minute/1440.
double RdDate(std::string_view word, std::string_view record);

// Year, Month, Day, Hour and Minute of a date text (the other fields 0).
// The time is DateToDay(date) - 1 + Hour/24 + Minute/1440.
DateRecord StrToDate(std::string_view text);

// The day number of a date text (StrToDate and the formula above).
double StrToDayNumber(std::string_view text);

}  // namespace fate
