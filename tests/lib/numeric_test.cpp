/*
 * Tests the model's numeric helpers. The six tolerance comparisons are checked against a table of
 * pairs, and ZeroIfSmall is checked at and around its epsilons. CheckForMinimum and
 * CheckForMaximum must throw ModelError, and the test checks the exact fields of the error record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/error.h"
#include "lib/numeric.h"

namespace {

// One pair and tolerance, with the expected result of each comparison, in the order the test calls
// them.
struct Comparison {
  double a, b, tol;
  bool eq, ne, ge, gt, le, lt;
};

// d = a - b against the absolute tolerance; abs(d) equal to the tolerance is
// neither equal nor unequal.
const Comparison kComparisons[] = {
    {1.0, 1.0 + 5e-9, mu::kPostTolerance, true, false, true, false, true, false},
    {1.0, 1.0 + 2e-8, mu::kPostTolerance, false, true, false, false, true, true},
    {1.0 + 2e-8, 1.0, mu::kPostTolerance, false, true, true, true, false, false},
    {1.0, 1.0 + 5e-9, mu::kFateTolerance, false, true, false, false, true, true},
    {0.0, 0.5, 0.5, false, false, false, false, true, true},
    {1e6, 1e6 + 5e-9, mu::kPostTolerance, true, false, true, false, true, false},
    {-3.0, -3.0, mu::kFateTolerance, true, false, true, false, true, false},
};

// The table pins the tolerances: 5e-9 is within kPostTolerance, 2e-8 is not, and 5e-9 already
// exceeds kFateTolerance. At 1e6 the 5e-9 gap still counts as equal, so the tolerance is absolute.
// When the gap equals the tolerance (0 vs 0.5), neither equal nor unequal holds, yet LE and LT are
// both true.
TEST(FloatCompare, TableOfPairs) {
  for (const Comparison& c : kComparisons) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " tol " << c.tol);
    EXPECT_EQ(mu::FloatEQ(c.a, c.b, c.tol), c.eq);
    EXPECT_EQ(mu::FloatNE(c.a, c.b, c.tol), c.ne);
    EXPECT_EQ(mu::FloatGE(c.a, c.b, c.tol), c.ge);
    EXPECT_EQ(mu::FloatGT(c.a, c.b, c.tol), c.gt);
    EXPECT_EQ(mu::FloatLE(c.a, c.b, c.tol), c.le);
    EXPECT_EQ(mu::FloatLT(c.a, c.b, c.tol), c.lt);
  }
}

// The cases place kPostZeroIfSmallEps between 1e-26 and 2e-25 and kFateZeroIfSmallEps between
// 1e-32 and 1e-26. The sign of a kept value is preserved.
TEST(ZeroIfSmall, EpsilonIsExclusive) {
  EXPECT_EQ(mu::ZeroIfSmall(1e-26, mu::kPostZeroIfSmallEps), 0.0);
  EXPECT_EQ(mu::ZeroIfSmall(2e-25, mu::kPostZeroIfSmallEps), 2e-25);
  EXPECT_EQ(mu::ZeroIfSmall(-2e-25, mu::kPostZeroIfSmallEps), -2e-25);
  // A magnitude exactly equal to the epsilon is zeroed.
  EXPECT_EQ(mu::ZeroIfSmall(0.5, 0.5), 0.0);
  EXPECT_EQ(mu::ZeroIfSmall(1e-26, mu::kFateZeroIfSmallEps), 1e-26);
  EXPECT_EQ(mu::ZeroIfSmall(1e-32, mu::kFateZeroIfSmallEps), 0.0);
}

TEST(CheckForMinimum, EqualPassesBelowReportsBothNumbers) {
  // A value equal to the minimum passes; only a value strictly below it throws.
  EXPECT_NO_THROW(mu::CheckForMinimum("DepWat", 1.0, 1.0));
  try {
    mu::CheckForMinimum("DepWat", -2.0, 1.0);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    const mu::ErrorRecord& r = e.Record();
    EXPECT_EQ(r.ErrFlag, -1);
    EXPECT_EQ(r.RoutineName, "CheckForMinimum");
    EXPECT_EQ(r.Message1, "FATAL: value < minimum");
    // The message text is checked character for character, including the fixed-width printing of
    // both numbers.
    EXPECT_EQ(r.Message2, "Input was:   -2.000000    ; the mimimum value is:    1.000000    ");
    EXPECT_EQ(r.Message3, "Variable name is: DepWat");
  }
}

TEST(CheckForMinimum, NotANumberFails) {
  // NaN fails both checks, since it is neither at least the minimum nor at most the maximum.
  EXPECT_THROW(mu::CheckForMinimum("x", std::numeric_limits<double>::quiet_NaN(), 0.0),
               mu::ModelError);
  EXPECT_THROW(mu::CheckForMaximum("x", std::numeric_limits<double>::quiet_NaN(), 0.0),
               mu::ModelError);
}

TEST(CheckForMaximum, EqualPassesAboveShowsTheMaximumAndTheInput) {
  EXPECT_NO_THROW(mu::CheckForMaximum("Len", 5.0, 5.0));
  try {
    mu::CheckForMaximum("Len", 7.0, 5.0);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().RoutineName, "CheckForMaximum");
    EXPECT_EQ(e.Record().Message1, "FATAL: value > maximum");
    EXPECT_EQ(e.Record().Message2, "The maximum value is:    5.000000    ; the input was:    7.000000    ");
    EXPECT_EQ(e.Record().Message3, "Variable name is: Len");
  }
  // Large values show in full, never as asterisks.
  try {
    // With values of this size the message switches to exponent form, here 0.1000000E+13 and
    // 0.2000000E+13.
    mu::CheckForMaximum("Len", 2e12, 1e12);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message2, "The maximum value is:   0.1000000E+13; the input was:   0.2000000E+13");
  }
}

}  // namespace
