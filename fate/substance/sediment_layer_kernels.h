// The layer kernels of the sediment solver, shared by the column solve
// (sediment_column_solve.cpp) and the fused compound solve
// (sediment_compound_solve.cpp): the arithmetic of one layer, written once,
// inline, and the hot loops over the layers of a column or of all columns of
// a compound, which run without a branch per layer so that the compiler turns
// them into vector code, in versions for the wider vector units of the
// processor (VECTOR_KERNEL, defined in sediment_layer_kernels.cpp). Every
// path does the same operations on every layer, so all give the same bits.
// Internal to the solver.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fate/substance/sorption.h"
#include "fate/watersystem/sediment_coefficients.h"

namespace fate::sediment_layers {

inline std::size_t U(int i) { return static_cast<std::size_t>(i); }

constexpr double wt = FacWgtTimSed;

#if defined(__SSE2__)
// Whether some bit of the eight flags from x on is set.
[[gnu::always_inline]] inline bool AnyBits8(const double* x) {
  const __m128i v = _mm_or_si128(
      _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 2))),
      _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 4)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 6))));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF;
}
#endif

// Calls f(i) for every i < m, in increasing order, where a or b (null: a
// alone) is not 0 (flags of 0 and 1 or 2, few of them set). Blocks of eight
// whose flags are all +0 are passed over at once; within the others every
// flag is tested.
template <class F>
[[gnu::always_inline]] inline void ForEachFlagged(int m, const double* a, const double* b, F&& f) {
  int i = 0;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd();
  // The flags from x on (two) that are not 0, as bits.
  const auto bitsOf = [&](const double* x) {
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(x), zero)));
  };
  for (; i + 8 <= m; i += 8) {
    if (!AnyBits8(a + i) && (b == nullptr || !AnyBits8(b + i))) continue;
    unsigned bits = bitsOf(a + i) | bitsOf(a + i + 2) << 2 | bitsOf(a + i + 4) << 4 |
                    bitsOf(a + i + 6) << 6;
    if (b != nullptr)
      bits |= bitsOf(b + i) | bitsOf(b + i + 2) << 2 | bitsOf(b + i + 4) << 4 |
              bitsOf(b + i + 6) << 6;
    while (bits != 0) {
      f(i + __builtin_ctz(bits));
      bits &= bits - 1;
    }
  }
#endif
  for (; i < m; ++i)
    if (a[i] != 0.0 || (b != nullptr && b[i] != 0.0)) f(i);
}

// Whether some of the n flags (+0 or 1) of a column is not 0, that is
// whether some bit of them is set. Blocks of eight are looked at in turn
// up to the first with a flag: a column that has not settled mostly has
// one in its top layers.
inline bool AnyFlagBits(int n, const double* flag) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8)
    if (AnyBits8(flag + i)) return true;
#endif
  std::uint64_t bits = 0;
  for (; i < n; ++i) {
    std::uint64_t b;
    std::memcpy(&b, flag + i, sizeof b);
    bits |= b;
  }
  return bits != 0;
}

// For numCol columns of n layers: 1 where some layer's flag (+0 or 1) is not 0.
inline void ColumnsAny(int numCol, int n, const double* flag, unsigned char* out) {
  for (int s = 0; s < numCol; ++s) out[s] = AnyFlagBits(n, flag + U(s) * U(n)) ? 1 : 0;
}

// --- The arithmetic of one layer, shared by the loops of the column solve
// and of the compound solve: the same operations, so the same bits.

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

// The near series of FreundlichIsotherm::FactorNear and the bound of a
// derived chain.
struct NearSeries {
  double b0, b1, b2, b3, b4, maxDer;
};

