#include "fate/substance/sediment_solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fate/core/input_tables.h"
#include "fate/substance/concentration_state.h"
#include "fate/substance/vector_kernel.h"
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

[[noreturn]] void IterationFault() {
  mu::Fail("SolveConSed",
           " Number of iterations for sediment needed is greater than maximum number of 50 ",
           " This error should not occur - please report");
}

// Fails when a concentration of the column under segment seg (n layers) is
// negative, naming the first such layer.
void NegativeFault(const double* x, int n, int seg) {
  for (int i = 1; i <= n; ++i) {
    if (x[i - 1] < 0.0) {
      mu::Fail("SolveConSed",
               mu::Fmt("(a,i3)", {" Negative concentration of compound encountered in sediment layer ", i}),
               mu::Fmt("(a,i3)", {" under water layer segment ", seg}),
               " This error should not occur - please report");
    }
  }
}

// Clears the solver's in-solve flags also when a solve ends with an error.
struct FlagGuard {
  bool& flag;
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
};

// The hot loops of a column below run over its layers without a branch per
// layer, so that the compiler turns them into vector code, in versions for
// the wider vector units of the processor (VECTOR_KERNEL).

// Calls f(i) for every i < m, in increasing order, where a or b is not 0
// (flags of 0 and 1 or 2, few of them set), a few at a time.
template <class F>
inline void ForEachFlagged(int m, const double* a, const double* b, F&& f) {
  int i = 0;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd();
  for (; i + 4 <= m; i += 4) {
    const __m128d x0 = _mm_or_pd(_mm_cmpneq_pd(_mm_loadu_pd(a + i), zero),
                                 _mm_cmpneq_pd(_mm_loadu_pd(b + i), zero));
    const __m128d x1 = _mm_or_pd(_mm_cmpneq_pd(_mm_loadu_pd(a + i + 2), zero),
                                 _mm_cmpneq_pd(_mm_loadu_pd(b + i + 2), zero));
    unsigned bits = static_cast<unsigned>(_mm_movemask_pd(x0)) |
                    (static_cast<unsigned>(_mm_movemask_pd(x1)) << 2);
    while (bits != 0) {
      f(i + __builtin_ctz(bits));
      bits &= bits - 1;
    }
  }
#endif
  for (; i < m; ++i)
    if (a[i] != 0.0 || b[i] != 0.0) f(i);
}

// The kept Freundlich factors of n layers brought from the concentrations con
// to x: unchanged where x is the same, derived by the near series where x is
// near (FreundlichIsotherm::IsNear, FactorNear) and fewer than maxDer factors
// in a row were derived, else marked in need (1) for the isotherm's power,
// which the caller fills in. True when some layer needs the power.
VECTOR_KERNEL bool DeriveFactors(int n, const double* __restrict x, double* __restrict con,
                                 double* __restrict fac, double* __restrict der,
                                 double* __restrict need, const double* __restrict bin,
                                 double maxDer) {
  const double b0 = bin[0], b1 = bin[1], b2 = bin[2], b3 = bin[3], b4 = bin[4];
  constexpr double lim = ConLiqLimValue;
  constexpr double rel = FreundlichIsotherm::NearRel;
  long long any = 0;
  for (int i = 0; i < n; ++i) {
    const double c0 = con[i], f0 = fac[i], d0 = der[i], c = x[i];
    const bool same = c0 == c;
    const bool near = (d0 < maxDer) & (c0 > lim) & (c > lim) & (std::fabs(c - c0) <= rel * c0);
    const double e = (c - c0) / c0;
    const double fn = f0 * (1.0 + e * (b0 + e * (b1 + e * (b2 + e * (b3 + e * b4)))));
    fac[i] = same ? f0 : fn;
    der[i] = same ? d0 : (near ? d0 + 1.0 : 0.0);
    need[i] = (same | near) ? 0.0 : 1.0;
    con[i] = c;
    any |= static_cast<long long>(!(same | near));
  }
  return any != 0;
}

// True when con holds exactly x in all n layers.
VECTOR_KERNEL bool SameConcentrations(int n, const double* __restrict x,
                                      const double* __restrict con) {
  long long differ = 0;
  for (int i = 0; i < n; ++i) differ |= static_cast<long long>(!(con[i] == x[i]));
  return differ == 0;
}

// The sorption capacity theta + rho x K of n layers, K = omKom x fac.
VECTOR_KERNEL void Capacities(int n, const double* __restrict theta, const double* __restrict rho,
                              const double* __restrict omKom, const double* __restrict fac,
                              double* __restrict cap) {
  for (int i = 0; i < n; ++i) cap[i] = theta[i] + rho[i] * (omKom[i] * fac[i]);
}

// The update of one layer from its row ldd x c = R at the iterate x: the
// fixed-point value p = R / ldd and, under Freundlich sorption (fn = facSto
// x (n - 1), sor = Cap(x) - theta, the sorbed part of the capacity), the
// Newton step (SedimentSolver::NewtonUpdate); row = ldd x p, and whether
// the layer has not settled within the tolerance.
struct LayerUpdate {
  double nw, row;
  bool moving;
};
[[gnu::always_inline]] inline LayerUpdate NewtonOne(double x, double l, double R, double sor,
                                                    double fn, double tol) {
  double p = (1.0 / l) * R;
  const double row = l * p;
  const double slope = l + fn * sor;
  const double newton = x + (p - x) * (l / slope);
  p = (x > ConLiqLimValue) & (slope > 0.0) & (newton > 0.0) ? newton : p;
  return {p, row, !(std::fabs(p - x) <= std::fabs(tol * p))};
}

