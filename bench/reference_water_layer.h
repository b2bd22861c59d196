// The stripped reference of the water-layer step: the arithmetic of the
// water-layer solver (WaterLayerSolver::SolveConWatLay, a normal solve) for
// one compound on plain arrays, without the state containers, the solver's
// views, its compound source and its positivity messages. A watercourse with
// constant flow (no lateral entries), dispersion, sorption to suspended
// solids and macrophytes, transformation, volatilisation and the exchange
// with the first sediment layer. It gives the same concentrations bit for
// bit, with the same iterations, and so measures what the solver's
// organisation costs over the arithmetic itself.
#pragma once

#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstddef>
#include <vector>

#include "fate/substance/sorption.h"
#include "fate/watersystem/hydrology_state.h"

namespace bench {

class ReferenceWaterLayer {
 public:
  // Arrays indexed by segment or boundary (element i is segment or boundary
  // i, 0 .. NumSeg), as the solver's WaterLayerSystem; cofVol, cofHen and
  // conSedTop with element i-1 for segment i.
  struct Ditch {
    int NumSeg = 0;
    std::vector<double> LenSeg, DelX, FacWgtBou;
    std::vector<double> AreaCrs, AreaCrsOld, AreaCrsWgt, AreaCrsBouOld, AreaCrsBouWgt;
    std::vector<double> QBou, QBouOld, QBouWgt, WidWatSurWgt, CofDisPhsOld;
    std::vector<double> CofVol, CofHen, ConSedTop;
    double ConSus = 0.0, CntOmSusSol = 0.0, AmaMphPerWet = 0.0, ConAir = 0.0;
    double FlwWatSpgSur = 0.0, FlwWatSpgLay1 = 0.0, WidFldDra = 0.0;
    double PerSedBouSur = 0.0, ThetaSatTop = 0.0, ThiLayTop = 0.0;
    fate::FreundlichIsotherm Iso;
    double CofSorMph = 0.0, CofRatTraWat = 0.0, CofDifSedTop = 0.0, PreVapRef = 0.0;
    double Slb = 0.0;  // g.m-3, the solubility at the ditch's temperature
  };

  explicit ReferenceWaterLayer(const Ditch& d) : d_(d) {
    const std::size_t m = static_cast<std::size_t>(d.NumSeg) + 1;
    for (auto* v : {&fs_, &fso_, &fm_, &fmo_, &ldd_, &R_, &cde_, &keptCof_}) v->assign(m, 0.0);
    keptCon_.assign(m, std::numeric_limits<double>::quiet_NaN());
    con_.assign(m - 1, 0.0);
    old_ = nw_ = con_;
  }

  // The dissolved concentrations (element i-1 is segment i).
  std::vector<double>& Con() { return con_; }

  // One step of length dt; returns the iterations made.
  int Step(double dt) {
    const Ditch& d = d_;
    const int n = d.NumSeg;
    double* c = con_.data();
    double* old = old_.data();
    double* nw = nw_.data();
    const bool lin = d.Iso.Linear;
    const double kLin = d.CntOmSusSol * d.Iso.Kom;
    int it = 0;
    bool conv = false;
    while (it < 50 && !conv) {
      ++it;
      if (it == 1) {
        for (int i = 0; i < n; ++i) old[i] = c[i];
      } else {
        for (int i = 0; i < n; ++i) c[i] = nw[i];
      }
      for (int i = 1; i <= n; ++i) {
        const double x = c[i - 1];
        // The coefficient kept at the end of the previous step where the
        // concentration is still that one.
        const double cof = lin ? kLin : x == keptCon_[i] ? keptCof_[i] : kLin * d.Iso.Factor(x);
        fs_[i] = d.ConSus * cof;
      }
      if (it == 1) {
        Rows(dt, old);
      } else {
        for (int i = 1; i <= n; ++i) ldd_[i] = (1.0 + fs_[i] + fm_[i]) * d.AreaCrs[i];
      }
      for (int i = 1; i <= n; ++i) nw[i - 1] = ldd_[i] == 0.0 ? old[i - 1] : (1.0 / ldd_[i]) * R_[i];
      conv = true;
      for (int i = 0; i < n; ++i) {
        if (lin ? std::isnan(nw[i]) : !(std::fabs(nw[i] - c[i]) <= std::fabs(kTol * nw[i]))) {
          conv = false;
          break;
        }
      }
      if (conv)
        for (int i = 0; i < n; ++i) c[i] = nw[i];
    }
    if (conv && !lin) {
      for (int i = 1; i <= n; ++i) {
        const double x = c[i - 1];
        const double sus = d.ConSus * (kLin * d.Iso.Factor(x));
        const double slope = 1.0 + fm_[i] + (x > fate::ConLiqLimValue ? d.Iso.ExpFre : 1.0) * sus;
        if (d.AreaCrs[i] > 0.0) c[i - 1] = x - (sus - fs_[i]) * x / slope;
      }
      for (int i = 1; i <= n; ++i) {
        keptCon_[i] = c[i - 1];
        keptCof_[i] = kLin * d.Iso.Factor(c[i - 1]);
      }
    }
    // The tests of the step's result: no negative concentration, none above
    // the solubility (known for the one temperature of the ditch).
    for (int i = 0; i < n; ++i) {
      if (c[i] < 0.0) std::abort();
      if (c[i] > d.Slb) ++over_slb_;
    }
    return it;
  }

