/*
 * Connects the sediment parts to the run. The grid is built once from the input. The properties
 * and the exchange are created on first access and take the grid as it stands then, so
 * GetSedimentProfile comes first.
 */
#include "fate/watersystem/sediment_module.h"

#include "fate/core/run_context.h"
#include "fate/core/time_series.h"
#include "fate/core/water_body.h"
#include "fate/watersystem/flow.h"
#include "fate/watersystem/hydrology_driver.h"
#include "fate/watersystem/hydrology_module.h"
#include "fate/watersystem/hydrology_state.h"
#include "fate/watersystem/sediment_exchange.h"
#include "fate/watersystem/sediment_profile.h"
#include "fate/watersystem/sediment_properties.h"

namespace fate {

SedimentModule::SedimentModule(RunContext& run) : run_(run), coefficients_(run.Dims()) {
  TemSedLay.Bind(run.Dims());
}

// Defined here, where SedimentProperties and SedimentExchange are complete types, because the
// unique_ptr members must destroy them.
SedimentModule::~SedimentModule() = default;

void SedimentModule::GetSedimentProfile() {
  auto result = fate::GetSedimentProfile(run_.Input(), run_.Dims(), run_.Tsr().RealFormat());
  grid_ = std::move(result.Grid);
  std::vector<int> layers;
  for (int k = 1; k <= grid_.NumOutDep(); ++k) layers.push_back(grid_.LayOutDep(k));
  // The run's time series gets its own copy of the output layer numbers, in the grid's increasing
  // order.
  run_.Tsr().SetOutputLayers(std::move(layers));
  run_.Out(result.OutputDepthsLine);
}

SedimentProperties& SedimentModule::ReadProperties() {
  properties_ = std::make_unique<SedimentProperties>(run_.Input(), grid_, run_.Dims());
  return *properties_;
}

double SedimentModule::ThetaSat(int i) { return Properties().ThetaSat(i); }

SedimentExchange& SedimentModule::MakeExchange() {
  exchange_ = std::make_unique<SedimentExchange>(run_.Input(), grid_, run_.Dims());
  auto& wbd = run_.Wbd();
  const ChannelGeometry geometry{wbd.WidWatSys(), wbd.SloSidWatSys(), wbd.DepWatDefPer()};
  exchange_->CalcPerSed(geometry);
  exchange_->CalcPerSedBou(geometry);
  return *exchange_;
}

void SedimentModule::CalcFlwWatSpgBou() {
  SedimentExchange& x = Exchange();
  const bool china = run_.ContainsChina();
  double areaSurPnd = 0.0;
  if (china) {
    // In the China edition, each call fetches the pond's current seepage and surface area, so the
    // boundary fluxes follow the flow routine.
    x.SetFlwWatSpg(run_.Hyd().FlwWatSpg());
    areaSurPnd = run_.Hyd().Driver().Flw().AreaSurPnd();
  }
  x.CalcFlwWatSpgBou(china, run_.Wbd().Len(), areaSurPnd);
}

void SedimentModule::CalcAreaSedErs() { Exchange().CalcAreaSedErs(); }

}  // namespace fate
