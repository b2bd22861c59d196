/*
 * Compares an expected text with an actual one and returns the first difference, with its line,
 * its column and both full lines. CompareTexts drops the inputs stamp line from each side and cuts
 * each line pair after a shared volatile mark. Pairs that are still unequal are split into fields.
 * In exact mode any field whose text differs fails. Otherwise two fields that both read as numbers
 * through ReadNumber may differ within the tolerance. CompareFiles reads both files whole and
 * hands their texts to CompareTexts.
 */
#include "tests/support/golden_compare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <utility>
#include <sstream>

namespace golden {

namespace {

// Splitting stops once start reaches the size, so a final newline adds no empty line and empty
// text gives no lines; "a\n\nb" gives "a", "" and "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Dropping one '\r' makes CRLF and LF files compare equal.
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

// A run of separators counts as one, so "1,,2" gives two fields; "  ab;c" gives {"ab", 3} and
// {"c", 6}.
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

std::string Quote(std::string_view s) { return std::string("'").append(s).append("'"); }

}  // namespace

bool ReadNumber(std::string_view field, double& value) {
  if (field.empty()) return false;
  std::string text(field);
  // from_chars takes no leading '+', so it is removed first.
  if (text[0] == '+') text.erase(0, 1);
  // Fortran writes a three-digit exponent without its letter: 0.10000+101.
  const std::size_t sign = text.find_last_of("+-");
  if (sign != std::string::npos && sign > 0 && text[sign - 1] != 'E' && text[sign - 1] != 'e' &&
      text[sign - 1] != 'D' && text[sign - 1] != 'd') {
    text.insert(sign, "E");
  }
  // Fortran's D exponent letter is read as E: "1.5D+03" becomes "1.5E+03".
  std::replace(text.begin(), text.end(), 'D', 'E');
  std::replace(text.begin(), text.end(), 'd', 'E');
  // A leading point (".250", "-.50") is a number too.
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  auto r = std::from_chars(begin, end, value);
  // The whole field must be consumed, so "1.5m" is not a number and is compared by its text alone.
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
  // In exact mode fields are never read as numbers, and lines whose only difference is blank space
  // still fail.
  const bool exact = options.AbsTolerance == 0.0 && options.RelTolerance == 0.0;
  // The part of a line that is compared: all of it, or the text up to and
  // including a mark after which the line changes from run to run, when both
  // lines hold that mark at the same place.
  auto compared = [&](std::string_view e, std::string_view a) {
    for (const std::string& mark : options.VolatileAfter) {
      const std::size_t at = e.find(mark);
      // The mark must sit at the same offset in both lines, or the whole line is compared. The
      // first mark in VolatileAfter that matches decides.
      if (at != std::string_view::npos && a.find(mark) == at) {
        const std::size_t end = at + mark.size();
        return std::pair{e.substr(0, end), a.substr(0, end)};
      }
    }
    return std::pair{e, a};
  };

  // The line of what a computed file was made from names the inputs a run
  // read, not results (its own tests check it): it is left out on both sides.
  auto withoutStamp = [](std::vector<std::string_view> lines) {
    std::erase_if(lines, [](std::string_view l) { return l.starts_with("* Computed from inputs "); });
    return lines;
  };
  const std::vector<std::string_view> exp = withoutStamp(SplitLines(expected));
  const std::vector<std::string_view> act = withoutStamp(SplitLines(actual));
  CompareResult result;
  const std::size_t common = std::min(exp.size(), act.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Only the compared parts are tested, but a failure reports the full lines exp[i] and act[i].
    const auto [e, a] = compared(exp[i], act[i]);
    if (e == a) continue;
    auto fail = [&](std::size_t column, std::string message) {
      result.Same = false;
      result.Line = i + 1;
      result.Column = column;
      result.ExpectedLine = std::string(exp[i]);
      result.ActualLine = std::string(act[i]);
      result.Message = std::move(message);
      return result;
    };
    const std::vector<Field> fe = SplitFields(e);
    const std::vector<Field> fa = SplitFields(a);
    const std::size_t n = std::min(fe.size(), fa.size());
    for (std::size_t k = 0; k < n; ++k) {
      if (fe[k].text == fa[k].text) continue;
      double x = 0;
      double y = 0;
      if (!exact && ReadNumber(fe[k].text, x) && ReadNumber(fa[k].text, y)) {
        const double diff = std::fabs(x - y);
        // With AbsTolerance 1e-6 and RelTolerance 1e-3, 100 against 100.05 gives diff 0.05 and
        // allowed 0.100001, so the fields pass.
        const double allowed =
            options.AbsTolerance + options.RelTolerance * std::max(std::fabs(x), std::fabs(y));
        if (diff <= allowed) continue;
        std::ostringstream m;
        m << "field " << k + 1 << ": expected " << Quote(fe[k].text) << ", got " << Quote(fa[k].text)
          << " (difference " << diff << " > " << allowed << ")";
        return fail(fa[k].column, m.str());
      }
      // This branch is reached in exact mode, or when either field is not a number.
      return fail(fa[k].column, "field " + std::to_string(k + 1) + ": expected " +
                                    Quote(fe[k].text) + ", got " + Quote(fa[k].text));
    }
    if (fe.size() != fa.size()) {
      // The column is that of the first extra actual field, or one past the end of the compared
      // actual line when it has fewer fields.
      const std::size_t column = n < fa.size() ? fa[n].column : a.size() + 1;
      return fail(column, "expected " + std::to_string(fe.size()) + " fields, got " +
                              std::to_string(fa.size()));
    }
    // Here the field counts and texts all match, so only the separators differ; tolerant mode lets
    // this pass.
    if (exact) {
      // The same fields with other blank space between them.
      const auto diff = std::mismatch(e.begin(), e.end(), a.begin(), a.end());
      return fail(static_cast<std::size_t>(diff.second - a.begin()) + 1, "blank space differs");
    }
  }
  // Line counts are checked only after every shared line has matched; Line is then the first line
  // present on one side only.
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
    // Binary mode keeps each '\r', which SplitLines then strips.
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
  };
  std::string e;
  std::string a;
  // The expected file is read first, so when neither can be read the expected path is the one
  // named. Line stays 0.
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
