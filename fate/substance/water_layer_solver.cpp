#include "fate/substance/water_layer_solver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "fate/core/calendar.h"
#include "fate/substance/concentration_state.h"
#include "fate/substance/process_constants.h"
#include "fate/substance/transformation.h"
#include "fate/watersystem/hydrology_state.h"
#include "lib/error.h"
#include "lib/format.h"

namespace fate {

namespace {

inline std::size_t U(int i) { return static_cast<std::size_t>(i); }

// Element i-1 of a per-segment array for segment i; 0 for an absent array.
inline double Seg(std::span<const double> a, int i) {
  return a.empty() ? 0.0 : a[static_cast<std::size_t>(i - 1)];
}

// Numerical dispersion of the scheme at a boundary (m2.s-1): with the flow
// velocity v, the space weight w, the distance between the centres delX, the
// time weight theta, the step dt, the Freundlich exponent n and the
// suspended-solids and macrophyte factors of the segment upstream.
inline double CofDisNumAt(double v, double w, double delX, double theta, double dt, double n,
                          double facSusSol, double facMph) {
  return v * 0.5 *
         ((1.0 - 2.0 * w) * delX +
          (1.0 - 2.0 * theta) * v * dt * (n * facSusSol + 1.0) / (facMph + 1.0 + n * facSusSol));
}

// Flow velocity at a boundary of cross-section area (m.s-1); none without one.
inline double VelocityAt(double q, double area) { return area > 0.0 ? q / area : 0.0; }

// Macrophyte factor of a segment; a segment without wet cross-section holds
// no water over which the macrophytes' sorbed mass could be spread.
inline double FacMphOf(double cofSorMph, double amaMphPerWet, double area) {
  return area > 0.0 ? cofSorMph * amaMphPerWet / area : 0.0;
}

[[noreturn]] void PositivityFault(int n, const char* element, int seg, double value,
                                  double delTimDrq) {
  static const char* const kCondition[] = {"",
                                           "1 (lbd =< 0)",
                                           "2 (ldd >= 0)",
                                           "3 (lod =< 0)",
                                           "4 (rbd >= 0)",
                                           "5 (rdd >= 0)",
                                           "6 (rod >= 0)"};
  std::string m1 = std::string("Positivity condition ") + kCondition[n] + " not fulfilled";
  std::string m2 = mu::Fmt("(a,i3,a,e9.2)", {"At segment: ", seg,
                                             std::string(" ") + element + " is ", value});
  std::string m3;
  if (n == 2 || n == 5) {
    const long t = std::lround(delTimDrq);  // halves away from zero
    m3 = mu::Fmt("(a,i4,a)", {"Time step of ", t, "s is too large"});
  } else {
    m3 = "Decrease segment lengths of water body";
  }
  mu::Fail("MatrixElements", std::move(m1), std::move(m2), std::move(m3), -2);
}

// The positivity tests: a value beyond 0 by more than the fate model's
// tolerance violates; a value that is not a number violates too.
inline bool NotAbove0(double x) { return x <= FateTolerance; }
inline bool NotBelow0(double x) { return x >= -FateTolerance; }

// Whether a and b are the same bit for bit.
inline bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// CalcCofFre over the cof.size() values from conLiq; for one segment
// (kSeg 1) the one coefficient without the loop, formed as CalcCofFre forms
// it.
template <int kSeg>
inline void CofFre(const FreundlichIsotherm& iso, double cntOm, const double* conLiq,
                   std::span<double> cof) {
  if constexpr (kSeg == 1) {
    const double kLin = cntOm * iso.Kom;
    cof[0] = iso.Linear ? kLin : kLin * iso.Factor(conLiq[0]);
  } else {
    CalcCofFre(iso, cntOm, std::span<const double>(conLiq, cof.size()), cof);
  }
}

// Whether a segment's new value y settles the iteration at the iterate x
// (see WaterLayerSolver::FirstUpdate).
inline bool Settled(bool linear, double f, double x, double y) {
  if (linear) return !std::isnan(y);
  return std::fabs(y - x) <= std::fabs(f * WaterLayerSolver::TolItr * y);
}

}  // namespace

double UpstreamEntryFlux(int cmp, double ownFlux, std::span<const int> cmpSoil,
                         const std::function<double(int parent, int daughter)>& fra,
                         double fraMetForDraRnfUps, const std::function<double(int p)>& flmFirst) {
  double sum = ownFlux;
  for (int p : cmpSoil) {
    const double f = fra(p, cmp);
    if (f > 0.0) sum += f * fraMetForDraRnfUps * flmFirst(p);
  }
  return sum;
}

WaterLayerSolver::WaterLayerSolver(const Dimensions& dims, ConcentrationState& con,
                                   WaterLayerCoefficients& /*coef*/)
    : dims_(&dims), con_(&con), CofDisEff_(dims) {}

void WaterLayerSolver::Size(int numSeg) {
  prepared_seg_ = numSeg;
  prepared_cmp_ = dims_->NumCompounds;
  const std::size_t n = U(numSeg) + 1;
  if (fac_sus_sol_.size() != n) {
    for (auto* v : {&fac_sus_sol_, &fac_mph_, &cof_fre_, &ldd_, &row_, &lat_dra_, &lat_dra_ups_,
                    &lat_rnf_, &lat_rnf_ups_})
      v->assign(n, 0.0);
    zeros_.assign(n - 1, 0.0);
  }
  if (slb_.size() != U(dims_->NumCompounds)) slb_.assign(U(dims_->NumCompounds), SolubilityAt{});
  kept_end_.Size(dims_->NumCompounds, n - 1);
  if (!CofDisEff_.Initialised()) CofDisEff_.Alloc();
}

void WaterLayerSolver::Start(const WaterLayerSystem& sys, double conSysWatIni) {
  started_ = true;
  con_->ConLiqWatLayOld_.Alloc();
  con_->ConLiqWatLayNew_.Alloc();
  con_->ConLiqWatLay_.Alloc();
  con_->ConLiqWatLayPrv_.Alloc();
  con_->ConLiqWatNLAvg_.Alloc();
  CofDisEff_.Alloc();
  Prepare(sys.NumSeg);
  if (dims_->NumCompounds >= 1) {
    for (double& c : con_->ConLiqWatLay_.Segments(1)) c = conSysWatIni;
  }
}

void WaterLayerSolver::SolveConWatLay(const WaterLayerSystem& sys,
                                      const WaterLayerCompoundSource& source, bool& flgEvtSol,
                                      bool& flgEvtCof) {
  Prepare(sys.NumSeg);
  const int numSeg = sys.NumSeg;
  const int numCmp = dims_->NumCompounds;
  const std::size_t nn = U(numSeg);
  // The mode holds for all compounds of the call.
  const bool evtSol = flgEvtSol;
  const double f = evtSol ? 1.0 : FacTolNormal;

  for (int j = 1; j <= numCmp; ++j) {
    const WaterLayerCompound& c = source(j);
    // A water body of one segment (a pond) takes the solve made for one.
    const bool converged = numSeg == 1 ? SolveCompound<1>(sys, c, j, evtSol, f, flgEvtCof)
                                       : SolveCompound<0>(sys, c, j, evtSol, f, flgEvtCof);
    if (evtSol) {
      // Every compound of the call takes the event's terms; the flag is
      // cleared after the last one.
      if (j == numCmp) flgEvtSol = false;
      continue;
    }
    flgEvtCof = false;
    const std::span<const double> cur = con_->ConLiqWatLay_.Segments(j);
    if (!converged) {
      mu::Fail("SolveConWatLay",
               " Number of iterations for water layer needed is greater than maximum number of 50 ",
               " This error should not occur - please report");
    }
    for (std::size_t i = 0; i < nn; ++i) {
      if (cur[i] < 0.0) {
        mu::Fail("SolveConWatLay", " Negative concentration of compound encountered in layer ",
                 " This error should not occur - please report");
      }
    }
    if (warn_slb_) CheckSolubility(sys, c, j, cur);
  }
  if (evtSol) flgEvtSol = false;  // also without compounds
}

// The iteration of one compound over the segments (kSeg of them, or
// sys.NumSeg for kSeg 0) on the concentrations in place; true when it has
// converged.
template <int kSeg>
bool WaterLayerSolver::SolveCompound(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                                     int j, bool evtSol, double f, bool flgEvtCof) {
  const std::size_t nn = U(kSeg > 0 ? kSeg : sys.NumSeg);
  double* cur = con_->ConLiqWatLay_.Segments(j).data();
  double* old = con_->ConLiqWatLayOld_.Segments(j).data();
  double* prv = con_->ConLiqWatLayPrv_.Segments(j).data();
  double* nw = con_->ConLiqWatLayNew_.Segments(j).data();

  const bool linear = c.IsoSusSol.Linear;
  // The first iteration: the iterate is the start of the step, whose
  // coefficients may be kept, and the rows of the old level follow from
  // the sorption factors just formed.
  for (std::size_t i = 0; i < nn; ++i) {
    old[i] = cur[i];
    prv[i] = cur[i];
  }
  CofFreSusSol(c.IsoSusSol, sys.CntOmSusSol, j, std::span<const double>(cur, nn),
               std::span<double>(cof_fre_.data() + 1, nn));
  int k = 1;
  bool converged;
  if (evtSol) {
    EventLevel(sys, c, j, flgEvtCof);
    converged = FirstUpdate(nn, linear, f, old, nw);
  } else {
    converged = OldLevel<kSeg>(sys, c, j, linear, f, old, nw);
  }
  // Later iterations renew only the storage of the new level.
  while (k < MaxItr && !converged) {
    ++k;
    converged = LaterIteration<kSeg>(sys, c.IsoSusSol, linear, f, old, cur, nw);
  }
  itr_ = k;

  // With Freundlich sorption the solve stored (1 + FacSusSol(last iterate)
  // + FacMph) x c' in every segment, while the state c' holds the factor of
  // c' itself: the two differ by the iteration tolerance, a mass defect that
  // accumulates over a run. One Newton step closes it to rounding.
  if (converged && !linear) {
    CloseFreundlich<kSeg>(sys, c.IsoSusSol, j, nw, cur);
  } else if (converged) {
    for (std::size_t i = 0; i < nn; ++i) cur[i] = nw[i];
  }
  return converged;
}

// The update of the first iteration, explicit per segment: c = R / ldd. A
// segment without water stores nothing and exchanges nothing: it keeps its
// concentration. The iterate of the first iteration is the start of the step
// (old). True when the iteration has converged: with linear sorption no
// coefficient depends on the iterate, so a second iteration would repeat the
// first exactly, and only a value that is not a number keeps the iteration
// going (to its limit, as it would); with Freundlich sorption the new values
// must lie within the tolerance of the iterate (written so that a value that
// is not a number fails the test).
bool WaterLayerSolver::FirstUpdate(std::size_t nn, bool linear, double f, const double* old,
                                   double* nw) {
  bool converged = true;
  for (std::size_t s = 1; s <= nn; ++s) {
    const double ldd = ldd_[s];
    const double y = ldd == 0.0 ? old[s - 1] : (1.0 / ldd) * row_[s];
    nw[s - 1] = y;
    converged &= Settled(linear, f, old[s - 1], y);
  }
  return converged;
}

// A later iteration: the iterate is the previous iteration's result (nw,
// copied to cur); its sorption factors renew the storage of the new level
// (ldd), and the update and the test follow as in the first iteration.
template <int kSeg>
bool WaterLayerSolver::LaterIteration(const WaterLayerSystem& sys, const FreundlichIsotherm& iso,
                                      bool linear, double f, const double* old, double* cur,
                                      double* nw) {
  const int n = kSeg > 0 ? kSeg : sys.NumSeg;
  const std::span<double> cof(cof_fre_.data() + 1, U(n));
  CofFre<kSeg>(iso, sys.CntOmSusSol, nw, cof);
  const double* areaCrs = sys.AreaCrs.data();
  bool converged = true;
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    const double x = nw[s - 1];
    cur[s - 1] = x;
    const double fac = sys.ConSus * cof_fre_[s];
    fac_sus_sol_[s] = fac;
    const double ldd = (1.0 + fac + fac_mph_[s]) * areaCrs[s];
    if (!NotBelow0(ldd)) PositivityFault(2, "ldd", i, ldd, sys.DelTimDrq);
    const double y = ldd == 0.0 ? old[s - 1] : (1.0 / ldd) * row_[s];
    nw[s - 1] = y;
    converged &= Settled(linear, f, x, y);
  }
  return converged;
}

