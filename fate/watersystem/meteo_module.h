// The weather module of a run: the entry Meteo(Task) that the main program
// drives, the time at which the next weather record is due, and the weather
// quantities in SI units that the water temperature, the water balance and
// the reports read (the work is done by Weather, weather.h).
#pragma once

#include <string>

#include "fate/core/task.h"
#include "fate/watersystem/weather.h"

namespace fate {

class RunContext;

class MeteoModule {
 public:
  explicit MeteoModule(RunContext& run) : weather_(run) {}

  // Tasks Initialise, Step, Output and Reinitialise; others are ignored.
  void Meteo(Task task) { weather_.Meteo(task); }
  // Checks that the weather file covers the simulated period, before a loop
  // that does not read it runs (Weather::CheckPeriodAhead).
  void CheckPeriodAhead() const { weather_.CheckPeriodAhead(); }
  // Time (day number) at which the next weather record is due.
  double TimMetNxt() const { return weather_.TimMetNxt(); }
  // Time integrals of the printed weather quantities.
  void CumMeteo() { weather_.CumMeteo(); }

  double FleRadShoDow() { return weather_.FleRadShoDow(); }        // W.m-2
  double TemAirRef() { return weather_.TemAirRef(); }              // K
  double FraHumAirRef() { return weather_.FraHumAirRef(); }        // -
  double VelWndObs() { return weather_.VelWndObs(); }              // m.s-1
  double VelWndRef() { return weather_.VelWndRef(); }              // m.s-1
  double FraCldCov() { return weather_.FraCldCov(); }              // -
  double FraCldCovMidLow() { return weather_.FraCldCovMidLow(); }  // -
  double PreVapAir() { return weather_.PreVapAir(); }              // Pa
  double FlvLiqPrc() { return weather_.FlvLiqPrc(); }              // precipitation (m3.m-2.s-1)
  double FlvLiqEvp() { return weather_.FlvLiqEvp(); }              // evaporation (m3.m-2.s-1)

  int OptMetInp() { return weather_.OptMetInp(); }
  double MetLvlRef() { return weather_.MetLvlRef(); }  // m
  double MetLvlObs() { return weather_.MetLvlObs(); }  // m
  double LocLat() { return weather_.LocLat(); }        // rad
  double LocLong() { return weather_.LocLong(); }      // rad
  double TimZone() { return weather_.TimZone(); }      // h
  double FacWatTur1() { return weather_.FacWatTur1(); }
  double FacWatTur2() { return weather_.FacWatTur2(); }
  double FacCldB1() { return weather_.FacCldB1(); }
  double FacCldB2() { return weather_.FacCldB2(); }

  // Position of the sun at the current time.
  SunPosition SunNow() { return weather_.SunNow(); }
  double SinElvSun() { return weather_.SinElvSun(); }
  double AngZenSun() { return weather_.AngZenSun(); }
  double AngRfrSun() { return weather_.AngRfrSun(); }

  // Printers of precipitation and evaporation (the hydrology printers of the
  // China edition call them too; a second call at one print time writes
  // nothing).
  void PrnFlvLiqPrc() { weather_.PrnFlvLiqPrc(); }
  void PrnFlvLiqEvp() { weather_.PrnFlvLiqEvp(); }

  Weather& State() { return weather_; }

 private:
  Weather weather_;
};

}  // namespace fate
