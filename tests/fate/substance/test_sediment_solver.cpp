// The sediment solver against physics (diffusion into a deep sediment, the
// uptake of a sorbing compound, steady states, conservation of mass) and
// against the rules of its rows, positivity conditions and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "fate/substance/sediment_solver.h"
#include "fate/substance/water_layer_solver.h"
#include "fate/watersystem/hydrology_state.h"
#include "lib/error.h"
#include "sediment_column_fixture.h"
#include "substance_test_support.h"
#include "tests/support/solver_views.h"

namespace {

using sedtest::Column;

constexpr double kDay = 86400.0;

// Pore-water concentration at depth z (m) by linear interpolation between the
// nodes of the column under segment 1.
double ConAtDepth(Column& col, double z) {
  for (int i = 1; i < col.dims.NumLay; ++i) {
    const double z1 = -col.Z[static_cast<std::size_t>(i)], z2 = -col.Z[static_cast<std::size_t>(i + 1)];
    if (z >= z1 && z <= z2) {
      const double w = (z - z1) / (z2 - z1);
      return (1.0 - w) * col.con.ConLiqSed(i, 1, 1) + w * col.con.ConLiqSed(i + 1, 1, 1);
    }
  }
  return NAN;
}

// --------------------------------------------------------------- physics

// Under a water layer of constant concentration a deep sediment takes up the
// compound by diffusion: c = cw x erfc(z / (2 sqrt(D t))).
TEST(SedimentSolver, DiffusionIntoDeepSedimentFollowsErfc) {
  Column col(300, 0.001);  // 30 cm of 1 mm layers
  col.om.assign(col.om.size(), 0.0);
  col.Step(0.0);
  const double cw = 1.0, D = 1.0e-9, dt = 300.0;
  const int steps = static_cast<int>(10 * kDay / dt);
  for (int k = 0; k < steps; ++k) {
    col.Water(1, 1, cw);
    col.Step(dt);
  }
  const double t = steps * dt;
  EXPECT_NEAR(ConAtDepth(col, 0.0294), 0.4795 * cw, 0.003);
  double maxErr = 0.0;
  for (int i = 1; i <= col.dims.NumLay; ++i) {
    const double z = -col.Z[static_cast<std::size_t>(i)];
    maxErr = std::max(maxErr, std::fabs(col.con.ConLiqSed(i, 1, 1) -
                                        cw * std::erfc(z / (2.0 * std::sqrt(D * t)))));
  }
  EXPECT_LT(maxErr, 0.005);
  EXPECT_LT(col.con.ConLiqSed(300, 1, 1), 1e-9);  // the front has not reached the bottom
}

// The cumulative uptake 2 x cw x sqrt(theta x D x Cap x t / pi), where the
// storage capacity Cap = theta + rho x CntOm x Kom holds the linear sorption
// (Cap = theta without sorption: 2 theta cw sqrt(D t / pi)).
class SedimentUptake : public ::testing::TestWithParam<double> {};

TEST_P(SedimentUptake, FollowsSquareRootOfTime) {
  const double kom = GetParam();  // m3.g-1
  Column col(200, 0.001);
  col.cmp.IsoSed = fate::FreundlichIsotherm::Make(kom, 1.0, 1.0);
  col.Step(0.0);
  const double cw = 2.0, D = 1.0e-9, dt = 300.0, theta = 0.6;
  const double cap = col.Cap(1, 0.0);
  double fluxSum = 0.0;
  for (int day = 1; day <= 10; ++day) {
    for (int k = 0; k < static_cast<int>(kDay / dt); ++k) {
      // What crosses the surface in the step, from the start-of-step values.
      fluxSum += theta * D * (cw - col.con.ConLiqSed(1, 1, 1)) / (0.5 * 0.001) * dt;
      col.Water(1, 1, cw);
      col.Step(dt);
    }
    if (day == 2 || day == 10) {
      const double t = day * kDay;
      const double expected = 2.0 * cw * std::sqrt(theta * D * cap * t / std::numbers::pi);
      EXPECT_NEAR(col.Mass(1), expected, 0.02 * expected) << "day " << day;
    }
  }
  // The uptake is exactly what crossed the surface.
  EXPECT_NEAR(col.Mass(1), fluxSum, 1e-12 * fluxSum);
}

INSTANTIATE_TEST_SUITE_P(LinearSorption, SedimentUptake, ::testing::Values(0.0, 1.0e-4),
                         [](const auto& info) {
                           return std::string(info.param == 0.0 ? "NoSorption" : "Kom100LPerKg");
                         });

// A column at the concentration of the water above it stays there: seepage,
// dispersion and diffusion move nothing in a uniform profile.
TEST(SedimentSolver, UniformProfileUnderEqualWaterIsSteady) {
  Column col(20, 0.005);
  col.Seepage(1.0e-7);
  col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-4, 1.0, 0.9);
  col.Step(0.0);
  for (int i = 1; i <= 20; ++i) col.con.ConLiqSed_.Set(i, 1, 1, 0.3);
  for (int k = 0; k < 50; ++k) {
    col.Water(1, 1, 0.3);
    col.Step(600.0);
  }
  for (int i = 1; i <= 20; ++i) EXPECT_NEAR(col.con.ConLiqSed(i, 1, 1), 0.3, 1e-12) << i;
  EXPECT_EQ(col.solver.Iterations(), 1);  // nothing changes: converged at once
}

