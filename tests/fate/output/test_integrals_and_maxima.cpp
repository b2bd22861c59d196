// The time integrals behind the interval means, the sediment target-layer
// averages, and the yearly maxima of the water-layer concentration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fate/core/calendar.h"
#include "fate/output/concentration_integrals.h"
#include "fate/output/yearly_maxima.h"

namespace {

using fate::CompoundVal;
using fate::ConcentrationIntegrals;
using fate::Dimensions;
using fate::IntegralSources;
using fate::LaySegCompoundVal;
using fate::SegCompoundVal;
using fate::TargetLayer;

// Two segments, three sediment layers, one compound, constant in time.
struct Column {
  Dimensions dims{2, 3, 1};
  SegCompoundVal conLiq{dims}, conSys{dims}, cntMph{dims}, cntSus{dims};
  LaySegCompoundVal sedSys{dims}, sedLiq{dims}, sedSor{dims};
  CompoundVal nlAvg{dims};
  // Layers 1..3: thickness, porosity, dry bulk density (g.m-3).
  std::vector<double> thi{0, 0.01, 0.01, 0.02}, theta{0, 0.6, 0.5, 0.4}, rho{0, 0.8e6, 1.0e6, 1.2e6};
  ConcentrationIntegrals g{dims};

  Column() {
    for (int s = 1; s <= 2; ++s) {
      conLiq.Set(s, 1, 2.0);
      conSys.Set(s, 1, 2.5);
      cntMph.Set(s, 1, 0.002);
      cntSus.Set(s, 1, 1e-6);
      for (int l = 1; l <= 3; ++l) {
        sedLiq.Set(l, s, 1, 1.0 * l);
        sedSor.Set(l, s, 1, 1e-6 * l);
        sedSys.Set(l, s, 1, theta[l] * 1.0 * l + rho[l] * 1e-6 * l);
      }
    }
  }
  IntegralSources Sources() const {
    IntegralSources src;
    src.ConSysWatLay = &conSys;
    src.ConLiqWatLay = &conLiq;
    src.CntSorMph = &cntMph;
    src.CntSorSusSol = &cntSus;
    src.ConLiqWatNLAvg = &nlAvg;
    src.ConSysSed = &sedSys;
    src.ConLiqSed = &sedLiq;
    src.CntSorSed = &sedSor;
    return src;
  }
  TargetLayer Target(int nTgt, double thiTgt) const { return {nTgt, thiTgt, thi, theta, rho}; }
};

TEST(ConcentrationIntegrals, OneHourOfConstantValuesGivesTheirMean) {
  Column c;
  const double timStart = 29219.0;
  c.g.UpdateConcIntegrals(c.Sources(), timStart, 0.0);  // creates them at TimStart
  EXPECT_DOUBLE_EQ(c.g.IntConLiqWatLay_.TimVal, timStart);
  EXPECT_EQ(c.g.IntConLiqWatLay_.Get(1, 1), 0.0);
  for (int i = 0; i < 6; ++i) c.g.UpdateConcIntegrals(c.Sources(), timStart, 600.0 / 86400.0);
  const double hour = 1.0 / 24.0;
  EXPECT_NEAR(c.g.IntConLiqWatLay_.Get(2, 1), 2.0 * hour, 1e-15);
  EXPECT_NEAR(c.g.IntConLiqWatLay_.TimVal - timStart, hour, 1e-9);
  EXPECT_NEAR(c.g.IntCntSorMph_.Get(1, 1), 0.002 * hour, 1e-17);
  EXPECT_NEAR(c.g.IntConSysSed_.Get(3, 2, 1), c.sedSys.Get(3, 2, 1) * hour, 1e-9);
  EXPECT_NEAR(c.g.IntConSysSed_.TimVal - timStart, hour, 1e-9);
  // Not printed and outside the NL edition: the integral still advances.
  EXPECT_EQ(c.g.IntConLiqWatNLAvg_.Get(1), 0.0);
  EXPECT_NEAR(c.g.IntConLiqWatNLAvg_.TimVal - timStart, hour, 1e-9);
}

TEST(ConcentrationIntegrals, TargetLayerAveragesAndTheirIntegralLag) {
  Column c;
  // The first layer alone: its own values.
  c.g.UpdateCntSedTgt(c.Target(1, 0.01), c.sedSys);
  EXPECT_DOUBLE_EQ(c.g.CntSedTgt(1, 1), c.sedSys.Get(1, 1, 1) / 0.8e6);

  // Two layers (0.02 m): thickness-, pore-volume- and dry-mass-weighted means.
  Column d;
  const TargetLayer two = d.Target(2, 0.02);
  d.g.UpdateCntSedTgt(two, d.sedSys);
  d.g.UpdateConLiqSedTgt(two, d.sedLiq);
  d.g.UpdateCntSorSedTgt(two, d.sedSor);
  const double cnt1 = d.sedSys.Get(1, 1, 1) / 0.8e6, cnt2 = d.sedSys.Get(2, 1, 1) / 1.0e6;
  EXPECT_DOUBLE_EQ(d.g.CntSedTgt(1, 1), 0.5 * cnt1 + 0.5 * cnt2);
  EXPECT_DOUBLE_EQ(d.g.ConLiqSedTgt(2, 1), (0.006 * 1.0 + 0.005 * 2.0) / 0.011);
  EXPECT_DOUBLE_EQ(d.g.CntSorSedTgt(2, 1), (0.8e4 * 1e-6 + 1.0e4 * 2e-6) / 1.8e4);

  // The integrals of the averages take the values of the previous step: a
  // change after the first step shows only in the second.
  d.g.UpdateConcIntegrals(d.Sources(), 29219.0, 0.0);
  const double start = d.g.CntSedTgt(1, 1);
  d.sedSys.Set(1, 1, 1, 2.0 * d.sedSys.Get(1, 1, 1));
  d.g.UpdateConcIntegrals(d.Sources(), 29219.0, 0.5);
  d.g.UpdateCntSedTgt(two, d.sedSys);
  EXPECT_DOUBLE_EQ(d.g.IntCntSedTgt(1, 1), 0.5 * start);
  d.g.UpdateConcIntegrals(d.Sources(), 29219.0, 0.5);
  EXPECT_DOUBLE_EQ(d.g.IntCntSedTgt(1, 1), 0.5 * start + 0.5 * d.g.CntSedTgt(1, 1));
}

// The content's weights are kept between calls: they follow when the
// densities are read (the run reads them once the sediment holds substance)
// and when the target layer changes.
TEST(ConcentrationIntegrals, TargetLayerWeightsFollowTheLayersTheyAreGiven) {
  Column c;
  TargetLayer tgt = c.Target(2, 0.02);
  tgt.Rho = {};  // not read yet: no weights
  c.g.UpdateCntSedTgt(tgt, c.sedSys);
  EXPECT_EQ(c.g.CntSedTgt(1, 1), 0.0);
  tgt.Rho = c.rho;
  c.g.UpdateCntSedTgt(tgt, c.sedSys);
  const double cnt1 = c.sedSys.Get(1, 1, 1) / 0.8e6, cnt2 = c.sedSys.Get(2, 1, 1) / 1.0e6;
  EXPECT_DOUBLE_EQ(c.g.CntSedTgt(1, 1), 0.5 * cnt1 + 0.5 * cnt2);
  // The same layers in other storage, and a thinner target layer.
  const std::vector<double> rho = c.rho;
  tgt.Rho = rho;
  c.g.UpdateCntSedTgt(tgt, c.sedSys);
  EXPECT_DOUBLE_EQ(c.g.CntSedTgt(1, 1), 0.5 * cnt1 + 0.5 * cnt2);
  c.g.UpdateCntSedTgt(c.Target(1, 0.01), c.sedSys);
  EXPECT_DOUBLE_EQ(c.g.CntSedTgt(1, 1), cnt1);
}

// ---------------------------------------------------------------------------
// Yearly maxima.

struct Maxima {
  Dimensions dims{1, 1, 2};
  fate::YearlyMaxima m{dims};
  CompoundVal nlAvg{dims};
  fate::MaximaInputs in;
  std::string edition;
  Maxima(std::string ed, double staTimPrdTgt = 0.0) : edition(std::move(ed)) {
    nlAvg.Alloc();
    in.Edition = edition;
    in.TimStart = 29219.0;  // 01-Jan-1980
    in.ConLiqWatNLAvg = &nlAvg;
    in.RdDateRecord = [staTimPrdTgt](const char* record) {
      return std::string(record) == "StaTimPrdTgt" ? staTimPrdTgt : 300.0;
    };
  }
  void At(double timWat, double con11, double nl1, double nl2 = 0.0) {
    in.TimWat = timWat;
    in.ConLiqWatLay11 = con11;
    in.ConSysWatLay11 = 2.0 * con11;
    nlAvg.Set(1, nl1);
    nlAvg.Set(2, nl2);
    m.UpdateMaxConcTgt(in);
  }
};

TEST(YearlyMaxima, ChinaTracksCompoundOneInSegmentOne) {
  Maxima t("China");
  t.At(29220.0, 1.0, 5.0, 5.0);
  t.At(29221.0, 3.0, 5.0, 5.0);
  t.At(29222.0, 3.0 + 1e-10, 5.0, 5.0);  // equal within the tolerance: the first time stays
  t.At(29223.0, 2.0, 5.0, 5.0);
  EXPECT_EQ(t.m.NumYearsWarmUp, 0);
  EXPECT_DOUBLE_EQ(t.m.ConLiqWatMax.Get(1), 3.0);
  EXPECT_DOUBLE_EQ(t.m.ConSysWatAtMax.Get(1), 6.0);
  EXPECT_DOUBLE_EQ(t.m.TimConLiqWatMax.Get(1), 29221.0);
  EXPECT_EQ(t.m.ConLiqWatMax.Get(2), 0.0);
  EXPECT_EQ(t.m.ConLiqWatNLAvgMax.Get(1), 0.0);
}

TEST(YearlyMaxima, FocusKeepsNothing) {
  Maxima t("FOCUS");
  EXPECT_FALSE(t.m.KeepsNothing());  // not known before the first call
  t.At(29220.0, 1.0, 5.0, 5.0);
  EXPECT_TRUE(t.m.KeepsNothing());
  Maxima china("China");
  china.At(29220.0, 1.0, 5.0, 5.0);
  EXPECT_FALSE(china.m.KeepsNothing());
  EXPECT_EQ(t.m.ConLiqWatMax.Get(1), 0.0);
  EXPECT_EQ(t.m.ConLiqWatNLAvgMax.Get(1), 0.0);
  EXPECT_EQ(t.m.ConLiqWatNLAvgMax.Get(2), 0.0);
}

TEST(YearlyMaxima, NLWaitsFiveYearsAndOpensTheWindowAfterItsStartDay) {
  // Window from day 91 (1 April in a non-leap year).
  Maxima t("NL", 91.0);
  EXPECT_EQ(t.m.NumYearsWarmUp, 0);  // not known before the first call
  // Fifth calendar year of the run (1984, index 4): no maximum yet.
  const double jul1984 = fate::DateToDay(1984, 7, 1) - 1.0;
  t.At(jul1984, 0.0, 9.0, 1.0);
  EXPECT_EQ(t.m.NumYearsWarmUp, 5);
  EXPECT_EQ(t.m.ConLiqWatNLAvgMax.Get(1), 0.0);
  // 1985 (index 5, not a leap year): a step ending during 31 March is out,
  // one ending during 2 April is in.
  const double mar31 = fate::DateToDay(1985, 3, 31) - 1.0 + 0.5;
  const double apr2 = fate::DateToDay(1985, 4, 2) - 1.0 + 0.5;
  t.At(mar31, 0.0, 7.0, 1.0);
  EXPECT_EQ(t.m.ConLiqWatNLAvgMax.Get(1), 0.0);
  t.At(apr2, 0.0, 4.0, 1.0);
  EXPECT_DOUBLE_EQ(t.m.ConLiqWatNLAvgMax.Get(1), 4.0);
  EXPECT_DOUBLE_EQ(t.m.TimConLiqWatNLAvgMax.Get(1), apr2);
  EXPECT_DOUBLE_EQ(t.m.ConLiqWatNLAvgMax.Get(2), 1.0);
  // 1988 is a leap year: 1 April (day 92) is still out, 2 April (93) is in.
  Maxima l("NL", 91.0);
  l.At(fate::DateToDay(1988, 4, 1) - 1.0 + 0.5, 0.0, 6.0);
  EXPECT_EQ(l.m.ConLiqWatNLAvgMax.Get(1), 0.0);
  l.At(fate::DateToDay(1988, 4, 2) - 1.0 + 0.5, 0.0, 6.0);
  EXPECT_DOUBLE_EQ(l.m.ConLiqWatNLAvgMax.Get(1), 6.0);
}

TEST(YearlyMaxima, KIVHasNoWarmUp) {
  Maxima t("KIV");
  t.At(29220.5, 0.0, 2.0, 3.0);
  EXPECT_DOUBLE_EQ(t.m.ConLiqWatNLAvgMax.Get(1), 2.0);
  EXPECT_DOUBLE_EQ(t.m.ConLiqWatNLAvgMax.Get(2), 3.0);
}

}  // namespace
