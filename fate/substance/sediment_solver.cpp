#include "fate/substance/sediment_solver.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fate/core/input_tables.h"
#include "fate/substance/concentration_state.h"
#include "fate/watersystem/sediment_coefficients.h"
#include "lib/error.h"
#include "lib/format.h"

namespace fate {

namespace {

inline std::size_t U(int i) { return static_cast<std::size_t>(i); }

constexpr double wt = FacWgtTimSed;

[[noreturn]] void SedPositivityFault(int n, int layer, double value) {
  static const char* const kMessage1[] = {"",
                                          "Positivity condition 1 (lbd =< 0) not fulfilled",
                                          "Positivity condition 2 (ldd >= 0) not fulfilled",
                                          "Positivity condition 3 (lod =< 0) not fulfilled",
                                          "Positivity condition 4 (rbd >= 0) not fulfilled",
                                          "Positivity condition 5 (rdd >= 0)not fulfilled",
                                          "Positivity condition 6 (rod >= 0) not fulfilled"};
  static const char* const kName[] = {"", " lbd is ", " ldd is ", " lod is ",
                                      " rbd is ", " rdd is ", " rod is "};
  std::string m2 = mu::Fmt("(a,i3,a,e9.2)", {"At layer: ", layer, kName[n], value});
  std::string m3 = n == 6 ? "Take smaller time stepTimStpSed for sediment layer"
                          : "Take smaller time step TimStpSed for sediment layer";
  mu::Fail("SedMatrixElements", kMessage1[n], std::move(m2), std::move(m3), -2);
}

// Clears the solver's in-solve flags also when a solve ends with an error.
struct FlagGuard {
  bool& flag;
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
};

}  // namespace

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
  for (auto* v : {&fac_wgt_bou_, &theta_bou_, &g_bot_, &g_top_, &dis_num_fac_, &dis_num_spa_,
                  &dis_num_tim_, &cof_dif_bou_, &cof_dis_base_, &cof_fre_, &cap_, &cap_old_,
                  &cof_dis_sed_bou_, &fac_spg_bou_sed_, &fac_spg_prev_, &dis_eff_, &row_old_, &adv_bot_,
                  &adv_top_, &row_sum_, &tra_rdd_, &tra_rod_, &tra_rbd_})
    v->assign(size, 0.0);
  prepared_ = true;
  const std::size_t columns = U(std::max(dims_->NumSeg, 0)) * U(std::max(dims_->NumCompounds, 0));
  layer_fac_.assign(columns * size, LayerFactor{});
  column_iso_.assign(columns, ColumnIsotherm{});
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
  const auto& T = sys.ThiLay;
  const auto& q = sys.FlwWatSpgBou;
  const double W = sys.WidFldDra;
  const auto D = [&c](int i) { return c.CofDifSed[U(i - 1)]; };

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
      source(j, cmp_data_);
      for (int s = 1; s <= sys.NumSeg; ++s) {
        const std::span<const double> sysCon = con_->ConSysSed_.Layers(s, j);
        const std::span<double> liq = con_->ConLiqSed_.Layers(s, j);
        for (int i = 1; i <= sys.NumLay; ++i)
          liq[U(i - 1)] = ConLiqFromConSysSed(sysCon[U(i - 1)], sys.ThetaSat[U(i)], sys.Rho[U(i)],
                                              sys.CntOm[U(i)], cmp_data_.IsoSed);
      }
    }
  }
  SolveConSed(sys, source);
}

void SedimentSolver::SolveConSed(const SedimentSystem& sys, const SedimentCompoundSource& source) {
  Prepare(sys);
  if (sys.NumLay < 1) return;
  for (int j = 1; j <= dims_->NumCompounds; ++j) {
    source(j, cmp_data_);
    PrepareCompound(sys, cmp_data_);
    FlagGuard guard(compound_prepared_);
    for (int s = 1; s <= sys.NumSeg; ++s) SolvePair(sys, cmp_data_, s, j);
  }
}

