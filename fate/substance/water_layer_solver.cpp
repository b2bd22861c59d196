#include "fate/substance/water_layer_solver.h"

#include <algorithm>
#include <cmath>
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
inline double CofDisNum(double q, double area, double w, double delX, double theta, double dt,
                        double n, double facSusSol, double facMph) {
  const double v = area > 0.0 ? q / area : 0.0;
  return v * 0.5 *
         ((1.0 - 2.0 * w) * delX +
          (1.0 - 2.0 * theta) * v * dt * (n * facSusSol + 1.0) / (facMph + 1.0 + n * facSusSol));
}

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
                                   WaterLayerCoefficients& coef)
    : dims_(&dims), con_(&con), coef_(&coef), CofDisEff_(dims) {}

void WaterLayerSolver::Prepare(int numSeg) {
  const std::size_t n = U(numSeg) + 1;
  if (fac_sus_sol_.size() == n && coef_->ldd.Initialised() && coef_->ldd.NumSeg() == numSeg)
    return;
  for (auto* v : {&fac_sus_sol_, &fac_sus_sol_old_, &fac_mph_, &fac_mph_old_, &cof_fre_})
    v->assign(n, 0.0);
  if (!coef_->ldd.Initialised() || coef_->ldd.NumSeg() != numSeg) coef_->Alloc();
  if (!CofDisEff_.Initialised()) CofDisEff_.Alloc();
}

