// The time-series file <RunId>.out: its line order and the layout of the
// writers' rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fate/core/clock.h"
#include "fate/core/compounds.h"
#include "fate/core/time_series.h"
#include "fate/core/water_body.h"
#include "fate_run_fixture.h"

namespace fate {
namespace {

using testing::FateRunScratch;
using testing::kDitchInput;
using testing::ReplaceLine;

TEST(TimeSeries, ModelChainCase) {
  FateRunScratch scratch(kDitchInput + "Yes print_ConSysWatLay\nYes print_ConLiqWatLayCur\n");
  ASSERT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  const auto lines = scratch.Lines("run1.out");
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "* " + std::string(78, '-'));
  EXPECT_EQ(lines[2], "* FOCUS  DRESKA version   : 1.0");
  EXPECT_EQ(lines[3], "* DRESKA model version    : 3.3.1");
  EXPECT_EQ(lines[7], "* Run ID                  : run1");
  EXPECT_EQ(lines[9], lines[0]);
  EXPECT_EQ(lines[10], "* ");
  // Output depths: the nodes of the six layers; output distances: ten centres.
  EXPECT_EQ(lines[11].substr(0, 42), "    0.000                              Z  ");
  EXPECT_EQ(lines[12].substr(0, 40), "    0.000                              X");
  EXPECT_EQ(lines[13], "* Option PrintCumulatives was set to false");
  EXPECT_EQ(lines[14], "* Unit for ConSysWatLay is (g.m-3)");
  EXPECT_EQ(lines[15], "* Unit for ConLiqWatLayCur is (g.m-3)");
  // The instantaneous row of the start time, then per print time the averaged
  // row directly followed by the instantaneous one.
  EXPECT_EQ(lines[16].substr(0, 53),
            "    0.000  01-Jan-1980         ConLiqWatLayCur_Parent");
  EXPECT_EQ(lines[17].substr(0, 53),
            "    0.500  01-Jan-1980-12h00     ConSysWatLay_Parent");
  EXPECT_EQ(lines[18].substr(0, 53),
            "    1.000  02-Jan-1980         ConLiqWatLayCur_Parent");
  EXPECT_EQ(lines[19].substr(0, 53),
            "    1.500  02-Jan-1980-12h00     ConSysWatLay_Parent");
  EXPECT_EQ(lines[20].substr(0, 53),
            "    2.000  03-Jan-1980         ConLiqWatLayCur_Parent");
  // Ten output segments: one value each, from column 56, 13 columns apart.
  std::istringstream words(lines[17]);
  std::vector<std::string> w;
  for (std::string s; words >> s;) w.push_back(s);
  EXPECT_EQ(w.size(), 3u + 10u);
  EXPECT_NE(lines[17][55], ' ');
}

TEST(TimeSeries, SmallValuesAreWrittenAsZero) {
  EXPECT_EQ(PrintValue(-1e-51), 0.0);
  EXPECT_EQ(PrintValue(1e-50), 1e-50);
  EXPECT_EQ(PrintValue(-2.5), -2.5);
  EXPECT_TRUE(std::isnan(PrintValue(std::numeric_limits<double>::quiet_NaN())));
}

// A started run with its water body and compounds, ready for the writers.
class Writers : public ::testing::Test {
 protected:
  void Start(const std::string& input) {
    scratch_ = std::make_unique<FateRunScratch>(input);
    scratch_->StartRun();
    scratch_->Run().Wbd().GetWaterBody();
    scratch_->Run().Cmp().GetCompoundList();
    start_ = scratch_->Run().Clk().GetTimStart();
  }
  TimeSeries& Tsr() { return scratch_->Run().Tsr(); }
  std::vector<std::string> Written() {
    auto lines = scratch_->Lines("run1.out");
    return {lines.begin() + 12, lines.end()};  // after the header and the X line
  }
  std::unique_ptr<FateRunScratch> scratch_;
  double start_ = 0.0;
};

TEST_F(Writers, SegmentRowsAtStartAndAveraged) {
  Start(kDitchInput + "Yes print_DepWat\n");
  SegVal dep(scratch_->Run().Dims());
  dep.Alloc();
  for (int i = 1; i <= 10; ++i) dep.Set(i, 0.1 * i);
  int flag = 0;
  Tsr().PrnSegVal(start_, dep, "DepWat", flag, "(m)", "(m)");
  EXPECT_EQ(flag, 2);
  Tsr().PrnSegVal(start_ + 1.0, dep, "DepWat", flag, "(m)", "(m)");
  const auto lines = Written();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "* Option PrintCumulatives was set to false");
  EXPECT_EQ(lines[1], "* Unit for DepWat is (m)");
  EXPECT_EQ(lines[2].substr(0, 63),
            "    0.000  01-Jan-1980                        DepWat  0.10000    ");
  EXPECT_EQ(lines[3].substr(0, 49), "    0.500  01-Jan-1980-12h00                DepWat");
}

TEST_F(Writers, UnselectedQuantityLeavesNoTrace) {
  Start(kDitchInput + "No print_DepWat\n");
  SegVal dep(scratch_->Run().Dims());
  int flag = 0;
  Tsr().PrnSegVal(start_, dep, "DepWat", flag, "(m)", "(m)");
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(dep.PrintChecked);
  EXPECT_FALSE(dep.Print);
  Tsr().PrnSegVal(start_, dep, "VelWatFlw", flag, "(m)", "(m)");  // kept flags: no read
  EXPECT_TRUE(Written().empty());
}

