// The water temperature of the water layer: one temperature TemWat (K) for
// all segments.
//
// In the temperature loop the temperature follows, hour by hour, the heat
// balance of the water column under the weather: shortwave radiation (part
// reflected at the surface, part absorbed by the sediment), longwave
// radiation in and out, sensible and latent heat exchange with the air, heat
// from the deep sediment and heat brought by rain. Each step is written as a
// row of the water-temperature file <RunId>.tem. In the substance loop the
// temperature is read back from that file: the row that belongs to the time
// of the loop step. With monthly weather records the water temperature is
// the air temperature.
//
// The heat balance of one step, explicit in time:
//   TemWat(t + dt) = TemWat(t) + dt / (CapHeaWat * AvgDepWat) * net heat flux
// with the volumic heat capacity of water CapHeaWat = 4.19e6 J.m-3.K-1 and
// AvgDepWat the mean of the depths of the first and the last segment.
#pragma once

#include <optional>

#include "fate/core/containers.h"
#include "fate/core/task.h"
#include "fate/watersystem/temperature_file.h"
#include "fate/watersystem/weather.h"

namespace fate {

class RunContext;

// Volumic heat capacity of water (J.m-3.K-1).
inline constexpr double kCapHeaWat = 4.19e6;
// Temperature of the deep sediment (K).
inline constexpr double kTemSedDeep = 290.15;
// Stefan-Boltzmann constant (W.m-2.K-4).
inline constexpr double kStefanBoltzmann = 5.67e-8;

// ---------------------------------------------------------------------------
// Physics of the heat balance, pure functions.

// Fraction of the incoming shortwave radiation reflected at the water surface:
// 1 with the sun below 0.001 rad elevation; otherwise a mix of the Fresnel
// reflectance of the direct beam and 0.06 for the diffuse part, weighted with
// the direct fraction from the clearness index.
double FraRadShoRfl(double fleRadShoDow, const SunPosition& sun);

// What the heat balance of one step needs.
struct HeatBalanceInput {
  double TemWat = 0.0;          // K
  double AvgDepWat = 0.0;       // m
  double FleRadShoDow = 0.0;    // W.m-2
  SunPosition Sun;
  double TemAirRef = 0.0;       // K
  double FraHumAirRef = 0.0;    // -
  double FraCldCov = 0.0;       // -
  double FraCldCovMidLow = 0.0; // -
  double VelWndRef = 0.0;       // m.s-1
  double PreVapAir = 0.0;       // Pa
  double FlvLiqPrc = 0.0;       // m3.m-2.s-1
  double MetLvlRef = 0.0;       // m
  double FacCldC1 = 0.0;        // W.m-2
  double FacCldC2 = 0.0;        // W.m-2
  double ThiSed = 0.0;          // total thickness of the sediment layers (m)
};

// The heat fluxes (W.m-2); the sign with which each enters the balance is
// given with it.
struct HeatFluxes {
  double FleRadShoUpw = 0.0;      // - shortwave leaving the water upward
  double FleRadShoDowSed = 0.0;   // - shortwave absorbed by the sediment
  double FleRadLonDow = 0.0;      // + longwave from the atmosphere
  double FleRadLonUpw = 0.0;      // - longwave leaving the water surface
  double SensHeaFlxAirWat = 0.0;  // - sensible heat from the water to the air
  double VapHeaFlxAirWat = 0.0;   // - latent heat from the water to the air
  double SensHeaFlxWatSed = 0.0;  // + heat from the sediment to the water
  double HeaFlxPrc = 0.0;         // + heat brought by precipitation
};

// The terms of the heat balance that depend on the air alone (its
// temperature, humidity, clouds and pressure, the reference height and the
// cloud factors), not on the water: with daily weather they hold for the 24
// steps of a day.
struct AirHeatTerms {
  double PreVapSatAir = 0.0;  // saturated vapour pressure at the air temperature (Pa)
  double FleRadLonDow = 0.0;  // longwave from the atmosphere (W.m-2)
  double RhoAir = 0.0;        // PreVapAir / (287 TemAirRef) (kg.m-3)
  double CofExc = 0.0;        // exchange coefficient of heat and vapour (-)
  double QAir = 0.0;          // specific humidity of saturated air (-)
};

AirHeatTerms CalcAirHeatTerms(const HeatBalanceInput& in);
// Whether two inputs give the same air terms.
bool SameAir(const HeatBalanceInput& a, const HeatBalanceInput& b);

// The terms of the heat balance that follow from the mean depth only: the
// shortwave that reaches the bottom through the water, exp(-4.25 AvgDepWat)
// and exp(-1000 AvgDepWat).
struct DepthHeatTerms {
  double E1 = 0.0;
  double E2 = 0.0;
};

DepthHeatTerms CalcDepthHeatTerms(double avgDepWat);

HeatFluxes CalcHeatFluxes(const HeatBalanceInput& in, const AirHeatTerms& air,
                          const DepthHeatTerms& depth);
HeatFluxes CalcHeatFluxes(const HeatBalanceInput& in, const AirHeatTerms& air);
HeatFluxes CalcHeatFluxes(const HeatBalanceInput& in);

// Net heat flux into the water column (W.m-2).
double NetHeaFlx(double fleRadShoDow, const HeatFluxes& f);

// Temperature after a step of delTim seconds with a net heat flux into a
// column of depth avgDepWat.
double NextTemWat(double temWat, double avgDepWat, double delTim, double netHeaFlx);

// The physical ranges of the inputs of the heat balance: water between
// freezing and 40 C at the start; the longwave radiation that a full cloud
// cover adds (C1) and that its part above the mid and low clouds adds or
// takes (C2), at most 300 W.m-2 either.
struct TemperatureInputRange {
  const char* Name;
  const char* Unit;
  double Min, Max;
};
inline constexpr TemperatureInputRange kTemWatIniRange{"TemWatIni", "(C)", 0.0, 40.0};
inline constexpr TemperatureInputRange kFacCldC1Range{"FacCldC1", "(W.m-2)", 0.0, 300.0};
inline constexpr TemperatureInputRange kFacCldC2Range{"FacCldC2", "(W.m-2)", -300.0, 300.0};
// Reads one of them with its range (the log echo first, then the check).
double ReadTemperatureInput(mu::KeywordFile& input, const TemperatureInputRange& r);

// ---------------------------------------------------------------------------
// The water-temperature module's state and tasks.
class WaterTemperatureModel {
 public:
  explicit WaterTemperatureModel(RunContext& run);

