// The rows of the sediment step term by term: the term containers of the
// old and new level (CoefficientsSed), the rows formed from them with their
// positivity conditions (SedMatrixElements), the fixed-point update
// (TridiagonalSed) and its Newton step (NewtonUpdate). The column solve
// takes this way for a column of one layer; the tests and the benchmark call
// the steps on their own. The solves of more layers do the same arithmetic
// without the term containers.
#include "fate/substance/sediment_solver.h"

#include <algorithm>

#include "fate/substance/concentration_state.h"
#include "fate/watersystem/sediment_coefficients.h"
#include "fate/substance/sediment_layer_kernels.h"
#include "fate/substance/sediment_solver_faults.h"

namespace fate {

using namespace sediment_layers;

void SedimentSolver::CoefficientsSed(const SedimentSystem& sys, const SedimentCompound& c, int seg,
                                     int cmp) {
  Prepare(sys);
  const int n = sys.NumLay;
  if (n < 1) return;
  // Called on its own (not from the solve), the step's values of the
  // compound are formed here.
  if (!compound_prepared_) PrepareCompound(sys, c);
  prep_valid_ = false;  // the seepage switches below are this column's

  const auto& T = sys.ThiLay;
  const auto& P = sys.PerSed;
  const auto& Pb = sys.PerSedBou;
  const auto& theta = sys.ThetaSat;
  const auto& rho = sys.Rho;
  const double dt = sys.DelTimDrqCalc;
  const double k = c.CofRatTraSed;
  const double* f = fac_wgt_bou_.data();
  double* S = fac_spg_bou_sed_.data();

  // 3. Capacities at the current iterate.
  const std::span<const double> cntOm = sys.CntOm.subspan(1, U(n));
  const std::span<double> cof(cof_fre_.data() + 1, U(n));
  const std::span<const double> cur = con_->ConLiqSed_.Layers(seg, cmp);
  CofFreAt(sys, c.IsoSed, seg, cmp, cur);
  for (int i = 1; i <= n; ++i) cap_[U(i)] = theta[U(i)] + rho[U(i)] * cof_fre_[U(i)];
  double* lddSto = coef_->LddSedSto.Values().data();
  double* lddTra = coef_->LddSedTra.Values().data();
  if (keep_first_itr_) {
    // A later iteration of the pair: every term but the storage of the new
    // level is that of the first iteration, the seepage switches included
    // (see 6. below).
    for (int i = 1; i <= n; ++i) {
      lddSto[i] = cap_[U(i)];
      lddTra[i] = cap_[U(i)] * k * (1.0 - wt) * dt;
    }
    return;
  }

  // 1. Seepage transport on at every inner boundary (and, with one layer,
  //    at the lower boundary).
  for (int b = 1; b <= n; ++b) S[b] = 1.0;

  //    The capacities at the start of the step, once per pair (in the first
  //    iteration the iterate is the start of the step).
  const std::span<const double> old = con_->ConLiqSedOld_.Layers(seg, cmp);
  if (std::equal(old.begin(), old.end(), cur.begin())) {
    for (int i = 1; i <= n; ++i) cap_old_[U(i)] = cap_[U(i)];
  } else {
    CofFreAt(sys, c.IsoSed, seg, cmp, old);
    for (int i = 1; i <= n; ++i) cap_old_[U(i)] = theta[U(i)] + rho[U(i)] * cof_fre_[U(i)];
  }

  // 5. Dispersion coefficients, 6. the seepage switch, both from the
  //    profile the step starts from. The switch is a transport term of the
  //    old level: taken at every iterate, it can flip back and forth between
  //    two iterates where the profile is nearly uniform across a boundary,
  //    and the iteration would then never converge.
  for (int b = 1; b <= n - 1; ++b) cof_dis_sed_bou_[U(b)] = cof_dis_base_[U(b)];
  CalcWgtSpaSed(sys, c, cmp, seg);

  // 7. Effective dispersion: the dispersion coefficient less the numerical
  //    dispersion of the scheme; with the old level weighted fully only the
  //    old level's capacities count.
  EffectiveDispersion(sys);

  // 8. Terms of the old level.
  double* rddAdvBot = coef_->RddSedAdvBot.Values().data();
  double* rbdAdv = coef_->RbdSedAdv.Values().data();
  double* rodAdv = coef_->RodSedAdv.Values().data();
  double* rddAdvTop = coef_->RddSedAdvTop.Values().data();
  double* rddAdvOut = coef_->RddSedAdvOut.Values().data();
  double* rddDisBot = coef_->RddSedDisBot.Values().data();
  double* rbdDis = coef_->RbdSedDis.Values().data();
  double* rodDis = coef_->RodSedDis.Values().data();
  double* rddDisTop = coef_->RddSedDisTop.Values().data();
  double* rddSto = coef_->RddSedSto.Values().data();
  double* rddTra = coef_->RddSedTra.Values().data();
  const double* Db = cof_dif_bou_.data();
  const double* Ed = dis_eff_.data();
  const double wdt = wt * dt;

  for (int i = 1; i <= n; ++i) {
    const double a = adv_bot_[U(i)];
    const double at = adv_top_[U(i)];
    rddSto[i] = cap_old_[U(i)];
    rddTra[i] = cap_old_[U(i)] * k * wdt;
    if (i == 1) {
      rddDisTop[1] = Pb[0] * theta[1] * Db[0] * wdt / (T[1] * T[1] * 0.5 * P[1]);
      rddAdvTop[1] = at * S[1];
      if (n > 1) {
        const double eb = g_bot_[1] * wdt * (Ed[1] + Db[1]);
        rddAdvBot[1] = a * (1.0 - f[1]) * S[1];
        rbdAdv[1] = a * f[1] * S[1];
        rddDisBot[1] = eb;
        rbdDis[1] = eb;
      } else {
        // One layer: the seepage leaves (or enters) through the lower
        // boundary of the same layer.
        rddAdvOut[1] = a;
      }
    } else {
      const double et = g_top_[U(i)] * wdt * (Ed[i - 1] + Db[i - 1]);
      rodAdv[i] = at * (1.0 - f[i - 1]) * S[i - 1];
      rddAdvTop[i] = at * f[i - 1] * S[i - 1];
      rodDis[i] = et;
      rddDisTop[i] = et;
      if (i < n) {
        const double eb = g_bot_[U(i)] * wdt * (Ed[i] + Db[i]);
        rddAdvBot[i] = a * (1.0 - f[i]) * S[i];
        rbdAdv[i] = a * f[i] * S[i];
        rddDisBot[i] = eb;
        rbdDis[i] = eb;
      } else {
        rddAdvOut[i] = a;
      }
    }
  }

  // 9. Terms of the new level: storage at the current iterate; transport and
  //    transformation carry the weight 1 - FacWgtTimSed, which is 0, so
  //    their containers keep 0.
  for (int i = 1; i <= n; ++i) {
    lddSto[i] = cap_[U(i)];
    lddTra[i] = cap_[U(i)] * k * (1.0 - wt) * dt;
  }

  // 10. Right-hand side.
  double* rhsSpg = coef_->RhsSedSpg.Values().data();
  double* rhsDif = coef_->RhsSedDif.Values().data();
  double* rhsFor = coef_->RhsSedFor.Values().data();
  double* rhsErs = coef_->RhsSedErs.Values().data();
  rhsSpg[1] = rhs_spg_top_;
  rhsDif[1] = rhs_dif_top_;
  if (n > 1) rhsSpg[n] = rhs_spg_bot_;

  if (c.RatForSed.empty()) {
    for (int i = 1; i <= n; ++i) rhsFor[i] = 0.0;
  } else {
    const double* rat = c.RatForSed.data() + U(seg - 1) * U(n);
    for (int i = 1; i <= n; ++i) rhsFor[i] = rat[i - 1] * dt;
  }

  const double ers = ErosionEntry(sys, c, seg);
  for (int i = 1; i <= n; ++i) rhsErs[i] = i <= sys.ThiLayErs ? ers : 0.0;
}

// The new-level diagonal lddSed of every layer: the storage at the current
// iterate, with the transport and transformation of the new level (zero
// while the old level is weighted fully), by the direction of the seepage.
void SedimentSolver::SedDiagonal(const SedimentSystem& sys) {
  const int n = sys.NumLay;
  SedimentCoefficients& t = *coef_;
  double* ldd = t.lddSed.Values().data();
  const double* LddAdvTop = t.LddSedAdvTop.Values().data();
  const double* LddAdvBot = t.LddSedAdvBot.Values().data();
  const double* LddAdvOut = t.LddSedAdvOut.Values().data();
  const double* LddDisTop = t.LddSedDisTop.Values().data();
  const double* LddDisBot = t.LddSedDisBot.Values().data();
  const double* LddSto = t.LddSedSto.Values().data();
  const double* LddTra = t.LddSedTra.Values().data();
  const bool upward = sys.FlwWatSpg < 0.0;

  if (n == 1) {
    if (upward) {
      const double advTopL = sys.China ? 0.0 : LddAdvTop[1];
      ldd[1] = LddDisTop[1] + LddSto[1] + LddTra[1] - advTopL;
    } else {
      ldd[1] = LddAdvOut[1] + LddDisTop[1] + LddSto[1] + LddTra[1];
    }
    return;
  }
  // Top layer; upward seepage carries no substance through the surface in
  // the China edition.
  if (upward && !sys.China)
    ldd[1] = LddAdvBot[1] + LddDisBot[1] + LddDisTop[1] + LddSto[1] + LddTra[1] - LddAdvTop[1];
  else
    ldd[1] = LddAdvBot[1] + LddDisBot[1] + LddDisTop[1] + LddSto[1] + LddTra[1];
  for (int i = 2; i <= n - 1; ++i)
    ldd[i] = LddAdvBot[i] + LddDisBot[i] - LddAdvTop[i] + LddDisTop[i] + LddSto[i] + LddTra[i];
  // Deepest layer: with upward seepage the water enters from below.
  if (upward)
    ldd[n] = -LddAdvTop[n] + LddDisTop[n] + LddSto[n] + LddTra[n];
  else
    ldd[n] = LddAdvOut[n] - LddAdvTop[n] + LddDisTop[n] + LddSto[n] + LddTra[n];
}

void SedimentSolver::SedMatrixElements(const SedimentSystem& sys, int seg, int cmp) {
  const int n = sys.NumLay;
  if (n < 1) return;
  SedimentCoefficients& t = *coef_;
  double* lod = t.lodSed.Values().data();
  double* ldd = t.lddSed.Values().data();
  double* lbd = t.lbdSed.Values().data();
  double* rod = t.rodSed.Values().data();
  double* rdd = t.rddSed.Values().data();
  double* rbd = t.rbdSed.Values().data();
  double* rhs = t.rhsSed.Values().data();
  const double* LodAdv = t.LodSedAdv.Values().data();
  const double* LodDis = t.LodSedDis.Values().data();
  const double* LbdAdv = t.LbdSedAdv.Values().data();
  const double* LbdDis = t.LbdSedDis.Values().data();
  const double* RddAdvTop = t.RddSedAdvTop.Values().data();
  const double* RddAdvBot = t.RddSedAdvBot.Values().data();
  const double* RddAdvOut = t.RddSedAdvOut.Values().data();
  const double* RddDisTop = t.RddSedDisTop.Values().data();
  const double* RddDisBot = t.RddSedDisBot.Values().data();
  const double* RddSto = t.RddSedSto.Values().data();
  const double* RddTra = t.RddSedTra.Values().data();
  const double* RodAdv = t.RodSedAdv.Values().data();
  const double* RodDis = t.RodSedDis.Values().data();
  const double* RbdAdv = t.RbdSedAdv.Values().data();
  const double* RbdDis = t.RbdSedDis.Values().data();
  const double* RhsSpg = t.RhsSedSpg.Values().data();
  const double* RhsDif = t.RhsSedDif.Values().data();
  const double* RhsErs = t.RhsSedErs.Values().data();
  const double* RhsFor = t.RhsSedFor.Values().data();

  // The diagonal of the new level, the only row that a later iteration of
  // the pair changes (through the storage at the new iterate): only its
  // condition can then fail.
  SedDiagonal(sys);
  if (keep_first_itr_) {
    for (int i = 1; i <= n; ++i)
      if (ldd[i] < 0.0) SedPositivityFault(2, i, ldd[i]);
    return;
  }

  const double cwPrv = con_->ConLiqWatLayPrv(seg, cmp);
  const double cw = con_->ConLiqWatLay(seg, cmp);
  const bool upward = sys.FlwWatSpg < 0.0;

  if (n == 1) {
    // One layer is the top and the deepest layer at once: it exchanges with
    // the water layer across the surface and passes the seepage through its
    // lower boundary.
    lod[1] = 0.0;
    rod[1] = 0.0;
    lbd[1] = 0.0;
    rbd[1] = 0.0;
    if (upward) {
      const double advTopR = sys.China ? 0.0 : RddAdvTop[1];
      rdd[1] = -RddDisTop[1] + RddSto[1] - RddTra[1] + advTopR;
      rhs[1] = cwPrv * wt * RhsDif[1] + cw * (1.0 - wt) * RhsDif[1] + rhs_spg_bot_ + RhsErs[1] +
               RhsFor[1];
    } else {
      rdd[1] = -RddAdvOut[1] - RddDisTop[1] + RddSto[1] - RddTra[1];
      rhs[1] = cwPrv * wt * (RhsSpg[1] + RhsDif[1]) + cw * (1.0 - wt) * (RhsSpg[1] + RhsDif[1]) +
               RhsErs[1] + RhsFor[1];
    }
  } else {
    // 1. Top layer.
    lbd[1] = LbdAdv[1] - LbdDis[1];
    rbd[1] = -RbdAdv[1] + RbdDis[1];
    if (upward) {
      if (sys.China) {
        // Upward seepage carries no substance through the surface.
        rdd[1] = -RddAdvBot[1] - RddDisBot[1] - RddDisTop[1] + RddSto[1] - RddTra[1];
      } else {
        rdd[1] = -RddAdvBot[1] - RddDisBot[1] - RddDisTop[1] + RddSto[1] - RddTra[1] + RddAdvTop[1];
      }
      rhs[1] = cwPrv * wt * RhsDif[1] + cw * (1.0 - wt) * RhsDif[1] + RhsErs[1] + RhsFor[1];
    } else {
      rdd[1] = -RddAdvBot[1] - RddDisBot[1] - RddDisTop[1] + RddSto[1] - RddTra[1];
      rhs[1] = cwPrv * wt * (RhsSpg[1] + RhsDif[1]) + cw * (1.0 - wt) * (RhsSpg[1] + RhsDif[1]) +
               RhsErs[1] + RhsFor[1];
    }

    // 2. Inner layers.
    for (int i = 2; i <= n - 1; ++i) {
      lod[i] = -LodAdv[i] - LodDis[i];
      lbd[i] = LbdAdv[i] - LbdDis[i];
      rod[i] = RodAdv[i] + RodDis[i];
      rdd[i] = -RddAdvBot[i] - RddDisBot[i] + RddAdvTop[i] - RddDisTop[i] + RddSto[i] - RddTra[i];
      rbd[i] = -RbdAdv[i] + RbdDis[i];
      rhs[i] = RhsErs[i] + RhsFor[i];
    }

    // 3. Deepest layer.
    lod[n] = -LodAdv[n] - LodDis[n];
    rod[n] = RodAdv[n] + RodDis[n];
    lbd[n] = LbdAdv[n] - LbdDis[n];
    rbd[n] = -RbdAdv[n] + RbdDis[n];
    if (upward) {
      // Seepage water with ConWatSpg enters from below.
      rdd[n] = RddAdvTop[n] - RddDisTop[n] + RddSto[n] - RddTra[n];
      rhs[n] = RhsSpg[n] + RhsErs[n] + RhsFor[n];
    } else {
      // The seepage water leaves with the deepest layer's concentration.
      rdd[n] = -RddAdvOut[n] + RddAdvTop[n] - RddDisTop[n] + RddSto[n] - RddTra[n];
      rhs[n] = RhsErs[n] + RhsFor[n];
    }
  }

  // 4. Positivity conditions, layer by layer. A value that is not a number
  //    fails conditions 1 and 3 and passes the others.
  for (int i = 1; i <= n; ++i) {
    if (!(lbd[i] <= 0.0)) SedPositivityFault(1, i, lbd[i]);
    if (ldd[i] < 0.0) SedPositivityFault(2, i, ldd[i]);
    if (!(lod[i] <= 0.0)) SedPositivityFault(3, i, lod[i]);
    if (rbd[i] < 0.0) SedPositivityFault(4, i, rbd[i]);
    if (rdd[i] < 0.0) SedPositivityFault(5, i, rdd[i]);
    if (rod[i] < 0.0) SedPositivityFault(6, i, rod[i]);
  }
}

// The rows read ldd(c) x c = R per layer, R the terms of the old level, and
// TridiagonalSed gives the fixed-point update p = R / ldd(cur). The diagonal
// depends on the iterate only through the storage, ldd(c) = ldd(cur) +
// fac x (Cap(c) - Cap(cur)) with fac = 1 + k (1 - FacWgtTimSed) dt, and under
// Freundlich sorption d(Cap(c) x c)/dc = Cap(c) + (n - 1) x rho x K(c) above the
// lower limit. The Newton step on the row is therefore the fixed-point step
// stretched by ldd / slope:
//   c = cur + (p - cur) x ldd / (ldd + fac x (n - 1) x rho x K(cur)).
// It settles in about half the passes of the fixed-point step and has the
// same root. Should it leave the positive concentrations (it can from far
// above the root), the fixed-point update is kept for that pass.
void SedimentSolver::NewtonUpdate(const SedimentSystem& sys, const SedimentCompound& c, int seg,
                                  int cmp) {
  const int n = sys.NumLay;
  fac_sto_new_ = 1.0 + c.CofRatTraSed * (1.0 - wt) * sys.DelTimDrqCalc;
  const double* ldd = coef_->lddSed.Values().data();
  const std::span<const double> cur = con_->ConLiqSed_.Layers(seg, cmp);
  const std::span<double> nw = con_->ConLiqSedNew_.Layers(seg, cmp);
  const double nm1 = c.IsoSed.ExpFre - 1.0;
  for (int i = 1; i <= n; ++i) {
    const double x = cur[U(i - 1)];
    const double p = nw[U(i - 1)];
    row_old_[U(i)] = ldd[i] * p;
    if (!(x > ConLiqLimValue)) continue;  // the capacity is flat here: p is the Newton step
    const double sor = cap_[U(i)] - sys.ThetaSat[U(i)];
    const double slope = ldd[i] + fac_sto_new_ * nm1 * sor;
    if (!(slope > 0.0)) continue;
    const double newton = x + (p - x) * (ldd[i] / slope);
    if (newton > 0.0) nw[U(i - 1)] = newton;
  }
}

void SedimentSolver::TridiagonalSed(int seg, int cmp) {
  const int n = coef_->lddSed.NumLay() < num_lay_ ? coef_->lddSed.NumLay() : num_lay_;
  if (n < 1) return;
  const double* ldd = coef_->lddSed.Values().data();
  const double* rod = coef_->rodSed.Values().data();
  const double* rdd = coef_->rddSed.Values().data();
  const double* rbd = coef_->rbdSed.Values().data();
  const double* rhs = coef_->rhsSed.Values().data();
  const std::span<const double> old = con_->ConLiqSedOld_.Layers(seg, cmp);
  const std::span<double> nw = con_->ConLiqSedNew_.Layers(seg, cmp);
  if (n == 1) {
    nw[0] = (1.0 / ldd[1]) * (rdd[1] * old[0] + rhs[1]);
    return;
  }
  nw[0] = (1.0 / ldd[1]) * (rdd[1] * old[0] + rbd[1] * old[1] + rhs[1]);
  for (int i = 2; i <= n - 1; ++i)
    nw[U(i - 1)] = (1.0 / ldd[i]) *
                   (rod[i] * old[U(i - 2)] + rdd[i] * old[U(i - 1)] + rbd[i] * old[U(i)] + rhs[i]);
  nw[U(n - 1)] = (1.0 / ldd[n]) * (rod[n] * old[U(n - 2)] + rdd[n] * old[U(n - 1)] + rhs[n]);
}

}  // namespace fate
