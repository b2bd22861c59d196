// The general float format and the number format of grids and workbooks,
// against texts worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "workbench/domain/number_text.h"

namespace {

struct GeneralCase {
  double value;
  int precision, digits;
  const char* text;
};

TEST(NumberText, GeneralFormat) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const GeneralCase& c : {
           GeneralCase{1.23456, 4, 2, "1.235"},
           GeneralCase{0.0001234, 4, 2, "0.0001234"},   // four places after the point: fixed
           GeneralCase{0.00001234, 4, 2, "1.234E-05"},  // five: exponent form
           GeneralCase{1234, 4, 2, "1234"},
           GeneralCase{12346, 4, 2, "1.235E04"},        // more integer digits than the precision
           GeneralCase{100, 4, 2, "100"},
           GeneralCase{-0.5, 4, 2, "-0.5"},
           GeneralCase{0, 4, 2, "0"},
           GeneralCase{-9999, 4, 2, "-9999"},
           GeneralCase{1e-7, 3, 0, "1E-7"},
           GeneralCase{2.5e-5, 4, 4, "2.5E-0005"},
           GeneralCase{0.1, 255, 2, "0.1"},             // precision not set: shortest exact text
           GeneralCase{1.0 / 3.0, 255, 0, "0.3333333333333333"},
           GeneralCase{9.99999, 3, 0, "10"},            // rounding carries into a new digit
           GeneralCase{inf, 4, 2, "INF"},
           GeneralCase{-inf, 4, 2, "-INF"},
           GeneralCase{std::nan(""), 4, 2, "NAN"},
       }) {
    EXPECT_EQ(wb::FormatFloatGeneral(c.value, c.precision, c.digits), c.text)
        << c.value << " precision " << c.precision << " digits " << c.digits;
  }
}

TEST(NumberText, NumberFormat) {
  EXPECT_EQ(wb::FormatFloatNumber(0.5, 8, 4), "0.5000");
  EXPECT_EQ(wb::FormatFloatNumber(2, 8, 4), "2.0000");
  EXPECT_EQ(wb::FormatFloatNumber(1234.56789, 8, 4), "1,234.5679");
  EXPECT_EQ(wb::FormatFloatNumber(1234567.891, 8, 4), "1,234,567.9000");
  EXPECT_EQ(wb::FormatFloatNumber(-1500, 8, 0), "-1,500");
  EXPECT_EQ(wb::FormatFloatNumber(0, 8, 4), "0.0000");
  EXPECT_EQ(wb::FormatFloatNumber(123456789, 8, 4), "1.2345679E8");
}

}  // namespace
