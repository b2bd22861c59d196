// Sorting, plotting positions and percentiles of the postprocessors.
//
// The order is the text "increase" or "decrease", compared exactly (case
// matters, trailing blanks are ignored); any other text leaves the data
// unchanged. Sorts are stable: equal values keep the order they stood in,
// for both orders. Values of any magnitude sort; a value that is not a
// number goes after all others.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/table.h"

namespace mu {

// The 1-based positions of values in the requested order; values unchanged.
// Any other order text gives the positions 1..n in their own order.
std::vector<int> SortIndex(std::span<const double> values, std::string_view order);

// Sorts values; companion (same size) is reordered with the same permutation.
// Sizes that differ are an error (ModelError from "SortPair").
void SortPair(std::span<double> values, std::span<double> companion, std::string_view order);

// Reorders the rows of the table (x, the row's values and its label) so that
// x is in the requested order.
void SortTable(Table& table, std::string_view order);

// Hazen plotting position in percent: (i - 0.5) / n * 100.
double PlottingPosition(int i, int n);

// Receives the warnings of Percentile (the caller shows them on the console
// in console-screen mode).
using PercentileWarning = std::function<void(const std::string& message)>;

// The p-th percentile (p in percent) of v, read with Hazen plotting positions
// and linear interpolation between the enclosing positions; beyond the first
// or last position the extreme value. v is used in the order given (pass it
// sorted increasingly). With stepAt400 (the fate-model postprocessor) a series
// of 400 values or more gives the upper neighbour without interpolation.
// A p beyond the last position warns "There are insufficient runoff events to
// determine a " + p truncated in I3 + "th-ile"; below the first position the
// same text with p in F6.3. An empty v is an error (ModelError from
// "Percentile").
double Percentile(double p, std::span<const double> v, bool stepAt400 = false,
                  const PercentileWarning& warn = {});

}  // namespace mu
