// Input tables (reading, look-up with interpolation and clamping) and the
// small numerical helpers of the fate model.
#include "fate/core/input_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/profile.h"

namespace fate {
namespace {

// Allocates a table of numCols y columns and x.size() rows, then puts the given vectors in its
// place; y holds the columns of each row in turn, so {1, 100, 2, 200} with two columns is row 0 =
// (1, 100), row 1 = (2, 200).
mu::Table MakeTable(std::vector<double> x, std::vector<double> y, int numCols = 1) {
  mu::Table t;
  mu::AllocTable(t, numCols, static_cast<int>(x.size()), false);
  t.x = std::move(x);
  t.y = std::move(y);
  return t;
}

// outOfRange is the flag that TableLookup must report for x.
struct LookupCase {
  double x;
  double expected;
  bool outOfRange;
};

// Lets gtest print a failing case as text instead of raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
  *os << "x " << c.x << " gives " << c.expected << (c.outOfRange ? " (out of range)" : "");
}

// "x_minus0p03" for x = -0.03.
std::string LookupName(const ::testing::TestParamInfo<LookupCase>& info) {
  // The name is built from the printed x, with '-' and '.' spelt out, because a gtest name may
  // hold only letters, digits and underscores.
  std::ostringstream s;
  s << info.param.x;
  std::string name = "x_";
  for (char ch : s.str()) name += ch == '-' ? std::string("minus") : ch == '.' ? std::string("p") : std::string(1, ch);
  return name;
}

class UpTable : public ::testing::TestWithParam<LookupCase> {};

TEST_P(UpTable, InterpolatesAndClamps) {
  // With x = 3 between rows 2 and 4: 20 + (3 - 2) / (4 - 2) * (40 - 20) = 30; x = 0.5 below the
  // first row clamps to 10 and sets the flag.
  const mu::Table t = MakeTable({1, 2, 4}, {10, 20, 40});
  // The flag starts as the opposite of the expected value, so the test passes only if TableLookup
  // writes it.
  bool out = !GetParam().outOfRange;
  EXPECT_DOUBLE_EQ(TableLookup(t, GetParam().x, SortOrder::Up, 1, &out), GetParam().expected);
  EXPECT_EQ(out, GetParam().outOfRange);
}
INSTANTIATE_TEST_SUITE_P(Cases, UpTable,
                         ::testing::Values(LookupCase{3, 30, false}, LookupCase{0.5, 10, true},
                                           LookupCase{1, 10, false}, LookupCase{4, 40, false},
                                           LookupCase{5, 40, true}, LookupCase{2, 20, false},
                                           LookupCase{1.5, 15, false}),
                         LookupName);

class DownTable : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DownTable, InterpolatesAndClamps) {
  // Depths below the sediment surface are negative: x falls with the row.
  const mu::Table t = MakeTable({0, -0.01, -0.05}, {5, 3, 1});
  bool out = !GetParam().outOfRange;
  // x = -0.03 lies halfway between -0.01 (3) and -0.05 (1), giving 2; the tolerance allows for
  // these decimals not being exact in binary.
  EXPECT_NEAR(TableLookup(t, GetParam().x, SortOrder::Down, 1, &out), GetParam().expected, 1e-12);
  EXPECT_EQ(out, GetParam().outOfRange);
}
// 0.2 lies above the top row and clamps to 5; -1 lies below the last row and clamps to 1, both
// flagged.
INSTANTIATE_TEST_SUITE_P(Cases, DownTable,
                         ::testing::Values(LookupCase{-0.03, 2, false}, LookupCase{0.2, 5, true},
                                           LookupCase{-0.05, 1, false}, LookupCase{-1, 1, true},
                                           LookupCase{0, 5, false}, LookupCase{-0.01, 3, false}),
                         LookupName);

TEST(TableLookup, LongTableMatchesLinearFunctionEverywhere) {
  // y = 3x + 1 on 101 rows: the binary search must find the right interval.
  std::vector<double> x, y;
  // Rows run from x = 0 to 50 in steps of 0.5, so a straight-line interpolation must give exactly
  // 3v + 1, up to rounding.
  for (int i = 0; i <= 100; ++i) {
    x.push_back(i * 0.5);
    y.push_back(3 * i * 0.5 + 1);
  }
  const mu::Table up = MakeTable(x, y);
  // The reversed copies give the same line with x falling row by row, for the Down order.
  std::vector<double> xd(x.rbegin(), x.rend()), yd(y.rbegin(), y.rend());
  const mu::Table down = MakeTable(xd, yd);
  // Steps of 0.77 from 0.13 give about 65 points, most of them between rows, across the whole
  // range.
  for (double v = 0.13; v < 50; v += 0.77) {
    EXPECT_NEAR(TableLookup(up, v, SortOrder::Up), 3 * v + 1, 1e-9) << v;
    EXPECT_NEAR(TableLookup(down, v, SortOrder::Down), 3 * v + 1, 1e-9) << v;
  }
}

