// The weather of a station: the weather file <MeteoStation>.met, its records
// converted to SI units, the position of the sun, and the weather quantities
// that the water temperature, the water balance and the reports read.
//
// Records are daily, hourly or monthly (record OptMetInp). At its first
// initialisation the weather module reads the records of the simulated period
// from the weather file, checks them and converts them right away (K, W.m-2,
// m3.m-2.s-1, Pa); it also copies those lines to the scratch file
// MeteoDat.tmp, which a normal end of the program deletes. During a loop the
// main program asks for the next record whenever its clock reaches
// TimMetNxt(); every later loop starts again at the first record.
//
//   Weather met(run);
//   met.Meteo(Task::Initialise);          // read the period, TimMetNxt = start
//   if (clock == met.TimMetNxt()) met.Meteo(Task::Step);
//   double t = met.TemAirRef();           // K
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fate/core/calendar.h"
#include "fate/core/containers.h"
#include "fate/core/task.h"

namespace fate {

class RunContext;

inline constexpr double kPi = 3.141592653589793;
// Code of a missing value in the weather file.
inline constexpr double kMetMissing = -99.9;
// Standard atmosphere (Pa): the air pressure of a record without one.
inline constexpr double kPreAirStd = 101325.0;

// Kinds of weather record, the words of the option OptMetInp.
enum : int { kMetDaily = 1, kMetHourly = 2, kMetMonthly = 3 };
inline constexpr const char* kMetInpOptions = "Daily Hourly Monthly";

// ---------------------------------------------------------------------------
// Physics of the weather, pure functions.

// Saturated vapour pressure of water (Pa) at temperature tem (K):
// 611 * exp(17.27 (T - 273.15) / (T - 36)).
double PreVapSat(double tem);

// Declination of the sun (rad) on a day of the year (1 = 1 January).
double DeclinationSun(double dayOfYear);

// Position of the sun at an hour of a day of the year, for a station at
// latitude locLat and longitude locLong (rad) in time zone timZone (h).
struct SunPosition {
  double SinElvSun = 0.0;  // sine of the sun's elevation
  double AngZenSun = 0.0;  // zenith angle (rad), at most pi/2
  double AngRfrSun = 0.0;  // angle of the refracted beam below the water surface (rad)
};
SunPosition CalcSunPosition(double dayOfYear, double hour, double locLat, double locLong,
                            double timZone);

// What the sun's position takes from the day of the year and the latitude:
// it holds for the 24 hours of a day.
struct SunDay {
  double SinDecSinLat = 0.0;  // sine of the declination times sine of the latitude
  double CosDec = 0.0;        // cosine of the declination
  double CosLat = 0.0;        // cosine of the latitude
};
SunDay CalcSunDay(double dayOfYear, double locLat);
// CalcSunPosition with the terms of its day.
SunPosition CalcSunPosition(const SunDay& day, double hour, double locLong, double timZone);

// Wind speed at the reference height from the speed observed at metLvlObs
// (logarithmic profile over a roughness length of 0.02 m).
double VelWndAtRef(double velWndObs, double metLvlObs, double metLvlRef);

// Clear-sky shortwave radiation (W.m-2), used for a missing radiation:
// (FacWatTur1 sin(elevation) + FacWatTur2) (FacCldB1 FraCldCov^FacCldB2 + 1).
double FleRadShoClearSky(double facWatTur1, double facWatTur2, double facCldB1,
                         double facCldB2, double sinElvSun, double fraCldCov);

// Clear-sky radiation of a record without one: the mean of the clear-sky
// radiation over the hours the record covers (24 from day number t for a
// daily record, 1 for an hourly one), taken at the middle of each hour and
// never below 0, so that a daily record read at midnight still gets the sun
// of its day.
double FleRadShoClearSkyMean(double t, int hours, double facWatTur1, double facWatTur2,
                             double facCldB1, double facCldB2, double locLat, double locLong,
                             double timZone, double fraCldCov);

// ---------------------------------------------------------------------------
// The weather file.

// One record of the weather file in SI units. Monthly records carry only the
// date and the air temperature.
struct MetRecord {
  int Year = 0, Month = 0, Day = 0, Hour = 0;
  std::size_t Line = 0;          // line of the weather file (1-based)
  double FleRadShoDow = 0.0;     // W.m-2
  bool RadMissing = false;       // radiation -99.9: the clear-sky value is taken
  double TemAirRef = 0.0;        // K
  bool TemAirMissing = false;    // air temperature -99.9
  double FraHumAirRef = 0.0;     // -
  double FraCldCov = 0.5;        // - (0.5 for a missing cloud cover)
  double VelWndObs = 0.0;        // m.s-1
  double PreVapAir = kPreAirStd; // Pa (101325 for a missing pressure)
  double FlvLiqPrc = 0.0;        // m3.m-2.s-1
  double FlvLiqEvp = 0.0;        // m3.m-2.s-1
};

// The simulated period as calendar dates: the first and the last simulated day.
struct MetPeriod {
  int StartYear = 0, StartMonth = 0, StartDay = 0;
  int EndYear = 0, EndMonth = 0, EndDay = 0;
};

// Reads one record line in the layout of kind (values separated by blanks,
// tabs or commas; values after the last one needed are ignored) and converts
// it. Returns nothing when the line does not hold such a record (too few
// values, a value that is not a number, an impossible date or hour).
// A decimal comma (a comma between two digits in a line whose other values
// are separated by blanks) is refused. Every value must lie in its physical range
// (radiation, precipitation and evaporation not negative, air temperature
// -70 to 70 C, relative humidity and cloud cover 0 to 1, wind 0 to 75 m/s,
// pressure 50 to 110 kPa; -99.9 where a missing value is allowed).
std::optional<MetRecord> ParseMetRecord(std::string_view line, int kind);
// As ParseMetRecord; `problem` tells what is wrong with a refused line.
// Without checkRanges only the form and the date are checked (records read
// to find the start of the simulated period).
std::optional<MetRecord> ParseMetRecord(std::string_view line, int kind, std::string& problem,
                                        bool checkRanges = true);

// Reads the records of the period from the weather file: the first needed
// record (hourly: the record before hour 1 of the first day, when there is
// one) to the record of the last day (hourly: its hour 24; monthly: its
// month). Each record must follow the one before it without a gap (next day,
// next hour, next month) and carry an air temperature. The copied lines, with
// trailing blanks cut, are written to scratch when it is not empty.
// Errors (mu::ModelError, routine "Meteo") name the file, the line and what
// was expected.
std::vector<MetRecord> ReadMeteoFile(const std::filesystem::path& file, int kind,
                                     const MetPeriod& period,
                                     const std::filesystem::path& scratch);

// Checks, without keeping anything, that the weather file covers the period:
// its first record is not later than the first needed record and its last
// record not earlier than the last needed one (only those two lines are
// parsed; ReadMeteoFile checks the records in between). Errors as
// ReadMeteoFile; a file that ends too early names what it holds and what is
// needed.
void CheckMeteoPeriod(const std::filesystem::path& file, int kind, const MetPeriod& period);

// ---------------------------------------------------------------------------
// Printers of the weather and water-temperature modules.
//
// A printer runs while its quantity has not been checked for printing or is
// selected ("print_<name>" Yes). A state printer gives at the first print of
// a loop the current value, later the mean of the current value and the
// value at the previous print. A flux printer gives the mean over the
// interval since the previous print, from the time integral of the flux
// (with PrintCumulatives: the integral itself); its first interval starts
// at the start of the loop, so that the first print of an hourly weather is
// the mean of its hours and not the value of the last one. A second call at
// the time of the previous print writes nothing. The modules call Forget()
// (states) or StartAt() (fluxes) when a loop starts over the period again.
class MetPrinter {
 public:
  void Forget() { has_previous_ = false; }
  // The loop starts at time with the time integral of the flux at integral.
  void StartAt(double time, double integral) {
    has_previous_ = true;
    tim_prv_ = time;
    val_prv_ = integral;
  }
  bool Due() const { return !checked_ || print_; }
  // value and integral are scaled by factor before they are printed.
  void State(RunContext& run, double value, std::string_view name, std::string_view unit);
  void Flux(RunContext& run, double value, double integral, double factor, std::string_view name,
            std::string_view unit, std::string_view cumUnit);

