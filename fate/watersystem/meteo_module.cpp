#include "fate/watersystem/meteo_module.h"

#include <limits>

namespace fate {

MeteoModule::MeteoModule(FateRun& run) : run_(run) {}

void MeteoModule::Meteo(Task) {}

double MeteoModule::TimMetNxt() const { return std::numeric_limits<double>::infinity(); }

void MeteoModule::CumMeteo() {}

}  // namespace fate