  // Initialise: TemWat = TemWatIni. Step: one step of the heat balance (with
  // monthly weather: the air temperature). Update: the temperature of the
  // current time from the water-temperature file. Output: the printers (only
  // when OptTem is Only). Reinitialise: TemWat = TemWatIni and the
  // water-temperature file opened for reading from its first row.
  void WaterTemperature(Task task);
  // Initialise: create the scratch file of the rows; Step: one row;
  // Terminate: write <RunId>.tem (header and rows).
  void WriteWatTem(Task task);
  // Advances the time integrals of the eight heat fluxes by one loop step.
  void CumHeaFlx();
  // Time (day number) at which the next row of the water-temperature file is
  // due; +infinity before the file is open.
  double TimTemNxt() const { return tim_tem_nxt_; }

  double TemWatIni();  // K
  double FacCldC1();
  double FacCldC2();
  // Mean of the water depths of the first and the last segment (m).
  double AvgDepWat();

  double TemWat() { return TemWat_.Get(); }
  double FleRadShoUpw() { return FleRadShoUpw_.Get(); }
  double FleRadShoDowSed() { return FleRadShoDowSed_.Get(); }
  double FleRadLonDow() { return FleRadLonDow_.Get(); }
  double FleRadLonUpw() { return FleRadLonUpw_.Get(); }
  double SensHeaFlxAirWat() { return SensHeaFlxAirWat_.Get(); }
  double VapHeaFlxAirWat() { return VapHeaFlxAirWat_.Get(); }
  double SensHeaFlxWatSed() { return SensHeaFlxWatSed_.Get(); }
  double HeaFlxPrc() { return HeaFlxPrc_.Get(); }

  void PrnTemWat();
  void PrnFleRadShoUpw();
  void PrnFleRadShoDowSed();
  void PrnFleRadLonDow();
  void PrnFleRadLonUpw();
  void PrnSensHeaFlxAirWat();
  void PrnVapHeaFlxAirWat();
  void PrnSensHeaFlxWatSed();
  void PrnHeaFlxPrc();

 private:
  void Step();
  void ReadTemFile();
  void OpenTemFile();
  void ForgetPrints();
  bool Monthly();

  RunContext& run_;
  std::optional<double> tem_wat_ini_, fac_cld_c1_, fac_cld_c2_;
  std::optional<double> thi_sed_;  // total thickness of the sediment layers (m)
  // The air terms of the last step and the input they were computed from.
  std::optional<HeatBalanceInput> air_input_;
  AirHeatTerms air_terms_;
  // The depth terms and the mean depth they were formed for.
  std::optional<double> depth_input_;
  DepthHeatTerms depth_terms_;
  double tim_tem_nxt_;
  double tem_wat_ref_ = 0.0;       // temperature of the last row read (K)

  ScalarVal TemWat_, FleRadShoUpw_, FleRadShoDowSed_, FleRadLonDow_, FleRadLonUpw_,
      SensHeaFlxAirWat_, VapHeaFlxAirWat_, SensHeaFlxWatSed_, HeaFlxPrc_;
  // Time integrals of the heat fluxes (W.m-2 times days), never reset.
  double cum_fle_rad_sho_upw_ = 0.0, cum_fle_rad_sho_dow_sed_ = 0.0, cum_fle_rad_lon_dow_ = 0.0,
         cum_fle_rad_lon_upw_ = 0.0, cum_sens_hea_flx_air_wat_ = 0.0,
         cum_vap_hea_flx_air_wat_ = 0.0, cum_sens_hea_flx_wat_sed_ = 0.0,
         cum_hea_flx_prc_ = 0.0;

  TemFileWriter writer_;
  TemFileReader reader_;

  MetPrinter prn_tem_wat_, prn_fle_rad_sho_upw_, prn_fle_rad_sho_dow_sed_, prn_fle_rad_lon_dow_,
      prn_fle_rad_lon_upw_, prn_sens_hea_flx_air_wat_, prn_vap_hea_flx_air_wat_,
      prn_sens_hea_flx_wat_sed_, prn_hea_flx_prc_;
};

}  // namespace fate