void WaterLayerSolver::CalcConLiqWatLay(const WaterLayerSystem& sys,
                                        const WaterLayerCompoundSource& source,
                                        double conSysWatIni, bool& flgEvtSol, bool& flgEvtCof) {
  if (!started_) {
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
  SolveConWatLay(sys, source, flgEvtSol, flgEvtCof);
}

void WaterLayerSolver::SolveConWatLay(const WaterLayerSystem& sys,
                                      const WaterLayerCompoundSource& source, bool& flgEvtSol,
                                      bool& flgEvtCof) {
  Prepare(sys.NumSeg);
  const int numSeg = sys.NumSeg;
  const int numCmp = dims_->NumCompounds;
  // The mode holds for all compounds of the call.
  const bool evtSol = flgEvtSol;
  const double f = evtSol ? 1.0 : FacTolNormal;

  for (int j = 1; j <= numCmp; ++j) {
    source(j, cmp_data_);
    const std::span<double> cur = con_->ConLiqWatLay_.Segments(j);
    const std::span<double> old = con_->ConLiqWatLayOld_.Segments(j);
    const std::span<double> prv = con_->ConLiqWatLayPrv_.Segments(j);
    const std::span<double> nw = con_->ConLiqWatLayNew_.Segments(j);

    const bool linear = cmp_data_.IsoSusSol.Linear;
    int k = 0;
    bool converged = false;
    while (k < MaxItr && !converged) {
      ++k;
      if (k == 1) {
        for (int i = 0; i < numSeg; ++i) {
          old[U(i)] = cur[U(i)];
          prv[U(i)] = cur[U(i)];
        }
      } else {
        for (int i = 0; i < numSeg; ++i) cur[U(i)] = nw[U(i)];
      }
      Coefficients(sys, cmp_data_, j, evtSol, flgEvtCof, k == 1);
      MatrixElements(sys, evtSol);
      TridiagonalWatLay(j);

      converged = true;
      if (linear) {
        // Linear sorption: no coefficient depends on the iterate, so a second
        // iteration would repeat the first exactly. Only a value that is not
        // a number keeps the iteration going (to its limit, as it would).
        for (int i = 0; i < numSeg; ++i) {
          if (std::isnan(nw[U(i)])) {
            converged = false;
            break;
          }
        }
      } else {
        for (int i = 0; i < numSeg; ++i) {
          // Written so that a value that is not a number fails the test.
          if (!(std::fabs(nw[U(i)] - cur[U(i)]) <= std::fabs(f * TolItr * nw[U(i)]))) {
            converged = false;
            break;
          }
        }
      }
      if (converged) {
        for (int i = 0; i < numSeg; ++i) cur[U(i)] = nw[U(i)];
      }
    }
    itr_ = k;

    // With Freundlich sorption the solve stored (1 + FacSusSol(last iterate)
    // + FacMph) x c' in every segment, while the state c' holds the factor of
    // c' itself: the two differ by the iteration tolerance, a mass defect that
    // accumulates over a run. One Newton step closes it to rounding.
    if (converged && !cmp_data_.IsoSusSol.Linear) {
      const std::span<double> cof(cof_fre_.data() + 1, U(numSeg));
      CalcCofFre(cmp_data_.IsoSusSol, sys.CntOmSusSol, cur, cof);
      for (int i = 1; i <= numSeg; ++i) {
        const double x = cur[U(i - 1)];
        const double sus = sys.ConSus * cof_fre_[U(i)];
        const double slope = 1.0 + fac_mph_[U(i)] +
                             (x > ConLiqLimValue ? cmp_data_.IsoSusSol.ExpFre : 1.0) * sus;
        if (sys.AreaCrs[U(i)] > 0.0)
          cur[U(i - 1)] = x - (sus - fac_sus_sol_[U(i)]) * x / slope;
      }
    }

    if (evtSol) {
      // Every compound of the call takes the event's terms; the flag is
      // cleared after the last one.
      if (j == numCmp) flgEvtSol = false;
      continue;
    }
    flgEvtCof = false;
    if (!converged) {
      mu::Fail("SolveConWatLay",
               " Number of iterations for water layer needed is greater than maximum number of 50 ",
               " This error should not occur - please report");
    }
    for (int i = 0; i < numSeg; ++i) {
      if (cur[U(i)] < 0.0) {
        mu::Fail("SolveConWatLay", " Negative concentration of compound encountered in layer ",
                 " This error should not occur - please report");
      }
    }
    if (warn_slb_) CheckSolubility(sys, cmp_data_, j);
  }
  if (evtSol) flgEvtSol = false;  // also without compounds
}

void WaterLayerSolver::CheckSolubility(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                                       int cmp) {
  const std::span<const double> cur = con_->ConLiqWatLay_.Segments(cmp);
  for (int i = 1; i <= sys.NumSeg && warn_slb_; ++i) {
    const double tem = sys.TemWatSeg.empty() ? c.TemRefSlb : sys.TemWatSeg[U(i)];
    const double slb = c.SlbWatRef * FacArrhenius(c.MolEntSlb, tem, c.TemRefSlb);
    if (cur[U(i - 1)] > slb) {
      mu::ErrorRecord rec;
      rec.ErrFlag = 1;
      rec.RoutineName = "SolveConWatLay";
      rec.Message1 = mu::Fmt("(' Concentration in water layer of ',a6,' exceeds solubility of ',"
                             "e10.3,' mg.L-1')",
                             {std::string(c.Name), slb});
      const auto date = DayToDateStr(sys.TimWat);
      rec.Message2 = mu::Fmt("(' in segment ',i3,' at ',a17,' and temperature of ',f5.1,' C.')",
                             {i, date.View(), tem - ZeroCelsius});
      rec.Message3 =
          " This is first occurence; check concentrations in out file for other occurences.";
      warn_slb_ = false;
      if (warn_) warn_(rec);
    }
  }
}

void WaterLayerSolver::Coefficients(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                                    int cmp, bool evtSol, bool flgEvtCof, bool oldLevel) {
  Prepare(sys.NumSeg);
  WaterLayerCoefficients& t = *coef_;
  const int n = sys.NumSeg;
  const std::size_t nn = U(n);
  const std::span<const double> cur = con_->ConLiqWatLay_.Segments(cmp);
  const std::span<const double> old = con_->ConLiqWatLayOld_.Segments(cmp);
  const double amaMphPerWet = sys.AmaMphWatLay * sys.PerWet;

  // Sorption factors of the current iterate and of the start of the step.
  const std::span<double> cof(cof_fre_.data() + 1, nn);
  CalcCofFre(c.IsoSusSol, sys.CntOmSusSol, cur, cof);
  for (int i = 1; i <= n; ++i) fac_sus_sol_[U(i)] = sys.ConSus * cof_fre_[U(i)];
  if (oldLevel) {
    // In the first iteration of a step the iterate is the start of the step:
    // its factors are those just formed.
    if (!std::equal(old.begin(), old.end(), cur.begin()))
      CalcCofFre(c.IsoSusSol, sys.CntOmSusSol, old, cof);
    for (int i = 1; i <= n; ++i) fac_sus_sol_old_[U(i)] = sys.ConSus * cof_fre_[U(i)];
    for (int i = 1; i <= n; ++i) {
      fac_mph_[U(i)] = FacMphOf(c.CofSorMph, amaMphPerWet, sys.AreaCrs[U(i)]);
      fac_mph_old_[U(i)] =
          FacMphOf(c.CofSorMph, amaMphPerWet, evtSol ? sys.AreaCrs[U(i)] : sys.AreaCrsOld[U(i)]);
    }
  }

  const std::span<double> lddSto = t.LddSto.Values(), rddSto = t.RddSto.Values();

  if (evtSol) {
    // Storage at the current cross-section on both levels, and the drift.
    const std::span<double> rhsDrf = t.RhsDrf.Values();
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
      lddSto[s] = (1.0 + fac_sus_sol_[s] + fac_mph_[s]) * sys.AreaCrs[s];
      rddSto[s] = (1.0 + fac_sus_sol_old_[s] + fac_mph_old_[s]) * sys.AreaCrs[s];
      rhsDrf[s] = facDrf == 0.0 ? 0.0 : facDrf * sys.LoaDrfSeg[s];
    }
    return;
  }

  const double dt = sys.DelTimDrq;
  const double theta = FacWgtTim;
  const double uL = (1.0 - theta) * dt, uR = theta * dt;
  const double expFre = c.IsoSusSol.ExpFre;

  // Effective dispersion at the inner boundaries.
  for (int i = 1; i < n; ++i) {
    const auto s = U(i);
    const double w = sys.FacWgtBou[s];
    const double dNew = CofDisNum(sys.QBou[s], sys.AreaCrsBou[s], w, sys.DelX[s], theta, dt, expFre,
                                  fac_sus_sol_[s], fac_mph_[s]);
    const double dOld = CofDisNum(sys.QBouOld[s], sys.AreaCrsBouOld[s], w, sys.DelX[s], theta, dt,
                                  expFre, fac_sus_sol_old_[s], fac_mph_old_[s]);
    CofDisEff_.Set(i, cmp,
                   theta * (sys.CofDisPhsOld[s] - dOld) + (1.0 - theta) * (sys.CofDisPhs[s] - dNew));
  }

  // Transport terms.
  const std::span<double> lddAdvUps = t.LddAdvUps.Values(), lddAdvDwn = t.LddAdvDwn.Values(),
                          lddDisUps = t.LddDisUps.Values(), lddDisDwn = t.LddDisDwn.Values(),
                          lodAdv = t.LodAdv.Values(), lodDis = t.LodDis.Values(),
                          lbdAdv = t.LbdAdv.Values(), lbdDis = t.LbdDis.Values(),
                          rddAdvUps = t.RddAdvUps.Values(), rddAdvDwn = t.RddAdvDwn.Values(),
                          rddDisUps = t.RddDisUps.Values(), rddDisDwn = t.RddDisDwn.Values(),
                          rodAdv = t.RodAdv.Values(), rodDis = t.RodDis.Values(),
                          rbdAdv = t.RbdAdv.Values(), rbdDis = t.RbdDis.Values();
  const std::span<const double> cofDisEff = CofDisEff_.Segments(cmp);  // element b-1: boundary b
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    const double len = sys.LenSeg[s];
    const double sL = 1.0 + fac_sus_sol_[s], sR = 1.0 + fac_sus_sol_old_[s];
    // Downstream face.
    if (n == 1) {
      const double a = sys.QBouWgt[s] / len;
      lddAdvDwn[s] = a * uL * sL;
      rddAdvDwn[s] = a * uR * sR;
      lbdAdv[s] = rbdAdv[s] = lbdDis[s] = rbdDis[s] = 0.0;
      lddDisDwn[s] = rddDisDwn[s] = 0.0;
    } else if (i == n) {
      const double a = sys.QBouWgt[s] / len;
      lddAdvDwn[s] = a * uL * sL;
      rddAdvDwn[s] = a * uR * sR;
      lbdAdv[s] = rbdAdv[s] = lbdDis[s] = rbdDis[s] = 0.0;
      lddDisDwn[s] = rddDisDwn[s] = 0.0;
    } else {
      const double a = sys.QBouWgt[s] / len;
      const double w = sys.FacWgtBou[s];
      const double e = 2.0 * sys.AreaCrsBouWgt[s] * cofDisEff[s - 1] /
                       (len * (len + sys.LenSeg[s + 1]));
      const double sLd = 1.0 + fac_sus_sol_[s + 1], sRd = 1.0 + fac_sus_sol_old_[s + 1];
      lddAdvDwn[s] = a * uL * (1.0 - w) * sL;
      rddAdvDwn[s] = a * uR * (1.0 - w) * sR;
      lbdAdv[s] = a * uL * w * sLd;
      rbdAdv[s] = a * uR * w * sRd;
      lddDisDwn[s] = e * uL * sL;
      rddDisDwn[s] = e * uR * sR;
      lbdDis[s] = e * uL * sLd;
      rbdDis[s] = e * uR * sRd;
    }
    // Upstream face.
    if (n == 1) {
      lddAdvUps[s] = rddAdvUps[s] = 0.0;
      lodAdv[s] = rodAdv[s] = lodDis[s] = rodDis[s] = 0.0;
      lddDisUps[s] = rddDisUps[s] = 0.0;
    } else if (i == 1) {
      // The discharge of boundary 1 without space weight; used only when the
      // water leaves through the upstream end.
      const double a = sys.QBouWgt[1] / len;
      lddAdvUps[s] = a * uL * sL;
      rddAdvUps[s] = a * uR * sR;
      lodAdv[s] = rodAdv[s] = lodDis[s] = rodDis[s] = 0.0;
      lddDisUps[s] = rddDisUps[s] = 0.0;
    } else {
      const double a = sys.QBouWgt[s - 1] / len;
      const double w = sys.FacWgtBou[s - 1];
      const double e = 2.0 * sys.AreaCrsBouWgt[s - 1] * cofDisEff[s - 2] /
                       (len * (len + sys.LenSeg[s - 1]));
      const double sLu = 1.0 + fac_sus_sol_[s - 1], sRu = 1.0 + fac_sus_sol_old_[s - 1];
      lodAdv[s] = a * uL * (1.0 - w) * sLu;
      rodAdv[s] = a * uR * (1.0 - w) * sRu;
      lddAdvUps[s] = a * uL * w * sL;
      rddAdvUps[s] = a * uR * w * sR;
      lodDis[s] = e * uL * sLu;
      rodDis[s] = e * uR * sRu;
      lddDisUps[s] = e * uL * sL;
      rddDisUps[s] = e * uR * sR;
    }
  }

  // Storage, reaction and exchange.
  const double conDif = sys.ThiLayTop > 0.0 ? 2.0 * sys.ThetaSatTop * c.CofDifSedTop *
                                                  sys.PerSedBouSur / sys.ThiLayTop
                                            : 0.0;
  const double conSpg = sys.WidFldDra * sys.FlwWatSpgSur;
  const std::span<double> lddTra = t.LddTra.Values(), rddTra = t.RddTra.Values(),
                          lddVol = t.LddVol.Values(), rddVol = t.RddVol.Values(),
                          lddSpg = t.LddSpg.Values(), rddSpg = t.RddSpg.Values(),
                          lddDif = t.LddDif.Values(), rddDif = t.RddDif.Values(),
                          rhsAir = t.RhsAir.Values(), rhsFor = t.RhsFor.Values(),
                          rhsSpg = t.RhsSpg.Values(), rhsDif = t.RhsDif.Values(),
                          rhsDrf = t.RhsDrf.Values(), rhsAtmDep = t.RhsAtmDep.Values();
  const bool atmDep = cmp == 1 && sys.FlgAppNL;
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    const double stoL = 1.0 + fac_sus_sol_[s] + fac_mph_[s];
    const double stoR = 1.0 + fac_sus_sol_old_[s] + fac_mph_old_[s];
    lddSto[s] = stoL * sys.AreaCrs[s];
    rddSto[s] = stoR * sys.AreaCrsOld[s];
    lddTra[s] = stoL * c.CofRatTraWat * sys.AreaCrsWgt[s] * uL;
    rddTra[s] = stoR * c.CofRatTraWat * sys.AreaCrsWgt[s] * uR;
    const double vol = Seg(c.CofVol, i) * sys.WidWatSurWgt[s];
    lddVol[s] = vol * uL;
    rddVol[s] = vol * uR;
    lddSpg[s] = conSpg * uL;
    rddSpg[s] = conSpg * uR;
    lddDif[s] = conDif * uL;
    rddDif[s] = conDif * uR;
    // Uptake from the air; a compound without exchange takes up nothing
    // (which also keeps ConAir / CofHen from a Henry coefficient of 0).
    rhsAir[s] = (c.PreVapRef == 0.0 || vol == 0.0) ? 0.0
                                                   : vol * (sys.ConAir / Seg(c.CofHen, i)) * dt;
    rhsFor[s] = Seg(c.RatForWatLay, i) * sys.AreaCrsWgt[s] * dt;
    const double conSed = Seg(c.ConLiqSedTop, i);
    rhsSpg[s] = sys.China ? 0.0 : conSpg * conSed * dt;
    rhsDif[s] = conDif * conSed * dt;
    rhsDrf[s] = 0.0;
    rhsAtmDep[s] = atmDep ? Seg(c.FlmAtmDep, i) * sys.WidWatSurWgt[s] * dt : 0.0;
  }

  // Lateral entries.
  if (sys.OptFloWat != OptFloWatVariable) {
    const std::span<double> rhsDra = t.RhsDra.Values(), rhsRnf = t.RhsRnf.Values();
    for (int i = 1; i <= n; ++i) rhsDra[U(i)] = rhsRnf[U(i)] = 0.0;
    return;
  }
  const bool pond = sys.OptWaterSystemType == OptWaterSystemTypePond;
  const bool course = sys.OptWaterSystemType == OptWaterSystemTypeWaterCourse;
  const std::span<double> rhsDra = t.RhsDra.Values(), rhsDraUps = t.RhsDraUps.Values(),
                          rhsRnf = t.RhsRnf.Values(), rhsRnfUps = t.RhsRnfUps.Values();
  const double perLenPnd = sys.Len > 0.0 ? sys.AreaSurPnd * dt / sys.Len : 0.0;
  const double ups = sys.AreaUpsWatCrs * sys.RatAreaUpsApp * dt / sys.LenSeg[1];
  const bool upsInp = sys.OptUpsInp == OptUpsInpYes;
  // The entry of one kind (drainage or runoff) from the fields of a coupled
  // field model: in a pond spread over its surface, in a watercourse along
  // the fields of width widFld, with the upstream catchment's entry flmUps
  // in the first segment when upstream input is on.
  const auto fieldEntry = [&](std::span<double> rhsLat, std::span<double> rhsLatUps,
                              std::span<const double> flmWgt, double widFld, double flmUps) {
    if (pond) {
      for (int i = 1; i <= n; ++i) {
        rhsLat[U(i)] = Seg(flmWgt, i) * perLenPnd;
        rhsLatUps[U(i)] = 0.0;
      }
    } else if (course) {
      for (int i = 1; i <= n; ++i) {
        rhsLat[U(i)] = Seg(flmWgt, i) * widFld * dt;
        rhsLatUps[U(i)] = (i == 1 && upsInp) ? flmUps * ups : 0.0;
      }
    }
  };
  switch (sys.OptLoa) {
    case OptLoaGRULF:
      if (pond) {
        for (int i = 1; i <= n; ++i) {
          rhsDra[U(i)] = i == 1 ? Seg(c.FlmDraWgt, 1) * perLenPnd : 0.0;
          rhsRnf[U(i)] = i == 1 ? Seg(c.FlmRnfWgt, 1) * perLenPnd : 0.0;
          rhsDraUps[U(i)] = rhsRnfUps[U(i)] = 0.0;
        }
      } else if (course) {
        for (int i = 1; i <= n; ++i) {
          rhsDra[U(i)] = Seg(c.FlmDraWgt, i) * sys.WidFldDra * dt;
          rhsDraUps[U(i)] = 0.0;
        }
      }
      break;
    case OptLoaMACRO:
      fieldEntry(rhsDra, rhsDraUps, c.FlmDraWgt, sys.WidFldDra, c.FlmDraUps);
      break;
    case OptLoaPRZM:
      fieldEntry(rhsRnf, rhsRnfUps, c.FlmRnfWgt, sys.WidFldRnf, c.FlmRnfUps);
      break;
    case OptLoaKIV:
      if (course) {
        for (int i = 1; i <= n; ++i) {
          rhsDra[U(i)] = Seg(c.FlmDraWgt, i) * sys.WidFldDra * dt;
          rhsDraUps[U(i)] = i == 1 ? c.FlmGrhWgtFirst * dt / sys.LenSeg[1] : 0.0;
        }
      }
      break;
    default:
      break;
  }
}

