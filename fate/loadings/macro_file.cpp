#include "fate/loadings/macro_file.h"

#include "fate/loadings/reader_support.h"

namespace fate {

void MacroFiles::OpenMACROFile(int task) {
  if (task == 16) files_.OpenHydrology();
  if (task == 17) lat_.Rows.Set(files_.OpenSubstances(), ctx_.NumCompounds());
}

void MacroFiles::RdMACROHydRecord() {
  CouplingFile& f = files_.HydFile();
  const RecordStatus st = f.ReadRecord(false, values_);
  if (st != RecordStatus::Ok) FailRecord(f, "RdMACROHydRecord", "m2z", st, false, 2, true);
  const double v = values_[0] / 3.6e6;
  if (hyd_first_) {
    SetSegments(ctx_, ctx_.VvrLiqDra, v);
    // The next call reads the same record again.
    f.BackSpace();
    hyd_first_ = false;
    return;
  }
  CopySegments(ctx_, ctx_.VvrLiqDra, ctx_.VvrLiqDraPrv);
  SetSegments(ctx_, ctx_.VvrLiqDra, v);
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
  const auto& cmpSoil = lat_.Rows.CmpSoil;
  for (int c = 1; c <= nc; ++c) {
    for (std::size_t i = 0; i < cmpSoil.size(); ++i) {
      if (cmpSoil[i] != c) continue;
      CouplingFile& f = files_.RowFile(static_cast<int>(i) + 1);
      const RecordStatus st = f.ReadRecord(false, values_);
      if (st != RecordStatus::Ok) FailRecord(f, "RdMACROSubRecord", "m2z", st, false, 2, true);
      dra_[static_cast<std::size_t>(c - 1)] = values_[1];
    }
  }
  // The water value is that of the last row read.
  SetSegments(ctx_, ctx_.VvrLiqDra, values_[0] * kMacroFactor);
  for (int c = 1; c <= nc; ++c) {
    if (!lat_.Rows.Has(c)) continue;
    ShiftAndSet(lat_.Dra, c, dra_[static_cast<std::size_t>(c - 1)] * kMacroFactor);
  }
}

}  // namespace fate
