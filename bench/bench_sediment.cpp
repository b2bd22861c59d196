// One calculation step of the sediment solver: the pore-water concentration
// of one compound in every layer under every segment of a ditch, with
// diffusion exchange with the water layer, seepage, dispersion, sorption and
// transformation. Half the layers lie in the top centimetre, half in the
// four below it, as in the usual profiles. Reported per segment, layer and
// compound, with the iterations needed per column (1 or 2 with linear
// sorption, more with Freundlich sorption); the step allocates nothing.
// With seepage (a downward 1 mm.d-1) the columns are solved one after the
// other; without, as in most water bodies, all columns of the compound
// together.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "alloc_count.h"
#include "reference_sediment.h"
#include "fate/substance/concentration_state.h"
#include "fate/substance/sediment_solver.h"
#include "fate/substance/sediment_time_step.h"
#include "fate/watersystem/sediment_coefficients.h"
#include "fate/watersystem/sediment_exchange.h"
#include "fate/watersystem/sediment_properties.h"
#include "tests/support/solver_views.h"

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

struct Sediment {
  Sediment(int numSeg, int numLay, bool freundlich, bool seepage = true)
      : dims{numSeg, numLay, 1}, con(dims), coef(dims), solver(dims, con, coef) {
    const std::size_t n = U(numLay) + 1;
    T.assign(n, 0.0);
    Z.assign(n, 0.0);
    P.assign(n, 0.0);
    Pb.assign(n, 0.0);
    theta.assign(n, 0.0);
    rho.assign(n, 0.8e6);
    om.assign(n, 0.09);
    q.assign(n, seepage ? 0.001 / 86400.0 : 0.0);  // downward 1 mm.d-1, surface included
    lenDis.assign(n, 0.015);
    cofDif.assign(U(numLay), 0.0);
    // A channel of 1 m bottom width with vertical sides, 0.3 m deep.
    const fate::ChannelGeometry channel{1.0, 0.0, 0.3};
    double zBou = 0.0;
    Pb[0] = fate::PerimeterAtDepth(channel, 0.0);
    const int top = numLay / 2;
    for (int i = 1; i <= numLay; ++i) {
      const double thi = i <= top ? 0.01 / top : 0.04 / (numLay - top);
      T[U(i)] = thi;
      Z[U(i)] = zBou - 0.5 * thi;
      zBou -= thi;
      P[U(i)] = fate::PerimeterAtDepth(channel, Z[U(i)]);
      if (i < numLay) Pb[U(i)] = fate::PerimeterAtDepth(channel, zBou);
      theta[U(i)] = fate::CalcThetaSat(rho[U(i)], om[U(i)]);
      cofDif[U(i - 1)] = 4.3e-5 / 86400.0 * fate::CalcCofDifRel(theta[U(i)]);
    }
    sys.NumSeg = numSeg;
    sys.NumLay = numLay;
    solverviews::Bind(sys, {.ThiLay = T, .Z = Z, .PerSed = P, .PerSedBou = Pb, .ThetaSat = theta,
                            .Rho = rho, .CntOm = om, .FlwWatSpgBou = q});
    sys.WidFldDra = 1.0;
    // KomSed 100 L.kg-1, DT50 100 d.
    cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-4, 1.0, freundlich ? 0.9 : 1.0);
    cmp.CofRatTraSed = std::log(2.0) / (100.0 * 86400.0);
    cmp.CofDifSed = cofDif;
    cmp.LenDisSedLiq = lenDis;
    source = [this](int) -> const fate::SedimentCompound& { return cmp; };

    // The initialisation solve, then a profile that has taken up some
    // substance, and the step that the sediment's criterion allows.
    solver.CalcConLiqSed(sys, source);
    for (int s = 1; s <= numSeg; ++s) {
      Water(s, 1.0);
      for (int i = 1; i <= numLay; ++i) con.ConLiqSed_.Set(i, s, 1, std::exp(-(i - 1) / 3.0));
    }
    fate::SedimentStepCriterion crit;
    const double bound = crit.TimStpSedMax(sys, cmp, 1, con.ConLiqSed_);
    sys.DelTimDrqCalc = sys.DelTimDrq = std::min(1800.0, 0.98 * bound);
  }

  void Water(int seg, double cw) {
    con.ConLiqWatLayPrv_.Set(seg, 1, cw);
    con.ConLiqWatLay_.Set(seg, 1, cw);
  }

  fate::Dimensions dims;
  fate::ConcentrationState con;
  fate::SedimentCoefficients coef;
  fate::SedimentSolver solver;
  fate::SedimentSystem sys;
  fate::SedimentCompound cmp;
  fate::SedimentCompoundSource source;
  std::vector<double> T, Z, P, Pb, theta, rho, om, q, lenDis, cofDif;
};

void SedimentStep(benchmark::State& state, bool freundlich) {
  const int numSeg = static_cast<int>(state.range(0));
  const int numLay = static_cast<int>(state.range(1));
  Sediment d(numSeg, numLay, freundlich, state.range(2) != 0);
  d.solver.ClearTotalIterations();
  long long step = 0;
  const std::uint64_t allocBefore = bench::Allocations();
  for (auto _ : state) {
    // A water layer whose concentration changes from step to step, so that
    // no column reaches a steady state.
    const double cw = 1.0 + 0.5 * std::sin(0.01 * static_cast<double>(step++));
    for (int s = 1; s <= numSeg; ++s) d.Water(s, cw);
    d.solver.CalcConLiqSed(d.sys, d.source);
    benchmark::DoNotOptimize(d.con.ConLiqSed_.Values().data());
  }
  state.counters["allocs_per_step"] = bench::AllocationsPerStep(allocBefore);
  state.counters["per_seg_lay_cmp"] = bench::TimePerElement(static_cast<double>(numSeg) * numLay);
  state.counters["itr_per_column"] =
      static_cast<double>(d.solver.TotalIterations()) /
      (static_cast<double>(state.iterations()) * numSeg);
  state.counters["dt_s"] = d.sys.DelTimDrqCalc;
}

