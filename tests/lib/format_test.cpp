#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lib/error.h"
#include "lib/format.h"
#include "tests/support/case_name.h"

namespace {

struct RealCase {
  const char* descriptor;
  double value;
  const char* expected;
};

// Expected texts are those of Fortran edit descriptors (exact decimal value,
// round half to even on exact ties, optional leading zero, asterisk fill).
const RealCase kRealCases[] = {
    {"f9.3", 1234.5, " 1234.500"},
    {"f9.3", 123456.0, "*********"},
    {"f9.3", -1234.5, "-1234.500"},
    {"f9.3", -12345.5, "*********"},
    {"f9.3", 0.0, "    0.000"},
    {"f5.2", 0.125, " 0.12"},
    {"f5.2", 0.375, " 0.38"},
    {"f5.2", -0.125, "-0.12"},
    {"f3.0", 2.5, " 2."},
    {"f3.0", 3.5, " 4."},
    {"f5.2", 1.005, " 1.00"},
    {"f5.2", -0.001, "-0.00"},
    {"f4.2", 0.5, "0.50"},
    {"f3.2", 0.5, ".50"},
    {"f4.2", -0.5, "-.50"},
    {"f3.2", -0.5, "***"},
    {"f5.0", 0.4, "   0."},
    {"f2.0", 0.4, "0."},
    {"f1.0", 0.4, "*"},
    {"f6.3", 0.0005, " 0.001"},
    {"f6.3", 2.0005, " 2.001"},
    {"f10.3", 1e+20, "**********"},
    {"f8.3", 99999.9996, "********"},
    {"f9.3", 99999.9996, "*********"},
    {"f12.6", 3.14159265358979, "    3.141593"},
    {"f7.1", -0.05, "   -0.1"},
    {"f7.1", 0.05, "    0.1"},
    {"F6.2", 9.995, "  9.99"},
    {"f15.7", 1000000000.0, "***************"},
    {"f15.7", 12.5, "     12.5000000"},
    {"e12.5", 123.456, " 0.12346E+03"},
    {"e12.5", -123.456, "-0.12346E+03"},
    {"e11.5", -123.456, "-.12346E+03"},
    {"e11.5", 123.456, "0.12346E+03"},
    {"e10.5", 123.456, ".12346E+03"},
    {"e12.5", 0.0, " 0.00000E+00"},
    {"e12.5", 1e+100, " 0.10000+101"},
    {"e12.5", 1e-100, " 0.10000E-99"},
    {"e12.5", 0.999999, " 0.10000E+01"},
    {"e12.5", 9.999999, " 0.10000E+02"},
    {"e12.5e3", 123.456, "0.12346E+003"},
    {"e9.2e1", 123.456, "  0.12E+3"},
    {"e9.2e1", 1000000000000.0, "*********"},
    {"e10.3", 0.12345, " 0.123E+00"},
    {"e10.3", 0.12355, " 0.124E+00"},
    {"e8.3", 9.9996, ".100E+02"},
    {"e7.3", 9.9996, "*******"},
    {"e12.5", 1e-05, " 0.10000E-04"},
    {"e12.4", -2.5e-300, " -0.2500-299"},
    {"E14.6", 6.02214076e+23, "  0.602214E+24"},
    {"es12.5", 123.456, " 1.23456E+02"},
    {"es12.5", -0.00123456, "-1.23456E-03"},
    {"es12.5", 0.0, " 0.00000E+00"},
    {"es12.5", 9.999999, " 1.00000E+01"},
    {"es10.3", 1.0625, " 1.062E+00"},
    {"es10.2", 1.125, "  1.12E+00"},
    {"es9.2", -9.996, "-1.00E+01"},
    {"es12.5", 1e+100, " 1.00000+100"},
    {"es12.5e3", -1.5e-07, "************"},
    {"es8.3", -1.5, "********"},
    {"ES12.5", 1.0, " 1.00000E+00"},
    {"g12.5", 0.0, "  0.0000    "},
    {"g12.5", 1.0, "  1.0000    "},
    {"g12.5", 123.456, "  123.46    "},
    {"g12.5", 12345.6, "  12346.    "},
    {"g12.5", 99999.6, " 0.10000E+06"},
    {"g12.5", 99999.4, "  99999.    "},
    {"g12.5", 0.1, " 0.10000    "},
    {"g12.5", 0.099999, " 0.99999E-01"},
    {"g12.5", 0.0999999, " 0.10000    "},
    {"g12.5", 0.01, " 0.10000E-01"},
    {"g12.5", -1.5, " -1.5000    "},
    {"g12.5", -1.5e-07, "-0.15000E-06"},
    {"g12.5", 9.999996, "  10.000    "},
    {"g10.3", 0.5, " 0.500    "},
    {"g6.3", 0.5, "******"},
    {"g5.3", 0.5, "*****"},
    {"g12.5e3", 1.5, " 1.5000     "},
    {"g12.5", 1e-51, " 0.10000E-50"},
    {"g9.2", 150.0, " 0.15E+03"},
    {"g9.2", 15.0, "  15.    "},
    {"g12.5", 1e+300, " 0.10000+301"},
    {"g15.7", 12.0, "   12.00000    "},
    {"g15.7", -0.001, " -0.1000000E-02"},
    {"g15.7", 0.0, "   0.000000    "},
    {"g12.5", -0.0, "  0.0000    "},
    {"G12.5", 1.03125, "  1.0312    "},
    {"g12.4", 1.03125, "   1.031    "},
    {"g12.5", -99999.4, " -99999.    "},
    {"g11.5", -99999.4, "-99999.    "},
};

class RealDescriptor : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealDescriptor, WritesFortranField) {
  const RealCase& c = GetParam();
  EXPECT_EQ(mu::Format(c.descriptor).Write({c.value}), c.expected)
      << c.descriptor << " of " << c.value;
  // The same field through the real-row writer.
  std::string row;
  const double v[] = {c.value};
  mu::Format(std::string("(") + c.descriptor + ")").WriteReals(row, v);
  EXPECT_EQ(row, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RealDescriptor, ::testing::ValuesIn(kRealCases),
                         [](const auto& info) {
                           return testsupport::CaseName(info.param.descriptor) + "_of_" +
                                  testsupport::NumberName(info.param.value);
                         });

struct IntCase {
  const char* descriptor;
  long long value;
  const char* expected;
};

const IntCase kIntCases[] = {
    {"i5", 42, "   42"},
    {"i5", -42, "  -42"},
    {"i2", 123, "**"},
    {"i2", -1, "-1"},
    {"i1", -1, "*"},
    {"i5.3", 7, "  007"},
    {"i5.3", -7, " -007"},
    {"i5.0", 0, "     "},
    {"i3", 0, "  0"},
    {"i4.4", 1980, "1980"},
    {"i2.2", 5, "05"},
    {"I6", -99999, "-99999"},
    {"i0", -25, "-25"},
    {"i10", -9223372036854775807LL, "**********"},
};

class IntDescriptor : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntDescriptor, WritesFortranField) {
  const IntCase& c = GetParam();
  EXPECT_EQ(mu::Format(c.descriptor).Write({c.value}), c.expected)
      << c.descriptor << " of " << c.value;
}