TEST(TableLookup, SecondColumnAndOneRowTable) {
  const mu::Table two = MakeTable({0, 10}, {1, 100, 2, 200}, 2);
  // Column 2 runs from 100 to 200 over x 0 to 10, so x = 5 gives 150; the default column 1 runs
  // from 1 to 2 and gives 1.5.
  EXPECT_DOUBLE_EQ(TableLookup(two, 5, SortOrder::Up, 2), 150.0);
  EXPECT_DOUBLE_EQ(TableLookup(two, 5, SortOrder::Up), 1.5);

  // A one-row table gives its only y for any x in either order.
  const mu::Table one = MakeTable({7}, {42});
  for (double v : {-1.0, 7.0, 9.0}) {
    EXPECT_EQ(TableLookup(one, v, SortOrder::Up), 42.0);
    EXPECT_EQ(TableLookup(one, v, SortOrder::Down), 42.0);
  }
}

TEST(TableLookup, RefusesWhatItCannotLookUp) {
  mu::Table none;
  // A default table has no memory allocated, and the lookup refuses it under the routine name
  // RdTable.
  try {
    TableLookup(none, 1, SortOrder::Up);
    FAIL();
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().RoutineName, "RdTable");
    EXPECT_EQ(e.Record().Message1, "Table has not yet been allocated memory");
  }
  const mu::Table t = MakeTable({1, 2}, {1, 2});
  // It refuses a sort order outside the enum, a column beyond NumCols, and an allocated table of
  // zero rows.
  EXPECT_THROW(TableLookup(t, 1, static_cast<SortOrder>(3)), mu::ModelError);
  EXPECT_THROW(TableLookup(t, 1, SortOrder::Up, 2), mu::ModelError);
  mu::Table empty;
  mu::AllocTable(empty, 1, 0, false);
  EXPECT_THROW(TableLookup(empty, 1, SortOrder::Up), mu::ModelError);
}

class RdTableTest : public ::testing::Test {
 protected:
  // Wraps the text as an input file named run.drq, read with the fate model profile.
  mu::KeywordFile File(const std::string& text) {
    mu::KeywordFile f("run.drq", text, mu::Profile::FateModel());
    return f;
  }
  std::ostringstream log;
};

TEST_F(RdTableTest, ReadsRowsAndEchoesThem) {
  // NumRows 2 shows that reading stops at end_table, even though a later table name begins with
  // Props.
  mu::KeywordFile f = File(
      "* a comment\n"
      "table   Props  (kg.m-3)\n"
      "0.0   1.5  2\n"
      "-0.1  2.5  3e-1\n"
      "end_table\n"
      "table   Props2\n");
  f.SetLog(&log);
  mu::Table t;
  // NumCols 2 counts the y columns beside x, so each row holds three numbers; the row "-0.1 2.5
  // 3e-1" gives x = -0.1 and Y(1, 1) = 0.3.
  RdTable(t, f, "Props", {.Unit = "(kg.m-3)", .NumCols = 2});
  ASSERT_TRUE(t.Allocated);
  EXPECT_EQ(t.NumRows, 2);
  EXPECT_EQ(t.NumCols, 2);
  EXPECT_EQ(t.x[1], -0.1);
  EXPECT_EQ(t.Y(0, 1), 2.0);
  EXPECT_EQ(t.Y(1, 1), 0.3);
  // The echo is a rule of 80 dashes, then one line per row with the name, the unit and each value
  // in E form.
  std::string expected = std::string(80, '-') + "\n" +
                         "               Props           (kg.m-3)  0.00000E+00  1.50000E+00  2.00000E+00  \n"
                         "               Props           (kg.m-3) -1.00000E-01  2.50000E+00  3.00000E-01  \n";
  EXPECT_EQ(log.str(), expected);
}

