// The water-temperature module of a run: the entries WaterTemperature(Task)
// and WriteWatTem(Task) that the main program drives, the time at which the
// next row of the water-temperature file is due, the water temperature and
// the heat fluxes, and their printers (the work is done by
// WaterTemperatureModel, water_temperature.h).
#pragma once

#include "fate/core/task.h"
#include "fate/watersystem/water_temperature.h"

namespace fate {

class RunContext;

class TemperatureModule {
 public:
  explicit TemperatureModule(RunContext& run) : model_(run) {}

  // Tasks Initialise, Step, Update, Output and Reinitialise.
  void WaterTemperature(Task task) { model_.WaterTemperature(task); }
  // Tasks Initialise, Step and Terminate of the water-temperature file.
  void WriteWatTem(Task task) { model_.WriteWatTem(task); }
  double TimTemNxt() const { return model_.TimTemNxt(); }
  void CumHeaFlx() { model_.CumHeaFlx(); }

  // Initial water temperature (K), read on first use.
  double TemWatIni() { return model_.TemWatIni(); }
  // Water temperature (K).
  double TemWat() { return model_.TemWat(); }
  // Heat fluxes (W.m-2).
  double FleRadShoUpw() { return model_.FleRadShoUpw(); }
  double FleRadShoDowSed() { return model_.FleRadShoDowSed(); }
  double FleRadLonDow() { return model_.FleRadLonDow(); }
  double FleRadLonUpw() { return model_.FleRadLonUpw(); }
  double SensHeaFlxAirWat() { return model_.SensHeaFlxAirWat(); }
  double VapHeaFlxAirWat() { return model_.VapHeaFlxAirWat(); }
  double SensHeaFlxWatSed() { return model_.SensHeaFlxWatSed(); }
  double HeaFlxPrc() { return model_.HeaFlxPrc(); }
  // Mean water depth of the heat balance (m).
  double AvgDepWat() { return model_.AvgDepWat(); }

  // Printers of the temperature and heat-flux outputs.
  void PrnTemWat() { model_.PrnTemWat(); }
  void PrnFleRadShoUpw() { model_.PrnFleRadShoUpw(); }
  void PrnFleRadShoDowSed() { model_.PrnFleRadShoDowSed(); }
  void PrnFleRadLonDow() { model_.PrnFleRadLonDow(); }
  void PrnFleRadLonUpw() { model_.PrnFleRadLonUpw(); }
  void PrnSensHeaFlxAirWat() { model_.PrnSensHeaFlxAirWat(); }
  void PrnVapHeaFlxAirWat() { model_.PrnVapHeaFlxAirWat(); }
  void PrnSensHeaFlxWatSed() { model_.PrnSensHeaFlxWatSed(); }
  void PrnHeaFlxPrc() { model_.PrnHeaFlxPrc(); }

  WaterTemperatureModel& Model() { return model_; }

 private:
  WaterTemperatureModel model_;
};

}  // namespace fate
