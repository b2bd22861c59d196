#include "fate/output/mass_balance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "fate/core/calendar.h"
#include "fate/watersystem/hydrology_state.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/text.h"
#include "lib/numeric.h"
#include "fate/substance/vector_kernel.h"

namespace fate {

namespace {

inline std::size_t U(int i) { return static_cast<std::size_t>(i); }
inline double At(std::span<const double> a, int i) { return a.empty() ? 0.0 : a[U(i)]; }

constexpr double kTol = 1e-9;  // the fate model's comparison tolerance

// True when every one of the n values is 0 (of either sign): their bits
// apart from the sign, or-ed together, are 0. One pass without branches.
bool AllZero(const double* x, std::size_t n) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t b;
    std::memcpy(&b, x + i, sizeof b);
    bits |= b << 1;
  }
  return bits == 0;
}
constexpr double kMassMin = 1e-15;

// col[j] = the sum over l = 0..nLay-1 of r[j x stride + l] x w[l], and,
// with u, of (r[j x stride + l] x w[l]) x u[l], for the four columns
// j = 0..3 side by side: each sum in the order of the layers, product by
// product as a plain loop over one column forms it. Four layers of the four
// columns are turned into four rows of one layer each, so that each
// operation serves all four columns.
#if defined(__GNUC__) && !defined(__clang__)
using Four = double __attribute__((vector_size(32)));
using FourIndex = long long __attribute__((vector_size(32)));

VECTOR_KERNEL void FourColumnSums(std::size_t nLay, const double* r, std::size_t stride,
                                  const double* w, const double* u, double* col) {
  const double* r0 = r;
  const double* r1 = r0 + stride;
  const double* r2 = r1 + stride;
  const double* r3 = r2 + stride;
  Four acc = {0.0, 0.0, 0.0, 0.0};
  const auto sums = [&](auto withU) {
    // Adds layer l of the four columns.
    const auto add = [&](const Four& layer, std::size_t l) {
      if constexpr (decltype(withU)::value)
        acc = acc + layer * w[l] * u[l];
      else
        acc = acc + layer * w[l];
    };
    std::size_t l = 0;
    for (; l + 4 <= nLay; l += 4) {
      Four c0, c1, c2, c3;
      std::memcpy(&c0, r0 + l, sizeof c0);
      std::memcpy(&c1, r1 + l, sizeof c1);
      std::memcpy(&c2, r2 + l, sizeof c2);
      std::memcpy(&c3, r3 + l, sizeof c3);
      const Four t0 = __builtin_shuffle(c0, c1, FourIndex{0, 4, 2, 6});
      const Four t1 = __builtin_shuffle(c0, c1, FourIndex{1, 5, 3, 7});
      const Four t2 = __builtin_shuffle(c2, c3, FourIndex{0, 4, 2, 6});
      const Four t3 = __builtin_shuffle(c2, c3, FourIndex{1, 5, 3, 7});
      add(__builtin_shuffle(t0, t2, FourIndex{0, 1, 4, 5}), l);
      add(__builtin_shuffle(t1, t3, FourIndex{0, 1, 4, 5}), l + 1);
      add(__builtin_shuffle(t0, t2, FourIndex{2, 3, 6, 7}), l + 2);
      add(__builtin_shuffle(t1, t3, FourIndex{2, 3, 6, 7}), l + 3);
    }
    for (; l < nLay; ++l) add(Four{r0[l], r1[l], r2[l], r3[l]}, l);
  };
  if (u != nullptr)
    sums(std::true_type{});
  else
    sums(std::false_type{});
  std::memcpy(col, &acc, sizeof acc);
}
#else
void FourColumnSums(std::size_t nLay, const double* r, std::size_t stride, const double* w,
                    const double* u, double* col) {
  for (std::size_t j = 0; j < 4; ++j) {
    const double* rj = r + j * stride;
    double a = 0.0;
    for (std::size_t l = 0; l < nLay; ++l) a += u != nullptr ? rj[l] * w[l] * u[l] : rj[l] * w[l];
    col[j] = a;
  }
}
#endif

// True when every value is +0.0, bit for bit.
bool AllPlusZero(std::span<const double> x) {
  std::uint64_t bits = 0;
  for (const double v : x) bits |= std::bit_cast<std::uint64_t>(v);
  return bits == 0;
}