// The update of n layers from their rows ldd x c = R at the iterate x: the
// fixed-point value p = R / ldd, and under Freundlich sorption (nm1 = n - 1)
// the Newton step (SedimentSolver::NewtonUpdate), with rowOld = ldd x p.
// True when some layer has not settled within the tolerance.
VECTOR_KERNEL bool NewtonLayers(int n, bool freundlich, const double* __restrict x,
                                const double* __restrict ldd, const double* __restrict cap,
                                const double* __restrict theta, const double* __restrict R,
                                double* __restrict nw, double* __restrict rowOld, double facSto,
                                double nm1, double tol) {
  long long moving = 0;
  if (freundlich) {
    const double fn = facSto * nm1;
    for (int i = 0; i < n; ++i) {
      const LayerUpdate u = NewtonOne(x[i], ldd[i], R[i], cap[i] - theta[i], fn, tol);
      rowOld[i] = u.row;
      nw[i] = u.nw;
      moving |= static_cast<long long>(u.moving);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const double p = (1.0 / ldd[i]) * R[i];
      nw[i] = p;
      moving |= static_cast<long long>(!(std::fabs(p - x[i]) <= std::fabs(tol * p)));
    }
  }
  return moving != 0;
}

// The values of a later iteration of one layer (LaterLayers).
struct LaterValues {
  double cap, tra, ldd, nw, row;
  bool moving, negative;
};
[[gnu::always_inline]] inline LaterValues LaterOne(double x, double fac, double omKom, double theta,
                                                   double rho, double R, double k, double dt,
                                                   double fn, double tol) {
  LaterValues v;
  v.cap = theta + rho * (omKom * fac);
  v.tra = v.cap * k * (1.0 - FacWgtTimSed) * dt;
  v.ldd = 0.0 + v.cap + v.tra;
  v.negative = v.ldd < 0.0;
  const LayerUpdate u = NewtonOne(x, v.ldd, R, v.cap - theta, fn, tol);
  v.nw = u.nw;
  v.row = u.row;
  v.moving = u.moving;
  return v;
}

// A later iteration of n layers (Freundlich sorption): the storage at the
// iterate x from the factors fac, the new level's diagonal, and the update
// as NewtonLayers. Sets *negative when some diagonal is negative.
VECTOR_KERNEL bool LaterLayers(int n, const double* __restrict x, const double* __restrict fac,
                               const double* __restrict omKom, const double* __restrict theta,
                               const double* __restrict rho, const double* __restrict R,
                               double* __restrict cap, double* __restrict lddSto,
                               double* __restrict lddTra, double* __restrict ldd,
                               double* __restrict nw, double* __restrict rowOld, double k,
                               double dt, double facSto, double nm1, double tol,
                               bool* negative) {
  long long moving = 0, neg = 0;
  const double fn = facSto * nm1;
  for (int i = 0; i < n; ++i) {
    const LaterValues v = LaterOne(x[i], fac[i], omKom[i], theta[i], rho[i], R[i], k, dt, fn, tol);
    cap[i] = v.cap;
    lddSto[i] = v.cap;
    lddTra[i] = v.tra;
    ldd[i] = v.ldd;
    neg |= static_cast<long long>(v.negative);
    rowOld[i] = v.row;
    nw[i] = v.nw;
    moving |= static_cast<long long>(v.moving);
  }
  *negative = neg != 0;
  return moving != 0;
}

// The closing Newton step of n layers at the accepted concentration x (in
// place) with the factors fac at x (see SedimentSolver::SolvePair).
VECTOR_KERNEL void CloseLayers(int n, double* __restrict x, const double* __restrict fac,
                               const double* __restrict omKom, const double* __restrict theta,
                               const double* __restrict rho, const double* __restrict ldd,
                               const double* __restrict cap, const double* __restrict rowOld,
                               double facSto, double nm1) {
  const double fn = facSto * nm1;
  const double f0 = facSto * 0.0;
  for (int i = 0; i < n; ++i) {
    const double xi = x[i];
    const double sor = rho[i] * (omKom[i] * fac[i]);
    const double lddX = ldd[i] + facSto * (theta[i] + sor - cap[i]);
    const double slope = lddX + (xi > ConLiqLimValue ? fn : f0) * sor;
    const double closed = xi - (lddX * xi - rowOld[i]) / slope;
    x[i] = slope > 0.0 ? closed : xi;
  }
}

// The first iteration's row of one layer with the capacity sto at the start
// of the step and the transport parts trd, tro, trb (FirstRows).
struct FirstRowValues {
  double rdd, tra, ldd;
  bool bad;  // a positivity condition fails
};
[[gnu::always_inline]] inline FirstRowValues FirstRowOne(double sto, double trd, double tro,
                                                         double trb, double k, double wdt,
                                                         double dt) {
  FirstRowValues v;
  v.rdd = trd + sto - sto * k * wdt;
  v.tra = sto * k * (1.0 - FacWgtTimSed) * dt;
  v.ldd = 0.0 + sto + v.tra;
  v.bad = (v.ldd < 0.0) | (trb < 0.0) | (v.rdd < 0.0) | (tro < 0.0);
  return v;
}

