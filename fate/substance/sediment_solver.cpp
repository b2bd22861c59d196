// The sediment step (see sediment_solver.h): the geometry of the columns,
// kept for the run; the values of a compound and step that every column
// shares, with the transport part of its rows; and, in SolveConSed, the one
// place where the solve of a compound chooses its path: all columns at once
// (sediment_compound_solve.cpp) or one column after the other
// (sediment_column_solve.cpp). The layer arithmetic both paths share is in
// sediment_layer_kernels.h; the rows term by term in sediment_rows.cpp; the
// kept Freundlich factors in sediment_factors.cpp.
#include "fate/substance/sediment_solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "fate/core/input_tables.h"
#include "fate/substance/concentration_state.h"
#include "fate/watersystem/sediment_coefficients.h"
#include "fate/substance/sediment_layer_kernels.h"
#include "fate/substance/sediment_solver_faults.h"

namespace fate {

using namespace sediment_layers;

SedimentSolver::SedimentSolver(const Dimensions& dims, ConcentrationState& con,
                               SedimentCoefficients& coef)
    : dims_(&dims), con_(&con), coef_(&coef) {}

double SedimentSolver::FacWgtBouSed(int b) const {
  return U(b) < fac_wgt_bou_.size() ? fac_wgt_bou_[U(b)] : 0.0;
}

// Geometry of the column, computed once for the run: the space weights at the
// boundaries, the pore-water fraction at the boundaries, the geometry factors
// of dispersion and diffusion, and the factors of the numerical dispersion.
void SedimentSolver::Prepare(const SedimentSystem& sys) {
  const int n = sys.NumLay;
  if (prepared_ && n == num_lay_) return;
  num_lay_ = n;
  if (!coef_->Initialised() || coef_->lddSed.NumLay() != n) coef_->Alloc();
  const std::size_t size = U(n) + 1;
  prep_valid_ = false;
  ++prep_serial_;
  for (auto* v : {&fac_wgt_bou_, &theta_bou_, &g_bot_, &g_top_, &dis_num_fac_, &dis_num_spa_,
                  &dis_num_tim_, &cof_dif_bou_, &cof_dis_base_, &cof_fre_, &cap_, &cap_old_,
                  &cof_dis_sed_bou_, &fac_spg_bou_sed_, &fac_spg_prev_, &dis_eff_, &row_old_, &adv_bot_,
                  &adv_top_, &row_sum_, &tra_rdd_, &tra_rod_, &tra_rbd_})
    v->assign(size, 0.0);
  prepared_ = true;
  const std::size_t columns = U(std::max(dims_->NumSeg, 0)) * U(std::max(dims_->NumCompounds, 0));
  const std::size_t layers = U(std::max(n, 0));
  fac_con_.assign(columns * layers, std::numeric_limits<double>::quiet_NaN());
  fac_val_.assign(columns * layers, 0.0);
  fac_der_.assign(columns * layers, 0.0);
  column_iso_.assign(columns, ColumnIsotherm{});
  fac_need_.assign(U(std::max(dims_->NumSeg, 1)) * layers, 0.0);
  om_kom_.assign(layers, 0.0);
  if (n < 1) return;

  const auto& T = sys.ThiLay;
  const auto& Z = sys.Z;
  const auto& P = sys.PerSed;
  const auto& Pb = sys.PerSedBou;
  const auto& theta = sys.ThetaSat;
  const double W = sys.WidFldDra;

  if (n == 1) {
    fac_wgt_bou_[1] = 1.0;
  } else {
    for (int b = 1; b <= n - 1; ++b)
      fac_wgt_bou_[U(b)] = FacWgtSpaSed * T[U(b)] / (Z[U(b)] - Z[U(b + 1)]);
    fac_wgt_bou_[U(n)] = fac_wgt_bou_[U(n - 1)];
  }
  for (int b = 1; b <= n; ++b) coef_->FacWgtBouSed.Set(b, fac_wgt_bou_[U(b)]);
  // The new level's off-diagonal elements: their transport terms are 0 with
  // FacWgtTimSed = 1, for every column and step.
  for (int i = 1; i <= n; ++i) coef_->lbdSed.Values()[U(i)] = 0.0 - 0.0;
  for (int i = 2; i <= n; ++i) coef_->lodSed.Values()[U(i)] = -0.0 - 0.0;

  theta_bou_[0] = theta[1];
  for (int b = 1; b <= n - 1; ++b)
    theta_bou_[U(b)] = WeightedMean(theta[U(b)], T[U(b)], theta[U(b + 1)], T[U(b + 1)]);
  theta_bou_[U(n)] = n > 1 ? theta_bou_[U(n - 1)] : theta[1];

  for (int i = 1; i <= n - 1; ++i)
    g_bot_[U(i)] = Pb[U(i)] * theta_bou_[U(i)] /
                   (T[U(i)] * 0.5 * (T[U(i + 1)] + T[U(i)]) * P[U(i)]);
  for (int i = 2; i <= n; ++i)
    g_top_[U(i)] = Pb[U(i - 1)] * theta_bou_[U(i - 1)] /
                   (T[U(i)] * 0.5 * (T[U(i)] + T[U(i - 1)]) * P[U(i)]);
  for (int b = 1; b <= n - 1; ++b) {
    dis_num_fac_[U(b)] = W / (2.0 * Pb[U(b)]);
    dis_num_spa_[U(b)] = (1.0 - 2.0 * fac_wgt_bou_[U(b)]) * (Z[U(b)] - Z[U(b + 1)]);
    dis_num_tim_[U(b)] = (1.0 - 2.0 * wt) * W / Pb[U(b)];
  }
}

// What depends on the step and the compound only: the diffusion coefficient
// at the boundaries, the seepage of every layer and the dispersion
// coefficient at the inner boundaries before the seepage switch.
void SedimentSolver::PrepareCompound(const SedimentSystem& sys, const SedimentCompound& c) {
  const int n = sys.NumLay;
  if (n < 1) return;
  // Most steps repeat the values of the step before (same compound, step,
  // seepage and diffusion): then they are kept. (The geometry is the run's,
  // see Prepare.) The key holds, bit for bit, the scalars below, then the
  // diffusion coefficients, the dispersion lengths and the seepage of the
  // boundaries.
  const std::size_t keyLen = 8 + U(n) + 2 * (U(n) + 1);
  const double head[8] = {static_cast<double>(n), sys.DelTimDrqCalc, sys.WidFldDra,
                          sys.FlwWatSpg < 0.0 ? 1.0 : 0.0, c.ConWatSpg, c.IsoSed.Kom,
                          static_cast<double>(c.CofDifSed.size()),
                          static_cast<double>(c.LenDisSedLiq.size())};
  const double* const parts[] = {head, c.CofDifSed.data(), c.LenDisSedLiq.data(),
                                 sys.FlwWatSpgBou.data()};
  const std::size_t lengths[] = {8, U(n), U(n) + 1, U(n) + 1};
  const void* const geometry[] = {sys.ThiLay.data(), sys.Z.data(), sys.PerSed.data(),
                                  sys.PerSedBou.data(), sys.ThetaSat.data(), sys.CntOm.data()};
  const auto keyHolds = [&] {
    if (!prep_valid_ || prep_key_.size() != keyLen) return false;
    const double* k = prep_key_.data();
    for (int part = 0; part < 4; k += lengths[part], ++part)
      if (std::memcmp(k, parts[part], lengths[part] * sizeof(double)) != 0) return false;
    return std::equal(std::begin(geometry), std::end(geometry), std::begin(prep_geometry_));
  };
  if (keyHolds()) return;
  prep_key_.resize(keyLen);
  {
    double* k = prep_key_.data();
    for (int part = 0; part < 4; k += lengths[part], ++part)
      std::copy(parts[part], parts[part] + lengths[part], k);
  }
  std::copy(std::begin(geometry), std::end(geometry), std::begin(prep_geometry_));
  prep_valid_ = false;
  ++prep_serial_;
  const auto& T = sys.ThiLay;
  const auto& q = sys.FlwWatSpgBou;
  const double W = sys.WidFldDra;
  const auto D = [&c](int i) { return c.CofDifSed[U(i - 1)]; };

  for (int i = 1; i <= n; ++i) om_kom_[U(i - 1)] = sys.CntOm[U(i)] * c.IsoSed.Kom;

  cof_dif_bou_[0] = D(1);
  for (int b = 1; b <= n - 1; ++b)
    cof_dif_bou_[U(b)] = WeightedMean(D(b), T[U(b)], D(b + 1), T[U(b + 1)]);
  cof_dif_bou_[U(n)] = n > 1 ? cof_dif_bou_[U(n - 1)] : D(1);

  for (int b = 1; b <= n - 1; ++b)
    cof_dis_base_[U(b)] =
        c.LenDisSedLiq[U(b)] * std::fabs(W * q[U(b)] / (sys.PerSedBou[U(b)] * theta_bou_[U(b)]));

  // The seepage advection of every layer over the step, the same for every
  // segment. The water that crosses a boundary leaves the layer above and
  // enters the layer below as one amount, the seepage of that boundary: the
  // layer's lower boundary i and its upper boundary i-1 (for the top layer
  // the sediment surface, where the water layer gives or takes the same
  // water). The deepest layer passes through the lower boundary of the
  // sediment what enters it from above.
  const double wdt = wt * sys.DelTimDrqCalc;
  const double dt = sys.DelTimDrqCalc;
  const auto& P = sys.PerSed;
  const std::size_t bot = n > 1 ? U(n - 1) : U(n);
  for (int i = 1; i <= n; ++i) {
    adv_bot_[U(i)] = W * q[i < n ? U(i) : bot] * wdt / (T[U(i)] * P[U(i)]);
    adv_top_[U(i)] = W * q[U(i - 1)] * wdt / (T[U(i)] * P[U(i)]);
  }
  // Right-hand sides that do not depend on the column: the seepage water and
  // the diffusion that enter the top layer per unit of the water layer's
  // concentration, and the seepage water entering the deepest layer from
  // below.
  const auto& Pb = sys.PerSedBou;
  const auto& theta = sys.ThetaSat;
  rhs_spg_top_ = W * q[0] * dt / (T[1] * P[1]);
  rhs_dif_top_ = Pb[0] * theta[1] * cof_dif_bou_[0] * dt / (T[1] * T[1] * 0.5 * P[1]);
  rdd_dis_top_ = Pb[0] * theta[1] * cof_dif_bou_[0] * wdt / (T[1] * T[1] * 0.5 * P[1]);
  rhs_spg_bot_ = -c.ConWatSpg * W * q[bot] * dt / (T[U(n)] * P[U(n)]);

  // Without seepage through the inner boundaries the seepage switches are on
  // and the effective dispersion is the diffusion's alone in every column:
  // the transport part of the rows is the same for all columns of the
  // compound in this step.
  inner_seepage_ = false;
  for (int b = 1; b <= n - 1; ++b) inner_seepage_ = inner_seepage_ || !(q[U(b)] == 0.0);
  if (n >= 2 && !inner_seepage_) {
    prep_valid_ = true;
    for (int b = 1; b <= n; ++b) fac_spg_bou_sed_[U(b)] = 1.0;
    for (int b = 1; b <= n - 1; ++b) {
      cof_dis_sed_bou_[U(b)] = cof_dis_base_[U(b)];
      // The numerical dispersion is 0 (times a positive capacity).
      const double disNumOld = dis_num_fac_[U(b)] * q[U(b)] *
                               (dis_num_spa_[U(b)] + dt * dis_num_tim_[U(b)] * q[U(b)] / 1.0) *
                               fac_spg_bou_sed_[U(b)];
      dis_eff_[U(b)] = cof_dis_sed_bou_[U(b)] - disNumOld;
    }
    TransportRows(sys);
  }
}

// The effective dispersion at the inner boundaries of a column: the
// dispersion coefficient less the numerical dispersion of the scheme, from
// the seepage switches and the capacities at the start of the step (with the
// old level weighted fully only those count).
void SedimentSolver::EffectiveDispersion(const SedimentSystem& sys) {
  const int n = sys.NumLay;
  const auto& T = sys.ThiLay;
  const double* q = sys.FlwWatSpgBou.data();
  const double* S = fac_spg_bou_sed_.data();
  const double dt = sys.DelTimDrqCalc;
  for (int b = 1; b <= n - 1; ++b) {
    const double capbOld = WeightedMean(cap_old_[U(b)], T[U(b)], cap_old_[U(b + 1)], T[U(b + 1)]);
    const double disNumOld =
        dis_num_fac_[U(b)] * q[b] * (dis_num_spa_[U(b)] + dt * dis_num_tim_[U(b)] * q[b] / capbOld) * S[b];
    dis_eff_[U(b)] = cof_dis_sed_bou_[U(b)] - disNumOld;
  }
}

// The transport part of the old level's rows of a column of two or more
// layers from the seepage switches and the effective dispersion of its inner
// boundaries: rod, rbd and the part of rdd before the storage and the
// transformation, each summed in the order of the rows (SedMatrixElements).
void SedimentSolver::TransportRows(const SedimentSystem& sys) {
  const int n = sys.NumLay;
  const double* f = fac_wgt_bou_.data();
  const double* S = fac_spg_bou_sed_.data();
  const double* Db = cof_dif_bou_.data();
  const double* Ed = dis_eff_.data();
  const double wdt = wt * sys.DelTimDrqCalc;
  const bool upward = sys.FlwWatSpg < 0.0;
  // Top layer.
  {
    const double a = adv_bot_[1];
    const double eb = g_bot_[1] * wdt * (Ed[1] + Db[1]);
    const double advBot = a * (1.0 - f[1]) * S[1];
    tra_rdd_[1] = -advBot - eb - rdd_dis_top_;
    tra_rod_[1] = 0.0;
    tra_rbd_[1] = -(a * f[1] * S[1]) + eb;
  }
  for (int i = 2; i <= n; ++i) {
    const double at = adv_top_[U(i)];
    const double et = g_top_[U(i)] * wdt * (Ed[i - 1] + Db[i - 1]);
    const double advTop = at * f[i - 1] * S[i - 1];
    tra_rod_[U(i)] = at * (1.0 - f[i - 1]) * S[i - 1] + et;
    if (i < n) {
      const double a = adv_bot_[U(i)];
      const double eb = g_bot_[U(i)] * wdt * (Ed[i] + Db[i]);
      tra_rdd_[U(i)] = -(a * (1.0 - f[i]) * S[i]) - eb + advTop - et;
      tra_rbd_[U(i)] = -(a * f[i] * S[i]) + eb;
    } else {
      tra_rdd_[U(i)] = upward ? advTop - et : -adv_bot_[U(i)] + advTop - et;
      tra_rbd_[U(i)] = -0.0 + 0.0;
    }
  }
}

void SedimentSolver::CalcConLiqSed(const SedimentSystem& sys, const SedimentCompoundSource& source) {
  if (!started_) {
    started_ = true;
    con_->ConLiqSedOld_.Alloc();
    con_->ConLiqSedNew_.Alloc();
    con_->ConLiqSed_.Alloc();
    // The pore-water concentration that goes with the initial total
    // concentration of every layer.
    for (int j = 1; j <= dims_->NumCompounds; ++j) {
      const SedimentCompound& c = source(j);
      for (int s = 1; s <= sys.NumSeg; ++s) {
        const std::span<const double> sysCon = con_->ConSysSed_.Layers(s, j);
        const std::span<double> liq = con_->ConLiqSed_.Layers(s, j);
        for (int i = 1; i <= sys.NumLay; ++i)
          liq[U(i - 1)] = ConLiqFromConSysSed(sysCon[U(i - 1)], sys.ThetaSat[U(i)], sys.Rho[U(i)],
                                              sys.CntOm[U(i)], c.IsoSed);
      }
    }
  }
  SolveConSed(sys, source);
}

// The choice of the path, compound by compound. The fused compound solve
// (SolveCompound, sediment_compound_solve.cpp) where FusedPathFits and its
// first iteration passes; else the column solve (SolvePair,
// sediment_column_solve.cpp), one column after the other. Both give the
// same values bit for bit.
void SedimentSolver::SolveConSed(const SedimentSystem& sys, const SedimentCompoundSource& source) {
  Prepare(sys);
  if (sys.NumLay < 1) return;
  for (int j = 1; j <= dims_->NumCompounds; ++j) {
    const SedimentCompound& c = source(j);
    PrepareCompound(sys, c);
    FlagGuard guard(compound_prepared_);
    if (FusedPathFits(sys, c, j) && SolveCompound(sys, c, j)) continue;
    for (int s = 1; s <= sys.NumSeg; ++s) SolvePair(sys, c, s, j);
  }
}

// The fused compound solve needs the transport rows to be the compound's own
// (two or more layers, no seepage through the inner boundaries, none
// upward) and, under Freundlich sorption, the kept factors of every column
// to be those of the compound's isotherm.
bool SedimentSolver::FusedPathFits(const SedimentSystem& sys, const SedimentCompound& c,
                                   int cmp) const {
  const int n = sys.NumLay;
  const int S = sys.NumSeg;
  if (n < 2 || S < 1 || S != dims_->NumSeg || inner_seepage_ || sys.FlwWatSpg < 0.0) return false;
  const FreundlichIsotherm& iso = c.IsoSed;
  if (iso.Linear) return true;
  const std::size_t col0 = ColumnIndex(1, cmp);
  for (int s = 0; s < S; ++s) {
    const ColumnIsotherm& kept = column_iso_[col0 + U(s)];
    if (!(kept.ExpFre == iso.ExpFre && kept.ConLiqRef == iso.ConLiqRef)) return false;
  }
  return true;
}

}  // namespace fate