// First-order transformation in a column without exchange: the explicit
// scheme gives c0 (1 - k dt)^n, within 0.1 % of c0 exp(-k t) here.
TEST(SedimentSolver, TransformationDecaysAtItsRate) {
  Column col(4, 0.01, 1, 1, 0.6, 1.0e6, 0.05, 0.0);
  col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-5, 1.0, 1.0);
  const double k = std::log(2.0) / (10.0 * kDay), dt = 600.0;
  col.cmp.CofRatTraSed = k;
  col.Step(0.0);
  for (int i = 1; i <= 4; ++i) col.con.ConLiqSed_.Set(i, 1, 1, 1.0);
  const int n = static_cast<int>(10.0 * kDay / dt);
  for (int s = 0; s < n; ++s) col.Step(dt);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_NEAR(col.con.ConLiqSed(i, 1, 1), std::pow(1.0 - k * dt, n), 1e-12);
    EXPECT_NEAR(col.con.ConLiqSed(i, 1, 1), 0.5, 0.5e-3);
  }
}

// --------------------------------------------------------------- water and sediment together

// The water layer of a segment as the water-layer solver sees it: no flow,
// unit cross-section, exchange with the first sediment layer.
struct Coupled {
  Column col;
  fate::WaterLayerCoefficients wcoef{col.dims};
  fate::WaterLayerSolver water{col.dims, col.con, wcoef};
  std::vector<double> len, delX, fwb, area, q0, zero, cofDis, tem;
  fate::WaterLayerSystem wsys;
  fate::WaterLayerCompound wcmp;

  Coupled(int numSeg, int numLay, double thi) : col(numLay, thi, numSeg, 1) {
    const auto n = static_cast<std::size_t>(numSeg) + 1;
    len.assign(n, 10.0);
    delX.assign(n, 10.0);
    fwb.assign(n, 0.5);
    area.assign(n, 0.3);
    q0.assign(n, 0.0);
    zero.assign(n, 0.0);
    cofDis.assign(n, 1.0e-3);
    tem.assign(n, 293.15);
    solverviews::Bind(wsys, numSeg,
                      {.LenSeg = len, .DelX = delX, .FacWgtBou = fwb, .AreaCrs = area,
                       .AreaCrsBou = area, .QBou = q0, .WidWatSur = len, .CofDisPhs = cofDis,
                       .TemWatSeg = tem, .LoaDrfSeg = zero});
    wsys.PerWet = 1.0;
    wsys.ConSus = 15.0;
    wsys.CntOmSusSol = 0.09;
    wsys.WidFldDra = 1.0;
    wsys.PerSedBouSur = col.Pb[0];
    wsys.ThetaSatTop = col.theta[1];
    wsys.ThiLayTop = col.T[1];
    wcmp.IsoSusSol = fate::FreundlichIsotherm::Make(1.0e-4, 1.0, 1.0);
    wcmp.CofDifSedTop = col.cofDif[0];
    wcmp.SlbWatRef = 1.0e9;
    col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-4, 1.0, 1.0);
  }

  void Step(double dt) {
    bool evt = false, evtCof = false;
    wsys.DelTimDrq = dt;
    auto source = [this](int) -> const fate::WaterLayerCompound& {
      sedTop.resize(static_cast<std::size_t>(col.dims.NumSeg));
      for (int s = 1; s <= col.dims.NumSeg; ++s)
        sedTop[static_cast<std::size_t>(s - 1)] = col.con.ConLiqSed(1, s, 1);
      wcmp.ConLiqSedTop = sedTop;
      return wcmp;
    };
    water.CalcConLiqWatLay(wsys, source, 0.0, evt, evtCof);
    col.Step(dt);
  }

  // Total mass per compound: water layer (dissolved and on suspended solids)
  // and the sediment columns (g).
  double Mass() {
    double m = 0.0;
    for (int s = 1; s <= col.dims.NumSeg; ++s) {
      const double cw = col.con.ConLiqWatLay(s, 1);
      const auto l = static_cast<std::size_t>(s);
      m += (1.0 + wsys.ConSus * wcmp.IsoSusSol.Cof(wsys.CntOmSusSol, cw)) * cw * area[l] * len[l];
      m += col.Mass(s) * len[l];
    }
    return m;
  }
  std::vector<double> sedTop;
};

