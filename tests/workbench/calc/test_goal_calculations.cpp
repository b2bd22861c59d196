// The goal calculations on the shipped databases: each goal's numbers
// against a hand calculation, its risk classes, its behaviour on missing or
// faulty inputs, and that no value of an earlier calculation survives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/workbench/wb_fixture.h"
#include "workbench/calc/calc_bees_nta.h"
#include "workbench/calc/calc_birds.h"
#include "workbench/calc/calc_groundwater.h"
#include "workbench/calc/calc_nttp.h"
#include "workbench/calc/calc_operator_worker.h"
#include "workbench/calc/calc_terrestrial.h"
#include "workbench/calc/goal_calculations.h"
#include "workbench/calc/goal_frame.h"
#include "workbench/data/database.h"

namespace {

using wb::kMissing;
using wb::TopicType;

// Fixture over the project that WorkbenchFixture provides through Pra(). The helpers reach its
// pesticide, crop, application and per-goal scenario topics, so each test writes inputs into them,
// runs one goal calculation and reads the outputs back by their stored names.
class Goals : public wbtest::WorkbenchFixture {
 protected:
  wb::Topic& Pe() { return Pra().Pesticide(); }
  wb::Topic& Cr() { return Pra().Crop(); }
  wb::Topic& Ap() { return Pra().Application(); }
  wb::Topic& Sc(TopicType t) { return Pra().GetAssessment(t)->Scenario(); }
  // Reads an output that a calculation stored on the scenario of goal t. A value that was cleared
  // compares equal to kMissing in the tests below.
  double Sc(TopicType t, const std::string& name) { return wb::calc::Stored(Sc(t), name); }
  // Returns true as soon as one message contains word as a substring, so a test can match a whole
  // sentence or a single name. An empty list gives false.
  static bool Mentions(const std::vector<std::string>& messages, const std::string& word) {
    for (const auto& m : messages)
      if (m.find(word) != std::string::npos) return true;
    return false;
  }
  // A crop and a scheme of three knapsack sprays of 1 kg/ha, 14 days apart.
  void Scheme(double n = 3, double interval = 14, int crop = 1, int method = 1) {
    // The rate of 1 kg/ha is fixed, so every PEC below is 1 kg/ha (1000 g/ha) times a factor. Crop
    // 1 is potatoes and method 1 knapsack, as the tests' own notes say; crop 2 is maize and method
    // 2 airborne.
    Cr().SetValue("ID", crop);
    Ap().SetValue("AM_ID", method);
    Ap().SetValue("AR", 1.0);
    Ap().SetValue("N", n);
    Ap().SetValue("I", interval);
  }
  // The terrestrial scenario of these tests: 5 cm of soil at 1500 kg/m3,
  // safety factors 10 (acute) and 5 (chronic).
  void TerrestrialScenario() {
    Sc(TopicType::TE).SetValue("DFIELD", 0.05);
    Sc(TopicType::TE).SetValue("PB", 1500);
    // With LC50 100 the acute PNEC is 100 / 10 = 10 mg/kg; with NOEC 2 the chronic one is 2 / 5 =
    // 0.4.
    Sc(TopicType::TE).SetValue("SF_S_A", 10);
    Sc(TopicType::TE).SetValue("SF_S_C", 5);
  }
};

// ------------------------------------------------------------ shared frame

TEST(GoalFrame, MultipleApplicationFactor) {
  // This is the rate for a half-life of 10 days, ln 2 / 10 = 0.0693 per day. With doses 7 days
  // apart, each keeps q = exp(-0.0693 x 7) = 0.6156 of the one before, so three give 1 + 0.6156 +
  // 0.3789 = 1.9945. One dose gives 1, and a missing count stays missing.
  const double k10 = std::log(2.0) / 10.0;
  EXPECT_NEAR(wb::calc::MultipleApplicationFactor(3, k10, 7), 1.99450, 5e-6);
  EXPECT_EQ(wb::calc::MultipleApplicationFactor(1, k10, 7), 1.0);
  EXPECT_EQ(wb::calc::MultipleApplicationFactor(4, 0.0, 7), 4.0);  // no loss: the doses add up
  EXPECT_EQ(wb::calc::MultipleApplicationFactor(kMissing, k10, 7), kMissing);
}

TEST(GoalFrame, FaultsOfTheInputsAreWorkbenchErrors) {
  // A zero divisor, or a half-life of zero or below, throws WorkbenchError instead of giving
  // infinity or a negative rate. A half-life of 10 gives ln 2 / 10.
  EXPECT_THROW(wb::calc::Quotient(1.0, 0.0, "X"), wb::WorkbenchError);
  EXPECT_THROW(wb::calc::RateFromHalfLife(0.0, "DT50"), wb::WorkbenchError);
  EXPECT_THROW(wb::calc::RateFromHalfLife(-3.0, "DT50"), wb::WorkbenchError);
  EXPECT_NEAR(wb::calc::RateFromHalfLife(10.0, "DT50"), 0.0693147, 1e-7);
}

TEST(GoalFrame, AcuteFoodItemHalfLifeFollowsTheInterval) {
  struct Case {
    double interval, dt50;
  };
  // The cases fix the steps of the half-life by interval: 1 and 7 days give 6.5, 7.5 and 14 give
  // 9.5, and 15 gives 11. So 7 and 14 still belong to the lower step.
  for (const Case c : {Case{1, 6.5}, Case{7, 6.5}, Case{7.5, 9.5}, Case{14, 9.5}, Case{15, 11}})
    EXPECT_EQ(wb::AcuteFoodItemHalfLife(c.interval), c.dt50) << c.interval;
}

// ------------------------------------------------------------ terrestrial

TEST_F(Goals, TerrestrialSoilConcentrationsAndRatios) {
  Scheme(3, 14);
  Pe().SetValue("DT50_SOIL", 30);
  Pe().SetValue("TREF_DT50SOIL", 293.15);
  Pe().SetValue("LC50_T_E", 100);
  Pe().SetValue("NOEC_T_E", 2);
  TerrestrialScenario();
  wb::CalcResult r;
  wb::CalcTerrestrialRisk(Pra(), r);
  // One application puts 1 kg/ha = 100 mg/m2 into 0.05 m x 1500 kg/m3 = 75 kg of soil per m2,
  // giving 100 / 75 = 1.33333 mg/kg. With k = ln 2 / 30 and 14 days, q = 0.7236, and three sprays
  // give 1.33333 x (1 + 0.7236 + 0.5236) = 2.99638.
  EXPECT_NEAR(Sc(TopicType::TE, "PEC1SOIL"), 1.33333, 5e-6);
  EXPECT_NEAR(Sc(TopicType::TE, "PECNSOIL"), 2.99638, 5e-5);
  // Measured at 293.15 K, the half-life's rate is stored on the pesticide unchanged as ln 2 / 30.
  EXPECT_NEAR(wb::calc::Stored(Pe(), "KST"), std::log(2.0) / 30, 1e-12);
  // The acute ratio is 2.99638 / 10 = 0.29964 and the chronic one 2.99638 / 0.4 = 7.49; these give
  // classes 1 and 3.
  EXPECT_NEAR(Sc(TopicType::TE, "ETR_SOIL_A"), 0.29964, 5e-6);
  EXPECT_NEAR(Sc(TopicType::TE, "ETR_SOIL_C"), 2.99638 / 0.4, 5e-4);
  EXPECT_EQ(r.RiskClass1, 1);
  EXPECT_EQ(r.RiskClass2, 3);
  // The acute result comes first and the chronic second. The acute PEC shown is the one after the
  // whole scheme, not after the first spray.
  ASSERT_EQ(r.AssessmentResults.size(), 2u);
  EXPECT_EQ(r.AssessmentResults[0].Title, "ACUTE RISK");
  EXPECT_NEAR(r.AssessmentResults[0].SubResults[0].PEC[0][0], 2.99638, 5e-5);
  EXPECT_EQ(r.AssessmentResults[1].SubResults[0].PNEC, 0.4);
}

// One application, or several without an interval between them: the soil
// concentration after the scheme is that of one application, 1 kg/ha over
// 0.05 m at 1500 kg/m3: 1.33333 mg/kg.
TEST_F(Goals, TerrestrialOneApplicationAndAMissingChronicEndpoint) {
  struct Case {
    double n, interval;
  };
  // The cases are a single spray with and without an interval, and three sprays with interval 0,
  // which must count as one application too.
  for (const Case c : {Case{1, 0}, Case{1, 14}, Case{3, 0}}) {
    SCOPED_TRACE(testing::Message() << c.n << " applications, interval " << c.interval);
    Scheme(c.n, c.interval);
    Pe().SetValue("DT50_SOIL", 30);
    Pe().SetValue("TREF_DT50SOIL", 283.15);
    Pe().SetValue("LC50_T_E", 100);
    TerrestrialScenario();
    wb::CalcResult r;
    wb::CalcTerrestrialRisk(Pra(), r);
    EXPECT_NEAR(Sc(TopicType::TE, "PECNSOIL"), 1.33333, 5e-6);
    EXPECT_EQ(Sc(TopicType::TE, "PECNSOIL"), Sc(TopicType::TE, "PEC1SOIL"));
    // The rate at 20 C of a half-life measured at 10 C.
    EXPECT_NEAR(wb::calc::Stored(Pe(), "KST") / (std::log(2.0) / 30), 2.18682, 5e-5);
    // No NOEC is set here, so the chronic ratio stays missing and the chronic class is 0.
    EXPECT_EQ(Sc(TopicType::TE, "ETR_SOIL_C"), kMissing);
    EXPECT_EQ(r.RiskClass2, 0);
    // The acute PNEC is LC50 100 / safety factor 10 = 10, so the ratio is the one-application PEC
    // over 10.
    EXPECT_NEAR(Sc(TopicType::TE, "ETR_SOIL_A"), 1.33333 / 10.0, 5e-7);
  }
}

// A half-life of 0 is refused with a message on the pesticide, and nothing that depends on it is
// computed.
TEST_F(Goals, TerrestrialZeroHalfLifeIsAMessageAndNoResult) {
  Scheme();
  Pe().SetValue("DT50_SOIL", 0);
  Pe().SetValue("LC50_T_E", 100);
  Sc(TopicType::TE).SetValue("DFIELD", 0.05);
  Sc(TopicType::TE).SetValue("PB", 1500);
  Sc(TopicType::TE).SetValue("SF_S_A", 10);
  // A ratio of an earlier calculation must not survive.
  Sc(TopicType::TE).SetValue("ETR_SOIL_A", 7.0);
  wb::CalcResult r;
  wb::CalcTerrestrialRisk(Pra(), r);
  // A half-life of 0 is outside its range: it is named and not used.
  EXPECT_TRUE(Mentions(Pe().Messages(), "GetValue: The value 0 of DT50 soil lies outside its range 0.01 - 1000000 "
                                        "and is not used, part of \"Pesticide\"."));
  // The 7.0 written before the run is replaced by kMissing, so a failed run cannot show the ratio
  // of an earlier one.
  EXPECT_EQ(Sc(TopicType::TE, "ETR_SOIL_A"), kMissing);
  EXPECT_EQ(r.RiskClass1, 0);
  // The calculation hands the scenario's messages back through the result when it has some to
  // show.
  ASSERT_NE(r.ScenarioMessages, nullptr);
}

// ------------------------------------------------------------ bees, arthropods

TEST_F(Goals, BeesInCropAndOffCrop) {
  Scheme(1, 0, 1, 2);  // potatoes, airborne: drift 2.77 %
  Pe().SetValue("LD50_T_BEE", 10);
  Sc(TopicType::BE).SetValue("ECF_BEE", 0.02);
  wb::CalcResult r;
  wb::CalcBeesRisk(Pra(), r);
  // One spray of 1 kg/ha gives an in-crop PEC of 1000 g/ha and a ratio of 1000 x 0.02 / 10 = 2.0.
  // Off crop the PEC is 1000 x 0.0277 = 27.7 g/ha and the ratio 27.7 x 0.02 / 10 = 0.0554.
  EXPECT_EQ(Sc(TopicType::BE, "PEC_BEE_IC"), 1000.0);
  EXPECT_NEAR(Sc(TopicType::BE, "DF"), 0.0277, 1e-12);
  EXPECT_NEAR(Sc(TopicType::BE, "ETR_BEE_IC"), 2.0, 1e-12);
  EXPECT_NEAR(Sc(TopicType::BE, "ETR_BEE_OC"), 0.0554, 1e-12);
  EXPECT_EQ(r.RiskClass1, 1);
  EXPECT_EQ(r.RiskClass2, 1);
  EXPECT_EQ(r.AssessmentResults[1].PECHeader, "PEC off-crop\r\n(g/ha)");
}

TEST_F(Goals, BeesWithAnUnknownMethodKeepTheInCropResult) {
  // Method 5 lies outside the method's range 1 - 2, and only the off-crop branch, which depends on
  // the method, goes missing.
  Scheme(1, 0, 1, 5);
  Pe().SetValue("LD50_T_BEE", 10);
  Sc(TopicType::BE).SetValue("ECF_BEE", 0.02);
  wb::CalcResult r;
  wb::CalcBeesRisk(Pra(), r);
  EXPECT_TRUE(Mentions(Ap().Messages(), "GetValue: The value 5 of Application method lies outside its range 1 - 2 "
                                        "and is not used, part of \"Application\"."));
  EXPECT_EQ(Sc(TopicType::BE, "PEC_BEE_IC"), 1000.0);
  EXPECT_EQ(Sc(TopicType::BE, "PEC_BEE_OC"), kMissing);
}

TEST_F(Goals, ArthropodsSecondTierDecidesWhenPresent) {
  struct Case {
    double gp, elt;  // LR50 of the two tiers; -9999: not measured
    std::uint8_t class1;
  };
  // In-crop PEC = MAF * 1000 = 1994.50 g/ha; safety factor 5.
  const Case cases[] = {
      {kMissing, kMissing, 0},
      {5000, kMissing, 1},    // tier 1 ratio 1.99 against 2 and 100
      {50, 1000, 2},          // tier 1 ratio 199 (class 3), tier 2 9.97 against 1 and 50
      {50, 100000, 1},        // tier 2 ratio 0.0997
  };
  // Each case runs the same scheme, three sprays 7 days apart with a leaf half-life of 10. Its MAF
  // of 1.9945 matches the GoalFrame case, and only the two endpoints change.
  for (const Case& c : cases) {
    Scheme(3, 7);
    Pe().SetValue("DT50_LEAVES", 10);
    Pe().SetValue("LR50_NTA_GP", c.gp);
    Pe().SetValue("LR50_NTA_ELT", c.elt);
    Sc(TopicType::NT).SetValue("SF_NTA", 5);
    wb::CalcResult r;
    wb::CalcNTARisk(Pra(), r);
    EXPECT_NEAR(wb::calc::Stored(Ap(), "MAF"), 1.99450, 5e-6);
    EXPECT_NEAR(Sc(TopicType::NT, "PEC_NTA_IC"), 1994.50, 5e-3);
    EXPECT_EQ(r.RiskClass1, c.class1) << c.gp << " " << c.elt;
    // Without the second tier, its row stays in the table with a missing ratio and PNEC, and the
    // class comes from tier 1 alone.
    if (c.elt == kMissing) {
      EXPECT_EQ(r.AssessmentResults[0].SubResults[1].ETR[0][0], kMissing);
      EXPECT_EQ(r.AssessmentResults[0].SubResults[1].PNEC, kMissing);
    }
  }
}

// ------------------------------------------------------------ plants

TEST_F(Goals, PlantsDepositAndZeroSafetyFactor) {
  // Two sprays 10 days apart with a leaf half-life of 10: the second finds half the first, so MAF
  // = 1.5 and PEC = 1 x 1.5 x 0.009 = 0.0135.
  Scheme(2, 10, 2, 1);  // maize, knapsack: drift 0.9 %
  Pe().SetValue("DT50_LEAVES", 10);
  Pe().SetValue("ER50_NTTP", 0.05);
  Sc(TopicType::NTTP).SetValue("SF_NTTP", 5);
  wb::CalcResult r;
  wb::CalcNTTPRisk(Pra(), r);
  const double maf = 1.0 + std::exp(-std::log(2.0));  // two sprays one half-life apart
  EXPECT_NEAR(Sc(TopicType::NTTP, "PEC_NTTP"), 1.0 * maf * 0.009, 1e-12);
  // PNEC = ER50 0.05 / safety factor 5 = 0.01, so the ratio is 1.35.
  EXPECT_NEAR(Sc(TopicType::NTTP, "ETR_NTTP"), 0.0135 / 0.01, 1e-9);
  EXPECT_EQ(r.RiskClass1, 2);
  EXPECT_EQ(r.RiskClass2, 255);

  // With a safety factor of 0, the PNEC and ratio become missing and the class 0 rather than a
  // division by zero. The result r is reused, and the second run overwrites its classes.
  Sc(TopicType::NTTP).SetValue("SF_NTTP", 0);
  wb::CalcNTTPRisk(Pra(), r);
  EXPECT_EQ(Sc(TopicType::NTTP, "PNEC_NTTP"), kMissing);
  EXPECT_EQ(Sc(TopicType::NTTP, "ETR_NTTP"), kMissing);
  EXPECT_EQ(r.RiskClass1, 0);
}

// ------------------------------------------------------------ birds

TEST_F(Goals, BirdsFactorsAndTheBirdsOfTheCrop) {
  Scheme(2, 7, 2);  // maize: large herbivorous and insectivorous birds
  Pe().SetValue("LD50_BIRD", 1000);
  Pe().SetValue("NOEC_BIRD", 50);
  wb::Topic& sc = Sc(TopicType::BIRD);
  sc.SetValue("AV_BIRD", 1);
  sc.SetValue("PT", 1);
  sc.SetValue("PD", 1);
  sc.SetValue("SF_BIRD_A", 10);
  sc.SetValue("SF_BIRD_C", 5);
  wb::CalcResult r;
  wb::CalcBirdsRisk(Pra(), r);
  // The values match a food-item half-life of 10 days for F_TWA over 21 days, (1 - exp(-1.456)) /
  // 1.456 = 0.52675, and for MAF_C, 1 + exp(-0.485) = 1.61557. MAF_A, 1 + exp(-ln 2 x 7 / 6.5) =
  // 1.47404, matches the acute half-life 6.5 for a 7-day interval.
  EXPECT_NEAR(Sc(TopicType::BIRD, "F_TWA"), 0.526750, 5e-7);
  EXPECT_NEAR(Sc(TopicType::BIRD, "MAF_A"), 1.47404, 5e-6);
  EXPECT_NEAR(Sc(TopicType::BIRD, "MAF_C"), 1.61557, 5e-6);
  // Bird 1 (LHB): FIR/BW 0.76, RUD 142 (90th percentile) and 76 (mean).
  const double ete_a = 0.76 * 142.0 * Sc(TopicType::BIRD, "MAF_A");
  const double ete_c = 0.76 * 76.0 * Sc(TopicType::BIRD, "MAF_C") * Sc(TopicType::BIRD, "F_TWA");
  EXPECT_NEAR(Sc(TopicType::BIRD, "ETE_BIRD#1_A"), ete_a, 1e-9);
  // The acute PNEC is 1000 / 10 = 100 and the chronic PNEC 50 / 5 = 10.
  EXPECT_NEAR(Sc(TopicType::BIRD, "ETR_BIRD#1_A"), ete_a / 100.0, 1e-9);
  EXPECT_NEAR(Sc(TopicType::BIRD, "ETR_BIRD#1_C"), ete_c / 10.0, 1e-9);
  // Rows follow the birds in a fixed order. A bird that does not feed in the crop keeps its row,
  // with a PEC of 0.
  const wb::SubAssessmentResult& acute = r.AssessmentResults[0].SubResults[0];
  EXPECT_EQ(acute.RowLabels[0], "LHB");
  EXPECT_EQ(acute.RowLabels[1], "MHB");
  EXPECT_EQ(acute.PEC[1][0], 0.0);  // the medium herbivore does not feed in maize
  EXPECT_GT(acute.PEC[2][0], 0.0);
  EXPECT_EQ(r.RiskClass1, 2);  // 1.59 against 1 and 5
  EXPECT_EQ(r.RiskClass2, 2);  // 4.84 against 1 and 10
}

TEST_F(Goals, BirdsWithoutACropShowNoMessages) {
  Cr().SetValue("ID", kMissing);
  wb::CalcResult r;
  wb::CalcBirdsRisk(Pra(), r);
  // With no crop, no message is returned and both classes are 0.
  EXPECT_EQ(r.ScenarioMessages, nullptr);
  EXPECT_EQ(r.RiskClass1, 0);
  EXPECT_EQ(r.RiskClass2, 0);
}

// ------------------------------------------------------------ operator, worker

TEST_F(Goals, OperatorSystemicExposure) {
  Ap().SetValue("AR", 1);
  Ap().SetValue("USE_PPE_DE_OI", 1);
  Ap().SetValue("USE_PPE_IE_OI", 0);
  Ap().SetValue("AB_DE_OI", 10);
  Pe().SetValue("AOEL", 0.01);
  wb::Topic& sc = Sc(TopicType::OI);
  sc.SetValue("SV_DE", 10);  // divided by 10 under protective equipment
  sc.SetValue("SV_IE", 0.1);
  sc.SetValue("A", 1);
  sc.SetValue("AB_IE_OI", 100);
  sc.SetValue("BW_OCCUP", 60);
  wb::CalcResult r;
  wb::CalcOperatorIndoorRisk(Pra(), r);
  // DE_OI = AR 1 x SV_DE 10 / 10 under equipment = 1. Adding 10 % of 1 dermal to 100 % of 0.1 x 1
  // inhaled gives 0.2, over 60 kg that is 0.0033333, and against AOEL 0.01 the ratio is 0.33333.
  EXPECT_EQ(Sc(TopicType::OI, "DE_OI"), 1.0);
  EXPECT_NEAR(Sc(TopicType::OI, "SE_OI"), 0.0033333, 5e-8);
  EXPECT_NEAR(Sc(TopicType::OI, "ETR_OI"), 0.33333, 5e-6);
  EXPECT_EQ(r.RiskClass1, 1);
  // The ratio is taken against the AOEL directly, so the sub-result has neither a safety factor
  // nor a PNEC.
  EXPECT_EQ(r.AssessmentResults[0].SubResults[0].Factor, kMissing);
  EXPECT_EQ(r.AssessmentResults[0].SubResults[0].PNEC, kMissing);
}

TEST_F(Goals, WorkerClassHasNoPossibleRiskAndNoClassWithoutARatio) {
  struct Case {
    double aoel;
    std::uint8_t cls;
  };
  // Potatoes: TC 0.45 m2/h; 2 h x 0.45 x DFR 1 x AR 1 = 0.9; 10 % of it
  // over 60 kg x 100 gives 0.015 mg/kg bw/d.
  for (const Case c : {Case{0.0015, 3}, Case{0.003, 1}, Case{0.001, 3}, Case{kMissing, 0}}) {
    // One spray on potatoes; the crop sets the transfer coefficient used in the exposure.
    Scheme(1, 0, 1);
    Ap().SetValue("AB_DE_WIO", 10);
    Pe().SetValue("AOEL", c.aoel);
    wb::Topic& sc = Sc(TopicType::WIO);
    sc.SetValue("T_WIO", 2);
    sc.SetValue("DFR", 1);
    sc.SetValue("BW_OCCUP", 60);
    wb::CalcResult r;
    wb::CalcWorkerIndoorOutdoorRisk(Pra(), r);
    EXPECT_NEAR(Sc(TopicType::WIO, "SE_WIO"), 0.0015, 1e-12);
    // With SE_WIO 0.0015 the ratios are 1, 0.5, 1.5 and none. They give class 3 at 1 and 1.5,
    // class 1 at 0.5 and class 0 with a missing AOEL; no case gives class 2.
    EXPECT_EQ(r.RiskClass1, c.cls) << c.aoel;
  }
}

// ------------------------------------------------------------ groundwater

TEST_F(Goals, GroundwaterRegressionPerScenario) {
  // Grid 219 with a recharge of 365 mm per year: X1 = 1000 DGW THETA KST.
  dm->GetConnection(wb::kMainDb).Exec(
      "UPDATE lkp_gw SET Q_MM_YR = 365, BD_kg_dm3 = 1.25, OM_kg_kg = 0.04 WHERE grid_no = 219");
  // At the reference 293.15 K, KST is ln 2 / 100.
  Pe().SetValue("DT50_SOIL", 100);
  Pe().SetValue("TREF_DT50SOIL", 293.15);
  Pe().SetValue("KOM", 100);
  Pe().SetValue("ADI", 0.01);
  Pe().SetValue("NOAEL_T_M", 5);
  Ap().SetValue("AR", 1);
  Ap().SetValue("N", 2);
  wb::Topic& sc = Sc(TopicType::GW);
  sc.SetValue("DGW", 1);
  sc.SetValue("THETA", 1);
  sc.SetValue("CF_GW", 1);
  sc.SetValue("CONSWATER", 2);
  sc.SetValue("BW_CONS", 60);
  sc.SetValue("P", 0.1);
  sc.SetValue("SF_MAMMALS", 100);
  wb::CalcResult r;
  wb::CalcGroundwaterRisk(Pra(), r);
  // X1 = 1000 x DGW 1 x THETA 1 x ln 2 / 100 = 6.93147. X2 = X1 x BD 1.25 x OM 0.04 x KOM 100 = X1
  // x 5 = 34.6574.
  EXPECT_NEAR(Sc(TopicType::GW, "X1#219"), 6.93147, 5e-6);
  EXPECT_NEAR(Sc(TopicType::GW, "X2#219"), 34.6574, 5e-5);
  // The regression coefficients are constants of the deployment.
  const double pec1 = std::exp(Sc(TopicType::GW, "A0") - Sc(TopicType::GW, "A1") * 6.931472 -
                               Sc(TopicType::GW, "A2") * 34.65736);
  EXPECT_NEAR(Sc(TopicType::GW, "PEC1KGHA_GW#219"), pec1, 1e-6);
  // The intake is two applications times the PEC per kg/ha, times CONSWATER 2, over BW_CONS 60 and
  // a further factor 1000.
  EXPECT_NEAR(Sc(TopicType::GW, "DI_GW_C#219"), 2 * pec1 * 2 / 60000.0, 1e-9);
  // The ADI as entered wins over the one from the NOAEL (0.05).
  EXPECT_NEAR(wb::calc::Stored(Pe(), "ADI_CALC"), 0.05, 1e-12);
  // The accepted intake uses the ADI 0.01: 0.01 x P 0.1 = 0.001.
  EXPECT_NEAR(Sc(TopicType::GW, "DI_ACCEPT_C"), 0.001, 1e-15);
  const wb::SubAssessmentResult& s = r.AssessmentResults[0].SubResults[0];
  EXPECT_EQ(s.Endpoint, 0.01);
  EXPECT_EQ(s.RowLabels[0], "GW 1 (sandy loam, humid)");
  // Each of the three scenario rows must have a positive ratio.
  for (int i = 0; i < 3; ++i) EXPECT_GT(s.ETR[i][0], 0.0) << i;
  EXPECT_EQ(r.RiskClass2, 255);
  EXPECT_GE(r.RiskClass1, 1);
}

TEST_F(Goals, GroundwaterTinyIntakeShowsTheFloor) {
  Pe().SetValue("DT50_SOIL", 1);  // gone long before it reaches the groundwater
  Pe().SetValue("TREF_DT50SOIL", 293.15);
  Pe().SetValue("KOM", 1000);
  Pe().SetValue("ADI", 0.01);
  Ap().SetValue("AR", 1);
  Ap().SetValue("N", 1);
  wb::Topic& sc = Sc(TopicType::GW);
  // DGW, THETA, CF_GW and CONSWATER are all set to 1, and with DT50 1 and KOM 1000 the regression
  // leaves almost nothing.
  for (const char* n : {"DGW", "THETA", "CF_GW", "CONSWATER"}) sc.SetValue(n, 1);
  sc.SetValue("BW_CONS", 60);
  sc.SetValue("P", 0.1);
  wb::CalcResult r;
  wb::CalcGroundwaterRisk(Pra(), r);
  // The intake and the ratio are raised to the floor of 1e-10 rather than shown as the near-zero
  // values the inputs give, and the class is still 1.
  EXPECT_EQ(Sc(TopicType::GW, "DI_GW_C#219"), 1e-10);
  EXPECT_EQ(Sc(TopicType::GW, "ETR_GW#219"), 1e-10);
  EXPECT_EQ(r.RiskClass1, 1);
}

// ------------------------------------------------------------ whole project

TEST_F(Goals, AMissingInputNamesItselfAndLeavesNoStaleResult) {
  // Registers the goal calculations and hands them to the project's services, so that an
  // assessment's Calculate() can reach its goal's calculation.
  wb::GoalCalculations calcs;
  wb::RegisterGoalCalculations(calcs);
  Pra().Services().calculations = &calcs;
  Scheme(1, 0);
  Pe().SetValue("DT50_SOIL", 30);
  Pe().SetValue("TREF_DT50SOIL", 293.15);
  Pe().SetValue("LC50_T_E", 100);
  Pe().SetValue("NOEC_T_E", 10);
  wb::Topic& sc = Sc(TopicType::TE);
  sc.SetValue("DFIELD", 0.05);
  sc.SetValue("PB", 1500);
  sc.SetValue("SF_S_A", 10);
  sc.SetValue("SF_S_C", 5);
  wb::CalcResult first = Pra().GetAssessment(TopicType::TE)->Calculate();
  // The first run must give a positive ratio; otherwise the later check for missing outputs would
  // pass without proving anything.
  ASSERT_GT(Sc(TopicType::TE, "ETR_SOIL_A"), 0.0);
  EXPECT_EQ(first.AssessmentName, "Terrestrial ecosystem");

  // The next pesticide has no soil data at all.
  Pe().SetValue("DT50_SOIL", kMissing);
  Sc(TopicType::TE).SetValue("PB", kMissing);
  wb::CalcResult second = Pra().GetAssessment(TopicType::TE)->Calculate();
  // Each missing input is named by its label, as the input pages show it.
  EXPECT_TRUE(Mentions(Sc(TopicType::TE).Messages(),
                       "GetValue: No value defined for Soil bulk density, part of \"Terrestrial ecosystem\"."));
  EXPECT_TRUE(Mentions(Pe().Messages(), "GetValue: No value defined for DT50 soil, part of \"Pesticide\"."));
  // Messages name the inputs by their labels, never by internal names such as PB or DT50_SOIL.
  EXPECT_FALSE(Mentions(Sc(TopicType::TE).Messages(), "PB"));
  EXPECT_FALSE(Mentions(Pe().Messages(), "DT50_SOIL"));
  // All four outputs of the first run must be cleared.
  for (const char* out : {"PEC1SOIL", "PECNSOIL", "ETR_SOIL_A", "ETR_SOIL_C"})
    EXPECT_EQ(Sc(TopicType::TE, out), kMissing) << out;
  EXPECT_EQ(second.RiskClass1, 0);
  EXPECT_EQ(second.RiskClass2, 0);
}

}  // namespace
