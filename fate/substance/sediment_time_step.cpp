#include "fate/substance/sediment_time_step.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "fate/core/input_tables.h"
#include "fate/watersystem/sediment_coefficients.h"

namespace fate {

double SedimentStepCriterion::TimStpSedMax(const SedimentSystem& sys, const SedimentCompound& c,
                                           int cmp, const LaySegCompoundVal& conLiqSed,
                                           const SedimentSolver* solver) {
  double dt = 3600.0;
  const int n = sys.NumLay;
  if (n < 1) return dt;
  const auto& T = sys.ThiLay;
  const auto& P = sys.PerSed;
  const auto& Pb = sys.PerSedBou;
  const auto& theta = sys.ThetaSat;
  const auto& rho = sys.Rho;
  const auto& om = sys.CntOm;
  const double W = sys.WidFldDra;
  const double wt = FacWgtTimSed;
  const double k = c.CofRatTraSed;
  const bool upward = sys.FlwWatSpg < 0.0;

  // Diffusion across the surface, over half the top layer.
  const double lossDifSur = Pb[0] * theta[1] * c.CofDifSed[0] / (T[1] * 0.5 * T[1] * P[1]);
  // Seepage advection per second of the top layer through its lower boundary
  // and through the surface.
  const double aps = W * sys.FlwWatSpgBou[1] / (T[1] * P[1]);
  const double apsTop = W * sys.FlwWatSpgBou[0] / (T[1] * P[1]);

  // The capacity of every layer of the column under segment s into cap_
  // (element i is layer i), one evaluation of the isotherm per layer.
  if (cap_.size() != static_cast<std::size_t>(n + 1)) cap_.assign(static_cast<std::size_t>(n + 1), 0.0);
  const auto capacities = [&](int s) {
    const std::span<double> cof(cap_.data() + 1, static_cast<std::size_t>(n));
    const auto cntOm = om.subspan(1, static_cast<std::size_t>(n));
    if (solver != nullptr)
      solver->CofFreSed(c.IsoSed, s, cmp, cntOm, conLiqSed.Layers(s, cmp), cof);
    else
      CalcCofFreCol(c.IsoSed, cntOm, conLiqSed.Layers(s, cmp), cof);
    for (int i = 1; i <= n; ++i) {
      const auto u = static_cast<std::size_t>(i);
      cap_[u] = theta[u] + rho[u] * cap_[u];
    }
  };

  if (n == 1) {
    // The seepage leaves through the lower boundary (downward) or through the
    // surface (upward, except in the China edition).
    const double lossAdv = upward ? (sys.China ? 0.0 : -apsTop) : aps;
    for (int s = 1; s <= sys.NumSeg; ++s) {
      capacities(s);
      const double cap1 = cap_[1];
      double sum = (lossAdv + lossDifSur + cap1 * k) * wt;
      if (sum <= 1.0e-30) sum = 1.0e-30;
      const double bound = cap1 / sum;
      if (bound < dt) dt = bound;  // a value that is not a number is ignored
    }
    return dt;
  }

  // Geometry and seepage of the inner boundaries b = 1 .. n-1 and of the
  // layers, in work arrays sized on the first call.
  if (work_.size() != static_cast<std::size_t>(n + 1) * 10)
    work_.assign(static_cast<std::size_t>(n + 1) * 10, 0.0);
  double* f = work_.data();           // weight of layer b+1 at boundary b
  double* thetaB = f + (n + 1);      // pore-water fraction at boundary b
  double* db = thetaB + (n + 1);     // diffusion coefficient at boundary b
  double* dd = db + (n + 1);         // dispersion coefficient at boundary b
  double* spa = dd + (n + 1);        // spatial numerical dispersion at boundary b
  double* a = spa + (n + 1);         // seepage advection per second of layer i, lower boundary
  double* S = a + (n + 1);           // seepage switch at boundary b
  double* d0 = S + (n + 1);          // effective dispersion at t = 0
  double* d1 = d0 + (n + 1);         // its growth per second of step
  double* at = d1 + (n + 1);         // seepage advection per second of layer i, upper boundary
  const auto D = [&c](int i) { return c.CofDifSed[static_cast<std::size_t>(i - 1)]; };
  for (int b = 1; b <= n - 1; ++b) {
    const auto u = static_cast<std::size_t>(b);
    f[b] = FacWgtSpaSed * T[u] / (sys.Z[u] - sys.Z[u + 1]);
    thetaB[b] = WeightedMean(theta[u], T[u], theta[u + 1], T[u + 1]);
    db[b] = WeightedMean(D(b), T[u], D(b + 1), T[u + 1]);
    const double q = sys.FlwWatSpgBou[u];
    dd[b] = c.LenDisSedLiq[u] * std::fabs(W * q / (Pb[u] * thetaB[b]));
    spa[b] = (W * q / (2.0 * Pb[u])) * (1.0 - 2.0 * f[b]) * (sys.Z[u] - sys.Z[u + 1]);
  }
  for (int i = 1; i <= n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    // The water crossing a boundary passes from one layer to the next as one
    // amount: the seepage of the boundary itself; the deepest layer passes
    // what enters it.
    a[i] = W * sys.FlwWatSpgBou[i < n ? u : u - 1] / (T[u] * P[u]);
    at[i] = W * sys.FlwWatSpgBou[u - 1] / (T[u] * P[u]);
  }

  for (int s = 1; s <= sys.NumSeg; ++s) {
    const std::span<const double> col = conLiqSed.Layers(s, cmp);
    capacities(s);
    const auto cap = [this](int i) { return cap_[static_cast<std::size_t>(i)]; };
    // The seepage switch and the effective dispersion of every inner
    // boundary at the profile the step starts from.
    for (int b = 1; b <= n - 1; ++b) {
      const auto u = static_cast<std::size_t>(b);
      const double q = sys.FlwWatSpgBou[u];
      const double cb = (1.0 - f[b]) * col[u - 1] + f[b] * col[u];
      const double g = (col[u] - col[u - 1]) / (sys.Z[u] - sys.Z[u + 1]);
      const double L = c.LenDisSedLiq[u];
      const bool off = (q > 0.0 && g > 0.0 && cb - L * g > 0.0) || (q < 0.0 && g < 0.0 && cb + L * g > 0.0);
      S[b] = off ? 0.0 : 1.0;
      const double capb = WeightedMean(cap(b), T[u], cap(b + 1), T[u + 1]);
      const double vb = W * q / Pb[u];
      d0[b] = (off ? 0.0 : dd[b]) - spa[b] * S[b];
      d1[b] = vb * vb * (2.0 * wt - 1.0) / (2.0 * capb) * S[b];
    }
    for (int i = 1; i <= n; ++i) {
      const auto u = static_cast<std::size_t>(i);
      const double ci = cap(i);
      // Loss per second of rddSed(i) at the step t: l0 + l1 t.
      double l0 = ci * k;
      double l1 = 0.0;
      if (i < n) {  // lower boundary of the layer
        const double gBot = Pb[u] * thetaB[i] / (T[u] * 0.5 * (T[u + 1] + T[u]) * P[u]);
        l0 += a[i] * (1.0 - f[i]) * S[i] + gBot * (d0[i] + db[i]);
        l1 += gBot * d1[i];
      } else if (!upward) {
        l0 += a[i];  // the seepage leaves through the lower boundary
      }
      if (i == 1) {
        l0 += lossDifSur;
        if (upward && !sys.China) l0 -= at[1] * S[1];  // the upward outflow through the surface
      } else {
        const auto v = static_cast<std::size_t>(i - 1);
        const double gTop = Pb[v] * thetaB[i - 1] / (T[u] * 0.5 * (T[u] + T[v]) * P[u]);
        l0 += -at[i] * f[i - 1] * S[i - 1] + gTop * (d0[i - 1] + db[i - 1]);
        l1 += gTop * d1[i - 1];
      }
      l0 *= wt;
      l1 *= wt;
      double bound;
      if (l1 > 0.0) {
        bound = 2.0 * ci / (l0 + std::sqrt(l0 * l0 + 4.0 * l1 * ci));
      } else {
        bound = ci / (l0 <= 1.0e-30 ? 1.0e-30 : l0);
      }
      if (bound < dt) dt = bound;  // a value that is not a number is ignored
    }
  }
  return dt;
}

double SedimentStepCriterion::TimStpSedMin(const SedimentSystem& sys,
                                           const SedimentCompound& c) const {
  const int n = sys.NumLay;
  if (n < 2) return 0.0;
  // The loss of every layer without seepage depends on the geometry (the
  // run's), the seepage and the diffusion coefficients: it is kept while
  // they repeat. Only the transformation changes from step to step.
  const std::size_t len = 7 + 2 * static_cast<std::size_t>(n) + 1;
  const void* const geometry[] = {sys.ThiLay.data(), sys.PerSed.data(), sys.PerSedBou.data(),
                                  sys.ThetaSat.data(), c.CofDifSed.data(), sys.FlwWatSpgBou.data()};
  static_assert(sizeof(void*) == sizeof(double));
  // The key of the kept losses compared in place (as its bits): the number
  // of layers, the views, the diffusion coefficients and the seepage.
  const auto same = [&] {
    if (min_key_.size() != len) return false;
    const double* key = min_key_.data();
    if (key[0] != n || std::memcmp(key + 1, geometry, sizeof(geometry)) != 0) return false;
    key += 7;
    return std::memcmp(key, c.CofDifSed.data(), static_cast<std::size_t>(n) * sizeof(double)) == 0 &&
           std::memcmp(key + n, sys.FlwWatSpgBou.data(), static_cast<std::size_t>(n + 1) * sizeof(double)) == 0;
  };
  if (!same()) {
    min_key_.resize(len);
    double* key = min_key_.data();
    key[0] = n;
    std::memcpy(key + 1, geometry, sizeof(geometry));
    key += 7;
    for (int i = 0; i < n; ++i) key[i] = c.CofDifSed[static_cast<std::size_t>(i)];
    key += n;
    for (int b = 0; b <= n; ++b) key[b] = sys.FlwWatSpgBou[static_cast<std::size_t>(b)];
    LossesWithoutSeepage(sys, c);
  }
  if (!min_known_) return 0.0;
  const double k = c.CofRatTraSed;
  if (!(k >= 0.0)) return 0.0;
  const auto& theta = sys.ThetaSat;
  double dt = 3600.0;
  for (int i = 1; i <= n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    const double cap = theta[u];
    const double sum = (cap * k + min_loss_[u]) * FacWgtTimSed;
    const double bound = cap / (sum <= 1.0e-30 ? 1.0e-30 : sum);
    if (!(bound >= 0.0)) return 0.0;
    if (bound < dt) dt = bound;
  }
  return dt;
}

void SedimentStepCriterion::LossesWithoutSeepage(const SedimentSystem& sys,
                                                 const SedimentCompound& c) const {
  const int n = sys.NumLay;
  min_known_ = false;
  min_loss_.assign(static_cast<std::size_t>(n) + 1, 0.0);
  for (int b = 0; b <= n; ++b)
    if (!(sys.FlwWatSpgBou[static_cast<std::size_t>(b)] == 0.0)) return;
  const auto& T = sys.ThiLay;
  const auto& P = sys.PerSed;
  const auto& Pb = sys.PerSedBou;
  const auto& theta = sys.ThetaSat;
  const auto D = [&c](int i) { return c.CofDifSed[static_cast<std::size_t>(i - 1)]; };
  for (int i = 1; i <= n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    // Without seepage: diffusion across the layer's boundaries (and the
    // surface for the top layer); the transformation comes on top.
    double loss = 0.0;
    if (i < n) {
      const double thetaB = WeightedMean(theta[u], T[u], theta[u + 1], T[u + 1]);
      const double db = WeightedMean(D(i), T[u], D(i + 1), T[u + 1]);
      loss += Pb[u] * thetaB / (T[u] * 0.5 * (T[u + 1] + T[u]) * P[u]) * db;
    }
    if (i == 1) {
      loss += Pb[0] * theta[1] * c.CofDifSed[0] / (T[1] * 0.5 * T[1] * P[1]);
    } else {
      const auto v = u - 1;
      const double thetaB = WeightedMean(theta[v], T[v], theta[u], T[u]);
      const double db = WeightedMean(D(i - 1), T[v], D(i), T[u]);
      loss += Pb[v] * thetaB / (T[u] * 0.5 * (T[u] + T[v]) * P[u]) * db;
    }
    if (!(loss >= 0.0)) return;
    min_loss_[u] = loss;
  }
  min_known_ = true;
}

}  // namespace fate