// Sets out(k), for every compound, to the sum of term(s, k) over the
// segments.
template <class Term>
void SumOverSegments(const BalanceInputs& in, CompoundVal& out, Term term) {
  for (int k = 1; k <= in.NumCompounds; ++k) {
    double sum = 0.0;
    for (int s = 1; s <= in.NumSeg; ++s) sum += term(s, k);
    out.Set(k, sum);
  }
}

// Sets out(k), for every compound, to the sum of term(l, s, k) over the
// sediment layers of every segment.
template <class Term>
void SumOverSedimentLayers(const BalanceInputs& in, CompoundVal& out, Term term) {
  for (int k = 1; k <= in.NumCompounds; ++k) {
    double sum = 0.0;
    for (int s = 1; s <= in.NumSeg; ++s)
      for (int l = 1; l <= in.NumLay; ++l) sum += term(l, s, k);
    out.Set(k, sum);
  }
}

}  // namespace

MassBalance::MassBalance(const Dimensions& dims) : dims_(&dims) {
  for (CompoundVal* c : Containers()) c->Bind(dims);
}

std::array<CompoundVal*, 28> MassBalance::Containers() {
  return {&AmaWatLay_, &AmaSed_, &AmaLiqWatLay_, &AmaSorSusSol_, &AmaSorMph_, &AmaLiqSed_,
          &AmaSorSed_, &AmaIniWatLay_, &AmaIniSed_, &AmaErrWatLay_, &AmaErrSed_, &AmaTraWatLay_,
          &AmaForWatLay_, &AmaVolWatLay_, &AmaDrfWatLay_, &AmaAtmDepWatLay_, &AmaDraWatLay_,
          &AmaRnoWatLay_, &AmaSedInWatLay_, &AmaSedOutWatLay_, &AmaDwnWatLay_, &AmaUpsWatLay_,
          &AmaTraSed_, &AmaForSed_, &AmaWatLayInSed_, &AmaWatLayOutSed_, &AmaDwnSed_, &AmaErsSed_};
}

void MassBalance::Initialise(BalanceInputs& in) {
  for (CompoundVal* c : Containers()) c->Alloc();
  initialised_ = true;

  UpdateAmaWatLay(in);
  UpdateAmaSed(in);
  UpdateAmaLiqWatLay(in);
  UpdateAmaSorSusSol(in);
  UpdateAmaSorMph(in);
  UpdateAmaLiqSed(in);
  UpdateAmaSorSed(in);

  // The initial masses are those of the state the solvers start from, every
  // compound in both compartments.
  for (int k = 1; k <= dims_->NumCompounds; ++k) {
    AmaIniWatLay_.Set(k, AmaWatLay_.Get(k));
    AmaIniSed_.Set(k, AmaSed_.Get(k));
  }
  // A drift event at the start time has been added to the start state by
  // its event solve: the initial masses are those before it, and the drift
  // is booked as drift. (A solve still to come books it in the next step.)
  if (!in.FlgEvtSol) {
    for (int k = 1; k <= in.NumCompounds; ++k) {
      const double drf = DriftOf(in, k);
      if (drf == 0.0) continue;
      AmaIniWatLay_.Set(k, AmaIniWatLay_.Get(k) - drf);
      Add(AmaDrfWatLay_, k, drf);
    }
    for (double& v : in.LoaDrfSeg) v = 0.0;
  }
}

// The mass of the spray drift of the last event that compound k receives:
// compound 1 as placed on the segments, the metabolites formed on the
// treated upstream catchment (FOCUS watercourse).
double MassBalance::DriftOf(const BalanceInputs& in, int k) {
  const int last = std::min(in.NumSeg, static_cast<int>(in.LoaDrfSeg.size()) - 1);
  const std::span<const double> loa = in.LoaDrfSeg, len = in.LenSeg;
  double drf = 0.0;
  for (int s = 1; s <= last; ++s) drf += loa[U(s)] * At(len, s);
  if (k == 1) return drf;
  const bool course = in.OptWaterSystemType == OptWaterSystemTypeWaterCourse;
  if (in.FOCUS && course && in.FraPrtDauWat) {
    const double fra = in.FraPrtDauWat(1, k);
    if (fra > 0.0) return in.RatAreaUpsApp * fra * in.FraMetForDrfUps * drf;
  }
  return 0.0;
}

void MassBalance::UpdateAmaWatLay(const BalanceInputs& in) {
  for (int k = 1; k <= in.NumCompounds; ++k) {
    double sum = 0.0;
    for (int s = 1; s <= in.NumSeg; ++s)
      sum += in.ConSysWatLay(s, k) * At(in.AreaCrs, s) * At(in.LenSeg, s);
    AmaWatLay_.Set(k, sum);
  }
}