TEST_F(RdTableTest, DateRowsGoThroughTheDateReader) {
  mu::KeywordFile f = File("table Events\n01-Jan-1980 3.0\n02-Jan-1980 4.0\nend_table\n");
  mu::Table t;
  TableSpec spec;
  // The reader turns the first word of a row into its x value; here it returns fixed day numbers.
  spec.DateReader = [](const std::string& word) { return word == "01-Jan-1980" ? 29219.0 : 29220.0; };
  RdTable(t, f, "Events", spec);
  EXPECT_EQ(t.x[0], 29219.0);
  EXPECT_EQ(t.x[1], 29220.0);
  EXPECT_EQ(t.Y(1, 0), 4.0);
}

TEST_F(RdTableTest, BadTablesStopWithAMessageNamingTheTable) {
  // The cases are a row with too few columns, a word that is not a number, and a table with no
  // end_table.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"table T\n1.0 2.0\n3.0\nend_table\n", "Number of columns should be >=  2 in table T"},
      {"table T\n1.0 abc\nend_table\n", "Fatal while READING Table T"},
      {"table T\n1.0 2.0\n", "FATAL while COUNTING records in T"},
  };
  for (const Case& c : cases) {
    mu::KeywordFile f = File(c.text);
    mu::Table t;
    try {
      RdTable(t, f, "T");
      ADD_FAILURE() << c.text;
    } catch (const mu::ModelError& e) {
      EXPECT_EQ(e.Record().Message1, c.message) << c.text;
    }
  }
}

TEST_F(RdTableTest, LimitsAreChecked) {
  mu::KeywordFile f = File("table T\n1.0 2.0\n5.0 -1.0\nend_table\n");
  mu::Table t;
  // The limits are inclusive: y = -1 breaks MinY 0 and x = 5 breaks MaxX 4, yet bounds equal to
  // the extremes pass.
  EXPECT_THROW(RdTable(t, f, "T", {.MinY = 0.0}), mu::ModelError);
  EXPECT_THROW(RdTable(t, f, "T", {.MaxX = 4.0}), mu::ModelError);
  EXPECT_NO_THROW(RdTable(t, f, "T", {.MinX = 1.0, .MaxX = 5.0, .MinY = -1.0, .MaxY = 2.0}));
}

// Results are right-aligned to 11 characters; exactly zero gives "0", and values below 1e-6 give
// "< 1e-6".
TEST(NumberToText, ProgressAndReportForms) {
  EXPECT_EQ(NumberToText(2.5), "       2.50");
  EXPECT_EQ(NumberToText(0), "0");
  EXPECT_EQ(NumberToText(0.0000005), "< 1e-6");
  EXPECT_EQ(NumberToText(0.000005), "   0.000005");
  EXPECT_EQ(NumberToText(0.005), "      0.005");
  // The Sig form keeps four significant digits, gives "< 1e-6" for zero and negatives, and fills
  // the width with asterisks when the number does not fit.
  EXPECT_EQ(NumberToTextSig(2.5), "      2.500");
  EXPECT_EQ(NumberToTextSig(0), "< 1e-6");
  EXPECT_EQ(NumberToTextSig(-3), "< 1e-6");
  EXPECT_EQ(NumberToTextSig(0.0005), "  0.0005000");
  EXPECT_EQ(NumberToTextSig(123.44), "      123.4");
  EXPECT_EQ(NumberToTextSig(1e10), "***********");
}

TEST(Helpers, WeightedMeanQuadraticRootBlank) {
  // Weights 1 and 3 on the values 1 and 3 give (1 + 9) / 4 = 2.5.
  EXPECT_DOUBLE_EQ(WeightedMean(1, 1, 3, 3), 2.5);
  // x^2 + 1e8 x - 1 = 0: the small root is about 1e-8, lost by the textbook form.
  EXPECT_NEAR(QuadraticRoot(1, 1e8, -1), 1e-8, 1e-20);
  EXPECT_DOUBLE_EQ(QuadraticRoot(1, -3, 2), 2.0);  // roots 1 and 2: (-b + sqrt(d)) / 2a
  std::string s = "abcdef";
  // Blank overwrites the first n characters with blanks; a text shorter than n becomes n blanks.
  Blank(s, 3);
  EXPECT_EQ(s, "   def");
  std::string shortText = "ab";
  Blank(shortText, 4);
  EXPECT_EQ(shortText, "    ");
}

}  // namespace
}  // namespace fate