// The first iteration's rows of the m layers of a compound's columns, one
// after the other, from the transport parts (trd, tro, trb, the same for
// every column) and the capacities cap at the start of the step: the old
// level's diagonal rdd and the new level's ldd with its transformation term.
// True when a positivity condition fails somewhere.
VECTOR_KERNEL bool FirstRows(int m, const double* __restrict cap, const double* __restrict trd,
                             const double* __restrict tro, const double* __restrict trb,
                             double* __restrict rdd, double* __restrict lddTra,
                             double* __restrict ldd, double k, double wdt, double dt) {
  long long bad = 0;
  for (int p = 0; p < m; ++p) {
    const FirstRowValues v = FirstRowOne(cap[p], trd[p], tro[p], trb[p], k, wdt, dt);
    rdd[p] = v.rdd;
    lddTra[p] = v.tra;
    ldd[p] = v.ldd;
    bad |= static_cast<long long>(v.bad);
  }
  return bad != 0;
}

// The row sums R = rod c(i-1) + rdd c(i) + rbd c(i+1) + rhs of the inner
// layers p = 1 .. m-2 of columns laid one after the other; the caller writes
// the top and deepest layer of every column.
VECTOR_KERNEL void RowSums(int m, const double* __restrict o, const double* __restrict rod,
                           const double* __restrict rdd, const double* __restrict rbd,
                           const double* __restrict rhs, double* __restrict R) {
  for (int p = 1; p < m - 1; ++p) R[p] = rod[p] * o[p - 1] + rdd[p] * o[p] + rbd[p] * o[p + 1] + rhs[p];
}

// --- The layer arithmetic of the fused passes over all columns of a
// compound. Each is written once, inline, and used both in the vector loops
// and in the scalar pass that redoes the few layers whose Freundlich factor
// needs the isotherm's power: the same operations, so the same bits.

// The near series of FreundlichIsotherm::FactorNear and the bound of a
// derived chain.
struct NearSeries {
  double b0, b1, b2, b3, b4, maxDer;
};

// The kept factor (con, fac, der) of one layer brought to c as
// DeriveFactors does; need is set (1) where the isotherm's power is needed.
[[gnu::always_inline]] inline void DeriveOne(double c, double& con, double& fac, double& der,
                                             double& need, const NearSeries& ns) {
  constexpr double lim = ConLiqLimValue;
  constexpr double rel = FreundlichIsotherm::NearRel;
  const double c0 = con, f0 = fac, d0 = der;
  const bool same = c0 == c;
  const bool near = (d0 < ns.maxDer) & (c0 > lim) & (c > lim) & (std::fabs(c - c0) <= rel * c0);
  const double e = (c - c0) / c0;
  const double fn = f0 * (1.0 + e * (ns.b0 + e * (ns.b1 + e * (ns.b2 + e * (ns.b3 + e * ns.b4)))));
  fac = same ? f0 : fn;
  der = same ? d0 : (near ? d0 + 1.0 : 0.0);
  need = (same | near) ? 0.0 : 1.0;
  con = c;
}

// The closing Newton step of one layer (CloseLayers).
[[gnu::always_inline]] inline double CloseOne(double x, double fac, double omKom, double theta,
                                              double rho, double ldd, double cap, double row,
                                              double facSto, double fn, double f0) {
  const double sor = rho * (omKom * fac);
  const double lddX = ldd + facSto * (theta + sor - cap);
  const double slope = lddX + (x > ConLiqLimValue ? fn : f0) * sor;
  const double closed = x - (lddX * x - row) / slope;
  return slope > 0.0 ? closed : x;
}

// A later iteration of m layers at once (Freundlich sorption): the iterate
// cur takes the update nw, the factors follow it (DeriveOne; need as
// there), then LaterOne, with per layer whether it has not settled (mv, 1
// or 0). True when some diagonal is negative.
VECTOR_KERNEL bool LaterFused(int m, double* __restrict cur, double* __restrict nw,
                              double* __restrict con, double* __restrict fac,
                              double* __restrict der, double* __restrict need,
                              const double* __restrict omKom, const double* __restrict theta,
                              const double* __restrict rho, const double* __restrict R,
                              double* __restrict cap, double* __restrict ldd,
                              double* __restrict row, double* __restrict mv, NearSeries ns,
                              double k, double dt, double fn, double tol) {
  long long ng = 0;
  for (int p = 0; p < m; ++p) {
    const double x = nw[p];
    cur[p] = x;
    double c0 = con[p], f = fac[p], d = der[p], nd;
    DeriveOne(x, c0, f, d, nd, ns);
    con[p] = c0;
    fac[p] = f;
    der[p] = d;
    need[p] = nd;
    const LaterValues v = LaterOne(x, f, omKom[p], theta[p], rho[p], R[p], k, dt, fn, tol);
    cap[p] = v.cap;
    ldd[p] = v.ldd;
    nw[p] = v.nw;
    row[p] = v.row;
    mv[p] = v.moving ? 1.0 : 0.0;
    ng |= static_cast<long long>(v.negative);
  }
  return ng != 0;
}

