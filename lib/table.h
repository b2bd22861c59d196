// The numeric Table: per row an x value (the row key), NumCols values and,
// in the postprocessors, a label. The fate model's tables carry no labels
// (allocated with labels = false, Label stays empty).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace mu {

struct Table {
  std::vector<double> x;          // NumRows row keys
  std::vector<double> y;          // NumRows x NumCols values, row by row
  std::vector<std::string> Label; // NumRows labels (empty when the table has none)
  int NumRows = 0;
  int NumCols = 0;
  int Attribute = 0;              // carried along by CopyTable only
  bool Allocated = false;
  bool WithLabels = true;         // whether the rows carry labels

  // Value of column col in row row (both 0-based).
  double& Y(std::size_t row, std::size_t col) { return y[row * static_cast<std::size_t>(NumCols) + col]; }
  double Y(std::size_t row, std::size_t col) const {
    return y[row * static_cast<std::size_t>(NumCols) + col];
  }
  // The NumCols values of one row (0-based).
  std::span<double> Row(std::size_t row) {
    return std::span<double>(y).subspan(row * static_cast<std::size_t>(NumCols),
                                        static_cast<std::size_t>(NumCols));
  }
  std::span<const double> Row(std::size_t row) const {
    return std::span<const double>(y).subspan(row * static_cast<std::size_t>(NumCols),
                                              static_cast<std::size_t>(NumCols));
  }
};

// Allocates numRows rows of numCols values (negative sizes count as 0): x and
// y all 0, labels empty (blank). A table that was allocated is released first.
void AllocTable(Table& table, int numCols, int numRows, bool labels = true);
// Releases the rows; sizes 0, Allocated false. Nothing when not allocated.
void FreeTable(Table& table);
// Target becomes an allocated copy of source (sizes, rows, labels, attribute).
void CopyTable(Table& target, const Table& source);

}  // namespace mu
