// Exchange surfaces of the sediment below the trapezoidal channel: the
// exchanging perimeter at every layer boundary and node, the cross-section of
// the top layers that receive eroded mass, the seepage water flux through
// every layer boundary, and the erosion and target layers. The per-layer
// copy of the water temperature is the sediment module's (TemSedLay).
#pragma once

#include <span>

#include "fate/core/containers.h"
#include "fate/watersystem/sediment_grid.h"
#include "lib/keyword_file.h"

namespace fate {

// The channel as the sediment sees it (table WaterBody).
struct ChannelGeometry {
  double WidWatSys = 0.0;     // bottom width (m)
  double SloSidWatSys = 0.0;  // side slope, horizontal over vertical (-)
  double DepWatDefPer = 0.0;  // water depth that defines the exchanging perimeter (m)
};

// Exchanging perimeter (m) at depth z (m, <= 0) below the channel bed: the
// bottom width, widened by -2*z*t below the bed (t = 1 for vertical sides,
// else tan(arctan(1/s)/2)), plus both slant sides over the height D - z.
double PerimeterAtDepth(const ChannelGeometry& geometry, double z);

// Number of top layers whose lower boundary equals -thickness within the
// fate model's tolerance (1e-9), so that boundaries accumulated layer by layer
// match the thickness written in the input; 0 when no boundary matches.
int LayersOfThickness(const SedimentGrid& grid, double thickness);

class SedimentExchange {
 public:
  // kw, grid and dims must outlive the object.
  SedimentExchange(mu::KeywordFile& kw, const SedimentGrid& grid, const Dimensions& dims);
  SedimentExchange(const SedimentExchange&) = delete;
  SedimentExchange& operator=(const SedimentExchange&) = delete;

  // Perimeters at the nodes of layers 1..NumLay and at the boundaries
  // 0..NumLay-1 (boundary NumLay stays 0).
  void CalcPerSed(const ChannelGeometry& geometry);
  void CalcPerSedBou(const ChannelGeometry& geometry);
  double PerSed(int i) { return per_sed_.Get(i); }
  double PerSedBou(int i) { return per_sed_bou_.Get(i); }
  std::span<const double> PerSedValues() {
    Ensure(per_sed_);
    return per_sed_.Values();
  }
  std::span<const double> PerSedBouValues() {
    Ensure(per_sed_bou_);
    return per_sed_bou_.Values();
  }

  // Cross-section (m2) of the layers that receive eroded mass.
  void CalcAreaSedErs();
  double AreaSedErs() { return area_sed_ers_.Get(); }

  // The pond seepage rate of the flow routine (m3.m-2.s-1; 0 outside the
  // China edition).
  double FlwWatSpg() const { return flw_wat_spg_pond_; }
  void SetFlwWatSpg(double value) { flw_wat_spg_pond_ = value; }

  // Seepage flux density through every boundary (m3.m-2.s-1). Outside the
  // China edition record FlwWatSpg (m3.m-2.d-1) is read on the first call and
  // boundaries 1..NumLay get it; boundary 0 keeps 0. In the China edition
  // every call scales the pond seepage rate by the ratio of the exchange area
  // at each boundary to the pond surface AreaSurPnd (m2; at least 0.001).
  void CalcFlwWatSpgBou(bool china, double Len, double AreaSurPnd);
  double FlwWatSpgBou(int i) { return flw_wat_spg_bou_.Get(i); }
  std::span<const double> FlwWatSpgBouValues() {
    Ensure(flw_wat_spg_bou_);
    return flw_wat_spg_bou_.Values();
  }

  // Number of top layers spanned by the thicknesses ThiLayErs and ThiLayTgt
  // (records read on the first query); GetThiLayTgt is the input thickness.
  int ThiLayErs();
  int ThiLayTgt();
  double GetThiLayTgt();

 private:
  static void Ensure(LayVal& c) {
    if (!c.Initialised()) c.Alloc();
  }

  mu::KeywordFile& kw_;
  const SedimentGrid& grid_;
  LayVal per_sed_, per_sed_bou_, flw_wat_spg_bou_;
  ScalarVal area_sed_ers_, thi_lay_ers_, thi_lay_tgt_;
  double flw_wat_spg_pond_ = 0.0;
  bool seepage_first_ = true;
  int num_lay_ers_ = 0;
  int num_lay_tgt_ = 0;
};

}  // namespace fate
