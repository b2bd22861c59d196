/*
 * Sorts postprocessor series and reads percentiles from them. Each sort first turns the order text
 * into a direction with ParseOrder, then builds a stable permutation of 0-based positions over the
 * keys with Order. SortIndex reports that permutation 1-based, while SortPair and SortTable apply
 * it through Permute to the keys and to every array tied to them. Percentile uses no sort but
 * expects its values sorted already, and locates p among Hazen plotting positions.
 */
#include "lib/sort.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "lib/error.h"
#include "lib/format.h"

namespace mu {

namespace {

enum class Direction { Increase, Decrease, None };

Direction ParseOrder(std::string_view order) {
  while (!order.empty() && order.back() == ' ') order.remove_suffix(1);
  if (order == "increase") return Direction::Increase;
  if (order == "decrease") return Direction::Decrease;
  return Direction::None;
}

// 0-based positions in the requested order; stable for equal keys.
std::vector<std::size_t> Order(std::span<const double> keys, Direction dir) {
  std::vector<std::size_t> idx(keys.size());
  std::iota(idx.begin(), idx.end(), std::size_t{0});
  if (dir == Direction::None) return idx;
  const bool up = dir == Direction::Increase;
  std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
    const double ka = keys[a];
    const double kb = keys[b];
    const bool na = std::isnan(ka);
    const bool nb = std::isnan(kb);
    // A number goes before a NaN whatever the direction; two NaNs compare equal, so stable_sort
    // keeps their order.
    if (na || nb) return !na && nb;  // numbers before NaN
    return up ? ka < kb : ka > kb;
  });
  return idx;
}

template <class T>
void Permute(std::span<T> data, const std::vector<std::size_t>& idx) {
  // Reads come from a copy, because writing data[k] in place could overwrite an element that a
  // later idx entry still points to.
  std::vector<T> work(data.begin(), data.end());
  for (std::size_t k = 0; k < idx.size(); ++k) data[k] = std::move(work[idx[k]]);
}

}  // namespace

std::vector<int> SortIndex(std::span<const double> values, std::string_view order) {
  const std::vector<std::size_t> idx = Order(values, ParseOrder(order));
  std::vector<int> out(idx.size());
  for (std::size_t k = 0; k < idx.size(); ++k) out[k] = static_cast<int>(idx[k]) + 1;
  return out;
}

void SortPair(std::span<double> values, std::span<double> companion, std::string_view order) {
  if (values.size() != companion.size()) {
    Fail("SortPair", "The two arrays to sort differ in size",
         "Values: " + std::to_string(values.size()) + ", companion: " + std::to_string(companion.size()));
  }
  const Direction dir = ParseOrder(order);
  if (dir == Direction::None) return;
  const std::vector<std::size_t> idx = Order(values, dir);
  Permute(values, idx);
  Permute(companion, idx);
}

void SortTable(Table& table, std::string_view order) {
  const Direction dir = ParseOrder(order);
  // Zero or one row is already in order, and a negative NumRows also returns here.
  if (dir == Direction::None || table.NumRows <= 1) return;
  const std::size_t rows = static_cast<std::size_t>(table.NumRows);
  const std::size_t cols = static_cast<std::size_t>(table.NumCols);
  const std::vector<std::size_t> idx = Order(std::span<const double>(table.x.data(), rows), dir);
  Permute(std::span<double>(table.x.data(), rows), idx);
  // Labels move only when there is exactly one per row; otherwise they stay as they stand.
  if (table.Label.size() == rows) Permute(std::span<std::string>(table.Label), idx);
  if (cols > 0) {
    std::vector<double> work(table.y);
    // y holds the rows one after another, cols values each, so row k takes the block that started
    // at row idx[k].
    for (std::size_t k = 0; k < rows; ++k)
      std::copy_n(work.begin() + static_cast<std::ptrdiff_t>(idx[k] * cols), cols,
                  table.y.begin() + static_cast<std::ptrdiff_t>(k * cols));
  }
}

double PlottingPosition(int i, int n) {
  return (static_cast<double>(i) - 0.5) / static_cast<double>(n) * 100.0;
}

double Percentile(double p, std::span<const double> v, bool stepAt400, const PercentileWarning& warn) {
  const int n = static_cast<int>(v.size());
  if (!std::isfinite(p)) Fail("Percentile", "The percentile to determine is not a number");
  if (n == 0) {
    Fail("Percentile", "No values to determine a percentile from",
         Fmt("(a,f7.3)", {"Percentile asked: ", p}));
  }
  // lo: the largest i with p >= q(i) (1 if none); hi: the smallest i with
  // p < q(i) (n if none). Positions increase with i.
  int lo = 1;
  // With n = 4 the positions are 12.5, 37.5, 62.5 and 87.5, so p = 50 gives lo = 2 and hi = 3, and
  // the result lies halfway between v[1] and v[2].
  int hi = n;
  for (int i = 1; i <= n; ++i) {
    if (p >= PlottingPosition(i, n)) lo = i;
  }
  for (int i = n; i >= 1; --i) {
    if (p < PlottingPosition(i, n)) hi = i;
  }
  // With n = 4, any p from 87.5 up leaves lo = hi = 4, so this warns and the last value is
  // returned.
  if (lo == n && warn) {
    warn(Fmt("(a,i3,a)", {"There are insufficient runoff events to determine a ",
                          static_cast<long long>(std::trunc(std::clamp(p, -1e6, 1e6))), "th-ile"}));
  }
  if (hi == 1 && warn) {
    warn(Fmt("(a,f6.3,a)", {"There are insufficient runoff events to determine a ", p, "th-ile"}));
  }
  const double vlo = v[static_cast<std::size_t>(lo - 1)];
  const double vhi = v[static_cast<std::size_t>(hi - 1)];
  // When p lands exactly on position i, hi is i + 1, so this step returns v[i] rather than v[i-1].
  if (stepAt400 && n >= 400) return vhi;
  if (lo == hi) return vlo;
  const double qlo = PlottingPosition(lo, n);
  const double qhi = PlottingPosition(hi, n);
  return vlo + (p - qlo) * (vhi - vlo) / (qhi - qlo);
}

}  // namespace mu