// The kept factor (con, fac, der) of one layer brought to c as
// DeriveFactors does; need is set (1) where the isotherm's power is needed,
// which then replaces fac.
[[gnu::always_inline]] inline void DeriveOne(double c, double& con, double& fac, double& der,
                                             double& need, const NearSeries& ns) {
  constexpr double lim = ConLiqLimValue;
  constexpr double rel = FreundlichIsotherm::NearRel;
  const double c0 = con, f0 = fac, d0 = der;
  const bool same = c0 == c;
  const bool near = (d0 < ns.maxDer) & (c0 > lim) & (c > lim) & (std::fabs(c - c0) <= rel * c0);
  // Where c is c0, e is 0 and the series gives f0 itself, so every layer
  // takes the series and no layer's store depends on a test (a store that
  // does makes the compiler branch on the layers' tests); a kept
  // concentration of 0 divides by 1 instead (0 / 0 is no number).
  const double e = (c - c0) / (c0 == 0.0 ? 1.0 : c0);
  fac = f0 * (1.0 + e * (ns.b0 + e * (ns.b1 + e * (ns.b2 + e * (ns.b3 + e * ns.b4)))));
  // (d0 + 0.0 is d0, a count of 0 or more.)
  der = same ? d0 + 0.0 : (near ? d0 + 1.0 : 0.0);
  need = (same | near) ? 0.0 : 1.0;
  con = c;
}

// The closing Newton step of one layer at the accepted concentration x with
// the factor fac at x (CloseLayers).
[[gnu::always_inline]] inline double CloseOne(double x, double fac, double omKom, double theta,
                                              double rho, double ldd, double cap, double row,
                                              double facSto, double fn, double f0) {
  const double sor = rho * (omKom * fac);
  const double lddX = ldd + facSto * (theta + sor - cap);
  const double slope = lddX + (x > ConLiqLimValue ? fn : f0) * sor;
  const double closed = x - (lddX * x - row) / slope;
  return slope > 0.0 ? closed : x;
}

// --- The loops over n layers of a column, or over m layers of a compound's
// columns laid one after the other (sediment_layer_kernels.cpp).

// The kept Freundlich factors of n layers brought from the concentrations con
// to x: unchanged where x is the same, derived by the near series where x is
// near (FreundlichIsotherm::IsNear, FactorNear) and fewer than maxDer factors
// in a row were derived, else marked in need (1) for the isotherm's power,
// which the caller fills in. True when some layer needs the power.
bool DeriveFactors(int n, const double* x, double* con, double* fac, double* der, double* need,
                   const double* bin, double maxDer);

// True when con holds exactly x in all n layers.
bool SameConcentrations(int n, const double* x, const double* con);

// The sorption capacity theta + rho x K of n layers, K = omKom x fac.
void Capacities(int n, const double* theta, const double* rho, const double* omKom,
                const double* fac, double* cap);

// The update of n layers from their rows ldd x c = R at the iterate x: the
// fixed-point value p = R / ldd, and under Freundlich sorption (nm1 = n - 1)
// the Newton step (SedimentSolver::NewtonUpdate), with rowOld = ldd x p.
// True when some layer has not settled within the tolerance.
bool NewtonLayers(int n, bool freundlich, const double* x, const double* ldd, const double* cap,
                  const double* theta, const double* R, double* nw, double* rowOld, double facSto,
                  double nm1, double tol);

// A later iteration of n layers (Freundlich sorption): the storage at the
// iterate x from the factors fac, the new level's diagonal, and the update
// as NewtonLayers. Sets *negative when some diagonal is negative.
bool LaterLayers(int n, const double* x, const double* fac, const double* omKom,
                 const double* theta, const double* rho, const double* R, double* cap,
                 double* lddSto, double* lddTra, double* ldd, double* nw, double* rowOld, double k,
                 double dt, double facSto, double nm1, double tol, bool* negative);

// The closing Newton step of n layers at the accepted concentration x (in
// place) with the factors fac at x (see SedimentSolver::SolvePair).
void CloseLayers(int n, double* x, const double* fac, const double* omKom, const double* theta,
                 const double* rho, const double* ldd, const double* cap, const double* rowOld,
                 double facSto, double nm1);

// The first iteration's rows of the m layers of a compound's columns, one
// after the other, from the transport parts (trd, tro, trb, the same for
// every column) and the capacities cap at the start of the step: the old
// level's diagonal rdd and the new level's ldd with its transformation term.
// True when a positivity condition fails somewhere.
bool FirstRows(int m, const double* cap, const double* trd, const double* tro, const double* trb,
               double* rdd, double* lddTra, double* ldd, double k, double wdt, double dt);

