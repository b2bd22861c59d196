// The sediment below the water body as the run sees it: the layer grid built
// once at start-up (GetSedimentProfile, which also writes the output-depth
// line of <RunId>.out), the sediment properties, the per-layer copy of the
// water temperature, and the seepage and erosion quantities that the
// substance solvers read.
#pragma once

#include <memory>

#include "fate/core/containers.h"
#include "fate/core/task.h"
#include "fate/watersystem/sediment_grid.h"

namespace fate {

class FateRun;
class SedimentProperties;

class SedimentModule {
 public:
  explicit SedimentModule(FateRun& run);
  ~SedimentModule();

  // Builds the layer grid from table SedimentProfile, logs it, chooses the
  // output layers and writes the output-depth line. Called once.
  void GetSedimentProfile();

  const SedimentGrid& Grid() const { return grid_; }
  int NumLay() const { return grid_.NumLay(); }
  double ZBou(int i) const { return grid_.ZBou(i); }
  double Z(int i) const { return grid_.Z(i); }
  double ThiLay(int i) const { return grid_.ThiLay(i); }
  double DelZ(int i) const { return grid_.DelZ(i); }
  int NumOutDep() const { return grid_.NumOutDep(); }
  int LayOutDep(int k) const { return grid_.LayOutDep(k); }

  // Porosity of layer i (m3.m-3), from the sediment properties.
  double ThetaSat(int i);
  SedimentProperties& Properties();

  // Water temperature copied to every layer (K).
  LayVal TemSedLay;

  // Seepage flux through the boundaries of the layers (m.s-1).
  void CalcFlwWatSpgBou();

 private:
  FateRun& run_;
  SedimentGrid grid_;
  std::unique_ptr<SedimentProperties> properties_;
};

}  // namespace fate