void MassBalance::UpdateAmaSed(const BalanceInputs& in) {
  const int nl = in.NumLay;
  const std::size_t nLay = U(std::max(nl, 0));
  const bool plain = !in.ConSysSed.Empty() && !in.PerSed.empty() && !in.ThiLay.empty();
  for (int k = 1; k <= in.NumCompounds; ++k) {
    double sum = 0.0;
    // The columns four at a time, the rest one by one.
    std::array<double, 4> four{};
    for (int s = 1; s <= in.NumSeg; ++s) {
      double col = 0.0;
      if (!plain) {
        for (int l = 1; l <= nl; ++l)
          col += in.ConSysSed(l, s, k) * At(in.PerSed, l) * At(in.ThiLay, l);
      } else {
        // The column of segment s, and the layer properties from layer 1 on.
        const double* c = in.ConSysSed.V.data() + (U(k - 1) * U(in.ConSysSed.NumSeg) + U(s - 1)) * nLay;
        const double* per = in.PerSed.data() + 1;
        const double* thi = in.ThiLay.data() + 1;
        const int inFour = (s - 1) % 4;
        if (inFour == 0 && s + 3 <= in.NumSeg) FourColumnSums(nLay, c, nLay, per, thi, four.data());
        if (s - inFour + 3 <= in.NumSeg) {
          col = four[U(inFour)];
        } else {
          for (std::size_t l = 0; l < nLay; ++l) col += c[l] * per[l] * thi[l];
        }
      }
      sum += col * At(in.LenSeg, s);
    }
    AmaSed_.Set(k, sum);
  }
}

void MassBalance::UpdateAmaLiqWatLay(const BalanceInputs& in) {
  SumOverSegments(in, AmaLiqWatLay_, [&](int s, int k) {
    return in.ConLiqWatLay(s, k) * At(in.AreaCrs, s) * At(in.LenSeg, s);
  });
}

void MassBalance::UpdateAmaSorSusSol(const BalanceInputs& in) {
  SumOverSegments(in, AmaSorSusSol_, [&](int s, int k) {
    return in.CntSorSusSol(s, k) * in.ConSus * At(in.AreaCrs, s) * At(in.LenSeg, s);
  });
}

void MassBalance::UpdateAmaSorMph(const BalanceInputs& in) {
  SumOverSegments(in, AmaSorMph_, [&](int s, int k) {
    return in.CntSorMph(s, k) * in.AmaMphWatLay * in.PerWet * At(in.LenSeg, s);
  });
}

void MassBalance::UpdateAmaLiqSed(const BalanceInputs& in) {
  SumOverSedimentLayers(in, AmaLiqSed_, [&](int l, int s, int k) {
    return in.ConLiqSed(l, s, k) * At(in.ThetaSat, l) * At(in.PerSed, l) * At(in.ThiLay, l) *
           At(in.LenSeg, s);
  });
}

void MassBalance::UpdateAmaSorSed(const BalanceInputs& in) {
  SumOverSedimentLayers(in, AmaSorSed_, [&](int l, int s, int k) {
    return in.CntSorSed(l, s, k) * At(in.Rho, l) * At(in.PerSed, l) * At(in.ThiLay, l) *
           At(in.LenSeg, s);
  });
}

void MassBalance::BookStep(BalanceInputs& in, bool masses) {
  if (!initialised_) Initialise(in);
  SizeZeros(in);
  BookWaterLayer(in);
  BookSediment(in);
  if (masses) UpdateMasses(in);
}

void MassBalance::UpdateMasses(const BalanceInputs& in) {
  if (!initialised_) return;
  UpdateAmaWatLay(in);
  UpdateAmaSed(in);
  if (AmaLiqWatLay_.Print) UpdateAmaLiqWatLay(in);
  if (AmaSorSusSol_.Print) UpdateAmaSorSusSol(in);
  if (AmaSorMph_.Print) UpdateAmaSorMph(in);
  if (AmaLiqSed_.Print) UpdateAmaLiqSed(in);
  if (AmaSorSed_.Print) UpdateAmaSorSed(in);
}

const double* MassBalance::Segments(const SegCmpView& v, int k) {
  if (v.Empty()) return zeros_.data();
  return v.V.data() + U(k - 1) * U(v.NumSeg);
}

