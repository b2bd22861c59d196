/*
 * Reads and checks the run period and moves its date-key timers on the calendar. RdTimeSettings
 * reads TimStart and TimEnd through the keyword file and passes them to SetTimeSettings. That sets
 * the current timer and both print timers to the start, and the end timer to 00:00 after TimEnd.
 * AdvanceTimer finds a timer by name, and GetDelTim turns the step into days once.
 */
#include "lib/timer.h"

#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/text.h"

namespace mu {

namespace {

double ReadDateRecord(KeywordFile& input, std::string_view name) {
  const std::string record(name);
  return input.RdFloatDate(name, [&record](const std::string& word) { return RdDate(word, record); });
}

}  // namespace

void Timers::RdTimeSettings() {
  const double start = ReadDateRecord(*input_, "TimStart");
  if (start < MakeDateKey(1900, 1, 1)) Fail("RdTimeSettings", "TimStart before 01-Jan-1900");
  const double readEnd = ReadDateRecord(*input_, "TimEnd");
  SetTimeSettings(start, readEnd);
}

void Timers::SetTimeSettings(double startKey, double readEndKey) {
  if (startKey < MakeDateKey(1900, 1, 1)) Fail("RdTimeSettings", "TimStart before 01-Jan-1900");
  timStart_ = tim_ = timPrn_ = timPrnP2q_ = startKey;
  // The end is kept one day past the typed TimEnd, so the month check below asks for day 1: a
  // TimEnd of 31-Jan gives 01-Feb.
  timEnd_ = AdvanceKey(readEndKey, TimeUnit::OneDay);
  if (readEndKey < startKey) Fail("RdTimeSettings", "TimEnd < TimStart");
  if (SplitDateKeyYMD(timStart_).Day != 1) Fail("RdTimeSettings", "Start should be on the first day of the month");
  if (SplitDateKeyYMD(timEnd_).Day != 1) Fail("RdTimeSettings", "End should be on the last day of the month");
}

double* Timers::TimerOf(std::string_view name) {
  // Trailing blanks of a padded name are ignored, so "Prn   " finds timPrn_.
  const std::string_view n = TrimRight(name);
  if (n == "PRZM") return &tim_;
  if (n == "TimEnd") return &timEnd_;
  if (n == "Prn") return &timPrn_;
  if (n == "PrnP2q") return &timPrnP2q_;
  return nullptr;
}

void Timers::AdvanceTimer(std::string_view name, std::string_view unit, int count) {
  double* timer = TimerOf(name);
  const TimeUnit u = TimeUnitOfWord(unit);
  // An unknown timer name or unit word leaves every timer as it was.
  if (timer == nullptr || u == TimeUnit::None) return;
  *timer = AdvanceKey(*timer, u, count);
}

double Timers::GetDelTim() {
  if (!delTimKnown_) {
    switch (TimeUnitOfWord(stepUnit_)) {
      // A step of 30 OneMinute gives 30 / 1440, about 0.0208 day.
      case TimeUnit::OneSecond: delTim_ = stepCount_ / 86400.0; break;
      case TimeUnit::OneMinute: delTim_ = stepCount_ / 1440.0; break;
      case TimeUnit::OneHour: delTim_ = stepCount_ / 24.0; break;
      default: delTim_ = 0.0; break;
    }
    // Kept from the first call on: a later SetStep does not change what GetDelTim returns.
    delTimKnown_ = true;
  }
  return delTim_;
}

}  // namespace mu
