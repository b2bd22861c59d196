// The water body: segment grid, segment search, output segments, the table
// checks per edition and the target stretch.
#include <gtest/gtest.h>

#include "fate/core/water_body.h"
#include "lib/error.h"
#include "tests/fate/run/fate_run_fixture.h"

namespace fate {
namespace {

using testing::FateRunScratch;
using testing::kDitchInput;
using testing::ReplaceLine;

// Build(100, 10) gives equal 10 m segments in 1-based arrays: XBou[0] is the upstream end at 0,
// XBou[i] the downstream boundary of segment i, X[i] its centre 5 m upstream of that, and DelX[i]
// the centre distance to segment i+1, so DelX is checked only for segments 1 to 9.
TEST(SegmentGrid, HundredMetresInTenSegments) {
  const SegmentGrid g = SegmentGrid::Build(100.0, 10);
  for (int i = 1; i <= 10; ++i) {
    EXPECT_DOUBLE_EQ(g.LenSeg[i], 10.0);
    EXPECT_NEAR(g.XBou[i], 10.0 * i, 1e-12);
    EXPECT_NEAR(g.X[i], 10.0 * i - 5.0, 1e-12);
  }
  EXPECT_EQ(g.XBou[0], 0.0);
  for (int i = 1; i <= 9; ++i) EXPECT_NEAR(g.DelX[i], 10.0, 1e-12);
}

// A distance on an inner boundary belongs to the segment that starts there (20 m gives 3). A
// distance at or before 0 gives segment 1, and one at or past the end gives segment 10.
TEST(SegmentGrid, SegmentOfDistance) {
  const SegmentGrid g = SegmentGrid::Build(100.0, 10);
  struct Case {
    double x;
    int seg;
  };
  for (const Case c : {Case{0.0, 1}, Case{-3.0, 1}, Case{25.0, 3}, Case{20.0, 3}, Case{5.0, 1},
                       Case{100.0, 10}, Case{150.0, 10}}) {
    EXPECT_EQ(SegmentOfDistance(g.LenSeg, 10, c.x), c.seg) << "x = " << c.x;
  }
}

// The result is sorted and free of duplicates. Unlike SegmentOfDistance, a distance on an inner
// boundary picks the segment upstream of it here: 50 m gives 5 and 20 m gives 2, and 19 m adds
// nothing more to 2.
TEST(SegmentGrid, OutputSegmentsByDistance) {
  const SegmentGrid g = SegmentGrid::Build(100.0, 10);
  EXPECT_EQ(SelectOutputSegments(g.XBou, 10, std::vector<double>{95.0, 50.0, 55.0}),
            (std::vector<int>{5, 6, 10}));
  // On an inner boundary: the segment upstream; 0 selects none; one segment once.
  EXPECT_EQ(SelectOutputSegments(g.XBou, 10, std::vector<double>{20.0, 0.0, 19.0, 100.0}),
            (std::vector<int>{2, 10}));
}

// Each test calls Read before any accessor; Wbd() has no run until then.
class WaterBodyRun : public ::testing::Test {
 protected:
  // Starts a run of the input and reads its water body.
  void Read(const std::string& input) {
    scratch_ = std::make_unique<FateRunScratch>(input);
    // The run must be started before GetWaterBody reads the tables of its input.
    scratch_->StartRun();
    scratch_->Run().Wbd().GetWaterBody();
  }
  WaterBody& Wbd() { return scratch_->Run().Wbd(); }
  std::unique_ptr<FateRunScratch> scratch_;
};

// Swaps the All option line for a table of output distances; each row in rows must end with its
// own newline.
std::string WithDistances(const std::string& rows) {
  return ReplaceLine(kDitchInput, "All                   OptOutputDistances",
                     "table OptOutputDistances\ntable OutputDistances (m)\n" + rows + "end_table");
}

TEST_F(WaterBodyRun, OutputDistancesTable) {
  Read(WithDistances("95.\n50.\n55.\n"));
  EXPECT_EQ(Wbd().NumSeg(), 10);
  ASSERT_EQ(Wbd().NumSegOut(), 3);
  EXPECT_EQ(Wbd().SegOutput(1), 5);
  EXPECT_EQ(Wbd().SegOutput(2), 6);
  EXPECT_EQ(Wbd().SegOutput(3), 10);
  const auto lines = scratch_->Lines("run1.out");
  // The distance line follows the 11 header lines: 0 in f9.3, "X" in column
  // 40, then per output segment a blank and the centre in the real format.
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[11], "    0.000                              X    45.000       55.000       95.000    ");
  // The log holds one row per node with its boundary, centre, centre distance, length and whether
  // it is an output segment.
  const std::string log = scratch_->Read("run1.log");
  EXPECT_NE(log.find("Waterbody: Ditch1\n"
                     "Node       XBou          X       DelX     LenSeg  SegOutput\n"
                     "            (m)        (m)        (m)        (m)\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\n   1    10.0000     5.0000    10.0000    10.0000        No\n"),
            std::string::npos);
  EXPECT_NE(log.find("\n   5    50.0000    45.0000    10.0000    10.0000       Yes\n"),
            std::string::npos);
  // The last segment has no centre distance to a next one.
  EXPECT_NE(log.find("\n  10   100.0000    95.0000               10.0000       Yes\n"),
            std::string::npos);
}

TEST_F(WaterBodyRun, NoOutputDistances) {
  Read(ReplaceLine(kDitchInput, "All                   OptOutputDistances", "None OptOutputDistances"));
  EXPECT_EQ(Wbd().NumSeg(), 10);
  EXPECT_EQ(Wbd().NumSegOut(), 0);
  EXPECT_EQ(scratch_->Lines("run1.out")[11], "    0.000                              X");
}

// With one segment the centre lies at 50 m and the DelX column is blank, because there is no next
// segment.
TEST_F(WaterBodyRun, SingleSegmentAllOutput) {
  Read(ReplaceLine(kDitchInput, "100.  10", "100.  1       1.0        0.0           0.3"));
  EXPECT_EQ(Wbd().NumSegOut(), 1);
  EXPECT_NE(scratch_->Read("run1.log").find("\n   1   100.0000    50.0000" + std::string(13, ' ') + " 100.0000       Yes\n"),
            std::string::npos);
}

// The China edition chooses its output segments as the others do, so that
// its per-segment variables are printed with values.
TEST_F(WaterBodyRun, ChinaAcceptsOtherColumnNamesAndChoosesOutputSegments) {
  // The CHINADRESKA edition accepts a five-column header with other names, and with All it still
  // selects every segment for output.
  std::string input = ReplaceLine(kDitchInput, "FOCUSDRESKA", "CHINADRESKA CallingProgram");
  input = ReplaceLine(input, "Len   NumSeg", "Length Segments Width Slope Depth");
  Read(input);
  EXPECT_EQ(Wbd().NumSeg(), 10);
  EXPECT_EQ(Wbd().NumSegOut(), 10);
}

// With 10 m segments, starts at 5 and 10 m both move to 0 m (segment 1), but 15 m moves to 20 m
// (segment 3). Ends move to the downstream boundary of their segment (45 to 50, 55 to 60, 95 to
// 100), and an end on a boundary stays.
TEST_F(WaterBodyRun, TargetStretchMovesToBoundaries) {
  struct Case {
    double sta, end;
    double staMoved, endMoved;
    int segSta, segEnd;
  };
  for (const Case c : {Case{5, 45, 0, 50, 1, 5}, Case{10, 50, 0, 50, 1, 5},
                       Case{15, 55, 20, 60, 3, 6}, Case{20, 100, 20, 100, 3, 10},
                       Case{0, 95, 0, 100, 1, 10}}) {
    // std::to_string writes six decimals, such as "5.000000", so the records hold those strings.
    std::string input = kDitchInput + std::to_string(c.sta) + " StaDstTgtCon (m)\n" +
                        std::to_string(c.end) + " EndDstTgtCon (m)\n";
    Read(input);
    EXPECT_DOUBLE_EQ(Wbd().StaDstTgtCon(), c.staMoved) << c.sta;
    EXPECT_DOUBLE_EQ(Wbd().EndDstTgtCon(), c.endMoved) << c.end;
    EXPECT_EQ(Wbd().SegTgtSta(), c.segSta) << c.sta;
    EXPECT_EQ(Wbd().SegTgtEnd(), c.segEnd) << c.end;
  }
}

// GetWaterBody succeeds with a 120 m end on a 100 m ditch; the error is thrown only when
// EndDstTgtCon is asked for.
TEST_F(WaterBodyRun, TargetStretchBeyondTheWaterBodyIsAnError) {
  Read(kDitchInput + "0. StaDstTgtCon (m)\n120. EndDstTgtCon (m)\n");
  try {
    Wbd().EndDstTgtCon();
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1, "EndDstTgtCon lies beyond the end of the water body");
  }
}