INSTANTIATE_TEST_SUITE_P(Cases, IntDescriptor, ::testing::ValuesIn(kIntCases),
                         [](const auto& info) {
                           return testsupport::CaseName(info.param.descriptor) + "_of_" +
                                  testsupport::CaseName(std::to_string(info.param.value));
                         });

TEST(FormatInteger, SmallestValueFitsInWideField) {
  EXPECT_EQ(mu::Fmt("(i21)", {static_cast<long long>(-9223372036854775807LL - 1)}),
            " -9223372036854775808");
}

TEST(FormatReal, NotANumberAndInfinity) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(mu::Fmt("(f9.3)", {nan}), "      NaN");
  EXPECT_EQ(mu::Fmt("(f9.3)", {inf}), " Infinity");
  EXPECT_EQ(mu::Fmt("(f9.3)", {-inf}), "-Infinity");
  EXPECT_EQ(mu::Fmt("(e12.5)", {inf}), "    Infinity");
  EXPECT_EQ(mu::Fmt("(g12.5)", {nan}), "         NaN");
  EXPECT_EQ(mu::Fmt("(f3.0)", {inf}), "Inf");
  EXPECT_EQ(mu::Fmt("(f2.0)", {nan}), "**");
}

TEST(FormatReal, ZeroOfEitherSignHasNoSign) {
  EXPECT_EQ(mu::Fmt("(f5.2)", {-0.0}), " 0.00");
  EXPECT_EQ(mu::Fmt("(e12.5)", {-0.0}), " 0.00000E+00");
}

