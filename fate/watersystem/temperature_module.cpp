#include "fate/watersystem/temperature_module.h"

#include <limits>

#include "fate/core/fate_run.h"
#include "fate/core/time_series.h"
#include "fate/core/water_time.h"
#include "lib/keyword_file.h"

namespace fate {

TemperatureModule::TemperatureModule(FateRun& run) : run_(run) {}

double TemperatureModule::TemWatIni() {
  if (!tem_wat_ini_read_) {
    tem_wat_ini_ = run_.Input().RdFloat("TemWatIni", "(C)") + 273.15;
    tem_wat_ini_read_ = true;
  }
  return tem_wat_ini_;
}

void TemperatureModule::WaterTemperature(Task task) {
  switch (task) {
    case Task::Initialise:
    case Task::Reinitialise:
      tem_wat_ = TemWatIni();
      break;
    case Task::Output:
      PrnTemWat();
      break;
    default:
      break;
  }
}

void TemperatureModule::WriteWatTem(Task) {}

double TemperatureModule::TimTemNxt() const { return std::numeric_limits<double>::infinity(); }

void TemperatureModule::CumHeaFlx() {}

void TemperatureModule::PrnTemWat() {
  if (prn_checked_ && !prn_print_) return;
  int flag = 0;
  run_.Tsr().PrintVar(run_.TimWat().GetTimWat(), tem_wat_ - 273.15, "TemWat", flag, "(C)");
  prn_checked_ = true;
  prn_print_ = flag == 2;
}

}  // namespace fate
