/*
 * Converts the input dispersion coefficient to per-second units and picks the Fischer coefficient
 * from the edition text. It also fills the shear velocities and the Fischer dispersion at each
 * inner boundary, clamping each result to the lower limit.
 */
#include "fate/substance/dispersion.h"

#include <cassert>

#include "fate/substance/process_constants.h"

namespace fate {

double CofDisPhsOfInput(double cofDisPhsInpPerDay) {
  const double k = cofDisPhsInpPerDay / SecondsPerDay;
  // Any result at or below the limit, including zero or negative input, returns CofDisPhsMin; for
  // example 10 m2.d-1 gives the limit.
  return k <= CofDisPhsMin ? CofDisPhsMin : k;
}

double CofDisFisOfEdition(std::string_view callingProgram) {
  // "NL" and "KIV" must match exactly, while "FOCUS" and "China" only need to appear somewhere in
  // the text.
  if (callingProgram.find("FOCUS") != std::string_view::npos) return 0.273;
  if (callingProgram == "NL" || callingProgram == "KIV") return 0.028;
  if (callingProgram.find("China") != std::string_view::npos) return 0.273;
  return 0.0;
}

void CalcCofDisPhsFischer(double cofDisFis, std::span<const double> qBou,
                          std::span<const double> areaCrs, std::span<const double> areaCrsBou,
                          std::span<const double> widWatSur, std::span<const double> depWat,
                          std::span<double> velShr, std::span<double> cofDisPhs) {
  const std::size_t n = velShr.size();  // NumSeg + 1
  assert(qBou.size() == n && areaCrs.size() == n && areaCrsBou.size() == n &&
         widWatSur.size() == n && depWat.size() == n && cofDisPhs.size() == n);
  // With fewer than two elements there is no segment, so nothing is written.
  if (n < 2) return;
  const std::size_t numSeg = n - 1;
  for (std::size_t i = 1; i <= numSeg; ++i)
    velShr[i] = areaCrs[i] > 0.0 ? 0.1 * (qBou[i] / areaCrs[i]) : 0.0;
  for (std::size_t i = 1; i < numSeg; ++i) {
    // A zero shear velocity would divide by zero, and a NaN depth or cross-section also fails the
    // > tests, so each of these gets the limit.
    if (NearlyEqual(velShr[i], 0.0) || !(depWat[i] > 0.0) || !(areaCrsBou[i] > 0.0)) {
      cofDisPhs[i] = CofDisPhsMin;
      continue;
    }
    const double u = qBou[i] / areaCrsBou[i];
    const double w = 0.5 * (widWatSur[i] + widWatSur[i + 1]);
    const double k = cofDisFis * u * u * w * w / (depWat[i] * velShr[i]);
    cofDisPhs[i] = k <= CofDisPhsMin ? CofDisPhsMin : k;
  }
}

}  // namespace fate
