// Physical constants and unit factors of the substance processes.
//
// Inside the fate model rates are per second, concentrations in g.m-3,
// sorption coefficients in m3.g-1, temperatures in K and molar enthalpies in
// J.mol-1; the factors below convert the input units right after reading.
#pragma once

#include "lib/numeric.h"

namespace fate {

inline constexpr double GasConstant = 8.31432;        // J.mol-1.K-1
inline constexpr double Ln2 = 0.6931471805599453;
inline constexpr double SecondsPerDay = 86400.0;
inline constexpr double ZeroCelsius = 273.15;         // K
inline constexpr double JoulePerKiloJoule = 1000.0;
inline constexpr double M3PerGPerLPerKg = 1.0e-6;     // L.kg-1 -> m3.g-1
inline constexpr double GPerM3PerKgPerM3 = 1000.0;    // kg.m-3 -> g.m-3

// Absolute tolerance of the fate model's comparisons.
inline constexpr double FateTolerance = mu::kFateTolerance;

// The library comparisons at the fate model's tolerance.
inline bool NearlyEqual(double a, double b) { return mu::FloatEQ(a, b, FateTolerance); }
inline bool ClearlyGreater(double a, double b) { return mu::FloatGT(a, b, FateTolerance); }

}  // namespace fate
