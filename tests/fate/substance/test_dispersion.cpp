/*
 * Checks the dispersion routines: a dispersion input in m2.d-1 becomes m2.s-1 with a floor of 50
 * m2.d-1, and an edition name picks the Fischer coefficient. CalcCofDisPhsFischer then fills one
 * coefficient per inner boundary of a channel, falling back to CofDisPhsMin wherever the formula
 * gives no positive value.
 */
#include "fate/substance/dispersion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace fate {
namespace {

TEST(DispersionInput, LowerLimitOfFiftySquareMetresPerDay) {
  const struct {
    double inp, expected;
  } cases[] = {{10.0, 50.0 / 86400.0}, {50.0, 50.0 / 86400.0}, {100.0, 100.0 / 86400.0},
               {0.0, 50.0 / 86400.0}, {1e6, 1e6 / 86400.0}};
  // Inputs of 0 and 10 are raised to the floor, 50/86400 m2.s-1; inputs of 100 and 1e6 are only
  // divided by the 86400 seconds of a day.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(CofDisPhsOfInput(c.inp), c.expected) << c.inp;
}

TEST(DispersionFischer, CoefficientByEdition) {
  const struct {
    const char* edition;
    double expected;
  } cases[] = {{"FOCUS", 0.273}, {"FOCUS_SW", 0.273}, {"NL", 0.028}, {"KIV", 0.028},
               {"China", 0.273}, {"NLX", 0.0},       {"", 0.0},     {"focus", 0.0}};
  // Names match exactly: lower-case "focus", "NLX" and the empty name give 0, the value the
  // unknown-edition case below runs with.
  for (const auto& c : cases) EXPECT_EQ(CofDisFisOfEdition(c.edition), c.expected) << c.edition;
}

// Three segments of a uniform channel: Q 0.1 m3.s-1, A 0.5 m2, W 1 m, h 0.5 m.
struct Channel {
  // Slot 0 of the segment vectors a, w and h is not a segment, while q and aBou hold one value per
  // boundary from 0. The outputs start at -7 so that every slot the routine leaves alone shows.
  std::vector<double> q{0.1, 0.1, 0.1, 0.1};
  std::vector<double> a{0.0, 0.5, 0.5, 0.5};
  std::vector<double> aBou{0.5, 0.5, 0.5, 0.5};
  std::vector<double> w{0.0, 1.0, 1.0, 1.0};
  std::vector<double> h{0.0, 0.5, 0.5, 0.5};
  std::vector<double> velShr = std::vector<double>(4, -7.0);
  std::vector<double> cof = std::vector<double>(4, -7.0);
  void Run(double c = 0.273) { CalcCofDisPhsFischer(c, q, a, aBou, w, h, velShr, cof); }
};

TEST(DispersionFischer, HandCalculation) {
  Channel ch;
  ch.Run();
  // u* = 0.1 x 0.1/0.5 = 0.02; u = 0.2; K = 0.273 x 0.04 x 1 / (0.5 x 0.02) = 1.092
  EXPECT_DOUBLE_EQ(ch.velShr[1], 0.02);
  EXPECT_DOUBLE_EQ(ch.cof[1], 1.092);
  EXPECT_DOUBLE_EQ(ch.cof[2], 1.092);
  EXPECT_EQ(ch.cof[3], -7.0) << "downstream end is not set";
  EXPECT_EQ(ch.cof[0], -7.0);
  EXPECT_EQ(ch.velShr[0], -7.0);
}

TEST(DispersionFischer, TenTimesSmallerCoefficientOfNlGivesTenTimesSmallerDispersion) {
  Channel focus, nl;
  focus.Run(0.273);
  nl.Run(0.028);
  EXPECT_NEAR(nl.cof[1] / focus.cof[1], 0.028 / 0.273, 1e-12);
}

TEST(DispersionFischer, LowerLimitWhereTheFormulaFails) {
  Channel ch;
  ch.q[1] = 0.0;    // no flow
  ch.q[2] = -0.1;   // flow upstream: negative K
  ch.Run();
  EXPECT_EQ(ch.cof[1], CofDisPhsMin);
  EXPECT_EQ(ch.cof[2], CofDisPhsMin);
  Channel dry;
  dry.a[1] = 0.0;
  dry.h[2] = 0.0;
  dry.Run();
  EXPECT_EQ(dry.cof[1], CofDisPhsMin);
  EXPECT_EQ(dry.cof[2], CofDisPhsMin);
  EXPECT_EQ(dry.velShr[1], 0.0);
  Channel unknownEdition;
  unknownEdition.Run(0.0);
  EXPECT_EQ(unknownEdition.cof[1], CofDisPhsMin);
}

// One segment has no inner boundary, so k[1] keeps its starting 0, while the segment's shear
// velocity, 0.02 as in the hand calculation, is still set.
TEST(DispersionFischer, SingleSegmentSetsNoBoundary) {
  std::vector<double> q{0.1, 0.1}, a{0, 0.5}, ab{0.5, 0.5}, w{0, 1}, h{0, 0.5}, v(2, 0.0), k(2, 0.0);
  CalcCofDisPhsFischer(0.273, q, a, ab, w, h, v, k);
  EXPECT_EQ(k[1], 0.0);
  EXPECT_DOUBLE_EQ(v[1], 0.02);
}

}  // namespace
}  // namespace fate