// The Newton step from the converged concentrations nw to cur, and the
// coefficients at the concentrations the step ends with: the sorbed contents
// of the step and the first iteration of the next take them.
template <int kSeg>
void WaterLayerSolver::CloseFreundlich(const WaterLayerSystem& sys, const FreundlichIsotherm& iso,
                                       int cmp, const double* nw, double* cur) {
  const std::size_t n = U(kSeg > 0 ? kSeg : sys.NumSeg);
  const std::span<double> cof(cof_fre_.data() + 1, n);
  CofFre<kSeg>(iso, sys.CntOmSusSol, nw, cof);
  const std::ptrdiff_t at = kept_end_.Renew(iso, sys.CntOmSusSol, cmp, n);
  double* keptCon = at < 0 ? nullptr : kept_end_.Con.data() + at;
  const double* areaCrs = sys.AreaCrs.data();
  for (std::size_t s = 1; s <= n; ++s) {
    const double x = nw[s - 1];
    const double sus = sys.ConSus * cof_fre_[s];
    const double slope = 1.0 + fac_mph_[s] + (x > ConLiqLimValue ? iso.ExpFre : 1.0) * sus;
    const double closed = areaCrs[s] > 0.0 ? x - (sus - fac_sus_sol_[s]) * x / slope : x;
    cur[s - 1] = closed;
    if (keptCon != nullptr) keptCon[s - 1] = closed;
  }
  CofFre<kSeg>(iso, sys.CntOmSusSol, cur,
               keptCon != nullptr ? std::span<double>(kept_end_.Cof.data() + at, n) : cof);
}