 private:
  // True when the variable is printed at time t: it is due and was not
  // printed at t already (a time before the previous print starts over).
  bool PrintsAt(double t);
  void Write(RunContext& run, double time, double printed, std::string_view name,
             std::string_view unit);
  bool checked_ = false;
  bool print_ = false;
  bool has_previous_ = false;
  double tim_prv_ = 0.0;
  double val_prv_ = 0.0;
};

// ---------------------------------------------------------------------------
// The weather module's state and tasks.
class Weather {
 public:
  explicit Weather(RunContext& run);

  // Initialise: read the period from the weather file (first call only),
  // then back to the first record. Step: the next record. Output: the
  // printers. Reinitialise: back to the first record and the integrals to 0
  // (a weather that was not yet initialised is initialised first).
  void Meteo(Task task);
  // Advances the time integrals of radiation, precipitation and evaporation
  // by one loop step.
  void CumMeteo();
  // Time (day number) at which the next record is due; +infinity before the
  // weather is initialised.
  double TimMetNxt() const { return tim_met_nxt_; }
  bool Initialised() const { return initialised_; }

  // Quantities of the last record read.
  double FleRadShoDow() { return FleRadShoDow_.Get(); }      // W.m-2
  double TemAirRef() { return TemAirRef_.Get(); }            // K
  double FraHumAirRef() { return FraHumAirRef_.Get(); }      // -
  double VelWndObs() { return VelWndObs_.Get(); }            // m.s-1
  double VelWndRef() { return VelWndRef_.Get(); }            // m.s-1
  double FraCldCov() { return FraCldCov_.Get(); }            // -
  double FraCldCovMidLow() { return FraCldCovMidLow_.Get(); }  // -
  double PreVapAir() { return PreVapAir_.Get(); }            // Pa
  double FlvLiqPrc() { return FlvLiqPrc_.Get(); }            // m3.m-2.s-1
  double FlvLiqEvp() { return FlvLiqEvp_.Get(); }            // m3.m-2.s-1

