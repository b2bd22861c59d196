// One calculation step of the water-layer solver: every compound in every
// segment of a ditch with flow, dispersion, sorption to suspended solids and
// macrophytes, transformation and volatilisation. Reported per segment and
// compound; the step allocates nothing.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "alloc_count.h"
#include "fate/substance/concentration_state.h"
#include "fate/substance/water_layer_solver.h"
#include "fate/watersystem/cross_section.h"
#include "fate/watersystem/hydrology_state.h"
#include "tests/support/solver_views.h"

namespace {

struct Ditch {
  Ditch(int numSeg, int numCmp, bool freundlich)
      : dims{numSeg, 1, numCmp}, con(dims), coef(dims), solver(dims, con, coef) {
    const auto n = static_cast<std::size_t>(numSeg) + 1;
    const double len = 100.0 / numSeg;
    solverviews::EqualSegments(numSeg, len, lenSeg, x, delX, facWgtBou);
    area.assign(n, 0.3);
    q.assign(n, 0.3 * 1000.0 / 86400.0);
    wid.assign(n, 1.0);
    cofDis.assign(n, 0.2);
    tem.assign(n, 283.15);
    loaDrf.assign(n, 0.0);
    perSeg.assign(static_cast<std::size_t>(numSeg), 1e-6);
    solverviews::Bind(sys, numSeg,
                      {.LenSeg = lenSeg, .DelX = delX, .FacWgtBou = facWgtBou, .AreaCrs = area,
                       .AreaCrsBou = area, .QBou = q, .WidWatSur = wid, .CofDisPhs = cofDis,
                       .TemWatSeg = tem, .LoaDrfSeg = loaDrf});
    sys.PerWet = 1.6;
    sys.ConSus = 15.0;
    sys.CntOmSusSol = 0.09;
    sys.AmaMphWatLay = 10.0;
    cmp.Name = "Parent";
    cmp.IsoSusSol = fate::FreundlichIsotherm::Make(0.1, 1.0, freundlich ? 0.9 : 1.0);
    cmp.CofSorMph = 1e-5;
    cmp.CofRatTraWat = 1e-6;
    cmp.SlbWatRef = 1e9;
    cmp.CofVol = perSeg;
    cmp.CofHen = perSeg;
    source = [this](int, fate::WaterLayerCompound& out) { out = cmp; };
    sys.DelTimDrq = 0.0;
    solver.CalcConLiqWatLay(sys, source, 1.0, evtSol, evtCof);
    // A stable step: the dispersion of a step stays below the storage.
    sys.DelTimDrq = 0.2 * len * len / 0.2;
  }
  fate::Dimensions dims;
  fate::ConcentrationState con;
  fate::WaterLayerCoefficients coef;
  fate::WaterLayerSolver solver;
  fate::WaterLayerSystem sys;
  fate::WaterLayerCompound cmp;
  fate::WaterLayerCompoundSource source;
  std::vector<double> lenSeg, x, delX, facWgtBou, area, q, wid, cofDis, tem, loaDrf, perSeg;
  bool evtSol = false, evtCof = false;
};

void WaterLayerStep(benchmark::State& state, bool freundlich) {
  const int numSeg = static_cast<int>(state.range(0));
  const int numCmp = static_cast<int>(state.range(1));
  Ditch d(numSeg, numCmp, freundlich);
  const std::uint64_t allocBefore = bench::Allocations();
  for (auto _ : state) {
    // Keep the concentrations from decaying to nothing over the iterations.
    for (int j = 1; j <= numCmp; ++j)
      for (double& c : d.con.ConLiqWatLay_.Segments(j)) c = 1.0;
    d.solver.SolveConWatLay(d.sys, d.source, d.evtSol, d.evtCof);
    benchmark::DoNotOptimize(d.con.ConLiqWatLay_.Values().data());
  }
  // Allocations per step: none expected.
  state.counters["allocs_per_step"] = bench::AllocationsPerStep(allocBefore);
  // Time per segment and compound.
  state.counters["per_seg_cmp"] = bench::TimePerElement(static_cast<double>(numSeg) * numCmp);
}

void BM_WaterLayerStepLinear(benchmark::State& state) { WaterLayerStep(state, false); }
void BM_WaterLayerStepFreundlich(benchmark::State& state) { WaterLayerStep(state, true); }

}  // namespace

BENCHMARK(BM_WaterLayerStepLinear)->ArgsProduct({{10, 100}, {1, 4}});
BENCHMARK(BM_WaterLayerStepFreundlich)->ArgsProduct({{10, 100}, {1, 4}});
