// The mass balance against the solvers: every process the solvers apply is
// booked, so the balances of the water layer and of the sediment close; and
// the checks, warnings and bookkeeping rules of the balance on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/fate/output/balance_harness.h"

namespace {

using baltest::Compound;
using baltest::Harness;
using baltest::Scenario;

// Parent and metabolite with every process of the water layer and the
// sediment: sorption to suspended solids, macrophytes and sediment (the
// parent's isotherms of Freundlich type), transformation and formation in
// both, volatilisation, diffusion across the sediment surface, outflow.
Scenario TwoCompounds() {
  Scenario s;
  Compound parent;
  parent.KomSusSol = 0.5e-3;
  parent.KomSed = 0.2e-3;
  parent.ExpFre = 0.9;
  parent.CofSorMph = 1e-4;
  parent.CofRatTraWat = std::log(2.0) / (5.0 * 86400.0);
  parent.CofRatTraSed = std::log(2.0) / (20.0 * 86400.0);
  parent.CofVol = 1e-6;
  parent.CofDifSed = 4e-10;
  parent.ConSysWatIni = 0.01;
  parent.ConLiqSedIni = 0.002;
  Compound metabolite;
  metabolite.KomSusSol = 0.1e-3;
  metabolite.KomSed = 0.05e-3;
  metabolite.CofRatTraWat = std::log(2.0) / (10.0 * 86400.0);
  metabolite.CofRatTraSed = std::log(2.0) / (30.0 * 86400.0);
  metabolite.CofDifSed = 4e-10;
  metabolite.FraFromParent = 0.6;
  s.Cmp = {parent, metabolite};
  return s;
}

void ExpectClosed(Harness& h, const char* what) {
  h.Check();
  for (int k = 1; k <= h.dims.NumCompounds; ++k) {
    SCOPED_TRACE(std::string(what) + ", compound " + std::to_string(k));
    EXPECT_LT(std::fabs(h.RelErrWat(k)), 1e-9);
    EXPECT_LT(std::fabs(h.RelErrSed(k)), 1e-9);
    // The mass the balance holds is the mass the solvers hold.
    EXPECT_NEAR(h.balance.AmaWatLay(k), h.MassWat(k), 1e-12 * (1.0 + h.MassWat(k)));
    EXPECT_NEAR(h.balance.AmaSed(k), h.MassSed(k), 1e-12 * (1.0 + h.MassSed(k)));
  }
  EXPECT_TRUE(h.warnings.empty()) << h.warnings.front().Message1;
}

TEST(MassBalanceClosure, DriftTransformationFormationVolatilisationSorptionOutflow) {
  Scenario s = TwoCompounds();
  s.FraMetForDrfUps = 0.5;
  s.RatAreaUpsApp = 0.4;
  Harness h(s);
  for (int i = 0; i < 12; ++i) h.Step();
  h.Drift(0.05);  // 0.05 g per metre of water body
  for (int i = 0; i < 36; ++i) h.Step();
  ExpectClosed(h, "after a day");

  // Every term that the run has moved mass.
  auto& b = h.balance;
  EXPECT_NEAR(b.AmaDrfWatLay_.Get(1), 0.05 * 100.0, 1e-12);
  EXPECT_NEAR(b.AmaDrfWatLay_.Get(2), 0.05 * 100.0 * 0.4 * 0.6 * 0.5, 1e-12);
  EXPECT_LT(b.AmaTraWatLay_.Get(1), 0.0);
  EXPECT_GT(b.AmaForWatLay_.Get(2), 0.0);
  EXPECT_LT(b.AmaVolWatLay_.Get(1), 0.0);
  EXPECT_LT(b.AmaDwnWatLay_.Get(1), 0.0);
  EXPECT_LT(b.AmaTraSed_.Get(1), 0.0);
  EXPECT_GT(b.AmaForSed_.Get(2), 0.0);
  // The sediment first releases (its pore water is richer), then takes up
  // after the drift: both sides of the exchange were booked and agree.
  EXPECT_GT(b.AmaSedOutWatLay_.Get(1), 0.0);
  EXPECT_LT(b.AmaSedInWatLay_.Get(1), 0.0);
  EXPECT_NEAR(b.AmaSedInWatLay_.Get(1), -b.AmaWatLayOutSed_.Get(1), 1e-15);
  EXPECT_NEAR(b.AmaSedOutWatLay_.Get(1), -b.AmaWatLayInSed_.Get(1), 1e-15);
  // The initial masses are those the solvers started from: 0.01 g.m-3
  // dissolved, with the Freundlich coefficient at 0.01 g.m-3.
  const double kSus = 0.09 * 0.5e-3 * std::pow(0.01, 0.9 - 1.0);
  EXPECT_NEAR(b.AmaIniWatLay_.Get(1),
              0.01 * (1.0 + 15.0 * kSus + 1e-4 * 10.0 * 1.6 / 0.3) * 0.3 * 100.0, 1e-12);
  EXPECT_GT(b.AmaIniSed_.Get(1), 0.0);
  EXPECT_EQ(b.AmaIniWatLay_.Get(2), 0.0);
}

TEST(MassBalanceClosure, DrainageWithUpstreamEntriesAndSeepage) {
  Scenario s = TwoCompounds();
  s.OptFloWat = 2;  // Variable
  s.OptLoa = 3;     // MACRO
  s.OptUpsInp = 1;
  s.WidFldDra = 50.0;
  s.AreaUpsWatCrs = 2.0e4;
  s.RatAreaUpsApp = 0.3;
  s.FraMetForDraRnfUps = 0.5;
  s.FlwWatSpg = 1e-9;  // downward seepage at every sediment boundary
  s.Cmp[0].FlmDra = 1e-9;
  s.Cmp[1].FlmDra = 2e-10;
  Harness h(s);
  for (int i = 0; i < 48; ++i) h.Step();
  ExpectClosed(h, "drainage");
  auto& b = h.balance;
  const double dt = 48 * 600.0;
  EXPECT_NEAR(b.AmaDraWatLay_.Get(1), 1e-9 * 50.0 * 100.0 * dt, 1e-15);
  EXPECT_NEAR(b.AmaUpsWatLay_.Get(1), 2.0e4 * 0.3 * 1e-9 * dt, 1e-15);
  // The metabolite also enters as formed from the parent upstream.
  EXPECT_NEAR(b.AmaUpsWatLay_.Get(2), 2.0e4 * 0.3 * (2e-10 + 0.6 * 0.5 * 1e-9) * dt, 1e-15);
  // The seepage leaves the sediment through its lower boundary.
  EXPECT_LT(b.AmaDwnSed_.Get(1), 0.0);
  EXPECT_TRUE(std::isfinite(b.AmaErrSed_.Get(1)));
}

TEST(MassBalanceClosure, RunoffAndErosionIntoAPond) {
  Scenario s = TwoCompounds();
  s.NumSeg = 1;
  s.OptFloWat = 2;
  s.OptLoa = 4;  // PRZM
  s.OptWaterSystemType = 1;
  s.AreaSurPnd = 400.0;
  s.AreaErsSurPnd = 500.0;
  s.Cmp[0].FlmRnf = 3e-9;
  s.Cmp[0].FlmErs = 1e-9;
  Harness h(s);
  for (int i = 0; i < 24; ++i) h.Step();
  ExpectClosed(h, "pond");
  const double dt = 24 * 600.0;
  EXPECT_NEAR(h.balance.AmaRnoWatLay_.Get(1), 3e-9 * 400.0 * dt, 1e-15);
  EXPECT_NEAR(h.balance.AmaErsSed_.Get(1), 1e-9 * 500.0 * dt, 1e-15);
}

TEST(MassBalanceClosure, FlowReversedTowardsTheUpstreamEnd) {
  // The water flows from the downstream end towards the upstream end: what
  // leaves through the upstream end is booked there, and nothing leaves
  // through the downstream end.
  Scenario s = TwoCompounds();
  s.Q = -0.002;
  Harness h(s);
  h.Drift(0.05);
  for (int i = 0; i < 36; ++i) h.Step();
  ExpectClosed(h, "reversed flow");
  EXPECT_LT(h.balance.AmaUpsWatLay_.Get(1), 0.0);
  EXPECT_EQ(h.balance.AmaDwnWatLay_.Get(1), 0.0);
}

}  // namespace
