// The kept Freundlich factors of the sediment solver: the factor of every
// layer of every column at the concentration it was last evaluated at,
// brought to new concentrations by the near series, and what the rest of the
// model reads of them (CofFreSed, KeptFactors).
#include "fate/substance/sediment_solver.h"

#include "fate/substance/sediment_layer_kernels.h"
#include "fate/substance/sediment_solver_faults.h"

namespace fate {

using namespace sediment_layers;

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
    ForEachFlagged(m, need, nullptr, [&](int i) {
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

}  // namespace fate
