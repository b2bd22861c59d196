/*
 * Computes the exchange geometry of the sediment under one channel. PerimeterAtDepth gives the
 * perimeters at layer nodes and boundaries. The erosion cross-section comes from those perimeters
 * and the layer thicknesses, and the seepage flux is set at each boundary. The erosion and target
 * layer counts are read from the keyword file on the first query and then cached. Ensure allocates
 * arrays on demand, so the accessors work before any Calc method has run.
 */
#include "fate/watersystem/sediment_exchange.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "lib/error.h"
#include "lib/numeric.h"

namespace fate {

namespace {
std::size_t U(int i) { return static_cast<std::size_t>(i); }
}  // namespace

double PerimeterAtDepth(const ChannelGeometry& g, double z) {
  const double W = g.WidWatSys;
  const double s = g.SloSidWatSys;
  const double D = g.DepWatDefPer;
  const bool vertical = mu::FloatEQ(s, 0.0, mu::kFateTolerance);
  if (vertical && mu::FloatEQ(D, 0.0, mu::kFateTolerance)) return W;
  // Example: W = 2, s = 0, D = 1 and z = -0.1 give t = 1 and 2 + 0.2 + 2*1.1*1 = 4.4 m.
  const double t = vertical ? 1.0 : std::tan(0.5 * std::atan(1.0 / s));
  return W - 2.0 * z * t + 2.0 * (D - z) * std::sqrt(1.0 + s * s);
}

int LayersOfThickness(const SedimentGrid& grid, double thickness) {
  for (int i = 1; i <= grid.NumLay(); ++i) {
    if (mu::FloatEQ(grid.ZBou(i), -thickness, mu::kFateTolerance)) return i;
  }
  return 0;
}

SedimentExchange::SedimentExchange(mu::KeywordFile& kw, const SedimentGrid& grid, const Dimensions& dims)
    : kw_(kw), grid_(grid), per_sed_(dims), per_sed_bou_(dims), flw_wat_spg_bou_(dims) {}

void SedimentExchange::CalcPerSed(const ChannelGeometry& geometry) {
  Ensure(per_sed_);
  auto out = per_sed_.Values();
  // Clamping to both sizes keeps the loop inside the array when the grid and the dimensions
  // disagree on NumLay.
  const int n = std::min(grid_.NumLay(), per_sed_.NumLay());
  for (int i = 1; i <= n; ++i) out[U(i)] = PerimeterAtDepth(geometry, grid_.Z(i));
}

void SedimentExchange::CalcPerSedBou(const ChannelGeometry& geometry) {
  Ensure(per_sed_bou_);
  auto out = per_sed_bou_.Values();
  const int n = std::min(grid_.NumLay(), per_sed_bou_.NumLay());
  for (int i = 0; i <= n - 1; ++i) out[U(i)] = PerimeterAtDepth(geometry, grid_.ZBou(i));
}

void SedimentExchange::CalcAreaSedErs() {
  const int n = std::min(ThiLayErs(), grid_.NumLay());
  const auto per = PerSedValues();
  double area = 0.0;
  // Example: three erosion layers of 0.01 m, each with a perimeter of 5 m, give 0.15 m2.
  for (int i = 1; i <= n && U(i) < per.size(); ++i) area += per[U(i)] * grid_.ThiLay(i);
  area_sed_ers_.Set(area);
}

void SedimentExchange::CalcFlwWatSpgBou(bool china, double Len, double AreaSurPnd) {
  if (seepage_first_) {
    flw_wat_spg_bou_.Alloc();
    if (!china) {
      ScalarVal input;
      // Division by 86400 turns the per-day input into a rate per second.
      const double flw = RdScalarVal(input, kw_, "FlwWatSpg", "(m3.m-2.d-1)", 0.0, 0.01) / 86400.0;
      auto out = flw_wat_spg_bou_.Values();
      // The sediment surface (boundary 0) passes the same seepage: the water
      // that enters the top layer comes from the water layer, which loses
      // the substance it carries.
      for (int i = 0; i <= flw_wat_spg_bou_.NumLay(); ++i) out[U(i)] = flw;
    }
    seepage_first_ = false;
  }
  if (china) {
    const auto per = PerSedBouValues();
    auto out = flw_wat_spg_bou_.Values();
    // Example: Len = 100 m, AreaSurPnd = 1000 m2, a pond rate of 1e-7 and a perimeter of 5 m give
    // 5e-8 at that boundary. The floor of 0.001 m2 keeps the divisor above zero.
    const double ratio = Len / std::max(0.001, AreaSurPnd) * flw_wat_spg_pond_;
    const std::size_t n = std::min(per.size(), out.size());
    for (std::size_t i = 0; i < n; ++i) out[i] = ratio * per[i];
  }
}

int SedimentExchange::ThiLayErs() {
  // Zero marks a count not yet found, since a matching thickness always spans at least one layer.
  if (num_lay_ers_ == 0) {
    const double thi = RdScalarVal(thi_lay_ers_, kw_, "ThiLayErs", "(m)", 1e-5, 1.0);
    num_lay_ers_ = LayersOfThickness(grid_, thi);
    if (num_lay_ers_ == 0) {
      mu::FailInFile(kw_.FileName().string(), "ThiLayErs",
                     "Thickness of sediment layers to which erosion mass is added must",
                     "be exactly equal to the total thickness of a number of sediment layers",
                     "in " + kw_.WhereRecord("ThiLayErs"));
    }
  }
  return num_lay_ers_;
}

int SedimentExchange::ThiLayTgt() {
  if (num_lay_tgt_ == 0) {
    const double thi = RdScalarVal(thi_lay_tgt_, kw_, "ThiLayTgt", "(m)", 1e-5, 1.0);
    num_lay_tgt_ = LayersOfThickness(grid_, thi);
    if (num_lay_tgt_ == 0) {
      mu::FailInFile(kw_.FileName().string(), "ThiLayTgt", "Thickness of target layer in sediment ",
                     "cannot be greater than the total thickness of the sediment",
                     "in " + kw_.WhereRecord("ThiLayTgt"));
    }
  }
  return num_lay_tgt_;
}

double SedimentExchange::GetThiLayTgt() {
  // Called first so that the record has been read into thi_lay_tgt_ before it is returned.
  ThiLayTgt();
  return thi_lay_tgt_.Get();
}

}  // namespace fate