const double* MassBalance::Elements(std::span<const double> a) {
  return a.empty() ? zeros_.data() : a.data();
}

MassBalance::Layer MassBalance::LayerOf(const LaySegCmpView& v, int lay, int k) {
  if (v.Empty()) return {zeros_.data(), 0};
  const std::size_t stride = U(v.NumLay);
  return {v.V.data() + U(k - 1) * U(v.NumSeg) * stride + U(lay - 1), stride};
}

void MassBalance::SizeZeros(const BalanceInputs& in) {
  const std::size_t n = U(std::max({in.NumSeg, in.NumLay, 0})) + 1;
  if (zeros_.size() < n) zeros_.assign(n, 0.0);
}

void MassBalance::BookWaterLayer(BalanceInputs& in) {
  const double dt = in.DelTimDrq;
  const int n = in.NumSeg;
  const bool variable = in.OptFloWat == OptFloWatVariable;
  const bool course = in.OptWaterSystemType == OptWaterSystemTypeWaterCourse;
  const double perSur = At(in.PerSedBou, 0);
  const double* lenSeg = Elements(in.LenSeg);
  const double* areaWgt = Elements(in.AreaCrsWgt);
  const double* widWgt = Elements(in.WidWatSurWgt);
  // Most steps have no drift to book: the loading is 0 and stays so.
  const bool drift = !AllPlusZero(in.LoaDrfSeg);

  for (int k = 1; k <= in.NumCompounds; ++k) {
    double tra = 0.0, form = 0.0, vol = 0.0, sedIn = 0.0, sedOut = 0.0;
    // Element s - 1 for segment s.
    const double* ratTra = Segments(in.RatTraWatLay, k);
    const double* ratFor = Segments(in.RatForWatLay, k);
    const double* flmVol = Segments(in.FlmVol, k);
    const double* flmExc = Segments(in.FlmWatLaySed, k);
    for (int s = 1; s <= n; ++s) {
      const double len = lenSeg[s];
      const double area = areaWgt[s];
      tra -= dt * ratTra[s - 1] * area * len;
      form += dt * ratFor[s - 1] * area * len;
      vol += dt * flmVol[s - 1] * len * widWgt[s];
      const double f = flmExc[s - 1];
      const double exc = f * perSur * len * dt;
      if (f < 0.0) sedIn += exc;
      if (f > 0.0) sedOut += exc;
    }
    Add(AmaTraWatLay_, k, tra);
    Add(AmaForWatLay_, k, form);
    Add(AmaVolWatLay_, k, vol);
    Add(AmaSedInWatLay_, k, sedIn);
    Add(AmaSedOutWatLay_, k, sedOut);

    // Spray drift of the last event.
    const double drf = drift ? DriftOf(in, k) : 0.0;
    if (k == 1 || drf > 0.0) Add(AmaDrfWatLay_, k, drf);

    // Atmospheric deposition of an NL application, compound 1 only.
    if (k == 1 && in.FlgAppNL) {
      double dep = 0.0;
      for (int s = 1; s <= n; ++s)
        dep += in.FlmAtmDep(s, 1) * At(in.WidWatSurWgt, s) * At(in.LenSeg, s) * dt;
      Add(AmaAtmDepWatLay_, k, dep);
    }

    if (variable) BookLateralEntries(in, k);

    // Outflow across the downstream end, while the water leaves there (a
    // single segment always passes its discharge): the discharge times the
    // mobile concentration, dissolved and sorbed on suspended solids, at the
    // start of the step.
    if (n >= 1 && (n == 1 || !(At(in.QBou, n) < 0.0)))
      Add(AmaDwnWatLay_, k,
          -dt * At(in.QBouWgt, n) * (in.ConLiqWatLayPrv(n, k) + in.ConSus * SorOld(in, n, k)));

    // The upstream end: entries from the upstream catchment, and the mass
    // carried out of segment 1 while the flow there is reversed.
    double ups = 0.0;
    if (variable && course) ups += UpstreamEntry(in, k);
    if (n > 1 && At(in.QBou, 0) < 0.0)
      ups += At(in.QBouWgt, 1) * dt * (in.ConLiqWatLayPrv(1, k) + in.ConSus * SorOld(in, 1, k));
    if (ups != 0.0) Add(AmaUpsWatLay_, k, ups);
  }
  // The drift is booked once.
  if (drift)
    for (double& v : in.LoaDrfSeg) v = 0.0;
}

