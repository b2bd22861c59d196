// The time-series output file <RunId>.out and its writers.
//
// After the run header the file holds the output-depth line ("Z"), the
// output-distance line ("X", FOCUS, NL and KIV editions), the option line of
// PrintCumulatives and then, for each selected quantity, one unit line and
// its rows, in the order in which the printers of the modules call the
// writers below. The fate-model postprocessor reads the file back by words
// and line order, so every column, blank and line order is fixed.
//
// A quantity is selected by the input record "print_" followed by its name
// (options "No Yes"; a missing record means No), read on the first call of
// its writer for a container and kept in the container's Print and
// PrintChecked flags.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fate/core/containers.h"
#include "lib/format.h"

namespace fate {

class RunContext;

// Values whose magnitude is below 1e-50 are written as 0 (a NaN unchanged).
inline double PrintValue(double v) { return (v < 1e-50 && v > -1e-50) ? 0.0 : v; }

class TimeSeries {
 public:
  static constexpr const char* kDefaultRealFormat = "f9.3";
  enum DateFormatOption { DaysFromSta = 1, DaysFrom1900 = 2, Years = 3 };

  explicit TimeSeries(RunContext& run);

  // Word 1 of record "RealFormat", read on first use (e.g. "g12.5"); an
  // edit descriptor that cannot write a real is an input error.
  const std::string& RealFormat();
  // Option "DateFormat" ("DaysFromSta DaysFrom1900 Years"), read on first use.
  int DateFormat();

  // The output-depth or output-distance line: 0 in f9.3, the label in 30
  // columns and the values in the real format, 400 to a line.
  std::string PositionLine(std::string_view label, std::span<const double> values);

  // The time column of a row stamped t.
  double TimeColumn(double stamp);
  // Averaged stamp of a row written at time t: the middle of the print
  // interval that ends at t, not before the start time.
  double AveragedStamp(double time);

  // One value; the selection is read on every call (the caller keeps its
  // own flags) and a selected value gets its unit line before each row.
  void PrintVar(double time, double value, std::string_view name, int& printFlag,
                std::string_view unit);
  void PrnScalarVal(double time, ScalarVal& c, std::string_view name, int& printFlag,
                    std::string_view unit, std::string_view cumUnit);
  // One row with the values of the output segments.
  void PrnSegVal(double time, SegVal& c, std::string_view name, int& printFlag,
                 std::string_view unit, std::string_view cumUnit);
  // One row per compound. instantaneous: the value belongs to the time itself
  // (callers pass the marker "Cur").
  void PrnCompoundVal(double time, CompoundVal& c, std::string_view name, int& printFlag,
                      std::string_view unit, std::string_view cumUnit,
                      bool instantaneous = false);
  // One row per compound with the values of the output segments.
  void PrnSegCompoundVal(double time, SegCompoundVal& c, std::string_view name, int& printFlag,
                         std::string_view unit, std::string_view cumUnit,
                         bool instantaneous = false);
  // The sediment layers whose values the layer rows print, one per output
  // depth in the order of the depths (set when the layer grid is built).
  void SetOutputLayers(std::vector<int> layers) { out_layers_ = std::move(layers); }

  // One row per compound and output segment with the values of the output
  // layers.
  void PrnLaySegCompoundVal(double time, LaySegCompoundVal& c, std::string_view name,
                            int& printFlag, std::string_view unit, std::string_view cumUnit);

  // The compound row name: name, "_" and the compound, cut to 32 characters.
  std::string CompoundRowName(std::string_view name, int iCmp);

 private:
  // Reads "print_<name>"; on Yes writes the unit line. Returns the option
  // number (2 = Yes; -99 when the record is missing).
  int Select(std::string_view name, std::string_view unit, std::string_view cumUnit);
  template <class C>
  bool Checked(C& c, std::string_view name, int& printFlag, std::string_view unit,
               std::string_view cumUnit);
  const mu::Format& RowFormat(std::optional<mu::Format>& f, const char* middle, bool repeat);
  // Starts the row in args_: the time column of stamp, date_ and row_name_.
  void BeginRow(double stamp);
  void WriteRow(const mu::Format& f);

  RunContext& run_;
  std::string real_format_;
  bool real_format_read_ = false;
  int date_format_ = 0;
  std::optional<mu::Format> position_fmt_, var_fmt_, seg_fmt_, cmp_fmt_, seg_cmp_fmt_,
      lay_fmt_;
  std::vector<mu::FmtArg> args_;  // copy buffer of one row
  std::string line_;
  std::string date_;              // date text of the current row
  std::string row_name_;
  std::vector<int> out_layers_;   // the output layers (SetOutputLayers)
};

}  // namespace fate
