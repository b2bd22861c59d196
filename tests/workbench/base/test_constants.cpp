/*
 * Unit tests for the workbench constants helpers. They cover risk-class thresholds for a ratio,
 * label, abbreviation and topic lookups for topic types, spreadsheet column naming, and
 * temperature-adjusted degradation times.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/case_name.h"
#include "workbench/base/constants.h"
#include "workbench/base/errors.h"

namespace {

using wb::TopicType;

// One threshold case: the ratio, its lower and upper bounds, and the class the function must
// return.
struct EtrCase {
  double etr, lower, upper;
  int expected;
};
// GoogleTest calls this to print the parameter in failure messages instead of raw bytes.
void PrintTo(const EtrCase& c, std::ostream* os) {
  *os << c.etr << " in [" << c.lower << ", " << c.upper << "]";
}
class EtrClass : public ::testing::TestWithParam<EtrCase> {};

TEST_P(EtrClass, ClassOfTheRatio) {
  const EtrCase& c = GetParam();
  EXPECT_EQ(wb::ETR2RiskClass(c.etr, c.lower, c.upper), c.expected);
}

// Both bounds are inclusive and give class 2. Below lower gives 1, above upper gives 3, while
// zero, negatives and NaN give 0; infinity counts as above upper.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, EtrClass,
    ::testing::Values(EtrCase{0.5, 1, 10, 1}, EtrCase{1, 1, 10, 2}, EtrCase{10, 1, 10, 2},
                      EtrCase{10.5, 1, 10, 3}, EtrCase{0, 1, 10, 0}, EtrCase{-9999, 1, 10, 0},
                      EtrCase{1, 1, 1, 2}, EtrCase{1.0001, 1, 1, 3}, EtrCase{NAN, 1, 10, 0},
                      EtrCase{INFINITY, 1, 10, 3}),
    [](const auto& info) {
      // Builds each case name from the ratio and both thresholds, so a failure names its case.
      return std::string("ETR_") + testsupport::NumberName(info.param.etr) + "_thresholds_" +
             testsupport::NumberName(info.param.lower) + "_" + testsupport::NumberName(info.param.upper);
    });

TEST(Constants, LabelsAndAbbreviationsOfTheTopicTypes) {
  EXPECT_EQ(wb::AssessmentType2Label(TopicType::PE), "Pesticide");
  EXPECT_EQ(wb::AssessmentType2Label(TopicType::AQ), "Aquatic ecosystem");
  EXPECT_EQ(wb::AssessmentType2Label(TopicType::NT), "Non-Target Arthropods");
  EXPECT_EQ(wb::AssessmentType2Abbrev(TopicType::NTTP), "NTTP");
  // Try/catch rather than EXPECT_THROW so the exact error message can be checked too.
  try {
    wb::AssessmentType2Label(TopicType::None);
    FAIL();
  } catch (const wb::WorkbenchError& e) {
    EXPECT_STREQ(e.what(), "Invalid TTopicType in function AssessmentType2Label");
  }
  EXPECT_THROW(wb::AssessmentType2Abbrev(static_cast<TopicType>(15)), wb::WorkbenchError);
  EXPECT_EQ(wb::TopicType2VariableTopic(TopicType::WIO), wb::VariableTopic::SC);
  EXPECT_EQ(wb::TopicType2VariableTopic(TopicType::NTTP), wb::VariableTopic::NONE);
  EXPECT_EQ(wb::TopicType2VariableTopic(TopicType::CR), wb::VariableTopic::CR);
  // The scenario number is appended after a '#'.
  EXPECT_EQ(wb::ScenarioVariableName("PEC_AQ", 191), "PEC_AQ#191");
}

TEST(Constants, SpreadsheetColumnNames) {
  EXPECT_EQ(wb::ExcelColumnName(1), "A");
  EXPECT_EQ(wb::ExcelColumnName(26), "Z");
  // Bijective base 26 with no zero digit: 27 = 1·26 + 1 gives AA, and 702 = 26·26 + 26 gives ZZ.
  EXPECT_EQ(wb::ExcelColumnName(27), "AA");
  EXPECT_EQ(wb::ExcelColumnName(52), "AZ");
  EXPECT_EQ(wb::ExcelColumnName(53), "BA");
  EXPECT_EQ(wb::ExcelColumnName(702), "ZZ");
}

TEST(Constants, DegradationAtTemperatureFollowsArrhenius) {
  // At 293.15 K the input comes back exactly, so exact equality is used.
  EXPECT_EQ(wb::DT50AtTemperature(0.0123, 293.15), 0.0123);
  EXPECT_NEAR(wb::DT50AtTemperature(1.0, 283.15), 2.19, 0.01);
  // Arrhenius: the ratio of two temperatures does not depend on the reference.
  const double r1 = wb::DT50AtTemperature(1.0, 278.15) / wb::DT50AtTemperature(1.0, 288.15);
  // The expected factor is exp(54000 / 8.3144 · (1/T1 − 1/T2)), checked to 1e-12.
  EXPECT_NEAR(r1, std::exp(54000.0 / 8.3144 * (1 / 278.15 - 1 / 288.15)), 1e-12);
}

}  // namespace
