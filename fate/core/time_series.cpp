/*
 * Writes the rows of the time-series file. A Prn function first asks, through Checked, whether
 * print_<name> is Yes and keeps that answer in the container. It then takes a stamp: either the
 * middle of the print interval, or the time itself for instantaneous values. That stamp becomes
 * the time column that DateFormat asks for. Each row is an argument list of time, date, row name
 * and values, written through a format that is built on first use from RealFormat. The argument
 * list and the line buffer are reused from row to row.
 */
#include "fate/core/time_series.h"

#include <algorithm>
#include <cmath>

#include "fate/core/calendar.h"
#include "fate/core/clock.h"
#include "fate/core/compounds.h"
#include "fate/core/options.h"
#include "fate/core/run_context.h"
#include "fate/core/water_body.h"
#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/text.h"

namespace fate {

TimeSeries::TimeSeries(RunContext& run) : run_(run) {}

const std::string& TimeSeries::RealFormat() {
  if (!real_format_read_) {
    auto& in = run_.Input();
    // Read once. The descriptor is probed by formatting 1.5 and must also contain f, e or g in
    // either case, so "g12.5" passes. "i5" fails whether or not the probe throws.
    const auto rec = in.GetRecord("RealFormat", 2);
    real_format_ = rec.Word(1);
    // The descriptor must be able to write a real value.
    bool valid = false;
    try {
      const std::string probe = mu::Fmt("(" + real_format_ + ")", {1.5});
      valid = !probe.empty() && real_format_.find_first_of("fFeEgG") != std::string::npos;
    } catch (const mu::ModelError&) {
      valid = false;
    }
    if (!valid)
      mu::Fail("GetRealFormat", "RealFormat must be an edit descriptor for a real value",
               "such as g12.5, e12.4 or f10.3; found \"" + real_format_ + "\"",
               "in " + in.Where(rec.LineNumber));
    real_format_read_ = true;
  }
  return real_format_;
}

int TimeSeries::DateFormat() {
  // 0 marks the option as not yet read; the option returns its word position, 1 to 3.
  if (date_format_ == 0)
    date_format_ = run_.Input().RdOption("DateFormat", "DaysFromSta DaysFrom1900 Years");
  return date_format_;
}

std::string TimeSeries::PositionLine(std::string_view label, std::span<const double> values) {
  if (!position_fmt_)
    position_fmt_.emplace(std::string("(") + kDefaultRealFormat + ",1x,a30,1x,400(1x," +
                          RealFormat() + ",:))");
  const std::string text(label);
  std::vector<mu::FmtArg> args;
  args.reserve(values.size() + 2);
  args.emplace_back(0.0);
  args.emplace_back(text);
  for (double v : values) args.emplace_back(v);
  return position_fmt_->Write(std::span<const mu::FmtArg>(args));
}

double TimeSeries::TimeColumn(double stamp) {
  const double start = run_.Clk().GetTimStart();
  // DaysFromSta counts from the start and never goes below 0: with start 100, stamp 130.5 gives
  // 30.5.
  switch (DateFormat()) {
    case DaysFrom1900:
      return stamp;
    case Years:
      return DecimalYear(stamp);
    default:
      return std::max(0.0, stamp - start);
  }
}

double TimeSeries::AveragedStamp(double time) {
  // With DelTimPrn 1, time 10 gives 9.5. With start 0, time 0.3 gives max(0, -0.2) = 0.
  return std::max(run_.Clk().GetTimStart(), time - run_.Clk().GetDelTimPrn() / 2.0);
}

int TimeSeries::Select(std::string_view name, std::string_view unit, std::string_view cumUnit) {
  const std::string trimmed(mu::Trim(name));
  // The option list is "No Yes", so 2 means Yes. PrintVar calls this on each call, so when the
  // answer is Yes the unit line is written each time. The other functions call it only once per
  // container.
  const int flag = run_.Input().RdOption("print_" + trimmed, "No Yes", false);
  if (flag == 2) {
    const bool cumulative = run_.Opt().PrintCumulatives();
    run_.Out("* Unit for " + trimmed + " is " + std::string(mu::Trim(cumulative ? cumUnit : unit)));
  }
  return flag;
}

template <class C>
bool TimeSeries::Checked(C& c, std::string_view name, int& printFlag, std::string_view unit,
                         std::string_view cumUnit) {
  if (!c.PrintChecked) {
    printFlag = Select(name, unit, cumUnit);
    c.Print = printFlag == 2;
    c.PrintChecked = true;
  } else {
    // Later calls rebuild the flag from the kept answer without reading the input again.
    printFlag = c.Print ? 2 : 1;
  }
  return c.Print;
}

const mu::Format& TimeSeries::RowFormat(std::optional<mu::Format>& f, const char* middle,
                                        bool repeat) {
  if (!f) {
    std::string text = std::string("(") + kDefaultRealFormat + middle;
    // With repeat the format takes up to 400 values, each after one blank; without it, a single
    // value. seg_fmt_ is shared by PrnScalarVal and PrnSegVal, which pass the same arguments.
    text += repeat ? "400(1x," + RealFormat() + ",:))" : RealFormat() + ")";
    f.emplace(text);
  }
  return *f;
}

void TimeSeries::BeginRow(double stamp) {
  // date_ and row_name_ must already be set; they fill the second and third columns.
  args_.clear();
  args_.emplace_back(TimeColumn(stamp));
  args_.emplace_back(date_);
  args_.emplace_back(row_name_);
}

void TimeSeries::WriteRow(const mu::Format& f) {
  line_.clear();
  f.WriteTo(line_, std::span<const mu::FmtArg>(args_));
  run_.Out(line_);
}

std::string TimeSeries::CompoundRowName(std::string_view name, int iCmp) {
  std::string r =
      std::string(mu::Trim(name)) + "_" + std::string(mu::Trim(run_.Cmp().CompoundName(iCmp)));
  // For example "ConLiq" and "Sub1" give "ConLiq_Sub1". The name is cut to 32 characters and
  // trimmed again, so a cut that ends on a blank leaves no trailing blank.
  if (r.size() > 32) r.resize(32);
  return std::string(mu::Trim(r));
}

void TimeSeries::PrintVar(double time, double value, std::string_view name, int& printFlag,
                          std::string_view unit) {
  const auto& f = RowFormat(var_fmt_, ",1x,a18,1x,a20,1x,", false);
  printFlag = Select(name, unit, unit);
  const double stamp = AveragedStamp(time);
  // A row is written only when the averaged stamp lies after the start. Output in the first half
  // print interval, which clamps to the start, is dropped.
  if (printFlag != 2 || !(stamp > run_.Clk().GetTimStart())) return;
  date_ = DayToDateStr(stamp).Str();
  row_name_ = std::string(name);
  BeginRow(stamp);
  args_.emplace_back(PrintValue(value));
  WriteRow(f);
}

void TimeSeries::PrnScalarVal(double time, ScalarVal& c, std::string_view name, int& printFlag,
                              std::string_view unit, std::string_view cumUnit) {
  const auto& f = RowFormat(seg_fmt_, ",1x,a18,1x,a20,1x,", true);
  // Unlike the other functions, this one has no stamp test, so a row stamped at the start is
  // written.
  if (!c.Initialised()) c.Init();
  if (!Checked(c, name, printFlag, unit, cumUnit)) return;
  const double stamp = AveragedStamp(time);
  date_ = DayToDateStr(stamp).Str();
  row_name_ = std::string(name);
  BeginRow(stamp);
  args_.emplace_back(PrintValue(c.Get()));
  WriteRow(f);
}

void TimeSeries::PrnSegVal(double time, SegVal& c, std::string_view name, int& printFlag,
                           std::string_view unit, std::string_view cumUnit) {
  const auto& f = RowFormat(seg_fmt_, ",1x,a18,1x,a20,1x,", true);
  if (!Checked(c, name, printFlag, unit, cumUnit)) return;
  const double stamp = AveragedStamp(time);
  date_ = DayToDateStr(stamp).Str();
  row_name_ = std::string(name);
  BeginRow(stamp);
  auto& wbd = run_.Wbd();
  // One value per output segment, in the order SegOutput lists them.
  for (int j = 1; j <= wbd.NumSegOut(); ++j) args_.emplace_back(PrintValue(c.Get(wbd.SegOutput(j))));
  WriteRow(f);
}

void TimeSeries::PrnCompoundVal(double time, CompoundVal& c, std::string_view name,
                                int& printFlag, std::string_view unit, std::string_view cumUnit,
                                bool instantaneous) {
  const auto& f = RowFormat(cmp_fmt_, ",1x,a18,1x,a24,1x,", false);
  if (!Checked(c, name, printFlag, unit, cumUnit)) return;
  const double start = run_.Clk().GetTimStart();
  // Instantaneous values are stamped at their own time, not at the middle of the interval.
  const double stamp = instantaneous ? std::max(start, time) : AveragedStamp(time);
  if (!(stamp > start)) return;
  date_ = DayToDateStr(stamp).Str();
  for (int i = 1; i <= run_.Cmp().NumCompounds(); ++i) {
    row_name_ = CompoundRowName(name, i);
    BeginRow(stamp);
    args_.emplace_back(PrintValue(c.Get(i)));
    WriteRow(f);
  }
}

void TimeSeries::PrnSegCompoundVal(double time, SegCompoundVal& c, std::string_view name,
                                   int& printFlag, std::string_view unit,
                                   std::string_view cumUnit, bool instantaneous) {
  const auto& f = RowFormat(seg_cmp_fmt_, ",1x,a18,1x,a24,1x,", true);
  if (!Checked(c, name, printFlag, unit, cumUnit)) return;
  const double start = run_.Clk().GetTimStart();
  const double stamp = instantaneous ? std::max(start, time) : AveragedStamp(time);
  // An instantaneous row exactly at the start is written; averaged ones are not.
  if (!(stamp > start || (stamp == start && instantaneous))) return;
  date_ = DayToDateStr(stamp).Str();
  auto& wbd = run_.Wbd();
  for (int i = 1; i <= run_.Cmp().NumCompounds(); ++i) {
    row_name_ = CompoundRowName(name, i);
    BeginRow(stamp);
    for (int j = 1; j <= wbd.NumSegOut(); ++j)
      args_.emplace_back(PrintValue(c.Get(wbd.SegOutput(j), i)));
    WriteRow(f);
  }
}

void TimeSeries::PrnLaySegCompoundVal(double time, LaySegCompoundVal& c, std::string_view name,
                                      int& printFlag, std::string_view unit,
                                      std::string_view cumUnit) {
  const auto& f = RowFormat(lay_fmt_, ",1x,a11,1x,a18,1x,i4,1x,", true);
  if (!Checked(c, name, printFlag, unit, cumUnit)) return;
  const double stamp = AveragedStamp(time);
  if (!(stamp > run_.Clk().GetTimStart())) return;
  date_ = DayToDateStr(stamp).Str();
  auto& wbd = run_.Wbd();
  for (int i = 1; i <= run_.Cmp().NumCompounds(); ++i) {
    row_name_ = CompoundRowName(name, i);
    for (int j = 1; j <= wbd.NumSegOut(); ++j) {
      const int s = wbd.SegOutput(j);
      // One row per compound and output segment. Each row carries the segment number as an i4
      // column, then one value for each layer in out_layers_.
      BeginRow(stamp);
      args_.emplace_back(s);
      for (const int layer : out_layers_) args_.emplace_back(PrintValue(c.Get(layer, s, i)));
      WriteRow(f);
    }
  }
}

}  // namespace fate
