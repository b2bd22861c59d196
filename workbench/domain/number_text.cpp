/*
 * Turns doubles into the texts of grids and workbooks. Decompose reduces a magnitude to
 * significant digits and a decimal exponent, and both formatters build on that pair:
 * FormatFloatGeneral chooses fixed or E notation from the exponent, while FormatFloatNumber
 * rebuilds the rounded value and writes it fixed with grouped thousands. RateText calls
 * FormatFloatNumber with more and more decimals until the text reads back as the rate's
 * eight-digit value.
 */
#include "workbench/domain/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace wb {

namespace {

constexpr int kMaxPrecision = 15;

// |value| as 0.d1d2d3... x 10^exponent, rounded to `precision` significant
// digits (the shortest exact digits above kMaxPrecision), trailing zeros
// dropped.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal Decompose(double value, int precision) {
  char buf[64];
  const double a = std::fabs(value);
  auto r = precision > kMaxPrecision
               ? std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific)
               : std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific,
                               std::max(precision, 1) - 1);
  const std::string text(buf, r.ptr);
  const std::size_t e = text.find('e');
  Decimal d;
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') d.digits += text[i];
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  d.exponent = std::atoi(text.c_str() + e + 1) + 1;
  return d;
}

std::string Special(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

}  // namespace

std::string FormatFloatGeneral(double value, int precision, int digits) {
  if (!std::isfinite(value)) return Special(value);
  if (value == 0.0) return "0";
  digits = std::clamp(digits, 0, 4);
  const Decimal d = Decompose(value, precision);
  const int limit = std::min(precision, kMaxPrecision);
  std::string out = value < 0 ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  // Fixed notation runs from 10^-4 up to limit integer digits. For example, 0.0001 (digits "1",
  // exponent -3) gives "0.0001", while 0.00001 (exponent -4) gives "1E-5", or "1E-005" with digits
  // 3.
  if (d.exponent > limit || d.exponent < -3) {
    out += d.digits[0];
    if (n > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    const int e = d.exponent - 1;
    std::string exp = std::to_string(std::abs(e));
    if (static_cast<int>(exp.size()) < digits) exp.insert(0, static_cast<std::size_t>(digits) - exp.size(), '0');
    out += "E";
    if (e < 0) out += "-";
    out += exp;
  } else if (d.exponent <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent), '0');
    out += d.digits;
  } else if (n <= d.exponent) {
    out += d.digits + std::string(static_cast<std::size_t>(d.exponent - n), '0');
  } else {
    out += d.digits.substr(0, static_cast<std::size_t>(d.exponent));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(d.exponent));
  }
  return out;
}

std::string FormatFloatNumber(double value, int precision, int decimals) {
  if (!std::isfinite(value)) return Special(value);
  decimals = std::clamp(decimals, 0, 18);
  const Decimal d = Decompose(value, precision);
  if (value != 0.0 && d.exponent > std::min(precision, kMaxPrecision))
    return FormatFloatGeneral(value, precision, 0);
  // The rounded value, then fixed with the decimals.
  double rounded = 0.0;
  // The value is rebuilt from the rounded digits, so the fixed text shows it already cut to
  // precision significant digits: at precision 5, 1234.5678 becomes 1234.6 before its decimals are
  // written.
  if (value != 0.0) {
    std::string sci = "0.";
    sci += d.digits;
    sci += 'e';
    sci += std::to_string(d.exponent);
    std::from_chars(sci.data(), sci.data() + sci.size(), rounded);
  }
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
  std::string fixed(buf, r.ptr);
  const std::size_t point = std::min(fixed.find('.'), fixed.size());
  std::string grouped;
  // A comma goes before each digit that has a multiple of three digits after it, so "1234567"
  // becomes "1,234,567".
  for (std::size_t i = 0; i < point; ++i) {
    if (i > 0 && (point - i) % 3 == 0) grouped += ',';
    grouped += fixed[i];
  }
  std::string out = (value < 0 && rounded != 0.0) ? "-" : "";
  out += grouped;
  out += fixed.substr(point);
  return out;
}

std::string RateText(double rate) {
  double wanted = 0.0;
  const std::string general = FormatFloatGeneral(rate, 8, 0);
  std::from_chars(general.data(), general.data() + general.size(), wanted);
  // For example, at four decimals 0.00125 gives 0.0013, which differs from the wanted 0.00125;
  // five decimals give 0.00125, which ends the search. A text that does not read back wholly as a
  // number is returned as it is.
  for (int decimals = 4; decimals <= 18; ++decimals) {
    const std::string text = FormatFloatNumber(rate, 8, decimals);
    std::string plain;
    for (char ch : text)
      if (ch != ',') plain += ch;
    double shown = 0.0;
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), shown);
    if (r.ec != std::errc() || r.ptr != plain.data() + plain.size() || shown == wanted) return text;
  }
  return FormatFloatNumber(rate, 8, 4);
}

}  // namespace wb
