#include "fate/substance/water_layer_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fate/core/calendar.h"
#include "fate/substance/process_constants.h"
#include "lib/error.h"
#include "water_layer_fixture.h"

namespace fate {
namespace {

using wltest::Channel;

template <class F>
mu::ErrorRecord ErrorOf(F&& f) {
  try {
    f();
  } catch (const mu::ModelError& e) {
    return e.Record();
  }
  ADD_FAILURE() << "expected the run to end with an error";
  return {};
}

// Sorption settings of the physics cases.
struct SorptionCase {
  const char* Name;
  double ConSus;     // g.m-3
  double Kom;        // m3.g-1
  double ExpFre;     // -
  double CofSorMph;  // m3.g-1
  double AmaMph;     // g.m-2
};

void ApplySorption(Channel& ch, const SorptionCase& s) {
  ch.sys.ConSus = s.ConSus;
  ch.sys.CntOmSusSol = 0.09;
  ch.sys.AmaMphWatLay = s.AmaMph;
  for (auto& c : ch.cmp) {
    c.IsoSusSol = FreundlichIsotherm::Make(s.Kom, 1.0, s.ExpFre);
    c.CofSorMph = s.CofSorMph;
  }
}

const SorptionCase kSorptionCases[] = {
    {"Dissolved", 0.0, 0.0, 1.0, 0.0, 0.0},
    {"LinearSuspendedAndMacrophytes", 15.0, 0.1, 1.0, 1.0e-4, 100.0},
    {"Freundlich", 15.0, 0.1, 0.8, 1.0e-4, 100.0},
};

class WaterLayerPhysics : public ::testing::TestWithParam<SorptionCase> {};

// First-order transformation acts on the whole amount: in still water the
// amount halves after DT50 whatever the sorption, within the error of the
// explicit time discretisation, (1 - k dt)^n against exp(-k t).
TEST_P(WaterLayerPhysics, DecayInStillWaterHalvesTheAmountAfterDT50) {
  Channel ch(1, 1, 100.0, 1.0, 0.3, 0.0);
  ApplySorption(ch, GetParam());
  const double dt50 = 2.0;  // d
  const double k = Ln2 / (dt50 * SecondsPerDay);
  ch.cmp[0].CofRatTraWat = k;
  ch.Step(0.0, 1.0);  // the initialisation solve
  const double m0 = ch.Mass();
  const double dt = 600.0;
  const int n = static_cast<int>(dt50 * SecondsPerDay / dt);
  for (int s = 0; s < n; ++s) ch.Step(dt);
  const double ratio = ch.Mass() / m0;
  const double tolItr = GetParam().ExpFre == 1.0 ? 1e-12 : 1e-4;
  EXPECT_NEAR(ratio, std::pow(1.0 - k * dt, n), tolItr);
  // exp(-k t) = 0.5; the explicit step loses (k dt)^2/2 per step.
  EXPECT_NEAR(ratio, 0.5, 0.5 * n * 0.5 * (k * dt) * (k * dt) * 1.05 + tolItr);
}

// A well-mixed segment with through-flow: the mobile part leaves with the
// discharge, so the amount decays as exp(-Q t (1 + Fss) / (V (1 + Fss + Fmph))).
class ThroughFlow : public ::testing::TestWithParam<SorptionCase> {};

TEST_P(ThroughFlow, DilutesAsExpOfMinusQtOverV) {
  const double vol = 100.0 * 1.0 * 0.3;
  Channel ch(1, 1, 100.0, 1.0, 0.3, vol / SecondsPerDay);  // residence time one day
  ApplySorption(ch, GetParam());
  ch.Step(0.0, 1.0);
  const double m0 = ch.Mass();
  const double fss = ch.sys.ConSus * ch.cmp[0].IsoSusSol.Cof(0.09, 1.0);
  const double fmph = ch.cmp[0].CofSorMph * ch.sys.AmaMphWatLay * ch.sys.PerWet / 0.3;
  const double rate = (1.0 + fss) / (1.0 + fss + fmph) / SecondsPerDay;
  const double dt = 60.0;
  const int n = 1440;
  for (int s = 0; s < n; ++s) ch.Step(dt);
  const double ratio = ch.Mass() / m0;
  EXPECT_NEAR(ratio, std::pow(1.0 - rate * dt, n), 1e-12);
  EXPECT_NEAR(ratio, std::exp(-rate * n * dt), 0.5 * n * std::pow(rate * dt, 2) * 1.05);
  if (GetParam().AmaMph == 0.0) {
    EXPECT_NEAR(ratio, std::exp(-1.0), 2e-4);
  }
}

// Without transformation and outflow (still water, dispersion between the
// segments only) the amount in the water layer stays what it was, also under
// Freundlich sorption (the solve closes its iteration's mass defect).
TEST_P(WaterLayerPhysics, AmountIsConstantWithoutTransformationAndOutflow) {
  Channel ch(20, 1, 5.0, 1.0, 0.3, 0.0, 0.05);
  ApplySorption(ch, GetParam());
  ch.Step(0.0, 0.0);
  for (int i = 1; i <= 20; ++i) ch.SetCon(i, 1, i <= 5 ? 2.0 : (i == 12 ? 7.0 : 0.01 * i));
  const double m0 = ch.Mass();
  for (int s = 0; s < 1000; ++s) ch.Step(60.0);
  EXPECT_NEAR(ch.Mass() / m0, 1.0, 1e-10);
  // Dispersion has spread the mass: the profile is flatter.
  EXPECT_LT(ch.Con(12), 7.0);
  EXPECT_GT(ch.Con(20), 0.2);
}

// Segments of different lengths side by side (and some of the same length):
// what leaves a segment through a face enters its neighbour, so the amount
// changes by the outflow at the downstream end alone, Q dt (1 + Fss) c(n),
// with linear sorption.
TEST_P(ThroughFlow, UnequalSegmentsLoseOnlyTheOutflow) {
  for (const double q : {0.0, 0.0005}) {
    Channel ch(6, 1, 10.0, 1.0, 0.3, q, 0.05);
    ApplySorption(ch, GetParam());
    const double len[] = {0.0, 10.0, 10.0, 15.0, 15.0, 5.0, 10.0};
    double x = 0.0;
    for (std::size_t i = 1; i <= 6; ++i) {
      ch.LenSeg[i] = len[i];
      ch.X[i] = x + 0.5 * len[i];
      x += len[i];
      if (i < 6) ch.DelX[i] = 0.5 * (len[i] + len[i + 1]);
    }
    CalcFacWgtBouRange(FacWgtSpa, ch.LenSeg, ch.X, ch.FacWgtBou, 6);
    ch.Step(0.0, 0.0);
    for (int i = 1; i <= 6; ++i) ch.SetCon(i, 1, 1.0 + (i % 3) * 2.0 + (i == 4 ? 5.0 : 0.0));
    const double facSus = ch.sys.ConSus * 0.09 * GetParam().Kom;
    for (int step = 0; step < 200; ++step) {
      const double m0 = ch.Mass(), out = q * 60.0 * (1.0 + facSus) * ch.Con(6);
      ch.Step(60.0);
      ASSERT_NEAR(ch.Mass(), m0 - out, 1e-12 * m0) << "q " << q << ", step " << step;
    }
    EXPECT_LT(ch.Con(4), 6.0);  // dispersion has spread the peak
  }
}

INSTANTIATE_TEST_SUITE_P(Sorption, WaterLayerPhysics, ::testing::ValuesIn(kSorptionCases),
                         [](const auto& info) { return std::string(info.param.Name); });
// Under linear sorption the dilution rate does not depend on the concentration.
INSTANTIATE_TEST_SUITE_P(LinearSorption, ThroughFlow,
                         ::testing::Values(kSorptionCases[0], kSorptionCases[1]),
                         [](const auto& info) { return std::string(info.param.Name); });

// A pulse in a long uniform channel moves with the flow velocity and its
// variance grows as 2 K t: the scheme adds to the physical dispersion the
// numerical dispersion of its explicit time step, which cancels the one of
// the time discretisation exactly.
TEST(WaterLayerTransport, PulseMovesWithTheFlowAndSpreadsAs2Kt) {
  const double v = 0.01, cofDis = 0.01, dt = 20.0;
  Channel ch(500, 1, 1.0, 1.0, 1.0, v * 1.0, cofDis);
  ch.Step(0.0, 0.0);
  ch.SetCon(101, 1, 1000.0);
  const int steps = 1000;
  for (int s = 0; s < steps; ++s) ch.Step(dt);
  const double t = steps * dt;
  double m = 0.0, mx = 0.0, mxx = 0.0;
  for (int i = 1; i <= 500; ++i) {
    const double x = ch.X[static_cast<std::size_t>(i)];
    m += ch.Con(i);
    mx += x * ch.Con(i);
    mxx += x * x * ch.Con(i);
  }
  const double mean = mx / m;
  const double var = mxx / m - mean * mean;
  EXPECT_NEAR(m, 1000.0, 1e-8);
  EXPECT_NEAR(mean, 100.5 + v * t, 1e-7);
  // The pulse starts in one segment: variance 0 about its centre.
  EXPECT_NEAR(var, 2.0 * cofDis * t, 1e-6);
  // A peak that moved 200 m downstream, not smeared beyond the physics.
  EXPECT_GT(ch.Con(301), 0.9 * 1000.0 / std::sqrt(2.0 * std::numbers::pi * 2.0 * cofDis * t));
}

TEST(WaterLayerTransport, EffectiveDispersionAddsTheNumericalDispersionOfTheTimeStep) {
  // Central space weights: CofDisEff = CofDisPhs + v^2 dt (1 + n Fss)/(1 + Fmph + n Fss) / 2.
  Channel ch(3, 1, 10.0, 1.0, 1.0, 0.02, 0.1);
  ch.Step(0.0, 1.0);
  ch.Step(100.0);
  EXPECT_NEAR(ch.solver.CofDisEff(1, 1), 0.1 + 0.02 * 0.02 * 100.0 / 2.0, 1e-15);
  EXPECT_NEAR(ch.solver.CofDisEff(2, 1), 0.1 + 0.02 * 0.02 * 100.0 / 2.0, 1e-15);
}

TEST(WaterLayerSolve, SteadyStateConvergesInOneIteration) {
  Channel ch(4, 1, 10.0, 1.0, 0.5, 0.0, 0.01);
  ApplySorption(ch, kSorptionCases[2]);
  ch.Step(0.0, 3.0);
  ch.Step(600.0);
  EXPECT_EQ(ch.solver.Iterations(), 1);
  for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(ch.Con(i), 3.0);
}

// The solver keeps what depends only on the hydrology, the compound's
// constants and the concentrations a solve ended with. A solver that has
// solved before, under other inputs, gives bit for bit what a solver does
// that meets the changed inputs at its first solve.
struct InputChange {
  const char* Name;
  // Changes the channel or the Henry coefficients its compound reads.
  void (*Apply)(Channel&, std::vector<double>& cofHen);
};

void Ditch(Channel& ch, std::vector<double>& cofVol, std::vector<double>& cofHen,
           std::vector<double>& conSed) {
  ApplySorption(ch, {"Freundlich", 15.0, 0.1, 0.8, 1.0e-4, 100.0});
  cofVol.assign(4, 1e-6);
  cofHen.assign(4, 0.01);
  conSed.assign(4, 0.05);
  ch.cmp[0].CofVol = cofVol;
  ch.cmp[0].CofHen = cofHen;
  ch.cmp[0].PreVapRef = 1e-3;
  ch.cmp[0].CofRatTraWat = 1e-6;
  ch.cmp[0].CofDifSedTop = 1e-9;
  ch.cmp[0].ConLiqSedTop = conSed;
  ch.sys.ConAir = 1e-5;
  ch.sys.ThetaSatTop = 0.6;
  ch.sys.ThiLayTop = 0.01;
  ch.sys.PerSedBouSur = 1.2;
}

class KeptInputs : public ::testing::TestWithParam<InputChange> {};

TEST_P(KeptInputs, FollowEveryChange) {
  std::vector<double> vol[2], hen[2], sed[2];
  Channel warm(4, 1, 10.0, 1.0, 0.3, 0.002, 0.1), fresh(4, 1, 10.0, 1.0, 0.3, 0.002, 0.1);
  Ditch(warm, vol[0], hen[0], sed[0]);
  Ditch(fresh, vol[1], hen[1], sed[1]);
  warm.Step(0.0, 1.0);
  warm.Step(60.0);
  warm.Step(60.0);
  GetParam().Apply(warm, hen[0]);
  GetParam().Apply(fresh, hen[1]);
  fresh.Step(0.0, 0.0);
  for (int i = 1; i <= 4; ++i) fresh.SetCon(i, 1, warm.Con(i));
  warm.Step(60.0);
  fresh.Step(60.0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(warm.Con(i), fresh.Con(i)) << "segment " << i;
}

INSTANTIATE_TEST_SUITE_P(
    WaterLayerSolve, KeptInputs,
    ::testing::Values(
        InputChange{"Nothing", [](Channel&, std::vector<double>&) {}},
        InputChange{"Depth",
                    [](Channel& ch, std::vector<double>&) {
                      std::fill(ch.Area.begin(), ch.Area.end(), 0.35);
                      std::fill(ch.AreaBou.begin(), ch.AreaBou.end(), 0.35);
                    }},
        InputChange{"Discharge", [](Channel& ch, std::vector<double>&) { ch.Q[2] = 0.003; }},
        InputChange{"SegmentLength",
                    [](Channel& ch, std::vector<double>&) {
                      std::fill(ch.LenSeg.begin() + 1, ch.LenSeg.end(), 12.0);
                    }},
        InputChange{"HenryCoefficient", [](Channel&, std::vector<double>& hen) { hen[1] = 0.02; }},
        InputChange{"AirConcentration",
                    [](Channel& ch, std::vector<double>&) { ch.sys.ConAir = 2e-5; }},
        InputChange{"MacrophyteSorption",
                    [](Channel& ch, std::vector<double>&) { ch.cmp[0].CofSorMph = 2e-4; }},
        InputChange{"MacrophyteAmount",
                    [](Channel& ch, std::vector<double>&) { ch.sys.AmaMphWatLay = 50.0; }},
        InputChange{"SuspendedSolidsIsotherm",
                    [](Channel& ch, std::vector<double>&) {
                      ch.cmp[0].IsoSusSol = FreundlichIsotherm::Make(0.2, 1.0, 0.8);
                    }},
        InputChange{"OrganicMatter",
                    [](Channel& ch, std::vector<double>&) { ch.sys.CntOmSusSol = 0.05; }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(WaterLayerSolve, ZeroStaysExactlyZero) {
  Channel ch(5, 2, 20.0, 1.0, 0.3, 0.001, 0.1);
  ApplySorption(ch, kSorptionCases[2]);
  ch.cmp[0].CofRatTraWat = 1e-5;
  ch.Step(0.0, 0.0);
  for (int s = 0; s < 10; ++s) ch.Step(600.0);
  for (int c = 1; c <= 2; ++c)
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(ch.Con(i, c), 0.0);
}

TEST(WaterLayerSolve, FirstCallSetsCompoundOneToTheInitialConcentration) {
  Channel ch(3, 2, 10.0, 1.0, 0.3, 0.0);
  ch.Step(0.0, 0.25);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_DOUBLE_EQ(ch.Con(i, 1), 0.25);
    EXPECT_EQ(ch.Con(i, 2), 0.0);
  }
  // Later calls do not reset it.
  ch.SetCon(2, 1, 1.0);
  ch.Step(0.0, 0.25);
  EXPECT_DOUBLE_EQ(ch.Con(2, 1), 1.0);
}

// Freundlich storage depends on the new concentration: the accepted value
// satisfies the implicit storage equation of the step.
TEST(WaterLayerSolve, FreundlichIterationSatisfiesTheNewLevelStorage) {
  Channel ch(1, 1, 100.0, 1.0, 0.3, 0.0);
  ApplySorption(ch, {"", 200.0, 1.0, 0.7, 0.0, 0.0});
  const double k = 1e-5;
  ch.cmp[0].CofRatTraWat = k;
  ch.Step(0.0, 0.5);
  const double c0 = ch.Con(1);
  ch.Step(3600.0);
  EXPECT_GT(ch.solver.Iterations(), 2);
  const auto& iso = ch.cmp[0].IsoSusSol;
  const double c1 = ch.Con(1);
  const double lhs = (1.0 + 200.0 * iso.Cof(0.09, c1)) * c1;
  const double rhs = (1.0 + 200.0 * iso.Cof(0.09, c0)) * c0 * (1.0 - k * 3600.0);
  EXPECT_NEAR(lhs / rhs, 1.0, 1e-5);
}

// ---------------------------------------------------------------- event solves

TEST(WaterLayerEvent, DriftEntersTheSegmentsAndClearsTheSolveFlag) {
  Channel ch(5, 1, 20.0, 1.0, 0.3, 0.001, 0.1);
  ApplySorption(ch, kSorptionCases[1]);
  ch.Step(0.0, 0.0);
  ch.Step(600.0);
  for (int i = 1; i <= 5; ++i) ch.LoaDrf[static_cast<std::size_t>(i)] = i <= 3 ? 0.02 : 0.0;
  ch.EventSolve();
  EXPECT_FALSE(ch.FlgEvtSol);
  EXPECT_TRUE(ch.FlgEvtCof);  // left for the balance until the next normal solve
  // The loading of 0.02 g per metre on 3 x 20 m.
  EXPECT_NEAR(ch.Mass(), 0.02 * 60.0, 1e-15);
  const double fss = 15.0 * 0.09 * 0.1;
  const double fmph = 1e-4 * 100.0 * ch.sys.PerWet / 0.3;
  EXPECT_NEAR(ch.Con(1), 0.02 / ((1.0 + fss + fmph) * 0.3), 1e-15);
  EXPECT_EQ(ch.Con(4), 0.0);
  ch.Step(600.0);
  EXPECT_FALSE(ch.FlgEvtCof);
}

TEST(WaterLayerEvent, WithoutTheCoefficientFlagNothingEnters) {
  Channel ch(2, 1, 20.0, 1.0, 0.3, 0.0);
  ch.Step(0.0, 0.1);
  ch.LoaDrf.assign(3, 0.5);
  ch.FlgEvtSol = true;
  ch.FlgEvtCof = false;
  ch.solver.CalcConLiqWatLay(ch.sys, ch.Source(), 0.0, ch.FlgEvtSol, ch.FlgEvtCof);
  EXPECT_DOUBLE_EQ(ch.Con(1), 0.1);
  EXPECT_FALSE(ch.FlgEvtSol);
}

struct MetaboliteDriftCase {
  const char* Name;
  bool FOCUS;
  int SystemType;
  double Fra;
  double Expected;  // fraction of the drift loading that the metabolite receives
};

class MetaboliteDrift : public ::testing::TestWithParam<MetaboliteDriftCase> {};

// A metabolite receives drift only in the FOCUS watercourse, as the
// metabolite formed upstream in the treated catchment.
TEST_P(MetaboliteDrift, EntersOnlyInTheFocusWatercourse) {
  const auto& p = GetParam();
  Channel ch(2, 2, 20.0, 1.0, 0.3, 0.0);
  ch.sys.FOCUS = p.FOCUS;
  ch.sys.OptWaterSystemType = p.SystemType;
  ch.sys.RatAreaUpsApp = 0.8;
  ch.sys.FraMetForDrfUps = 0.5;
  ch.cmp[1].FraPrtDauWatFirst = p.Fra;
  ch.cmp[1].CofRatTraWat = 1e-4;  // an event solve does not advance time
  ch.Step(0.0, 0.0);
  ch.SetCon(2, 2, 0.01);
  ch.LoaDrf.assign(3, 0.3);
  ch.EventSolve();
  EXPECT_NEAR(ch.Con(1, 1), 1.0, 1e-15);
  EXPECT_NEAR(ch.Con(1, 2), p.Expected, 1e-15);
  EXPECT_NEAR(ch.Con(2, 2), 0.01 + p.Expected, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(
    Editions, MetaboliteDrift,
    ::testing::Values(MetaboliteDriftCase{"FocusWatercourse", true, 2, 0.5, 0.8 * 0.5 * 0.5},
                      MetaboliteDriftCase{"FocusWatercourseNotFormed", true, 2, 0.0, 0.0},
                      MetaboliteDriftCase{"FocusPond", true, 1, 0.5, 0.0},
                      MetaboliteDriftCase{"OtherEditionWatercourse", false, 2, 0.5, 0.0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(WaterLayerEvent, FreundlichEventSolveKeepsTheLoadedAmount) {
  Channel ch(1, 1, 100.0, 1.0, 0.3, 0.0);
  ApplySorption(ch, {"", 500.0, 1.0, 0.7, 0.0, 0.0});
  ch.Step(0.0, 0.0);
  ch.LoaDrf.assign(2, 0.01);
  ch.EventSolve();
  // Event tolerance: 1e-5 relative on the concentration.
  EXPECT_NEAR(ch.Mass() / (0.01 * 100.0), 1.0, 1e-5);
}

// ---------------------------------------------------------------- entries

struct EntryCase {
  const char* Name;
  int OptLoa;
  int SystemType;
  int OptUpsInp;
  double Expected;  // g entering in one step of 100 s
};

class LateralEntries : public ::testing::TestWithParam<EntryCase> {};

// The lateral entries add their mass to the still water of a step.
TEST_P(LateralEntries, AddTheirMassInOneStep) {
  const auto& p = GetParam();
  Channel ch(4, 1, 25.0, 1.0, 0.3, 0.0);
  ch.sys.OptFloWat = OptFloWatVariable;
  ch.sys.OptLoa = p.OptLoa;
  ch.sys.OptWaterSystemType = p.SystemType;
  ch.sys.OptUpsInp = p.OptUpsInp;
  ch.sys.WidFldDra = 50.0;
  ch.sys.WidFldRnf = 20.0;
  ch.sys.AreaSurPnd = 900.0;
  ch.sys.AreaUpsWatCrs = 2.0e4;
  ch.sys.RatAreaUpsApp = 0.5;
  std::vector<double> dra{1e-6, 2e-6, 3e-6, 4e-6}, rnf{1e-5, 0.0, 0.0, 1e-5};
  ch.cmp[0].FlmDraWgt = dra;
  ch.cmp[0].FlmRnfWgt = rnf;
  ch.cmp[0].FlmDraUps = 1e-6;
  ch.cmp[0].FlmRnfUps = 2e-6;
  ch.cmp[0].FlmGrhWgtFirst = 1e-3;
  ch.Step(0.0, 0.0);
  ch.Step(100.0);
  EXPECT_NEAR(ch.Mass(), p.Expected, 1e-12 * std::max(1.0, p.Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Options, LateralEntries,
    ::testing::Values(
        // Drainage over the field strip of every segment, 1e-5 per m2 of field.
        EntryCase{"GRULFWatercourse", 2, 2, 2, 1e-5 * 50.0 * 25.0 * 100.0},
        // A pond takes the drainage and runoff of segment 1 over its surface.
        EntryCase{"GRULFPond", 2, 1, 2, (1e-6 + 1e-5) * 900.0 * 100.0 / 100.0 * 25.0},
        EntryCase{"MACROPond", 3, 1, 2, 1e-5 * 900.0 * 100.0 / 100.0 * 25.0},
        EntryCase{"MACROWatercourse", 3, 2, 2, 1e-5 * 50.0 * 25.0 * 100.0},
        EntryCase{"MACROWatercourseUpstream", 3, 2, 1,
                  1e-5 * 50.0 * 25.0 * 100.0 + 2.0e4 * 0.5 * 1e-6 * 100.0},
        EntryCase{"PRZMWatercourse", 4, 2, 2, 2e-5 * 20.0 * 25.0 * 100.0},
        EntryCase{"PRZMWatercourseUpstream", 4, 2, 1,
                  2e-5 * 20.0 * 25.0 * 100.0 + 2.0e4 * 0.5 * 2e-6 * 100.0},
        EntryCase{"PRZMPond", 4, 1, 2, 2e-5 * 900.0 * 100.0 / 100.0 * 25.0},
        EntryCase{"KIVWatercourse", 5, 2, 2, 1e-5 * 50.0 * 25.0 * 100.0 + 1e-3 * 100.0},
        EntryCase{"KIVPond", 5, 1, 2, 0.0}, EntryCase{"DriftOnly", 1, 2, 1, 0.0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(UpstreamEntry, AddsTheMetabolitesFormedFromTheParentsOfTheSoilRows) {
  const std::vector<int> cmpSoil{1, 1, 3};
  auto fra = [](int p, int d) { return (p == 1 && d == 2) ? 0.5 : 0.0; };
  auto flm = [](int p) { return p == 1 ? 4e-6 : 1e-6; };
  // Own flux plus 0.5 x 0.4 x 4e-6 for each of the two rows of compound 1.
  EXPECT_NEAR(UpstreamEntryFlux(2, 1e-7, cmpSoil, fra, 0.4, flm), 1e-7 + 2 * 0.5 * 0.4 * 4e-6,
              1e-20);
  EXPECT_EQ(UpstreamEntryFlux(1, 3e-7, cmpSoil, fra, 0.4, flm), 3e-7);
}

TEST(AtmosphericDeposition, EntersCompoundOneWhileTheApplicationRuns) {
  Channel ch(2, 2, 10.0, 1.0, 0.3, 0.0);
  std::vector<double> dep{1e-6, 1e-6};
  ch.cmp[0].FlmAtmDep = dep;
  ch.cmp[1].FlmAtmDep = dep;
  ch.Step(0.0, 0.0);
  ch.Step(100.0);
  EXPECT_EQ(ch.Mass(1), 0.0);
  ch.sys.FlgAppNL = true;
  ch.Step(100.0);
  EXPECT_NEAR(ch.Mass(1), 1e-6 * 1.0 * 20.0 * 100.0, 1e-18);  // over the surface width
  EXPECT_EQ(ch.Mass(2), 0.0);
}

TEST(Volatilisation, LossAndUptakeFromTheAir) {
  Channel ch(1, 1, 10.0, 2.0, 0.5, 0.0);
  std::vector<double> cofVol{1e-6}, cofHen{0.01};
  ch.cmp[0].CofVol = cofVol;
  ch.cmp[0].CofHen = cofHen;
  ch.cmp[0].PreVapRef = 1e-3;
  ch.sys.ConAir = 1e-4;  // in equilibrium with 0.01 g.m-3 in water
  ch.Step(0.0, 0.01);
  ch.Step(600.0);
  EXPECT_NEAR(ch.Con(1), 0.01, 1e-16);
  ch.sys.ConAir = 0.0;
  ch.Step(600.0);
  // Flux over the surface width 2 m into the cross-section 1 m2.
  EXPECT_NEAR(ch.Con(1), 0.01 * (1.0 - 1e-6 * 2.0 / 1.0 * 600.0), 1e-16);
  // A compound without vapour pressure takes nothing up from the air.
  ch.cmp[0].PreVapRef = 0.0;
  ch.cmp[0].CofVol = {};
  ch.sys.ConAir = 1.0;
  const double before = ch.Con(1);
  ch.Step(600.0);
  EXPECT_DOUBLE_EQ(ch.Con(1), before);
}

TEST(SedimentExchange, DiffusionMovesTowardsThePoreWaterConcentration) {
  Channel ch(1, 1, 10.0, 1.0, 0.5, 0.0);
  ch.sys.ThetaSatTop = 0.6;
  ch.sys.ThiLayTop = 0.001;
  ch.sys.PerSedBouSur = 1.0;
  ch.cmp[0].CofDifSedTop = 1e-9;
  std::vector<double> sed{2.0};
  ch.cmp[0].ConLiqSedTop = sed;
  ch.Step(0.0, 1.0);
  ch.Step(1000.0);
  // C = 2 x 0.6 x 1e-9 x 1 / 0.001 m2.s-1 over the cross-section 0.5 m2.
  const double c = 2.0 * 0.6 * 1e-9 / 0.001;
  EXPECT_NEAR(ch.Con(1), 1.0 + c * (2.0 - 1.0) * 1000.0 / 0.5, 1e-15);
}

// ---------------------------------------------------------------- balance

// The mass balance books every process of a step from the state at the start
// of the step (transformation of the total concentration, the volatilisation
// and exchange fluxes, the outflow of the mobile part of the last segment,
// the lateral entries and the drift of an event). Those booked terms must be
// exactly what the update applied: the water-layer balance then closes to
// rounding with linear sorption, and to the iteration tolerance with
// Freundlich sorption.
class WaterLayerBalance : public ::testing::TestWithParam<SorptionCase> {};

TEST_P(WaterLayerBalance, BookedTermsOfEveryStepCloseTheBalance) {
  const int n = 6;
  const double len = 10.0, wid = 1.0, dep = 0.3, q = 0.002;
  Channel ch(n, 1, len, wid, dep, q, 0.05);
  ApplySorption(ch, GetParam());
  auto& c = ch.cmp[0];
  c.CofRatTraWat = 2e-6;
  std::vector<double> cofVol(n, 3e-6), cofHen(n, 0.02), sed(n), dra(n, 1e-9);
  for (int i = 0; i < n; ++i) sed[static_cast<std::size_t>(i)] = 0.002 * (i + 1);
  c.CofVol = cofVol;
  c.CofHen = cofHen;
  c.PreVapRef = 1e-3;
  ch.sys.ConAir = 1e-6;
  c.CofDifSedTop = 4e-10;
  c.ConLiqSedTop = sed;
  ch.sys.ThetaSatTop = 0.6;
  ch.sys.ThiLayTop = 0.001;
  ch.sys.PerSedBouSur = 1.6;
  ch.sys.OptFloWat = OptFloWatVariable;
  ch.sys.OptLoa = OptLoaMACRO;
  ch.sys.WidFldDra = 40.0;
  c.FlmDraWgt = dra;

  const auto& iso = c.IsoSusSol;
  const double cntOm = ch.sys.CntOmSusSol, conSus = ch.sys.ConSus;
  const double facMph = c.CofSorMph * ch.sys.AmaMphWatLay * ch.sys.PerWet / (wid * dep);
  const auto conSys = [&](double cl) {
    return cl * (1.0 + conSus * iso.Cof(cntOm, cl) + facMph);
  };
  const double conDif = 2.0 * 0.6 * 4e-10 * 1.6 / 0.001;

  ch.Step(0.0, 0.01);
  const double m0 = ch.Mass();
  double booked = 0.0, entered = 0.0;
  const double dt = 120.0;
  for (int s = 0; s < 200; ++s) {
    if (s == 50) {
      // A drift event between two steps; the next step's booking takes it.
      for (int i = 1; i <= 3; ++i) ch.LoaDrf[static_cast<std::size_t>(i)] = 1e-3;
      ch.EventSolve();
      double drf = 0.0;
      for (int i = 1; i <= n; ++i) drf += ch.LoaDrf[static_cast<std::size_t>(i)] * len;
      booked += drf;
      entered += drf;
      ch.LoaDrf.assign(ch.LoaDrf.size(), 0.0);
    }
    double tra = 0.0, vol = 0.0, exc = 0.0, dra_ = 0.0;
    for (int i = 1; i <= n; ++i) {
      const double cl = ch.Con(i);
      tra -= dt * c.CofRatTraWat * conSys(cl) * wid * dep * len;
      vol += dt * -3e-6 * (cl - 1e-6 / 0.02) * len * wid;
      exc += conDif / 1.6 * (sed[static_cast<std::size_t>(i - 1)] - cl) * 1.6 * len * dt;
      dra_ += 1e-9 * 40.0 * len * dt;
    }
    const double cn = ch.Con(n);
    const double dwn = -dt * q / (wid * dep) * (cn + conSus * iso.Cof(cntOm, cn) * cn) * wid * dep;
    booked += tra + vol + exc + dra_ + dwn;
    entered += dra_ + std::max(exc, 0.0);
    ch.Step(dt);
  }
  const double err = ch.Mass() - (m0 + booked);
  // Freundlich: each step's storage holds the sorption of the last iterate,
  // which the accepted concentration may miss by the step's relative
  // tolerance times (1 - n).
  const double tol = GetParam().ExpFre == 1.0
                         ? 1e-12
                         : 200 * WaterLayerSolver::FacTolNormal * WaterLayerSolver::TolItr *
                               (1.0 - GetParam().ExpFre);
  EXPECT_LT(std::fabs(err) / (ch.Mass() + m0 + entered), tol) << "error " << err << " g";
  // Every process took part.
  EXPECT_GT(ch.Mass(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Sorption, WaterLayerBalance, ::testing::ValuesIn(kSorptionCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct SeepageCase {
  const char* Name;
  int NumSeg;
  double FlwWatSpg;  // m3.m-2.s-1 at the sediment surface and below the first layer
  bool China;
  double Expected;   // change of the amount in one step (g)
};

class Seepage : public ::testing::TestWithParam<SeepageCase> {};

// Seepage into the sediment leaves every segment with the water-layer
// concentration, seepage out of the sediment enters with the pore-water
// concentration of the first layer (nothing in the China edition), whatever
// the position of the segment: the amounts the exchange flux of the balance
// books for the same step.
TEST_P(Seepage, LeavesWithTheWaterAndEntersWithThePoreWater) {
  const auto& p = GetParam();
  Channel ch(p.NumSeg, 1, 10.0, 1.0, 0.5, 0.0);
  ch.sys.WidFldDra = 2.0;
  ch.sys.FlwWatSpgSur = ch.sys.FlwWatSpgLay1 = p.FlwWatSpg;
  ch.sys.China = p.China;
  std::vector<double> sed(static_cast<std::size_t>(p.NumSeg), 3.0);
  ch.cmp[0].ConLiqSedTop = sed;
  ch.Step(0.0, 1.0);
  const double m0 = ch.Mass();
  ch.Step(100.0);
  EXPECT_NEAR(ch.Mass() - m0, p.Expected, 1e-15);
}

// G = WidFldDra x FlwWatSpg = 2e-6 m2.s-1 over 10 m and 100 s per segment.
INSTANTIATE_TEST_SUITE_P(
    Cases, Seepage,
    ::testing::Values(SeepageCase{"DownwardSingle", 1, 1e-6, false, -2e-6 * 10 * 100 * 1.0},
                      SeepageCase{"DownwardThreeSegments", 3, 1e-6, false, -3 * 2e-6 * 10 * 100 * 1.0},
                      SeepageCase{"DownwardThreeSegmentsChina", 3, 1e-6, true, -3 * 2e-6 * 10 * 100 * 1.0},
                      SeepageCase{"UpwardSingle", 1, -1e-6, false, 2e-6 * 10 * 100 * 3.0},
                      SeepageCase{"UpwardThreeSegments", 3, -1e-6, false, 3 * 2e-6 * 10 * 100 * 3.0},
                      SeepageCase{"UpwardThreeSegmentsChina", 3, -1e-6, true, 0.0}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- failures

TEST(PositivityConditions, TooLargeStepViolatesCondition5) {
  const double vol = 100.0 * 0.3;
  Channel ch(1, 1, 100.0, 1.0, 0.3, vol / 3600.0);  // residence time one hour
  ch.Step(0.0, 1.0);
  ch.Step(3500.0);  // fine
  const auto e = ErrorOf([&] { ch.Step(4000.5); });
  EXPECT_EQ(e.ErrFlag, -2);
  EXPECT_EQ(e.RoutineName, "MatrixElements");
  EXPECT_EQ(e.Message1, "Positivity condition 5 (rdd >= 0) not fulfilled");
  EXPECT_EQ(e.Message2, "At segment:   1 rdd is -0.33E-01");
  EXPECT_EQ(e.Message3, "Time step of 4001s is too large");
}

TEST(PositivityConditions, DispersionBelowTheCentralAdvectionViolatesCondition4) {
  Channel ch(3, 1, 10.0, 1.0, 1.0, 0.01, 0.0);
  ch.Step(0.0, 1.0);
  const auto e = ErrorOf([&] { ch.Step(10.0); });
  EXPECT_EQ(e.ErrFlag, -2);
  EXPECT_EQ(e.Message1, "Positivity condition 4 (rbd >= 0) not fulfilled");
  EXPECT_EQ(e.Message2.substr(0, 24), "At segment:   1 rbd is -");
  EXPECT_EQ(e.Message3, "Decrease segment lengths of water body");
}

TEST(PositivityConditions, EventSolveNeverViolates) {
  Channel ch(3, 1, 10.0, 1.0, 1.0, 0.01, 0.0);  // a normal step would violate 4
  ch.Step(0.0, 0.0);
  ch.LoaDrf.assign(4, 1.0);
  EXPECT_NO_THROW(ch.EventSolve());
}

TEST(WaterLayerFailures, NegativeConcentrationEndsTheRun) {
  Channel ch(2, 1, 10.0, 1.0, 0.3, 0.0);
  std::vector<double> dep{-1e-3, 0.0};
  ch.cmp[0].FlmAtmDep = dep;
  ch.sys.FlgAppNL = true;
  ch.Step(0.0, 0.0);
  const auto e = ErrorOf([&] { ch.Step(600.0); });
  EXPECT_EQ(e.ErrFlag, -1);
  EXPECT_EQ(e.Message1, " Negative concentration of compound encountered in layer ");
  EXPECT_EQ(e.Message2, " This error should not occur - please report");
}

TEST(WaterLayerFailures, SolubilityWarningOncePerRun) {
  Channel ch(3, 2, 10.0, 1.0, 0.3, 0.0);
  std::vector<mu::ErrorRecord> warnings;
  ch.solver.SetWarningSink([&](const mu::ErrorRecord& r) { warnings.push_back(r); });
  for (auto& c : ch.cmp) {
    c.SlbWatRef = 1.0;
    c.TemRefSlb = 293.15;
    c.MolEntSlb = 27000.0;
  }
  ch.Tem.assign(4, 283.15);  // colder: less soluble
  ch.sys.TimWat = DayNumberOf(1980, 1, 1, 10);
  ch.Step(0.0, 0.0);
  ch.SetCon(2, 1, 0.9);  // above the solubility at 10 C
  ch.SetCon(3, 1, 2.0);
  ch.SetCon(1, 2, 5.0);
  ch.Step(600.0);
  ASSERT_EQ(warnings.size(), 1u);
  const double slb = 1.0 * std::exp(-(27000.0 / GasConstant) * (1.0 / 283.15 - 1.0 / 293.15));
  EXPECT_EQ(warnings[0].ErrFlag, 1);
  EXPECT_EQ(warnings[0].Message1,
            " Concentration in water layer of Parent exceeds solubility of  0.676E+00 mg.L-1");
  EXPECT_NEAR(slb, 0.676, 5e-4);
  EXPECT_EQ(warnings[0].Message2,
            " in segment   2 at 01-Jan-1980-10h00 and temperature of  10.0 C.");
  EXPECT_EQ(warnings[0].Message3,
            " This is first occurence; check concentrations in out file for other occurences.");
  ch.Step(600.0);
  EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace fate
