#include "fate/watersystem/water_temperature.h"

#include "fate/core/input_stamp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fate/core/calendar.h"
#include "fate/core/clock.h"
#include "fate/core/options.h"
#include "fate/core/run_context.h"
#include "fate/watersystem/hydrology_module.h"
#include "fate/watersystem/meteo_module.h"
#include "fate/watersystem/sediment_module.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"

namespace fate {

// ---------------------------------------------------------------------------
// Physics.

double FraRadShoRfl(double fleRadShoDow, const SunPosition& sun) {
  if (std::asin(std::clamp(sun.SinElvSun, -1.0, 1.0)) < 0.001) return 1.0;
  // Clearness index and the direct fraction of the radiation.
  const double k = std::min(fleRadShoDow / (1367.0 * sun.SinElvSun), 1.0);
  double fd;
  if (k <= 0.22) {
    fd = 0.09 * k;
  } else if (k <= 0.8) {
    fd = 1.0 - (0.9511 - 0.16040000319480896 * k + 4.388 * k * k - 16.638 * k * k * k +
                12.336 * k * k * k * k);
  } else {
    fd = 0.835;
  }
  // Fresnel reflectance of the direct beam (the limit at normal incidence
  // where the angles vanish).
  const double i = sun.AngZenSun;
  const double j = sun.AngRfrSun;
  double rF;
  if (i < 1e-6) {
    rF = std::pow((1.33 - 1.0) / (1.33 + 1.0), 2);
  } else {
    const double sm = std::sin(i - j), sp = std::sin(i + j);
    const double tm = std::tan(i - j), tp = std::tan(i + j);
    rF = std::min(0.5 * (sm * sm / (sp * sp) + tm * tm / (tp * tp)), 1.0);
  }
  return fd * rF + (1.0 - fd) * 0.06;
}

AirHeatTerms CalcAirHeatTerms(const HeatBalanceInput& in) {
  AirHeatTerms a;
  // Longwave from the atmosphere.
  a.PreVapSatAir = PreVapSat(in.TemAirRef);
  const double emsAir =
      1.2 * std::pow(0.01 * a.PreVapSatAir * in.FraHumAirRef / in.TemAirRef, 1.0 / 7.0);
  const double ta4 = std::pow(in.TemAirRef, 4);
  a.FleRadLonDow = emsAir * kStefanBoltzmann * ta4 + in.FacCldC1 * in.FraCldCov +
                   in.FacCldC2 * (in.FraCldCov - in.FraCldCovMidLow);
  // Exchange with the air (one exchange coefficient for heat and vapour).
  a.RhoAir = in.PreVapAir / (287.0 * in.TemAirRef);
  a.CofExc = 0.4 * 0.4 / (std::log(in.MetLvlRef / 0.02) * std::log(in.MetLvlRef / 0.002));
  a.QAir = 0.622 * a.PreVapSatAir / in.PreVapAir;
  return a;
}

bool SameAir(const HeatBalanceInput& a, const HeatBalanceInput& b) {
  return a.TemAirRef == b.TemAirRef && a.FraHumAirRef == b.FraHumAirRef &&
         a.FraCldCov == b.FraCldCov && a.FraCldCovMidLow == b.FraCldCovMidLow &&
         a.PreVapAir == b.PreVapAir && a.MetLvlRef == b.MetLvlRef && a.FacCldC1 == b.FacCldC1 &&
         a.FacCldC2 == b.FacCldC2;
}

DepthHeatTerms CalcDepthHeatTerms(double avgDepWat) {
  return {std::exp(-4.25 * avgDepWat), std::exp(-1000.0 * avgDepWat)};
}

HeatFluxes CalcHeatFluxes(const HeatBalanceInput& in, const AirHeatTerms& air,
                          const DepthHeatTerms& depth) {
  HeatFluxes f;
  // Shortwave: reflected at the surface, absorbed at the bottom, and the part
  // reflected from the bottom that leaves the water again.
  const double rs = in.FleRadShoDow;
  const double r = FraRadShoRfl(rs, in.Sun);
  const double e1 = depth.E1;
  const double e2 = depth.E2;
  const double sBot = (1.0 - r) * rs * (0.55 * e1 + 0.45 * e2);
  f.FleRadShoDowSed = 0.7 * sBot;
  f.FleRadShoUpw = r * rs + 0.3 * sBot * (e1 + e2);

  // Longwave.
  f.FleRadLonDow = air.FleRadLonDow;
  f.FleRadLonUpw = 0.97 * kStefanBoltzmann * std::pow(in.TemWat, 4) + (1.0 - 0.97) * f.FleRadLonDow;

  // Sensible and latent heat exchange with the air.
  f.SensHeaFlxAirWat = air.RhoAir * 1005.0 * air.CofExc * in.VelWndRef * (in.TemWat - in.TemAirRef);
  const double qWat = 0.622 * PreVapSat(in.TemWat) / in.PreVapAir;
  const double heaVap = 1000.0 * (2500.82 - 2.358 * (in.TemWat - 273.15));
  f.VapHeaFlxAirWat =
      air.RhoAir * heaVap * air.CofExc * in.VelWndRef * (qWat - in.FraHumAirRef * air.QAir);

  // Conduction from the deep sediment.
  f.SensHeaFlxWatSed = 0.57 * (kTemSedDeep - in.TemWat) / (0.5 * in.ThiSed);

  // Rain at the wet-bulb temperature of the air.
  const double esAir = air.PreVapSatAir;
  const double slope = heaVap * esAir / (462.0 * in.TemAirRef * in.TemAirRef);
  const double temPrc = in.TemAirRef - (1.0 - in.FraHumAirRef) * esAir / (slope + 66.0);
  f.HeaFlxPrc = kCapHeaWat * in.FlvLiqPrc * (temPrc - in.TemWat);
  return f;
}

HeatFluxes CalcHeatFluxes(const HeatBalanceInput& in, const AirHeatTerms& air) {
  return CalcHeatFluxes(in, air, CalcDepthHeatTerms(in.AvgDepWat));
}

HeatFluxes CalcHeatFluxes(const HeatBalanceInput& in) {
  return CalcHeatFluxes(in, CalcAirHeatTerms(in));
}

double NetHeaFlx(double fleRadShoDow, const HeatFluxes& f) {
  return fleRadShoDow - f.FleRadShoDowSed - f.FleRadShoUpw + f.FleRadLonDow - f.FleRadLonUpw -
         f.SensHeaFlxAirWat - f.VapHeaFlxAirWat + f.SensHeaFlxWatSed + f.HeaFlxPrc;
}

double NextTemWat(double temWat, double avgDepWat, double delTim, double netHeaFlx) {
  return temWat + delTim / (kCapHeaWat * avgDepWat) * netHeaFlx;
}

// ---------------------------------------------------------------------------
// The module.

WaterTemperatureModel::WaterTemperatureModel(RunContext& run)
    : run_(run), tim_tem_nxt_(std::numeric_limits<double>::infinity()) {}

bool WaterTemperatureModel::Monthly() { return run_.Met().OptMetInp() == kMetMonthly; }

double ReadTemperatureInput(mu::KeywordFile& input, const TemperatureInputRange& r) {
  return input.RdFloat(r.Name, r.Unit, r.Min, r.Max);
}

double WaterTemperatureModel::TemWatIni() {
  if (!tem_wat_ini_) {
    // Monthly weather: the air temperature of the first month.
    tem_wat_ini_ = Monthly() ? run_.Met().TemAirRef()
                             : ReadTemperatureInput(run_.Input(), kTemWatIniRange) + 273.15;
  }
  return *tem_wat_ini_;
}

double WaterTemperatureModel::FacCldC1() {
  if (!fac_cld_c1_) fac_cld_c1_ = ReadTemperatureInput(run_.Input(), kFacCldC1Range);
  return *fac_cld_c1_;
}

double WaterTemperatureModel::FacCldC2() {
  if (!fac_cld_c2_) fac_cld_c2_ = ReadTemperatureInput(run_.Input(), kFacCldC2Range);
  return *fac_cld_c2_;
}

double WaterTemperatureModel::AvgDepWat() {
  auto& hyd = run_.Hyd();
  return 0.5 * (hyd.DepWat(1) + hyd.DepWat(run_.Dims().NumSeg));
}

// The printers' memory of their previous print starts afresh with every
// loop; the intervals of the fluxes start at the start of the loop.
void WaterTemperatureModel::ForgetPrints() {
  const double start = run_.Clk().GetTimStart();
  prn_tem_wat_.Forget();
  prn_fle_rad_sho_upw_.StartAt(start, cum_fle_rad_sho_upw_);
  prn_fle_rad_sho_dow_sed_.StartAt(start, cum_fle_rad_sho_dow_sed_);
  prn_fle_rad_lon_dow_.StartAt(start, cum_fle_rad_lon_dow_);
  prn_fle_rad_lon_upw_.StartAt(start, cum_fle_rad_lon_upw_);
  prn_sens_hea_flx_air_wat_.StartAt(start, cum_sens_hea_flx_air_wat_);
  prn_vap_hea_flx_air_wat_.StartAt(start, cum_vap_hea_flx_air_wat_);
  prn_sens_hea_flx_wat_sed_.StartAt(start, cum_sens_hea_flx_wat_sed_);
  prn_hea_flx_prc_.StartAt(start, cum_hea_flx_prc_);
}

void WaterTemperatureModel::WaterTemperature(Task task) {
  switch (task) {
    case Task::Initialise:
      TemWat_.Set(TemWatIni());
      ForgetPrints();
      break;
    case Task::Step:
      if (Monthly()) {
        TemWat_.Set(run_.Met().TemAirRef());
      } else {
        Step();
      }
      break;
    case Task::Update:
      ReadTemFile();
      break;
    case Task::Output:
      if (run_.Opt().OptTem() == kOnly) {
        PrnTemWat();
        PrnFleRadShoUpw();
        PrnFleRadShoDowSed();
        PrnFleRadLonDow();
        PrnFleRadLonUpw();
        PrnSensHeaFlxAirWat();
        PrnVapHeaFlxAirWat();
        PrnSensHeaFlxWatSed();
        PrnHeaFlxPrc();
      }
      break;
    case Task::Reinitialise:
      TemWat_.Set(TemWatIni());
      OpenTemFile();
      ForgetPrints();
      break;
    default:
      break;
  }
}

void WaterTemperatureModel::Step() {
  auto& met = run_.Met();
  HeatBalanceInput in;
  in.TemWat = TemWat_.Get();
  in.AvgDepWat = AvgDepWat();
  if (!(in.AvgDepWat > 0.0))
    mu::Fail("WaterTemperature",
             "Cannot compute the water temperature at " + DayToDateStr(run_.Clk().GetTim()).Str(),
             "The mean depth of the first and the last segment is " +
                 mu::Fmt("(g12.5)", {in.AvgDepWat}) + " m",
             "The heat balance needs a water layer of positive depth");
  if (!thi_sed_) {
    double h = 0.0;
    auto& sed = run_.Sed();
    for (int i = 1; i <= sed.NumLay(); ++i) h += sed.ThiLay(i);
    if (!(h > 0.0))
      mu::Fail("WaterTemperature", "Cannot compute the heat flux from the sediment",
               "The sediment layers have a total thickness of " + mu::Fmt("(g12.5)", {h}) + " m");
    thi_sed_ = h;
  }
  in.ThiSed = *thi_sed_;
  in.FleRadShoDow = met.FleRadShoDow();
  in.Sun = met.SunNow();
  in.TemAirRef = met.TemAirRef();
  in.FraHumAirRef = met.FraHumAirRef();
  in.FraCldCov = met.FraCldCov();
  in.FraCldCovMidLow = met.FraCldCovMidLow();
  in.VelWndRef = met.VelWndRef();
  in.PreVapAir = met.PreVapAir();
  in.FlvLiqPrc = met.FlvLiqPrc();
  in.MetLvlRef = met.MetLvlRef();
  in.FacCldC1 = FacCldC1();
  in.FacCldC2 = FacCldC2();

  // The air terms change with the weather record only.
  if (!air_input_ || !SameAir(in, *air_input_)) {
    air_terms_ = CalcAirHeatTerms(in);
    air_input_ = in;
  }
  // The depth terms change with the mean depth only (a positive number).
  if (!depth_input_ || in.AvgDepWat != *depth_input_) {
    depth_terms_ = CalcDepthHeatTerms(in.AvgDepWat);
    depth_input_ = in.AvgDepWat;
  }
  const HeatFluxes f = CalcHeatFluxes(in, air_terms_, depth_terms_);
  FleRadShoDowSed_.Set(f.FleRadShoDowSed);
  FleRadShoUpw_.Set(f.FleRadShoUpw);
  FleRadLonDow_.Set(f.FleRadLonDow);
  FleRadLonUpw_.Set(f.FleRadLonUpw);
  SensHeaFlxAirWat_.Set(f.SensHeaFlxAirWat);
  VapHeaFlxAirWat_.Set(f.VapHeaFlxAirWat);
  SensHeaFlxWatSed_.Set(f.SensHeaFlxWatSed);
  HeaFlxPrc_.Set(f.HeaFlxPrc);
  const double delTim = run_.Clk().GetDelTim() * 86400.0;
  TemWat_.Set(NextTemWat(in.TemWat, in.AvgDepWat, delTim, NetHeaFlx(in.FleRadShoDow, f)));
}

void WaterTemperatureModel::OpenTemFile() {
  // The file that this run's temperature loop wrote is complete and closed
  // by now; otherwise it is the file of an earlier run.
  const std::filesystem::path file = run_.Env().RunFile(".tem");
  const std::string name = file.filename().string();
  // A file cut short (a run that did not end leaves it empty or without its
  // stamp line), or one computed from other inputs (another water body,
  // weather or period), is not this run's water temperature.
  // The rows this run has kept are read from memory, not from the file.
  const bool kept = writer_.KeptTemWat().has_value();
  switch (CheckStamp(file, run_.Input(), run_.Env().WorkDir(), run_.Digests(), !kept)) {
    case StampCheck::NoStamp:
      mu::FailInFile(name, "ReadTemFile",
                     "The water-temperature file " + name + " is empty or incomplete",
                     "It has no stamp line of the inputs it was computed from: a run that did "
                     "not end leaves such a file",
                     "Compute the water temperature afresh (OptTem OnLine or Automatic)");
    case StampCheck::OtherInputs:
      mu::FailInFile(name, "ReadTemFile",
                     "The water-temperature file " + name + " was computed from other inputs",
                     "The records or files that decide the water temperature differ from those "
                     "of the run that wrote it",
                     "Compute the water temperature afresh (OptTem OnLine) or remove the file");
    case StampCheck::Changed:
      mu::FailInFile(name, "ReadTemFile",
                     "The water-temperature file " + name +
                         " was changed after the run that computed it",
                     "Its header and rows are not those that run wrote: an edited file is not "
                     "the water temperature of its inputs",
                     "Compute the water temperature afresh (OptTem OnLine or Automatic)");
    case StampCheck::NoFile:  // reported by the reader
    case StampCheck::Matches:
      break;
  }
  reader_.Open(file);
  // The rows that this run has just written need not be parsed again.
  if (const auto kept = writer_.KeptTemWat()) reader_.UseKeptTemWat(*kept);
  tim_tem_nxt_ = run_.Clk().GetTimStart();
}

void WaterTemperatureModel::ReadTemFile() {
  if (!reader_.IsOpen()) OpenTemFile();
  const auto& clk = run_.Clk();
  const double t = clk.GetTim();
  // The rows are hourly; row k holds the state at the end of hour k of the
  // simulation. A loop step takes the row of the hour that begins at its
  // time, also when its steps are days. The time of the row is counted from
  // the start in whole hours: the clock has summed its steps since the last
  // midnight and may lie a rounding error before the hour, which would give
  // the row of midnight the date text of another hour.
  const double hours = (t - clk.GetTimStart()) * 24.0;
  const auto row = static_cast<std::size_t>(std::llround(hours)) + 1;
  tem_wat_ref_ = reader_.TemWatOfRow(row, clk.GetTimStart() + static_cast<double>(row) / 24.0);
  TemWat_.Set(tem_wat_ref_);
  tim_tem_nxt_ = t + (run_.Opt().OptInp() == kDaily ? 1.0 : 1.0 / 24.0);
}

void WaterTemperatureModel::CumHeaFlx() {
  const double dt = run_.Clk().GetDelTim();
  cum_fle_rad_sho_upw_ += dt * FleRadShoUpw_.Get();
  cum_fle_rad_sho_dow_sed_ += dt * FleRadShoDowSed_.Get();
  cum_fle_rad_lon_dow_ += dt * FleRadLonDow_.Get();
  cum_fle_rad_lon_upw_ += dt * FleRadLonUpw_.Get();
  cum_sens_hea_flx_air_wat_ += dt * SensHeaFlxAirWat_.Get();
  cum_vap_hea_flx_air_wat_ += dt * VapHeaFlxAirWat_.Get();
  cum_sens_hea_flx_wat_sed_ += dt * SensHeaFlxWatSed_.Get();
  cum_hea_flx_prc_ += dt * HeaFlxPrc_.Get();
}

void WaterTemperatureModel::WriteWatTem(Task task) {
  // The stamp of the inputs as they stand now; the file begins with that of
  // its first row.
  const auto stamp = [this] { return StampOfRun(run_.Input(), run_.Env().WorkDir(), run_.Digests()); };
  const auto stampLine = [stamp] { return StampLine(stamp()); };
  switch (task) {
    case Task::Initialise: {
      writer_.Open(run_.Env().ScratchFile("WatTem.tmp"), Monthly(), stampLine);
      // The substance loop of this run reads the rows back: their
      // temperatures are kept as it would read them.
      if (run_.Opt().OptTem() == kOnLine) {
        const auto& clk = run_.Clk();
        const double hours = (clk.GetTimEnd() - clk.GetTimStart()) * 24.0;
        writer_.KeepTemWat(clk.GetTimStart(), hours > 0.0 ? static_cast<std::size_t>(hours) + 1 : 0);
      }
      break;
    }
    case Task::Step: {
      if (!writer_.IsOpen()) writer_.Open(run_.Env().ScratchFile("WatTem.tmp"), Monthly(), stampLine);
      const auto& clk = run_.Clk();
      const double t = clk.GetTim();
      if (Monthly()) {
        const double v[1] = {TemWat_.Get()};
        writer_.WriteRow(t - clk.GetTimStart(), t, v);
      } else {
        const double v[11] = {TemWat_.Get(),          AvgDepWat(),
                              run_.Met().FleRadShoDow(), FleRadShoDowSed_.Get(),
                              FleRadShoUpw_.Get(),    FleRadLonDow_.Get(),
                              FleRadLonUpw_.Get(),    SensHeaFlxAirWat_.Get(),
                              VapHeaFlxAirWat_.Get(), SensHeaFlxWatSed_.Get(),
                              HeaFlxPrc_.Get()};
        writer_.WriteRow(t - clk.GetTimStart(), t, v);
      }
      break;
    }
    case Task::Terminate:
      if (!writer_.IsOpen()) writer_.Open(run_.Env().ScratchFile("WatTem.tmp"), Monthly(), stampLine);
      writer_.Finish(stamp(), run_.Env().RunFile(".tem"),
                     run_.Env().ScratchFile("tem.stamp.tmp"));
      break;
    default:
      break;
  }
}

void WaterTemperatureModel::PrnTemWat() { prn_tem_wat_.State(run_, TemWat(), "TemWat", "(K)"); }
void WaterTemperatureModel::PrnFleRadShoUpw() {
  prn_fle_rad_sho_upw_.Flux(run_, FleRadShoUpw(), cum_fle_rad_sho_upw_, 1.0, "FleRadShoUpw",
                            "(W.m-2)", "(W.m-2)");
}
void WaterTemperatureModel::PrnFleRadShoDowSed() {
  prn_fle_rad_sho_dow_sed_.Flux(run_, FleRadShoDowSed(), cum_fle_rad_sho_dow_sed_, 1.0,
                                "FleRadShoDowSed", "(W.m-2)", "(W.m-2)");
}
void WaterTemperatureModel::PrnFleRadLonDow() {
  prn_fle_rad_lon_dow_.Flux(run_, FleRadLonDow(), cum_fle_rad_lon_dow_, 1.0, "FleRadLonDow",
                            "(W.m-2)", "(W.m-2)");
}
void WaterTemperatureModel::PrnFleRadLonUpw() {
  prn_fle_rad_lon_upw_.Flux(run_, FleRadLonUpw(), cum_fle_rad_lon_upw_, 1.0, "FleRadLonUpw",
                            "(W.m-2)", "(W.m-2)");
}
void WaterTemperatureModel::PrnSensHeaFlxAirWat() {
  prn_sens_hea_flx_air_wat_.Flux(run_, SensHeaFlxAirWat(), cum_sens_hea_flx_air_wat_, 1.0,
                                 "SensHeaFlxAirWat", "(W.m-2)", "(W.m-2)");
}
void WaterTemperatureModel::PrnVapHeaFlxAirWat() {
  prn_vap_hea_flx_air_wat_.Flux(run_, VapHeaFlxAirWat(), cum_vap_hea_flx_air_wat_, 1.0,
                                "VapHeaFlxAirWat", "(W.m-2)", "(W.m-2)");
}
void WaterTemperatureModel::PrnSensHeaFlxWatSed() {
  prn_sens_hea_flx_wat_sed_.Flux(run_, SensHeaFlxWatSed(), cum_sens_hea_flx_wat_sed_, 1.0,
                                 "SensHeaFlxWatSed", "(W.m-2)", "(W.m-2)");
}
void WaterTemperatureModel::PrnHeaFlxPrc() {
  prn_hea_flx_prc_.Flux(run_, HeaFlxPrc(), cum_hea_flx_prc_, 1.0, "HeaFlxPrc", "(W.m-2)",
                        "(W.m-2)");
}

}  // namespace fate
