// Input tables and small numerical helpers of the fate model.
//
// A table of the input file is the table line (word 2 the table's name, word 3
// its unit when one is asked for) followed by one row per line up to a line
// containing "end_table": x and then NumCols values, separated by blanks.
// TableLookup finds a value by binary search with linear interpolation and
// clamps at both ends.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/table.h"

namespace mu {
class KeywordFile;
}

namespace fate {

// Direction of the x values of a table.
enum class SortOrder { Up = 1, Down = 2 };

// Options of RdTable; all limits are inclusive. With DateReader set, the
// first word of a row is a date word and x receives its day number (the
// reader gets the word; it reports its own errors).
struct TableSpec {
  std::string_view Unit = {};  // empty: no unit word asked for
  int NumCols = 1;
  std::optional<double> MinX = std::nullopt;
  std::optional<double> MaxX = std::nullopt;
  std::optional<double> MinY = std::nullopt;
  std::optional<double> MaxY = std::nullopt;
  std::function<double(const std::string& word)> DateReader = {};
};

// Reads table `name` of the input file into `table` (allocated, without
// labels) and echoes every row to the input file's log.
void RdTable(mu::Table& table, mu::KeywordFile& input, std::string_view name,
             const TableSpec& spec = {});

// Interpolated value at xv of the column given by `column` (0-based) over the
// rows x[i] with values y[i*stride + column]. The x values run strictly up or
// strictly down as `order` says; outside them the first or last value is
// returned and *outOfRange (when given) becomes true. x must not be empty.
double Interpolate(std::span<const double> x, std::span<const double> y, std::size_t stride,
                   std::size_t column, double xv, SortOrder order, bool* outOfRange = nullptr);

// The value of column Column (1-based) of an allocated table at x.
double TableLookup(const mu::Table& table, double x, SortOrder order, int column = 1,
                   bool* outOfRange = nullptr);

// (a*wa + b*wb) / (wa + wb).
inline double WeightedMean(double a, double wa, double b, double wb) {
  return (a * wa + b * wb) / (wa + wb);
}

// The root (-b + sqrt(b^2 - 4ac)) / (2a), in the form -2c / (b + sqrt(b^2 - 4ac))
// that avoids cancellation when b > 0.
double QuadraticRoot(double a, double b, double c);

// Sets the first len characters of text to blanks (the text grows to len
// characters when it is shorter).
void Blank(std::string& text, int len);

// A number for the progress messages: "0", "< 1e-6", or F11.6 ... F11.2 by
// magnitude, right-aligned in 11 characters.
std::string NumberToText(double x);
// A number for the summary report: "< 1e-6" (also for 0 and negative values)
// or F11.7 ... F11.1 by magnitude, right-aligned in 11 characters.
std::string NumberToTextSig(double x);

}  // namespace fate
