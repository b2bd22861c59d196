// Small helpers of the coupling-file readers: one value into every segment
// of a hydrology container, the hydrology record of a coupling file, and the
// shift of a flux family to a new record.
#pragma once

#include "fate/loadings/coupling_file.h"
#include "fate/loadings/lateral_entries.h"
#include "fate/loadings/loadings_context.h"

namespace fate {

// c(j) = v for segments 1..NumSeg; nothing when the run has no container.
inline void SetSegments(const LoadingsContext& ctx, SegVal* c, double v) {
  if (c == nullptr) return;
  for (int j = 1; j <= ctx.NumSeg(); ++j) c->Set(j, v);
}

// to(j) = from(j) for segments 1..NumSeg.
inline void CopySegments(const LoadingsContext& ctx, SegVal* from, SegVal* to) {
  if (from == nullptr || to == nullptr) return;
  for (int j = 1; j <= ctx.NumSeg(); ++j) to->Set(j, from->Get(j));
}

// A hydrology value v of the record just read from file f: the first time
// (first is then cleared) cur = v and f steps back, so that the next call
// reads the same record again; later prv = cur, then cur = v.
inline void SetHydRecord(const LoadingsContext& ctx, CouplingFile& f, bool& first, SegVal* cur,
                         SegVal* prv, double v) {
  if (first) {
    SetSegments(ctx, cur, v);
    f.BackSpace();
    first = false;
    return;
  }
  CopySegments(ctx, cur, prv);
  SetSegments(ctx, cur, v);
}

// Old = current and current = v in every segment of compound c (segment 1
// only when firstOnly).
inline void ShiftAndSet(LatEntFamily& fam, int c, double v, bool firstOnly = false) {
  auto cur = fam.Cur.Segments(c);
  auto old = fam.Old.Segments(c);
  const std::size_t n = firstOnly ? std::min<std::size_t>(cur.size(), 1) : cur.size();
  for (std::size_t j = 0; j < n; ++j) {
    old[j] = cur[j];
    cur[j] = v;
  }
}

}  // namespace fate