void MassBalance::BookLateralEntries(const BalanceInputs& in, int k) {
  const double dt = in.DelTimDrq;
  const int n = in.NumSeg;
  const bool pond = in.OptWaterSystemType == OptWaterSystemTypePond;
  const bool course = in.OptWaterSystemType == OptWaterSystemTypeWaterCourse;
  // Which field entries a source delivers: drainage (GRULF, MACRO, and KIV
  // into a watercourse), runoff (PRZM, and GRULF into a pond).
  const bool draSrc = in.OptLoa == OptLoaGRULF || in.OptLoa == OptLoaMACRO ||
                      (in.OptLoa == OptLoaKIV && course);
  const bool rnfSrc = in.OptLoa == OptLoaPRZM || (in.OptLoa == OptLoaGRULF && pond);
  double dra = 0.0, rnf = 0.0;
  if (pond) {
    // The pond's field delivers over the whole pond surface, shared by the
    // segments in proportion to their length; a GRULF field enters the
    // first segment only.
    const double perLen = in.Len > 0.0 ? in.AreaSurPnd * dt / in.Len : 0.0;
    const int last = in.OptLoa == OptLoaGRULF ? std::min(n, 1) : n;
    for (int s = 1; s <= last; ++s) {
      if (draSrc) dra += in.FlmDraWgt(s, k) * perLen * At(in.LenSeg, s);
      if (rnfSrc) rnf += in.FlmRnfWgt(s, k) * perLen * At(in.LenSeg, s);
    }
  } else if (course) {
    for (int s = 1; s <= n; ++s) {
      if (draSrc) dra += in.FlmDraWgt(s, k) * in.WidFldDra * At(in.LenSeg, s) * dt;
      if (rnfSrc) rnf += in.FlmRnfWgt(s, k) * in.WidFldRnf * At(in.LenSeg, s) * dt;
    }
  }
  Add(AmaDraWatLay_, k, dra);
  Add(AmaRnoWatLay_, k, rnf);
}

double MassBalance::SorOld(const BalanceInputs& in, int seg, int k) {
  if (in.SorbedEnd != nullptr && !in.ConLiqWatLayOld.Empty() && in.CntSorSusSolOld)
    return in.SorbedEnd->Of(seg, k, in.ConLiqWatLayOld(seg, k),
                            [&] { return in.CntSorSusSolOld(seg, k); });
  return in.CntSorSusSolOld ? in.CntSorSusSolOld(seg, k) : in.CntSorSusSol(seg, k);
}

double MassBalance::UpstreamEntry(const BalanceInputs& in, int k) const {
  const double dt = in.DelTimDrq;
  const double area = in.AreaUpsWatCrs * in.RatAreaUpsApp;
  // The upstream catchment delivers the areic flux of the first segment's
  // field over its treated area, metabolites formed on the way included.
  const auto withParents = [&](const SegCmpView& flm) {
    double sum = flm(1, k);
    if (in.FraPrtDauWat)
      for (int p : in.CmpSoil) {
        if (p < 1 || p > in.NumCompounds) continue;
        const double f = in.FraPrtDauWat(p, k);
        if (f > 0.0) sum += f * in.FraMetForDraRnfUps * flm(1, p);
      }
    return sum;
  };
  switch (in.OptLoa) {
    case OptLoaMACRO:
      return in.OptUpsInp == OptUpsInpYes ? area * withParents(in.FlmDraWgt) * dt : 0.0;
    case OptLoaPRZM:
      return in.OptUpsInp == OptUpsInpYes ? area * withParents(in.FlmRnfWgt) * dt : 0.0;
    case OptLoaKIV:
      return in.FlmGrhWgt(1, k) * dt;
    default:  // drift only and GRULF: no entry from upstream
      return 0.0;
  }
}

