// Water-module time step.
#include "fate/core/water_time.h"

#include "fate/core/clock.h"
#include "lib/error.h"

namespace fate {

// Asks the callable handed in at construction for this loop step's sub-step count and length, and
// keeps that length as both the current and the last-chosen step.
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

void WaterTime::ResetTimWat() { timWat_ = clock_->GetTim(); }

}  // namespace fate