void WaterLayerSolver::KeptCoefficients::Size(int numCmp, std::size_t numSeg) {
  if (Iso.size() == U(numCmp) && Con.size() == U(numCmp) * numSeg) return;
  Iso.assign(U(numCmp), KeptIsotherm{});
  Con.assign(U(numCmp) * numSeg, 0.0);
  Cof.assign(Con.size(), 0.0);
}

std::ptrdiff_t WaterLayerSolver::KeptCoefficients::Renew(const FreundlichIsotherm& iso,
                                                         double cntOm, int cmp, std::size_t n) {
  if (U(cmp - 1) >= Iso.size() || Con.size() < U(cmp) * n) return -1;
  Iso[U(cmp - 1)] = {true, iso.Kom, iso.ConLiqRef, iso.ExpFre, cntOm};
  return static_cast<std::ptrdiff_t>(U(cmp - 1) * n);
}

void WaterLayerSolver::CheckSolubility(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                                       int cmp, std::span<const double> cur) {
  // The solubility depends on the temperature alone: it is formed anew only
  // where the temperature differs from the one it was last formed at.
  SolubilityAt& kept = slb_[U(cmp - 1)];
  if (!(kept.SlbWatRef == c.SlbWatRef && kept.MolEntSlb == c.MolEntSlb &&
        kept.TemRefSlb == c.TemRefSlb))
    kept = {false, 0.0, c.SlbWatRef, c.MolEntSlb, c.TemRefSlb, 0.0};
  const double* tems = sys.TemWatSeg.empty() ? nullptr : sys.TemWatSeg.data();
  for (int i = 1; i <= sys.NumSeg; ++i) {
    const double tem = tems == nullptr ? c.TemRefSlb : tems[i];
    if (!(kept.Valid && kept.Tem == tem)) {
      kept.Valid = true;
      kept.Tem = tem;
      kept.Slb = c.SlbWatRef * FacArrhenius(c.MolEntSlb, tem, c.TemRefSlb);
    }
    if (cur[U(i - 1)] > kept.Slb) {
      WarnSolubility(sys, c, i, tem, kept.Slb);
      return;
    }
  }
}

