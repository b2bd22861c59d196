/*
 * Turns PRZM coupling records into the hydrology's and the substance loop's inputs. Row 1's runoff
 * and infiltration water become the runoff water of every segment. Each loop step shifts the
 * runoff and erosion fluxes of every compound that has a row to the new record, in g.m-2.s-1.
 */
#include "fate/loadings/przm_file.h"

#include "fate/loadings/reader_support.h"

namespace fate {

namespace {
constexpr double kMmPerHourToMPerSec = 1.0 / 3.6e6;
constexpr double kMgPerHourToGPerSec = 2.7777777777777776e-7;
}  // namespace

void PrzmFiles::OpenPRZMFile(int task) {
  if (task == 18) files_.OpenHydrology();
  if (task == 19) lat_.Rows.Set(files_.OpenSubstances(), ctx_.NumCompounds());
}

void PrzmFiles::RdPRZMHydRecord() {
  files_.ReadHydRecord(values_, "RdPRZMHydRecord");
  // Example: runoff 3.6 mm.h-1, infiltration 7.2 mm.h-1 and RatInfDir 0.5 give 1e-6 + 2e-6 x 0.5 =
  // 2e-6 m.s-1.
  SetHydRecord(
      ctx_, files_.HydFile(), hyd_first_, ctx_.VvrLiqRnf, ctx_.VvrLiqRnfPrv,
      values_[0] * kMmPerHourToMPerSec + values_[4] * kMmPerHourToMPerSec * ctx_.RatInfDir());
}

void PrzmFiles::RdPRZMSubRecord() {
  const int nc = ctx_.NumCompounds();
  if (sub_first_) {
    for (SegCompoundVal* c : {&lat_.Rnf.Cur, &lat_.Rnf.Old, &lat_.Ers.Cur, &lat_.Ers.Old}) c->Alloc();
    rnf_.assign(static_cast<std::size_t>(nc), 0.0);
    ers_.assign(static_cast<std::size_t>(nc), 0.0);
    sub_first_ = false;
  }
  // When several rows name one compound, the last of them in table order sets its fluxes.
  files_.ReadRowRecords(lat_.Rows.CmpSoil, values_, "RdPRZMSubRecord", [&](int c) {
    rnf_[static_cast<std::size_t>(c - 1)] = values_[1];
    ers_[static_cast<std::size_t>(c - 1)] = values_[3];
  });
  // The water values are those of the last row read.
  SetSegments(ctx_, ctx_.VvrLiqRnf,
              values_[0] * kMmPerHourToMPerSec + values_[4] * kMmPerHourToMPerSec * ctx_.RatInfDir());
  for (int c = 1; c <= nc; ++c) {
    // A compound without a row keeps its fluxes untouched, Old included.
    if (!lat_.Rows.Has(c)) continue;
    ShiftAndSet(lat_.Rnf, c, rnf_[static_cast<std::size_t>(c - 1)] * kMgPerHourToGPerSec);
    ShiftAndSet(lat_.Ers, c, ers_[static_cast<std::size_t>(c - 1)] * kMgPerHourToGPerSec);
  }
}

}  // namespace fate
