/*
 * Tests the golden-output comparer, which takes expected and actual text (or two files) and
 * reports only the first difference. Each CompareTexts call returns a CompareResult carrying Same,
 * the 1-based Line and Column of the difference, a Message, the ActualLine and a Describe summary.
 * By default numbers and blank space must match character for character. CompareOptions can add
 * numeric tolerances and VolatileAfter marks, after which the rest of a line is ignored.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/golden_compare.h"
#include "tests/support/scratch.h"

namespace {

TEST(GoldenCompare, EqualTextsAndLineEndings) {
  // Line endings don't count: CRLF matches LF, and a missing final newline is not a difference.
  EXPECT_TRUE(golden::CompareTexts("a 1\nb 2\n", "a 1\r\nb 2").Same);
  EXPECT_EQ(golden::CompareTexts("", "").Describe(), "same");
}

// A number passes if it meets either tolerance. In the case below 0.4 is over the absolute limit
// but under 1e-4 * 12346, about 1.23.
TEST(GoldenCompare, NumbersWithinToleranceAndBlankSpace) {
  golden::CompareOptions o;
  o.AbsTolerance = 1e-6;
  o.RelTolerance = 1e-4;
  // Relative: 12345.6 vs 12346.0 differ by 0.4 < 1e-4 * 12346.
  EXPECT_TRUE(golden::CompareTexts("  1.000  12345.6", "  1.0000001 12346.0", o).Same);
  // Fortran forms: leading point, exponent without its letter, D exponent.
  EXPECT_TRUE(golden::CompareTexts("-.50 0.10000+101 1.0D+02", "-0.5 1.0E+100 100", o).Same);
  // 1.0 against 1.1 differs by 0.1, which is more than 1e-6 and more than 1e-4 * 1.1.
  EXPECT_FALSE(golden::CompareTexts("1.0", "1.1", o).Same);
  // Absolute tolerance near zero.
  EXPECT_TRUE(golden::CompareTexts("0.0", "5e-7", o).Same);
  // 5e-6 is more than 1e-6, and the relative limit near zero is far smaller still, so this pair
  // differs.
  EXPECT_FALSE(golden::CompareTexts("0.0", "5e-6", o).Same);
}

TEST(GoldenCompare, ReportsFirstDifferenceWithLineAndColumn) {
  const std::string expected = "* header\n    1.000  01-Jan-1980  DepWat  0.25000\n    2.000  x  y  1.0\n";
  const std::string actual = "* header\n    1.000  01-Jan-1980  DepWat  0.25100\n    2.000  x  z  1.0\n";
  const golden::CompareResult r = golden::CompareTexts(expected, actual);
  ASSERT_FALSE(r.Same);
  EXPECT_EQ(r.Line, 2u);
  EXPECT_EQ(r.Column, 33u);
  EXPECT_NE(r.Message.find("'0.25000'"), std::string::npos) << r.Message;
  EXPECT_NE(r.Describe().find("line 2, column 33"), std::string::npos) << r.Describe();
  // Text fields compare exactly.
  const golden::CompareResult t = golden::CompareTexts("a b\n", "a c\n");
  EXPECT_EQ(t.Line, 1u);
  // Column 3 is where the field "b" starts in "a b".
  EXPECT_EQ(t.Column, 3u);
  // Asterisk fill against a number is a difference.
  EXPECT_FALSE(golden::CompareTexts("*********", "123456.000").Same);
}

TEST(GoldenCompare, MissingLinesAndFields) {
  // When the actual text runs out of lines, the report names the first missing line and shows
  // "(end of file)" as its actual line.
  const golden::CompareResult r = golden::CompareTexts("a\nb\nc\n", "a\nb\n");
  ASSERT_FALSE(r.Same);
  EXPECT_EQ(r.Line, 3u);
  EXPECT_EQ(r.ActualLine, "(end of file)");
  const golden::CompareResult f = golden::CompareTexts("1 2 3", "1 2");
  ASSERT_FALSE(f.Same);
  // Column 4 is just past the last character of "1 2", where the missing third field would begin.
  EXPECT_EQ(f.Column, 4u);
  EXPECT_NE(f.Message.find("expected 3 fields, got 2"), std::string::npos);
}

TEST(GoldenCompare, PrintedNumbersCompareExactlyByDefault) {
  // One unit in the last printed digit, another form of the same number,
  // other blank space: all differences.
  EXPECT_FALSE(golden::CompareTexts("x 0.50000\n", "x 0.50005\n").Same);
  // The same value printed with a different number of digits still differs without a tolerance.
  EXPECT_FALSE(golden::CompareTexts("x 0.5\n", "x 0.50\n").Same);
  const golden::CompareResult blank = golden::CompareTexts("a  1.0\n", "a 1.0\n");
  ASSERT_FALSE(blank.Same);
  // The blank run differs first at column 3, where the actual text already has "1".
  EXPECT_EQ(blank.Column, 3u);
  EXPECT_EQ(blank.Message, "blank space differs");
  // Both lines keep their trailing blank, so only the carriage return differs, and that is
  // ignored.
  EXPECT_TRUE(golden::CompareTexts("a  1.0 \n", "a  1.0 \r\n").Same);
}

// Only what follows the marks of the run's date, folder and run time is left
// out; the dates and numbers of every other line are compared.
TEST(GoldenCompare, OnlyTheTextAfterAVolatileMarkIsLeftOut) {
  golden::CompareOptions o;
  // Each mark must match its line from the first character; only the text after it is ignored.
  o.VolatileAfter = {"* Input file generated on :", " The run time was ",
                     "* Working directory       :"};
  struct Case {
    const char* name;
    const char* expected;
    const char* actual;
    bool same;
  };
  const Case cases[] = {
      {"date of the run", "* Input file generated on : 14-12-2026",
       "* Input file generated on : 02-01-2027", true},
      {"folder", "* Working directory       : /tmp/a_1", "* Working directory       : /home/x/b", true},
      {"run time", " The run time was   0 minutes and  0 seconds",
       " The run time was  12 minutes and 41 seconds", true},
      {"text before the mark", "* Working directory       : /tmp/a", "# Working directory       : /tmp/a",
       false},
      {"mark elsewhere", "* Run ID                  : a", "* Working directory       : a", false},
      {"loading beside a date", "* Loading on the waterbody at 02-May-1980; loading =     0.5000 mg.m-2",
       "* Loading on the waterbody at 02-May-1980; loading =     0.5001 mg.m-2", false},
      {"date of a loading", "* Loading on the waterbody at 02-May-1980; loading =     0.5000 mg.m-2",
       "* Loading on the waterbody at 03-May-1980; loading =     0.5000 mg.m-2", false},
      {"simulation period", "* Simulation Period : 01-Jan-1980 to 31-Jan-1980",
       "* Simulation Period : 01-Jan-1980 to 30-Jan-1980", false},
      {"time in a data row", "    1.000  01-Jan-1980-09:30  x  1.0", "    1.000  01-Jan-1980-10:30  x  1.0",
       false},
  };
  // Every case runs with the marks, and each ignorable case also runs without them, so the marks
  // alone make it pass.
  for (const Case& c : cases) {
    EXPECT_EQ(golden::CompareTexts(c.expected, c.actual, o).Same, c.same) << c.name;
    // Without the marks every difference counts.
    if (c.same) {
      EXPECT_FALSE(golden::CompareTexts(c.expected, c.actual).Same) << c.name;
    }
  }
}

TEST(GoldenCompare, Files) {
  const testsupport::ScratchDir scratch("golden_compare_");
  const std::filesystem::path& dir = scratch.Path();
  // The two files differ only in line ending, so the file comparison must agree with the text
  // comparison.
  std::ofstream(dir / "a.txt") << "x 1.0\n";
  std::ofstream(dir / "b.txt") << "x 1.0\r\n";
  EXPECT_TRUE(golden::CompareFiles(dir / "a.txt", dir / "b.txt").Same);
  // A file that cannot be read gives a difference whose message names that file.
  const golden::CompareResult missing = golden::CompareFiles(dir / "a.txt", dir / "none.txt");
  EXPECT_FALSE(missing.Same);
  EXPECT_NE(missing.Message.find("none.txt"), std::string::npos);
}

}  // namespace
