// The loops of the sediment solver's layer kernels, described in
// sediment_layer_kernels.h, in versions for the wider vector units
// (VECTOR_KERNEL). Built with -fno-trapping-math (CMakeLists.txt): the loops
// compute every candidate value of a layer and select among them, which
// the compiler vectorises once it need not keep the floating-point
// exceptions of the values not selected. The values do not change.
#include "fate/substance/sediment_layer_kernels.h"

#include <cstddef>

#include "fate/substance/vector_kernel.h"

namespace fate::sediment_layers {

// Brings every layer's kept factor to x[i] through DeriveOne. Afterwards con holds x, and layers
// flagged in need keep a series value in fac that the caller must replace with the isotherm's
// power, as FactorsAt does.
VECTOR_KERNEL bool DeriveFactors(int n, const double* __restrict x, double* __restrict con,
                                 double* __restrict fac, double* __restrict der,
                                 double* __restrict need, const double* __restrict bin,
                                 double maxDer) {
  // bin must hold at least five series coefficients; packing them with the chain bound lets each
  // layer read scalars rather than the array.
  const NearSeries ns{bin[0], bin[1], bin[2], bin[3], bin[4], maxDer};
  long long any = 0;
  for (int i = 0; i < n; ++i) {
    double nd;
    DeriveOne(x[i], con[i], fac[i], der[i], nd, ns);
    need[i] = nd;
    // Flags are ORed into an integer instead of breaking out early, so the loop has no exit branch
    // and every layer is visited.
    any |= static_cast<long long>(nd != 0.0);
  }
  return any != 0;
}
VECTOR_KERNEL bool SameConcentrations(int n, const double* __restrict x,
                                      const double* __restrict con) {
  long long differ = 0;
  // Written as !(==) so that a NaN on either side counts as a difference; with n of 0 nothing
  // differs and the result is true.
  for (int i = 0; i < n; ++i) differ |= static_cast<long long>(!(con[i] == x[i]));
  return differ == 0;
}

VECTOR_KERNEL void Capacities(int n, const double* __restrict theta, const double* __restrict rho,
                              const double* __restrict omKom, const double* __restrict fac,
                              double* __restrict cap) {
  // omKom x fac is grouped first, as in LaterOne and FirstRowsAt, so a capacity formed here has
  // the same bits as one formed there.
  for (int i = 0; i < n; ++i) cap[i] = theta[i] + rho[i] * (omKom[i] * fac[i]);
}

VECTOR_KERNEL bool NewtonLayers(int n, bool freundlich, const double* __restrict x,
                                const double* __restrict ldd, const double* __restrict cap,
                                const double* __restrict theta, const double* __restrict R,
                                double* __restrict nw, double* __restrict rowOld, double facSto,
                                double nm1, double tol) {
  long long moving = 0;
  if (freundlich) {
    // Formed once here, as LaterLayers also forms it, so both paths feed NewtonOne the same value.
    const double fn = facSto * nm1;
    for (int i = 0; i < n; ++i) {
      const LayerUpdate u = NewtonOne(x[i], ldd[i], R[i], cap[i] - theta[i], fn, tol);
      rowOld[i] = u.row;
      nw[i] = u.nw;
      moving |= static_cast<long long>(u.moving);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      // Without sorption the row is linear, so the fixed-point value is the result; the
      // reciprocal-times-R form matches NewtonOne so the bits agree. rowOld is left unwritten on
      // this branch.
      const double p = (1.0 / ldd[i]) * R[i];
      nw[i] = p;
      // A layer settles when |p - x| <= |tol x p|: with tol 1e-6, p 2 and x 2.000001 the gap of
      // 1e-6 is within 2e-6; a NaN never settles.
      moving |= static_cast<long long>(!(std::fabs(p - x[i]) <= std::fabs(tol * p)));
    }
  }
  return moving != 0;
}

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
    // The storage part of the diagonal is the capacity itself, kept apart from the transformation
    // term in lddTra.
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

VECTOR_KERNEL void CloseLayers(int n, double* __restrict x, const double* __restrict fac,
                               const double* __restrict omKom, const double* __restrict theta,
                               const double* __restrict rho, const double* __restrict ldd,
                               const double* __restrict cap, const double* __restrict rowOld,
                               double facSto, double nm1) {
  const double fn = facSto * nm1;
  // Layers at or below ConLiqLimValue take f0 instead of fn in CloseOne, leaving only lddX in the
  // slope.
  const double f0 = facSto * 0.0;
  // Each x[i] is replaced in place; where CloseOne's slope is not positive it stays as it was.
  for (int i = 0; i < n; ++i)
    x[i] = CloseOne(x[i], fac[i], omKom[i], theta[i], rho[i], ldd[i], cap[i], rowOld[i], facSto,
                    fn, f0);
}

VECTOR_KERNEL CloseFlags CloseDerive(int m, const double* __restrict x,
                                     double* __restrict closed, double* __restrict con,
                                     double* __restrict fac, double* __restrict der,
                                     double* __restrict need, const double* __restrict omKom,
                                     const double* __restrict theta,
                                     const double* __restrict rho, const double* __restrict ldd,
                                     const double* __restrict cap,
                                     const double* __restrict rowOld, double facSto, double nm1,
                                     const NearSeries& series) {
  const NearSeries ns = series;
  const double fn = facSto * nm1;
  const double f0 = facSto * 0.0;
  long long any = 0, neg = 0;
  for (int p = 0; p < m; ++p) {
    // CloseOne reads fac[p] at the accepted x before DeriveOne overwrites it with the factor at
    // the closed value y, so the two calls must stay in this order.
    const double y = CloseOne(x[p], fac[p], omKom[p], theta[p], rho[p], ldd[p], cap[p],
                              rowOld[p], facSto, fn, f0);
    // Results go to closed rather than x, so the accepted concentrations survive the pass.
    closed[p] = y;
    // A negative closed value is only reported; it is still stored and the factor still follows
    // it.
    neg |= static_cast<long long>(y < 0.0);
    double nd;
    DeriveOne(y, con[p], fac[p], der[p], nd, ns);
    need[p] = nd;
    any |= static_cast<long long>(nd != 0.0);
  }
  return {any != 0, neg != 0};
}
VECTOR_KERNEL bool FirstRows(int m, const double* __restrict cap, const double* __restrict trd,
                             const double* __restrict tro, const double* __restrict trb,
                             double* __restrict rdd, double* __restrict lddTra,
                             double* __restrict ldd, double k, double wdt, double dt) {
  long long bad = 0;
  for (int p = 0; p < m; ++p) {
    // rdd = trd + sto - sto x k x wdt and ldd = sto + the transformation term; bad collects the
    // four sign tests on ldd, trb, rdd and tro.
    const FirstRowValues v = FirstRowOne(cap[p], trd[p], tro[p], trb[p], k, wdt, dt);
    rdd[p] = v.rdd;
    lddTra[p] = v.tra;
    ldd[p] = v.ldd;
    bad |= static_cast<long long>(v.bad);
  }
  return bad != 0;
}

VECTOR_KERNEL void EntryRows(int m, double add, const double* __restrict rat, double dt,
                             double* __restrict rhs) {
  // Example: add 0, rat 2e-6 and dt 3600 give rhs 7.2e-3; add is the same for all m layers.
  for (int p = 0; p < m; ++p) rhs[p] = add + rat[p] * dt;
}

VECTOR_KERNEL void TransformationTerms(int n, const double* __restrict cap, double k, double dt,
                                       double* __restrict lddTra) {
  // The same expression, in the same order, as the tra of FirstRowOne and LaterOne, so these terms
  // match theirs bit for bit.
  for (int i = 0; i < n; ++i) lddTra[i] = cap[i] * k * (1.0 - wt) * dt;
}

VECTOR_KERNEL void RowSums(int m, const double* __restrict o, const double* __restrict rod,
                           const double* __restrict rdd, const double* __restrict rbd,
                           const double* __restrict rhs, double* __restrict R) {
  // p = 0 and m - 1 are left out because they would read o outside the array. Where columns join,
  // the sums formed here use a neighbouring column's layer, so the caller must write the top and
  // deepest layer of every column. With m below 3 nothing is written.
  for (int p = 1; p < m - 1; ++p) R[p] = rod[p] * o[p - 1] + rdd[p] * o[p] + rbd[p] * o[p + 1] + rhs[p];
}

VECTOR_KERNEL LaterFlags LaterRows(int m, double* __restrict nw, double* __restrict cur,
                                  const double* __restrict fac, const double* __restrict omKom,
                                  const double* __restrict theta, const double* __restrict rho,
                                  const double* __restrict R, double* __restrict cap,
                                  double* __restrict ldd, double* __restrict row,
                                  double* __restrict mv, double k, double dt, double fn,
                                  double tol) {
  long long ng = 0, moving = 0;
  for (int p = 0; p < m; ++p) {
    // nw holds the iterate on entry and the update on return; cur keeps the iterate.
    const double x = nw[p];
    cur[p] = x;
    const LaterValues v = LaterOne(x, fac[p], omKom[p], theta[p], rho[p], R[p], k, dt, fn, tol);
    cap[p] = v.cap;
    ldd[p] = v.ldd;
    nw[p] = v.nw;
    row[p] = v.row;
    // Per-layer flags of 1.0 or 0.0 suit ForEachFlagged and ColumnsAny; unlike LaterLayers, lddSto
    // and lddTra are not written.
    mv[p] = v.moving ? 1.0 : 0.0;
    ng |= static_cast<long long>(v.negative);
    moving |= static_cast<long long>(v.moving);
  }
  return {ng != 0, moving != 0};
}

VECTOR_KERNEL FirstRowFlags FirstRowsAt(int m, const double* __restrict x,
                                        double* __restrict old, const double* __restrict con,
                                        const double* __restrict theta,
                                        const double* __restrict rho,
                                        const double* __restrict omKom,
                                        const double* __restrict fac,
                                        const double* __restrict trd,
                                        const double* __restrict tro,
                                        const double* __restrict trb, double* __restrict cap,
                                        double* __restrict rdd, double* __restrict ldd, double k,
                                        double wdt, double dt) {
  long long bad = 0, stale = 0;
  for (int p = 0; p < m; ++p) {
    old[p] = x[p];
    // Same grouping as Capacities, so cap matches what that kernel would give; the transformation
    // term is folded into ldd and not stored separately.
    const double sto = theta[p] + rho[p] * (omKom[p] * fac[p]);
    const FirstRowValues v = FirstRowOne(sto, trd[p], tro[p], trb[p], k, wdt, dt);
    cap[p] = sto;
    rdd[p] = v.rdd;
    ldd[p] = v.ldd;
    bad |= static_cast<long long>(v.bad);
    // stale marks layers whose factors were kept at another concentration (or where either is
    // NaN), so the rows built from them are not those of x.
    stale |= static_cast<long long>(!(con[p] == x[p]));
  }
  return {bad != 0, stale != 0};
}

// Same updates as NewtonLayers, but with a flag per layer instead of one OR, so ColumnsAny can
// tell which columns are still moving; returns nothing.
VECTOR_KERNEL void NewtonFlags(int m, bool freundlich, const double* __restrict x,
                               const double* __restrict ldd, const double* __restrict cap,
                               const double* __restrict theta, const double* __restrict R,
                               double* __restrict nw, double* __restrict rowOld,
                               double* __restrict mv, double facSto, double nm1,
                               double tol) {
  if (freundlich) {
    const double fn = facSto * nm1;
    for (int i = 0; i < m; ++i) {
      const LayerUpdate u = NewtonOne(x[i], ldd[i], R[i], cap[i] - theta[i], fn, tol);
      rowOld[i] = u.row;
      nw[i] = u.nw;
      mv[i] = u.moving ? 1.0 : 0.0;
    }
  } else {
    for (int i = 0; i < m; ++i) {
      const double p = (1.0 / ldd[i]) * R[i];
      nw[i] = p;
      mv[i] = !(std::fabs(p - x[i]) <= std::fabs(tol * p)) ? 1.0 : 0.0;
    }
  }
}

VECTOR_KERNEL bool AnyNegativeOf4(int n, const double* __restrict a, const double* __restrict b,
                                  const double* __restrict c, const double* __restrict d) {
  long long neg = 0;
  for (int i = 0; i < n; ++i)
    neg |= static_cast<long long>((a[i] < 0.0) | (b[i] < 0.0) | (c[i] < 0.0) | (d[i] < 0.0));
  return neg != 0;
}

VECTOR_KERNEL bool AnyNegative(int n, const double* __restrict x) {
  long long neg = 0;
  // -0.0 < 0.0 is false, so a negative zero does not count; neither does NaN.
  for (int i = 0; i < n; ++i) neg |= static_cast<long long>(x[i] < 0.0);
  return neg != 0;
}

}  // namespace fate::sediment_layers