// Water layer and sediment without outflow, seepage or transformation: the
// mass of the system stays what it was, while it moves into the sediment;
// with linear and with Freundlich sorption in the sediment.
TEST(SedimentSolver, ClosedWaterSedimentSystemConservesMass) {
  for (const double n : {1.0, 0.9}) {
    Coupled sys(3, 20, 0.002);
    sys.col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-4, 1.0, n);
    sys.Step(0.0);
    const double cw0[] = {1.0, 0.2, 0.0};
    for (int s = 1; s <= 3; ++s) sys.col.con.ConLiqWatLay_.Set(s, 1, cw0[s - 1]);
    sys.col.con.ConLiqSed_.Set(5, 3, 1, 0.4);  // some substance deep under the last segment
    const double m0 = sys.Mass();
    for (int k = 0; k < 24 * 30; ++k) sys.Step(3600.0);
    const double m1 = sys.Mass();
    EXPECT_NEAR(m1, m0, 1e-10 * m0) << "ExpFreSed " << n;
    double sed = 0.0;
    for (int s = 1; s <= 3; ++s) sed += sys.col.Mass(s) * sys.len[static_cast<std::size_t>(s)];
    EXPECT_GT(sed, 0.1 * m0) << "ExpFreSed " << n;  // the sediment did take up a good part
  }
}

// A single layer exchanges with the water layer both ways, so the closed
// system keeps its mass also with a profile of one layer.
TEST(SedimentSolver, SingleLayerExchangesBothWays) {
  Coupled sys(1, 1, 0.05);
  sys.col.cmp.IsoSed = fate::FreundlichIsotherm::Make(0.0, 1.0, 1.0);
  sys.Step(0.0);
  sys.col.con.ConLiqWatLay_.Set(1, 1, 1.0);
  const double m0 = sys.Mass();
  for (int k = 0; k < 24 * 200; ++k) sys.Step(3600.0);
  EXPECT_NEAR(sys.Mass(), m0, 1e-10 * m0);
  // Towards the equilibrium: the same pore-water concentration as the water.
  EXPECT_NEAR(sys.col.con.ConLiqSed(1, 1, 1), sys.col.con.ConLiqWatLay(1, 1),
              0.02 * sys.col.con.ConLiqWatLay(1, 1));
}

// --------------------------------------------------------------- initial state and iteration

TEST(SedimentSolver, InitialConversionFromTotalConcentration) {
  Column col(3, 0.01, 2, 2);
  col.cmp.IsoSed = fate::FreundlichIsotherm::Make(2.0e-5, 1.0, 1.0);
  col.con.ConSysSed_.Alloc();
  col.con.ConSysSed_.Set(1, 1, 1, 3.0);
  col.con.ConSysSed_.Set(2, 2, 1, 1.5);
  col.Step(0.0);
  const double cap = 0.6 + 1.0e6 * 0.05 * 2.0e-5;  // 1.6
  EXPECT_NEAR(col.con.ConLiqSed(1, 1, 1), 3.0 / cap, 1e-15);
  EXPECT_NEAR(col.con.ConLiqSed(2, 2, 1), 1.5 / cap, 1e-15);
  EXPECT_EQ(col.con.ConLiqSed(3, 1, 1), 0.0);
  EXPECT_EQ(col.con.ConLiqSed(1, 1, 2), 0.0);  // metabolites start at 0

  // Freundlich sorption: the pore-water concentration lies on the isotherm.
  Column fr(2, 0.01);
  fr.cmp.IsoSed = fate::FreundlichIsotherm::Make(2.0e-5, 1.0, 0.7);
  fr.con.ConSysSed_.Alloc();
  fr.con.ConSysSed_.Set(1, 1, 1, 0.05);
  fr.Step(0.0);
  const double c = fr.con.ConLiqSed(1, 1, 1);
  EXPECT_NEAR(fr.Cap(1, c) * c, 0.05, 1e-4 * 0.05);
}

