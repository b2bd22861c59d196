// Longitudinal dispersion coefficient of the water layer.
//
// Per segment boundary, either one input value for all boundaries or the
// Fischer estimate K = c x u^2 x W^2 / (h x u*), with u the flow velocity at
// the boundary, W the mean surface width of the two segments, h the depth and
// u* = 0.1 x Q / A the velocity scale of the upstream segment; both with a
// lower limit of 50 m2.d-1.
//
// Arrays here are indexed as the segment containers are: element i is segment
// i or boundary i, i = 0 .. NumSeg (element 0 is the upstream boundary).
#pragma once

#include <span>
#include <string_view>

namespace fate {

// Lower limit of the dispersion coefficient (m2.s-1): 50 m2.d-1.
inline constexpr double CofDisPhsMin = 50.0 / 86400.0;

// The coefficient of the input mode (m2.s-1) from the input value in m2.d-1.
double CofDisPhsOfInput(double cofDisPhsInpPerDay);

// The coefficient of the Fischer formula for an edition text: 0.273 when it
// contains "FOCUS", 0.028 when it is "NL" or "KIV", 0.273 when it contains
// "China", 0 otherwise.
double CofDisFisOfEdition(std::string_view callingProgram);

// Fischer mode, all arrays of size NumSeg + 1:
//   velShr[i]    = 0.1 x qBou[i] / areaCrs[i]                 i = 1 .. NumSeg
//   cofDisPhs[i] = max-limited Fischer estimate at boundary i, i = 1 .. NumSeg - 1
// A boundary whose upstream segment has no flow (velShr 0 within 1e-9) gets
// the lower limit; so does one whose segment has no wet cross-section or
// depth, or whose boundary has no cross-section, where the formula has no
// meaning. Boundary NumSeg (the downstream end) and element 0 are left as they
// are.
void CalcCofDisPhsFischer(double cofDisFis, std::span<const double> qBou,
                          std::span<const double> areaCrs, std::span<const double> areaCrsBou,
                          std::span<const double> widWatSur, std::span<const double> depWat,
                          std::span<double> velShr, std::span<double> cofDisPhs);

}  // namespace fate
