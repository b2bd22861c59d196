// The column solve of the sediment step: the iteration of one column
// (segment, compound) after the other, its first and later iterations over
// the layers, the seepage switch of its inner boundaries and the closing
// Newton step. SolveConSed (sediment_solver.cpp) chooses this path where the
// fused compound solve does not serve.
#include "fate/substance/sediment_solver.h"

#include <algorithm>
#include <cmath>

#include "fate/substance/concentration_state.h"
#include "fate/watersystem/sediment_coefficients.h"
#include "fate/substance/sediment_layer_kernels.h"
#include "fate/substance/sediment_solver_faults.h"

namespace fate {

using namespace sediment_layers;

void SedimentSolver::SolvePair(const SedimentSystem& sys, const SedimentCompound& c, int seg,
                               int cmp) {
  const int n = sys.NumLay;
  const std::span<double> cur = con_->ConLiqSed_.Layers(seg, cmp);
  const std::span<double> old = con_->ConLiqSedOld_.Layers(seg, cmp);
  const std::span<const double> nw = con_->ConLiqSedNew_.Layers(seg, cmp);
  fac_sto_new_ = 1.0 + c.CofRatTraSed * (1.0 - wt) * sys.DelTimDrqCalc;

  int k = 0;
  bool converged = false;
  {
    FlagGuard guard(keep_first_itr_);
    while (k < MaxItr && !converged) {
      ++k;
      if (k == 1) {
        std::copy(cur.begin(), cur.end(), old.begin());
        keep_first_itr_ = false;
      } else {
        std::copy(nw.begin(), nw.end(), cur.begin());
        keep_first_itr_ = true;
      }
      if (n >= 2) {
        // Update, Newton step and the test of every layer in one pass.
        converged = k == 1 ? !FirstIteration(sys, c, seg, cmp) : !LaterIteration(sys, c, seg, cmp);
      } else {
        CoefficientsSed(sys, c, seg, cmp);
        SedMatrixElements(sys, seg, cmp);
        TridiagonalSed(seg, cmp);
        if (!c.IsoSed.Linear) NewtonUpdate(sys, c, seg, cmp);
        converged = true;
        for (int i = 0; i < n; ++i) {
          // Written so that a value that is not a number fails the test.
          if (!(std::fabs(nw[U(i)] - cur[U(i)]) <= std::fabs(0.01 * TolItr * nw[U(i)]))) {
            converged = false;
            break;
          }
        }
      }
      if (!converged && k == 1 && c.IsoSed.Linear) {
        // Linear sorption: the capacities do not depend on the iterate and
        // the seepage switches are kept, so a second iteration would give
        // the same rows and the same update; it is counted, not made. A
        // value that is not a number still fails.
        bool finite = true;
        for (int i = 0; i < n && finite; ++i) finite = std::isfinite(nw[U(i)]);
        if (finite) {
          k = 2;
          converged = true;
        }
      }
      if (converged) std::copy(nw.begin(), nw.end(), cur.begin());
    }
  }
  itr_ = k;
  itr_total_ += k;

  // With Freundlich sorption the accepted concentration c' meets the row
  // ldd(c) x c = R only within the iteration tolerance: the mass the state
  // holds, Cap(c') x c', would differ from what the step booked by a defect
  // that accumulates over a run. One more Newton step on the row closes it to
  // rounding.
  if (converged && !c.IsoSed.Linear) CloseRows(sys, c, seg, cmp);

  if (!converged) IterationFault();
  if (AnyNegative(n, cur.data())) NegativeFault(cur.data(), n, seg);
}

// The closing Newton step on the rows at the accepted concentration, with
// the storage at that concentration and the slope of the isotherm; the
// factors of the column are then those of the closed concentration, for the
// total concentrations and the next step (CofFreSed, CofFreAt).
void SedimentSolver::CloseRows(const SedimentSystem& sys, const SedimentCompound& c, int seg,
                               int cmp) {
  const int n = sys.NumLay;
  const std::span<double> cur = con_->ConLiqSed_.Layers(seg, cmp);
  const std::size_t col = ColumnIndex(seg, cmp);
  FactorsAt(c.IsoSed, col, cur.data());
  CloseLayers(n, cur.data(), fac_val_.data() + col * U(n), om_kom_.data(), sys.ThetaSat.data() + 1,
              sys.Rho.data() + 1, coef_->lddSed.Values().data() + 1, cap_.data() + 1,
              row_old_.data() + 1, fac_sto_new_, c.IsoSed.ExpFre - 1.0);
  FactorsAt(c.IsoSed, col, cur.data());
}

// The same arithmetic as CoefficientsSed, SedMatrixElements and
// TridiagonalSed in the first iteration of a pair, term by term and summed in
// the same order, without the term containers: the rows go straight into the
// row containers, and their sums R are kept for the later iterations. Then
// the Newton step (NewtonUpdate) and the test; true when some layer has not
// settled.
bool SedimentSolver::FirstIteration(const SedimentSystem& sys, const SedimentCompound& c, int seg,
                                    int cmp) {
  const int n = sys.NumLay;
  const double* theta = sys.ThetaSat.data();
  const double* rho = sys.Rho.data();
  const double dt = sys.DelTimDrqCalc;
  const double k = c.CofRatTraSed;
  const double wdt = wt * dt;

  // Capacities at the iterate, which is the start of the step.
  const std::span<const double> cur = con_->ConLiqSed_.Layers(seg, cmp);
  const std::span<const double> old = con_->ConLiqSedOld_.Layers(seg, cmp);
  // (SolvePair has just copied the iterate into the old level: the
  // capacities of the start of the step are the same.)
  if (c.IsoSed.Linear) {
    for (int i = 1; i <= n; ++i) cap_[U(i)] = theta[i] + rho[i] * om_kom_[U(i - 1)];
  } else {
    const std::size_t col = ColumnIndex(seg, cmp);
    FactorsAt(c.IsoSed, col, cur.data(), 1, true);
    Capacities(n, theta + 1, rho + 1, om_kom_.data(), fac_val_.data() + col * U(n), cap_.data() + 1);
  }
  std::copy(cap_.begin() + 1, cap_.begin() + 1 + n, cap_old_.begin() + 1);

  // The transport part of the rows: the compound's own without seepage
  // through the inner boundaries, else this column's (seepage switches and
  // numerical dispersion at the profile the step starts from).
  if (inner_seepage_) {
    double* S = fac_spg_bou_sed_.data();
    for (int b = 1; b <= n; ++b) S[b] = 1.0;
    for (int b = 1; b <= n - 1; ++b) cof_dis_sed_bou_[U(b)] = cof_dis_base_[U(b)];
    CalcWgtSpaSed(sys, c, cmp, seg);
    EffectiveDispersion(sys);
    TransportRows(sys);
  }

  SedimentCoefficients& t = *coef_;
  double* __restrict ldd = t.lddSed.Values().data();
  double* __restrict rod = t.rodSed.Values().data();
  double* __restrict rdd = t.rddSed.Values().data();
  double* __restrict rbd = t.rbdSed.Values().data();
  double* __restrict rhs = t.rhsSed.Values().data();
  double* __restrict lddSto = t.LddSedSto.Values().data();
  double* __restrict lddTra = t.LddSedTra.Values().data();

  // Formation and erosion entries.
  const double* rat = c.RatForSed.empty() ? nullptr : c.RatForSed.data() + U(seg - 1) * U(n);
  const double ers = ErosionEntry(sys, c, seg);

  const double cwPrv = con_->ConLiqWatLayPrv(seg, cmp);
  const double cw = con_->ConLiqWatLay(seg, cmp);
  const bool upward = sys.FlwWatSpg < 0.0;
  const double* __restrict capOld = cap_old_.data();
  const double* __restrict cap = cap_.data();
  const double* __restrict traRdd = tra_rdd_.data();
  const double* __restrict traRod = tra_rod_.data();
  const double* __restrict traRbd = tra_rbd_.data();
  // Every layer: the old level's diagonal and upper element, the new level's
  // diagonal (its transport terms are 0 with FacWgtTimSed = 1) and the
  // entries of formation and erosion.
  // (The capacities of the old level are those of the iterate here.)
  FirstRows(n, capOld + 1, traRdd + 1, traRod + 1, traRbd + 1, rdd + 1, lddTra + 1, ldd + 1, k, wdt, dt);
  std::copy(cap + 1, cap + 1 + n, lddSto + 1);
  std::copy(traRbd + 1, traRbd + 1 + n, rbd + 1);
  std::copy(traRod + 2, traRod + 1 + n, rod + 2);
  const int ersLay = sys.ThiLayErs;
  if (rat != nullptr) {
    for (int i = 2; i <= n; ++i) rhs[i] = (i <= ersLay ? ers : 0.0) + rat[i - 1] * dt;
  } else {
    for (int i = 2; i <= n; ++i) rhs[i] = (i <= ersLay ? ers : 0.0) + 0.0;
  }
  // The top layer: upward seepage leaves through the surface with the
  // layer's own concentration (in the China edition it carries no
  // substance); downward seepage brings the water layer's concentration in.
  const double ers1 = 1 <= ersLay ? ers : 0.0;
  const double for1 = rat != nullptr ? rat[0] * dt : 0.0;
  if (upward) {
    if (!sys.China) rdd[1] = rdd[1] + adv_top_[1] * fac_spg_bou_sed_[1];
    rhs[1] = cwPrv * wt * rhs_dif_top_ + cw * (1.0 - wt) * rhs_dif_top_ + ers1 + for1;
  } else {
    rhs[1] = cwPrv * wt * (rhs_spg_top_ + rhs_dif_top_) +
             cw * (1.0 - wt) * (rhs_spg_top_ + rhs_dif_top_) + ers1 + for1;
  }
  // The deepest layer: with upward seepage the water enters from below.
  if (upward) rhs[n] = rhs_spg_bot_ + (n <= ersLay ? ers : 0.0) + (rat != nullptr ? rat[n - 1] * dt : 0.0);

  // Positivity conditions, layer by layer (1 and 3 hold by construction).
  if (AnyNegativeOf4(n, ldd + 1, rbd + 1, rdd + 1, rod + 1)) {
    for (int i = 1; i <= n; ++i) {
      if (ldd[i] < 0.0) SedPositivityFault(2, i, ldd[i]);
      if (rbd[i] < 0.0) SedPositivityFault(4, i, rbd[i]);
      if (rdd[i] < 0.0) SedPositivityFault(5, i, rdd[i]);
      if (rod[i] < 0.0) SedPositivityFault(6, i, rod[i]);
    }
  }

  // The row sums, kept; the update.
  double* __restrict R = row_sum_.data();
  const double* __restrict o = old.data();
  R[1] = rdd[1] * o[0] + rbd[1] * o[1] + rhs[1];
  for (int i = 2; i <= n - 1; ++i)
    R[i] = rod[i] * o[i - 2] + rdd[i] * o[i - 1] + rbd[i] * o[i] + rhs[i];
  R[n] = rod[n] * o[n - 2] + rdd[n] * o[n - 1] + rhs[n];
  return NewtonLayers(n, !c.IsoSed.Linear, cur.data(), ldd + 1, cap + 1, theta + 1, R + 1,
                      con_->ConLiqSedNew_.Layers(seg, cmp).data(), row_old_.data() + 1,
                      fac_sto_new_, c.IsoSed.ExpFre - 1.0, 0.01 * TolItr);
}

// A later iteration: only the storage of the new level changes. True when
// some layer has not settled.
bool SedimentSolver::LaterIteration(const SedimentSystem& sys, const SedimentCompound& c, int seg,
                                    int cmp) {
  const int n = sys.NumLay;
  const double* theta = sys.ThetaSat.data();
  const double* rho = sys.Rho.data();
  const double dt = sys.DelTimDrqCalc;
  const double k = c.CofRatTraSed;
  const std::span<const double> cur = con_->ConLiqSed_.Layers(seg, cmp);
  const std::span<double> nw = con_->ConLiqSedNew_.Layers(seg, cmp);
  SedimentCoefficients& t = *coef_;
  double* ldd = t.lddSed.Values().data();
  double* lddSto = t.LddSedSto.Values().data();
  double* lddTra = t.LddSedTra.Values().data();
  bool negative = false;
  bool moving = false;
  if (c.IsoSed.Linear) {
    // (Reached only when the first update was not a number.)
    for (int i = 1; i <= n; ++i) {
      cap_[U(i)] = theta[i] + rho[i] * om_kom_[U(i - 1)];
      lddSto[i] = cap_[U(i)];
      lddTra[i] = cap_[U(i)] * k * (1.0 - wt) * dt;
      ldd[i] = 0.0 + lddSto[i] + lddTra[i];
    }
    negative = AnyNegative(n, ldd + 1);
    if (!negative)
      moving = NewtonLayers(n, false, cur.data(), ldd + 1, cap_.data() + 1, theta + 1,
                            row_sum_.data() + 1, nw.data(), row_old_.data() + 1, fac_sto_new_, 0.0,
                            0.01 * TolItr);
  } else {
    const std::size_t col = ColumnIndex(seg, cmp);
    FactorsAt(c.IsoSed, col, cur.data());
    moving = LaterLayers(n, cur.data(), fac_val_.data() + col * U(n), om_kom_.data(), theta + 1,
                         rho + 1, row_sum_.data() + 1, cap_.data() + 1, lddSto + 1, lddTra + 1,
                         ldd + 1, nw.data(), row_old_.data() + 1, k, dt, fac_sto_new_,
                         c.IsoSed.ExpFre - 1.0, 0.01 * TolItr, &negative);
  }
  if (negative) {
    for (int i = 1; i <= n; ++i)
      if (ldd[i] < 0.0) SedPositivityFault(2, i, ldd[i]);
  }
  return moving;
}

void SedimentSolver::CalcWgtSpaSed(const SedimentSystem& sys, const SedimentCompound& c, int cmp,
                                   int seg) {
  prep_valid_ = false;
  const int n = sys.NumLay;
  const std::span<const double> col = con_->ConLiqSed_.Layers(seg, cmp);
  for (int b = 1; b <= n - 1; ++b) {
    const double f = fac_wgt_bou_[U(b)];
    const double cb = (1.0 - f) * col[U(b - 1)] + f * col[U(b)];
    const double g = (col[U(b)] - col[U(b - 1)]) / (sys.Z[U(b)] - sys.Z[U(b + 1)]);
    const double L = c.LenDisSedLiq[U(b)];
    const double cm = cb - L * g;
    const double cp = cb + L * g;
    const double qb = sys.FlwWatSpgBou[U(b)];
    if ((qb > 0.0 && g > 0.0 && cm > 0.0) || (qb < 0.0 && g < 0.0 && cp > 0.0)) {
      fac_spg_bou_sed_[U(b)] = 0.0;
      cof_dis_sed_bou_[U(b)] = 0.0;
    } else {
      fac_spg_bou_sed_[U(b)] = 1.0;
    }
  }
}

}  // namespace fate
