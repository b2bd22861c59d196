/*
 * Sets up, releases and copies Table rows. AllocTable sizes x, y and Label from counts clamped at
 * 0. FreeTable empties them. CopyTable reallocates the target and then overwrites its vectors with
 * the source's.
 */
#include "lib/table.h"

#include <algorithm>

namespace mu {

void AllocTable(Table& table, int numCols, int numRows, bool labels) {
  FreeTable(table);
  const int rows = std::max(numRows, 0);
  const int cols = std::max(numCols, 0);
  table.NumRows = rows;
  table.NumCols = cols;
  table.x.assign(static_cast<std::size_t>(rows), 0.0);
  // y holds rows times cols values flat, row by row; both counts are widened before they are
  // multiplied, so the product is not taken in int.
  table.y.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0.0);
  table.WithLabels = labels;
  if (labels) table.Label.assign(static_cast<std::size_t>(rows), std::string());
  else table.Label.clear();
  table.Allocated = true;
}

void FreeTable(Table& table) {
  if (!table.Allocated) return;
  table.x.clear();
  table.y.clear();
  table.Label.clear();
  table.NumRows = 0;
  table.NumCols = 0;
  table.Allocated = false;
}

void CopyTable(Table& target, const Table& source) {
  // Copying a table onto itself would free the source before it is read.
  if (&target == &source) return;
  FreeTable(target);
  AllocTable(target, source.NumCols, source.NumRows, source.WithLabels);
  target.Attribute = source.Attribute;
  target.x = source.x;
  target.y = source.y;
  target.Label = source.Label;
}

}  // namespace mu
