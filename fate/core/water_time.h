// Water-module time step: the length and number of the calculation sub-steps
// of the substance loop, and the water-module time that moves one sub-step at
// a time inside a loop step while the clock stands still.
//
// The calculation time step itself is chosen by the substance services
// (CalcTimStpCal), which the run context hands in as a callable.
#pragma once

#include <functional>
#include <utility>

#include "fate/core/options.h"

namespace fate {

class Clock;

// CalcTimStpCal(NumStp, DelTimDrq): number of calculation steps of this loop
// step and the length of one step (s); both are results.
using CalcTimStpCalFn = std::function<void(int& NumStp, double& DelTimDrq)>;

class WaterTime {
 public:
  WaterTime(Options& options, const Clock& clock, CalcTimStpCalFn calcTimStpCal = {})
      : options_(&options), clock_(&clock), calcTimStpCal_(std::move(calcTimStpCal)) {}

  // Asks CalcTimStpCal for the sub-steps of this loop step, keeps their
  // number and length, and returns the number.
  int CalcTimStpWat();
  // Length of the current sub-step (s). With OptHyd Only (no substance loop)
  // the loop step in seconds: 3600 for hourly input, 86400 for daily input.
  // Asked several times per sub-step.
  double DelTimDrq() {
    if (options_->OptHyd() == kOnly) {
      // A run without substance loop: the hydrology services turn fluxes per
      // second into volumes per loop step.
      return options_->OptInp() == kHourly ? 3600.0 : 86400.0;
    }
    return delTimDrq_;
  }
  // The last calculation time step chosen (s); 0 before the first.
  double DelTimDrqCalc() const { return delTimDrqCalc_; }
  int NumStp() const { return numStp_; }
  // Water-module time (day number).
  double GetTimWat() const { return timWat_; }
  // Water-module time = clock time.
  void ResetTimWat();
  // Shortens the current calculation step to step (s): the last step of a
  // loop step that the whole steps do not fill. The next CalcTimStpWat
  // restores the chosen step.
  void ShortenStep(double step) { delTimDrq_ = step; }
  // Water-module time += calculation time step / 86400.
  void AdvanceTimWat() { timWat_ += delTimDrq_ / 86400.0; }

 private:
  Options* options_;
  const Clock* clock_;
  CalcTimStpCalFn calcTimStpCal_;
  double delTimDrq_ = 0.0;
  double delTimDrqCalc_ = 0.0;
  int numStp_ = 0;
  double timWat_ = 0.0;
};

}  // namespace fate