// The entries of m layers on the right-hand side: rhs = add + rat x dt
// (add the erosion entry of the layers that receive it, else 0).
void EntryRows(int m, double add, const double* rat, double dt, double* rhs);

// The transformation term of the new level's diagonal of n layers from
// their capacities cap: lddTra = cap x k x (1 - FacWgtTimSed) x dt.
void TransformationTerms(int n, const double* cap, double k, double dt, double* lddTra);

// The row sums R = rod c(i-1) + rdd c(i) + rbd c(i+1) + rhs of the inner
// layers p = 1 .. m-2 of columns laid one after the other; the caller writes
// the top and deepest layer of every column.
void RowSums(int m, const double* o, const double* rod, const double* rdd, const double* rbd,
             const double* rhs, double* R);

// A later iteration of m layers at once (Freundlich sorption) at the
// iterate nw with the factors fac at it: the iterate goes to cur, LaterOne
// puts the update in nw, with per layer whether it has not settled (mv, 1
// or 0). Whether some diagonal is negative, and whether some layer has not
// settled.
struct LaterFlags {
  bool negative, moving;
};
LaterFlags LaterRows(int m, double* nw, double* cur, const double* fac, const double* omKom,
                     const double* theta, const double* rho, const double* R, double* cap,
                     double* ldd, double* row, double* mv, double k, double dt, double fn,
                     double tol);

// The closing step of m layers at once from the accepted concentrations x
// into closed (as CloseLayers), and the factors brought to the closed values
// (DeriveFactors): whether some layer needs the isotherm's power, and
// whether some closed value is below 0.
struct CloseFlags {
  bool need, negative;
};
CloseFlags CloseDerive(int m, const double* x, double* closed, double* con, double* fac,
                       double* der, double* need, const double* omKom, const double* theta,
                       const double* rho, const double* ldd, const double* cap,
                       const double* rowOld, double facSto, double nm1, const NearSeries& series);

// The first iteration's capacities and rows of m layers at once
// (Capacities, then FirstRows without the transformation terms, which are
// part of ldd) at the concentrations x, from the factors fac kept at the
// concentrations con; x is copied to old, the old level. Whether a
// positivity condition fails, and whether con is not x somewhere (the rows
// are then not those of x: SameConcentrations in the same pass).
struct FirstRowFlags {
  bool bad, stale;
};
FirstRowFlags FirstRowsAt(int m, const double* x, double* old, const double* con,
                          const double* theta, const double* rho, const double* omKom,
                          const double* fac, const double* trd, const double* tro,
                          const double* trb, double* cap, double* rdd, double* ldd, double k,
                          double wdt, double dt);


// NewtonLayers over m layers at once, with per layer whether it has not
// settled (mv, 1 or 0).
void NewtonFlags(int m, bool freundlich, const double* x, const double* ldd, const double* cap,
                 const double* theta, const double* R, double* nw, double* rowOld, double* mv,
                 double facSto, double nm1, double tol);

// NewtonLayers over numCol columns of n layers at once, with per column
// whether some layer has not settled (mv: numCol x n values of scratch).
inline void NewtonColumns(int numCol, int n, bool freundlich, const double* x, const double* ldd,
                          const double* cap, const double* theta, const double* R, double* nw,
                          double* rowOld, double* mv, unsigned char* moving, double facSto,
                          double nm1, double tol) {
  if (numCol == 1) {
    moving[0] = NewtonLayers(n, freundlich, x, ldd, cap, theta, R, nw, rowOld, facSto, nm1, tol);
    return;
  }
  NewtonFlags(numCol * n, freundlich, x, ldd, cap, theta, R, nw, rowOld, mv, facSto, nm1, tol);
  ColumnsAny(numCol, n, mv, moving);
}

// True when some of the n values of a, b, c or d is below 0.
bool AnyNegativeOf4(int n, const double* a, const double* b, const double* c, const double* d);

// True when some of the n values is below 0.
bool AnyNegative(int n, const double* x);

}  // namespace fate::sediment_layers
