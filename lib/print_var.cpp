/*
 * Works out the output number formats from the keyword file once and keeps them. It also writes
 * the print lines of the quantities the input asks for. PrintVarWriter builds its line format on
 * first use from the time-column format and GetRealFormat. Each call then reads the print_ option,
 * writes the unit line when the option is Yes, and writes a value row. The row's time column is
 * chosen by GetDateFormat.
 */
#include "lib/print_var.h"

#include <algorithm>
#include <cmath>

#include "lib/date_key.h"
#include "lib/error.h"
#include "lib/files.h"
#include "lib/keyword_file.h"
#include "lib/text.h"
#include "lib/timer.h"

namespace mu {

const std::string& OutputFormats::GetRealFormat() {
  if (!realFormat_) {
    KeywordFile::Record rec = input_->GetRecord("RealFormat", 2);
    const std::string word = rec.Word(1);
    // The word must be an edit descriptor for reals (F, E, ES or G).
    try {
      const Format f("(" + word + ")");
      std::string probe;
      const double one[] = {1.0};
      f.WriteReals(probe, one);
    } catch (const ModelError& e) {
      FailInFile(input_->FileName().string(), "GetRealFormat",
                 "Record RealFormat in " + input_->Where(rec.LineNumber) +
                     " is not an edit descriptor for reals: " + word,
                 "Expected a descriptor such as g12.5, f10.3 or es12.5", e.Record().Message2);
    }
    realFormat_ = word;
  }
  return *realFormat_;
}

int OutputFormats::GetDateFormat() {
  // Read on first use only; a missing record or an unlisted word is an error.
  if (!dateFormat_) dateFormat_ = input_->RdOption("DateFormat", input_->GetProfile().DateFormatOptions);
  return *dateFormat_;
}

void PrintVarWriter::PrintVar(double time, double value, std::string_view name, int& printFlag,
                              std::string_view unit) {
  if (!line_) {
    // With RealFormat g12.5 this builds "(f9.3,1x,a18,1x,a20,1x,g12.5)".
    std::string f(1, '(');
    f += OutputFormats::DefaultRealFormat();
    f += ",1x,a18,1x,a20,1x,";
    f += Trim(formats_->GetRealFormat());
    f += ')';
    line_.emplace(f);
  }
  const std::string_view tname = Trim(name);
  // The option is read on every call, so the unit line is written on every call that finds Yes.
  printFlag = input_->RdOption("print_" + std::string(tname), "No Yes", false);
  if (printFlag == 2) {
    out_->WriteLine("* Unit for " + std::string(tname) + " is " + std::string(Trim(unit)));
  }
  const double v = std::fabs(value) < 1e-50 ? 0.0 : value;
  const double start = timers_->GetTimStart();
  // The unit line comes first, so it is written even when no value row follows.
  if (!(time > start && printFlag == 2)) return;

  const FixedText<17> date = DateKeyToDateStr(time);
  double column = 0.0;
  switch (formats_->GetDateFormat()) {
    case 1:  // days since the start, time of day included
      column = std::max(0.0, DaysSinceStart(start, time));
      break;
    case 2:  // day number since 01-Jan-1900, time of day included
      column = DaysSinceStart(MakeDateKey(1900, 1, 1), time);
      break;
    // Date format 3 or any other number writes no value row.
    default:
      return;
  }
  buffer_.clear();
  const FmtArg args[] = {column, date.View(), tname, v};
  line_->WriteTo(buffer_, args);
  out_->WriteLine(buffer_);
}

}  // namespace mu