void WaterLayerSolver::WarnSolubility(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                                      int seg, double tem, double slb) {
  mu::ErrorRecord rec;
  rec.ErrFlag = 1;
  rec.RoutineName = "SolveConWatLay";
  rec.Message1 = mu::Fmt("(' Concentration in water layer of ',a6,' exceeds solubility of ',"
                         "e10.3,' mg.L-1')",
                         {std::string(c.Name), slb});
  const auto date = DayToDateStr(sys.TimWat);
  rec.Message2 = mu::Fmt("(' in segment ',i3,' at ',a17,' and temperature of ',f5.1,' C.')",
                         {seg, date.View(), tem - ZeroCelsius});
  rec.Message3 =
      " This is first occurence; check concentrations in out file for other occurences.";
  warn_slb_ = false;
  if (warn_) warn_(rec);
}

// With the old time level weighted fully (FacWgtTim = 1) every transport,
// transformation, volatilisation and exchange term of the new level carries
// the factor (1 - FacWgtTim) dt = 0: the new-level diagonal is the storage
// alone and the off-diagonals of the new level vanish (positivity conditions
// 1 and 3 hold trivially). The old level (rdd, rod, rbd) and the right-hand
// side depend only on the start of the step; they are formed once per step,
// with the explicit update's numerator R = rod c°(i-1) + rdd c°(i) +
// rbd c°(i+1) + rhs, summed in that order. A later iteration of the
// Freundlich sorption renews only the storage.
static_assert(FacWgtTim == 1.0, "the water-layer rows assume the old level weighted fully");

