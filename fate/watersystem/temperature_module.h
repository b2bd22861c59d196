// The water temperature of the water layer, one value for all segments.
// The main program drives it through WaterTemperature(Task) and
// WriteWatTem(Task) and reads the time of the next row of the
// water-temperature file (TimTemNxt).
//
// This build keeps the initial temperature (record TemWatIni) for the whole
// run; the heat balance and the water-temperature file come later.
#pragma once

#include "fate/core/containers.h"
#include "fate/core/task.h"

namespace fate {

class FateRun;

class TemperatureModule {
 public:
  explicit TemperatureModule(FateRun& run);

  // Tasks Initialise, Step, Update, Output and Reinitialise.
  void WaterTemperature(Task task);
  // Tasks Initialise, Step and Terminate of the water-temperature file.
  void WriteWatTem(Task task);
  double TimTemNxt() const;
  void CumHeaFlx();

  // Initial water temperature (K), read on first use.
  double TemWatIni();
  // Water temperature (K).
  double TemWat() const { return tem_wat_; }

  // Printers of the temperature and heat-flux outputs.
  void PrnTemWat();
  void PrnFleRadShoUpw() {}
  void PrnFleRadShoDowSed() {}
  void PrnFleRadLonDow() {}
  void PrnFleRadLonUpw() {}
  void PrnSensHeaFlxAirWat() {}
  void PrnVapHeaFlxAirWat() {}
  void PrnSensHeaFlxWatSed() {}
  void PrnHeaFlxPrc() {}

 private:
  FateRun& run_;
  double tem_wat_ini_ = 0.0;
  bool tem_wat_ini_read_ = false;
  double tem_wat_ = 0.0;
  bool prn_checked_ = false, prn_print_ = false;
};

}  // namespace fate
