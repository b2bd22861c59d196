// Number formats of the time-series outputs and the postprocessors' output
// writer PrintVar, which writes one quantity per line into the main output
// file (unit 21) when the input file asks for it with "print_<Name> Yes".
//
// Output line: the time column (f9.3), a blank, the date text right-aligned
// in 18 columns, a blank, the name right-aligned in 20 columns, a blank and
// the value in the run's RealFormat.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/format.h"

namespace mu {

class KeywordFile;
class TextFile;
class Timers;

// The run's number formats, each worked out on first use and kept.
class OutputFormats {
 public:
  explicit OutputFormats(KeywordFile& input) : input_(&input) {}

  // The edit descriptor of time columns.
  static std::string_view DefaultRealFormat() { return "f9.3"; }
  // Word 1 of the record "RealFormat" (required), an edit descriptor for
  // reals such as g12.5. A word that is not one is an error naming the record.
  const std::string& GetRealFormat();
  // Option "DateFormat" (required) from the profile's list: 1 DaysFromSta
  // (time column in days since the start), 2 DaysFrom1900 (day number since
  // 01-Jan-1900), 3 Years (fate model only).
  int GetDateFormat();

 private:
  KeywordFile* input_;
  std::optional<std::string> realFormat_;
  std::optional<int> dateFormat_;
};

class PrintVarWriter {
 public:
  // out: the main output file (unit 21); timers give the start time.
  PrintVarWriter(KeywordFile& input, TextFile& out, const Timers& timers, OutputFormats& formats)
      : input_(&input), out_(&out), timers_(&timers), formats_(&formats) {}

  // Reads the option "print_" + name ("No Yes", not fatal) into printFlag
  // (1 No, 2 Yes, -99 no record). With Yes: writes "* Unit for <name> is
  // <unit>", then, when time is later than the start time, the output line of
  // value (0 when abs(value) < 1e-50). time is a DateKey.
  void PrintVar(double time, double value, std::string_view name, int& printFlag,
                std::string_view unit);

 private:
  KeywordFile* input_;
  TextFile* out_;
  const Timers* timers_;
  OutputFormats* formats_;
  std::optional<Format> line_;
  std::string buffer_;
};

}  // namespace mu