void WaterLayerSolver::EventLevel(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                                  int cmp, bool flgEvtCof) {
  const int n = sys.NumSeg;
  const std::span<const double> old = con_->ConLiqWatLayOld_.Segments(cmp);
  const double amaMphPerWet = sys.AmaMphWatLay * sys.PerWet;
  // Storage at the current cross-section on both levels, and the drift.
  double facDrf = 0.0;
  if (flgEvtCof) {
    if (cmp == 1) {
      facDrf = 1.0;
    } else if (sys.FOCUS && sys.OptWaterSystemType == OptWaterSystemTypeWaterCourse &&
               c.FraPrtDauWatFirst > 0.0) {
      facDrf = sys.RatAreaUpsApp * c.FraPrtDauWatFirst * sys.FraMetForDrfUps;
    }
  }
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    fac_sus_sol_[s] = sys.ConSus * cof_fre_[s];
    fac_mph_[s] = FacMphOf(c.CofSorMph, amaMphPerWet, sys.AreaCrs[s]);
    ldd_[s] = (1.0 + fac_sus_sol_[s] + fac_mph_[s]) * sys.AreaCrs[s];
  }
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    const double rdd = (1.0 + fac_sus_sol_[s] + fac_mph_[s]) * sys.AreaCrs[s];
    const double rhs = facDrf == 0.0 ? 0.0 : facDrf * sys.LoaDrfSeg[s];
    if (!NotBelow0(ldd_[s])) PositivityFault(2, "ldd", i, ldd_[s], sys.DelTimDrq);
    if (!NotBelow0(rdd)) PositivityFault(5, "rdd", i, rdd, sys.DelTimDrq);
    // The numerator with the off-diagonals of the old level, both 0.
    const double rod = 0.0, rbd = 0.0;
    double sum = 0.0;
    if (i > 1) sum += rod * old[s - 2];
    sum += rdd * old[s - 1];
    if (i < n) sum += rbd * old[s];
    row_[s] = sum + rhs;
  }
}

