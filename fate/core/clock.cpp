/*
 * Reads and checks the simulated period and print interval from the keyword input, and keeps the
 * print schedule as day numbers. RdTimeSettings parses the records and ties each error to a
 * record's line. It then hands the values to SetTimeSettings, which sets the end, the print
 * interval and the first print time, and clears the snapping state. AdvancePrintTime and
 * ResetPrintTime then step and restart the schedule, taking calendar intervals from PeriodLength.
 * With hourly printing the print time is snapped to exact whole days every 24 hours.
 */
#include "fate/core/clock.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "fate/core/calendar.h"
#include "fate/core/input_dates.h"
#include "lib/error.h"
#include "lib/keyword_file.h"

namespace fate {

namespace {

// Parses the record's date word with RdDate, passing the record name so that a bad date is
// reported against it.
double ReadDateRecord(mu::KeywordFile& input, std::string_view name) {
  const std::string record(name);
  return input.RdFloatDate(name, [&record](const std::string& word) { return RdDate(word, record); });
}

}  // namespace

void Clock::RdTimeSettings() {
  const double start = ReadDateRecord(*input_, "TimStart");
  const auto startRecord = input_->FindRecord("TimStart", 2);
  const std::size_t startLine = startRecord ? startRecord->LineNumber : 0;
  if (start < 0.0)
    input_->AtLine(&startLine, [] { mu::Fail("RdTimeSettings", "TimStart before 01-Jan-1900"); });
  const double readEnd = ReadDateRecord(*input_, "TimEnd");
  if (readEnd < start) {
    const auto s = input_->FindRecord("TimStart", 2);
    const auto e = input_->FindRecord("TimEnd", 2);
    mu::FailInFile(input_->FileName().string(), "RdTimeSettings", "TimEnd < TimStart",
                   "TimStart " + (s ? s->Word(1) + " (" + input_->Where(s->LineNumber) + ")" : "") +
                       ", TimEnd " + (e ? e->Word(1) + " (" + input_->Where(e->LineNumber) + ")" : ""),
                   "Expected a TimEnd on or after TimStart");
  }
  // The run goes from 00h00 of the start day to 24h00 of the end day, the
  // hours of the weather, temperature and coupling files; an hour in the
  // date would shift every record against them.
  for (const auto& [name, value] : {std::pair<const char*, double>{"TimStart", start},
                                    std::pair<const char*, double>{"TimEnd", readEnd}}) {
    if (value != std::floor(value)) {
      const auto rec = input_->FindRecord(name, 2);
      mu::FailInFile(input_->FileName().string(), "RdTimeSettings",
                     std::string(name) + " must be a date without an hour: " +
                         (rec ? rec->Word(1) : std::string()),
                     std::string("Give the day only, as 01-Jan-1980: the run starts at 00h00 of ") +
                         "TimStart and ends at 24h00 of TimEnd",
                     rec ? input_->Where(rec->LineNumber) : std::string());
    }
  }
  const auto option = static_cast<PrintInterval>(input_->RdOption("OptDelTimPrn", kPrintIntervalOptions));
  double interval = 0.0;
  // At least a day, at most a century (the longest run).
  if (option == PrintInterval::Other) interval = input_->RdFloat("DelTimPrn", "(d)", 1.0, 36525.0);
  // The print interval's errors: the start that a decade, month or year
  // must begin at, or the interval given.
  const auto intervalRecord = option == PrintInterval::Other ? input_->FindRecord("DelTimPrn", 2)
                                                             : startRecord;
  const std::size_t intervalLine = intervalRecord ? intervalRecord->LineNumber : 0;
  // SetTimeSettings repeats the start and end checks, but it runs at the print interval's line, so
  // its Decade, Month, Year and DelTimPrn failures point at TimStart or DelTimPrn.
  input_->AtLine(&intervalLine, [&] { SetTimeSettings(start, readEnd, option, interval); });
}

void Clock::SetTimeSettings(double timStart, double readEnd, PrintInterval option, double printInterval) {
  if (timStart < 0.0) mu::Fail("RdTimeSettings", "TimStart before 01-Jan-1900");
  if (readEnd < timStart) mu::Fail("RdTimeSettings", "TimEnd < TimStart");
  timStart_ = timStart;
  tim_ = timStart;
  // If TimEnd is day number d, the end becomes d + 1, 00:00 of the next day, so the last day is
  // simulated in full.
  timEnd_ = readEnd + 1.0;
  optDelTimPrn_ = option;
  switch (option) {
    case PrintInterval::Hour:
      delTimPrn_ = kHour;
      break;
    case PrintInterval::Day:
      delTimPrn_ = 1.0;
      break;
    case PrintInterval::Decade:
      // DecadeLength gives 0 unless TimStart is the 1st, 11th or 21st of a month; the 21st of
      // February in a non-leap year gives 8.
      delTimPrn_ = DecadeLength(timStart);
      if (delTimPrn_ == 0.0) {
        mu::Fail("RdTimeSettings", "OptDelTimPrn was set to Decade",
                 "TimStart must be set equal to the beginning of a decade",
                 "We recommend to start at January 1 of any year");
      }
      break;
    case PrintInterval::Month:
      delTimPrn_ = MonthLength(timStart);
      if (delTimPrn_ == 0.0) {
        mu::Fail("RdTimeSettings", "OptDelTimPrn was set to Month",
                 "TimStart must be set equal to the beginning of a month",
                 "We recommend to start at January 1 of any year");
      }
      break;
    case PrintInterval::Year:
      delTimPrn_ = YearLength(timStart);
      if (delTimPrn_ == 0.0) {
        mu::Fail("RdTimeSettings", "OptDelTimPrn was set to Year",
                 "TimStart must be set equal to the beginning of a year",
                 "We recommend to start at January 1 of any year");
      }
      break;
    case PrintInterval::Automatic:
      // Aims at about a thousand prints over the run: a 3650-day span gives trunc(3.65) = 3 d, and
      // any span under 2000 days gives 1 d.
      delTimPrn_ = std::max(1.0, std::trunc((readEnd - timStart) / 1000.0));
      break;
    case PrintInterval::Other:
      // The negated comparison makes a NaN interval fail too.
      if (!(printInterval >= 1.0)) {
        mu::Fail("RdTimeSettings", "DelTimPrn must be at least 1 d");
      }
      if (std::fabs(std::fmod(printInterval, 1.0)) > 1e-9) {
        mu::Fail("RdTimeSettings", "Print time step should be integer");
      }
      delTimPrn_ = printInterval;
      break;
  }
  // The first print comes one interval after the start, e.g. TimStart + 1/24 with hourly printing.
  timPrn_ = tim_ + delTimPrn_;
  // A fresh schedule: snapping starts again from TimStart.
  clockFirstUse_ = true;
  prnFirstUse_ = true;
}

// Calendar options take the length of the period that begins at t, so months and years get their
// own lengths; other options keep the fixed interval.
double Clock::PeriodLength(double t) const {
  switch (optDelTimPrn_) {
    case PrintInterval::Decade: return DecadeLength(t);
    case PrintInterval::Month: return MonthLength(t);
    case PrintInterval::Year: return YearLength(t);
    default: return delTimPrn_;
  }
}

void Clock::AdvancePrintTime() {
  // A print reached at 01-Feb of a non-leap year moves on by 28 days.
  delTimPrn_ = PeriodLength(timPrn_);
  timPrn_ += delTimPrn_;
  if (delTimPrn_ == kHour) {
    // The count restarts at 1 because the schedule already holds one hourly print past TimStart.
    if (prnFirstUse_ || prnReset_) {
      prnDayBase_ = timStart_;
      prnCount_ = 1;
      prnFirstUse_ = false;
      prnReset_ = false;
    }
    // On the 24th hour the summed 1/24 steps are replaced by the exact next day, so comparisons
    // within 1e-9 keep hitting whole days.
    if (++prnCount_ == 24) {
      prnCount_ = 0;
      timPrn_ = prnDayBase_ + 1.0;
      prnDayBase_ = timPrn_;
    }
  }
}

void Clock::ResetPrintTime() {
  // The interval is taken from the current time, as in SetTimeSettings; prnReset_ makes the next
  // hourly advance restart its day count.
  delTimPrn_ = PeriodLength(tim_);
  timPrn_ = tim_ + delTimPrn_;
  prnReset_ = true;
}

}  // namespace fate
