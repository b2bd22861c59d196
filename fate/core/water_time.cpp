// Water-module time step.
#include "fate/core/water_time.h"

#include "fate/core/clock.h"
#include "fate/core/options.h"
#include "lib/error.h"

namespace fate {

int WaterTime::CalcTimStpWat() {
  if (!calcTimStpCal_)
    mu::Fail("CalcTimStpWat", "No calculation time step routine was set up for this run");
  int numStp = 0;
  double step = 0.0;
  calcTimStpCal_(numStp, step);
  numStp_ = numStp;
  delTimDrq_ = step;
  delTimDrqCalc_ = step;
  return numStp_;
}

double WaterTime::DelTimDrq() {
  if (options_->OptHyd() == kOnly) {
    // A run without substance loop: the hydrology services turn fluxes per
    // second into volumes per loop step.
    return options_->OptInp() == kHourly ? 3600.0 : 86400.0;
  }
  return delTimDrq_;
}

void WaterTime::ResetTimWat() { timWat_ = clock_->GetTim(); }

}  // namespace fate
