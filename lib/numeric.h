// Comparisons of reals within an absolute tolerance, rounding of tiny values
// to zero and the range checks of the number reader.
//
// The console programs never compare computed reals exactly. The tolerance is
// absolute (the same for values of any magnitude) and belongs to the program:
// the fate model uses kFateTolerance, the postprocessors kPostTolerance (the
// run's Profile carries the value).
#pragma once

#include <cmath>
#include <string_view>

namespace mu {

inline constexpr double kFateTolerance = 1e-9;
inline constexpr double kPostTolerance = 1e-8;
inline constexpr double kFateZeroIfSmallEps = 1e-32;
inline constexpr double kPostZeroIfSmallEps = 1e-25;

// d = a - b. FloatEQ and FloatNE are not complements: for abs(d) equal to the
// tolerance both are false.
inline bool FloatEQ(double a, double b, double tol) { return std::fabs(a - b) < tol; }
inline bool FloatNE(double a, double b, double tol) { return std::fabs(a - b) > tol; }
inline bool FloatGE(double a, double b, double tol) {
  const double d = a - b;
  return d > 0.0 || std::fabs(d) < tol;
}
inline bool FloatGT(double a, double b, double tol) {
  const double d = a - b;
  return d > 0.0 && !(std::fabs(d) < tol);
}
inline bool FloatLE(double a, double b, double tol) {
  const double d = a - b;
  return d < 0.0 || std::fabs(d) < tol;
}
inline bool FloatLT(double a, double b, double tol) {
  const double d = a - b;
  return d < 0.0 && !(std::fabs(d) < tol);
}

// x when abs(x) > eps, else 0 (abs(x) equal to eps gives 0).
inline double ZeroIfSmall(double x, double eps) { return std::fabs(x) > eps ? x : 0.0; }

// Returns when value >= min; otherwise throws ModelError "FATAL: value < minimum"
// from "CheckForMinimum", showing the value and the minimum and naming the
// variable. A value that is not a number fails too.
void CheckForMinimum(std::string_view name, double value, double min);
// Returns when value <= max; otherwise throws ModelError "FATAL: value > maximum"
// from "CheckForMaximum", showing the maximum and naming the variable.
void CheckForMaximum(std::string_view name, double value, double max);

}  // namespace mu