  // Inputs, read on first use.
  const std::string& MeteoStation();
  int OptMetInp();
  double MetLvlObs();
  double MetLvlRef();
  double LocLat();   // rad
  double LocLong();  // rad
  double TimZone();  // h
  double FacWatTur1();
  double FacWatTur2();
  double FacCldB1();
  double FacCldB2();

  // Position of the sun at the current time of the clock.
  SunPosition SunNow();
  double SinElvSun() { return SunNow().SinElvSun; }
  double AngZenSun() { return SunNow().AngZenSun; }
  double AngRfrSun() { return SunNow().AngRfrSun; }

  // Printers (the hydrology printers of the China edition call the first two).
  void PrnFlvLiqPrc();
  void PrnFlvLiqEvp();
  void PrnFleRadShoDow();
  void PrnTemAirRef();
  void PrnFraHumAirRef();
  void PrnVelWndObs();
  void PrnVelWndRef();
  void PrnFraCldCov();
  void PrnFraCldCovMidLow();
  void PrnPreVapAir();

  // Name of the weather file: the trimmed station name and ".met".
  std::string MeteoFileName();

  // Checks that the weather file covers the simulated period (CheckMeteoPeriod)
  // before a loop that does not read the weather runs the whole period. It
  // reads the station and the kind of record without echoing or tracing them.
  void CheckPeriodAhead() const;

 private:
  void Initialise();
  void CheckStationFile(const std::filesystem::path& file) const;
  MetPeriod SimulatedPeriod() const;
  void Restart();
  void StartPrinters();
  void ReadNextRecord();
  double Input(std::optional<double>& kept, const char* name, const char* unit,
               std::optional<double> min = std::nullopt,
               std::optional<double> max = std::nullopt);

  RunContext& run_;
  bool initialised_ = false;
  std::vector<MetRecord> records_;
  std::size_t next_ = 0;
  double tim_met_nxt_;
  std::string file_name_;

  std::optional<std::string> meteo_station_;
  int opt_met_inp_ = 0;
  std::optional<double> met_lvl_obs_, met_lvl_ref_, loc_lat_, loc_long_, tim_zone_,
      fac_wat_tur1_, fac_wat_tur2_, fac_cld_b1_, fac_cld_b2_;
  // The sun's terms of the day of the year sun_day_of_year_ (SunNow).
  double sun_day_of_year_ = std::numeric_limits<double>::quiet_NaN();
  SunDay sun_day_;
  DateTextCache sun_dates_;  // the calendar of the clock's days

  ScalarVal FleRadShoDow_, TemAirRef_, FraHumAirRef_, VelWndObs_, VelWndRef_, FraCldCov_,
      FraCldCovMidLow_, PreVapAir_, FlvLiqPrc_, FlvLiqEvp_;

  // Time integrals (value times loop step in days).
  double cum_fle_rad_sho_dow_ = 0.0, cum_flv_liq_prc_ = 0.0, cum_flv_liq_evp_ = 0.0;

  MetPrinter prn_flv_liq_prc_, prn_flv_liq_evp_, prn_fle_rad_sho_dow_, prn_tem_air_ref_,
      prn_fra_hum_air_ref_, prn_vel_wnd_obs_, prn_vel_wnd_ref_, prn_fra_cld_cov_,
      prn_fra_cld_cov_mid_low_, prn_pre_vap_air_;
};

}  // namespace fate
