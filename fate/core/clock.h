// The clock of the fate model: the simulated period, the current time of the
// time loops and the schedule of print times, all as day numbers.
//
// The end of the period is kept as 00:00 of the day after the last simulated
// day. With hourly steps (or ten-minute steps) the clock, and with hourly
// printing the print time, are snapped to exact whole days every 24 steps, so
// that comparisons of the current time with the print and end times (within
// 1e-9) keep hitting whole days however long the run.
//
// One Clock belongs to one run; the run start-up calls RdTimeSettings once,
// the main program sets the step, advances the clock and the print time, and
// resets both before each later loop over the same period.
#pragma once

namespace mu {
class KeywordFile;
}

namespace fate {

// Kinds of print interval, in the order of the option list of "OptDelTimPrn".
enum class PrintInterval { Hour = 1, Day = 2, Decade = 3, Month = 4, Year = 5, Automatic = 6, Other = 7 };

inline constexpr const char* kPrintIntervalOptions = "Hour Day Decade Month Year Automatic Other";

class Clock {
 public:
  explicit Clock(mu::KeywordFile& input) : input_(&input) {}

  // Reads "TimStart", "TimEnd", "OptDelTimPrn" (and "DelTimPrn" for Other),
  // checks them and sets the period, the current time and the first print
  // time. Errors are fatal input errors.
  void RdTimeSettings();

  // Sets the period and print interval directly (the same checks and results
  // as RdTimeSettings; readEnd is the last simulated day, as typed). A
  // printInterval is needed only for PrintInterval::Other.
  void SetTimeSettings(double timStart, double readEnd, PrintInterval option, double printInterval = 0.0);

  void SetDelTim(double step) { delTim_ = step; }

  // Advances the current time by one step, with the whole-day snapping.
  void AdvanceClock() {
    tim_ += delTim_;
    if (delTim_ == kHour) {
      StartSnapping();
      if (++hourCount_ == 24) {
        hourCount_ = 0;
        tim_ = dayBase_ + 1.0;
        dayBase_ = tim_;
      }
    } else if (delTim_ == kTenMinutes) {
      StartSnapping();
      minuteCount_ += 10;
      if (minuteCount_ == 1440) {
        minuteCount_ = 0;
        tim_ = dayBase_ + 1.0;
        dayBase_ = tim_;
      }
    }
  }

  // Advances the print time by one print interval; called only when a print
  // time has been reached.
  void AdvancePrintTime();

  // Back to the start; the next AdvanceClock restarts its snapping there.
  void ResetClock() {
    tim_ = timStart_;
    clockReset_ = true;
  }

  // Restarts the print schedule at the current time.
  void ResetPrintTime();

  double GetTim() const { return tim_; }
  double GetTimStart() const { return timStart_; }
  // 00:00 of the day after the last simulated day.
  double GetTimEnd() const { return timEnd_; }
  double GetTimPrn() const { return timPrn_; }
  double GetDelTim() const { return delTim_; }
  double GetDelTimPrn() const { return delTimPrn_; }
  PrintInterval OptDelTimPrn() const { return optDelTimPrn_; }
  // Hourly steps since the last whole day (0..23); 23 means that the step
  // being computed ends the day. Kept only while the step is 1/24 d.
  int HourCount() const { return hourCount_; }
  // Minutes since the last whole day in steps of 10, kept only while the step
  // is 1/144 d.
  int MinuteCount() const { return minuteCount_; }

  static constexpr double kHour = 1.0 / 24.0;
  static constexpr double kTenMinutes = 1.0 / 144.0;

 private:
  void StartSnapping() {
    if (clockFirstUse_ || clockReset_) {
      dayBase_ = timStart_;
      hourCount_ = 0;
      minuteCount_ = 0;
      clockFirstUse_ = false;
      clockReset_ = false;
    }
  }
  double PeriodLength(double t) const;

  mu::KeywordFile* input_;
  double timStart_ = 0.0;
  double timEnd_ = 0.0;
  double tim_ = 0.0;
  double delTim_ = 0.0;
  double timPrn_ = 0.0;
  double delTimPrn_ = 0.0;
  PrintInterval optDelTimPrn_ = PrintInterval::Day;
  int hourCount_ = 0;
  int minuteCount_ = 0;
  double dayBase_ = 0.0;
  bool clockFirstUse_ = true;
  bool clockReset_ = false;
  double prnDayBase_ = 0.0;
  int prnCount_ = 0;
  bool prnFirstUse_ = true;
  bool prnReset_ = false;
};

}  // namespace fate
