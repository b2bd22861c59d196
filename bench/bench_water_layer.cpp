// One calculation step of the water-layer solver: every compound in every
// segment of a ditch with flow, dispersion, sorption to suspended solids and
// macrophytes, transformation and volatilisation. Reported per segment and
// compound; the step allocates nothing. Beside it the stripped reference of
// the same step (bench/reference_water_layer.h), so that the ratio of the two
// is measured in one run.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "alloc_count.h"
#include "reference_water_layer.h"
#include "fate/substance/concentration_state.h"
#include "fate/substance/transformation.h"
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
    conSed.assign(static_cast<std::size_t>(numSeg), 0.1);
    solverviews::Bind(sys, numSeg,
                      {.LenSeg = lenSeg, .DelX = delX, .FacWgtBou = facWgtBou, .AreaCrs = area,
                       .AreaCrsBou = area, .QBou = q, .WidWatSur = wid, .CofDisPhs = cofDis,
                       .TemWatSeg = tem, .LoaDrfSeg = loaDrf});
    sys.PerWet = 1.6;
    sys.ConSus = 15.0;
    sys.CntOmSusSol = 0.09;
    sys.AmaMphWatLay = 10.0;
    // Diffusion to and from the pore water of the first sediment layer.
    sys.PerSedBouSur = 1.2;
    sys.ThetaSatTop = 0.6;
    sys.ThiLayTop = 0.01;
    cmp.Name = "Parent";
    cmp.IsoSusSol = fate::FreundlichIsotherm::Make(0.1, 1.0, freundlich ? 0.9 : 1.0);
    cmp.CofSorMph = 1e-5;
    cmp.CofRatTraWat = 1e-6;
    cmp.SlbWatRef = 1e9;
    cmp.CofVol = perSeg;
    cmp.CofHen = perSeg;
    cmp.CofDifSedTop = 1e-10;
    cmp.ConLiqSedTop = conSed;
    source = [this](int) -> const fate::WaterLayerCompound& { return cmp; };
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
  std::vector<double> lenSeg, x, delX, facWgtBou, area, q, wid, cofDis, tem, loaDrf, perSeg, conSed;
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

// The stripped reference of the same steps from the same ditch: the ratio of
// the two times is what the solver's organisation costs. Before timing, some
// steps of both are compared from a concentration that differs between the
// segments: the reference must give the solver's concentrations bit for bit
// (mismatches = 0) with the same iterations.
void ReferenceStep(benchmark::State& state, bool freundlich) {
  const int numSeg = static_cast<int>(state.range(0));
  const int numCmp = static_cast<int>(state.range(1));
  Ditch d(numSeg, numCmp, freundlich);
  const auto v = [](std::span<const double> a) { return std::vector<double>(a.begin(), a.end()); };
  bench::ReferenceWaterLayer::Ditch r;
  r.NumSeg = numSeg;
  r.LenSeg = v(d.sys.LenSeg);
  r.DelX = v(d.sys.DelX);
  r.FacWgtBou = v(d.sys.FacWgtBou);
  r.AreaCrs = v(d.sys.AreaCrs);
  r.AreaCrsOld = v(d.sys.AreaCrsOld);
  r.AreaCrsWgt = v(d.sys.AreaCrsWgt);
  r.AreaCrsBouOld = v(d.sys.AreaCrsBouOld);
  r.AreaCrsBouWgt = v(d.sys.AreaCrsBouWgt);
  r.QBou = v(d.sys.QBou);
  r.QBouOld = v(d.sys.QBouOld);
  r.QBouWgt = v(d.sys.QBouWgt);
  r.WidWatSurWgt = v(d.sys.WidWatSurWgt);
  r.CofDisPhsOld = v(d.sys.CofDisPhsOld);
  r.CofVol = v(d.cmp.CofVol);
  r.CofHen = v(d.cmp.CofHen);
  r.ConSedTop = v(d.cmp.ConLiqSedTop);
  r.ConSus = d.sys.ConSus;
  r.CntOmSusSol = d.sys.CntOmSusSol;
  r.AmaMphPerWet = d.sys.AmaMphWatLay * d.sys.PerWet;
  r.ConAir = d.sys.ConAir;
  r.FlwWatSpgSur = d.sys.FlwWatSpgSur;
  r.FlwWatSpgLay1 = d.sys.FlwWatSpgLay1;
  r.WidFldDra = d.sys.WidFldDra;
  r.PerSedBouSur = d.sys.PerSedBouSur;
  r.ThetaSatTop = d.sys.ThetaSatTop;
  r.ThiLayTop = d.sys.ThiLayTop;
  r.Iso = d.cmp.IsoSusSol;
  r.CofSorMph = d.cmp.CofSorMph;
  r.CofRatTraWat = d.cmp.CofRatTraWat;
  r.CofDifSedTop = d.cmp.CofDifSedTop;
  r.PreVapRef = d.cmp.PreVapRef;
  r.Slb = d.cmp.SlbWatRef * fate::FacArrhenius(d.cmp.MolEntSlb, d.tem[1], d.cmp.TemRefSlb);
  std::vector<bench::ReferenceWaterLayer> ref(static_cast<std::size_t>(numCmp),
                                              bench::ReferenceWaterLayer(r));
  double mismatches = 0.0;
  for (int j = 1; j <= numCmp; ++j) {
    auto& c = ref[static_cast<std::size_t>(j - 1)].Con();
    for (int i = 1; i <= numSeg; ++i) {
      c[static_cast<std::size_t>(i - 1)] = 1.0 + 0.5 * std::sin(0.7 * i + j);
      d.con.ConLiqWatLay_.Set(i, j, c[static_cast<std::size_t>(i - 1)]);
    }
  }
  for (int k = 0; k < 20; ++k) {
    d.solver.SolveConWatLay(d.sys, d.source, d.evtSol, d.evtCof);
    for (int j = 1; j <= numCmp; ++j) {
      auto& rj = ref[static_cast<std::size_t>(j - 1)];
      if (rj.Step(d.sys.DelTimDrq) != d.solver.Iterations()) mismatches += 1.0;
      for (int i = 1; i <= numSeg; ++i)
        if (rj.Con()[static_cast<std::size_t>(i - 1)] != d.con.ConLiqWatLay(i, j)) mismatches += 1.0;
    }
  }
  for (auto _ : state) {
    for (auto& rj : ref) {
      for (double& c : rj.Con()) c = 1.0;
      rj.Step(d.sys.DelTimDrq);
      benchmark::DoNotOptimize(rj.Con().data());
    }
  }
  state.counters["mismatches"] = mismatches;
  state.counters["per_seg_cmp"] = bench::TimePerElement(static_cast<double>(numSeg) * numCmp);
}

void BM_ReferenceWaterLayerStepLinear(benchmark::State& state) { ReferenceStep(state, false); }
void BM_ReferenceWaterLayerStepFreundlich(benchmark::State& state) { ReferenceStep(state, true); }

}  // namespace

BENCHMARK(BM_WaterLayerStepLinear)->ArgsProduct({{10, 100}, {1, 4}});
BENCHMARK(BM_WaterLayerStepFreundlich)->ArgsProduct({{10, 100}, {1, 4}});
BENCHMARK(BM_ReferenceWaterLayerStepLinear)->ArgsProduct({{10, 100}, {1, 4}});
BENCHMARK(BM_ReferenceWaterLayerStepFreundlich)->ArgsProduct({{10, 100}, {1, 4}});
