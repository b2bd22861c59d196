// The sediment below the water body as the run sees it: the layer grid built
// once at start-up (GetSedimentProfile, which also writes the output-depth
// line of <RunId>.out), the sediment properties, the per-layer copy of the
// water temperature, and the seepage and erosion quantities that the
// substance solvers read.
#pragma once

#include <memory>

#include "fate/core/containers.h"
#include "fate/core/task.h"
#include "fate/watersystem/sediment_coefficients.h"
#include "fate/watersystem/sediment_grid.h"

namespace fate {

class RunContext;
class SedimentExchange;
class SedimentProperties;

class SedimentModule {
 public:
  explicit SedimentModule(RunContext& run);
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
  // Read from the input on the first call.
  SedimentProperties& Properties() { return properties_ ? *properties_ : ReadProperties(); }

  // Water temperature copied to every layer (K); the one copy the run keeps.
  LayVal TemSedLay;

  // Exchanging perimeters, seepage, erosion and target layers; created on
  // first use, after the grid and the water body exist, with the perimeters
  // of the channel computed then (the geometry does not change).
  SedimentExchange& Exchange() { return exchange_ ? *exchange_ : MakeExchange(); }

  // Seepage flux density through the boundaries of the layers (m3.m-2.s-1,
  // positive downward): outside the China edition the input FlwWatSpg at
  // boundaries 1..NumLay, fixed at the first call; in the China edition the
  // pond's current seepage scaled by the exchange area of every boundary.
  void CalcFlwWatSpgBou();
  // Cross-section of the layers that receive eroded mass (m2).
  void CalcAreaSedErs();

  // Coefficient arrays of the sediment mass balance, filled by the solver.
  SedimentCoefficients& Coefficients() { return coefficients_; }

 private:
  SedimentProperties& ReadProperties();
  SedimentExchange& MakeExchange();

  RunContext& run_;
  SedimentGrid grid_;
  std::unique_ptr<SedimentProperties> properties_;
  std::unique_ptr<SedimentExchange> exchange_;
  SedimentCoefficients coefficients_;
};

}  // namespace fate
