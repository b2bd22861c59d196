// The weather of the run: precipitation, evaporation and the air quantities
// of the heat balance, read record by record from the weather file. The main
// program calls Meteo(Task) and reads the time of the next record (TimMetNxt).
//
// This build keeps no weather records yet: no record is ever due, and
// precipitation and evaporation are 0.
#pragma once

#include "fate/core/task.h"

namespace fate {

class FateRun;

class MeteoModule {
 public:
  explicit MeteoModule(FateRun& run);

  // Tasks Initialise, Step, Output and Reinitialise; others are ignored.
  void Meteo(Task task);
  // Time (day number) at which the next weather record is due.
  double TimMetNxt() const;
  // Time integrals of the printed weather quantities.
  void CumMeteo();

  double FlvLiqPrc() const { return 0.0; }  // precipitation (m.s-1)
  double FlvLiqEvp() const { return 0.0; }  // evaporation (m.s-1)

 private:
  FateRun& run_;
};

}  // namespace fate
