// The highest water-layer concentration of every year and when it was
// reached, for the summary report of the China, NL and KIV editions.
//
// UpdateMaxConcTgt runs once per loop step, after the event solve of a drift
// loading, so a peak right after an application is seen. The maxima only
// rise; the summary report writes them at the end of each year and starts
// them again (ConLiqWatMax and ConLiqWatNLAvgMax to 0, their times to the
// current time). In the NL edition the first NumYearsWarmUp = 5 calendar
// years of the run are a warm-up without maxima; in the NL and KIV editions
// only the days of the year after StaTimPrdTgt count. The FOCUS edition
// keeps nothing.
#pragma once

#include <functional>
#include <string>

#include "fate/core/containers.h"

namespace fate {

// What one call reads of the run.
struct MaximaInputs {
  std::string_view Edition;  // the edition text
  double TimStart = 0.0;     // day number
  double TimWat = 0.0;       // water-module time, the end of the loop step
  double ConLiqWatLay11 = 0.0;  // g.m-3, segment 1, compound 1
  double ConSysWatLay11 = 0.0;  // g.m-3, segment 1, compound 1
  CompoundVal* ConLiqWatNLAvg = nullptr;  // g.m-3 per compound (NL, KIV)
  // Reads the date record StaTimPrdTgt or EndTimPrdTgt as a day number
  // (NL edition, first call).
  std::function<double(const char* record)> RdDateRecord;
};

class YearlyMaxima {
 public:
  explicit YearlyMaxima(const Dimensions& dims);

  void UpdateMaxConcTgt(const MaximaInputs& in);
  // After the first call: the edition keeps no maxima (FOCUS), so that
  // every further call does nothing.
  bool KeepsNothing() const { return !first_ && !china_ && !nl_or_kiv_; }
  // Whether the substance loop should stop early: never.
  static bool StopSimulation() { return false; }

  int NumYearsWarmUp = 0;
  double StaTimPrdTgt = 0.0;  // day of the year the window opens (NL)
  double EndTimPrdTgt = 0.0;  // read with it; the window runs to the year's end

  CompoundVal ConLiqWatMax, ConSysWatAtMax, TimConLiqWatMax;
  CompoundVal ConLiqWatNLAvgMax, TimConLiqWatNLAvgMax;

 private:
  const Dimensions* dims_;
  bool first_ = true;
  // The maxima the edition keeps, known from the first call on.
  bool china_ = false, nl_or_kiv_ = false;
};

}  // namespace fate