void MassBalance::BookSediment(const BalanceInputs& in) {
  const double dt = in.DelTimDrq;
  const int n = in.NumSeg;
  const int nl = in.NumLay;
  const std::size_t nLay = U(std::max(nl, 0));
  const double perSur = At(in.PerSedBou, 0);
  const bool variable = in.OptFloWat == OptFloWatVariable;
  // Seepage through the lower boundary, per metre of water body (m2.s-1).
  const double spgBot = in.WidFldDra * in.FlwWatSpgBot;
  const double* lenSeg = Elements(in.LenSeg);
  // The volume of every layer per metre of perimeter (element l - 1 for
  // layer l), the same for every column; formed again only when the layers
  // come from other storage (BalanceInputs: the same storage, the same
  // layers).
  const LayerStorage layers{in.PerSed.data(), in.PerSed.size(), in.ThiLay.data(), in.ThiLay.size()};
  if (lay_vol_.size() != nLay || !(layers == lay_vol_of_)) {
    lay_vol_.assign(nLay, 0.0);
    const double* perSed = Elements(in.PerSed);
    const double* thiLay = Elements(in.ThiLay);
    for (int l = 1; l <= nl; ++l) lay_vol_[U(l - 1)] = perSed[l] * thiLay[l];
    lay_vol_of_ = layers;
  }
  const double* v = lay_vol_.data();
  // col(s - 1) = the sum over the layers of column s of rate times the layer
  // volume, layer 1 first; none (nullptr) for a process the run does not
  // have or a rate that is 0 everywhere (a rate that is mostly so, as
  // formation without a parent, is tested for that first): its term then
  // stays 0, as the sum of its zeros would. Four columns are summed side by
  // side, layer by layer: each sum keeps its order, and the columns do not
  // wait for one another.
  const auto columns = [&](const LaySegCmpView& rate, int k, std::vector<double>& col,
                           bool mostlyZero) -> const double* {
    const std::size_t nSeg = U(std::max(n, 0));
    if (col.size() != nSeg) col.assign(nSeg, 0.0);
    const std::size_t stride = rate.Empty() ? 0 : U(rate.NumLay);
    const double* r = rate.Empty() ? nullptr : rate.V.data() + U(k - 1) * U(rate.NumSeg) * stride;
    if (r == nullptr || (mostlyZero && AllZero(r, nSeg * stride))) return nullptr;
    std::size_t s = 0;
    for (; s + 4 <= nSeg; s += 4) FourColumnSums(nLay, r + s * stride, stride, v, nullptr, &col[s]);
    if (s < nSeg && nSeg >= 4) {
      // The last four columns again, of which those left are taken (the
      // others come out as they did).
      std::array<double, 4> last;
      FourColumnSums(nLay, r + (nSeg - 4) * stride, stride, v, nullptr, last.data());
      for (; s < nSeg; ++s) col[s] = last[s + 4 - nSeg];
    }
    for (; s < nSeg; ++s) {
      const double* rs = r + s * stride;
      double a = 0.0;
      for (std::size_t l = 0; l < nLay; ++l) a += rs[l] * v[l];
      col[s] = a;
    }
    return col.data();
  };

  for (int k = 1; k <= in.NumCompounds; ++k) {
    double tra = 0.0, form = 0.0, wIn = 0.0, wOut = 0.0, dwn = 0.0, ers = 0.0;
    const double* colTra = columns(in.RatTraSed, k, col_tra_, false);
    const double* colFor = columns(in.RatForSed, k, col_for_, true);
    // The flux through the sediment surface and the deepest layer's
    // concentration at the start of the step, of every column; the eroded
    // flux of every segment (element s - 1).
    const Layer flmTop = nl >= 1 ? LayerOf(in.FlmSed, 1, k) : Layer{zeros_.data(), 0};
    const Layer conBot = nl >= 1 ? LayerOf(in.ConLiqSedOld, nl, k) : Layer{zeros_.data(), 0};
    const double* flmErs = Segments(in.FlmErsWgt, k);
    for (int s = 1; s <= n; ++s) {
      const double len = lenSeg[s];
      if (colTra != nullptr) tra -= dt * colTra[s - 1] * len;
      if (colFor != nullptr) form += dt * colFor[s - 1] * len;
      if (nl >= 1) {
        const double f = flmTop.At(s);
        if (f > 0.0) wIn -= f * perSur * len * dt;
        if (f < 0.0) wOut -= f * perSur * len * dt;
        // The seepage water leaves with the deepest layer's concentration at
        // the start of the step, or enters from below with ConWatSpg.
        const double c = spgBot >= 0.0 ? conBot.At(s) : in.ConWatSpg;
        dwn -= spgBot * c * len * dt;
      }
      // Eroded mass enters with PRZM coupling only.
      if (variable && in.OptLoa == OptLoaPRZM) {
        if (in.OptWaterSystemType == OptWaterSystemTypePond)
          ers += in.Len > 0.0 ? flmErs[s - 1] * in.AreaErsSurPnd / in.Len * len * dt : 0.0;
        else if (in.OptWaterSystemType == OptWaterSystemTypeWaterCourse)
          ers += flmErs[s - 1] * in.WidFldErs * len * dt;
      }
    }
    Add(AmaTraSed_, k, tra);
    Add(AmaForSed_, k, form);
    Add(AmaWatLayInSed_, k, wIn);
    Add(AmaWatLayOutSed_, k, wOut);
    Add(AmaDwnSed_, k, dwn);
    Add(AmaErsSed_, k, ers);
  }
}

