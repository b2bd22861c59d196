// The stripped reference of the sediment step: the arithmetic of the
// sediment solver (SedimentSolver::SolveConSed) for one compound on plain
// arrays, one column after the other, without the state containers, the
// solver's views and its row containers. It gives the same concentrations
// bit for bit, with the same iterations, and so measures what the solver's
// organisation costs over the arithmetic itself.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "fate/core/input_tables.h"
#include "fate/substance/sorption.h"
#include "fate/watersystem/sediment_coefficients.h"

namespace bench {

// Holds p_ by reference, so the Profile must outlive the object. The constructor fills the factors
// that depend only on the profile; each Step then solves every column in turn. The concentrations
// of all columns stay in con_ from one step to the next.
class ReferenceSediment {
 public:
  // Profile arrays indexed by layer (element i is layer i) or boundary
  // (element b is boundary b), as the solver's SedimentSystem; cofDif and
  // conLiq per column with element i-1 for layer i.
  struct Profile {
    int NumSeg = 0, NumLay = 0;
    std::vector<double> T, Z, P, Pb, theta, rho, om, q, lenDis, cofDif;
    double W = 0.0;
    fate::FreundlichIsotherm iso;
    double k = 0.0;
  };

  explicit ReferenceSediment(const Profile& p) : p_(p) {
    const int n = p.NumLay;
    const std::size_t m = static_cast<std::size_t>(n) + 1;
    // Every work array gets NumLay+1 elements, so index i is layer i or boundary i, and index 0 is
    // the sediment surface.
    for (auto* v : {&f_, &thb_, &gb_, &gt_, &dnf_, &dns_, &dnt_, &db_, &cdb_, &ab_, &at_, &S_, &Ed_,
                    &cap_, &capOld_, &ldd_, &rdd_, &rod_, &rbd_, &rhs_, &R_, &cof_, &row_})
      v->assign(m, 0.0);
    const auto& T = p.T;
    // Spatial weight of boundary b, which lies between layers b and b+1. The bottom boundary
    // copies the one above it; the same holds for thb_ and, in Step, db_.
    for (int b = 1; b <= n - 1; ++b) f_[b] = fate::FacWgtSpaSed * T[b] / (p.Z[b] - p.Z[b + 1]);
    f_[n] = f_[n - 1];
    thb_[0] = p.theta[1];
    for (int b = 1; b <= n - 1; ++b) thb_[b] = fate::WeightedMean(p.theta[b], T[b], p.theta[b + 1], T[b + 1]);
    thb_[n] = thb_[n - 1];
    // gb_ and gt_ scale the exchange of layer i with the boundary below and the boundary above it:
    // boundary perimeter times boundary porosity, over thickness, centre distance and layer
    // perimeter. gb_[n] and gt_[1] stay zero.
    for (int i = 1; i <= n - 1; ++i) gb_[i] = p.Pb[i] * thb_[i] / (T[i] * 0.5 * (T[i + 1] + T[i]) * p.P[i]);
    for (int i = 2; i <= n; ++i) gt_[i] = p.Pb[i - 1] * thb_[i - 1] / (T[i] * 0.5 * (T[i] + T[i - 1]) * p.P[i]);
    for (int b = 1; b <= n - 1; ++b) {
      // Terms of the numerical-dispersion correction that Column subtracts in Ed_: dns_ is the
      // spatial part and dnt_ the time-weighting part.
      dnf_[b] = p.W / (2.0 * p.Pb[b]);
      dns_[b] = (1.0 - 2.0 * f_[b]) * (p.Z[b] - p.Z[b + 1]);
      dnt_[b] = (1.0 - 2.0 * wt) * p.W / p.Pb[b];
    }
    // Column s occupies elements (s-1)*NumLay onward. fc_ starts as NaN, which never compares
    // equal, so Factors does not treat any cached factor as exact on its first call.
    con_.assign(static_cast<std::size_t>(p.NumSeg * n), 0.0);
    old_ = nw_ = con_;
    fc_.assign(con_.size(), std::numeric_limits<double>::quiet_NaN());
    ff_.assign(con_.size(), 0.0);
    fd_.assign(con_.size(), 0);
  }

