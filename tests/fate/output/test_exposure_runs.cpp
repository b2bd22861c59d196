// Exposure outputs in whole runs: the FOCUS exposure section of the summary
// report, gathered from the monitors' scratch files, which are gone
// afterwards.
#include <gtest/gtest.h>

#include <string>

#include "fate/core/fate_run.h"
#include "fate/output/output_module.h"
#include "tests/fate/core/fate_run_fixture.h"

namespace fate {
namespace {

using testing::FateRunScratch;
using testing::ReplaceLine;

TEST(ExposureRun, FocusSummaryReportEndsWithTheExposureTables) {
  const std::string input =
      ReplaceLine(testing::kDitchInput, "No                    ExposureReport",
                  "Yes                   ExposureReport");
  FateRunScratch s(input);
  ASSERT_EQ(s.Run().Run(), 0) << s.Read("run1.err");
  const std::string sum = s.Read("run1.sum");
  const auto at = [&sum](const std::string& text) { return sum.find(text); };
  const auto head = at("* DRESKA REPORT: Exposure in Waterbody");
  const auto ann = at("* Table: Annual maximum exposure concentrations in water layer of substance: Parent");
  const auto pec = at("* Table: PEC in water layer of substance: Parent");
  const auto twa = at("* Table: Maximum Time Weighted Averaged Exposure Concentrations substance: Parent");
  const auto sed = at("* Table: PEC in sediment of substance: Parent");
  const auto twaSed = at("* Table: Maximum Time Weighted Averaged Exposure Content substance: Parent");
  const auto end = at("* End of DRESKA REPORT: Exposure in Waterbody");
  ASSERT_NE(head, std::string::npos) << sum;
  EXPECT_LT(head, ann);
  EXPECT_LT(ann, pec);
  EXPECT_LT(pec, twa);
  EXPECT_LT(twa, sed);
  EXPECT_LT(sed, twaSed);
  EXPECT_LT(twaSed, end);
  EXPECT_NE(end, std::string::npos);
  // The year row of 1980 and the global maximum of the drift pulse.
  EXPECT_NE(sum.find("\n  1980 "), std::string::npos);
  auto& pecSw = s.Run().Outp().Exposure().PecSw;
  EXPECT_GT(pecSw.Max(1), 0.0);
  // The sediment below the last segment takes up substance.
  EXPECT_GT(s.Run().Outp().Exposure().PecSed.Max(1), 0.0);
  for (const char* f : {"PECsw_1.tmp", "PECSed_1.tmp", "run1_PECswAnn_1.tmp"})
    EXPECT_FALSE(s.Exists(f)) << f;
}

}  // namespace
}  // namespace fate