// For numCol columns of n layers: 1 where some layer's flag is not 0.
VECTOR_KERNEL void ColumnsAny(int numCol, int n, const double* __restrict flag,
                              unsigned char* __restrict out) {
  for (int s = 0; s < numCol; ++s) {
    const double* v = flag + static_cast<std::ptrdiff_t>(s) * n;
    long long any = 0;
    for (int i = 0; i < n; ++i) any |= static_cast<long long>(v[i] != 0.0);
    out[s] = any != 0 ? 1 : 0;
  }
}

// The closing Newton step of m layers at once: the factors follow the
// accepted concentration cur (DeriveOne; need as there), and CloseOne moves
// cur. (The factors then follow cur again: DeriveFactors.)
VECTOR_KERNEL void CloseFused(int m, double* __restrict cur, double* __restrict con,
                              double* __restrict fac, double* __restrict der,
                              double* __restrict need, const double* __restrict omKom,
                              const double* __restrict theta, const double* __restrict rho,
                              const double* __restrict ldd, const double* __restrict cap,
                              const double* __restrict row, NearSeries ns, double facSto,
                              double nm1) {
  const double fn = facSto * nm1;
  const double f0 = facSto * 0.0;
  for (int p = 0; p < m; ++p) {
    const double x = cur[p];
    double c = con[p], f = fac[p], d = der[p], n1;
    DeriveOne(x, c, f, d, n1, ns);
    con[p] = c;
    fac[p] = f;
    der[p] = d;
    need[p] = n1;
    cur[p] = CloseOne(x, f, omKom[p], theta[p], rho[p], ldd[p], cap[p], row[p], facSto, fn, f0);
  }
}


// The first iteration's capacities and rows of m layers at once
// (Capacities, then FirstRows). True when a positivity condition fails.
VECTOR_KERNEL bool FirstRowsAt(int m, const double* __restrict theta, const double* __restrict rho,
                               const double* __restrict omKom, const double* __restrict fac,
                               const double* __restrict trd, const double* __restrict tro,
                               const double* __restrict trb, double* __restrict cap,
                               double* __restrict rdd, double* __restrict lddTra,
                               double* __restrict ldd, double k, double wdt, double dt) {
  long long bad = 0;
  for (int p = 0; p < m; ++p) {
    const double sto = theta[p] + rho[p] * (omKom[p] * fac[p]);
    const FirstRowValues v = FirstRowOne(sto, trd[p], tro[p], trb[p], k, wdt, dt);
    cap[p] = sto;
    rdd[p] = v.rdd;
    lddTra[p] = v.tra;
    ldd[p] = v.ldd;
    bad |= static_cast<long long>(v.bad);
  }
  return bad != 0;
}

// NewtonLayers over numCol columns of n layers, with per column whether
// some layer has not settled.
void NewtonColumns(int numCol, int n, bool freundlich, const double* x, const double* ldd,
                   const double* cap, const double* theta, const double* R, double* nw,
                   double* rowOld, unsigned char* moving, double facSto, double nm1, double tol) {
  for (int s = 0; s < numCol; ++s) {
    const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(s) * n;
    moving[s] = NewtonLayers(n, freundlich, x + o, ldd + o, cap + o, theta + o, R + o, nw + o,
                             rowOld + o, facSto, nm1, tol)
                    ? 1
                    : 0;
  }
}

// True when some of the n values of a, b, c or d is below 0.
VECTOR_KERNEL bool AnyNegativeOf4(int n, const double* __restrict a, const double* __restrict b,
                                  const double* __restrict c, const double* __restrict d) {
  long long neg = 0;
  for (int i = 0; i < n; ++i)
    neg |= static_cast<long long>((a[i] < 0.0) | (b[i] < 0.0) | (c[i] < 0.0) | (d[i] < 0.0));
  return neg != 0;
}

// True when some of the n values is below 0.
VECTOR_KERNEL bool AnyNegative(int n, const double* __restrict x) {
  long long neg = 0;
  for (int i = 0; i < n; ++i) neg |= static_cast<long long>(x[i] < 0.0);
  return neg != 0;
}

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
  prep_valid_ = false;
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
  // see Prepare.)
  const std::size_t keyLen = 8 + U(n) + 2 * (U(n) + 1);
  prep_key_new_.resize(keyLen);
  {
    double* k = prep_key_new_.data();
    k[0] = n;
    k[1] = sys.DelTimDrqCalc;
    k[2] = sys.WidFldDra;
    k[3] = sys.FlwWatSpg < 0.0 ? 1.0 : 0.0;
    k[4] = c.ConWatSpg;
    k[5] = c.IsoSed.Kom;
    k[6] = static_cast<double>(c.CofDifSed.size());
    k[7] = static_cast<double>(c.LenDisSedLiq.size());
    k += 8;
    for (int i = 0; i < n; ++i) k[i] = c.CofDifSed[U(i)];
    k += n;
    for (int b = 0; b <= n; ++b) k[b] = c.LenDisSedLiq[U(b)];
    k += n + 1;
    for (int b = 0; b <= n; ++b) k[b] = sys.FlwWatSpgBou[U(b)];
  }
  const void* const geometry[] = {sys.ThiLay.data(), sys.Z.data(), sys.PerSed.data(),
                                  sys.PerSedBou.data(), sys.ThetaSat.data(), sys.CntOm.data()};
  if (prep_valid_ && prep_key_.size() == keyLen &&
      std::memcmp(prep_key_.data(), prep_key_new_.data(), keyLen * sizeof(double)) == 0 &&
      std::equal(std::begin(geometry), std::end(geometry), std::begin(prep_geometry_)))
    return;
  prep_key_.swap(prep_key_new_);
  std::copy(std::begin(geometry), std::end(geometry), std::begin(prep_geometry_));
  prep_valid_ = false;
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
    if (SolveCompound(sys, cmp_data_, j)) continue;
    for (int s = 1; s <= sys.NumSeg; ++s) SolvePair(sys, cmp_data_, s, j);
  }
}