TEST(FormatReal, MinimalWidth) {
  EXPECT_EQ(mu::Fmt("(f0.3)", {0.25}), ".250");
  EXPECT_EQ(mu::Fmt("(f0.1)", {-12.34}), "-12.3");
  EXPECT_EQ(mu::Fmt("(i0)", {0}), "0");
}

TEST(FormatText, WidthsAndCutting) {
  EXPECT_EQ(mu::Fmt("(a5)", {"ab"}), "   ab");
  EXPECT_EQ(mu::Fmt("(a2)", {"abcdef"}), "ab");
  EXPECT_EQ(mu::Fmt("(a)", {"  text  "}), "  text  ");
  EXPECT_EQ(mu::Fmt("(a,a)", {"", "x"}), "x");
  EXPECT_EQ(mu::Fmt("(a3)", {std::string("xyz")}), "xyz");
}

TEST(FormatText, LiteralsInQuotes) {
  EXPECT_EQ(mu::Fmt("('* Unit for ',a,\" is \",a)", {"DepWat", "(m)"}), "* Unit for DepWat is (m)");
  EXPECT_EQ(mu::Fmt("('it''s',1x,i2)", {5}), "it's  5");
  EXPECT_EQ(mu::Fmt("('no values')", {}), "no values");
  EXPECT_EQ(mu::Fmt("(i4.4,'-',a3,'-',i2.2)", {1980, "Jan", 1}), "1980-Jan-01");
}

TEST(FormatLayout, SpecimenLineOfTheOutputWriter) {
  const mu::Format f("(f9.3,1x,a18,1x,a20,1x,g12.5)");
  EXPECT_EQ(f.Write({1.5, "01-Jan-1980-09:30", "FlvRunOff", 0.25}),
            "    1.500  01-Jan-1980-09:30            FlvRunOff  0.25000    ");
}

TEST(FormatLayout, BlanksAndTrailingBlanks) {
  // nX only moves the position: blanks at the end of a line are not written.
  EXPECT_EQ(mu::Fmt("(i3,2x)", {1}), "  1");
  EXPECT_EQ(mu::Fmt("(i3,2x,i1)", {1, 2}), "  1  2");
  EXPECT_EQ(mu::Fmt("(x,a)", {"a"}), " a");
  EXPECT_EQ(mu::Fmt("(a,2x,a)", {"[", "]"}), "[  ]");
}

TEST(FormatLayout, RepeatGroupsColonAndSlash) {
  EXPECT_EQ(mu::Fmt("(a,3(i3,:,','),a)", {"[", 1, 2, 3, "]"}), "[  1,  2,  3,]");
  // ':' stops when no values are left; without it the text before the next
  // data descriptor is still written.
  EXPECT_EQ(mu::Fmt("(3(i3,:,','))", {1, 2}), "  1,  2");
  EXPECT_EQ(mu::Fmt("(3(i3,','))", {1, 2}), "  1,  2,");
  EXPECT_EQ(mu::Fmt("(i3,/,i3)", {1, 2}), "  1\n  2");
  EXPECT_EQ(mu::Fmt("(i1//i1)", {1, 2}), "1\n\n2");
  EXPECT_EQ(mu::Fmt("(3i2)", {1, 2, 3}), " 1 2 3");
  EXPECT_EQ(mu::Fmt("(2(2(i1,'.'),'|'))", {1, 2, 3, 4}), "1.2.|3.4.|");
  EXPECT_EQ(mu::Fmt("(f9.3,1x,a30,1x,400(1x,g12.5,:))", {0.0, "x", 1.0, 2.0}),
            "    0.000                              x    1.0000       2.0000    ");
}