double MassBalance::RelErrWatLay(int k) const {
  auto& self = const_cast<MassBalance&>(*this);
  const double present = self.AmaWatLay_.Get(k);
  if (!(present > kMassMin)) return 0.0;
  const double in = present + self.AmaIniWatLay_.Get(k) + self.AmaSedOutWatLay_.Get(k) +
                    self.AmaUpsWatLay_.Get(k) + self.AmaRnoWatLay_.Get(k) +
                    self.AmaDrfWatLay_.Get(k) + self.AmaAtmDepWatLay_.Get(k) +
                    self.AmaDraWatLay_.Get(k) + self.AmaForWatLay_.Get(k);
  return self.AmaErrWatLay_.Get(k) / in;
}

double MassBalance::RelErrSed(int k) const {
  auto& self = const_cast<MassBalance&>(*this);
  const double present = self.AmaSed_.Get(k);
  if (!(present > kMassMin)) return 0.0;
  const double in = present + self.AmaIniSed_.Get(k) + self.AmaWatLayOutSed_.Get(k) +
                    self.AmaErsSed_.Get(k) + self.AmaForSed_.Get(k);
  return self.AmaErrSed_.Get(k) / in;
}

// The name of compound k as a text of 32 characters, of which the messages
// show six.
std::string MassBalance::PaddedName(int k) const {
  std::string n = CompoundName ? CompoundName(k) : std::string();
  if (n.size() < 32) n.resize(32, ' ');
  return n;
}

void MassBalance::WarnRelErr(int k, double r, std::string_view format, double timWat) {
  Warn(1, mu::Fmt(format, {PaddedName(k)}),
       mu::Fmt("('At time: ',a17)", {DayToDateStr(timWat).Str()}),
       mu::Fmt("('Difference in cumulative fluxes and mass present (%):',f9.2)",
               {std::fabs(r) * 100.0}));
}

void MassBalance::WarnExchange(double d, double timWat) {
  Warn(-2, "Mass fluxes between water and sediment not consistent",
       mu::Fmt("('At time: ',a17)", {DayToDateStr(timWat).Str()}),
       mu::Fmt("('Difference in cumulative of mass fluxes (%):',f9.5)", {d * 100.0}));
}

void MassBalance::CheckBalance(double timWat) {
  if (!initialised_) return;
  // The relative error r of compound k in one compartment: kept when it is
  // the largest so far, a warning (first line by format) above 0.1%.
  const auto relative = [&](int k, double r, double& maxRelErr, std::string_view format) {
    maxRelErr = std::max(maxRelErr, std::fabs(r));
    if (mu::FloatGT(std::fabs(r), 0.001, kTol)) WarnRelErr(k, r, format, timWat);
  };
  for (int k = 1; k <= dims_->NumCompounds; ++k) {
    const double errWat = -AmaWatLay_.Get(k) + AmaIniWatLay_.Get(k) + AmaTraWatLay_.Get(k) +
                          AmaSedInWatLay_.Get(k) + AmaSedOutWatLay_.Get(k) +
                          AmaDwnWatLay_.Get(k) + AmaUpsWatLay_.Get(k) + AmaRnoWatLay_.Get(k) +
                          AmaVolWatLay_.Get(k) + AmaDrfWatLay_.Get(k) +
                          AmaAtmDepWatLay_.Get(k) + AmaDraWatLay_.Get(k) + AmaForWatLay_.Get(k);
    AmaErrWatLay_.Set(k, errWat);
    if (AmaWatLay_.Get(k) > kMassMin)
      relative(k, RelErrWatLay(k), max_rel_err_wat_lay_,
               "('Mass balance error of substance: ',a6,' in water layer > 0.1%')");

    const double errSed = -AmaSed_.Get(k) + AmaIniSed_.Get(k) + AmaTraSed_.Get(k) +
                          AmaWatLayInSed_.Get(k) + AmaWatLayOutSed_.Get(k) + AmaDwnSed_.Get(k) +
                          AmaErsSed_.Get(k) + AmaForSed_.Get(k);
    AmaErrSed_.Set(k, errSed);
    if (AmaSed_.Get(k) > kMassMin)
      relative(k, RelErrSed(k), max_rel_err_sed_,
               "('Mass balance error of substance: ',a6,' in sediment layer > 0.1%')");

    const auto consistency = [&](double waterSide, double sedSide) {
      if (!mu::FloatNE(waterSide, 0.0, kTol)) return;
      const double d = std::fabs((waterSide + sedSide) / waterSide);
      max_rel_dif_exc_ = std::max(max_rel_dif_exc_, d);
      if (mu::FloatGT(d, 1e-6, kTol)) WarnExchange(d, timWat);
    };
    consistency(AmaSedInWatLay_.Get(k), AmaWatLayOutSed_.Get(k));
    consistency(AmaSedOutWatLay_.Get(k), AmaWatLayInSed_.Get(k));
  }
}