void WaterLayerSolver::MatrixElements(const WaterLayerSystem& sys, bool evtSol) {
  WaterLayerCoefficients& t = *coef_;
  const int n = sys.NumSeg;
  const std::span<double> lod = t.lod.Values(), ldd = t.ldd.Values(), lbd = t.lbd.Values(),
                          rod = t.rod.Values(), rdd = t.rdd.Values(), rbd = t.rbd.Values(),
                          rhs = t.rhs.Values();
  const std::span<const double> lddSto = t.LddSto.Values(), rddSto = t.RddSto.Values();

  if (evtSol) {
    const std::span<const double> rhsDrf = t.RhsDrf.Values();
    for (int i = 1; i <= n; ++i) {
      const auto s = U(i);
      lod[s] = lbd[s] = rod[s] = rbd[s] = 0.0;
      ldd[s] = lddSto[s];
      rdd[s] = rddSto[s];
      rhs[s] = rhsDrf[s];
    }
  } else {
    const auto v = [](SegVal& c) { return std::span<const double>(c.Values()); };
    const auto lddAdvUps = v(t.LddAdvUps), lddAdvDwn = v(t.LddAdvDwn), lddDisUps = v(t.LddDisUps),
               lddDisDwn = v(t.LddDisDwn), lddTra = v(t.LddTra), lddVol = v(t.LddVol),
               lddSpg = v(t.LddSpg), lddDif = v(t.LddDif), lodAdv = v(t.LodAdv),
               lodDis = v(t.LodDis), lbdAdv = v(t.LbdAdv), lbdDis = v(t.LbdDis),
               rddAdvUps = v(t.RddAdvUps), rddAdvDwn = v(t.RddAdvDwn), rddDisUps = v(t.RddDisUps),
               rddDisDwn = v(t.RddDisDwn), rddTra = v(t.RddTra), rddVol = v(t.RddVol),
               rddSpg = v(t.RddSpg), rddDif = v(t.RddDif), rodAdv = v(t.RodAdv),
               rodDis = v(t.RodDis), rbdAdv = v(t.RbdAdv), rbdDis = v(t.RbdDis),
               rhsDrf = v(t.RhsDrf), rhsAtmDep = v(t.RhsAtmDep), rhsDra = v(t.RhsDra),
               rhsDraUps = v(t.RhsDraUps), rhsRnf = v(t.RhsRnf), rhsRnfUps = v(t.RhsRnfUps),
               rhsAir = v(t.RhsAir), rhsSpg = v(t.RhsSpg), rhsDif = v(t.RhsDif),
               rhsFor = v(t.RhsFor), rhsUps = v(t.RhsUps);
    // Seepage from the water layer into the sediment (or none) leaves at the
    // water-layer concentration; seepage out of the sediment enters at the
    // pore-water concentration of the first layer.
    const bool spgDown = sys.FlwWatSpgLay1 >= 0.0;
    const bool upsIn = sys.QBou[0] >= 0.0;
    const bool dwnOut = sys.QBou[U(n)] >= 0.0;
    for (int i = 1; i <= n; ++i) {
      const auto s = U(i);
      const bool first = i == 1, last = i == n;
      // Terms of the faces that the segment's case keeps.
      const bool advUps = !(first && n > 1 && upsIn) && n > 1;
      const bool advDwn = !(last && n > 1 && !dwnOut);
      const bool disUps = !first;
      const bool disDwn = !last;

      double l = lddSto[s] + lddTra[s] + lddVol[s] + lddDif[s];
      double r = rddSto[s] - rddTra[s] - rddVol[s] - rddDif[s];
      if (advUps) {
        l -= lddAdvUps[s];
        r += rddAdvUps[s];
      }
      if (advDwn) {
        l += lddAdvDwn[s];
        r -= rddAdvDwn[s];
      }
      if (disUps) {
        l += lddDisUps[s];
        r -= rddDisUps[s];
      }
      if (disDwn) {
        l += lddDisDwn[s];
        r -= rddDisDwn[s];
      }
      double h = rhsDrf[s] + rhsAtmDep[s] + rhsDra[s] + rhsDraUps[s] + rhsRnf[s] + rhsRnfUps[s] +
                 rhsAir[s];
      if (spgDown) {
        l += lddSpg[s];
        r -= rddSpg[s];
      } else {
        h -= rhsSpg[s];
      }
      h += rhsDif[s] + rhsFor[s];
      if (first && n > 1 && upsIn) h += rhsUps[s];
      ldd[s] = l;
      rdd[s] = r;
      rhs[s] = h;
      if (first) {
        lod[s] = rod[s] = 0.0;
      } else {
        lod[s] = -lodAdv[s] - lodDis[s];
        rod[s] = rodAdv[s] + rodDis[s];
      }
      if (last && n > 1) {
        lbd[s] = rbd[s] = 0.0;
      } else {
        lbd[s] = lbdAdv[s] - lbdDis[s];
        rbd[s] = -rbdAdv[s] + rbdDis[s];
      }
    }
  }

  // Positivity conditions, segment by segment, in the order 1 to 6.
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    if (!NotAbove0(lbd[s])) PositivityFault(1, "lbd", i, lbd[s], sys.DelTimDrq);
    if (!NotBelow0(ldd[s])) PositivityFault(2, "ldd", i, ldd[s], sys.DelTimDrq);
    if (!NotAbove0(lod[s])) PositivityFault(3, "lod", i, lod[s], sys.DelTimDrq);
    if (!NotBelow0(rbd[s])) PositivityFault(4, "rbd", i, rbd[s], sys.DelTimDrq);
    if (!NotBelow0(rdd[s])) PositivityFault(5, "rdd", i, rdd[s], sys.DelTimDrq);
    if (!NotBelow0(rod[s])) PositivityFault(6, "rod", i, rod[s], sys.DelTimDrq);
  }
}

void WaterLayerSolver::TridiagonalWatLay(int cmp) {
  WaterLayerCoefficients& t = *coef_;
  const std::span<const double> ldd = t.ldd.Values(), rod = t.rod.Values(), rdd = t.rdd.Values(),
                                rbd = t.rbd.Values(), rhs = t.rhs.Values();
  const std::span<const double> old = con_->ConLiqWatLayOld_.Segments(cmp);
  const std::span<double> nw = con_->ConLiqWatLayNew_.Segments(cmp);
  const int n = static_cast<int>(old.size());
  for (int i = 1; i <= n; ++i) {
    const auto s = U(i);
    if (ldd[s] == 0.0) {
      // A segment without water stores nothing and exchanges nothing: it
      // keeps its concentration.
      nw[s - 1] = old[s - 1];
      continue;
    }
    const double rec = 1.0 / ldd[s];
    double sum = 0.0;
    if (i > 1) sum += rod[s] * old[s - 2];
    sum += rdd[s] * old[s - 1];
    if (i < n) sum += rbd[s] * old[s];
    nw[s - 1] = rec * (sum + rhs[s]);
  }
}

}  // namespace fate
