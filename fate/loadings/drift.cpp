/*
 * Spreads each new spray-drift amount over the segments covering the loaded stretch, and sets the
 * NL atmospheric deposition flux of compound 1. DriftDistribution keeps the amount already placed
 * and the segment range between calls. AtmosphericDeposition works out the vapour pressure class
 * on its first call and reuses it after that.
 */
#include "fate/loadings/drift.h"

#include <cmath>

#include "lib/keyword_file.h"
#include "lib/numeric.h"

namespace fate {

namespace {
constexpr double kTol = mu::kFateTolerance;
constexpr double kGasConstant = 8.31432;  // J.mol-1.K-1
}  // namespace

void DriftDistribution::CalcLoaDrfSeg(int NumEvtCur, bool FlgEvtCof, double StaDstLoa,
                                      double EndDstLoa, double AmaLoaDrfWatLay,
                                      const std::function<double(int)>& XBou, int NumSeg,
                                      SegVal& LoaDrfSeg) {
  // When there is no event yet or the event is not flagged, nothing is placed and ama_loa_prv_
  // keeps its value. The next flagged event then places the whole increase since the last
  // placement.
  if (NumEvtCur == 0 || !FlgEvtCof) return;
  // First segment: downstream of the last boundary at or upstream of the start.
  for (int i = 0; i <= NumSeg; ++i) {
    // Segment i lies between boundaries i-1 and i. Example: boundaries 0,10,20,30 (NumSeg 3),
    // start 12 and end 25 give seg_loa_sta_ 2; the next loop stops at boundary 3 (30 >= 25), so
    // segments 2 and 3 are loaded.
    if (XBou(i) <= StaDstLoa) seg_loa_sta_ = i + 1;
    else break;
  }
  // Last segment: the first whose downstream boundary reaches the end.
  for (int i = seg_loa_sta_; i <= NumSeg; ++i) {
    if (XBou(i) >= EndDstLoa) {
      seg_loa_end_ = i;
      break;
    }
  }
  // Only the increase since the last call is placed. Storing AmaLoaDrfWatLay afterwards means a
  // repeated call with an unchanged amount places 0.
  const double d = AmaLoaDrfWatLay - ama_loa_prv_;
  for (int i = seg_loa_sta_; i <= seg_loa_end_ && i <= NumSeg; ++i) {
    // Boundary 0 has no segment upstream of it, so index 0 is never set.
    if (i >= 1) LoaDrfSeg.Set(i, d);
  }
  ama_loa_prv_ = AmaLoaDrfWatLay;
}

double PreVap20(double PreVapRef, double MolEntVap, double TemRefVap) {
  return PreVapRef * std::exp(-(MolEntVap / kGasConstant) * (1.0 / 293.15 - 1.0 / TemRefVap));
}

double FlmAtmDepOfClass(double P, double FraAtmDepCum24h, double DosApp, double DepApp,
                        double XCrpWatSysMid) {
  // The distance factor is 1 at 1 m and shrinks exponentially as XCrpWatSysMid grows.
  const double f = std::exp(-0.05446 * (XCrpWatSysMid - 1.0));
  // Each class test compares the vapour pressure with tolerance kTol. Below 1e-5 nothing deposits.
  // Only the class below 1e-4 uses DepApp, and only the top class (>= 0.01) uses FraAtmDepCum24h
  // and drops the distance factor.
  if (mu::FloatLT(P, 1e-5, kTol)) return 0.0;
  if (mu::FloatLT(P, 1e-4, kTol)) return 1.1574074074074074e-07 * DepApp * DosApp * 0.089 * f;
  if (mu::FloatLT(P, 0.005, kTol)) return 1.1574074074074074e-07 * DosApp * 0.221 * f;
  if (mu::FloatLT(P, 0.01, kTol)) return 1.1574074074074074e-07 * DosApp * 1.555 * f;
  return 1.1574074074074073e-05 * FraAtmDepCum24h * DosApp;
}

void AtmosphericDeposition::CalcFlmAtmDep(mu::KeywordFile& input, double PreVapRef,
                                          double MolEntVap, double TemRefVap, double DosApp,
                                          double DepApp, double XCrpWatSysMid) {
  if (first_) {
    pre_vap_20_ = fate::PreVap20(PreVapRef, MolEntVap, TemRefVap);
    // FraAtmDepCum24h is read only for the top class, the only class that uses it; otherwise it
    // stays 0.
    if (mu::FloatGE(pre_vap_20_, 0.01, kTol))
      fra_atm_dep_cum_24h_ = input.RdFloat("FraAtmDepCum24h", "(-)", 0.0, 1.0);
    if (!FlmAtmDep.Initialised()) FlmAtmDep.Alloc();
    first_ = false;
  }
  const double v =
      FlmAtmDepOfClass(pre_vap_20_, fra_atm_dep_cum_24h_, DosApp, DepApp, XCrpWatSysMid);
  if (FlmAtmDep.NumCompounds() >= 1) {
    // Only compound 1 is set, with the same flux in every segment; other compounds keep their
    // values.
    for (double& x : FlmAtmDep.Segments(1)) x = v;
  }
}

}  // namespace fate
