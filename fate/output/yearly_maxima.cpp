/*
 * Keeps the yearly peak water-layer concentrations for the report. The constructor binds the five
 * per-compound values to the run's dimensions. The first UpdateMaxConcTgt call reads the edition
 * once, allocates them and sets the warm-up and the window start. Every later call raises a
 * maximum, with its time, only when the new value beats it by more than kTol.
 */
#include "fate/output/yearly_maxima.h"

#include <cmath>

#include "fate/core/calendar.h"
#include "lib/numeric.h"

namespace fate {

namespace {
constexpr double kTol = 1e-9;
bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}
// Only trailing blanks are cut, so "NL  " still matches "NL" exactly below.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
}  // namespace

YearlyMaxima::YearlyMaxima(const Dimensions& dims) : dims_(&dims) {
  for (CompoundVal* c : {&ConLiqWatMax, &ConSysWatAtMax, &TimConLiqWatMax, &ConLiqWatNLAvgMax,
                         &TimConLiqWatNLAvgMax})
    c->Bind(dims);
}

void YearlyMaxima::UpdateMaxConcTgt(const MaximaInputs& in) {
  if (first_) {
    // The edition of the run tells once which maxima it keeps.
    const std::string_view edition = Trim(in.Edition);
    // Exact equality: only the plain "NL" edition gets the warm-up and the date records, while the
    // substring tests below also accept longer edition texts.
    const bool nl = edition == "NL";
    first_ = false;
    china_ = Contains(edition, "China");
    nl_or_kiv_ = Contains(edition, "NL") || Contains(edition, "KIV");
    NumYearsWarmUp = nl ? 5 : 0;
    for (CompoundVal* c : {&ConLiqWatMax, &ConSysWatAtMax, &TimConLiqWatMax,
                           &TimConLiqWatNLAvgMax, &ConLiqWatNLAvgMax})
      c->Alloc();
    if (nl) {
      if (in.ConLiqWatNLAvg && !in.ConLiqWatNLAvg->Initialised()) in.ConLiqWatNLAvg->Alloc();
      if (in.RdDateRecord) {
        StaTimPrdTgt = in.RdDateRecord("StaTimPrdTgt");
        EndTimPrdTgt = in.RdDateRecord("EndTimPrdTgt");
      }
    }
  }

  if (KeepsNothing()) return;

  // Calendar years between the first day of the run and half an hour before
  // the end of the step: a step ending at midnight on 1 January still
  // belongs to the old year.
  const double year = YearOfDay(in.TimWat - 1.0 / 48.0) - YearOfDay(in.TimStart + 1.0);
  if (year < NumYearsWarmUp) return;

  // This edition tracks only segment 1 of compound 1.
  if (china_ && dims_->NumCompounds >= 1) {
    const double v = in.ConLiqWatLay11;
    if (mu::FloatGT(v, ConLiqWatMax.Get(1), kTol)) {
      ConLiqWatMax.Set(1, v);
      ConSysWatAtMax.Set(1, in.ConSysWatLay11);
      TimConLiqWatMax.Set(1, in.TimWat);
    }
  }

  if (nl_or_kiv_ && in.ConLiqWatNLAvg) {
    const double d = std::floor(in.TimWat) + 1.0;
    const double yr = YearOfDay(d);
    const double day = DayOfYear(d);
    // In a leap year the window opens one day-of-year later.
    const bool inWindow = IsLeapYear(yr) ? day > StaTimPrdTgt + 1.0 : day > StaTimPrdTgt;
    if (!inWindow) return;
    for (int k = 1; k <= dims_->NumCompounds; ++k) {
      const double v = in.ConLiqWatNLAvg->Get(k);
      if (mu::FloatGT(v, ConLiqWatNLAvgMax.Get(k), kTol)) {
        ConLiqWatNLAvgMax.Set(k, v);
        TimConLiqWatNLAvgMax.Set(k, in.TimWat);
      }
    }
  }
}

}  // namespace fate