void SedimentSolver::SolvePair(const SedimentSystem& sys, const SedimentCompound& c, int seg,
                               int cmp) {
  const int n = sys.NumLay;
  const std::span<double> cur = con_->ConLiqSed_.Layers(seg, cmp);
  const std::span<double> old = con_->ConLiqSedOld_.Layers(seg, cmp);
  const std::span<const double> nw = con_->ConLiqSedNew_.Layers(seg, cmp);

  int k = 0;
  bool converged = false;
  {
    FlagGuard guard(keep_first_itr_);
    while (k < MaxItr && !converged) {
      ++k;
      if (k == 1) {
        for (int i = 0; i < n; ++i) old[U(i)] = cur[U(i)];
        keep_first_itr_ = false;
      } else {
        for (int i = 0; i < n; ++i) cur[U(i)] = nw[U(i)];
        keep_first_itr_ = true;
      }
      if (n >= 2) {
        if (k == 1)
          FirstIteration(sys, c, seg, cmp);
        else
          LaterIteration(sys, c, seg, cmp);
      } else {
        CoefficientsSed(sys, c, seg, cmp);
        SedMatrixElements(sys, seg, cmp);
        TridiagonalSed(seg, cmp);
      }
      if (!c.IsoSed.Linear) NewtonUpdate(sys, c, seg, cmp);

      converged = true;
      for (int i = 0; i < n; ++i) {
        // Written so that a value that is not a number fails the test.
        if (!(std::fabs(nw[U(i)] - cur[U(i)]) <= std::fabs(0.01 * TolItr * nw[U(i)]))) {
          converged = false;
          break;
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
      if (converged) {
        for (int i = 0; i < n; ++i) cur[U(i)] = nw[U(i)];
      }
    }
  }
  itr_ = k;
  itr_total_ += k;

  // With Freundlich sorption the accepted concentration c' meets the row
  // ldd(c) x c = R only within the iteration tolerance: the mass the state
  // holds, Cap(c') x c', would differ from what the step booked by a defect
  // that accumulates over a run. One more Newton step on the row closes it to
  // rounding.
  if (converged && !c.IsoSed.Linear) {
    CofFreAt(sys, c.IsoSed, seg, cmp, cur);
    const double* ldd = coef_->lddSed.Values().data();
    for (int i = 1; i <= n; ++i) {
      const double x = cur[U(i - 1)];
      const double sor = sys.Rho[U(i)] * cof_fre_[U(i)];
      // The diagonal at x: that of the last iterate with the storage at x.
      const double lddX = ldd[i] + fac_sto_new_ * (sys.ThetaSat[U(i)] + sor - cap_[U(i)]);
      const double slope = lddX + fac_sto_new_ * (x > ConLiqLimValue ? c.IsoSed.ExpFre - 1.0 : 0.0) * sor;
      if (slope > 0.0) cur[U(i - 1)] = x - (lddX * x - row_old_[U(i)]) / slope;
    }
    // The factors of the column at the accepted concentration, for the
    // total concentrations and the next step (CofFreSed, CofFreAt).
    CofFreAt(sys, c.IsoSed, seg, cmp, cur);
  }

  if (!converged) {
    mu::Fail("SolveConSed",
             " Number of iterations for sediment needed is greater than maximum number of 50 ",
             " This error should not occur - please report");
  }
  for (int i = 1; i <= n; ++i) {
    if (cur[U(i - 1)] < 0.0) {
      mu::Fail("SolveConSed",
               mu::Fmt("(a,i3)", {" Negative concentration of compound encountered in sediment layer ", i}),
               mu::Fmt("(a,i3)", {" under water layer segment ", seg}),
               " This error should not occur - please report");
    }
  }
}

// The same arithmetic as CoefficientsSed, SedMatrixElements and
// TridiagonalSed in the first iteration of a pair, term by term and summed in
// the same order, without the term containers: the rows go straight into the
// row containers, and their sums R are kept for the later iterations.
void SedimentSolver::FirstIteration(const SedimentSystem& sys, const SedimentCompound& c, int seg,
                                    int cmp) {
  const int n = sys.NumLay;
  const double* theta = sys.ThetaSat.data();
  const double* rho = sys.Rho.data();
  const auto& T = sys.ThiLay;
  const double dt = sys.DelTimDrqCalc;
  const double k = c.CofRatTraSed;
  const double wdt = wt * dt;

  // Capacities at the iterate, which is the start of the step.
  const std::span<const double> cur = con_->ConLiqSed_.Layers(seg, cmp);
  const std::span<const double> old = con_->ConLiqSedOld_.Layers(seg, cmp);
  // (SolvePair has just copied the iterate into the old level: the
  // capacities of the start of the step are the same.)
  CofFreAt(sys, c.IsoSed, seg, cmp, cur);
  for (int i = 1; i <= n; ++i) cap_old_[U(i)] = cap_[U(i)] = theta[i] + rho[i] * cof_fre_[U(i)];

  // The transport part of the rows: the compound's own without seepage
  // through the inner boundaries, else this column's (seepage switches and
  // numerical dispersion at the profile the step starts from).
  if (inner_seepage_) {
    double* S = fac_spg_bou_sed_.data();
    for (int b = 1; b <= n; ++b) S[b] = 1.0;
    for (int b = 1; b <= n - 1; ++b) cof_dis_sed_bou_[U(b)] = cof_dis_base_[U(b)];
    CalcWgtSpaSed(sys, c, cmp, seg);
    const double* q = sys.FlwWatSpgBou.data();
    for (int b = 1; b <= n - 1; ++b) {
      const double capbOld = WeightedMean(cap_old_[U(b)], T[U(b)], cap_old_[U(b + 1)], T[U(b + 1)]);
      const double disNumOld =
          dis_num_fac_[U(b)] * q[b] * (dis_num_spa_[U(b)] + dt * dis_num_tim_[U(b)] * q[b] / capbOld) * S[b];
      dis_eff_[U(b)] = cof_dis_sed_bou_[U(b)] - disNumOld;
    }
    TransportRows(sys);
  }

  SedimentCoefficients& t = *coef_;
  double* ldd = t.lddSed.Values().data();
  double* rod = t.rodSed.Values().data();
  double* rdd = t.rddSed.Values().data();
  double* rbd = t.rbdSed.Values().data();
  double* rhs = t.rhsSed.Values().data();
  double* lddSto = t.LddSedSto.Values().data();
  double* lddTra = t.LddSedTra.Values().data();

  // Formation and erosion entries.
  const double* rat = c.RatForSed.empty() ? nullptr : c.RatForSed.data() + U(seg - 1) * U(n);
  double ers = 0.0;
  if (sys.OptFloWat == 2 && sys.OptLoa == 4 && !c.FlmErsWgt.empty() && sys.AreaSedErs > 0.0) {
    const double flm = c.FlmErsWgt[U(seg - 1)];
    if (sys.OptWaterSystemType == 1)
      ers = flm * (sys.AreaErsSurPnd / sys.Len) / sys.AreaSedErs * sys.DelTimDrq;
    else if (sys.OptWaterSystemType == 2)
      ers = flm * sys.WidFldErs * sys.DelTimDrq / sys.AreaSedErs;
  }

  const double cwPrv = con_->ConLiqWatLayPrv(seg, cmp);
  const double cw = con_->ConLiqWatLay(seg, cmp);
  const bool upward = sys.FlwWatSpg < 0.0;
  const double* capOld = cap_old_.data();
  const double* cap = cap_.data();
  const double* traRdd = tra_rdd_.data();
  const double* traRod = tra_rod_.data();
  const double* traRbd = tra_rbd_.data();
  // Every layer: the old level's diagonal and upper element, the new level's
  // diagonal (its transport terms are 0 with FacWgtTimSed = 1) and the
  // entries of formation and erosion.
  for (int i = 1; i <= n; ++i) {
    const double sto = capOld[i];
    rdd[i] = traRdd[i] + sto - sto * k * wdt;
    rbd[i] = traRbd[i];
    const double tra = cap[i] * k * (1.0 - wt) * dt;
    lddSto[i] = cap[i];
    lddTra[i] = tra;
    ldd[i] = 0.0 + cap[i] + tra;
  }
  for (int i = 2; i <= n; ++i) rod[i] = traRod[i];
  if (rat != nullptr) {
    for (int i = 2; i <= n; ++i) rhs[i] = (i <= sys.ThiLayErs ? ers : 0.0) + rat[i - 1] * dt;
  } else {
    for (int i = 2; i <= n; ++i) rhs[i] = (i <= sys.ThiLayErs ? ers : 0.0) + 0.0;
  }
  // The top layer: upward seepage leaves through the surface with the
  // layer's own concentration (in the China edition it carries no
  // substance); downward seepage brings the water layer's concentration in.
  const double ers1 = 1 <= sys.ThiLayErs ? ers : 0.0;
  const double for1 = rat != nullptr ? rat[0] * dt : 0.0;
  if (upward) {
    if (!sys.China) rdd[1] = rdd[1] + adv_top_[1] * fac_spg_bou_sed_[1];
    rhs[1] = cwPrv * wt * rhs_dif_top_ + cw * (1.0 - wt) * rhs_dif_top_ + ers1 + for1;
  } else {
    rhs[1] = cwPrv * wt * (rhs_spg_top_ + rhs_dif_top_) +
             cw * (1.0 - wt) * (rhs_spg_top_ + rhs_dif_top_) + ers1 + for1;
  }
  // The deepest layer: with upward seepage the water enters from below.
  if (upward) rhs[n] = rhs_spg_bot_ + (n <= sys.ThiLayErs ? ers : 0.0) + (rat != nullptr ? rat[n - 1] * dt : 0.0);

  // Positivity conditions, layer by layer (1 and 3 hold by construction).
  for (int i = 1; i <= n; ++i) {
    if (ldd[i] < 0.0) SedPositivityFault(2, i, ldd[i]);
    if (rbd[i] < 0.0) SedPositivityFault(4, i, rbd[i]);
    if (rdd[i] < 0.0) SedPositivityFault(5, i, rdd[i]);
    if (rod[i] < 0.0) SedPositivityFault(6, i, rod[i]);
  }

  // The update, the row sums kept.
  const std::span<double> nw = con_->ConLiqSedNew_.Layers(seg, cmp);
  double* R = row_sum_.data();
  R[1] = rdd[1] * old[0] + rbd[1] * old[1] + rhs[1];
  for (int i = 2; i <= n - 1; ++i)
    R[i] = rod[i] * old[U(i - 2)] + rdd[i] * old[U(i - 1)] + rbd[i] * old[U(i)] + rhs[i];
  R[n] = rod[n] * old[U(n - 2)] + rdd[n] * old[U(n - 1)] + rhs[n];
  for (int i = 1; i <= n; ++i) nw[U(i - 1)] = (1.0 / ldd[i]) * R[i];
}

void SedimentSolver::LaterIteration(const SedimentSystem& sys, const SedimentCompound& c, int seg,
                                    int cmp) {
  const int n = sys.NumLay;
  const double* theta = sys.ThetaSat.data();
  const double* rho = sys.Rho.data();
  const double dt = sys.DelTimDrqCalc;
  const double k = c.CofRatTraSed;
  CofFreAt(sys, c.IsoSed, seg, cmp, con_->ConLiqSed_.Layers(seg, cmp));
  SedimentCoefficients& t = *coef_;
  double* ldd = t.lddSed.Values().data();
  double* lddSto = t.LddSedSto.Values().data();
  double* lddTra = t.LddSedTra.Values().data();
  const std::span<double> nw = con_->ConLiqSedNew_.Layers(seg, cmp);
  for (int i = 1; i <= n; ++i) {
    cap_[U(i)] = theta[i] + rho[i] * cof_fre_[U(i)];
    lddSto[i] = cap_[U(i)];
    lddTra[i] = cap_[U(i)] * k * (1.0 - wt) * dt;
    ldd[i] = 0.0 + lddSto[i] + lddTra[i];
  }
  for (int i = 1; i <= n; ++i)
    if (ldd[i] < 0.0) SedPositivityFault(2, i, ldd[i]);
  for (int i = 1; i <= n; ++i) nw[U(i - 1)] = (1.0 / ldd[i]) * row_sum_[U(i)];
}

void SedimentSolver::CalcWgtSpaSed(const SedimentSystem& sys, const SedimentCompound& c, int cmp,
                                   int seg) {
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

// K of every layer of column (seg, cmp) at conLiq into cof_fre_ (element i
// is layer i). The solver evaluates the isotherm of a layer again and again
// at concentrations that differ little: between the iterates of a step, from
// the last iterate to the accepted concentration, and from there to the
// start of the next step. The column keeps the Freundlich factor of every
// layer at the concentration it was last evaluated at; near it, the factor
// follows by the series of FreundlichIsotherm::FactorNear instead of a power.
// At most MaxDerived factors in a row are derived so, which keeps the
// rounding of the chain to about ten units of the last place (2e-15
// relative). At the very concentration it was evaluated at, the factor is
// kept as it is.
void SedimentSolver::CofFreAt(const SedimentSystem& sys, const FreundlichIsotherm& iso, int seg,
                              int cmp, std::span<const double> conLiq) {
  const int n = sys.NumLay;
  if (iso.Linear) {
    CalcCofFreCol(iso, sys.CntOm.subspan(1, U(n)), conLiq, std::span<double>(cof_fre_.data() + 1, U(n)));
    return;
  }
  const std::size_t col = U(cmp - 1) * U(dims_->NumSeg) + U(seg - 1);
  ColumnIsotherm& kept = column_iso_[col];
  const bool sameIso = kept.ExpFre == iso.ExpFre && kept.ConLiqRef == iso.ConLiqRef;
  kept = {iso.ExpFre, iso.ConLiqRef};
  LayerFactor* fac = layer_fac_.data() + col * (U(n) + 1);  // element i is layer i
  for (int i = 1; i <= n; ++i) {
    LayerFactor& f = fac[i];
    const double x = conLiq[U(i - 1)];
    if (sameIso && f.Con == x) {
      // Unchanged: the factor is that of x already.
    } else if (sameIso && f.Derived < MaxDerived && iso.IsNear(f.Con, x)) {
      f.Fac = iso.FactorNear(f.Fac, f.Con, x);
      ++f.Derived;
    } else {
      f.Fac = iso.Factor(x);
      f.Derived = 0;
    }
    f.Con = x;
    cof_fre_[U(i)] = sys.CntOm[U(i)] * iso.Kom * f.Fac;
  }
}

void SedimentSolver::CofFreSed(const FreundlichIsotherm& iso, int seg, int cmp,
                               std::span<const double> cntOm, std::span<const double> conLiq,
                               std::span<double> cof) const {
  const std::size_t n = conLiq.size();
  const std::size_t col = U(cmp - 1) * U(dims_->NumSeg) + U(seg - 1);
  const bool kept = !iso.Linear && prepared_ && n == U(num_lay_) && seg >= 1 && cmp >= 1 &&
                    seg <= dims_->NumSeg && col < column_iso_.size() &&
                    column_iso_[col].ExpFre == iso.ExpFre &&
                    column_iso_[col].ConLiqRef == iso.ConLiqRef;
  if (!kept) {
    CalcCofFreCol(iso, cntOm, conLiq, cof);
    return;
  }
  const LayerFactor* fac = layer_fac_.data() + col * (n + 1);  // element i is layer i
  for (std::size_t i = 0; i < n; ++i) {
    const LayerFactor& f = fac[i + 1];
    const double x = conLiq[i];
    cof[i] = cntOm[i] * iso.Kom * (f.Con == x ? f.Fac : iso.Factor(x));
  }
}

void SedimentSolver::CoefficientsSed(const SedimentSystem& sys, const SedimentCompound& c, int seg,
                                     int cmp) {
  Prepare(sys);
  const int n = sys.NumLay;
  if (n < 1) return;
  // Called on its own (not from the solve), the step's values of the
  // compound are formed here.
  if (!compound_prepared_) PrepareCompound(sys, c);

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
  const double* q = sys.FlwWatSpgBou.data();
  for (int b = 1; b <= n - 1; ++b) {
    const double capbOld = WeightedMean(cap_old_[U(b)], T[U(b)], cap_old_[U(b + 1)], T[U(b + 1)]);
    const double disNumOld =
        dis_num_fac_[U(b)] * q[b] * (dis_num_spa_[U(b)] + dt * dis_num_tim_[U(b)] * q[b] / capbOld) * S[b];
    dis_eff_[U(b)] = cof_dis_sed_bou_[U(b)] - disNumOld;
  }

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

  double ers = 0.0;
  if (sys.OptFloWat == 2 && sys.OptLoa == 4 && !c.FlmErsWgt.empty() && sys.AreaSedErs > 0.0) {
    const double flm = c.FlmErsWgt[U(seg - 1)];
    if (sys.OptWaterSystemType == 1)
      ers = flm * (sys.AreaErsSurPnd / sys.Len) / sys.AreaSedErs * sys.DelTimDrq;
    else if (sys.OptWaterSystemType == 2)
      ers = flm * sys.WidFldErs * sys.DelTimDrq / sys.AreaSedErs;
  }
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
