// The fused compound solve of the sediment step: the first two iterations
// and the closing step of all columns of a compound at once, as one array
// of layers, in the vector loops of the layer kernels; the few columns that
// need more iterations go on alone. SolveConSed (sediment_solver.cpp)
// chooses this path.
#include "fate/substance/sediment_solver.h"

#include <algorithm>
#include <cmath>

#include "fate/substance/concentration_state.h"
#include "fate/watersystem/sediment_coefficients.h"
#include "fate/substance/sediment_layer_kernels.h"
#include "fate/substance/sediment_solver_faults.h"

namespace fate {

using namespace sediment_layers;

// The columns of a compound are independent within a step, and nearly all
// of them settle in two iterations: the first two iterations run over all
// columns of the compound at once, as one array of layers, and only the few
// columns that need more iterate on their own. Every layer goes through the
// arithmetic of SolvePair, in the same order for every column, so the
// results are the same bit for bit; so are the faults and the order in which
// they are found. For a compound that FusedPathFits. False (nothing changed)
// when its first iteration fails a positivity condition or (linear sorption)
// gives a value that is not a number: SolvePair then solves its columns one
// by one.
bool SedimentSolver::SolveCompound(const SedimentSystem& sys, const SedimentCompound& c, int cmp) {
  return sys.NumSeg == 1 ? SolveColumns<true>(sys, c, cmp) : SolveColumns<false>(sys, c, cmp);
}

// The body of SolveCompound. With One (a compound of one column, as a pond
// has) the number of columns is 1 at compile time: the loops over the columns
// fold into the one column's code and its flags and iterations are local
// values; the arithmetic of every layer and the order of the faults are
// those of any number of columns.
template <bool One>
bool SedimentSolver::SolveColumns(const SedimentSystem& sys, const SedimentCompound& c, int cmp) {
  const int n = sys.NumLay;
  const int S = One ? 1 : sys.NumSeg;
  const FreundlichIsotherm& iso = c.IsoSed;
  const bool fr = !iso.Linear;
  const std::size_t col0 = ColumnIndex(1, cmp);
  const int m = S * n;
  const std::size_t M = U(m);
  if (b_theta_.size() != M) {
    for (auto* v : {&b_theta_, &b_rho_, &b_omkom_, &b_trd_, &b_tro_, &b_trb_, &b_rdd_, &b_rhs_,
                    &b_R_, &b_cap_, &b_tra_, &b_ldd_, &b_row_, &b_f1_, &b_d1_})
      v->assign(M, 0.0);
    b_moving_.assign(U(S), 0);
    b_negative_.assign(U(S), 0);
    b_itr_.assign(U(S), 0);
    b_serial_ = 0;
  }
  // One column forms its rows, capacities and entries where the column
  // solve leaves them (the coefficient containers, element 1 on); more
  // columns form them in the arrays over all columns, from which the last
  // column's are copied there at the end.
  SedimentCoefficients& t = *coef_;
  const bool inPlace = S == 1;
  double* const lddAll = inPlace ? t.lddSed.Values().data() + 1 : b_ldd_.data();
  double* const capAll = inPlace ? t.LddSedSto.Values().data() + 1 : b_cap_.data();
  double* const rddAll = inPlace ? t.rddSed.Values().data() + 1 : b_rdd_.data();
  double* const rhsAll = inPlace ? t.rhsSed.Values().data() + 1 : b_rhs_.data();
  const double dt = sys.DelTimDrqCalc;
  const double k = c.CofRatTraSed;
  const double wdt = wt * dt;
  const double nm1 = iso.ExpFre - 1.0;
  const double tol = 0.01 * TolItr;
  fac_sto_new_ = 1.0 + c.CofRatTraSed * (1.0 - wt) * sys.DelTimDrqCalc;
  // The per-layer values for every column, repeated where they changed
  // (the first column holds the values of the latest solve; the solver's own
  // values change only with a new formation); a single column reads them
  // where they are.
  const bool formed = S > 1 && b_serial_ != prep_serial_;
  if (S > 1) b_serial_ = prep_serial_;
  const auto repeat = [&](const double* src, std::vector<double>& dst, bool own) -> const double* {
    if (S == 1) return src;
    if (own ? formed : !SameConcentrations(n, src, dst.data()))
      for (int s = 0; s < S; ++s) std::copy(src, src + n, dst.begin() + static_cast<std::ptrdiff_t>(U(s) * U(n)));
    return dst.data();
  };
  const double* theta = repeat(sys.ThetaSat.data() + 1, b_theta_, false);
  const double* rho = repeat(sys.Rho.data() + 1, b_rho_, false);
  const double* omKom = repeat(om_kom_.data(), b_omkom_, true);
  const double* trd = repeat(tra_rdd_.data() + 1, b_trd_, true);
  const double* tro = repeat(tra_rod_.data() + 1, b_tro_, true);
  const double* trb = repeat(tra_rbd_.data() + 1, b_trb_, true);
  double* cur = con_->ConLiqSed_.Layers(1, cmp).data();
  double* old = con_->ConLiqSedOld_.Layers(1, cmp).data();
  double* nw = con_->ConLiqSedNew_.Layers(1, cmp).data();
  double* fac = fac_val_.data() + col0 * U(n);
  double* fcon = fac_con_.data() + col0 * U(n);
  double* fder = fac_der_.data() + col0 * U(n);
  double* need = fac_need_.data();
  unsigned char oneMoving[1] = {0}, oneNegative[1] = {0};
  int oneItr[1] = {0};
  unsigned char* moving = One ? oneMoving : b_moving_.data();
  unsigned char* negative = One ? oneNegative : b_negative_.data();
  int* itr = One ? oneItr : b_itr_.data();

  // 1. The first iteration of every column: the rows of the old level at the
  //    start of the step, their sums, the update and the Newton step.
  bool bad;
  if (fr) {
    // The kept factors are those of the compound's isotherm (FusedPathFits)
    // and, unless something changed the concentrations since the latest
    // solve, already those of the start of the step; else they are brought
    // there and the rows formed again. (The rows' loop keeps the start of
    // the step as the old level.)
    const auto rows = [&] {
      return FirstRowsAt(m, cur, old, fcon, theta, rho, omKom, fac, trd, tro, trb, capAll,
                         rddAll, lddAll, k, wdt, dt);
    };
    FirstRowFlags flags = rows();
    if (flags.stale) {
      FactorsAt(iso, col0, cur, S);
      flags = rows();
    }
    bad = flags.bad;
  } else {
    std::copy(cur, cur + m, old);
    for (std::size_t p = 0; p < M; ++p) capAll[p] = theta[p] + rho[p] * omKom[p];
    bad = FirstRows(m, capAll, trd, tro, trb, rddAll,
                    b_tra_.data(), lddAll, k, wdt, dt);
  }
  if (bad) return false;
  const double* rat = c.RatForSed.empty() ? nullptr : c.RatForSed.data();
  const bool erosion = HasErosionEntry(sys, c);
  const int ersLay = sys.ThiLayErs;
  if (!erosion && rat != nullptr) {
    // (Below the top layers, as in the loop that follows.)
    EntryRows(m, 0.0, rat, dt, rhsAll);
  }
  for (int s = 0; s < S; ++s) {
    const int seg = s + 1;
    const std::size_t o = U(s) * U(n);
    const double ers = erosion ? ErosionEntry(sys, c, seg) : 0.0;
    double* rhs = rhsAll + o - 1;  // element i is layer i
    if (!erosion && rat != nullptr) {
      // (Done above for every column.)
    } else if (rat != nullptr) {
      const double* r = rat + o;
      // Layers 2 .. top receive eroded mass, the ones below none.
      const int top = std::clamp(ersLay, 1, n);
      EntryRows(top - 1, ers, r + 1, dt, rhs + 2);
      EntryRows(n - top, 0.0, r + top, dt, rhs + top + 1);
    } else if (erosion || s == 0) {
      for (int i = 2; i <= n; ++i) rhs[i] = (i <= ersLay ? ers : 0.0) + 0.0;
    } else {
      std::copy(rhsAll + 1, rhsAll + n, rhsAll + o + 1);
    }
    const double ers1 = 1 <= ersLay ? ers : 0.0;
    const double for1 = rat != nullptr ? rat[o] * dt : 0.0;
    const double cwPrv = con_->ConLiqWatLayPrv(seg, cmp);
    const double cw = con_->ConLiqWatLay(seg, cmp);
    rhs[1] = cwPrv * wt * (rhs_spg_top_ + rhs_dif_top_) +
             cw * (1.0 - wt) * (rhs_spg_top_ + rhs_dif_top_) + ers1 + for1;
  }
  {
    const double* rdd = rddAll;
    const double* rod = tro;
    const double* rbd = trb;
    const double* rhs = rhsAll;
    double* R = b_R_.data();
    RowSums(m, old, rod, rdd, rbd, rhs, R);
    for (int s = 0; s < S; ++s) {
      const std::size_t t = U(s) * U(n);
      const std::size_t d = t + U(n) - 1;
      R[t] = rdd[t] * old[t] + rbd[t] * old[t + 1] + rhs[t];
      R[d] = rod[d] * old[d - 1] + rdd[d] * old[d] + rhs[d];
    }
  }
  NewtonColumns(S, n, fr, cur, lddAll, capAll, theta, b_R_.data(), nw, b_row_.data(),
                b_f1_.data(), moving, fac_sto_new_, nm1, tol);

  bool maybeNegative = true;  // some accepted value may be below 0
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
    }
    int negCol = S;  // the first column whose diagonal turned negative
    const double fn = fac_sto_new_ * nm1;
    const double* bin = iso.BinCof.data();
    const double maxDer = static_cast<double>(MaxDerived);
    const NearSeries ns{bin[0], bin[1], bin[2], bin[3], bin[4], maxDer};
    // The layers from o on (len of them) whose factor a derivation marked in
    // need of the isotherm's power take it at their concentration x, before
    // anything reads them.
    const auto powersAt = [&](const double* x, std::size_t o, int len, const double* needs)
        __attribute__((always_inline)) {
      ForEachFlagged(len, needs, nullptr, [&](int i) __attribute__((always_inline)) {
        const std::size_t p = o + U(i);
        fac[p] = iso.Factor(x[p]);
        fder[p] = 0.0;
      });
    };
    // (later and close are inlined: called through the closure, every value
    // they use would be fetched from memory, in every step.)
    const auto later = [&](int s0, int numCol) __attribute__((always_inline)) {
      const std::size_t o = U(s0) * U(n);
      const int len = numCol * n;
      double* mv = b_f1_.data();
      // The update is the new iterate: its factors follow it, and the rows
      // and the next update follow from them (the iterate goes to cur).
      if (DeriveFactors(len, nw + o, fcon + o, fac + o, fder + o, need, bin, maxDer))
        powersAt(nw, o, len, need);
      const LaterFlags flags = LaterRows(len, nw + o, cur + o, fac + o, omKom + o, theta + o,
                                         rho + o, b_R_.data() + o, capAll + o, lddAll + o,
                                         b_row_.data() + o, mv, k, dt, fn, tol);
      // (Where no layer moves, the columns need not be looked at.)
      if (!flags.moving)
        std::fill(moving + s0, moving + s0 + numCol, 0);
      else
        ColumnsAny(numCol, n, mv, moving + s0);
      // (Where some diagonal is negative, the columns are looked at.)
      for (int s = s0; s < s0 + numCol; ++s)
        negative[s] = flags.negative && AnyNegative(n, lddAll + U(s) * U(n)) ? 1 : 0;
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

    // 3. Further iterations column by column, in the order of the segments.
    //    A fault of a column is reported once the columns before it are
    //    complete, as when the columns are solved one after the other.
    // The closing step: the factors follow the accepted concentrations (the
    // last update of every column, in nw), the Newton step moves them into
    // cur, and the factors follow the closed values. Whether some closed
    // value is below 0.
    const auto close = [&](int s0, int numCol) __attribute__((always_inline)) {
      const std::size_t o = U(s0) * U(n);
      const int len = numCol * n;
      double* needs = b_d1_.data();
      if (DeriveFactors(len, nw + o, fcon + o, fac + o, fder + o, needs, bin, maxDer))
        powersAt(nw, o, len, needs);
      const CloseFlags flags = CloseDerive(len, nw + o, cur + o, fcon + o, fac + o, fder + o,
                                           needs, omKom + o, theta + o, rho + o, lddAll + o,
                                           capAll + o, b_row_.data() + o, fac_sto_new_, nm1, ns);
      if (flags.need) powersAt(cur, o, len, needs);
      return flags.negative;
    };
    // (One column has no columns before it.)
    const auto completeBefore = [&](int s1) {
      if (One) return;
      for (int s = 0; s < s1; ++s) {
        if (close(s, 1)) NegativeFault(cur + U(s) * U(n), n, s + 1);
      }
    };
    const auto positivity = [&](int s) {
      completeBefore(s);
      const double* ldd = lddAll + U(s) * U(n);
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
    }

    // 4. The closing Newton step of every column (see SolvePair).
    maybeNegative = close(0, S);
  }
  if (maybeNegative && AnyNegative(m, cur))
    for (int s = 0; s < S; ++s) NegativeFault(cur + U(s) * U(n), n, s + 1);
  for (int s = 0; s < S; ++s) itr_total_ += itr[s];
  itr_ = itr[S - 1];

  // The rows of the last column, as a solve one column at a time leaves them.
  // (Its sums, capacities and Newton rows stay here: the column solve forms
  // its own before it reads them.)
  {
    const auto o = static_cast<std::ptrdiff_t>(U(S - 1) * U(n));
    const auto put = [&](const double* from, std::span<double> to, int first) {
      std::copy(from + o + (first - 1), from + o + n, to.begin() + first);
    };
    if (!inPlace) {
      put(b_ldd_.data(), t.lddSed.Values(), 1);
      put(b_cap_.data(), t.LddSedSto.Values(), 1);
      put(b_rdd_.data(), t.rddSed.Values(), 1);
      put(b_rhs_.data(), t.rhsSed.Values(), 1);
    }
    TransformationTerms(n, capAll + o, k, dt, t.LddSedTra.Values().data() + 1);
    put(trb, t.rbdSed.Values(), 1);
    put(tro, t.rodSed.Values(), 2);
  }
  return true;
}

}  // namespace fate