// The columns of a compound are independent within a step, and nearly all
// of them settle in two iterations. Where the transport rows are the
// compound's own (no seepage through the inner boundaries, none upward),
// the first two iterations run over all columns of the compound at once, as
// one array of layers, and only the few columns that need more iterate on
// their own. Every layer goes through the arithmetic of SolvePair, in the
// same order for every column, so the results are the same bit for bit; so
// are the faults and the order in which they are found. False (nothing
// changed) when the compound is not for this path, or when its first
// iteration fails a positivity condition or (linear sorption) gives a value
// that is not a number: SolvePair then solves its columns one by one.
bool SedimentSolver::SolveCompound(const SedimentSystem& sys, const SedimentCompound& c, int cmp) {
  const int n = sys.NumLay;
  const int S = sys.NumSeg;
  if (n < 2 || S < 1 || S != dims_->NumSeg || inner_seepage_ || sys.FlwWatSpg < 0.0) return false;
  const FreundlichIsotherm& iso = c.IsoSed;
  const bool fr = !iso.Linear;
  const std::size_t col0 = ColumnIndex(1, cmp);
  if (fr) {
    for (int s = 0; s < S; ++s) {
      const ColumnIsotherm& kept = column_iso_[col0 + U(s)];
      if (!(kept.ExpFre == iso.ExpFre && kept.ConLiqRef == iso.ConLiqRef)) return false;
    }
  }
  const int m = S * n;
  const std::size_t M = U(m);
  if (b_theta_.size() != M) {
    for (auto* v : {&b_theta_, &b_rho_, &b_omkom_, &b_trd_, &b_tro_, &b_trb_, &b_rdd_, &b_rhs_,
                    &b_R_, &b_cap_, &b_tra_, &b_ldd_, &b_row_, &b_f1_, &b_d1_})
      v->assign(M, 0.0);
    b_moving_.assign(U(S), 0);
    b_negative_.assign(U(S), 0);
    b_itr_.assign(U(S), 0);
  }
  const double dt = sys.DelTimDrqCalc;
  const double k = c.CofRatTraSed;
  const double wdt = wt * dt;
  const double nm1 = iso.ExpFre - 1.0;
  const double tol = 0.01 * TolItr;
  fac_sto_new_ = 1.0 + c.CofRatTraSed * (1.0 - wt) * sys.DelTimDrqCalc;
  // The per-layer values for every column, repeated where they changed
  // (the first column holds the values of the latest solve).
  const auto repeat = [&](const double* src, std::vector<double>& dst) {
    if (SameConcentrations(n, src, dst.data())) return;
    for (int s = 0; s < S; ++s) std::copy(src, src + n, dst.begin() + static_cast<std::ptrdiff_t>(U(s) * U(n)));
  };
  repeat(sys.ThetaSat.data() + 1, b_theta_);
  repeat(sys.Rho.data() + 1, b_rho_);
  repeat(om_kom_.data(), b_omkom_);
  repeat(tra_rdd_.data() + 1, b_trd_);
  repeat(tra_rod_.data() + 1, b_tro_);
  repeat(tra_rbd_.data() + 1, b_trb_);
  double* cur = con_->ConLiqSed_.Layers(1, cmp).data();
  double* old = con_->ConLiqSedOld_.Layers(1, cmp).data();
  double* nw = con_->ConLiqSedNew_.Layers(1, cmp).data();
  double* fac = fac_val_.data() + col0 * U(n);
  double* fcon = fac_con_.data() + col0 * U(n);
  double* fder = fac_der_.data() + col0 * U(n);
  double* need = fac_need_.data();
  const double* theta = b_theta_.data();
  const double* rho = b_rho_.data();
  const double* omKom = b_omkom_.data();
  const NearSeries ns{iso.BinCof[0], iso.BinCof[1], iso.BinCof[2], iso.BinCof[3], iso.BinCof[4],
                      static_cast<double>(MaxDerived)};
  unsigned char* moving = b_moving_.data();
  unsigned char* negative = b_negative_.data();
  int* itr = b_itr_.data();

  // 1. The first iteration of every column: the rows of the old level at the
  //    start of the step, their sums, the update and the Newton step.
  std::copy(cur, cur + m, old);
  bool bad;
  if (fr) {
    FactorsAt(iso, col0, cur, S, true);
    bad = FirstRowsAt(m, theta, rho, omKom, fac, b_trd_.data(), b_tro_.data(), b_trb_.data(),
                      b_cap_.data(), b_rdd_.data(), b_tra_.data(), b_ldd_.data(), k, wdt, dt);
  } else {
    for (std::size_t p = 0; p < M; ++p) b_cap_[p] = theta[p] + rho[p] * omKom[p];
    bad = FirstRows(m, b_cap_.data(), b_trd_.data(), b_tro_.data(), b_trb_.data(), b_rdd_.data(),
                    b_tra_.data(), b_ldd_.data(), k, wdt, dt);
  }
  if (bad) return false;
  const double* rat = c.RatForSed.empty() ? nullptr : c.RatForSed.data();
  const bool erosion = sys.OptFloWat == 2 && sys.OptLoa == 4 && !c.FlmErsWgt.empty() && sys.AreaSedErs > 0.0;
  const int ersLay = sys.ThiLayErs;
  if (!erosion && rat != nullptr) {
    // (Below the top layers, as in the loop that follows.)
    double* rhs = b_rhs_.data();
    for (std::size_t p = 0; p < M; ++p) rhs[p] = 0.0 + rat[p] * dt;
  }
  for (int s = 0; s < S; ++s) {
    const int seg = s + 1;
    const std::size_t o = U(s) * U(n);
    double ers = 0.0;
    if (erosion) {
      const double flm = c.FlmErsWgt[U(seg - 1)];
      if (sys.OptWaterSystemType == 1)
        ers = flm * (sys.AreaErsSurPnd / sys.Len) / sys.AreaSedErs * sys.DelTimDrq;
      else if (sys.OptWaterSystemType == 2)
        ers = flm * sys.WidFldErs * sys.DelTimDrq / sys.AreaSedErs;
    }
    double* rhs = b_rhs_.data() + o - 1;  // element i is layer i
    if (!erosion && rat != nullptr) {
      // (Done above for every column.)
    } else if (rat != nullptr) {
      const double* r = rat + o;
      for (int i = 2; i <= n; ++i) rhs[i] = (i <= ersLay ? ers : 0.0) + r[i - 1] * dt;
    } else if (erosion || s == 0) {
      for (int i = 2; i <= n; ++i) rhs[i] = (i <= ersLay ? ers : 0.0) + 0.0;
    } else {
      std::copy(b_rhs_.begin() + 1, b_rhs_.begin() + n, b_rhs_.begin() + static_cast<std::ptrdiff_t>(o + 1));
    }
    const double ers1 = 1 <= ersLay ? ers : 0.0;
    const double for1 = rat != nullptr ? rat[o] * dt : 0.0;
    const double cwPrv = con_->ConLiqWatLayPrv(seg, cmp);
    const double cw = con_->ConLiqWatLay(seg, cmp);
    rhs[1] = cwPrv * wt * (rhs_spg_top_ + rhs_dif_top_) +
             cw * (1.0 - wt) * (rhs_spg_top_ + rhs_dif_top_) + ers1 + for1;
  }
  {
    const double* rdd = b_rdd_.data();
    const double* rod = b_tro_.data();
    const double* rbd = b_trb_.data();
    const double* rhs = b_rhs_.data();
    double* R = b_R_.data();
    RowSums(m, old, rod, rdd, rbd, rhs, R);
    for (int s = 0; s < S; ++s) {
      const std::size_t t = U(s) * U(n);
      const std::size_t d = t + U(n) - 1;
      R[t] = rdd[t] * old[t] + rbd[t] * old[t + 1] + rhs[t];
      R[d] = rod[d] * old[d - 1] + rdd[d] * old[d] + rhs[d];
    }
  }
  NewtonColumns(S, n, fr, cur, b_ldd_.data(), b_cap_.data(), theta, b_R_.data(), nw, b_row_.data(),
                moving, fac_sto_new_, nm1, tol);

  if (!fr) {
    // Linear sorption: a column that has not settled would settle in the
    // second iteration (see SolvePair), unless a value is not a number.
    for (int s = 0; s < S; ++s) {
      if (moving[s] == 0) continue;
      for (int i = 0; i < n; ++i)
        if (!std::isfinite(nw[U(s) * U(n) + U(i)])) return false;
    }
    for (int s = 0; s < S; ++s) itr[s] = moving[s] != 0 ? 2 : 1;
    std::copy(nw, nw + m, cur);
  } else {
    // 2. The second iteration, for every column that has not settled: all
    //    at once where none has, else column by column.
    int numMoving = 0;
    for (int s = 0; s < S; ++s) {
      itr[s] = 1;
      numMoving += moving[s];
      if (moving[s] == 0) std::copy(nw + U(s) * U(n), nw + U(s + 1) * U(n), cur + U(s) * U(n));
    }
    int negCol = S;  // the first column whose diagonal turned negative
    const double fn = fac_sto_new_ * nm1;
    const auto later = [&](int s0, int numCol) {
      const std::size_t o = U(s0) * U(n);
      const int len = numCol * n;
      double* mv = b_f1_.data();
      bool anyNegative = LaterFused(len, cur + o, nw + o, fcon + o, fac + o, fder + o, need,
                                    omKom + o, theta + o, rho + o, b_R_.data() + o,
                                    b_cap_.data() + o, b_ldd_.data() + o, b_row_.data() + o, mv, ns,
                                    k, dt, fn, tol);
      // The layers whose factor needs the power, done again.
      ForEachFlagged(len, need, need, [&](int i) {
        const std::size_t p = o + U(i);
        const double x = cur[p];
        fac[p] = iso.Factor(x);
        fder[p] = 0.0;
        const LaterValues v = LaterOne(x, fac[p], omKom[p], theta[p], rho[p], b_R_[p], k, dt, fn, tol);
        b_cap_[p] = v.cap;
        b_ldd_[p] = v.ldd;
        nw[p] = v.nw;
        b_row_[p] = v.row;
        mv[i] = v.moving ? 1.0 : 0.0;
        anyNegative = anyNegative || v.negative;
      });
      ColumnsAny(numCol, n, mv, moving + s0);
      // (Where some diagonal is or was negative, the columns are looked at.)
      for (int s = s0; s < s0 + numCol; ++s)
        negative[s] = anyNegative && AnyNegative(n, b_ldd_.data() + U(s) * U(n)) ? 1 : 0;
      for (int s = s0; s < s0 + numCol; ++s) {
        ++itr[s];
        if (negative[s] != 0 && negCol == S) negCol = s;
      }
    };
    if (numMoving == S) {
      later(0, S);
    } else {
      for (int s = 0; s < S; ++s)
        if (moving[s] != 0) later(s, 1);
    }
    for (int s = 0; s < S; ++s)
      if (itr[s] == 2 && moving[s] == 0) std::copy(nw + U(s) * U(n), nw + U(s + 1) * U(n), cur + U(s) * U(n));

    // 3. Further iterations column by column, in the order of the segments.
    //    A fault of a column is reported once the columns before it are
    //    complete, as when the columns are solved one after the other.
    const auto close = [&](int s0, int numCol) {
      const std::size_t o = U(s0) * U(n);
      const int len = numCol * n;
      double* need1 = b_f1_.data();
      double* need2 = b_d1_.data();
      CloseFused(len, cur + o, fcon + o, fac + o, fder + o, need1, omKom + o, theta + o, rho + o,
                 b_ldd_.data() + o, b_cap_.data() + o, b_row_.data() + o, ns, fac_sto_new_, nm1);
      DeriveFactors(len, cur + o, fcon + o, fac + o, fder + o, need2, iso.BinCof.data(), MaxDerived);
      // The layers whose factor needs the power: where the first factor
      // needs it, the step and the second factor are done again; where only
      // the second, it is the power at the closed value.
      const double f0 = fac_sto_new_ * 0.0;
      ForEachFlagged(len, need1, need2, [&](int i) {
        const std::size_t p = o + U(i);
        if (need1[i] != 0.0) {
          const double x = nw[p];  // the accepted concentration before the step
          double f = iso.Factor(x);
          double d = 0.0;
          const double y = CloseOne(x, f, omKom[p], theta[p], rho[p], b_ldd_[p], b_cap_[p],
                                    b_row_[p], fac_sto_new_, fn, f0);
          double cc = x, nd;
          DeriveOne(y, cc, f, d, nd, ns);
          if (nd != 0.0) {
            f = iso.Factor(y);
            d = 0.0;
          }
          cur[p] = y;
          fcon[p] = cc;
          fac[p] = f;
          fder[p] = d;
        } else {
          fac[p] = iso.Factor(cur[p]);
          fder[p] = 0.0;
        }
      });
    };
    const auto completeBefore = [&](int s1) {
      for (int s = 0; s < s1; ++s) {
        close(s, 1);
        if (AnyNegative(n, cur + U(s) * U(n))) NegativeFault(cur + U(s) * U(n), n, s + 1);
      }
    };
    const auto positivity = [&](int s) {
      completeBefore(s);
      const double* ldd = b_ldd_.data() + U(s) * U(n);
      for (int i = 1; i <= n; ++i)
        if (ldd[i - 1] < 0.0) SedPositivityFault(2, i, ldd[i - 1]);
    };
    for (int s = 0; s < S; ++s) {
      if (s == negCol) positivity(s);
      while (moving[s] != 0 && itr[s] < MaxItr) {
        later(s, 1);
        if (s == negCol) positivity(s);
      }
      if (moving[s] != 0) {
        completeBefore(s);
        IterationFault();
      }
      if (itr[s] > 2) std::copy(nw + U(s) * U(n), nw + U(s + 1) * U(n), cur + U(s) * U(n));
    }

    // 4. The closing Newton step of every column (see SolvePair).
    close(0, S);
  }
  if (AnyNegative(m, cur))
    for (int s = 0; s < S; ++s) NegativeFault(cur + U(s) * U(n), n, s + 1);
  for (int s = 0; s < S; ++s) itr_total_ += itr[s];
  itr_ = itr[S - 1];

  // The rows of the last column, as a solve one column at a time leaves them.
  {
    const auto o = static_cast<std::ptrdiff_t>(U(S - 1) * U(n));
    SedimentCoefficients& t = *coef_;
    const auto put = [&](const std::vector<double>& from, std::span<double> to, int first) {
      std::copy(from.begin() + o + (first - 1), from.begin() + o + n, to.begin() + first);
    };
    put(b_ldd_, t.lddSed.Values(), 1);
    put(b_cap_, t.LddSedSto.Values(), 1);
    for (int i = 1; i <= n; ++i)
      t.LddSedTra.Values()[U(i)] = b_cap_[U(o) + U(i - 1)] * k * (1.0 - wt) * dt;
    put(b_rdd_, t.rddSed.Values(), 1);
    put(b_trb_, t.rbdSed.Values(), 1);
    put(b_tro_, t.rodSed.Values(), 2);
    put(b_rhs_, t.rhsSed.Values(), 1);
    put(b_R_, row_sum_, 1);
    put(b_cap_, cap_, 1);
    if (fr) put(b_row_, row_old_, 1);
  }
  return true;
}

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
  const std::size_t col = ColumnIndex(seg, cmp);
  FactorsAt(iso, col, conLiq.data(), 1, true);
  const double* fac = fac_val_.data() + col * U(n);
  for (int i = 1; i <= n; ++i) cof_fre_[U(i)] = sys.CntOm[U(i)] * iso.Kom * fac[i - 1];
}