void BM_SedimentStepLinear(benchmark::State& state) { SedimentStep(state, false); }
void BM_SedimentStepFreundlich(benchmark::State& state) { SedimentStep(state, true); }

// The stripped reference of the same steps (bench/reference_sediment.h), from
// the same profile: the ratio of the two times is what the solver's
// organisation costs. Before timing, a few steps of both are compared: the
// reference must give the solver's concentrations bit for bit
// (mismatches = 0) with the same iterations.
void ReferenceStep(benchmark::State& state, bool freundlich) {
  const int numSeg = static_cast<int>(state.range(0));
  const int numLay = static_cast<int>(state.range(1));
  Sediment d(numSeg, numLay, freundlich, state.range(2) != 0);
  bench::ReferenceSediment::Profile p;
  p.NumSeg = numSeg;
  p.NumLay = numLay;
  p.T = d.T;
  p.Z = d.Z;
  p.P = d.P;
  p.Pb = d.Pb;
  p.theta = d.theta;
  p.rho = d.rho;
  p.om = d.om;
  p.q = d.q;
  p.lenDis = d.lenDis;
  p.cofDif = d.cofDif;
  p.W = d.sys.WidFldDra;
  p.iso = d.cmp.IsoSed;
  p.k = d.cmp.CofRatTraSed;
  bench::ReferenceSediment ref(p);
  for (int s = 1; s <= numSeg; ++s) {
    const auto col = ref.Column(s);
    for (int i = 1; i <= numLay; ++i) col[U(i - 1)] = d.con.ConLiqSed(i, s, 1);
  }
  const double dt = d.sys.DelTimDrqCalc;
  double mismatches = 0.0;
  for (int k = 0; k < 20; ++k) {
    const double cw = 1.0 + 0.5 * std::sin(0.01 * k);
    for (int s = 1; s <= numSeg; ++s) d.Water(s, cw);
    d.solver.ClearTotalIterations();
    d.solver.CalcConLiqSed(d.sys, d.source);
    if (ref.Step(dt, cw) != d.solver.TotalIterations()) mismatches += 1.0;
    for (int s = 1; s <= numSeg; ++s)
      for (int i = 1; i <= numLay; ++i)
        if (ref.Column(s)[U(i - 1)] != d.con.ConLiqSed(i, s, 1)) mismatches += 1.0;
  }
  long long step = 20, itr = 0;
  for (auto _ : state) {
    const double cw = 1.0 + 0.5 * std::sin(0.01 * static_cast<double>(step++));
    itr += ref.Step(dt, cw);
    benchmark::DoNotOptimize(ref.Column(1).data());
  }
  state.counters["mismatches"] = mismatches;
  state.counters["per_seg_lay_cmp"] = bench::TimePerElement(static_cast<double>(numSeg) * numLay);
  state.counters["itr_per_column"] =
      static_cast<double>(itr) / (static_cast<double>(state.iterations()) * numSeg);
}

void BM_ReferenceSedimentStepLinear(benchmark::State& state) { ReferenceStep(state, false); }
void BM_ReferenceSedimentStepFreundlich(benchmark::State& state) { ReferenceStep(state, true); }

// The sediment's bound on the step (TimStpSedMax) over every column, which
// the model evaluates before every step.
void BM_SedimentStepBound(benchmark::State& state) {
  const int numSeg = static_cast<int>(state.range(0));
  const int numLay = static_cast<int>(state.range(1));
  Sediment d(numSeg, numLay, state.range(2) != 0);
  fate::SedimentStepCriterion crit;
  benchmark::DoNotOptimize(crit.TimStpSedMax(d.sys, d.cmp, 1, d.con.ConLiqSed_));
  const std::uint64_t allocBefore = bench::Allocations();
  for (auto _ : state) benchmark::DoNotOptimize(crit.TimStpSedMax(d.sys, d.cmp, 1, d.con.ConLiqSed_));
  state.counters["allocs_per_step"] = bench::AllocationsPerStep(allocBefore);
  state.counters["per_seg_lay"] = bench::TimePerElement(static_cast<double>(numSeg) * numLay);
}

}  // namespace

// Arguments: segments, layers, seepage (1) or none (0).
BENCHMARK(BM_SedimentStepLinear)->ArgsProduct({{10, 100}, {20, 40}, {1, 0}});
BENCHMARK(BM_SedimentStepFreundlich)->ArgsProduct({{10, 100}, {20, 40}, {1, 0}});
BENCHMARK(BM_ReferenceSedimentStepLinear)->ArgsProduct({{10, 100}, {20, 40}, {1, 0}});
BENCHMARK(BM_ReferenceSedimentStepFreundlich)->ArgsProduct({{10, 100}, {20, 40}, {1, 0}});
// Arguments: segments, layers, Freundlich sorption (1) or linear (0).
BENCHMARK(BM_SedimentStepBound)->ArgsProduct({{10}, {20}, {0, 1}});
