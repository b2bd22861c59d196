// Entries from the air onto the water surface: the spray-drift loading of an
// application event placed on the segments of the loaded stretch, and the
// atmospheric deposition of the NL edition.
//
// Drift: the loadings step accumulates the drift as a mass per metre of
// water-body length (AmaLoaDrfWatLay, g.m-1). CalcLoaDrfSeg gives every
// segment of the stretch of the latest event the increase since the last
// distribution, LoaDrfSeg(i) (g per metre of water-body length); the event
// solve of the water layer adds it to the water, and the balance books it
// and sets LoaDrfSeg back to 0. A segment of length L and water-surface
// width W thus receives LoaDrfSeg(i)*L = loading*W*L g, which raises its
// concentration by loading*W*L / volume (loading/depth for a rectangular
// section).
//
// Atmospheric deposition: during the 24 hours after an NL application the
// applied substance (compound 1) deposits on the water surface with a flux
// FlmAtmDep (g.m-2.s-1, the same in every segment) that depends on its
// vapour pressure at 20 C through five classes, on the dose and on the
// distance between the field and the water.
#pragma once

#include <functional>

#include "fate/core/containers.h"

namespace mu {
class KeywordFile;
}

namespace fate {

class DriftDistribution {
 public:
  // Places the drift increase of a flagged event (FlgEvtCof) on the segments
  // of the stretch StaDstLoa..EndDstLoa; XBou(i) for boundaries 0..NumSeg.
  // Segments outside the stretch are not touched.
  void CalcLoaDrfSeg(int NumEvtCur, bool FlgEvtCof, double StaDstLoa, double EndDstLoa,
                     double AmaLoaDrfWatLay, const std::function<double(int)>& XBou, int NumSeg,
                     SegVal& LoaDrfSeg);

  double AmaLoaPrv() const { return ama_loa_prv_; }
  int SegLoaSta() const { return seg_loa_sta_; }
  int SegLoaEnd() const { return seg_loa_end_; }

 private:
  double ama_loa_prv_ = 0.0;
  int seg_loa_sta_ = 0;
  int seg_loa_end_ = 0;
};

// Saturated vapour pressure at 293.15 K (Pa) from the value PreVapRef (Pa)
// at TemRefVap (K) and the molar enthalpy MolEntVap (J.mol-1).
double PreVap20(double PreVapRef, double MolEntVap, double TemRefVap);

// The deposition flux (g.m-2.s-1) of the vapour-pressure class of PreVap20:
// DosApp in g.m-2, XCrpWatSysMid in m.
double FlmAtmDepOfClass(double PreVap20, double FraAtmDepCum24h, double DosApp, double DepApp,
                        double XCrpWatSysMid);

class AtmosphericDeposition {
 public:
  explicit AtmosphericDeposition(const Dimensions& dims) : FlmAtmDep(dims) {}

  // First call: PreVap20 of compound 1 and, for PreVap20 >= 0.01 Pa, the
  // input FraAtmDepCum24h ("(-)", 0..1). Every call: FlmAtmDep of compound 1
  // in every segment.
  void CalcFlmAtmDep(mu::KeywordFile& input, double PreVapRef, double MolEntVap,
                     double TemRefVap, double DosApp, double DepApp, double XCrpWatSysMid);

  double PreVap20() const { return pre_vap_20_; }
  double FraAtmDepCum24h() const { return fra_atm_dep_cum_24h_; }

  SegCompoundVal FlmAtmDep;

 private:
  bool first_ = true;
  double pre_vap_20_ = 0.0;
  double fra_atm_dep_cum_24h_ = 0.0;
};

}  // namespace fate
