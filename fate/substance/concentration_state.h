// The concentration state of the substances: dissolved concentrations in the
// water layer and in the pore water of the sediment, the copies the solvers
// need, and the total concentrations and sorbed contents derived from them.
//
// Every container is allocated, zero-filled, on its first use, with the
// run's sizes at that moment. The solvers write ConLiqWatLay and ConLiqSed
// in place and reach the Old, New and Prv copies directly; every other module
// reads the concentrations through the accessors.
#pragma once

#include "fate/core/containers.h"

namespace fate {

class ConcentrationState {
 public:
  explicit ConcentrationState(const Dimensions& dims);
  ConcentrationState(const ConcentrationState&) = delete;
  ConcentrationState& operator=(const ConcentrationState&) = delete;

  // --- dissolved concentrations (g.m-3) ---
  double ConLiqWatLay(int seg, int cmp) { return ConLiqWatLay_.Get(seg, cmp); }
  double ConLiqWatLayOld(int seg, int cmp) { return ConLiqWatLayOld_.Get(seg, cmp); }
  double ConLiqWatLayNew(int seg, int cmp) { return ConLiqWatLayNew_.Get(seg, cmp); }
  double ConLiqWatLayPrv(int seg, int cmp) { return ConLiqWatLayPrv_.Get(seg, cmp); }
  double ConLiqSed(int lay, int seg, int cmp) { return ConLiqSed_.Get(lay, seg, cmp); }
  double ConLiqSedOld(int lay, int seg, int cmp) { return ConLiqSedOld_.Get(lay, seg, cmp); }
  double ConLiqSedNew(int lay, int seg, int cmp) { return ConLiqSedNew_.Get(lay, seg, cmp); }
  // Mean over the evaluation stretch of the NL and KIV editions; 0 elsewhere.
  double ConLiqWatNLAvg(int cmp) { return ConLiqWatNLAvg_.Get(cmp); }

  // --- total concentrations (g.m-3) and sorbed contents (g.g-1) ---
  double ConSysWatLay(int seg, int cmp) { return ConSysWatLay_.Get(seg, cmp); }
  double CntSorMph(int seg, int cmp) { return CntSorMph_.Get(seg, cmp); }
  double CntSorSusSol(int seg, int cmp) { return CntSorSusSol_.Get(seg, cmp); }
  double ConSysSed(int lay, int seg, int cmp) { return ConSysSed_.Get(lay, seg, cmp); }
  double CntSorSed(int lay, int seg, int cmp) { return CntSorSed_.Get(lay, seg, cmp); }

  // The containers themselves, for the solvers (which write them in place)
  // and the output writers (which set their print flags).
  SegCompoundVal ConLiqWatLay_, ConLiqWatLayOld_, ConLiqWatLayNew_, ConLiqWatLayPrv_;
  LaySegCompoundVal ConLiqSed_, ConLiqSedOld_, ConLiqSedNew_;
  CompoundVal ConLiqWatNLAvg_;
  SegCompoundVal ConSysWatLay_, CntSorMph_, CntSorSusSol_;
  LaySegCompoundVal ConSysSed_, CntSorSed_;
};

}  // namespace fate