  // The state of column s (element i-1 is layer i).
  std::span<double> Column(int s) { return {con_.data() + (s - 1) * p_.NumLay, static_cast<std::size_t>(p_.NumLay)}; }
  // One step of length dt with the water layer's concentration cw above
  // every column (downward seepage or none); returns the iterations made.
  long long Step(double dt, double cw) {
    // Computes, once per step, the boundary diffusion, dispersion and seepage factors that every
    // column shares, then solves each column with them. It returns the summed iterations, which
    // the benchmark compares with the solver's TotalIterations.
    const int n = p_.NumLay;
    const auto& T = p_.T;
    const auto& q = p_.q;
    const double W = p_.W, wdt = wt * dt, k = p_.k;
    auto D = [&](int i) { return p_.cofDif[i - 1]; };
    db_[0] = D(1);
    for (int b = 1; b <= n - 1; ++b) db_[b] = fate::WeightedMean(D(b), T[b], D(b + 1), T[b + 1]);
    db_[n] = db_[n - 1];
    // Dispersion coefficient: dispersion length times the magnitude of the pore-water velocity
    // W*q/(Pb*theta).
    for (int b = 1; b <= n - 1; ++b) cdb_[b] = p_.lenDis[b] * std::fabs(W * q[b] / (p_.Pb[b] * thb_[b]));
    for (int i = 1; i <= n; ++i) {
      ab_[i] = W * q[i] * wdt / (T[i] * p_.P[i]);
      at_[i] = W * q[i - 1] * wdt / (T[i] * p_.P[i]);
    }
    // spgTop and difTop use the full dt because cw enters the right side once with weight wt and
    // once with 1-wt. rddDifTop is the wt-weighted diffusion loss on the top row.
    const double spgTop = W * q[0] * dt / (T[1] * p_.P[1]);
    const double difTop = p_.Pb[0] * p_.theta[1] * db_[0] * dt / (T[1] * T[1] * 0.5 * p_.P[1]);
    const double rddDifTop = p_.Pb[0] * p_.theta[1] * db_[0] * wdt / (T[1] * T[1] * 0.5 * p_.P[1]);
    long long itr = 0;
    for (int s = 1; s <= p_.NumSeg; ++s) itr += Column(s, dt, cw, spgTop, difTop, rddDifTop, k);
    return itr;
  }

 private:
  // wt weights the old level: transport and part of the decay are taken at the start of the step,
  // and the rest of the decay at the new level.
  static constexpr double wt = fate::FacWgtTimSed;

  // Fills cof_ with om*Kom, times the Freundlich factor when sorption is non-linear. An exact
  // match with the cached concentration reuses ff_. A nearby concentration updates ff_
  // incrementally, at most 32 times in a row. Otherwise the factor is recomputed in full and the
  // count is reset.
  void Factors(int s, const double* c) {
    const int n = p_.NumLay;
    const auto& iso = p_.iso;
    for (int i = 1; i <= n; ++i) {
      const std::size_t u = static_cast<std::size_t>((s - 1) * n + i - 1);
      const double x = c[i - 1];
      if (iso.Linear) {
        cof_[i] = p_.om[i] * iso.Kom;
        continue;
      }
      if (fc_[u] == x) {
      } else if (fd_[u] < 32 && iso.IsNear(fc_[u], x)) {
        ff_[u] = iso.FactorNear(ff_[u], fc_[u], x);
        ++fd_[u];
      } else {
        ff_[u] = iso.Factor(x);
        fd_[u] = 0;
      }
      fc_[u] = x;
      cof_[i] = p_.om[i] * iso.Kom * ff_[u];
    }
  }

