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
  CouplingFile& f = files_.HydFile();
  const RecordStatus st = f.ReadRecord(false, values_);
  if (st != RecordStatus::Ok) FailRecord(f, "RdPRZMHydRecord", "p2q", st, false, 5, true);
  const double v = values_[0] * kMmPerHourToMPerSec + values_[4] * kMmPerHourToMPerSec * ctx_.RatInfDir();
  if (hyd_first_) {
    SetSegments(ctx_, ctx_.VvrLiqRnf, v);
    // The next call reads the same record again.
    f.BackSpace();
    hyd_first_ = false;
    return;
  }
  CopySegments(ctx_, ctx_.VvrLiqRnf, ctx_.VvrLiqRnfPrv);
  SetSegments(ctx_, ctx_.VvrLiqRnf, v);
}

void PrzmFiles::RdPRZMSubRecord() {
  const int nc = ctx_.NumCompounds();
  if (sub_first_) {
    for (SegCompoundVal* c : {&lat_.Rnf.Cur, &lat_.Rnf.Old, &lat_.Ers.Cur, &lat_.Ers.Old}) c->Alloc();
    rnf_.assign(static_cast<std::size_t>(nc), 0.0);
    ers_.assign(static_cast<std::size_t>(nc), 0.0);
    sub_first_ = false;
  }
  const auto& cmpSoil = lat_.Rows.CmpSoil;
  for (int c = 1; c <= nc; ++c) {
    for (std::size_t i = 0; i < cmpSoil.size(); ++i) {
      if (cmpSoil[i] != c) continue;
      CouplingFile& f = files_.RowFile(static_cast<int>(i) + 1);
      const RecordStatus st = f.ReadRecord(false, values_);
      if (st != RecordStatus::Ok) FailRecord(f, "RdPRZMSubRecord", "p2q", st, false, 5, true);
      rnf_[static_cast<std::size_t>(c - 1)] = values_[1];
      ers_[static_cast<std::size_t>(c - 1)] = values_[3];
    }
  }
  // The water values are those of the last row read.
  SetSegments(ctx_, ctx_.VvrLiqRnf,
              values_[0] * kMmPerHourToMPerSec + values_[4] * kMmPerHourToMPerSec * ctx_.RatInfDir());
  for (int c = 1; c <= nc; ++c) {
    if (!lat_.Rows.Has(c)) continue;
    ShiftAndSet(lat_.Rnf, c, rnf_[static_cast<std::size_t>(c - 1)] * kMgPerHourToGPerSec);
    ShiftAndSet(lat_.Ers, c, ers_[static_cast<std::size_t>(c - 1)] * kMgPerHourToGPerSec);
  }
}

}  // namespace fate