struct BadWaterBody {
  const char* name;
  std::string input;
  std::string message;
};

// Makes gtest show only the case name in failure reports instead of the bytes of the struct.
void PrintTo(const BadWaterBody& c, std::ostream* os) { *os << c.name; }

class BadWaterBodyTest : public ::testing::TestWithParam<BadWaterBody> {};

// Only the start of Message1 is compared, since some messages go on with a value, such as the
// distance limit.
TEST_P(BadWaterBodyTest, StopsWithMessage) {
  FateRunScratch scratch(GetParam().input);
  scratch.StartRun();
  try {
    scratch.Run().Wbd().GetWaterBody();
    FAIL() << "no error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1.substr(0, GetParam().message.size()), GetParam().message)
        << e.what();
  }
}

// Turns the ditch input into the NLDRESKA edition, whose WaterBody table has six columns; the unit
// line and data row still need changes of their own.
std::string Nl(std::string input) {
  input = ReplaceLine(input, "FOCUSDRESKA", "NLDRESKA CallingProgram");
  input = ReplaceLine(input, "Len   NumSeg",
                      "Len   NumSeg  WidWatSys  SloSidWatSys  DepWatDefPer DepWatSysBot");
  return input;
}

// The generator names each case after its name field, so names must be unique and contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadWaterBodyTest,
    ::testing::Values(
        BadWaterBody{"FocusSixColumns",
                     ReplaceLine(kDitchInput, "Len   NumSeg",
                                 "Len NumSeg WidWatSys SloSidWatSys DepWatDefPer DepWatSysBot"),
                     "Number of columns in table WaterBody must be 5"},
        BadWaterBody{"FocusColumnName",
                     ReplaceLine(kDitchInput, "Len   NumSeg",
                                 "Len NumSeg WidWatSys SloSidWatSys DepWatDef"),
                     "2nd line in table WaterBody must be: Len NumSeg"},
        BadWaterBody{"FocusUnit",
                     ReplaceLine(kDitchInput, "(m)   (-)     (m)", "(m) (-) (m) (-) (cm)"),
                     "3rd line in table WaterBody must be:    (m)  (-)  (m)   (-)  (m)"},
        BadWaterBody{"NlSixthUnit",
                     ReplaceLine(ReplaceLine(Nl(kDitchInput), "(m)   (-)     (m)",
                                             "(m) (-) (m) (-) (m) (-)"),
                                 "100.  10", "100. 10 1.0 0.0 0.3 0.5"),
                     "3rd line in table WaterBody must be:    (m)  (-)  (m)   (-)   (m)   (m)"},
        BadWaterBody{"NumSegZero",
                     ReplaceLine(kDitchInput, "100.  10", "100.  0.5 1.0 0.0 0.3"),
                     "NumSeg in table WaterBody must be at least 1"},
        BadWaterBody{"FractionalNumSeg",
                     ReplaceLine(kDitchInput, "100.  10", "100.  10.9 1.0 0.0 0.3"),
                     "NumSeg in table WaterBody must be a whole number"},
        BadWaterBody{"HugeWidth",
                     ReplaceLine(kDitchInput, "100.  10", "100.  10 9.9e307 0.0 0.3"),
                     "WidWatSys in table WaterBody is outside its range"},
        BadWaterBody{"NegativeDefiningDepth",
                     ReplaceLine(kDitchInput, "100.  10", "100.  10 1.0 0.0 -0.3"),
                     "DepWatDefPer in table WaterBody is outside its range"},
        BadWaterBody{"NegativeSideSlope",
                     ReplaceLine(kDitchInput, "100.  10", "100.  10 1.0 -1.0 0.3"),
                     "SloSidWatSys in table WaterBody is outside its range"},
        BadWaterBody{"DecimalComma",
                     ReplaceLine(kDitchInput, "100.  10", "100.  10 1,0 0.0 0.3"),
                     "Fatal while reading the data row of table WaterBody"},
        BadWaterBody{"RowNotNumbers",
                     ReplaceLine(kDitchInput, "100.  10", "100.  ten 1.0 0.0 0.3"),
                     "Fatal while reading the data row of table WaterBody"},
        BadWaterBody{"MissingTable",
                     ReplaceLine(kDitchInput, "table WaterBody", "table WaterBodies"),
                     "Cannot find record WaterBody"},
        BadWaterBody{"MissingId", ReplaceLine(kDitchInput, "Ditch1", ""),
                     "Cannot find record WaterbodyID"},
        BadWaterBody{"DistanceBeyondLen", WithDistances("50.\n100.5\n"),
                     "Distance in table OutputDistances must be less or equal to: "},
        BadWaterBody{"DistanceNotANumber", WithDistances("50.\nfar\n"),
                     "Distance in table OutputDistances is not a number"},
        BadWaterBody{"UnknownEdition",
                     ReplaceLine(kDitchInput, "FOCUSDRESKA", "MYDRESKA CallingProgram"),
                     "Unknown edition in record CallingProgram: MYDRESKA"}),
    [](const ::testing::TestParamInfo<BadWaterBody>& info) { return std::string(info.param.name); });

// Scalars are read on first use, so a value below its minimum or a missing record makes the
// accessor throw, not StartRun.
TEST(WaterBodyInputs, ScalarsReadOnFirstUse) {
  FateRunScratch scratch(ReplaceLine(kDitchInput, "0.                    AmaMphWatLay",
                                     "-1. AmaMphWatLay (g.m-2)"));
  scratch.StartRun();
  auto& wbd = scratch.Run().Wbd();
  EXPECT_DOUBLE_EQ(wbd.TimStpWat(), 600.0);
  EXPECT_DOUBLE_EQ(wbd.ConSus(), 15.0);
  EXPECT_DOUBLE_EQ(wbd.CntOmSusSol(), 0.09);
  EXPECT_THROW(wbd.AmaMphWatLay(), mu::ModelError);  // below its minimum 0
  EXPECT_THROW(wbd.TimStpSed(), mu::ModelError);     // no record
}

}  // namespace
}  // namespace fate
