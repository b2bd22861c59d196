/*
 * Checks the numeric table helpers, the stable index and pair sorts, the Hazen percentile with its
 * warnings, and the wall-clock reading against hand-worked results. A table is sized with
 * AllocTable before its x, y and labels are filled; CopyTable, SortTable and FreeTable then act on
 * it. Percentile reports a shortfall through an optional callback, so the tests collect its texts
 * in a vector and check them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/clock_reading.h"
#include "lib/error.h"
#include "lib/sort.h"
#include "lib/table.h"

namespace {

TEST(NumericTable, AllocSetsZerosAndBlankLabels) {
  mu::Table t;
  // The second argument is the column count and the third the row count: x gets one value per row
  // and y holds rows times columns, 3 x 2 = 6 values.
  mu::AllocTable(t, 2, 3);
  EXPECT_TRUE(t.Allocated);
  EXPECT_EQ(t.NumRows, 3);
  EXPECT_EQ(t.NumCols, 2);
  EXPECT_EQ(t.x, std::vector<double>(3, 0.0));
  EXPECT_EQ(t.y, std::vector<double>(6, 0.0));
  EXPECT_EQ(t.Label, std::vector<std::string>(3));
  // Sizing a table that is already allocated is accepted and replaces its sizes.
  mu::AllocTable(t, -1, -4, false);  // negative sizes count as 0; no labels
  EXPECT_EQ(t.NumRows, 0);
  EXPECT_EQ(t.NumCols, 0);
  EXPECT_TRUE(t.Label.empty());
  mu::FreeTable(t);
  EXPECT_FALSE(t.Allocated);
  mu::FreeTable(t);  // a table that is not allocated: nothing happens
  EXPECT_FALSE(t.Allocated);
}

TEST(NumericTable, CopyOntoAllocatedTargetOfOtherSizes) {
  mu::Table src;
  mu::AllocTable(src, 2, 2);
  src.x = {1.0, 2.0};
  src.Y(0, 0) = 10;
  src.Y(0, 1) = 11;
  src.Y(1, 0) = 20;
  src.Y(1, 1) = 21;
  src.Label = {"a", "b"};
  src.Attribute = 7;
  mu::Table dst;
  // The target starts at 4 rows and 5 columns; CopyTable gives it the source's 2 x 2 shape, its
  // values, its labels and its Attribute.
  mu::AllocTable(dst, 5, 4);
  mu::CopyTable(dst, src);
  EXPECT_EQ(dst.NumRows, 2);
  EXPECT_EQ(dst.NumCols, 2);
  EXPECT_EQ(dst.x, src.x);
  EXPECT_EQ(dst.y, src.y);
  EXPECT_EQ(dst.Label, src.Label);
  EXPECT_EQ(dst.Attribute, 7);
  // Y(r, c) addresses y by row, so the value set as Y(1, 1) is read back as column 1 of Row(1).
  EXPECT_EQ(dst.Row(1)[1], 21);
}

TEST(Sort, IndexIsStableForBothOrders) {
  const std::vector<double> v = {3.0, 1.0, 3.0, 2.0, 1.0};
  // SortIndex returns 1-based positions and keeps ties in input order: the two 1.0 values at
  // positions 2 and 5 come out as 2 then 5, and the two 3.0 values come out as 1 then 3 in the
  // decreasing order.
  EXPECT_EQ(mu::SortIndex(v, "increase"), (std::vector<int>{2, 5, 4, 1, 3}));
  EXPECT_EQ(mu::SortIndex(v, "decrease"), (std::vector<int>{1, 3, 4, 2, 5}));
  // Trailing blanks in the order text are ignored, but a change of case is not matched, and the
  // index is then left in input order.
  EXPECT_EQ(mu::SortIndex(v, "increase   "), (std::vector<int>{2, 5, 4, 1, 3}));
  EXPECT_EQ(mu::SortIndex(v, "Increase"), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(Sort, PairMovesTheCompanionAndSortsValuesOfAnyMagnitude) {
  std::vector<double> v = {5.0, 1e6, -2e5, 5.0, 99999.0};
  std::vector<double> c = {1, 2, 3, 4, 5};
  mu::SortPair(v, c, "increase");
  EXPECT_EQ(v, (std::vector<double>{-2e5, 5.0, 5.0, 99999.0, 1e6}));
  // The companion follows its value: -2e5 was third, so 3 comes first, and the tied 5.0 values
  // keep their companions in the order 1, 4.
  EXPECT_EQ(c, (std::vector<double>{3, 1, 4, 5, 2}));
  mu::SortPair(v, c, "decrease");
  EXPECT_EQ(v, (std::vector<double>{1e6, 99999.0, 5.0, 5.0, -2e5}));
  EXPECT_EQ(c, (std::vector<double>{2, 5, 1, 4, 3}));
  // Another order text changes nothing.
  mu::SortPair(v, c, "Decrease");
  EXPECT_EQ(c, (std::vector<double>{2, 5, 1, 4, 3}));
  std::vector<double> shorter = {1};
  // Vectors of unequal length raise ModelError.
  EXPECT_THROW(mu::SortPair(v, shorter, "increase"), mu::ModelError);
}

TEST(Sort, TableRowsMoveWithTheirValuesAndLabels) {
  mu::Table t;
  mu::AllocTable(t, 2, 4);
  t.x = {3.0, 1.0, 2.0, 1.0};
  // With two columns, row i holds y[2i] and y[2i+1], so the row with x = 3 is 30, 31; whole rows
  // and labels move with x, and the tied 1.0 rows keep a1 before a2 in both orders.
  t.y = {30, 31, 10, 11, 20, 21, 12, 13};
  t.Label = {"c", "a1", "b", "a2"};
  mu::SortTable(t, "increase");
  EXPECT_EQ(t.x, (std::vector<double>{1.0, 1.0, 2.0, 3.0}));
  EXPECT_EQ(t.y, (std::vector<double>{10, 11, 12, 13, 20, 21, 30, 31}));
  EXPECT_EQ(t.Label, (std::vector<std::string>{"a1", "a2", "b", "c"}));
  mu::SortTable(t, "decrease");
  EXPECT_EQ(t.Label, (std::vector<std::string>{"c", "b", "a1", "a2"}));
  // A table without labels sorts too.
  mu::Table f;
  mu::AllocTable(f, 1, 3, false);
  f.x = {2, 3, 1};
  f.y = {20, 30, 10};
  mu::SortTable(f, "increase");
  EXPECT_EQ(f.y, (std::vector<double>{10, 20, 30}));
}

TEST(Percentile, PlottingPositionIsHazen) {
  // The position of rank i among n values is (i - 0.5) / n x 100: rank 1 of 10 gives 5, and rank
  // 18 of 20 gives 87.5.
  EXPECT_DOUBLE_EQ(mu::PlottingPosition(1, 10), 5.0);
  EXPECT_DOUBLE_EQ(mu::PlottingPosition(10, 10), 95.0);
  EXPECT_DOUBLE_EQ(mu::PlottingPosition(18, 20), 87.5);
}

// Returns 10, 20, ..., 10n, so the value of rank i is 10i.
std::vector<double> Ramp(int n) {
  std::vector<double> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = 10.0 * (i + 1);
  return v;
}

// With 20 values the positions of ranks 18 and 19 are 87.5 and 92.5, so 90 lies halfway and gives
// (180 + 190) / 2.
TEST(Percentile, InterpolatesBetweenPositions) {
  std::vector<std::string> warnings;
  auto warn = [&](const std::string& m) { warnings.push_back(m); };
  const std::vector<double> v = Ramp(20);
  EXPECT_DOUBLE_EQ(mu::Percentile(90.0, v, false, warn), 185.0);  // halfway V(18), V(19)
  EXPECT_DOUBLE_EQ(mu::Percentile(87.5, v, false, warn), 180.0);  // at q(18): V(18)
  EXPECT_TRUE(warnings.empty());
}

TEST(Percentile, BeyondThePositionsWarnsAndGivesTheExtreme) {
  std::vector<std::string> warnings;
  auto warn = [&](const std::string& m) { warnings.push_back(m); };
  const std::vector<double> v = Ramp(10);
  // With 10 values the positions run from 5 to 95; 99 lies above them and gives the largest value,
  // and 2 lies below them and gives the smallest, each with one warning.
  EXPECT_DOUBLE_EQ(mu::Percentile(99.0, v, false, warn), 100.0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "There are insufficient runoff events to determine a  99th-ile");
  warnings.clear();
  EXPECT_DOUBLE_EQ(mu::Percentile(2.0, v, false, warn), 10.0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "There are insufficient runoff events to determine a  2.000th-ile");
  warnings.clear();
  // One value: both warnings, the value itself.
  EXPECT_DOUBLE_EQ(mu::Percentile(50.0, std::vector<double>{7.0}, false, warn), 7.0);
  EXPECT_EQ(warnings.size(), 2u);
  // Without a receiver the warnings are simply not shown.
  EXPECT_DOUBLE_EQ(mu::Percentile(99.0, v), 100.0);
}

TEST(Percentile, StepFrom400ValuesInTheFateModelPostprocessor) {
  const std::vector<double> v400 = Ramp(400);
  // The third argument set: with 400 values, 90 falls at rank 360.5, and the result is V(361) =
  // 3610 rather than the interpolated 3605.
  EXPECT_DOUBLE_EQ(mu::Percentile(90.0, v400, true), 3610.0);   // V(361)
  EXPECT_DOUBLE_EQ(mu::Percentile(90.0, v400, false), 3605.0);  // interpolated
  // 399 values: the positions (i - 0.5) / 399 x 100 around 90 are those of
  // i = 359 (89.850) and 360 (90.100); 90 lies 0.6 of the way from one to
  // the other (359.1 - 358.5), so 3590 + 0.6 x 10.
  const std::vector<double> v399 = Ramp(399);
  EXPECT_DOUBLE_EQ(mu::Percentile(90.0, v399, true), 3596.0);
}

TEST(Percentile, NoValuesIsAnError) {
  // An empty vector raises ModelError.
  EXPECT_THROW(mu::Percentile(50.0, std::vector<double>{}), mu::ModelError);
}

TEST(ClockReading, SecondsSinceMidnightAndDateTime) {
  mu::LocalClock c;
  c.Year = 2003;
  c.Month = 2;
  c.Day = 5;
  c.Hour = 1;
  c.Minute = 2;
  c.Second = 3;
  // 1 h 2 min 3 s is 3600 + 120 + 3 = 3723 seconds since midnight.
  EXPECT_EQ(mu::WallClockSeconds(c), 3723);
  const mu::DateTime d = mu::DateTimeOf(c);
  EXPECT_EQ(d.Text.View(), "2003-Feb-05 01:02:03 ");
  // The key packs the date and the time as yyyymmdd.hhmmss, and the text ends with one blank.
  EXPECT_DOUBLE_EQ(d.Key, 20030205.010203);
  // Without an argument the current clock is read, so only the range of a day's seconds can be
  // checked.
  const int now = mu::WallClockSeconds();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, 86400);
}

}  // namespace
