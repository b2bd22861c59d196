// Geometry of the trapezoidal cross-section of the water body: bottom width
// WidWatSys (m) and side slope SloSidWatSys (horizontal over vertical, -).
// Pure functions of the water depth h (m), single values and whole arrays.
#pragma once

#include <cmath>
#include <span>

namespace fate {

// Wet cross-section (m2): WidWatSys*h + SloSidWatSys*h^2.
inline double AreaCrsOfDepth(double wid_wat_sys, double slo_sid_wat_sys, double h) {
  return wid_wat_sys * h + slo_sid_wat_sys * h * h;
}

// Width of the water surface (m): WidWatSys + 2*h*SloSidWatSys.
inline double WidWatSurOfDepth(double wid_wat_sys, double slo_sid_wat_sys, double h) {
  return wid_wat_sys + 2.0 * h * slo_sid_wat_sys;
}

// Wetted perimeter (m): WidWatSys + 2*h*sqrt(1 + SloSidWatSys^2).
inline double PerWetOfDepth(double wid_wat_sys, double slo_sid_wat_sys, double h) {
  return wid_wat_sys + 2.0 * h * std::sqrt(1.0 + slo_sid_wat_sys * slo_sid_wat_sys);
}

// area[i] = AreaCrsOfDepth(dep[i]) for i = first..last (indices into the spans).
void CalcAreaCrsRange(double wid_wat_sys, double slo_sid_wat_sys, std::span<const double> dep,
                      std::span<double> area, int first, int last);

// Cross-section at the boundary between segments i and i+1, at the mean of
// their depths, for i = 1..NumSeg-1 (dep and area indexed by segment).
void CalcAreaCrsBouRange(double wid_wat_sys, double slo_sid_wat_sys, std::span<const double> dep,
                         std::span<double> area_bou, int num_seg);

// wid[i] = WidWatSurOfDepth(dep[i]) for i = 1..num_seg.
void CalcWidWatSurRange(double wid_wat_sys, double slo_sid_wat_sys, std::span<const double> dep,
                        std::span<double> wid, int num_seg);

// Space weights at the segment boundaries (FacWgtBou, indexed 1..NumSeg) from
// the space weight w (FacWgtSpa), the segment lengths LenSeg(i) and the
// segment centres X(i) (both indexed by segment, element 0 unused).
void CalcFacWgtBouRange(double fac_wgt_spa, std::span<const double> len_seg, std::span<const double> x,
                        std::span<double> fac_wgt_bou, int num_seg);

}  // namespace fate
