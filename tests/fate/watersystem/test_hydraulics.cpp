// Hydraulics of the representative channel and of the weir pond, checked
// against physics: Manning's uniform flow, the gradually varied flow equation,
// the steady state of a weir.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fate/watersystem/hydraulics.h"
#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/profile.h"
#include "tests/support/case_name.h"

namespace fate {
namespace {

using ::testing::HasSubstr;

// A FOCUS-like representative channel.
RepChaShape Channel() {
  RepChaShape c;
  c.WidBot = 1.0;
  c.SloSid = 0.001;  // nearly rectangular
  c.SloBot = 0.0001;
  c.CofRghRef = 20.0;
  c.CofVelHea = 1.2;
  c.Len = 1000.0;
  return c;
}

// Manning's discharge written out independently: Q = A R^(2/3) k y^(1/3) sqrt(S),
// for depths of 0.1 m and more.
double ManningQ(const RepChaShape& c, double y) {
  const double a = c.WidBot * y + c.SloSid * y * y;
  const double p = c.WidBot + 2.0 * y * std::sqrt(1.0 + c.SloSid * c.SloSid);
  return a * std::pow(a / p, 2.0 / 3.0) * c.CofRghRef * std::pow(y, 1.0 / 3.0) *
         std::sqrt(c.SloBot);
}

// Depth at which ManningQ equals q, by bisection.
double ManningDepth(const RepChaShape& c, double q) {
  double lo = 0.1, hi = 10.0;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (ManningQ(c, mid) < q ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

std::string MessageOf(const mu::ModelError& e) {
  const auto& r = e.Record();
  return r.Message1 + "|" + r.Message2 + "|" + r.Message3;
}

// The edition is named by its whole text: a name that only begins or ends
// like one, or differs in case, is none of them; the weir pond is the
// variable flow of an NL or KIV watercourse.
TEST(HydrologySetting, EditionsByTheirWholeName) {
  struct Case {
    const char* edition;
    bool focus, china, nl, kiv;
  };
  for (const Case& c : {Case{"FOCUS", true, false, false, false}, Case{"China", false, true, false, false},
                        Case{"NL", false, false, true, false}, Case{"KIV", false, false, false, true},
                        Case{"Chin", false, false, false, false}, Case{"ChinaX", false, false, false, false},
                        Case{"focus", false, false, false, false}, Case{"N", false, false, false, false},
                        Case{"", false, false, false, false}}) {
    HydrologySetting set;
    set.Edition = c.edition;
    set.OptFloWat = 2;
    set.OptWaterSystemType = 2;
    EXPECT_EQ(set.IsFOCUS(), c.focus) << c.edition;
    EXPECT_EQ(set.IsChina(), c.china) << c.edition;
    EXPECT_EQ(set.IsNL(), c.nl) << c.edition;
    EXPECT_EQ(set.IsKIV(), c.kiv) << c.edition;
    EXPECT_EQ(set.IsWeirPond(), c.nl || c.kiv) << c.edition;
  }
}

TEST(Trapezoid, ShapesOfARectangleAndASlopedChannel) {
  EXPECT_DOUBLE_EQ(AreaTrapezoid(2.0, 0.0, 0.5), 1.0);
  EXPECT_DOUBLE_EQ(WidSurTrapezoid(2.0, 0.0, 0.5), 2.0);
  EXPECT_DOUBLE_EQ(PerWetTrapezoid(2.0, 0.0, 0.5), 3.0);
  EXPECT_DOUBLE_EQ(AreaTrapezoid(1.0, 2.0, 0.5), 0.5 + 0.5);
  EXPECT_DOUBLE_EQ(WidSurTrapezoid(1.0, 2.0, 0.5), 3.0);
  EXPECT_DOUBLE_EQ(PerWetTrapezoid(1.0, 2.0, 0.5), 1.0 + std::sqrt(5.0));
}

TEST(Crest, HeadAndDischargeAreInverse) {
  const double h = HgtOverCrest(0.05, 0.5, "Test", "WidCrePnd");
  EXPECT_NEAR(QOverCrest(0.5, h), 0.05, 1e-12);
  EXPECT_EQ(QOverCrest(0.5, 0.0), 0.0);
  EXPECT_EQ(QOverCrest(0.5, -0.1), 0.0);
  EXPECT_EQ(HgtOverCrest(0.0, 0.5, "Test", "WidCrePnd"), 0.0);
}

// The bed slope of the representative channel is read from 1e-6 (a flat
// bed has no uniform flow) to 0.01, both ends included; beyond them the
// record is refused and named.
TEST(RepresentativeChannel, BedSlopeFromItsRecordWithinItsRange) {
  struct Case {
    const char* text;
    bool read;
  };
  for (const Case& c : {Case{"1e-6", true}, Case{"0.01", true}, Case{"9e-7", false},
                        Case{"0.0101", false}, Case{"0.1", false}}) {
    mu::KeywordFile input("channel.drq", std::string(c.text) + "  SloBotRepCha  (-)\n",
                          mu::Profile::FateModel());
    HydrologySetting setting;
    Hydraulics hydraulics(input, setting);
    if (c.read) {
      double slope = 0.0;
      EXPECT_NO_THROW(slope = hydraulics.SloBotRepCha()) << c.text;
      EXPECT_EQ(slope, *mu::ParseReal(c.text)) << c.text;
    } else {
      try {
        hydraulics.SloBotRepCha();
        ADD_FAILURE() << "no error for " << c.text;
      } catch (const mu::ModelError& e) {
        EXPECT_THAT(MessageOf(e), HasSubstr("SloBotRepCha")) << c.text;
      }
    }
  }
}

TEST(Crest, ZeroCrestWidthIsAnInputErrorNamingTheRecord) {
  try {
    HgtOverCrest(0.01, 0.0, "CalcFlwWat", "WidCrePnd");
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_THAT(MessageOf(e), HasSubstr("WidCrePnd"));
    EXPECT_EQ(e.Record().RoutineName, "CalcFlwWat");
  }
}

TEST(Roughness, PiecesJoinAtTheirLimits) {
  EXPECT_DOUBLE_EQ(CofRghDep(0.005, 20.0), 0.01);
  EXPECT_DOUBLE_EQ(CofRghDep(0.01, 20.0), 0.01);
  EXPECT_NEAR(CofRghDep(0.1, 20.0), 20.0 * std::cbrt(0.1), 1e-12);
  EXPECT_NEAR(CofRghDep(0.0999999999, 20.0), CofRghDep(0.1, 20.0), 1e-7);
  EXPECT_NEAR(CofRghDep(0.8, 20.0), 20.0 * std::cbrt(0.8), 1e-12);
}

struct UniformCase {
  double depTrue;   // depth whose Manning discharge is the target
  double depStart;  // depth at the weir, where the search starts
};

class UniformDepth : public ::testing::TestWithParam<UniformCase> {};

TEST_P(UniformDepth, AgreesWithManningWithinOneMillimetre) {
  const RepChaShape c = Channel();
  const double q = ManningQ(c, GetParam().depTrue);
  const double y = CalcDepWatUni(c, q, GetParam().depStart);
  EXPECT_NEAR(y, ManningDepth(c, q), 0.001);
}

INSTANTIATE_TEST_SUITE_P(Cases, UniformDepth,
                         ::testing::Values(UniformCase{0.25, 0.60},   // weir above: walk down
                                           UniformCase{0.55, 0.20},   // weir below: walk up
                                           UniformCase{0.40, 0.4005},  // start at the answer
                                           UniformCase{1.30, 0.35},   // long walk up
                                           UniformCase{0.123, 0.98}),
                         [](const auto& info) {
                           return std::string("depth_") + testsupport::NumberName(info.param.depTrue) +
                                  "_from_" + testsupport::NumberName(info.param.depStart);
                         });

TEST(UniformDepthLimits, FlatBedEndsWithTheIterationErrorInsteadOfSearchingForever) {
  RepChaShape c = Channel();
  c.SloBot = 0.0;  // a flat bed carries nothing at any depth
  try {
    CalcDepWatUni(c, 0.01, 0.3);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_THAT(MessageOf(e), HasSubstr("Maximum number of 500 iterations"));
  }
}

TEST(UniformDepthLimits, ZeroDischargeEndsWithTheNegativeDepthError) {
  try {
    CalcDepWatUni(Channel(), 0.0, 0.05);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_THAT(MessageOf(e), HasSubstr("Negative flow depth for representative channel"));
  }
}

TEST(Froude, SinglePrecisionThreshold) {
  EXPECT_NO_THROW(CheckFroude(0.89999, 10.0, "CalcFroRepCha"));
  EXPECT_NO_THROW(CheckFroude(FroMax, 10.0, "CalcFroRepCha"));
  try {
    CheckFroude(0.9, 12.5, "CalcFroRepCha");  // 0.9 lies above the single-precision 0.9
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1, "Froude number is larger than 0.9: flow is supercritical");
    EXPECT_EQ(e.Record().Message2, "At time    12.500  Froude number =  0.900");
  }
  // Q/A over the wave celerity of a rectangle: V / sqrt(g y).
  EXPECT_NEAR(FroudeNumber(1.0, 2.0, 4.0), 0.5 / std::sqrt(9.81 * 0.5), 1e-12);
  EXPECT_EQ(FroudeNumber(1.0, 0.0, 0.0), 0.0);
}

// Depth at distance L upstream of the weir from the gradually varied flow
// equation dy/dx = (Sf - S0) / (1 - alpha Q^2 B / (g A^3)), x growing upstream,
// integrated with small fourth-order Runge-Kutta steps.
double GraduallyVariedDepth(const RepChaShape& c, double q, double y0, double len) {
  auto slope = [&](double y) {
    const double a = AreaTrapezoid(c.WidBot, c.SloSid, y);
    const double b = WidSurTrapezoid(c.WidBot, c.SloSid, y);
    const double r = a / PerWetTrapezoid(c.WidBot, c.SloSid, y);
    const double v = q / a;
    const double k = CofRghDep(y, c.CofRghRef);
    const double sf = v * v / (k * k * std::pow(r, 4.0 / 3.0));
    return (sf - c.SloBot) / (1.0 - c.CofVelHea * q * q * b / (9.81 * a * a * a));
  };
  const int n = 20000;
  const double h = len / n;
  double y = y0;
  for (int i = 0; i < n; ++i) {
    const double k1 = slope(y);
    const double k2 = slope(y + 0.5 * h * k1);
    const double k3 = slope(y + 0.5 * h * k2);
    const double k4 = slope(y + h * k3);
    y += h / 6.0 * (k1 + 2 * k2 + 2 * k3 + k4);
  }
  return y;
}

TEST(Backwater, WeirPondedCurveFollowsTheGraduallyVariedFlowEquation) {
  RepChaShape c = Channel();
  c.Len = 800.0;
  const double q = 0.1;
  const double depUni = CalcDepWatUni(c, q, 0.6);
  const double depWei = depUni + 0.25;  // the weir raises the water (M1 curve)
  BackwaterProfile profile;
  const BackwaterDepths d = CalcBackwater(c, q, depWei, depUni, 100.0, profile);

  const double oracle = GraduallyVariedDepth(c, q, depWei, c.Len);
  EXPECT_NEAR(d.DepWatUpsRepCha, oracle, 0.003);
  EXPECT_GT(d.DepWatUpsRepCha, depUni);
  EXPECT_LT(d.DepWatUpsRepCha, depWei);
  ASSERT_TRUE(d.DepWatDwnWatCrs.has_value());
  EXPECT_NEAR(*d.DepWatDwnWatCrs, GraduallyVariedDepth(c, q, depWei, c.Len - 100.0), 0.003);
  // The curve ends at the upstream end of the channel, depths falling upstream.
  EXPECT_DOUBLE_EQ(profile.Points.back().Dst, c.Len);
  for (std::size_t j = 1; j < profile.Points.size(); ++j) {
    EXPECT_GT(profile.Points[j].Dst, profile.Points[j - 1].Dst);
    EXPECT_LE(profile.Points[j].Dep, profile.Points[j - 1].Dep);
  }
}

TEST(Backwater, ShortCurveIsExtendedWithTheUniformDepth) {
  RepChaShape c = Channel();
  c.SloBot = 0.002;  // steep enough for the curve to reach uniform depth quickly
  c.Len = 500.0;
  const double q = 0.05;
  const double depUni = CalcDepWatUni(c, q, 0.5);
  BackwaterProfile profile;
  const BackwaterDepths d = CalcBackwater(c, q, depUni + 0.05, depUni, 100.0, profile);
  EXPECT_DOUBLE_EQ(d.DepWatUpsRepCha, depUni);
  ASSERT_TRUE(d.DepWatDwnWatCrs.has_value());
  EXPECT_DOUBLE_EQ(*d.DepWatDwnWatCrs, depUni);
  EXPECT_DOUBLE_EQ(profile.Points.back().Dst, 500.0);
  EXPECT_NEAR(GraduallyVariedDepth(c, q, depUni + 0.05, c.Len), depUni, 0.002);
}

TEST(Backwater, WeirAtTheUniformDepthGivesOnePointAndTheExtension) {
  RepChaShape c = Channel();
  c.Len = 100.0;
  BackwaterProfile profile;
  const BackwaterDepths d = CalcBackwater(c, 0.1, 0.5004, 0.5, 100.0, profile);
  EXPECT_DOUBLE_EQ(d.DepWatUpsRepCha, 0.5);
  EXPECT_FALSE(d.DepWatDwnWatCrs.has_value());  // channel as long as the watercourse
  // One point at the weir, then 0, 20, ..., 100 m at the uniform depth.
  ASSERT_EQ(profile.Points.size(), 1u + 6u);
  EXPECT_DOUBLE_EQ(profile.Points[0].Dep, 0.5004);
  EXPECT_DOUBLE_EQ(profile.Points[1].Dst, 0.0);
  EXPECT_DOUBLE_EQ(profile.Points[6].Dst, 100.0);
}

TEST(Backwater, ConstantDepthCheckUsesTwoPercentOfTheWatercourse) {
  EXPECT_NO_THROW(CheckConstantDepth(0.519, 0.50, 1.0));  // below 2 % of 1 m
  try {
    CheckConstantDepth(0.521, 0.50, 1.0);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1, "Assumption of constant water depth is violated");
  }
}

TEST(TimeStep, HydrologyTimeStepByInputAndEdition) {
  int reads = 0;
  auto record = [&] { ++reads; return 600.0; };
  // Daily input: the day, whatever the record says; the record is still
  // read in the editions that have it.
  EXPECT_EQ(HydrologyTimeStep(true, "FOCUS", record), 86400.0);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(HydrologyTimeStep(true, "China", record), 86400.0);
  EXPECT_EQ(HydrologyTimeStep(false, "China", record), 3600.0);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(HydrologyTimeStep(false, "FOCUS", record), 600.0);
  EXPECT_EQ(HydrologyTimeStep(false, "NL", record), 600.0);
  EXPECT_EQ(HydrologyTimeStep(false, "KIV", record), 600.0);
  EXPECT_EQ(reads, 4);
}

struct SubStepCase {
  double delTim;     // loop step (d)
  double timStpHyd;  // hydrology step (s)
  int expected;
};

class SubSteps : public ::testing::TestWithParam<SubStepCase> {};

TEST_P(SubSteps, CoverTheWholeLoopStep) {
  const auto& p = GetParam();
  const int n = NumStpHyd(p.delTim, p.timStpHyd);
  EXPECT_EQ(n, p.expected);
  EXPECT_GE(n * p.timStpHyd + 1e-6, p.delTim * 86400.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SubSteps,
                         ::testing::Values(SubStepCase{1.0 / 24.0, 3600.0, 1},
                                           SubStepCase{1.0 / 24.0, 600.0, 6},
                                           SubStepCase{1.0 / 24.0, 240.0, 15},
                                           SubStepCase{1.0 / 24.0, 60.0, 60},
                                           SubStepCase{1.0 / 24.0, 0.001, 3600000},
                                           SubStepCase{1.0, 86400.0, 1},
                                           SubStepCase{1.0 / 24.0, 700.0, 6}),
                         [](const auto& info) {
                           return testsupport::NumberName(info.param.delTim * 24.0) + "h_by_" +
                                  testsupport::NumberName(info.param.timStpHyd) + "s";
                         });

// A weir pond 200 m long (watercourse 100 m, weir 100 m further).
WeirPond Pond() {
  WeirPond p;
  p.WidWatSys = 1.0;
  p.SloSidWatSys = 1.0;
  p.DstWei = 200.0;
  p.SloBot = 0.0005;
  p.WidCre = 0.5;
  p.HgtCre = 0.4;
  return p;
}

TEST(WeirPondDepth, FirstStepAtTheCrestHasNoOutflow) {
  const WeirPond p = Pond();
  EXPECT_EQ(QCreWeiPond(p, p.HgtCre), 0.0);
  const double qUps = 0.01;
  const double h = StepDepWatCre(p, p.HgtCre, 0.0, qUps, 60.0);
  const double b = p.WidWatSys + 2 * p.SloSidWatSys * p.HgtCre - p.SloSidWatSys * p.SloBot * p.DstWei;
  EXPECT_NEAR(h - p.HgtCre, 60.0 * qUps / (p.DstWei * b), 1e-15);
}

TEST(WeirPondDepth, SteadyStatePassesTheInflowOverTheCrest) {
  const WeirPond p = Pond();
  const double qUps = 0.02, qLat = 5e-5;  // 0.02 + 200 * 5e-5 = 0.03 m3/s
  double h = p.HgtCre;
  for (int k = 0; k < 20000; ++k) h = StepDepWatCre(p, h, qLat, qUps, 60.0);
  EXPECT_NEAR(QCreWeiPond(p, h), qUps + p.DstWei * qLat, 1e-9);
  // At steady state the water balance of the loop gives the same discharge.
  EXPECT_NEAR(CalcQWeiWatCrs(p, h, h, qUps, qLat, 3600.0), QCreWeiPond(p, h), 1e-9);
}

TEST(WeirPondDepth, TooLongAStepIsReportedAsUnstable) {
  const WeirPond p = Pond();
  try {
    StepDepWatCre(p, p.HgtCre + 0.3, 0.0, 0.0, 86400.0);
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1, " Calculated water depth lower then height of weir");
  }
}

TEST(WeirPondDepth, StorageTermUsesTheLengthOfTheLoopStep) {
  const WeirPond p = Pond();
  const double hOld = 0.5, hNew = 0.51;
  const double dA = AreaTrapezoid(1.0, 1.0, hNew - 0.05) - AreaTrapezoid(1.0, 1.0, hOld - 0.05);
  // Daily input: the rise of the pond over one day is spread over 86400 s.
  EXPECT_NEAR(CalcQWeiWatCrs(p, hOld, hNew, 0.02, 0.0, 86400.0), 0.02 - 200.0 * dA / 86400.0,
              1e-15);
  EXPECT_NEAR(CalcQWeiWatCrs(p, hOld, hNew, 0.02, 0.0, 3600.0), 0.02 - 200.0 * dA / 3600.0, 1e-15);
}

TEST(WeirPondProfile, DepthFollowsTheBedAndDischargeIsInterpolated) {
  const WeirPond p = Pond();
  const std::vector<double> x = {0.0, 25.0, 75.0};
  const std::vector<double> xBou = {0.0, 50.0, 100.0};
  std::vector<double> dep(3, 0.0), q(3, 0.0);
  CalcDepWatSlo(p, 0.6, x, dep);
  EXPECT_DOUBLE_EQ(dep[1], 0.6 - 0.0005 * 175.0);
  EXPECT_DOUBLE_EQ(dep[2], 0.6 - 0.0005 * 125.0);
  CalcQBouWei(0.02, 0.04, 200.0, xBou, q);
  EXPECT_DOUBLE_EQ(q[0], 0.02);
  EXPECT_DOUBLE_EQ(q[1], 0.025);
  EXPECT_DOUBLE_EQ(q[2], 0.03);
}

}  // namespace
}  // namespace fate
