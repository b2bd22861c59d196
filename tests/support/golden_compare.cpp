#include "tests/support/golden_compare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace golden {

namespace {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

struct Field {
  std::string_view text;
  std::size_t column;  // 1-based
};

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

std::vector<Field> SplitFields(std::string_view line) {
  std::vector<Field> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSeparator(line[i])) ++i;
    if (i >= line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && !IsSeparator(line[i])) ++i;
    fields.push_back({line.substr(start, i - start), start + 1});
  }
  return fields;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Matches a shape at position i: 'd' a digit, 'a' a letter, other characters
// themselves. The shape must not start right after a digit or end right
// before one.
bool ShapeAt(std::string_view s, std::size_t i, std::string_view shape) {
  if (i > 0 && IsDigit(s[i - 1])) return false;
  if (i + shape.size() > s.size()) return false;
  for (std::size_t k = 0; k < shape.size(); ++k) {
    const char c = s[i + k];
    const char want = shape[k];
    if (want == 'd' ? !IsDigit(c) : want == 'a' ? !IsLetter(c) : c != want) return false;
  }
  const std::size_t after = i + shape.size();
  return after >= s.size() || !IsDigit(s[after]);
}

bool HasShape(std::string_view s, std::initializer_list<std::string_view> shapes) {
  for (std::size_t i = 0; i < s.size(); ++i)
    for (std::string_view shape : shapes)
      if (ShapeAt(s, i, shape)) return true;
  return false;
}

bool HasDate(std::string_view s) {
  return HasShape(s, {"dd-aaa-dddd", "d-aaa-dddd", "dddd-aaa-dd", "dddd-aaa-d", "dddd-dd-dd",
                      "dd/dd/dddd", "d/d/dddd", "dd/d/dddd", "d/dd/dddd", "dd/dd/dd"});
}

bool HasTime(std::string_view s) { return HasShape(s, {"dd:dd", "d:dd"}); }

bool HasPath(std::string_view s) {
  for (std::size_t i = 0; i + 2 < s.size(); ++i)
    if (IsLetter(s[i]) && s[i + 1] == ':' && s[i + 2] == '\\' && (i == 0 || !IsLetter(s[i - 1])))
      return true;
  int separators = 0;
  for (char c : s) {
    if (c == ' ' || c == '\t') separators = 0;
    else if (c == '/' || c == '\\') {
      if (++separators >= 2) return true;
    }
  }
  return false;
}

std::string Quote(std::string_view s) { return std::string("'").append(s).append("'"); }

}  // namespace

bool IsVolatileHeaderLine(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] != '*') return false;
  return HasDate(line) || HasTime(line) || HasPath(line);
}

bool ReadNumber(std::string_view field, double& value) {
  if (field.empty()) return false;
  std::string text(field);
  if (text[0] == '+') text.erase(0, 1);
  // Fortran writes a three-digit exponent without its letter: 0.10000+101.
  const std::size_t sign = text.find_last_of("+-");
  if (sign != std::string::npos && sign > 0 && text[sign - 1] != 'E' && text[sign - 1] != 'e' &&
      text[sign - 1] != 'D' && text[sign - 1] != 'd') {
    text.insert(sign, "E");
  }
  std::replace(text.begin(), text.end(), 'D', 'E');
  std::replace(text.begin(), text.end(), 'd', 'E');
  // A leading point (".250", "-.50") is a number too.
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  auto r = std::from_chars(begin, end, value);
  if (r.ec == std::errc() && r.ptr == end) return true;
  if (r.ec == std::errc::result_out_of_range) return false;
  return false;
}

std::string CompareResult::Describe() const {
  if (Same) return "same";
  std::ostringstream out;
  out << "line " << Line << ", column " << Column << ": " << Message << "\n  expected: "
      << ExpectedLine << "\n  actual:   " << ActualLine;
  return out.str();
}

CompareResult CompareTexts(std::string_view expected, std::string_view actual,
                           const CompareOptions& options) {
  auto skipped = [&](std::string_view line) {
    if (options.SkipDatedHeaders && IsVolatileHeaderLine(line)) return true;
    for (const std::string& text : options.IgnoreTexts)
      if (line.find(text) != std::string_view::npos) return true;
    return false;
  };

  // The line of what a computed file was made from names inputs, not
  // results: it is left out on both sides.
  auto withoutStamp = [](std::vector<std::string_view> lines) {
    std::erase_if(lines, [](std::string_view l) { return l.starts_with("* Computed from inputs "); });
    return lines;
  };
  const std::vector<std::string_view> exp = withoutStamp(SplitLines(expected));
  const std::vector<std::string_view> act = withoutStamp(SplitLines(actual));
  CompareResult result;
  const std::size_t common = std::min(exp.size(), act.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (exp[i] == act[i]) continue;
    if (skipped(exp[i]) && skipped(act[i])) continue;
    auto fail = [&](std::size_t column, std::string message) {
      result.Same = false;
      result.Line = i + 1;
      result.Column = column;
      result.ExpectedLine = std::string(exp[i]);
      result.ActualLine = std::string(act[i]);
      result.Message = std::move(message);
      return result;
    };
    const std::vector<Field> fe = SplitFields(exp[i]);
    const std::vector<Field> fa = SplitFields(act[i]);
    const std::size_t n = std::min(fe.size(), fa.size());
    for (std::size_t k = 0; k < n; ++k) {
      if (fe[k].text == fa[k].text) continue;
      double a = 0;
      double b = 0;
      if (ReadNumber(fe[k].text, a) && ReadNumber(fa[k].text, b)) {
        const double diff = std::fabs(a - b);
        const double allowed =
            options.AbsTolerance + options.RelTolerance * std::max(std::fabs(a), std::fabs(b));
        if (diff <= allowed) continue;
        std::ostringstream m;
        m << "field " << k + 1 << ": expected " << Quote(fe[k].text) << ", got " << Quote(fa[k].text)
          << " (difference " << diff << " > " << allowed << ")";
        return fail(fa[k].column, m.str());
      }
      return fail(fa[k].column, "field " + std::to_string(k + 1) + ": expected " +
                                    Quote(fe[k].text) + ", got " + Quote(fa[k].text));
    }
    if (fe.size() != fa.size()) {
      const std::size_t column = n < fa.size() ? fa[n].column : act[i].size() + 1;
      return fail(column, "expected " + std::to_string(fe.size()) + " fields, got " +
                              std::to_string(fa.size()));
    }
  }
  if (exp.size() != act.size()) {
    result.Same = false;
    result.Line = common + 1;
    result.Column = 1;
    result.ExpectedLine = common < exp.size() ? std::string(exp[common]) : "(end of file)";
    result.ActualLine = common < act.size() ? std::string(act[common]) : "(end of file)";
    result.Message = "expected " + std::to_string(exp.size()) + " lines, got " +
                     std::to_string(act.size());
  }
  return result;
}

CompareResult CompareFiles(const std::filesystem::path& expected,
                           const std::filesystem::path& actual, const CompareOptions& options) {
  auto read = [](const std::filesystem::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
  };
  std::string e;
  std::string a;
  for (const auto& [file, text] : {std::pair{&expected, &e}, std::pair{&actual, &a}}) {
    if (!read(*file, *text)) {
      CompareResult r;
      r.Same = false;
      r.Message = "cannot read file " + file->string();
      return r;
    }
  }
  return CompareTexts(e, a, options);
}

}  // namespace golden