template <int kSeg>
bool WaterLayerSolver::OldLevel(const WaterLayerSystem& sys, const WaterLayerCompound& c, int cmp,
                                bool linear, double f, const double* old, double* nw) {
  const int n = kSeg > 0 ? kSeg : sys.NumSeg;
  const double amaMphPerWet = sys.AmaMphWatLay * sys.PerWet;
  const double dt = sys.DelTimDrq;
  const double expFre = c.IsoSusSol.ExpFre;

  // Lateral entries come only with variable flow; without them the zeros
  // they would add to the right-hand side change nothing.
  const bool lateral = sys.OptFloWat == OptFloWatVariable;
  if (lateral) LateralEntries<kSeg>(sys, c, dt);

  const double conDif = sys.ThiLayTop > 0.0 ? 2.0 * sys.ThetaSatTop * c.CofDifSedTop *
                                                  sys.PerSedBouSur / sys.ThiLayTop
                                            : 0.0;
  const double conSpg = sys.WidFldDra * sys.FlwWatSpgSur;
  const double rddSpg = conSpg * dt, rddDif = conDif * dt;
  const bool atmDep = cmp == 1 && sys.FlgAppNL;
  // Seepage from the water layer into the sediment (or none) leaves at the
  // water-layer concentration; seepage out of the sediment enters at the
  // pore-water concentration of the first layer.
  const bool spgDown = sys.FlwWatSpgLay1 >= 0.0;
  const bool upsIn = sys.QBou[0] >= 0.0;
  const bool dwnOut = sys.QBou[U(n)] >= 0.0;

  // The arrays as plain pointers (element i is segment or boundary i), and
  // the compound's per-segment arrays (element i-1 is segment i) with zeros
  // for an absent one.
  const double* areaCrs = sys.AreaCrs.data();
  const double* areaCrsOld = sys.AreaCrsOld.data();
  const double* areaCrsWgt = sys.AreaCrsWgt.data();
  const double* areaCrsBouOld = sys.AreaCrsBouOld.data();
  const double* areaCrsBouWgt = sys.AreaCrsBouWgt.data();
  const double* qBouOld = sys.QBouOld.data();
  const double* qBouWgt = sys.QBouWgt.data();
  const double* lenSeg = sys.LenSeg.data();
  const double* delX = sys.DelX.data();
  const double* facWgtBou = sys.FacWgtBou.data();
  const double* cofDisPhsOld = sys.CofDisPhsOld.data();
  const double* widWatSurWgt = sys.WidWatSurWgt.data();
  const double* cofVol = OrZeros(c.CofVol);
  const double* cofHen = OrZeros(c.CofHen);
  const double* ratFor = OrZeros(c.RatForWatLay);
  const double* conSedTop = OrZeros(c.ConLiqSedTop);
  const double* flmAtmDep = OrZeros(c.FlmAtmDep);
  // The sorption factor of segment s at the start of the step.
  const double* cofFre = cof_fre_.data();
  const double conSus = sys.ConSus;
  const auto facSusOf = [&](std::size_t s) { return conSus * cofFre[s]; };
  // Effective dispersion at the inner boundaries: the physical dispersion of
  // the start of the step less the numerical dispersion of the scheme.
  double* cofDisEff = CofDisEff_.Segments(cmp).data() - 1;  // element b: boundary b

  // The terms of the downstream face of the segment before, and its length:
  // where the lengths of the two segments are the same, bit for bit, the
  // upstream face of a segment has the same discharge per length and the
  // same dispersive quotient as the downstream face of the one before, and
  // so the same terms (see the upstream face below).
  double lenPrev = 0.0, rddAdvDwnPrev = 0.0, rbdAdvPrev = 0.0, rddDisDwnPrev = 0.0,
         rbdDisPrev = 0.0;
  double facSus = n >= 1 ? facSusOf(1) : 0.0;
  bool converged = true;
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    const bool first = i == 1, last = i == n;
    const double facSusNext = i < n ? facSusOf(s + 1) : 0.0;
    const double facMph = FacMphOf(c.CofSorMph, amaMphPerWet, areaCrs[s]);
    const double facMphOld = FacMphOf(c.CofSorMph, amaMphPerWet, areaCrsOld[s]);
    fac_sus_sol_[s] = facSus;
    fac_mph_[s] = facMph;
    const double ldd = (1.0 + facSus + facMph) * areaCrs[s];
    // The segment's downstream boundary (the upstream one was formed with
    // the segment before).
    if (i < n) {
      const double velOld = VelocityAt(qBouOld[s], areaCrsBouOld[s]);
      const double dOld = CofDisNumAt(velOld, facWgtBou[s], delX[s], FacWgtTim, dt, expFre,
                                      facSus, facMphOld);
      cofDisEff[s] = cofDisPhsOld[s] - dOld;
    }

    const double len = lenSeg[s];
    const double sR = 1.0 + facSus;

    // Transport across the downstream face: advection out of the segment
    // and into the one below (rbd), dispersion both ways.
    double rddAdvDwn, rddDisDwn = 0.0, rbdAdv = 0.0, rbdDis = 0.0;
    const double qDwn = qBouWgt[s] / len;  // discharge per segment length
    if (n == 1 || last) {
      rddAdvDwn = qDwn * dt * sR;
    } else {
      const double w = facWgtBou[s];
      const double e = 2.0 * areaCrsBouWgt[s] * cofDisEff[s] / (len * (len + lenSeg[s + 1]));
      const double sRd = 1.0 + facSusNext;
      rddAdvDwn = qDwn * dt * (1.0 - w) * sR;
      rbdAdv = qDwn * dt * w * sRd;
      rddDisDwn = e * dt * sR;
      rbdDis = e * dt * sRd;
    }
    // Transport across the upstream face.
    double rddAdvUps = 0.0, rddDisUps = 0.0, rodAdv = 0.0, rodDis = 0.0;
    if (n == 1) {
    } else if (first) {
      // The discharge of boundary 1 without space weight; used only when the
      // water leaves through the upstream end.
      const double a = qBouWgt[1] / len;
      rddAdvUps = a * dt * sR;
    } else if (SameBits(len, lenPrev)) {
      // a = QBouWgt(i-1) / len, e and the factors 1 + FacSusSol of both
      // segments are those of the face as the segment before formed it.
      rodAdv = rddAdvDwnPrev;
      rddAdvUps = rbdAdvPrev;
      rodDis = rddDisDwnPrev;
      rddDisUps = rbdDisPrev;
    } else {
      const double a = qBouWgt[s - 1] / len;
      const double w = facWgtBou[s - 1];
      const double e =
          2.0 * areaCrsBouWgt[s - 1] * cofDisEff[s - 1] / (len * (len + lenSeg[s - 1]));
      const double sRu = 1.0 + facSusOf(s - 1);
      rodAdv = a * dt * (1.0 - w) * sRu;
      rddAdvUps = a * dt * w * sR;
      rodDis = e * dt * sRu;
      rddDisUps = e * dt * sR;
    }
    lenPrev = len;
    rddAdvDwnPrev = rddAdvDwn;
    rbdAdvPrev = rbdAdv;
    rddDisDwnPrev = rddDisDwn;
    rbdDisPrev = rbdDis;

    // Storage, reaction and exchange.
    const double stoR = 1.0 + facSus + facMphOld;
    const double rddSto = stoR * areaCrsOld[s];
    const double rddTra = stoR * c.CofRatTraWat * areaCrsWgt[s] * dt;
    const double vol = cofVol[s - 1] * widWatSurWgt[s];
    const double rddVol = vol * dt;
    // Uptake from the air; a compound without exchange takes up nothing
    // (which also keeps ConAir / CofHen from a Henry coefficient of 0).
    const double rhsAir =
        (c.PreVapRef == 0.0 || vol == 0.0) ? 0.0 : vol * (sys.ConAir / cofHen[s - 1]) * dt;
    const double rhsFor = ratFor[s - 1] * areaCrsWgt[s] * dt;
    const double conSed = conSedTop[s - 1];
    const double rhsSpg = sys.China ? 0.0 : conSpg * conSed * dt;
    const double rhsDif = conDif * conSed * dt;
    const double rhsAtmDep = atmDep ? flmAtmDep[s - 1] * widWatSurWgt[s] * dt : 0.0;

    // The rows, each summed in the order of its terms.
    const bool advUps = !(first && n > 1 && upsIn) && n > 1;
    const bool advDwn = !(last && n > 1 && !dwnOut);
    double r = rddSto - rddTra - rddVol - rddDif;
    if (advUps) r += rddAdvUps;
    if (advDwn) r -= rddAdvDwn;
    if (!first) r -= rddDisUps;
    if (!last) r -= rddDisDwn;
    double h = 0.0 + rhsAtmDep;
    if (lateral) h = h + lat_dra_[s] + lat_dra_ups_[s] + lat_rnf_[s] + lat_rnf_ups_[s];
    h += rhsAir;
    if (spgDown) {
      r -= rddSpg;
    } else {
      h -= rhsSpg;
    }
    h += rhsDif + rhsFor;
    const double rod = first ? 0.0 : rodAdv + rodDis;
    const double rbd = (last && n > 1) ? 0.0 : -rbdAdv + rbdDis;

    // Positivity conditions 2, 4, 5 and 6 of the segment, in that order.
    if (!NotBelow0(ldd)) PositivityFault(2, "ldd", i, ldd, sys.DelTimDrq);
    if (!NotBelow0(rbd)) PositivityFault(4, "rbd", i, rbd, sys.DelTimDrq);
    if (!NotBelow0(r)) PositivityFault(5, "rdd", i, r, sys.DelTimDrq);
    if (!NotBelow0(rod)) PositivityFault(6, "rod", i, rod, sys.DelTimDrq);

    // The numerator of the update and the update itself (see FirstUpdate).
    double sum = 0.0;
    if (i > 1) sum += rod * old[s - 2];
    sum += r * old[s - 1];
    if (i < n) sum += rbd * old[s];
    const double row = sum + h;
    row_[s] = row;
    const double y = ldd == 0.0 ? old[s - 1] : (1.0 / ldd) * row;
    nw[s - 1] = y;
    converged &= Settled(linear, f, old[s - 1], y);
    facSus = facSusNext;
  }
  return converged;
}

