/*
 * Fills segment and boundary geometry arrays from segment depths with the single-depth trapezoid
 * formulas of the header, and derives the space weights at the segment boundaries. Each loop runs
 * over segment or boundary numbers, so element 0 of the segment arrays is left as it is.
 */
#include "fate/watersystem/cross_section.h"

#include <cstddef>

namespace fate {

namespace {
std::size_t U(int i) { return static_cast<std::size_t>(i); }
}  // namespace

void CalcAreaCrsRange(double wid_wat_sys, double slo_sid_wat_sys, std::span<const double> dep,
                      std::span<double> area, int first, int last) {
  for (int i = first; i <= last; ++i) {
    area[U(i)] = AreaCrsOfDepth(wid_wat_sys, slo_sid_wat_sys, dep[U(i)]);
  }
}

void CalcAreaCrsBouRange(double wid_wat_sys, double slo_sid_wat_sys, std::span<const double> dep,
                         std::span<double> area_bou, int num_seg) {
  for (int i = 1; i <= num_seg - 1; ++i) {
    // Boundary i takes the mean depth of its two neighbours: depths 0.4 and 0.6 m give the area at
    // 0.5 m.
    const double h = 0.5 * (dep[U(i)] + dep[U(i + 1)]);
    area_bou[U(i)] = AreaCrsOfDepth(wid_wat_sys, slo_sid_wat_sys, h);
  }
}

void CalcWidWatSurRange(double wid_wat_sys, double slo_sid_wat_sys, std::span<const double> dep,
                        std::span<double> wid, int num_seg) {
  for (int i = 1; i <= num_seg; ++i) {
    wid[U(i)] = WidWatSurOfDepth(wid_wat_sys, slo_sid_wat_sys, dep[U(i)]);
  }
}

void CalcFacWgtBouRange(double fac_wgt_spa, std::span<const double> len_seg, std::span<const double> x,
                        std::span<double> fac_wgt_bou, int num_seg) {
  if (num_seg < 1) return;
  // A single segment has no inner boundary: its downstream boundary gets weight 1.
  if (num_seg == 1) {
    fac_wgt_bou[1] = 1.0;
    return;
  }
  const double w = fac_wgt_spa;
  for (int i = 1; i <= num_seg - 1; ++i) {
    const double dx = x[U(i + 1)] - x[U(i)];
    if (w <= 0.0 || w > 0.5) {
      // Segments of 10 m with centres 10 m apart: w = 1 gives (5 + 5) / 10 = 1, while w = 0.25
      // takes the other branch and gives 0.25.
      fac_wgt_bou[U(i)] = (0.5 * len_seg[U(i)] + (w - 0.5) * len_seg[U(i + 1)]) / dx;
    } else {
      fac_wgt_bou[U(i)] = w * len_seg[U(i)] / dx;
    }
  }
  // The downstream boundary has no next segment, so it repeats the weight of the last inner
  // boundary.
  fac_wgt_bou[U(num_seg)] = fac_wgt_bou[U(num_seg - 1)];
}

}  // namespace fate
