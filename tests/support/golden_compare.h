// Comparison of a whole run's text output with its reference ("golden") file.
//
// The files are compared line by line. A run's output is the same bit for bit
// on every processor, so by default a line must equal its reference exactly,
// blank space included. Where a test says why it needs one, a tolerance lets
// numbers differ: the lines are then split into fields at blanks, tabs,
// commas and semicolons (the amount of blank space between fields is not
// compared), and two fields are equal when their texts are equal, or when
// both read as numbers (Fortran forms such as 0.10000+101 included) and
// differ by no more than
//     AbsTolerance + RelTolerance * max(|expected|, |actual|).
// Only the text that changes from run to run is left out: on a line that
// holds one of VolatileAfter at the same place in both files, the text up to
// and including it is compared and the rest of the line (the run's date, its
// folder, its run time) is not. The line that names the inputs a computed
// file was made from ("* Computed from inputs ...") is left out on both sides.
// Carriage returns at line ends and a missing final newline do not count.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace golden {

struct CompareOptions {
  double AbsTolerance = 0.0;
  double RelTolerance = 0.0;
  std::vector<std::string> VolatileAfter;
};

struct CompareResult {
  bool Same = true;
  std::size_t Line = 0;    // 1-based line of the first difference (0 when same)
  std::size_t Column = 0;  // 1-based column of the differing field in the actual line
  std::string ExpectedLine;
  std::string ActualLine;
  std::string Message;     // what differs
  // "same", or the line, column, message and both lines, for a test failure.
  std::string Describe() const;
  explicit operator bool() const { return Same; }
};

// Reads a field as a number (also Fortran's exponent without "E", 1.0+101);
// false when the whole field is not a number.
bool ReadNumber(std::string_view field, double& value);

CompareResult CompareTexts(std::string_view expected, std::string_view actual,
                           const CompareOptions& options = {});
// A file that cannot be read is reported as a difference at line 0.
CompareResult CompareFiles(const std::filesystem::path& expected,
                           const std::filesystem::path& actual,
                           const CompareOptions& options = {});

}  // namespace golden
