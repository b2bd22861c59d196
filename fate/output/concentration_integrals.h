// Time integrals of the concentrations and contents, and the averages over
// the sediment target layer.
//
// The printed concentrations and contents of the time-series file are means
// over the print interval; they are formed from time integrals that grow in
// every calculation step by the step length (d) times the value at the end of
// the step. Each integral is a container whose TimVal tells up to which day
// number it has been integrated; interval means come from differences, the
// integrals are never reset.
//
// The target layer is the top NTgt sediment layers, together ThiTgt thick
// (the layer count and thickness of the sediment's ThiLayTgt). Its averages
// represent the sediment in the printed output and in the exposure monitors.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "fate/core/containers.h"

namespace fate {

// The sediment target layer and the layer properties the averages weigh
// with (element i is layer i, 0..NumLay). The properties are those of the
// run's sediment grid and properties, which stay as they are once read (an
// empty span: not read yet): a span over the same storage as in an earlier
// call holds the same values.
struct TargetLayer {
  int NTgt = 0;         // layers 1..NTgt form the target layer
  double ThiTgt = 0.0;  // m
  std::span<const double> ThiLay;    // m
  std::span<const double> ThetaSat;  // m3.m-3
  std::span<const double> Rho;       // g.m-3
};

// The quantities the integrals follow; an absent (unallocated) container
// counts as 0.
struct IntegralSources {
  const SegCompoundVal* ConSysWatLay = nullptr;
  const SegCompoundVal* ConLiqWatLay = nullptr;
  const SegCompoundVal* CntSorMph = nullptr;
  const SegCompoundVal* CntSorSusSol = nullptr;
  const CompoundVal* ConLiqWatNLAvg = nullptr;
  const LaySegCompoundVal* ConSysSed = nullptr;
  const LaySegCompoundVal* ConLiqSed = nullptr;
  const LaySegCompoundVal* CntSorSed = nullptr;
};

class ConcentrationIntegrals {
 public:
  explicit ConcentrationIntegrals(const Dimensions& dims);
  ConcentrationIntegrals(const ConcentrationIntegrals&) = delete;
  ConcentrationIntegrals& operator=(const ConcentrationIntegrals&) = delete;

  // First call: creates every integral, zeroed, with its time at timStart.
  // Later calls add dd (the calculation step in days) times the current
  // values (skipping an integral whose printing is decided against), the target-layer integrals with the averages as they stand
  // (the caller refreshes them for the step first), and advance every time
  // by dd.
  void UpdateConcIntegrals(const IntegralSources& src, double timStart, double dd);
  bool Started() const { return started_; }

  // Recompute the target-layer average of every segment and compound; the
  // first call creates the container. UpdateCntSedTgt can leave the
  // segments before segFrom as they are (the exposure monitors watch the
  // last segment only).
  void UpdateCntSedTgt(const TargetLayer& tgt, const LaySegCompoundVal& conSysSed,
                       int segFrom = 1);
  void UpdateConLiqSedTgt(const TargetLayer& tgt, const LaySegCompoundVal& conLiqSed);
  void UpdateCntSorSedTgt(const TargetLayer& tgt, const LaySegCompoundVal& cntSorSed);

  double CntSedTgt(int seg, int cmp) { return CntSedTgt_.Get(seg, cmp); }
  double ConLiqSedTgt(int seg, int cmp) { return ConLiqSedTgt_.Get(seg, cmp); }
  double CntSorSedTgt(int seg, int cmp) { return CntSorSedTgt_.Get(seg, cmp); }
  double IntCntSedTgt(int seg, int cmp) { return IntCntSedTgt_.Get(seg, cmp); }
  double IntConLiqSedTgt(int seg, int cmp) { return IntConLiqSedTgt_.Get(seg, cmp); }
  double IntCntSorSedTgt(int seg, int cmp) { return IntCntSorSedTgt_.Get(seg, cmp); }

  // Integrals (value x d); TimVal is their time (day number).
  SegCompoundVal IntConSysWatLay_, IntConLiqWatLay_, IntCntSorMph_, IntCntSorSusSol_,
      IntCntSedTgt_, IntConLiqSedTgt_, IntCntSorSedTgt_;
  CompoundVal IntConLiqWatNLAvg_;
  LaySegCompoundVal IntConSysSed_, IntConLiqSed_, IntCntSorSed_;
  // Target-layer averages: contents in g.g-1, the concentration in g.m-3.
  SegCompoundVal CntSedTgt_, ConLiqSedTgt_, CntSorSedTgt_;

 private:
  // The integrals per segment and those per layer, for what is done to all.
  std::array<SegCompoundVal*, 7> SegIntegrals();
  std::array<LaySegCompoundVal*, 3> LayIntegrals();

  const Dimensions* dims_;
  bool started_ = false;
  bool wliq_known_ = false, wsol_known_ = false;
  double wliq_ = 0.0;  // pore volume of the target layer per unit area (m)
  double wsol_ = 0.0;  // dry mass of the target layer per unit area (g.m-2)
  std::vector<double> weights_;  // the layer weights of an average, sized once
  // Where a span of layer properties lies: its first element and its size.
  struct Storage {
    const double* Data = nullptr;
    std::size_t Size = 0;
    bool operator==(const Storage&) const = default;
  };
  static Storage StorageOf(std::span<const double> v) { return {v.data(), v.size()}; }
  // The weights of the total content's average and the layers they were
  // formed from: layer count, target thickness, and the storage of the layer
  // thicknesses and densities.
  std::vector<double> cnt_weights_;
  Storage cnt_thi_, cnt_rho_;
  int cnt_n_ = 0;
  double cnt_thi_tgt_ = 0.0;
  bool cnt_weights_known_ = false;
};

}  // namespace fate