TEST(SedimentSolver, IterationsFollowTheIsotherm) {
  for (const double n : {1.0, 0.8}) {
    Column col(10, 0.002);
    col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-4, 1.0, n);
    col.Step(0.0);
    col.Water(1, 1, 0.5);
    col.Step(600.0);
    if (n == 1.0) {
      EXPECT_EQ(col.solver.Iterations(), 2) << "linear sorption converges in two iterations";
    } else {
      EXPECT_GT(col.solver.Iterations(), 2);
      // The accepted concentration makes the storage consistent with the isotherm.
      const double c1 = col.con.ConLiqSed(1, 1, 1);
      EXPECT_NEAR(col.coef.LddSedSto.Get(1), col.Cap(1, c1), 1e-6 * col.Cap(1, c1));
    }
  }
}

// Under Freundlich sorption the accepted concentration of every layer is the
// root of its row: the mass the layer holds, Cap(c) x c, is what the step
// brings, R = rod c°(i-1) + rdd c°(i) + rbd c°(i+1) + rhs, to rounding. Steps
// that fill a clean column (the iteration starts at zero) and that drain a
// loaded one (it starts far above the root), for weak and strong
// nonlinearity.
TEST(SedimentSolver, FreundlichStepSolvesEveryRowToRounding) {
  for (const double n : {0.5, 0.9, 1.3}) {
    Column col(10, 0.002);
    col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-4, 1.0, n);
    col.Step(0.0);
    for (const double cw : {2.0, 0.0, 1.0e-6}) {
      col.Water(1, 1, cw);
      for (int k = 0; k < 3; ++k) {
        col.Step(600.0);
        for (int i = 1; i <= 10; ++i) {
          const auto old = [&](int l) { return l < 1 || l > 10 ? 0.0 : col.con.ConLiqSedOld(l, 1, 1); };
          const double r = col.coef.rodSed.Get(i) * old(i - 1) + col.coef.rddSed.Get(i) * old(i) +
                           col.coef.rbdSed.Get(i) * old(i + 1) + col.coef.rhsSed.Get(i);
          const double c = col.con.ConLiqSed(i, 1, 1);
          EXPECT_NEAR(col.Cap(i, c) * c, r, 1e-12 * std::fabs(r))
              << "ExpFreSed " << n << " water " << cw << " step " << k << " layer " << i;
        }
      }
    }
  }
}

// After a solve the solver's kept Freundlich factors give K at the accepted
// concentrations to rounding; at any other concentration, or for another
// isotherm, K is the isotherm's own. Two columns, weak and strong
// nonlinearity, steps that fill and that drain the columns.
TEST(SedimentSolver, KeptFactorsGiveTheSorptionAtTheAcceptedConcentration) {
  for (const double n : {0.7, 1.3}) {
    Column col(10, 0.002, 2);
    col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-4, 1.0, n);
    const auto other = fate::FreundlichIsotherm::Make(1.0e-4, 1.0, n + 0.05);
    col.Step(0.0);
    std::vector<double> cof(10), shifted(10);
    const std::span<const double> om(col.om.data() + 1, 10);
    for (const double cw : {2.0, 0.0}) {
      col.Water(1, 1, cw);
      col.Water(2, 1, 0.5 * cw);
      for (int k = 0; k < 3; ++k) {
        col.Step(600.0);
        for (int seg = 1; seg <= 2; ++seg) {
          const auto liq = col.con.ConLiqSed_.Layers(seg, 1);
          col.solver.CofFreSed(col.cmp.IsoSed, seg, 1, om, liq, cof);
          for (int i = 1; i <= 10; ++i) {
            const double c = liq[static_cast<std::size_t>(i - 1)];
            const double k0 = col.cmp.IsoSed.Cof(col.om[static_cast<std::size_t>(i)], c);
            EXPECT_NEAR(cof[static_cast<std::size_t>(i - 1)], k0, 1e-13 * k0)
                << "ExpFreSed " << n << " segment " << seg << " layer " << i;
          }
          for (int i = 0; i < 10; ++i) shifted[static_cast<std::size_t>(i)] = 1.5 * liq[static_cast<std::size_t>(i)] + 1e-9;
          col.solver.CofFreSed(col.cmp.IsoSed, seg, 1, om, shifted, cof);
          for (int i = 0; i < 10; ++i)
            EXPECT_EQ(cof[static_cast<std::size_t>(i)],
                      col.cmp.IsoSed.Cof(om[static_cast<std::size_t>(i)], shifted[static_cast<std::size_t>(i)]));
          col.solver.CofFreSed(other, seg, 1, om, liq, cof);
          for (int i = 0; i < 10; ++i)
            EXPECT_EQ(cof[static_cast<std::size_t>(i)],
                      other.Cof(om[static_cast<std::size_t>(i)], liq[static_cast<std::size_t>(i)]));
        }
      }
    }
  }
}