template <int kSeg>
void WaterLayerSolver::LateralEntries(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                                      double dt) {
  const int n = kSeg > 0 ? kSeg : sys.NumSeg;
  const bool pond = sys.OptWaterSystemType == OptWaterSystemTypePond;
  const bool course = sys.OptWaterSystemType == OptWaterSystemTypeWaterCourse;
  const bool upsInp = sys.OptUpsInp == OptUpsInpYes;
  // The pond's entries per metre of its length, the upstream catchment's per
  // metre of the first segment: each formed only where it enters.
  const double perLenPnd = pond && sys.Len > 0.0 ? sys.AreaSurPnd * dt / sys.Len : 0.0;
  const double ups =
      course && upsInp ? sys.AreaUpsWatCrs * sys.RatAreaUpsApp * dt / sys.LenSeg[1] : 0.0;
  // Every entry of every segment is written (0 where none enters), one
  // segment at a time: the arrays are short and no fill precedes.
  for (int i = 1; i <= n; ++i) {
    double dra = 0.0, draUps = 0.0, rnf = 0.0, rnfUps = 0.0;
    // The entry of one kind (drainage or runoff) from the fields of a
    // coupled field model: in a pond spread over its surface, in a
    // watercourse along the fields of width widFld, with the upstream
    // catchment's entry flmUps in the first segment when upstream input is on.
    const auto fieldEntry = [&](double& lat, double& latUps, std::span<const double> flmWgt,
                                double widFld, double flmUps) {
      if (pond) {
        lat = Seg(flmWgt, i) * perLenPnd;
      } else if (course) {
        lat = Seg(flmWgt, i) * widFld * dt;
        if (i == 1 && upsInp) latUps = flmUps * ups;
      }
    };
    switch (sys.OptLoa) {
      case OptLoaGRULF:
        if (pond && i == 1) {
          dra = Seg(c.FlmDraWgt, 1) * perLenPnd;
          rnf = Seg(c.FlmRnfWgt, 1) * perLenPnd;
        } else if (course) {
          dra = Seg(c.FlmDraWgt, i) * sys.WidFldDra * dt;
        }
        break;
      case OptLoaMACRO:
        fieldEntry(dra, draUps, c.FlmDraWgt, sys.WidFldDra, c.FlmDraUps);
        break;
      case OptLoaPRZM:
        fieldEntry(rnf, rnfUps, c.FlmRnfWgt, sys.WidFldRnf, c.FlmRnfUps);
        break;
      case OptLoaKIV:
        if (course) {
          dra = Seg(c.FlmDraWgt, i) * sys.WidFldDra * dt;
          if (i == 1) draUps = c.FlmGrhWgtFirst * dt / sys.LenSeg[1];
        }
        break;
      default:
        break;
    }
    const auto s = U(i);
    lat_dra_[s] = dra;
    lat_dra_ups_[s] = draUps;
    lat_rnf_[s] = rnf;
    lat_rnf_ups_[s] = rnfUps;
  }
}

}  // namespace fate
