#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/golden_compare.h"

namespace {

TEST(GoldenCompare, EqualTextsAndLineEndings) {
  EXPECT_TRUE(golden::CompareTexts("a 1\nb 2\n", "a 1\r\nb 2").Same);
  EXPECT_EQ(golden::CompareTexts("", "").Describe(), "same");
}

TEST(GoldenCompare, NumbersWithinToleranceAndBlankSpace) {
  golden::CompareOptions o;
  o.AbsTolerance = 1e-6;
  o.RelTolerance = 1e-4;
  // Relative: 12345.6 vs 12346.0 differ by 0.4 < 1e-4 * 12346.
  EXPECT_TRUE(golden::CompareTexts("  1.000  12345.6", "  1.0000001 12346.0", o).Same);
  // Fortran forms: leading point, exponent without its letter, D exponent.
  EXPECT_TRUE(golden::CompareTexts("-.50 0.10000+101 1.0D+02", "-0.5 1.0E+100 100", o).Same);
  EXPECT_FALSE(golden::CompareTexts("1.0", "1.1", o).Same);
  // Absolute tolerance near zero.
  EXPECT_TRUE(golden::CompareTexts("0.0", "5e-7", o).Same);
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
  EXPECT_EQ(t.Column, 3u);
  // Asterisk fill against a number is a difference.
  EXPECT_FALSE(golden::CompareTexts("*********", "123456.000").Same);
}

TEST(GoldenCompare, MissingLinesAndFields) {
  const golden::CompareResult r = golden::CompareTexts("a\nb\nc\n", "a\nb\n");
  ASSERT_FALSE(r.Same);
  EXPECT_EQ(r.Line, 3u);
  EXPECT_EQ(r.ActualLine, "(end of file)");
  const golden::CompareResult f = golden::CompareTexts("1 2 3", "1 2");
  ASSERT_FALSE(f.Same);
  EXPECT_EQ(f.Column, 4u);
  EXPECT_NE(f.Message.find("expected 3 fields, got 2"), std::string::npos);
}

TEST(GoldenCompare, HeaderLinesWithDateTimeOrPathAreSkipped) {
  struct Case {
    const char* line;
    bool isVolatile;
  };
  const Case cases[] = {
      {"* Run started 14-Dec-2024", true},
      {"* 2024-Dec-14 09:30:00", true},
      {"  * created 2024-12-14", true},
      {"* at 9:05", true},
      {"* Working folder: /home/user/runs/", true},
      {"* Input file C:\\runs\\a.drq", true},
      {"* Unit for Flux is (kg/m2)", false},
      {"* Dreska model", false},
      {"    1.000  01-Jan-1980-09:30  x  1.0", false},  // a data row: never skipped
  };
  for (const Case& c : cases) EXPECT_EQ(golden::IsVolatileHeaderLine(c.line), c.isVolatile) << c.line;
  EXPECT_TRUE(golden::CompareTexts("* made 01-Jan-2020\n1\n", "* made 02-Feb-2021\n1\n").Same);
  // Both lines must be header lines of that kind.
  EXPECT_FALSE(golden::CompareTexts("* made 01-Jan-2020\n", "* made\n").Same);
  golden::CompareOptions strict;
  strict.SkipDatedHeaders = false;
  EXPECT_FALSE(golden::CompareTexts("* made 01-Jan-2020\n", "* made 02-Feb-2021\n", strict).Same);
}

TEST(GoldenCompare, IgnoreTexts) {
  golden::CompareOptions o;
  o.IgnoreTexts = {"Elapsed time"};
  EXPECT_TRUE(golden::CompareTexts("Elapsed time 3 s\nx\n", "Elapsed time 9 s\nx\n", o).Same);
  EXPECT_FALSE(golden::CompareTexts("Elapsed time 3 s\n", "Elapse 9 s\n", o).Same);
}

TEST(GoldenCompare, Files) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "golden_compare_test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "a.txt") << "x 1.0\n";
  std::ofstream(dir / "b.txt") << "x 1.00000000001\n";
  EXPECT_TRUE(golden::CompareFiles(dir / "a.txt", dir / "b.txt").Same);
  const golden::CompareResult missing = golden::CompareFiles(dir / "a.txt", dir / "none.txt");
  EXPECT_FALSE(missing.Same);
  EXPECT_NE(missing.Message.find("none.txt"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