TEST(FormatLayout, ValuesBeyondTheFormatStartANewLineFromTheLastGroup) {
  EXPECT_EQ(mu::Fmt("(2i3)", {1, 2, 3, 4, 5}), "  1  2\n  3  4\n  5");
  EXPECT_EQ(mu::Fmt("(a,2(i3,f5.1))", {"x", 1, 2.0, 3, 4.0, 5, 6.0}), "x  1  2.0  3  4.0\n  5  6.0");
  EXPECT_EQ(mu::Fmt("(a,i2)", {"a", 1, "b", 2}), "a 1\nb 2");
}

TEST(FormatLayout, BareDescriptorAndCase) {
  EXPECT_EQ(mu::Format("g12.5").Write({0.25}), mu::Format("(G12.5)").Write({0.25}));
  EXPECT_EQ(mu::Format(" ( F9.3 , 1X , A3 ) ").Write({1.0, "ab"}), "    1.000  ab");
  EXPECT_EQ(mu::Format("(ES10.3E1)").Write({1.0}), "  1.000E+0");
}

TEST(FormatLayout, IntegersForRealDescriptors) {
  EXPECT_EQ(mu::Fmt("(f6.2)", {3}), "  3.00");
  EXPECT_EQ(mu::Fmt("(e10.3)", {-2}), "-0.200E+01");
  // G of an integer is the integer form.
  EXPECT_EQ(mu::Fmt("(g6.2)", {42}), "    42");
}

TEST(FormatLayout, WriteToAppendsAndReuses) {
  const mu::Format f("(i2,f5.1)");
  std::string row = "x";
  const std::vector<mu::FmtArg> args = {1, 2.5};
  f.WriteTo(row, args);
  EXPECT_EQ(row, "x 1  2.5");
  EXPECT_EQ(f.Text(), "(i2,f5.1)");
}

TEST(FormatLayout, EmptyFormatAndNoValues) {
  EXPECT_EQ(mu::Fmt("()", {}), "");
  EXPECT_EQ(mu::Fmt("(i3)", {}), "");
  EXPECT_EQ(mu::Fmt("('a',i3)", {}), "a");
}

// A bad format text is an error naming the format and what was expected.
TEST(FormatErrors, InvalidFormats) {
  const char* bad[] = {"(f5)",   "(i)",     "(q5)",   "(a5",      "a5)",    "(f5.2,)",  "(,f5.2)",
                       "(e0.5)", "(g12)",   "(0i5)",  "('text)",  "(3:)",   "(e10.0)", "(g10.0)",
                       "(i3.5)", "(f5.2 x", "(a5))",  "(2('a'),f3.1",          "(e9.2e0)"};
  for (const char* text : bad) {
    try {
      mu::Format f(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const mu::ModelError& e) {
      EXPECT_EQ(e.Record().RoutineName, "Format");
      EXPECT_NE(e.Record().Message1.find(text), std::string::npos) << e.what();
      EXPECT_NE(e.Record().Message2.find("At position"), std::string::npos) << e.what();
    }
  }
}

TEST(FormatErrors, ValueOfTheWrongKind) {
  EXPECT_THROW(mu::Fmt("(i5)", {1.0}), mu::ModelError);
  EXPECT_THROW(mu::Fmt("(a5)", {1}), mu::ModelError);
  EXPECT_THROW(mu::Fmt("(f5.1)", {"x"}), mu::ModelError);
  std::string out;
  const double v[] = {1.0};
  EXPECT_THROW(mu::Format("(i5)").WriteReals(out, v), mu::ModelError);
}

TEST(FormatErrors, ValuesWithoutDescriptors) {
  EXPECT_THROW(mu::Fmt("('text')", {1}), mu::ModelError);
  EXPECT_THROW(mu::Fmt("(i2,('x'))", {1, 2}), mu::ModelError);
}

}  // namespace

namespace {

TEST(FormatReal, VeryWideFieldsFit) {
  EXPECT_EQ(mu::Fmt("(e1000.990)", {-1.0e300}).size(), 1000u);
  EXPECT_EQ(mu::Fmt("(f1000.600)", {1.0e300}).size(), 1000u);
  EXPECT_EQ(mu::Fmt("(g1000.990)", {0.5}).size(), 1000u);
}

}  // namespace