void SedimentSolver::FactorsAt(const FreundlichIsotherm& iso, std::size_t col, const double* x,
                               int numCol, bool likelySame) {
  const int n = num_lay_;
  if (numCol > 1) {
    for (int s = 0; s < numCol; ++s) {
      const ColumnIsotherm& kept = column_iso_[col + U(s)];
      if (!(kept.ExpFre == iso.ExpFre && kept.ConLiqRef == iso.ConLiqRef)) {
        for (int t = 0; t < numCol; ++t) FactorsAt(iso, col + U(t), x + U(t) * U(n), 1, likelySame);
        return;
      }
    }
  } else {
    ColumnIsotherm& kept = column_iso_[col];
    const bool sameIso = kept.ExpFre == iso.ExpFre && kept.ConLiqRef == iso.ConLiqRef;
    kept = {iso.ExpFre, iso.ConLiqRef};
    if (!sameIso) {
      double* con = fac_con_.data() + col * U(n);
      double* fac = fac_val_.data() + col * U(n);
      double* der = fac_der_.data() + col * U(n);
      for (int i = 0; i < n; ++i) {
        fac[i] = iso.Factor(x[i]);
        der[i] = 0.0;
        con[i] = x[i];
      }
      return;
    }
  }
  const int m = numCol * n;
  double* con = fac_con_.data() + col * U(n);
  double* fac = fac_val_.data() + col * U(n);
  double* der = fac_der_.data() + col * U(n);
  if (likelySame && SameConcentrations(m, x, con)) return;  // every factor is that of x already
  if (DeriveFactors(m, x, con, fac, der, fac_need_.data(), iso.BinCof.data(), MaxDerived)) {
    // The few layers that need the power.
    const double* need = fac_need_.data();
    ForEachFlagged(m, need, need, [&](int i) {
      fac[i] = iso.Factor(x[i]);
      der[i] = 0.0;
    });
  }
}