// --------------------------------------------------------------- rows

struct RowCase {
  const char* name;
  double flwWatSpg;  // seepage of the water body; upward when negative
  bool china;
};

class SedimentRows : public ::testing::TestWithParam<RowCase> {};

// The surface rows by the direction of the seepage: downward seepage brings
// the water's concentration in; upward seepage leaves with the layer's own
// concentration (outside the China edition) or carries nothing (China).
TEST_P(SedimentRows, SurfaceByDirectionOfSeepage) {
  const RowCase rc = GetParam();
  Column col(5, 0.01);
  const double q = rc.flwWatSpg;
  col.Seepage(q);
  col.sys.FlwWatSpg = q;
  col.sys.China = rc.china;
  col.cmp.ConWatSpg = 0.7;
  col.Step(0.0);
  col.Water(1, 1, 2.0);
  const double dt = 100.0;
  col.sys.DelTimDrqCalc = dt;
  col.solver.CoefficientsSed(col.sys, col.cmp, 1, 1);
  col.solver.SedMatrixElements(col.sys, 1, 1);
  auto& t = col.coef;
  const double spg = 1.0 * q * dt / (0.01 * 1.0);
  EXPECT_DOUBLE_EQ(t.RhsSedSpg.Get(1), spg);
  const double base = -t.RddSedAdvBot.Get(1) - t.RddSedDisBot.Get(1) - t.RddSedDisTop.Get(1) +
                      t.RddSedSto.Get(1) - t.RddSedTra.Get(1);
  if (q < 0.0) {
    EXPECT_DOUBLE_EQ(t.rhsSed.Get(1), 2.0 * t.RhsSedDif.Get(1));
    EXPECT_DOUBLE_EQ(t.rddSed.Get(1), rc.china ? base : base + t.RddSedAdvTop.Get(1));
    EXPECT_LT(t.RddSedAdvTop.Get(1), 0.0);  // a loss: the upward outflow
    // Seepage water with ConWatSpg enters the deepest layer.
    EXPECT_DOUBLE_EQ(t.rhsSed.Get(5), -0.7 * q * dt / 0.01);
  } else {
    EXPECT_DOUBLE_EQ(t.rhsSed.Get(1), 2.0 * (spg + t.RhsSedDif.Get(1)));
    EXPECT_DOUBLE_EQ(t.rddSed.Get(1), base);
    EXPECT_DOUBLE_EQ(t.rhsSed.Get(5), 0.0);
    EXPECT_DOUBLE_EQ(t.rddSed.Get(5), -t.RddSedAdvOut.Get(5) + t.RddSedAdvTop.Get(5) -
                                          t.RddSedDisTop.Get(5) + t.RddSedSto.Get(5) -
                                          t.RddSedTra.Get(5));
  }
  if (q == 0.0) {
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(t.RddSedAdvBot.Get(i), 0.0);
      EXPECT_EQ(t.RddSedAdvOut.Get(i), 0.0);
    }
    EXPECT_EQ(col.solver.CofDisSedBou(2), 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SedimentRows,
                         ::testing::Values(RowCase{"None", 0.0, false},
                                           RowCase{"Downward", 2.0e-7, false},
                                           RowCase{"Upward", -2.0e-7, false},
                                           RowCase{"UpwardChina", -2.0e-7, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Downward seepage through a column whose concentration increases downward
// switches the seepage transport (and dispersion) of those boundaries off;
// where it decreases the transport stays on.
TEST(SedimentSolver, SeepageSwitchOfInnerBoundaries) {
  Column col(4, 0.01);
  col.Seepage(1.0e-7);
  col.lenDis.assign(col.lenDis.size(), 0.005);
  col.Step(0.0);
  const double c[] = {0.1, 0.5, 0.2, 0.2};
  for (int i = 1; i <= 4; ++i) col.con.ConLiqSed_.Set(i, 1, 1, c[i - 1]);
  col.sys.DelTimDrqCalc = 60.0;
  col.solver.CoefficientsSed(col.sys, col.cmp, 1, 1);
  EXPECT_EQ(col.solver.FacSpgBouSed(1), 0.0);  // increases downward
  EXPECT_EQ(col.solver.CofDisSedBou(1), 0.0);
  EXPECT_EQ(col.coef.RddSedAdvBot.Get(1), 0.0);
  EXPECT_EQ(col.solver.FacSpgBouSed(2), 1.0);  // decreases downward
  EXPECT_GT(col.solver.CofDisSedBou(2), 0.0);
  EXPECT_EQ(col.solver.FacSpgBouSed(3), 1.0);  // uniform
  // The dispersion coefficient is the dispersion length times the pore-water velocity.
  EXPECT_DOUBLE_EQ(col.solver.CofDisSedBou(3), 0.005 * 1.0e-7 / 0.6);
}

// The switch belongs to the profile the step starts from. Here the step
// reverses the gradient across boundary 1: taken at every iterate the switch
// would flip, and near a uniform profile flip back, without end. It stays as
// decided at the start, and linear sorption converges in two iterations.
TEST(SedimentSolver, SeepageSwitchIsKeptWhileIterating) {
  for (const double n : {1.0, 0.9}) {
    Column col(4, 0.001);
    col.Seepage(1.0e-7);
    col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-5, 1.0, n);
    col.Step(0.0);
    const double c[] = {0.5, 0.5001, 0.2, 0.1};
    for (int i = 1; i <= 4; ++i) col.con.ConLiqSed_.Set(i, 1, 1, c[i - 1]);
    col.Water(1, 1, 1.0);
    col.Step(60.0);
    EXPECT_EQ(col.solver.FacSpgBouSed(1), 0.0) << n;
    EXPECT_GT(col.con.ConLiqSed(1, 1, 1), col.con.ConLiqSed(2, 1, 1)) << n;
    if (n == 1.0) {
      EXPECT_EQ(col.solver.Iterations(), 2);
    }
  }
}

// Seepage through the column: what enters with the water at the top and
// leaves with the deepest layer's concentration is accounted for exactly.
TEST(SedimentSolver, SeepageMassBalance) {
  Column col(10, 0.005);
  const double q = 2.0e-7;
  col.Seepage(q);
  col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-5, 1.0, 1.0);
  col.Step(0.0);
  const double dt = 600.0, cw = 1.0;
  double in = 0.0, out = 0.0;
  for (int k = 0; k < 2000; ++k) {
    const double c1 = col.con.ConLiqSed(1, 1, 1), cn = col.con.ConLiqSed(10, 1, 1);
    in += q * cw * dt + 0.6 * 1.0e-9 * (cw - c1) / (0.5 * 0.005) * dt;
    out += q * cn * dt;
    col.Water(1, 1, cw);
    col.Step(dt);
  }
  EXPECT_GT(out, 0.0);
  EXPECT_NEAR(col.Mass(1), in - out, 1e-10 * in);
}

// Erosion under a watercourse of varying flow (fluxes given by the caller,
// flmErs) into the top layers of thickness thi, from a field of width wid.
void Erosion(Column& col, int layers, double thi, double wid) {
  col.sys.OptFloWat = 2;
  col.sys.OptLoa = 4;
  col.sys.OptWaterSystemType = 2;
  col.sys.ThiLayErs = layers;
  col.sys.AreaSedErs = layers * thi * 1.0;
  col.sys.WidFldErs = wid;
}

// Eroded mass is spread evenly over the layers down to ThiLayErs.
TEST(SedimentSolver, ErosionEntersTheTopLayers) {
  Column col(6, 0.01, 2, 1);
  Erosion(col, 3, 0.01, 20.0);
  col.flmErs = {1.0e-6, 0.0};
  col.Bind();
  col.cofDif.assign(6, 0.0);
  col.Step(0.0);
  col.Step(300.0);
  EXPECT_NEAR(col.Mass(1), 1.0e-6 * 20.0 * 300.0, 1e-15);
  EXPECT_GT(col.con.ConLiqSed(3, 1, 1), 0.0);
  EXPECT_DOUBLE_EQ(col.con.ConLiqSed(3, 1, 1), col.con.ConLiqSed(1, 1, 1));
  EXPECT_EQ(col.con.ConLiqSed(4, 1, 1), 0.0);
  EXPECT_EQ(col.Mass(2), 0.0);
  // Constant flow has no erosion entry.
  Column cst(6, 0.01);
  cst.sys.OptFloWat = 1;
  cst.sys.OptLoa = 4;
  cst.sys.ThiLayErs = 3;
  cst.sys.AreaSedErs = 0.03;
  cst.flmErs = {1.0e-6};
  cst.Bind();
  cst.Step(0.0);
  cst.Step(300.0);
  EXPECT_EQ(cst.Mass(1), 0.0);
}

// Without seepage through the inner boundaries the columns of a compound are
// solved together, otherwise one after the other. Either way every column
// gets the concentrations it would get alone, bit for bit, with the same
// iterations: a seepage of 1e-300 m.s-1 (lost to rounding in every row)
// takes the one-by-one path. Three columns under different water layers,
// one with a formation rate, and a fourth that starts clean; linear and
// Freundlich sorption; the step, the sorption and the diffusion change on
// the way (the columns solved together take the rows formed anew), and so
// does a concentration between two steps (the kept factors follow it).
TEST(SedimentSolver, ColumnsSolvedTogetherAsOneByOne) {
  for (const double n : {1.0, 0.8, 1.2}) {
    std::vector<std::vector<double>> result;
    std::vector<long long> iterations;
    for (const double inner : {0.0, 1.0e-300}) {
      Column col(12, 0.002, 4);
      col.cmp.IsoSed = fate::FreundlichIsotherm::Make(2.0e-4, 1.0, n);
      col.cmp.CofRatTraSed = 1.0e-7;
      for (std::size_t b = 1; b + 1 < col.q.size(); ++b) col.q[b] = inner;
      col.ratFor.assign(48, 0.0);
      col.ratFor[12 + 3] = 1.0e-7;  // layer 4 under segment 2
      col.Bind();
      col.Step(0.0);
      col.solver.ClearTotalIterations();
      const double cw[] = {2.0, 0.5, 1.0e-3, 0.0};
      for (int k = 0; k < 12; ++k) {
        for (int s = 1; s <= 4; ++s) col.Water(s, 1, k < 6 ? cw[s - 1] : 0.1 * cw[s - 1]);
        if (k == 6) col.cmp.IsoSed = fate::FreundlichIsotherm::Make(3.0e-4, 1.0, n);
        if (k == 9)
          for (double& d : col.cofDif) d *= 1.5;
        if (k == 4) col.con.ConLiqSed_.Layers(2, 1)[2] *= 1.5;
        col.Step(k % 4 == 3 ? 300.0 : 600.0);
      }
      const auto v = col.con.ConLiqSed_.Values();
      result.emplace_back(v.begin(), v.end());
      iterations.push_back(col.solver.TotalIterations());
      EXPECT_GT(col.Mass(1), 0.0);
      EXPECT_EQ(col.Mass(4), 0.0);
    }
    ASSERT_EQ(result[0].size(), result[1].size());
    for (std::size_t p = 0; p < result[0].size(); ++p)
      EXPECT_EQ(result[0][p], result[1][p]) << "ExpFreSed " << n << " element " << p;
    EXPECT_EQ(iterations[0], iterations[1]) << "ExpFreSed " << n;
  }
}

// A compound of one column (a pond) takes a path of its own: its column gets
// the same concentrations and iterations, bit for bit, as the one-by-one
// path (a seepage of 1e-300 m.s-1) and as the same column among others
// solved together. Erosion and formation enter its top layers; the water
// layer jumps, so that the factors of the top layers need the isotherm's
// power in the later iterations, and then stands still for many short
// steps, so that chains of derived factors need it in the closing step.
TEST(SedimentSolver, OneColumnSolvedAsAmongOthers) {
  for (const double n : {1.0, 0.8, 1.2}) {
    std::vector<std::vector<double>> result;
    std::vector<long long> iterations;
    // (one column, fused; one column, one by one; the second of three columns)
    for (const auto& [numSeg, inner] : {std::pair{1, 0.0}, {1, 1.0e-300}, {3, 0.0}}) {
      const auto S = static_cast<std::size_t>(numSeg);
      Column col(8, 0.002, numSeg);
      col.cmp.IsoSed = fate::FreundlichIsotherm::Make(2.0e-4, 1.0, n);
      col.cmp.CofRatTraSed = 1.0e-7;
      for (std::size_t b = 1; b + 1 < col.q.size(); ++b) col.q[b] = inner;
      Erosion(col, 2, 0.002, 5.0);
      col.flmErs.assign(S, 0.0);
      col.ratFor.assign(8 * S, 0.0);
      const std::size_t own = numSeg == 1 ? 0 : 1;  // the column compared
      col.flmErs[own] = 1.0e-7;
      col.ratFor[8 * own + 1] = 1.0e-7;
      col.ratFor[8 * own + 5] = 2.0e-8;
      col.Bind();
      col.Step(0.0);
      const int seg = static_cast<int>(own) + 1;
      const double cw[] = {3.0, 0.0, 0.02, 1.5, 0.0, 0.4, 0.4, 2.0};
      col.solver.ClearTotalIterations();
      for (int k = 0; k < 8; ++k) {
        for (int s = 1; s <= numSeg; ++s) col.Water(s, 1, s == seg ? cw[k] : 0.5 * s);
        if (k == 5) col.con.ConLiqSed_.Layers(seg, 1)[1] *= 1.5;
        col.Step(k % 3 == 2 ? 300.0 : 900.0);
      }
      // Then short steps under a steady water layer: the factors follow by
      // the near series until a chain of them needs the power again.
      for (int k = 0; k < 100; ++k) col.Step(1.0);
      const auto v = col.con.ConLiqSed_.Layers(seg, 1);
      result.emplace_back(v.begin(), v.end());
      iterations.push_back(col.solver.TotalIterations());
      EXPECT_GT(col.Mass(seg), 0.0);
    }
    for (std::size_t r = 1; r < result.size(); ++r) {
      ASSERT_EQ(result[0].size(), result[r].size());
      for (std::size_t p = 0; p < result[0].size(); ++p)
        EXPECT_EQ(result[0][p], result[r][p]) << "ExpFreSed " << n << " run " << r << " layer " << p;
    }
    // (Both of one column.)
    EXPECT_EQ(iterations[0], iterations[1]) << "ExpFreSed " << n;
  }
}

// --------------------------------------------------------------- errors

TEST(SedimentSolver, StepTooLongForTopLayerFailsPositivity) {
  Column col(5, 0.001);
  col.Step(0.0);
  col.Water(1, 1, 1.0);
  const auto err = subtest::ErrorOf([&] { col.Step(3600.0); });
  EXPECT_EQ(err.ErrFlag, -2);
  EXPECT_EQ(err.RoutineName, "SedMatrixElements");
  EXPECT_EQ(err.Message1, "Positivity condition 5 (rdd >= 0)not fulfilled");
  EXPECT_EQ(err.Message2.substr(0, 22), "At layer:   1 rdd is -");
  EXPECT_EQ(err.Message3, "Take smaller time step TimStpSed for sediment layer");
}

// A negative concentration is reported for the first column that has one,
// whether the columns are solved together (no seepage) or one after the
// other (seepage through the inner boundaries), for either sorption; so it
// is for a compound of a single column (a pond), whose own path comes first.
TEST(SedimentSolver, NegativeConcentrationIsReportedForTheFirstColumn) {
  for (const int numSeg : {3, 1}) {
    for (const double inner : {0.0, 1.0e-9}) {
      for (const double n : {1.0, 0.9}) {
        Column col(3, 0.01, numSeg, 1);
        col.cmp.IsoSed = fate::FreundlichIsotherm::Make(1.0e-4, 1.0, n);
        for (std::size_t b = 1; b + 1 < col.q.size(); ++b) col.q[b] = inner;
        col.ratFor.assign(3 * static_cast<std::size_t>(numSeg), 0.0);
        const std::size_t first = numSeg == 3 ? 3 : 0;  // segment 2 of three, or the only one
        col.ratFor[first + 2] = -1.0e-6;                // its layer 3
        if (numSeg == 3) col.ratFor[6 + 0] = -1.0e-6;   // layer 1 under segment 3
        col.Bind();
        col.Step(0.0);
        const auto err = subtest::ErrorOf([&] { col.Step(600.0); });
        EXPECT_EQ(err.Message1, " Negative concentration of compound encountered in sediment layer   3")
            << numSeg << " " << inner << " " << n;
        EXPECT_EQ(err.Message2, numSeg == 3 ? " under water layer segment   2"
                                            : " under water layer segment   1")
            << numSeg << " " << inner << " " << n;
      }
    }
  }
}

TEST(SedimentSolver, NegativeConcentrationIsReported) {
  Column col(3, 0.01, 2, 1);
  col.ratFor.assign(6, 0.0);
  col.ratFor[3 + 1] = -1.0e-6;  // a negative formation rate in layer 2 under segment 2
  col.Bind();
  col.Step(0.0);
  const auto err = subtest::ErrorOf([&] { col.Step(600.0); });
  EXPECT_EQ(err.ErrFlag, -1);
  EXPECT_EQ(err.Message1, " Negative concentration of compound encountered in sediment layer   2");
  EXPECT_EQ(err.Message2, " under water layer segment   2");
  EXPECT_EQ(err.Message3, " This error should not occur - please report");
}

}  // namespace
