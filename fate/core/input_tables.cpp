// Input tables and small numerical helpers of the fate model.
#include "fate/core/input_tables.h"

#include <cmath>
#include <string>
#include <vector>

#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/numeric.h"
#include "lib/text.h"

namespace fate {


// Finds the table by its name as word 2 of its opening line and counts its rows. It allocates
// numCols value columns per row, then reads each row as x and numCols values, checks the optional
// bounds, and echoes the row to the log when one is set.
void RdTable(mu::Table& table, mu::KeywordFile& input, std::string_view name,
             const TableSpec& spec) {
  // A negative column count is taken as zero, which gives a table of x values only.
  const int numCols = spec.NumCols < 0 ? 0 : spec.NumCols;
  const std::string tableName(mu::Trim(name));

  // Position on the table line, count its rows, allocate.
  const mu::KeywordFile::Record record = input.GetRecord(tableName, 2, spec.Unit);
  // Counting uses a copy of the cursor, so reading at the loop below starts again at the first row
  // after the table line.
  mu::KeywordFile::Cursor counter = record.After;
  const int numRows = input.CountRecord(counter, tableName);
  mu::AllocTable(table, numCols, numRows, /*labels=*/false);

  std::ostream* log = input.Log();
  if (log) *log << std::string(80, '-') << '\n';

  const bool withUnit = !spec.Unit.empty();
  const mu::Format echo(withUnit ? "(a20,1x,a18,1x,es12.5,15(1x,es12.5))"
                                 : "(a20,1x,es12.5,15(1x,es12.5))");
  const std::string unit(mu::Trim(spec.Unit));
  std::vector<mu::FmtArg> args;
  args.reserve(static_cast<std::size_t>(numCols) + 3);

  mu::KeywordFile::Cursor cursor = record.After;
  for (int i = 0; i < numRows; ++i) {
    const std::string* line = cursor.ReadLine();
    if (!line)
      mu::FailInFile(input.FileName().string(), "RdTable", "Fatal while READING Table " + tableName);
    const std::string where = input.Where(cursor.LineNumber());

    const mu::ListItems items = mu::SplitListItems(*line);
    // Each row needs x (or its date) plus numCols items: with numCols 2, a line of 2 items is
    // refused here.
    if (items.Items.size() < static_cast<std::size_t>(numCols) + 1)
      mu::FailInFile(input.FileName().string(), "RdTable",
                     "Number of columns should be >= " + mu::Fmt("(i2)", {numCols + 1}) +
                         " in table " + tableName,
                     "Found " + std::to_string(items.Items.size()) + " items in " + where + ": " +
                         mu::Shown(*line, 40));

    double x = 0.0;
    std::optional<std::vector<double>> values;
    // With a date in the first column the numbers are the items after it.
    std::string_view numbers = *line;
    if (spec.DateReader) {
      x = spec.DateReader(std::string(items.Items[0]));
      // The date item's offset in the line plus its length gives the text after the date; blanks
      // and one comma are then dropped. For example, "1-Jan-1980, 0.5 0.7" leaves "0.5 0.7".
      numbers = numbers.substr(static_cast<std::size_t>(items.Items[0].data() - line->data()) +
                               items.Items[0].size());
      const std::size_t next = numbers.find_first_not_of(" \t");
      numbers = next == std::string_view::npos ? std::string_view() : numbers.substr(next);
      if (!numbers.empty() && numbers[0] == ',') numbers.remove_prefix(1);
      values = mu::ReadListReals(numbers, static_cast<std::size_t>(numCols));
    } else {
      // Without a date the first of numCols+1 numbers is x and the rest are the values.
      std::optional<std::vector<double>> all =
          mu::ReadListReals(*line, static_cast<std::size_t>(numCols) + 1);
      if (all) {
        x = (*all)[0];
        values.emplace(all->begin() + 1, all->end());
      }
    }
    // The message's problem count matches what was read: numCols numbers after a date, otherwise
    // numCols+1 numbers over the whole line.
    if (!values || values->size() < static_cast<std::size_t>(numCols))
      mu::FailInFile(input.FileName().string(), "RdTable", "Fatal while READING Table " + tableName,
                     "Cannot read the numbers of " + where + ": " + mu::Shown(*line, 40),
                     "Expected x and " + std::to_string(numCols) + " values: " +
                         mu::ListRowProblem(numbers, static_cast<std::size_t>(numCols) +
                                                         (spec.DateReader ? 0 : 1)));

    table.x[static_cast<std::size_t>(i)] = x;
    for (int j = 0; j < numCols; ++j) table.Y(static_cast<std::size_t>(i), static_cast<std::size_t>(j)) = (*values)[static_cast<std::size_t>(j)];

    // Bounds are checked for x and for every value separately, each under the table's name.
    if (spec.MinX) mu::CheckForMinimum(tableName, x, *spec.MinX);
    if (spec.MaxX) mu::CheckForMaximum(tableName, x, *spec.MaxX);
    for (double v : *values) {
      if (spec.MinY) mu::CheckForMinimum(tableName, v, *spec.MinY);
      if (spec.MaxY) mu::CheckForMaximum(tableName, v, *spec.MaxY);
    }

    if (log) {
      args.clear();
      args.emplace_back(tableName);
      if (withUnit) args.emplace_back(unit);
      args.emplace_back(x);
      for (int j = 0; j < numCols; ++j) args.emplace_back((*values)[static_cast<std::size_t>(j)]);
      *log << echo.Write(std::span<const mu::FmtArg>(args)) << "  \n";
    }
  }
}

// Linear interpolation in one column of row-major y (row r at r*stride+column) over x sorted up or
// down. Outside the range it returns the end row's value and sets outOfRange; a value equal to an
// end is not out of range.
double Interpolate(std::span<const double> x, std::span<const double> y, std::size_t stride,
                   std::size_t column, double xv, SortOrder order, bool* outOfRange) {
  if (outOfRange) *outOfRange = false;
  const std::size_t n = x.size();
  auto Y = [&](std::size_t row) { return y[row * stride + column]; };
  std::size_t lo = 0;
  std::size_t hi = n - 1;
  if (order == SortOrder::Up) {
    if (xv <= x[0]) {
      if (outOfRange) *outOfRange = xv < x[0];
      return Y(0);
    }
    if (xv >= x[n - 1]) {
      if (outOfRange) *outOfRange = xv > x[n - 1];
      return Y(n - 1);
    }
    // Bisection keeps x[lo] <= xv < x[hi]. For x = {0,10,20,30} and xv 15: mid 1 gives lo 1, mid 2
    // gives hi 2, and mid 1 equals lo, so it stops and returns halfway from Y(1) to Y(2).
    std::size_t mid = (lo + hi) / 2;
    while (mid != lo) {
      if (xv >= x[mid])
        lo = mid;
      else
        hi = mid;
      mid = (lo + hi) / 2;
    }
  } else {
    if (xv >= x[0]) {
      if (outOfRange) *outOfRange = xv > x[0];
      return Y(0);
    }
    if (xv <= x[n - 1]) {
      if (outOfRange) *outOfRange = xv < x[n - 1];
      return Y(n - 1);
    }
    // For a descending x the same search keeps x[lo] >= xv > x[hi].
    std::size_t mid = (lo + hi) / 2;
    while (mid != lo) {
      if (xv > x[mid])
        hi = mid;
      else
        lo = mid;
      mid = (lo + hi) / 2;
    }
  }
  // Here x(lo) and x(hi) lie strictly on either side of xv or xv equals
  // x(lo), so the divisor is never zero.
  return Y(lo) + (Y(hi) - Y(lo)) * (xv - x[lo]) / (x[hi] - x[lo]);
}

// Column is 1-based among the value columns, and the stride is NumCols. Errors are reported under
// routine "RdTable".
double TableLookup(const mu::Table& table, double x, SortOrder order, int column,
                   bool* outOfRange) {
  if (!table.Allocated) mu::Fail("RdTable", "Table has not yet been allocated memory");
  if (order != SortOrder::Up && order != SortOrder::Down)
    mu::Fail("RdTable", "SortOrder must be Up or Down");
  if (table.NumRows < 1) mu::Fail("RdTable", "Table has no rows to look up a value in");
  if (column < 1 || column > table.NumCols)
    mu::Fail("RdTable", "Column " + std::to_string(column) + " is not in the table",
             "The table has " + std::to_string(table.NumCols) + " value columns");
  return Interpolate(table.x, table.y, static_cast<std::size_t>(table.NumCols),
                     static_cast<std::size_t>(column - 1), x, order, outOfRange);
}

// This is the root (-b + sqrt(b*b-4ac)) / (2a), multiplied through by its conjugate. With a of 0
// and b positive it gives -c/b.
double QuadraticRoot(double a, double b, double c) {
  return -2.0 * c / (b + std::sqrt(b * b - 4.0 * a * c));
}

// Overwrites the first len characters with spaces, lengthening a shorter text. For example, "abc"
// with len 5 becomes five spaces.
void Blank(std::string& text, int len) {
  if (len <= 0) return;
  const auto n = static_cast<std::size_t>(len);
  if (text.size() < n) text.resize(n, ' ');
  text.replace(0, n, n, ' ');
}

// A value within tolerance of zero prints "0"; any other value below 1e-6, negatives too, prints
// "< 1e-6". Smaller values get more decimals: 0.00042 uses f11.4.
std::string NumberToText(double x) {
  if (mu::FloatEQ(x, 0.0, mu::kFateTolerance)) return "0";
  if (x < 1e-6) return "< 1e-6";
  if (x < 1e-5) return mu::Fmt("(f11.6)", {x});
  if (x < 1e-4) return mu::Fmt("(f11.5)", {x});
  if (x < 1e-3) return mu::Fmt("(f11.4)", {x});
  if (x < 1e-2) return mu::Fmt("(f11.3)", {x});
  return mu::Fmt("(f11.2)", {x});
}

// With no zero test, 0 also gives "< 1e-6". The decimals keep four significant digits below 1000:
// 0.005 shows as 0.005000, 5 as 5.000, 500 as 500.0.
std::string NumberToTextSig(double x) {
  if (x < 1e-6) return "< 1e-6";
  if (x < 1e-3) return mu::Fmt("(f11.7)", {x});
  if (x < 1e-2) return mu::Fmt("(f11.6)", {x});
  if (x < 0.1) return mu::Fmt("(f11.5)", {x});
  if (x < 1.0) return mu::Fmt("(f11.4)", {x});
  if (x < 10.0) return mu::Fmt("(f11.3)", {x});
  if (x < 100.0) return mu::Fmt("(f11.2)", {x});
  return mu::Fmt("(f11.1)", {x});
}

}  // namespace fate