void SedimentSolver::CofFreSed(const FreundlichIsotherm& iso, int seg, int cmp,
                               std::span<const double> cntOm, std::span<const double> conLiq,
                               std::span<double> cof) const {
  const std::size_t n = conLiq.size();
  const bool kept = !iso.Linear && prepared_ && n == U(num_lay_) && seg >= 1 && cmp >= 1 &&
                    seg <= dims_->NumSeg && ColumnIndex(seg, cmp) < column_iso_.size() &&
                    column_iso_[ColumnIndex(seg, cmp)].ExpFre == iso.ExpFre &&
                    column_iso_[ColumnIndex(seg, cmp)].ConLiqRef == iso.ConLiqRef;
  if (!kept) {
    CalcCofFreCol(iso, cntOm, conLiq, cof);
    return;
  }
  const std::size_t col = ColumnIndex(seg, cmp);
  const double* con = fac_con_.data() + col * n;
  const double* fac = fac_val_.data() + col * n;
  const double kom = iso.Kom;
  if (SameConcentrations(static_cast<int>(n), conLiq.data(), con)) {
    for (std::size_t i = 0; i < n; ++i) cof[i] = cntOm[i] * kom * fac[i];
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double x = conLiq[i];
    cof[i] = cntOm[i] * kom * (con[i] == x ? fac[i] : iso.Factor(x));
  }
}

const double* SedimentSolver::KeptFactors(const FreundlichIsotherm& iso, int cmp,
                                          std::span<const double> conLiq) const {
  const int n = num_lay_;
  const int S = dims_->NumSeg;
  if (iso.Linear || !prepared_ || n < 1 || S < 1 || cmp < 1 || cmp > dims_->NumCompounds ||
      conLiq.size() != U(S) * U(n))
    return nullptr;
  const std::size_t col0 = ColumnIndex(1, cmp);
  if ((col0 + U(S)) * U(n) > fac_con_.size()) return nullptr;
  for (int s = 0; s < S; ++s) {
    const ColumnIsotherm& kept = column_iso_[col0 + U(s)];
    if (!(kept.ExpFre == iso.ExpFre && kept.ConLiqRef == iso.ConLiqRef)) return nullptr;
  }
  if (!SameConcentrations(S * n, conLiq.data(), fac_con_.data() + col0 * U(n))) return nullptr;
  return fac_val_.data() + col0 * U(n);
}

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
