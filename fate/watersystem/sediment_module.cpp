#include "fate/watersystem/sediment_module.h"

#include "fate/core/fate_run.h"
#include "fate/core/time_series.h"
#include "fate/watersystem/sediment_profile.h"
#include "fate/watersystem/sediment_properties.h"

namespace fate {

SedimentModule::SedimentModule(FateRun& run) : run_(run) { TemSedLay.Bind(run.Dims()); }

SedimentModule::~SedimentModule() = default;

void SedimentModule::GetSedimentProfile() {
  auto result = fate::GetSedimentProfile(run_.Input(), run_.Dims(), run_.Tsr().RealFormat());
  grid_ = std::move(result.Grid);
  run_.Out(result.OutputDepthsLine);
}

SedimentProperties& SedimentModule::Properties() {
  if (!properties_)
    properties_ = std::make_unique<SedimentProperties>(run_.Input(), grid_, run_.Dims());
  return *properties_;
}

double SedimentModule::ThetaSat(int i) { return Properties().ThetaSat(i); }

void SedimentModule::CalcFlwWatSpgBou() {}

}  // namespace fate
