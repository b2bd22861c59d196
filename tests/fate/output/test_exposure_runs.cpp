// Exposure outputs in whole runs: the FOCUS exposure section of the summary
// report, gathered from the monitors' scratch files, which are gone
// afterwards; the targets, exposure table and TWA block of the NL edition.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fate/output/output_module.h"
#include "fate/run/fate_run.h"
#include "tests/fate/run/fate_run_fixture.h"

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

// Rows of the exposure table: time, date, stretch mean and the averages.
struct XpoRow {
  double Time;
  std::string Date;
  std::vector<double> Values;
};

TEST(ExposureRun, NLTargetsExposureTableAndTwaBlock) {
  const std::filesystem::path fixtures =
      std::filesystem::path(DRESKA_SOURCE_DIR) / "tests/fate/output/fixtures";
  FateRunScratch s(testsupport::ReadText(fixtures / "nl_ditch.drq"), "nl_ditch");
  std::filesystem::copy_file(fixtures / "nl_ditch.m2z", s.Dir() / "nl_ditch.m2z");
  ASSERT_EQ(s.Run().Run(), 0) << s.Read("nl_ditch.err");

  const auto sum = s.Read("nl_ditch.sum");
  const auto block = sum.find("* DRESKA REPORT: Time weighted average exposure concentrations (TWA)");
  ASSERT_NE(block, std::string::npos);
  EXPECT_NE(sum.find("* Acute        TWA period:   1.0 d Time window Start date:  01-Jan", block),
            std::string::npos);
  EXPECT_NE(sum.find("* Results for substance: Parent", block), std::string::npos);
  for (const char* f : {"twa.tmp", "tgtfil.tmp", "expcon1.tmp"}) EXPECT_FALSE(s.Exists(f)) << f;

  // A single period chooses no target year: every hour of the run is listed.
  std::vector<XpoRow> rows;
  for (const std::string& l : s.Lines("nl_ditch_1.xpo")) {
    if (l.empty() || l[0] == '*') continue;
    std::istringstream in(l);
    XpoRow r;
    in >> r.Time >> r.Date;
    for (double v; in >> v;) r.Values.push_back(v);
    ASSERT_EQ(r.Values.size(), 3u) << l;
    rows.push_back(r);
  }
  ASSERT_EQ(rows.size(), 72u);
  // Both averages divide the same integral while the windows reach back
  // before the start: the 2-day average is half the 1-day one for the first
  // 24 hours; then 2 TWA2(t) = TWA1(t) + 2 TWA2(t - 1 d) until t = 2 d.
  for (std::size_t k = 0; k < 72; ++k) {
    const double twa1 = rows[k].Values[1], twa2 = rows[k].Values[2];
    const double tol = 1e-3 * std::max(1.0, twa1);
    if (k < 24) {
      EXPECT_NEAR(2.0 * twa2, twa1, tol) << rows[k].Date;
    } else if (k < 47) {
      EXPECT_NEAR(2.0 * twa2, twa1 + 2.0 * rows[k - 24].Values[2], 2.0 * tol) << rows[k].Date;
    }
  }
  // The drift of 09h00 shows in the stretch mean of that hour's row; the
  // averages take it up from the next hour on.
  EXPECT_EQ(rows[7].Values[0], 0.0);
  EXPECT_GT(rows[8].Values[0], 0.0);
  EXPECT_EQ(rows[8].Values[1], 0.0);
  EXPECT_GT(rows[9].Values[1], 0.0);
}

// An NL ditch with daily loop steps, drifted on 15 May of every year from
// 1980 on. Every calendar year closed, the last one by the end of the run
// inside it, counts from the start year: after the five warm-up years
// (1980 to 1984) the years from 1985 on are summary periods.
struct NLYearsCase {
  const char* Name;
  const char* TimEnd;
  int LastYear;  // of the run, the last with a drift
  int Periods;
};

class NLDailyRun : public ::testing::TestWithParam<NLYearsCase> {};