namespace {

// Fw.d writes the exact decimal value of the binary number rounded to d
// decimals, half to even on an exact tie: the same digits as the library's
// exact conversion, for every d and magnitude, including the values that lie
// on or next to a rounding boundary and the subnormal ones.
TEST(FormatReal, FixedDigitsAreTheExactlyRoundedDecimalValue) {
  std::mt19937_64 gen(20261214);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto expected = [](double x, int d) {
    char buf[1400];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, d);
    std::string s(buf, r.ptr);
    if (d == 0) s += '.';
    return (x < 0.0 ? "-" : "") + s;
  };
  const auto check = [&](double x, int d) {
    const std::string got = mu::Fmt("(f60." + std::to_string(d) + ")", {x});
    const std::string want = expected(x, d);
    ASSERT_EQ(got.substr(got.find_first_not_of(' ')), want) << "x = " << x << ", d = " << d;
  };
  for (int i = 0; i < 20000; ++i) {
    const int d = i % 10;
    const double scale = std::pow(10.0, static_cast<int>(gen() % 24) - 12);
    check(unit(gen) * scale, d);
    check(-unit(gen) * scale, d);
    // Exact ties (binary fractions) and the neighbours of decimal halves.
    check(static_cast<double>(gen() % 100000) / static_cast<double>(1ULL << (gen() % 24)), d);
    const double half = (static_cast<double>(gen() % 10000000) + 0.5) / std::pow(10.0, d);
    check(half, d);
    check(std::nextafter(half, 0.0), d);
    check(std::nextafter(half, 1e300), d);
    std::uint64_t bits = gen() >> 13;  // subnormal and small normal numbers
    double tiny = 0.0;
    std::memcpy(&tiny, &bits, sizeof tiny);
    check(tiny, d);
  }
  for (const double x : {0.0, 0.5, 1.5, 2.5, 999999999.5, 1e9, 123456789012.25, 1e15 + 0.5})
    for (int d = 0; d <= 12; ++d) check(x, d);
}

}  // namespace

namespace {

// The exponent forms write the significant digits of the exact decimal value
// of the binary number rounded to their count, half to even on an exact tie:
// the digits and the exponent of the C library's %.*e, for every count of
// digits and every magnitude, including the ties, the neighbours of decimal
// halves, the values that round up to the next power of ten, the subnormal
// and the largest numbers. Gw.d takes fixed form from the same rounding.
// Fw.d with one to four decimals writes the decimal value of x rounded to
// d decimals, ties to even, as the C library does: values of every
// magnitude below and above the in-place range (1e5), exact ties of the last
// decimal and their neighbours, in a field wide enough to keep the leading
// zero.
// Narrower fields (the widths of the row writers among them) drop the
// optional leading zero of a text that does not fit, and fill with
// asterisks a field that cannot hold the number.
TEST(FormatReal, FixedDigitsAreTheRoundedDecimalValue) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> power(-7, 7);
  for (const auto& [w, d] : {std::pair{24, 1}, {24, 2}, {24, 3}, {24, 4}, {12, 4}, {9, 3}, {7, 4}, {5, 1}}) {
    const mu::Format f("(f" + std::to_string(w) + "." + std::to_string(d) + ")");
    const double scale = std::pow(10.0, d);
    const auto check = [&](double x) {
      char printed[64];
      std::snprintf(printed, sizeof printed, "%.*f", d, x);
      std::string text = printed;
      if (static_cast<int>(text.size()) > w && text.find("0.") == (x < 0 ? 1u : 0u))
        text.erase(x < 0 ? 1 : 0, 1);
      const std::string expected = static_cast<int>(text.size()) > w
                                       ? std::string(static_cast<std::size_t>(w), '*')
                                       : std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
      ASSERT_EQ(f.Write({x}), expected) << "x = " << x << ", w = " << w << ", d = " << d;
    };
    for (int k = 0; k < 40000; ++k) {
      const double x = mantissa(random) * std::pow(10.0, power(random));
      check(k % 2 == 0 ? x : -x);
      // A tie of the last decimal and the doubles beside it.
      const double tie = (std::floor(x * scale) + 0.5) / scale;
      for (double t : {std::nextafter(tie, 0.0), tie, std::nextafter(tie, 1e300)}) check(t);
    }
    for (double x : {0.0, 99999.99995, 100000.0, -4e-5, 0.00005, 1e-300}) check(x);
  }
}

