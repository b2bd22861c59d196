// Readable names of the cases of a parameterised test, for the name
// generators of INSTANTIATE_TEST_SUITE_P: the same case has the same name in
// every build, so `ctest -R` and `--gtest_filter` find it.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace testsupport {

// A name from a text: letters and digits stay, '.' becomes "p", '-' "minus",
// '+' "plus", '*' "star", '#' "hash"; every other run of characters one "_".
// An empty text is "empty".
inline std::string CaseName(std::string_view text) {
  std::string name;
  auto gap = [&name] {
    if (!name.empty() && name.back() != '_') name += '_';
  };
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name += c;
    } else if (c == '.') {
      name += 'p';
    } else if (c == '-') {
      name += "minus";
    } else if (c == '+') {
      name += "plus";
    } else if (c == '*') {
      name += "star";
    } else if (c == '#') {
      name += "hash";
    } else {
      gap();
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "empty" : name;
}

// A number as a name: its shortest text that reads back as the same number
// (1.5 "1p5", -0.03 "minus0p03", 1e-10 "1eminus10", 1 + 5e-10 "1p0000000005").
inline std::string NumberName(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "minusinf";
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, value);
  return CaseName(std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
}

}  // namespace testsupport