 private:
  static constexpr double kTol = static_cast<double>(0.1f) * 1.0e-5;

  // The first iteration: storage of both levels, the effective dispersion,
  // the old-level rows and the update's numerator R.
  void Rows(double dt, const double* old) {
    const Ditch& d = d_;
    const int n = d.NumSeg;
    const double nf = d.Iso.ExpFre;
    for (int i = 1; i <= n; ++i) {
      fso_[i] = fs_[i];
      fm_[i] = d.AreaCrs[i] > 0.0 ? d.CofSorMph * d.AmaMphPerWet / d.AreaCrs[i] : 0.0;
      fmo_[i] = d.AreaCrsOld[i] > 0.0 ? d.CofSorMph * d.AmaMphPerWet / d.AreaCrsOld[i] : 0.0;
      ldd_[i] = (1.0 + fs_[i] + fm_[i]) * d.AreaCrs[i];
    }
    for (int b = 1; b < n; ++b) {
      const double v = d.AreaCrsBouOld[b] > 0.0 ? d.QBouOld[b] / d.AreaCrsBouOld[b] : 0.0;
      const double num = v * 0.5 *
                         ((1.0 - 2.0 * d.FacWgtBou[b]) * d.DelX[b] +
                          -v * dt * (nf * fso_[b] + 1.0) / (fmo_[b] + 1.0 + nf * fso_[b]));
      cde_[b] = d.CofDisPhsOld[b] - num;
    }
    const double conDif =
        d.ThiLayTop > 0.0 ? 2.0 * d.ThetaSatTop * d.CofDifSedTop * d.PerSedBouSur / d.ThiLayTop : 0.0;
    const double conSpg = d.WidFldDra * d.FlwWatSpgSur;
    const bool spgDown = d.FlwWatSpgLay1 >= 0.0;
    const bool upsIn = d.QBou[0] >= 0.0;
    const bool dwnOut = d.QBou[static_cast<std::size_t>(n)] >= 0.0;
    for (int i = 1; i <= n; ++i) {
      const double len = d.LenSeg[i];
      const double sR = 1.0 + fso_[i];
      double advDwn = 0.0, disDwn = 0.0, rbd = 0.0;
      if (i == n) {
        advDwn = d.QBouWgt[i] / len * dt * sR;
      } else {
        const double a = d.QBouWgt[i] / len, w = d.FacWgtBou[i];
        const double e = 2.0 * d.AreaCrsBouWgt[i] * cde_[i] / (len * (len + d.LenSeg[i + 1]));
        const double sRd = 1.0 + fso_[i + 1];
        advDwn = a * dt * (1.0 - w) * sR;
        disDwn = e * dt * sR;
        rbd = -(a * dt * w * sRd) + e * dt * sRd;
      }
      double advUps = 0.0, disUps = 0.0, rod = 0.0;
      if (n > 1 && i == 1) {
        advUps = d.QBouWgt[1] / len * dt * sR;
      } else if (i > 1) {
        const double a = d.QBouWgt[i - 1] / len, w = d.FacWgtBou[i - 1];
        const double e = 2.0 * d.AreaCrsBouWgt[i - 1] * cde_[i - 1] / (len * (len + d.LenSeg[i - 1]));
        const double sRu = 1.0 + fso_[i - 1];
        advUps = a * dt * w * sR;
        disUps = e * dt * sR;
        rod = a * dt * (1.0 - w) * sRu + e * dt * sRu;
      }
      const double sto = 1.0 + fso_[i] + fmo_[i];
      const double vol = d.CofVol[i - 1] * d.WidWatSurWgt[i];
      const double air = (d.PreVapRef == 0.0 || vol == 0.0) ? 0.0 : vol * (d.ConAir / d.CofHen[i - 1]) * dt;
      const double conSed = d.ConSedTop[i - 1];
      double r = sto * d.AreaCrsOld[i] - sto * d.CofRatTraWat * d.AreaCrsWgt[i] * dt - vol * dt - conDif * dt;
      if (!(i == 1 && n > 1 && upsIn) && n > 1) r += advUps;
      if (!(i == n && n > 1 && !dwnOut)) r -= advDwn;
      if (i > 1) r -= disUps;
      if (i < n) r -= disDwn;
      double h = 0.0 + 0.0 + 0.0 + 0.0 + 0.0 + 0.0 + air;
      if (spgDown) {
        r -= conSpg * dt;
      } else {
        h -= conSpg * conSed * dt;
      }
      h += conDif * conSed * dt + 0.0 * d.AreaCrsWgt[i] * dt;
      double sum = 0.0;
      if (i > 1) sum += rod * old[i - 2];
      sum += r * old[i - 1];
      if (i < n) sum += rbd * old[i];
      R_[i] = sum + h;
    }
  }

  const Ditch& d_;
  std::vector<double> fs_, fso_, fm_, fmo_, ldd_, R_, cde_;
  // The sorption coefficients at the concentrations of the end of the
  // latest step (element i is segment i), as the solver keeps them.
  std::vector<double> keptCon_, keptCof_;
  std::vector<double> con_, old_, nw_;
  long long over_slb_ = 0;
};

}  // namespace bench