TEST(FormatReal, ExponentDigitsAreTheExactlyRoundedDecimalValue) {
  // The digits and decimal exponent of |x| with n significant digits.
  const auto library = [](double x, int n, std::string& digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", n - 1, std::fabs(x));
    const std::string s(buf);
    digits = s.substr(0, 1) + (n > 1 ? s.substr(2, static_cast<std::size_t>(n - 1)) : "");
    return std::stoi(s.substr(s.find('e') + 1));
  };
  const auto exponentText = [](int x) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "E%c%03d", x < 0 ? '-' : '+', std::abs(x));
    return std::string(buf);
  };
  const auto trimmed = [](const std::string& s) { return s.substr(s.find_first_not_of(' ')); };
  std::vector<mu::Format> es, e, g;
  for (int n = 1; n <= 18; ++n) {
    es.emplace_back("(es40." + std::to_string(n - 1) + "e3)");
    e.emplace_back("(e40." + std::to_string(n) + "e3)");
    g.emplace_back("(g40." + std::to_string(n) + "e3)");
  }
  const auto check = [&](double x, int n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    const std::string sign = x < 0 ? "-" : "";
    std::string digits;
    const int k = library(x, n, digits);
    const bool zero = x == 0.0;
    const std::string esWant = sign + digits.substr(0, 1) + "." + digits.substr(1) +
                               exponentText(zero ? 0 : k);
    ASSERT_EQ(trimmed(es[i].Write({x})), esWant) << "x = " << x << ", n = " << n;
    const std::string eWant = sign + "0." + digits + exponentText(zero ? 0 : k + 1);
    ASSERT_EQ(trimmed(e[i].Write({x})), eWant) << "x = " << x << ", n = " << n;
    std::string gWant = eWant;
    if (zero || (k >= -1 && k < n)) {
      const int decimals = zero ? n - 1 : n - 1 - k;
      char buf[400];
      std::snprintf(buf, sizeof buf, "%.*f", decimals, zero ? 0.0 : x);
      gWant = std::string(buf) + (decimals == 0 ? "." : "") + "     ";
    }
    ASSERT_EQ(trimmed(g[i].Write({x})), gWant) << "x = " << x << ", n = " << n;
  };
  std::mt19937_64 gen(20261215);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  for (int i = 0; i < 60000; ++i) {
    const int n = 1 + static_cast<int>(i % 18);
    // Any bit pattern: every magnitude, the subnormal numbers included.
    std::uint64_t bits = gen() & ~(std::uint64_t{0x7FF} << 52);
    bits |= (gen() % 0x7FF) << 52;
    double any = 0.0;
    std::memcpy(&any, &bits, sizeof any);
    check(any, n);
    // The magnitudes of the output files.
    const double scaled = unit(gen) * std::pow(10.0, static_cast<int>(gen() % 40) - 20);
    check(scaled, n);
    check(-scaled, n);
    // Exact ties: binary fractions with few digits.
    check(static_cast<double>(gen() % 2000001) / static_cast<double>(1ULL << (gen() % 30)), n);
    // Decimal halves at the n-th digit and their neighbours, the nines that
    // round up to the next power of ten.
    const double p = std::pow(10.0, static_cast<int>(gen() % 30) - 15);
    const double lead = std::floor(unit(gen) * std::pow(10.0, n - 1));
    for (const double h : {(lead + 0.5) * p, (std::pow(10.0, n) - 0.5) * p}) {
      check(h, n);
      check(std::nextafter(h, 0.0), n);
      check(std::nextafter(h, 1e300), n);
    }
  }
  for (const double x : {0.0, -0.0, 1.0, 0.1, 5e-324, 2.2250738585072014e-308,
                         std::numeric_limits<double>::max(), 1e22, 1e23, 9.5, 0.95, 1e-6, 1e-7})
    for (int n = 1; n <= 18; ++n) {
      check(x, n);
      check(-x, n);
    }
}

}  // namespace

