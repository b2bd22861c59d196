// The time-series file <RunId>.out: its line order and the layout of the
// writers' rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fate/core/clock.h"
#include "fate/core/compounds.h"
#include "fate/core/time_series.h"
#include "fate/core/water_body.h"
#include "lib/error.h"
#include "tests/fate/run/fate_run_fixture.h"

namespace fate {
namespace {

using testing::FateRunScratch;
using testing::kDitchInput;
using testing::Col;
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
  // row directly followed by the instantaneous one: time 1-9, date 12-28,
  // compound row name 30-53, values from 56.
  const std::string cur = "  ConLiqWatLayCur_Parent", sys = "     ConSysWatLay_Parent";
  EXPECT_EQ(Col(lines[16], 1, 53), "    0.000  01-Jan-1980       " + cur);
  EXPECT_EQ(Col(lines[17], 1, 53), "    0.500  01-Jan-1980-12h00 " + sys);
  EXPECT_EQ(Col(lines[18], 1, 53), "    1.000  02-Jan-1980       " + cur);
  EXPECT_EQ(Col(lines[19], 1, 53), "    1.500  02-Jan-1980-12h00 " + sys);
  EXPECT_EQ(Col(lines[20], 1, 53), "    2.000  03-Jan-1980       " + cur);
  // Ten output segments: one value each, the first from column 56.
  std::istringstream words(lines[17]);
  std::vector<std::string> w;
  for (std::string s; words >> s;) w.push_back(s);
  EXPECT_EQ(w.size(), 3u + 10u);
  EXPECT_EQ(lines[17][54], ' ');
  EXPECT_NE(Col(lines[17], 56, 67), std::string(12, ' '));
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
  // Time 1-9, date 12-28, name 30-49, first value 52-63, one blank between values.
  EXPECT_EQ(Col(lines[2], 1, 29), "    0.000  01-Jan-1980       ");
  EXPECT_EQ(Col(lines[2], 30, 49), std::string(14, ' ') + "DepWat");
  EXPECT_EQ(Col(lines[2], 50, 76), "   0.10000      0.20000    ");
  // A daily print interval: the averaged row is stamped at noon.
  EXPECT_EQ(Col(lines[3], 1, 49), "    0.500  01-Jan-1980-12h00 " + std::string(14, ' ') + "DepWat");
}

// With hourly printing the averaged rows are stamped at half past the hour;
// a scalar row has the layout of a segment row with one value.
TEST_F(Writers, HourlyPrintingStampsHalfPastTheHour) {
  Start(ReplaceLine(kDitchInput, "Day ", "Hour OptDelTimPrn") + "Yes print_VolErrWatLay\n");
  ScalarVal err;
  err.Set(-2.5);
  int flag = 0;
  Tsr().PrnScalarVal(start_, err, "VolErrWatLay", flag, "(m3)", "(m3)");
  Tsr().PrnScalarVal(start_ + 10.0 / 24.0, err, "VolErrWatLay", flag, "(m3)", "(m3)");
  const auto lines = Written();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "    0.000  01-Jan-1980       " + std::string(8, ' ') + "VolErrWatLay   -2.5000    ");
  EXPECT_EQ(Col(lines[3], 1, 29), "    0.396  01-Jan-1980-09h30 ");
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
  Tsr().PrnCompoundVal(start_, ama, "AmaWatLay", flag, "(g)", "(g)");  // no row at the start
  Tsr().PrnCompoundVal(start_ + 1.0, ama, "AmaWatLay", flag, "(g)", "(g)");
  SegCompoundVal cur(scratch_->Run().Dims());
  cur.Alloc();
  Tsr().PrnSegCompoundVal(start_ + 1.0, cur, "ConLiqWatLayCur", flag, "(g.m-3)", "(g.m-3)", true);
  const auto lines = Written();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "* Unit for AmaWatLay is (g)");
  // One row per compound: name 30-53, value 55-66.
  EXPECT_EQ(Col(lines[2], 1, 53), "    0.500  01-Jan-1980-12h00         AmaWatLay_Parent");
  EXPECT_EQ(Col(lines[2], 54, 66), "   1.5000    ");
  EXPECT_EQ(Col(lines[3], 30, 53), " AmaWatLay_AVeryLongName");
  EXPECT_EQ(lines[4], "* Unit for ConLiqWatLayCur is (g.m-3)");
  // The instantaneous row carries the print time itself; a row name longer
  // than 24 characters keeps its first 24.
  EXPECT_EQ(Col(lines[5], 1, 53), "    1.000  02-Jan-1980         ConLiqWatLayCur_Parent");
  EXPECT_EQ(Col(lines[6], 30, 53), "ConLiqWatLayCur_AVeryLon");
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
  Tsr().PrintVar(start_, 10.0, "TemWat", flag, "(C)");  // unit line, no row at the start
  EXPECT_EQ(flag, 2);
  Tsr().PrintVar(start_ + 1.0, 10.0, "TemWat", flag, "(C)");
  const auto lines = Written();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "* Unit for TemWat is (C)");
  EXPECT_EQ(lines[2], "* Unit for TemWat is (C)");
  // Name 30-49, value 51-62.
  EXPECT_EQ(lines[3], "    0.500  01-Jan-1980-12h00 " + std::string(14, ' ') + "TemWat   10.000    ");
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
  EXPECT_EQ(lines[2], "    0.500  01-Jan-1980-12h00               DepWat");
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
  // The X line itself continues with the 401st distance, after one blank.
  EXPECT_EQ(lines[12], "   400.50    ");
  lines = {lines.begin() + 13, lines.end()};
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "   1.0000    ");
}

TEST_F(Writers, RealFormatThatCannotWriteARealIsAnError) {
  for (const char* word : {"i5", "a12", "x12"}) {
    SCOPED_TRACE(word);
    try {
      // The output-distance line of the water body is the first user.
      Start(ReplaceLine(kDitchInput, "g12.5", std::string(word) + " RealFormat"));
      FAIL() << "no error";
    } catch (const mu::ModelError& e) {
      EXPECT_EQ(e.Record().Message1, "RealFormat must be an edit descriptor for a real value");
      EXPECT_NE(e.Record().Message3.find("run1.drq"), std::string::npos) << e.Record().Message3;
    }
  }
}

TEST_F(Writers, TimeColumnByDateFormat) {
  Start(ReplaceLine(kDitchInput, "DaysFromSta", "Years DateFormat"));
  // 00:00 on 02-Jan-1980 is 1980.0; 00:00 on 02-Jul-1980 has 182 days of the
  // leap year 1980 after it.
  EXPECT_NEAR(Tsr().TimeColumn(start_ + 1.0), 1980.0, 1e-9);
  EXPECT_NEAR(Tsr().TimeColumn(start_ + 183.0), 1980.0 + 182.0 / 366.0, 1e-9);
  FateRunScratch other(ReplaceLine(kDitchInput, "DaysFromSta", "DaysFrom1900 DateFormat"));
  other.StartRun();
  EXPECT_DOUBLE_EQ(other.Run().Tsr().TimeColumn(29219.5), 29219.5);
  EXPECT_DOUBLE_EQ(Tsr().AveragedStamp(start_), start_);
}

}  // namespace
}  // namespace fate
