#include "fate/loadings/lateral_entries.h"

#include <algorithm>

#include "fate/watersystem/hydrology_state.h"

namespace fate {

void CouplingRows::Set(std::vector<int> cmpSoil, int numCompounds) {
  CmpSoil = std::move(cmpSoil);
  HasRow.assign(static_cast<std::size_t>(std::max(numCompounds, 0)), 0);
  for (int c : CmpSoil)
    if (c >= 1 && c <= numCompounds) HasRow[static_cast<std::size_t>(c - 1)] = 1;
}

LateralEntries::LateralEntries(LoadingsContext& ctx)
    : Dra(*ctx.Dims),
      Rnf(*ctx.Dims),
      Ers(*ctx.Dims),
      Grh(*ctx.Dims),
      AmaLatEntDra(*ctx.Dims),
      AmaLatEntRnf(*ctx.Dims),
      AmaLatEntErs(*ctx.Dims),
      ctx_(ctx),
      prn_dra_(*ctx.Dims),
      prn_rnf_(*ctx.Dims),
      prn_ers_(*ctx.Dims) {}

// Calls f(family, lastSegment) for the families interpolated with OptLoa.
void LateralEntries::ForFamilies(int OptLoa, auto&& f) {
  const int n = ctx_.NumSeg();
  switch (OptLoa) {
    case OptLoaGRULF:
    case OptLoaMACRO:
      f(Dra, n);
      break;
    case OptLoaPRZM:
      f(Rnf, n);
      f(Ers, n);
      break;
    case OptLoaKIV:
      f(Grh, std::min(n, 1));
      break;
    default:
      break;
  }
}

// The flux of a record is the mean of the hour that the record closes, and
// the hydrology let that record's water flow for the whole hour. The entry
// therefore holds over the calculation steps of the loop step: the increment
// is zero whatever their number. (Moving from the earlier record to the new
// one would carry part of each hour's substance into the next hour, after the
// water it came with had passed.)
void LateralEntries::CalcFlmLatEntInc(int /*NumStp*/, int OptLoa) {
  if (inc_first_) {
    ForFamilies(OptLoa, [](LatEntFamily& fam, int) {
      if (!fam.Cur.Initialised()) fam.Cur.Alloc();
      if (!fam.Old.Initialised()) fam.Old.Alloc();
      if (!fam.Wgt.Initialised()) fam.Wgt.Alloc();
      fam.Inc.Alloc();
    });
    inc_first_ = false;
  }
  const int nc = ctx_.NumCompounds();
  ForFamilies(OptLoa, [&](LatEntFamily& fam, int last) {
    for (int c = 1; c <= nc; ++c) {
      if (!Rows.Has(c)) continue;
      auto inc = fam.Inc.Segments(c);
      for (int j = 0; j < last; ++j) inc[j] = 0.0;
    }
  });
}

void LateralEntries::CalcFlmLatEntWgt(int iStp, int OptLoa) {
  // The records are read before the first step and the increment is zero:
  // the values the first step forms hold for every later step of the loop
  // step (another pass would form them again, bit for bit).
  if (iStp > 1) return;
  const int nc = ctx_.NumCompounds();
  ForFamilies(OptLoa, [&](LatEntFamily& fam, int last) {
    for (int c = 1; c <= nc; ++c) {
      if (!Rows.Has(c)) continue;
      auto cur = fam.Cur.Segments(c);
      auto old = fam.Old.Segments(c);
      auto wgt = fam.Wgt.Segments(c);
      auto inc = fam.Inc.Segments(c);
      for (int j = 0; j < last; ++j) {
        old[j] = cur[j];
        cur[j] = cur[j] + inc[j];
        wgt[j] = FacWgtTim * old[j] + (1.0 - FacWgtTim) * cur[j];
      }
    }
  });
}

void LateralEntries::CalcAmaLatEnt() {
  if (ama_first_) {
    for (SegCompoundVal* a : {&AmaLatEntDra, &AmaLatEntRnf, &AmaLatEntErs}) {
      const bool print = a->Print, checked = a->PrintChecked;
      a->Alloc();
      a->Print = print;
      a->PrintChecked = checked;
      a->TimVal = ctx_.TimStart();
    }
    ama_first_ = false;
  }
  const double dt = ctx_.DelTim();
  const int n = ctx_.NumSeg();
  const int nc = ctx_.NumCompounds();
  const std::pair<SegCompoundVal*, SegCompoundVal*> pairs[] = {
      {&AmaLatEntDra, &Dra.Cur}, {&AmaLatEntRnf, &Rnf.Cur}, {&AmaLatEntErs, &Ers.Cur}};
  for (auto [ama, flm] : pairs) {
    for (int c = 1; c <= nc; ++c) {
      if (!Rows.Has(c)) continue;
      auto a = ama->Segments(c);
      auto f = flm->Segments(c);
      for (int j = 0; j < n; ++j) a[j] += dt * f[j] * 86400.0;
    }
    ama->TimVal += dt;
  }
}

void LateralEntries::Print(SegCompoundVal& cur, SegCompoundVal& ama, PrintState& ps,
                           const char* name) {
  if (ps.Out.PrintChecked && !ps.Out.Print) return;
  if (!ps.Out.Initialised()) {
    const bool print = ps.Out.Print, checked = ps.Out.PrintChecked;
    ps.Out.Alloc();
    ps.Out.Print = print;
    ps.Out.PrintChecked = checked;
  }
  auto out = ps.Out.Values();
  const bool amaKnown = ama.Initialised();
  const double interval = amaKnown ? ama.TimVal - ps.TimPrev : 0.0;
  if (ps.First || !amaKnown || !(interval > 0.0)) {
    // The flux of the latest record, per hour like every later row.
    if (!cur.Initialised()) cur.Alloc();
    auto v = cur.Values();
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = v[k] * 3600.0;
  } else {
    auto a = ama.Values();
    for (std::size_t k = 0; k < out.size(); ++k)
      out[k] = (a[k] - ps.AmaPrev[k]) / (24.0 * interval);
  }
  if (ctx_.PrnSegCompoundVal) ctx_.PrnSegCompoundVal(ctx_.TimWat(), ps.Out, name, "(g.m-2.hr-1)");
  ama.PrintChecked = ps.Out.PrintChecked;
  ama.Print = ps.Out.Print;
  // Keep the cumulative values of this print.
  ps.AmaPrev.resize(out.size(), 0.0);
  if (amaKnown) {
    auto a = ama.Values();
    std::copy(a.begin(), a.end(), ps.AmaPrev.begin());
    ps.TimPrev = ama.TimVal;
  } else {
    ps.TimPrev = ctx_.TimStart();
  }
  ps.First = false;
}

}  // namespace fate
