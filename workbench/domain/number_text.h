// Number texts of the workbench's grids and workbooks: the general float
// format (at most `precision` significant digits; fixed notation unless the
// number has more integer digits than that or is below 0.0001, otherwise a
// mantissa, "E", a minus sign for negative exponents and at least `digits`
// exponent digits; trailing zeros dropped) and the number format (grouped
// thousands, a fixed number of decimals). The decimal separator is always
// a full stop.
#pragma once

#include <string>

namespace wb {

// A precision above 15 (255: not set) gives the shortest text that reads
// back as the same double. Not-a-number gives "NAN", infinities "INF" and
// "-INF".
std::string FormatFloatGeneral(double value, int precision, int digits);
// The value rounded to `precision` significant digits, with "," between
// groups of thousands and `decimals` decimals (1,234.5000); in the general
// format when it has more integer digits than the precision.
std::string FormatFloatNumber(double value, int precision, int decimals);
// An application rate as the results show it: the number format with 4
// decimals, and more where the rate's digits (up to 8 significant ones)
// need them, so that a rate is never shown rounded to another (0.00125, not
// 0.0013; 12.345 as 12.3450; 0.5 as 0.5000).
std::string RateText(double rate);

}  // namespace wb