namespace {

// ScientificChars writes what std::to_chars writes in scientific form, for
// every precision and magnitude, negative numbers and zeros included.
// A writer's ESw.d is that of the format: every width and count of digits,
// values of every magnitude and sign, exponents of one, two and three
// digits, zeros of either sign, numbers that are not finite.
TEST(FormatReal, AppendedScientificIsThatOfTheFormat) {
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 9.5, 0.95, 1e99, 9.999999999999999e99,
                                1e100, 1e-99, 1e-100, 4.9e-324, 1.7976931348623157e308,
                                std::nan(""), -std::numeric_limits<double>::infinity()};
  std::mt19937_64 bits(45);
  while (values.size() < 400) {
    const std::uint64_t b = bits();
    double v;
    std::memcpy(&v, &b, sizeof v);
    values.push_back(v);
    values.push_back((static_cast<double>(b >> 11) / 9007199254740992.0 - 0.5) *
                     std::pow(10.0, static_cast<double>(b % 40) - 20.0));
  }
  for (int w : {1, 6, 8, 10, 23, 24, 30, 64}) {
    for (int d = 0; d <= 17; ++d) {
      if (w < d) continue;
      const mu::Format format("(es" + std::to_string(w) + "." + std::to_string(d) + ")");
      for (double x : values) {
        // Appended to what is there.
        std::string text = "x";
        mu::AppendScientific(text, w, d, x);
        ASSERT_EQ(text.substr(1), format.Write({x})) << "x = " << x << ", w = " << w << ", d = " << d;
        ASSERT_EQ(text[0], 'x');
      }
    }
  }
}

TEST(FormatReal, ScientificCharsAreThoseOfTheLibrary) {
  const auto check = [](double x, int precision) {
    char want[64], got[64];
    const auto w = std::to_chars(want, want + sizeof want, x, std::chars_format::scientific, precision);
    const auto g = mu::ScientificChars(got, got + sizeof got, x, precision);
    ASSERT_EQ(std::string(got, g.ptr), std::string(want, w.ptr)) << "precision " << precision;
  };
  std::mt19937_64 gen(20261216);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  for (int i = 0; i < 100000; ++i) {
    const int precision = static_cast<int>(i % 20);
    std::uint64_t bits = gen() & ~(std::uint64_t{0x7FF} << 52);
    bits |= (gen() % 0x7FF) << 52;
    double any = 0.0;
    std::memcpy(&any, &bits, sizeof any);
    check(any, precision);
    const double scaled = unit(gen) * std::pow(10.0, static_cast<int>(gen() % 40) - 20);
    check(scaled, precision);
    check(-scaled, precision);
    const double half = (std::floor(unit(gen) * std::pow(10.0, precision)) + 0.5) *
                        std::pow(10.0, static_cast<int>(gen() % 30) - 15 - precision);
    check(half, precision);
    check(std::nextafter(half, 0.0), precision);
  }
  for (const double x : {0.0, -0.0, 1.0, 9.5, 0.95, 1e22, 1e-5, 1e100, 5e-324})
    for (int precision = 0; precision <= 20; ++precision) {
      check(x, precision);
      check(-x, precision);
    }
}

}  // namespace

namespace {

// A column's kept text serves the same value bit for bit only (a zero of
// the other sign, or the next double, is converted again), whichever way it
// was kept.
TEST(FieldMemo, KeptTextServesTheSameValueOnly) {
  mu::FieldMemo block, view;
  const char text[] = "    279.3153";
  block.KeepChars<12>(279.31534, text, 279.3153);
  view.Keep(279.31534, std::string_view(text, 12), 279.3153);
  for (const mu::FieldMemo* m : {&block, &view}) {
    EXPECT_EQ(m->TextFor(279.31534), std::string_view(text, 12));
    EXPECT_EQ(m->Printed(), 279.3153);
    EXPECT_TRUE(m->TextFor(std::nextafter(279.31534, 0.0)).empty());
  }
  mu::FieldMemo zero;
  zero.KeepChars<12>(0.0, "      0.0000");
  EXPECT_TRUE(zero.TextFor(-0.0).empty());
  EXPECT_TRUE(mu::FieldMemo().TextFor(0.0).empty());  // nothing kept yet
}

}  // namespace
