// The timers of the postprocessors: the simulated period, the current time,
// the next print time and the next time of the hourly loadings lines, all as
// date keys (lib/date_key.h).
//
// RdTimeSettings reads the period ("TimStart", "TimEnd") from the keyword
// input file and checks that it covers whole months; AdvanceTimer moves one
// timer on the calendar. The end timer holds 00:00 of the day after TimEnd.
// One Timers object belongs to one run.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "lib/date_key.h"

namespace mu {

class KeywordFile;

class Timers {
 public:
  explicit Timers(KeywordFile& input) : input_(&input) {}

  // Reads "TimStart" and "TimEnd" and sets all timers; the period must start
  // on the first day of a month and end on the last day of a month. Errors
  // are fatal input errors.
  void RdTimeSettings();
  // The same checks and results for keys given directly (readEnd is TimEnd
  // as typed, the last day of the period).
  void SetTimeSettings(double startKey, double readEndKey);

  // Advances the timer "PRZM" (current time), "TimEnd", "Prn" or "PrnP2q" by
  // count units ("OneSecond" ... "OneYear"). Any other timer name or unit
  // word changes nothing.
  void AdvanceTimer(std::string_view name, std::string_view unit, int count = 1);

  double GetTim() const { return tim_; }
  double GetTimStart() const { return timStart_; }
  // 00:00 of the day after TimEnd.
  double GetTimEnd() const { return timEnd_; }
  double GetTimPrn() const { return timPrn_; }
  double GetTimPrnP2q() const { return timPrnP2q_; }

  // The run's step: a unit word and a count, passed by the program to
  // AdvanceTimer for the current time.
  void SetStep(std::string unit, int count) {
    stepUnit_ = std::move(unit);
    stepCount_ = count;
  }
  const std::string& StepUnit() const { return stepUnit_; }
  int StepCount() const { return stepCount_; }
  // The step in days for the units OneSecond, OneMinute and OneHour (count x
  // unit); 0 for longer units. Computed on the first call and kept.
  double GetDelTim();

  // Days from the date of the start timer to key (whole days plus the time
  // of day of key).
  double DaysSinceStart(double key) const { return mu::DaysSinceStart(timStart_, key); }
  double DaysSinceStart(const DateTime& date) const { return mu::DaysSinceStart(timStart_, date); }

 private:
  double* TimerOf(std::string_view name);

  KeywordFile* input_;
  double timStart_ = 0.0;
  double tim_ = 0.0;
  double timPrn_ = 0.0;
  double timPrnP2q_ = 0.0;
  double timEnd_ = 0.0;
  std::string stepUnit_;
  int stepCount_ = 0;
  double delTim_ = 0.0;
  bool delTimKnown_ = false;
};

}  // namespace mu