TEST_F(Writers, CompoundRowsNeedATimeAfterTheStart) {
  Start(ReplaceLine(kDitchInput, "Parent", "Parent\nAVeryLongName") +
        "100. MolMas_AVeryLongName (g.mol-1)\nYes print_AmaWatLay\nYes print_ConLiqWatLayCur\n");
  CompoundVal ama(scratch_->Run().Dims());
  ama.Alloc();
  ama.Set(1, 1.5);
  int flag = 0;
  Tsr().PrnCompoundVal(start_, ama, "AmaWatLay", flag, "(g)", "(g)");
  Tsr().PrnCompoundVal(start_ + 1.0, ama, "AmaWatLay", flag, "(g)", "(g)");
  SegCompoundVal cur(scratch_->Run().Dims());
  cur.Alloc();
  Tsr().PrnSegCompoundVal(start_ + 1.0, cur, "ConLiqWatLayCur", flag, "(g.m-3)", "(g.m-3)", true);
  const auto lines = Written();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "* Unit for AmaWatLay is (g)");
  EXPECT_EQ(lines[2].substr(0, 53), "    0.500  01-Jan-1980-12h00        AmaWatLay_Parent");
  EXPECT_EQ(lines[2].substr(54, 7), "1.5000 ");
  EXPECT_EQ(lines[3].substr(29, 24), " AmaWatLay_AVeryLongName");
  // A row name longer than 24 characters keeps its first 24.
  EXPECT_EQ(lines[5].substr(0, 53), "    1.000  02-Jan-1980         ConLiqWatLayCur_AVeryLo");
}

TEST_F(Writers, LayerRowsPerCompoundAndOutputSegment) {
  Start(ReplaceLine(kDitchInput, "All                   OptOutputDistances",
                    "table OptOutputDistances\ntable OutputDistances (m)\n15.\n95.\nend_table") +
        "Yes print_ConSysSed\n");
  auto& run = scratch_->Run();
  run.Dims().NumLay = 6;
  LaySegCompoundVal c(run.Dims());
  c.Alloc();
  int flag = 0;
  Tsr().PrnLaySegCompoundVal(start_ + 1.0, c, "ConSysSed", flag, "(g.m-3)", "(g.m-3)");
  const auto lines = Written();
  // No output layers are known here (no sediment profile was read): the
  // rows carry the segment only.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "    0.500 01-Jan-1980   ConSysSed_Parent    2");
  EXPECT_EQ(lines[3], "    0.500 01-Jan-1980   ConSysSed_Parent   10");
}

TEST_F(Writers, PrintVarRepeatsItsUnitLine) {
  Start(kDitchInput + "Yes print_TemWat\n");
  int flag = 0;
  Tsr().PrintVar(start_, 10.0, "TemWat", flag, "(C)");
  Tsr().PrintVar(start_ + 1.0 / 24.0, 10.0, "TemWat", flag, "(C)");
  const auto lines = Written();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "* Unit for TemWat is (C)");
  EXPECT_EQ(lines[2], "* Unit for TemWat is (C)");
  EXPECT_EQ(lines[3].substr(0, 50), "    0.021  01-Jan-1980-00h30                TemWat ");
}

TEST_F(Writers, NoOutputSegmentsGiveRowsWithoutValues) {
  Start(ReplaceLine(kDitchInput, "All                   OptOutputDistances",
                    "None OptOutputDistances") +
        "Yes print_DepWat\n");
  SegVal dep(scratch_->Run().Dims());
  int flag = 0;
  Tsr().PrnSegVal(start_ + 1.0, dep, "DepWat", flag, "(m)", "(m)");
  const auto lines = Written();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "    0.500  01-Jan-1980-12h00                DepWat");
}

TEST_F(Writers, RowsOfMoreThan400ValuesContinue) {
  Start(ReplaceLine(kDitchInput, "100.  10", "401.  401     1.0        0.0           0.3") +
        "Yes print_DepWat\n");
  SegVal dep(scratch_->Run().Dims());
  dep.Alloc();
  for (int i = 1; i <= 401; ++i) dep.Set(i, 1.0);
  int flag = 0;
  Tsr().PrnSegVal(start_ + 1.0, dep, "DepWat", flag, "(m)", "(m)");
  auto lines = scratch_->Lines("run1.out");
  // The X line itself continues with the 401st distance.
  EXPECT_EQ(lines[12], "  400.50    ");
  lines = {lines.begin() + 13, lines.end()};
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "  1.0000    ");
}

TEST_F(Writers, TimeColumnByDateFormat) {
  Start(ReplaceLine(kDitchInput, "DaysFromSta", "Years DateFormat"));
  EXPECT_NEAR(Tsr().TimeColumn(start_ + 183.0), 1980.5, 1e-9);
  FateRunScratch other(ReplaceLine(kDitchInput, "DaysFromSta", "DaysFrom1900 DateFormat"));
  other.StartRun();
  EXPECT_DOUBLE_EQ(other.Run().Tsr().TimeColumn(29219.5), 29219.5);
  EXPECT_DOUBLE_EQ(Tsr().AveragedStamp(start_), start_);
}

}  // namespace
}  // namespace fate