  // Iterates up to 50 times. The first iteration builds the old-level rows and R_; later ones only
  // refresh the sorption-dependent capacity. The new level holds only the diagonal ldd_, so each
  // update is a division, not a tridiagonal solve.
  int Column(int s, double dt, double cw, double spgTop, double difTop, double rddDifTop, double k) {
    const int n = p_.NumLay;
    const auto& T = p_.T;
    const auto& q = p_.q;
    double* c = con_.data() + (s - 1) * n;
    double* old = old_.data() + (s - 1) * n;
    double* nw = nw_.data() + (s - 1) * n;
    const double wdt = wt * dt;
    // Equals the factor by which ldd_ multiplies cap_; the Newton slopes below use it.
    const double fac = 1.0 + k * (1.0 - wt) * dt;
    const double nm1 = p_.iso.ExpFre - 1.0;
    int it = 0;
    bool conv = false;
    while (it < 50 && !conv) {
      ++it;
      if (it == 1) {
        for (int i = 0; i < n; ++i) old[i] = c[i];
        Factors(s, c);
        for (int i = 1; i <= n; ++i) capOld_[i] = cap_[i] = p_.theta[i] + p_.rho[i] * cof_[i];
        // Seepage switches and effective dispersion at the start of the step.
        for (int b = 1; b <= n; ++b) S_[b] = 1.0;
        for (int b = 1; b <= n - 1; ++b) {
          double cd = cdb_[b];
          const double cb = (1.0 - f_[b]) * c[b - 1] + f_[b] * c[b];
          const double g = (c[b] - c[b - 1]) / (p_.Z[b] - p_.Z[b + 1]);
          const double cm = cb - p_.lenDis[b] * g, cp = cb + p_.lenDis[b] * g;
          if ((q[b] > 0.0 && g > 0.0 && cm > 0.0) || (q[b] < 0.0 && g < 0.0 && cp > 0.0)) {
            S_[b] = 0.0;
            cd = 0.0;
          }
          const double capb = fate::WeightedMean(capOld_[b], T[b], capOld_[b + 1], T[b + 1]);
          Ed_[b] = cd - dnf_[b] * q[b] * (dns_[b] + dt * dnt_[b] * q[b] / capb) * S_[b];
        }
        // Rows of the old level (downward seepage), summed as the solver sums them.
        for (int i = 1; i <= n; ++i) {
          const double sto = capOld_[i];
          double tr;
          if (i == 1) {
            const double eb = gb_[1] * wdt * (Ed_[1] + db_[1]);
            tr = -(ab_[1] * (1.0 - f_[1]) * S_[1]) - eb - rddDifTop;
            rbd_[1] = -(ab_[1] * f_[1] * S_[1]) + eb;
            rhs_[1] = cw * wt * (spgTop + difTop) + cw * (1.0 - wt) * (spgTop + difTop) + 0.0 + 0.0;
          } else {
            const double et = gt_[i] * wdt * (Ed_[i - 1] + db_[i - 1]);
            const double advTop = at_[i] * f_[i - 1] * S_[i - 1];
            rod_[i] = at_[i] * (1.0 - f_[i - 1]) * S_[i - 1] + et;
            if (i < n) {
              const double eb = gb_[i] * wdt * (Ed_[i] + db_[i]);
              tr = -(ab_[i] * (1.0 - f_[i]) * S_[i]) - eb + advTop - et;
              rbd_[i] = -(ab_[i] * f_[i] * S_[i]) + eb;
            } else {
              // At the bottom layer all seepage leaves unweighted, and there is no exchange below.
              tr = -ab_[i] + advTop - et;
              rbd_[i] = 0.0;
            }
            rhs_[i] = 0.0 + 0.0;
          }
          rdd_[i] = tr + sto - sto * k * wdt;
          ldd_[i] = 0.0 + cap_[i] + cap_[i] * k * (1.0 - wt) * dt;
        }
        R_[1] = rdd_[1] * old[0] + rbd_[1] * old[1] + rhs_[1];
        for (int i = 2; i <= n - 1; ++i) R_[i] = rod_[i] * old[i - 2] + rdd_[i] * old[i - 1] + rbd_[i] * old[i] + rhs_[i];
        R_[n] = rod_[n] * old[n - 2] + rdd_[n] * old[n - 1] + rhs_[n];
      } else {
        // Later iterations start from the previous result. R_ keeps its value from the first
        // iteration.
        for (int i = 0; i < n; ++i) c[i] = nw[i];
        Factors(s, c);
        for (int i = 1; i <= n; ++i) {
          cap_[i] = p_.theta[i] + p_.rho[i] * cof_[i];
          ldd_[i] = 0.0 + cap_[i] + cap_[i] * k * (1.0 - wt) * dt;
        }
      }
      for (int i = 1; i <= n; ++i) nw[i - 1] = (1.0 / ldd_[i]) * R_[i];
      // Newton-type step on the Freundlich storage. Example: x=1, pp=1.2, ldd=10,
      // fac*(cap-theta)=8, ExpFre=0.9 gives slope 9.2 and nt≈1.217. The step is skipped at or
      // below ConLiqLimValue, and a non-positive result is not kept.
      if (!p_.iso.Linear) {
        for (int i = 1; i <= n; ++i) {
          const double x = c[i - 1], pp = nw[i - 1];
          row_[i] = ldd_[i] * pp;
          if (!(x > fate::ConLiqLimValue)) continue;
          const double slope = ldd_[i] + fac * nm1 * (cap_[i] - p_.theta[i]);
          if (!(slope > 0.0)) continue;
          const double nt = x + (pp - x) * (ldd_[i] / slope);
          if (nt > 0.0) nw[i - 1] = nt;
        }
      }
      conv = true;
      // Relative tolerance of 1e-7 of the new value. The negated test also fails on NaN.
      for (int i = 0; i < n; ++i)
        if (!(std::fabs(nw[i] - c[i]) <= std::fabs(0.01 * 1.0e-5 * nw[i]))) {
          conv = false;
          break;
        }
      // With linear sorption the capacity never changes, so a second iteration would repeat the
      // first. It is therefore counted and accepted without being solved.
      if (!conv && it == 1 && p_.iso.Linear) {
        it = 2;
        conv = true;
      }
      if (conv)
        for (int i = 0; i < n; ++i) c[i] = nw[i];
    }
    // Corrects the result to the sorption at the final concentration. The closing Factors call
    // leaves the cache at that concentration for the next step.
    if (conv && !p_.iso.Linear) {
      Factors(s, c);
      for (int i = 1; i <= n; ++i) {
        const double x = c[i - 1];
        const double sor = p_.rho[i] * cof_[i];
        const double lddX = ldd_[i] + fac * (p_.theta[i] + sor - cap_[i]);
        const double slope = lddX + fac * (x > fate::ConLiqLimValue ? nm1 : 0.0) * sor;
        if (slope > 0.0) c[i - 1] = x - (lddX * x - row_[i]) / slope;
      }
      Factors(s, c);
    }
    return it;
  }

  const Profile& p_;
  std::vector<double> f_, thb_, gb_, gt_, dnf_, dns_, dnt_, db_, cdb_, ab_, at_, S_, Ed_;
  std::vector<double> cap_, capOld_, ldd_, rdd_, rod_, rbd_, rhs_, R_, cof_;
  std::vector<double> row_;
  std::vector<double> con_, old_, nw_;
  // Per column and layer: fc_ is the concentration at which ff_ was computed, and fd_ counts the
  // incremental updates since the last full computation.
  std::vector<double> fc_, ff_;
  std::vector<int> fd_;
};

}  // namespace bench
