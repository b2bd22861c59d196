// Comparison of a whole run's text output with its reference ("golden") file.
//
// The files are compared line by line. Each line is split into fields at
// blanks, tabs, commas and semicolons (the amount of blank space between
// fields is not compared). Two fields are equal when their texts are equal,
// or when both read as numbers (Fortran forms such as 0.10000+101 included)
// and differ by no more than
//     AbsTolerance + RelTolerance * max(|expected|, |actual|).
// Lines are skipped, when they are skipped in both files at the same line:
//   - header lines that carry a date, a time or a path: lines whose first
//     non-blank character is "*" and that contain a date (01-Jan-1980,
//     1980-Jan-01, 1980-01-01, 01/01/1980, one-digit days and months too), a
//     time (9:30, 09:30 or 09:30:15) or a path (a drive "C:\" or a word with
//     two or more folder separators "/" or "\");
//   - lines that contain one of IgnoreTexts.
// Carriage returns at line ends and a missing final newline do not count.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace golden {

struct CompareOptions {
  double AbsTolerance = 1e-12;
  double RelTolerance = 1e-9;
  bool SkipDatedHeaders = true;
  std::vector<std::string> IgnoreTexts;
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

// True for a header line that carries a date, a time or a path (see above).
bool IsVolatileHeaderLine(std::string_view line);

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