void MassBalance::CheckFinite(const BalanceInputs& in, bool massesCurrent) {
  if (!initialised_) return;
  const auto fail = [&](const std::string& what, const std::string& where) {
    const std::string time = DayToDateStr(in.TimWat).Str();
    mu::Fail("Balance", what + " is not a finite number", where + " at time " + time,
             "An input far outside its physical range is the likely cause; check the inputs");
  };
  for (int i = 1; i <= in.NumSeg && i < static_cast<int>(in.AreaCrs.size()); ++i) {
    if (!std::isfinite(in.AreaCrs[static_cast<std::size_t>(i)]))
      fail("Cross-section area AreaCrs", "In segment " + std::to_string(i));
  }
  for (int k = 1; k <= dims_->NumCompounds; ++k) {
    // The compound's name, formed only for a message.
    const auto cmp = [&] {
      return CompoundName ? std::string(mu::Trim(CompoundName(k))) : std::to_string(k);
    };
    // The masses present sum every concentration times a finite factor or
    // 0: a concentration that is not a finite number makes its mass one.
    // Finite masses of this state leave nothing to look for.
    const bool finite = massesCurrent && k <= in.NumCompounds &&
                        std::isfinite(AmaWatLay_.Get(k)) && std::isfinite(AmaSed_.Get(k));
    for (int i = 1; i <= in.NumSeg && !finite; ++i) {
      if (!std::isfinite(in.ConSysWatLay(i, k)))
        fail("Concentration ConSysWatLay of substance " + cmp(), "In segment " + std::to_string(i));
      for (int l = 1; l <= in.NumLay && !in.ConSysSed.Empty(); ++l) {
        if (!std::isfinite(in.ConSysSed(l, i, k)))
          fail("Concentration ConSysSed of substance " + cmp(),
               "In layer " + std::to_string(l) + " under segment " + std::to_string(i));
      }
    }
    const std::pair<const char*, double> terms[] = {
        {"Mass in water layer AmaWatLay", AmaWatLay_.Get(k)},
        {"Mass in sediment AmaSed", AmaSed_.Get(k)},
        {"Transformation in water layer AmaTraWatLay", AmaTraWatLay_.Get(k)},
        {"Volatilisation AmaVolWatLay", AmaVolWatLay_.Get(k)},
        {"Outflow AmaDwnWatLay", AmaDwnWatLay_.Get(k)},
        {"Inflow AmaUpsWatLay", AmaUpsWatLay_.Get(k)},
        {"Drainage entry AmaDraWatLay", AmaDraWatLay_.Get(k)},
        {"Runoff entry AmaRnoWatLay", AmaRnoWatLay_.Get(k)},
        {"Transformation in sediment AmaTraSed", AmaTraSed_.Get(k)}};
    for (const auto& [name, value] : terms) {
      if (!std::isfinite(value)) fail(std::string(name) + " of substance " + cmp(), "In the balance");
    }
  }
}

void MassBalance::Warn(int flag, std::string m1, std::string m2, std::string m3) {
  if (!warn_) return;
  mu::ErrorRecord rec;
  rec.ErrFlag = flag;
  rec.RoutineName = "Balance";
  rec.Message1 = std::move(m1);
  rec.Message2 = std::move(m2);
  rec.Message3 = std::move(m3);
  warn_(rec);
}

double WaterVolumeBalance::Volume(std::span<const double> dep, std::span<const double> lenSeg,
                                  int numSeg, double wid, double slo) {
  double vol = 0.0;
  for (int i = 1; i <= numSeg; ++i) {
    const double h = At(dep, i);
    vol += (h * wid + h * h * slo) * At(lenSeg, i);
  }
  return vol;
}

}  // namespace fate
