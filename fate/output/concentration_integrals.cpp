#include "fate/output/concentration_integrals.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "fate/substance/vector_kernel.h"

namespace fate {

namespace {

inline std::size_t U(int i) { return static_cast<std::size_t>(i); }
inline double At(std::span<const double> a, int i) { return U(i) < a.size() ? a[U(i)] : 0.0; }

// acc(i) += f * v(i) for i = 0..n-1: one product and one sum per element, in
// every version of the loop.
VECTOR_KERNEL void AddScaledValues(std::size_t n, double* __restrict acc,
                                   const double* __restrict v, double f) {
  for (std::size_t i = 0; i < n; ++i) acc[i] += f * v[i];
}

// acc += f * v, element by element, when v has acc's layout; an absent
// source adds nothing, and neither does an integral that the time series
// does not print (its printing was decided at the first print time and
// nothing else reads it).
template <class C>
void AddScaled(C& acc, const C* v, double f, bool printedOnly = true) {
  if (printedOnly && acc.PrintChecked && !acc.Print) return;
  if (v == nullptr || !v->Initialised()) return;
  const auto a = acc.Values();
  const auto b = v->Values();
  if (a.size() != b.size()) return;
  AddScaledValues(a.size(), a.data(), b.data(), f);
}

// Fills out(seg, cmp) with the weighted sum over the target layer of the
// column values: sum over lay = 1..n of w(lay - 1) x value(lay); 0 where v
// has no such column. Only the segments from segFrom on are formed; the
// others keep their values.
void AverageWith(SegCompoundVal& out, const LaySegCompoundVal& v, int n,
                 const std::vector<double>& w, int segFrom) {
  // The common case first: both allocated for the same segments and
  // compounds, and v has the layers.
  if (out.Initialised() && v.Initialised() && n >= 1 && n <= v.NumLay() &&
      out.NumSeg() == v.NumSeg() && out.NumCompounds() == v.NumCompounds()) {
    const std::size_t numSeg = U(out.NumSeg()), numLay = U(v.NumLay());
    double* o = out.Values().data();
    const double* cols = v.Values().data();
    const double* wl = w.data();
    for (std::size_t k = 0; k < U(out.NumCompounds()); ++k) {
      for (std::size_t s = U(std::max(segFrom, 1) - 1); s < numSeg; ++s) {
        const double* col = cols + (k * numSeg + s) * numLay;
        double sum = 0.0;
        for (int l = 0; l < n; ++l) sum += wl[l] * col[l];
        o[k * numSeg + s] = sum;
      }
    }
    return;
  }
  if (!out.Initialised()) {
    out.Alloc();
    segFrom = 1;
  }
  const int from = std::max(segFrom, 1);
  if (v.Initialised()) n = std::min(n, v.NumLay());
  const bool any = v.Initialised() && n >= 1;
  const int numSeg = any ? std::min(out.NumSeg(), v.NumSeg()) : 0;
  const int numCmp = any ? std::min(out.NumCompounds(), v.NumCompounds()) : 0;
  // The storage of both, compound-major (the layers of a column
  // contiguous), read through plain pointers.
  double* o = out.Values().data();
  const double* cols = any ? v.Values().data() : nullptr;
  const double* wl = w.data();
  const std::size_t outSeg = U(out.NumSeg()), vSeg = U(v.NumSeg()), vLay = U(v.NumLay());
  for (int k = 1; k <= out.NumCompounds(); ++k) {
    double* ok = o + U(k - 1) * outSeg;
    for (int s = from; s <= out.NumSeg(); ++s) {
      double sum = 0.0;
      if (k <= numCmp && s <= numSeg) {
        const double* col = cols + (U(k - 1) * vSeg + U(s - 1)) * vLay;
        for (int l = 0; l < n; ++l) sum += wl[l] * col[l];
      }
      ok[s - 1] = sum;
    }
  }
}

// As AverageWith, the weights weight(lay) formed once per call into w.
template <class Weight>
void Average(SegCompoundVal& out, const LaySegCompoundVal& v, int nTgt, Weight weight,
             std::vector<double>& w, int segFrom = 1) {
  const int n = std::min(nTgt, v.Initialised() ? v.NumLay() : 0);
  if (n >= 1) {
    if (w.size() < U(n)) w.resize(U(n));
    for (int l = 1; l <= n; ++l) w[U(l - 1)] = weight(l);
  }
  AverageWith(out, v, n, w, segFrom);
}

// Fills out with the mean over the target layer weighted by each layer's
// thickness times prop; total, the sum of those weights, is computed on the
// first call that has the layer properties (known). The properties are read
// only once the sediment holds substance: until then the averages are 0
// whatever the weights, and the sum waits for them.
void AverageByAmount(SegCompoundVal& out, const LaySegCompoundVal& v, const TargetLayer& tgt,
                     std::span<const double> prop, bool& known, double& total,
                     std::vector<double>& w) {
  if (!known && tgt.NTgt > 0 && U(tgt.NTgt) < prop.size() && U(tgt.NTgt) < tgt.ThiLay.size()) {
    known = true;
    total = 0.0;
    for (int l = 1; l <= tgt.NTgt; ++l) total += At(tgt.ThiLay, l) * At(prop, l);
  }
  Average(out, v, tgt.NTgt, [&](int l) {
    return total > 0.0 ? At(tgt.ThiLay, l) * At(prop, l) / total : 0.0;
  }, w);
}

}  // namespace

std::array<SegCompoundVal*, 7> ConcentrationIntegrals::SegIntegrals() {
  return {&IntConSysWatLay_, &IntConLiqWatLay_, &IntCntSorMph_,   &IntCntSorSusSol_,
          &IntCntSedTgt_,    &IntConLiqSedTgt_, &IntCntSorSedTgt_};
}

std::array<LaySegCompoundVal*, 3> ConcentrationIntegrals::LayIntegrals() {
  return {&IntConSysSed_, &IntConLiqSed_, &IntCntSorSed_};
}

ConcentrationIntegrals::ConcentrationIntegrals(const Dimensions& dims) : dims_(&dims) {
  for (SegCompoundVal* c : SegIntegrals()) c->Bind(dims);
  for (SegCompoundVal* c : {&CntSedTgt_, &ConLiqSedTgt_, &CntSorSedTgt_}) c->Bind(dims);
  IntConLiqWatNLAvg_.Bind(dims);
  for (LaySegCompoundVal* c : LayIntegrals()) c->Bind(dims);
}

void ConcentrationIntegrals::UpdateConcIntegrals(const IntegralSources& src, double timStart,
                                                 double dd) {
  if (!started_) {
    started_ = true;
    for (SegCompoundVal* c : SegIntegrals()) {
      c->Alloc();
      c->TimVal = timStart;
    }
    IntConLiqWatNLAvg_.Alloc();
    IntConLiqWatNLAvg_.TimVal = timStart;
    for (LaySegCompoundVal* c : LayIntegrals()) {
      c->Alloc();
      c->TimVal = timStart;
    }
    return;
  }
  AddScaled(IntConSysWatLay_, src.ConSysWatLay, dd);
  AddScaled(IntConLiqWatLay_, src.ConLiqWatLay, dd);
  AddScaled(IntCntSorMph_, src.CntSorMph, dd);
  AddScaled(IntCntSorSusSol_, src.CntSorSusSol, dd);
  AddScaled(IntCntSedTgt_, static_cast<const SegCompoundVal*>(&CntSedTgt_), dd);
  AddScaled(IntConLiqSedTgt_, static_cast<const SegCompoundVal*>(&ConLiqSedTgt_), dd);
  AddScaled(IntCntSorSedTgt_, static_cast<const SegCompoundVal*>(&CntSorSedTgt_), dd);
  AddScaled(IntConLiqWatNLAvg_, src.ConLiqWatNLAvg, dd, false);  // read by the NL exposure
  AddScaled(IntConSysSed_, src.ConSysSed, dd);
  AddScaled(IntConLiqSed_, src.ConLiqSed, dd);
  AddScaled(IntCntSorSed_, src.CntSorSed, dd);
  for (SegCompoundVal* c : SegIntegrals()) c->TimVal += dd;
  IntConLiqWatNLAvg_.TimVal += dd;
  for (LaySegCompoundVal* c : LayIntegrals()) c->TimVal += dd;
}

void ConcentrationIntegrals::UpdateCntSedTgt(const TargetLayer& tgt,
                                             const LaySegCompoundVal& conSysSed, int segFrom) {
  // Thickness-weighted mean of every layer's total content. The weights
  // depend on the layers only: formed again only when those change.
  const int n = std::min(tgt.NTgt, conSysSed.Initialised() ? conSysSed.NumLay() : 0);
  // The layers as the weights were formed from them: the count and the
  // thickness of the target layer, and where the layer thicknesses and
  // densities were read. Those are the run's grid and properties, which stay
  // as they are once read (TargetLayer): the same storage holds the same
  // values.
  if (!cnt_weights_known_ || cnt_n_ != n || !(cnt_thi_tgt_ == tgt.ThiTgt) ||
      cnt_thi_ != StorageOf(tgt.ThiLay) || cnt_rho_ != StorageOf(tgt.Rho)) {
    cnt_n_ = n;
    cnt_thi_tgt_ = tgt.ThiTgt;
    cnt_thi_ = StorageOf(tgt.ThiLay);
    cnt_rho_ = StorageOf(tgt.Rho);
    cnt_weights_known_ = true;
    cnt_weights_.assign(U(std::max(n, 0)), 0.0);
    for (int l = 1; l <= n; ++l) {
      const double rho = At(tgt.Rho, l);
      cnt_weights_[U(l - 1)] =
          tgt.ThiTgt > 0.0 && rho > 0.0 ? At(tgt.ThiLay, l) / tgt.ThiTgt / rho : 0.0;
    }
  }
  AverageWith(CntSedTgt_, conSysSed, n, cnt_weights_, segFrom);
}

void ConcentrationIntegrals::UpdateConLiqSedTgt(const TargetLayer& tgt,
                                                const LaySegCompoundVal& conLiqSed) {
  // Pore-volume weighted mean.
  AverageByAmount(ConLiqSedTgt_, conLiqSed, tgt, tgt.ThetaSat, wliq_known_, wliq_, weights_);
}

void ConcentrationIntegrals::UpdateCntSorSedTgt(const TargetLayer& tgt,
                                                const LaySegCompoundVal& cntSorSed) {
  // Dry-mass weighted mean.
  AverageByAmount(CntSorSedTgt_, cntSorSed, tgt, tgt.Rho, wsol_known_, wsol_, weights_);
}

}  // namespace fate
