/*
 * Writes the profile rows of the time-series output between its regular rows. Each printer first
 * calls Stamp, which fills the shared tim_, date_ and column_ members. It then builds one argument
 * list per row and formats it into a reused string. The format is built on the first call from the
 * time series' real format. Each line goes to the run's Out. The X profile loops compounds, then
 * segments; the Z profile loops compounds, output segments, then sediment layers, so all rows of
 * one compound stand together.
 */
#include "fate/run/profiles.h"

#include <cmath>
#include <vector>

#include "fate/core/calendar.h"
#include "fate/core/clock.h"
#include "fate/core/compounds.h"
#include "fate/core/time_series.h"
#include "fate/core/water_body.h"
#include "fate/core/water_time.h"
#include "fate/run/fate_run.h"
#include "fate/substance/substance_module.h"
#include "fate/watersystem/hydrology_module.h"
#include "fate/watersystem/sediment_module.h"
#include "lib/text.h"

namespace fate {

namespace {

// Distances and depths: 0 when their magnitude is below 1e-50; the other
// values: 0 when below 1e-50 (negative values included).
double Magnitude(double v) { return std::fabs(v) < 1e-50 ? 0.0 : v; }
double Positive(double v) { return v < 1e-50 ? 0.0 : v; }

// Trims the compound name, adds the prefix and cuts the result to 32 characters; the second trim
// removes blanks that the cut can leave at the end. With the 9-character prefix "XProfile_", names
// longer than 23 characters are cut.
std::string RowName(const char* prefix, const std::string& compound) {
  std::string r = prefix + std::string(mu::Trim(compound));
  if (r.size() > 32) r.resize(32);
  return std::string(mu::Trim(r));
}

}  // namespace

Profiles::Profiles(FateRun& run) : run_(run) {}

void Profiles::Stamp() {
  auto& clk = run_.Clk();
  // With a water-module time of 100.0 and a print interval of 1.0, the stamp is 99.5, and the date
  // text is that of day 99.
  tim_ = run_.TimWat().GetTimWat() - clk.GetDelTimPrn() / 2.0;
  date_ = DayToDateStr(std::trunc(tim_)).Str();
  switch (run_.Tsr().DateFormat()) {
    case TimeSeries::DaysFrom1900:
      column_ = tim_;
      break;
    case TimeSeries::Years:
      column_ = DecimalYear(tim_);
      break;
    // Any other date format gives days since the start time, held at 0 when the stamp falls before
    // the start.
    default:
      column_ = std::max(0.0, tim_ - clk.GetTimStart());
  }
}

void Profiles::PrnXProfiles() {
  if (!x_fmt_)
    x_fmt_.emplace(std::string("(") + TimeSeries::kDefaultRealFormat + ",1x,a11,1x,a18,1x,400(" +
                   run_.Tsr().RealFormat() + ",:))");
  Stamp();
  auto& wbd = run_.Wbd();
  auto& hyd = run_.Hyd();
  auto& sub = run_.Sub();
  std::vector<mu::FmtArg> args;
  std::string line;
  for (int i = 1; i <= run_.Cmp().NumCompounds(); ++i) {
    name_ = RowName("XProfile_", run_.Cmp().CompoundName(i));
    for (int j = 1; j <= wbd.NumSeg(); ++j) {
      args.clear();
      args.emplace_back(column_);
      args.emplace_back(date_);
      args.emplace_back(name_);
      args.emplace_back(Magnitude(wbd.X(j)));
      args.emplace_back(hyd.DepWat(j));
      // Converts kelvin to degrees Celsius; Positive turns any value below 1e-50, below-zero
      // temperatures included, into 0.
      args.emplace_back(Positive(hyd.TemWatSeg(j) - 273.15));
      args.emplace_back(Positive(sub.ConLiqWatLay(j, i)));
      line.clear();
      x_fmt_->WriteTo(line, std::span<const mu::FmtArg>(args));
      run_.Out(line);
    }
  }
}

void Profiles::PrnZProfiles() {
  if (!z_fmt_)
    z_fmt_.emplace(std::string("(") + TimeSeries::kDefaultRealFormat +
                   ",1x,a11,1x,a18,1x,i3,1x,400(" + run_.Tsr().RealFormat() + "))");
  Stamp();
  auto& wbd = run_.Wbd();
  auto& sed = run_.Sed();
  auto& sub = run_.Sub();
  std::vector<mu::FmtArg> args;
  std::string line;
  for (int i = 1; i <= run_.Cmp().NumCompounds(); ++i) {
    name_ = RowName("ZProfile_", run_.Cmp().CompoundName(i));
    for (int j = 1; j <= wbd.NumSegOut(); ++j) {
      const int s = wbd.SegOutput(j);
      for (int k = 1; k <= sed.NumLay(); ++k) {
        args.clear();
        args.emplace_back(column_);
        args.emplace_back(date_);
        args.emplace_back(name_);
        args.emplace_back(s);
        args.emplace_back(Magnitude(sed.Z(k)));
        args.emplace_back(Positive(sed.ThetaSat(k)));
        args.emplace_back(Positive(sub.ConSysSed(k, s, i)));
        args.emplace_back(Positive(sub.ConLiqSed(k, s, i)));
        line.clear();
        z_fmt_->WriteTo(line, std::span<const mu::FmtArg>(args));
        run_.Out(line);
      }
    }
  }
}

}  // namespace fate