TEST_P(NLDailyRun, CountsEveryYearAfterTheWarmUp) {
  const NLYearsCase c = GetParam();
  const std::filesystem::path example =
      std::filesystem::path(DRESKA_SOURCE_DIR) / "examples/ditch_20y";
  std::string input = testsupport::ReadText(example / "ditch_20y.drq");
  const auto replace = [&input](const std::string& from, const std::string& to) {
    input = ReplaceLine(input, from, to);
  };
  replace("FOCUSDRESKA", "NLDRESKA              CallingProgram");
  replace("Hourly                OptInp", "Daily                 OptInp");
  replace("No                    PercentileReport", "Yes                   PercentileReport");
  replace("01-Jan-2000           TimEnd", std::string(c.TimEnd) + "           TimEnd");
  replace("Len   NumSeg", "Len   NumSeg  WidWatSys  SloSidWatSys  DepWatDefPer  DepWatSysBot");
  replace("(m)   (-)     (m)", "(m)   (-)     (m)        (-)           (m)           (m)");
  replace("100.  10      1.0", "100.  5       1.0        0.0           0.3           0.");
  replace("0.01    10", "0.01    2");
  replace("0.04    10", "0.04    2");
  for (int y = c.LastYear + 1; y <= 1999; ++y) replace("15-May-" + std::to_string(y), "");
  for (const char* p : {"Yes                   print_ConLiqWatLay", "Yes                   print_ConSysSed",
                        "Yes                   print_AmaWatLay", "Yes                   print_AmaSed"})
    replace(p, "");
  input +=
      "table Targets\nAcute 1 01-Jan 31-Dec\nend_table\n"
      "50.                   TargetPercentile (%)\n"
      "No                    OptUpsInp\n"
      "0.5                   RatAreaUpsApp   (-)\n"
      "1.0                   FraMetForDrfUps (-)\n"
      "0.0                   FraMetForDraRnfUps (-)\n"
      "20.                   StaDstTgtCon    (m)\n"
      "80.                   EndDstTgtCon    (m)\n"
      "01-Jan                StaTimPrdTgt\n"
      "31-Dec                EndTimPrdTgt\n"
      "0.5                   XCrpWatSysTop   (m)\n"
      "8.64                  QBasWatCrsInp   (m3.d-1)\n"
      "50.                   DstWeiWatCrs    (m)\n"
      "0.5                   WidCreWatCrs    (m)\n"
      "0.4                   HgtCreWatCrs    (m)\n"
      "0.0001                SloBotWatCrs    (-)\n";
  FateRunScratch s(input, "nl_daily");
  std::filesystem::copy_file(example / "Ditch20y.met", s.Dir() / "Ditch20y.met");
  ASSERT_EQ(s.Run().Run(), 0) << s.Read("nl_daily.err");
  EXPECT_EQ(s.Run().Outp().Exposure().Periods.PeriodCount(), c.Periods);
  const std::string sum = s.Read("nl_daily.sum");
  // The percentile section needs two periods (with fewer the report says
  // why it is missing); the maximum of each counted year is that of its
  // drift on 15 May (dated the day after, at midnight).
  EXPECT_EQ(sum.find("* Concentration summary per summary period:") != std::string::npos,
            c.Periods > 1);
  EXPECT_EQ(sum.find("* Not written: the run holds ") != std::string::npos, c.Periods <= 1);
  if (c.Periods > 1) {
    EXPECT_NE(sum.find("16-May-1985"), std::string::npos);
    EXPECT_NE(sum.find("16-May-1986"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, NLDailyRun,
    ::testing::Values(NLYearsCase{"AtTheEndOfItsSeventhYear", "31-Dec-1986", 1986, 2},
                      NLYearsCase{"InsideItsSeventhYear", "30-Jun-1986", 1986, 2},
                      NLYearsCase{"InsideItsSixthYear", "30-Jun-1985", 1985, 1}),
    [](const ::testing::TestParamInfo<NLYearsCase>& info) { return std::string(info.param.Name); });

// No run leaves a scratch file behind, at a normal end (whether or not the
// exposure section copied the monitors' files) or at an error end after the
// loops made theirs.
struct ScratchCase {
  const char* Name;
  bool NL;  // the NL ditch of the fixtures, else the FOCUS ditch
  std::vector<std::pair<std::string, std::string>> Edits;
  bool Succeeds;
};

class NoScratchLeft : public ::testing::TestWithParam<ScratchCase> {};

TEST_P(NoScratchLeft, AtAnyEnd) {
  const ScratchCase& c = GetParam();
  const std::filesystem::path fixtures =
      std::filesystem::path(DRESKA_SOURCE_DIR) / "tests/fate/output/fixtures";
  std::string input = c.NL ? testsupport::ReadText(fixtures / "nl_ditch.drq") : testing::kDitchInput;
  for (const auto& [from, to] : c.Edits) input = ReplaceLine(input, from, to);
  const std::string runId = c.NL ? "nl_ditch" : "run1";
  FateRunScratch s(input, runId);
  if (c.NL) std::filesystem::copy_file(fixtures / "nl_ditch.m2z", s.Dir() / "nl_ditch.m2z");
  EXPECT_EQ(s.Run().Run() == 0, c.Succeeds) << s.Console();
  std::vector<std::string> left;
  for (const auto& f : std::filesystem::directory_iterator(s.Dir())) {
    const std::string ext = f.path().extension().string();
    if (ext == ".tmp" || ext == ".part") left.push_back(f.path().filename().string());
  }
  std::string names;
  for (const std::string& n : left) names += n + " ";
  EXPECT_TRUE(left.empty()) << names;
  EXPECT_EQ(s.Exists(runId + ".err"), !c.Succeeds);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NoScratchLeft,
    ::testing::Values(
        ScratchCase{"FocusWithoutExposureReport", false, {}, true},
        ScratchCase{"FocusWithExposureReport",
                    false,
                    {{"No                    ExposureReport", "Yes                   ExposureReport"}},
                    true},
        ScratchCase{"NLWithoutExposureReport",
                    true,
                    {{"Yes                   ExposureReport", "No                    ExposureReport"}},
                    true},
        ScratchCase{"NLWithExposureReport", true, {}, true},
        ScratchCase{"ErrorAfterTheLoopsStarted",
                    false,
                    {{"No                    PercentileReport",
                      "Yes                   PercentileReport\n150.                  TargetPercentile (%)"}},
                    false}),
    [](const ::testing::TestParamInfo<ScratchCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace fate
