#include "fate/loadings/macro_file.h"

#include "fate/loadings/reader_support.h"

namespace fate {

void MacroFiles::OpenMACROFile(int task) {
  if (task == 16) files_.OpenHydrology();
  if (task == 17) lat_.Rows.Set(files_.OpenSubstances(), ctx_.NumCompounds());
}

void MacroFiles::RdMACROHydRecord() {
  files_.ReadHydRecord(values_, "RdMACROHydRecord");
  SetHydRecord(ctx_, files_.HydFile(), hyd_first_, ctx_.VvrLiqDra, ctx_.VvrLiqDraPrv,
               values_[0] / 3.6e6);
}

void MacroFiles::RdMACROSubRecord() {
  const int nc = ctx_.NumCompounds();
  if (sub_first_) {
    lat_.Dra.Cur.Alloc();
    lat_.Dra.Old.Alloc();
    SetSegments(ctx_, ctx_.VvrLiqDra, 0.0);
    dra_.assign(static_cast<std::size_t>(nc), 0.0);
    sub_first_ = false;
  }
  files_.ReadRowRecords(lat_.Rows.CmpSoil, values_, "RdMACROSubRecord",
                        [&](int c) { dra_[static_cast<std::size_t>(c - 1)] = values_[1]; });
  // The water value is that of the last row read, converted as the
  // hydrology's reader converts it: the water the substance loop books is
  // the water the hydrology moved.
  SetSegments(ctx_, ctx_.VvrLiqDra, values_[0] / 3.6e6);
  for (int c = 1; c <= nc; ++c) {
    if (!lat_.Rows.Has(c)) continue;
    ShiftAndSet(lat_.Dra, c, dra_[static_cast<std::size_t>(c - 1)] * kMacroFactor);
  }
}

}  // namespace fate
