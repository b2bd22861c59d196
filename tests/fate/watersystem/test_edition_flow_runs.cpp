// Whole runs of every edition with every flow set-up: a watercourse with
// constant flow and a pond with variable flow (both with a substance), and a
// watercourse with variable flow (hydrology only, the example of the
// edition). Each ends normally with positive depths in every segment, or with the
// input error of a combination the edition does not have.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fate/run/fate_run.h"
#include "fate/watersystem/hydrology_module.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;

using Edits = std::vector<std::pair<std::string, std::string>>;

struct Case {
  const char* Name;
  const char* Example;  // folder of examples/ and its run identifier
  const char* CallingProgram;
  Edits Replace;        // texts of the input replaced, in order
  std::string Append;   // records added at the end of the input
  std::string Error;    // start of the error file; empty: a normal end
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

// Table WaterBody of the NL and KIV editions: a sixth column, the depth of
// the watercourse below its bottom.
const std::string kHead5 =
    "Len   NumSeg  WidWatSys  SloSidWatSys  DepWatDefPer\n"
    "(m)   (-)     (m)        (-)           (m)\n";
const std::string kHead6 =
    "Len NumSeg WidWatSys SloSidWatSys DepWatDefPer DepWatSysBot\n"
    "(m) (-)    (m)       (-)          (m)          (m)\n";
const Edits kDitchSix = {{kHead5 + "100.  5       1.0        0.0           0.3\n",
                          kHead6 + "100. 5 1.0 0.0 0.3 0.\n"}};
const Edits kPondSix = {{kHead5 + "30.   1       30.0       0.0           1.0\n",
                         kHead6 + "30. 1 30.0 0.0 1.0 0.\n"}};
// The pond hit by drift, with variable flow over a crest.
const std::pair<std::string, std::string> kVariablePond = {
    "Constant              OptFloWat",
    "Variable OptFloWat\n0.09 AreaSurPndInp (ha)\n2. QBasPndInp (m3.d-1)\n1. HgtCrePnd (m)\n"
    "0.5 WidCrePnd (m)\n0.09 AreaErsSurPndInp (ha)"};
const Edits kPondFive = {kVariablePond};
const Edits kPondSixVariable = {kPondSix[0], kVariablePond};
// Records every NL run reads: the base flow entering the watercourse, the
// target period of its exposure, the distance of the crop, and the exposure
// targets with the stretch they are evaluated over.
const std::string kNLRecords =
    "8.64 QBasWatCrsInp (m3.d-1)\n"
    "01-Jan-1980 StaTimPrdTgt\n"
    "31-Dec-1980 EndTimPrdTgt\n"
    "0.5 XCrpWatSysTop (m)\n"
    "table Targets\n"
    "Acute 1 01-Jan 31-Dec\n"
    "end_table\n"
    "0. StaDstTgtCon (m)\n"
    "100. EndDstTgtCon (m)\n";
// The exposure targets every KIV run reads.
const std::string kKIVRecords =
    "table Targets\n"
    "Acute 1 01-Jan 31-Dec\n"
    "end_table\n"
    "0. StaDstTgtCon (m)\n"
    "100. EndDstTgtCon (m)\n";

class EditionFlowRun : public ::testing::TestWithParam<Case> {};

TEST_P(EditionFlowRun, EndsNormallyWithPositiveDepthsOrWithTheInputError) {
  const Case& c = GetParam();
  const fs::path dir =
      fs::temp_directory_path() / ("dreska_edflow_" + std::to_string(::getpid()) + "_" + c.Name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(kSource / "examples" / c.Example))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
  const fs::path drq = dir / (std::string(c.Example) + ".drq");
  std::string input = testsupport::ReadText(drq);
  // The edition, and a week of the example of thirty days (its drift on day 5).
  Edits edits = c.Replace;
  edits.insert(edits.begin(), {"31-Jan-1980           TimEnd", "07-Jan-1980 TimEnd"});
  for (const char* ed : {"FOCUSDRESKA ", "NLDRESKA    ", "KIVDRESKA   ", "CHINADRESKA "}) {
    const std::size_t at = input.find(ed);
    if (at != std::string::npos) input.replace(at, std::string(ed).size(), std::string(c.CallingProgram) + " ");
  }
  for (const auto& [from, to] : edits) {
    const std::size_t at = input.find(from);
    if (from.rfind("31-Jan", 0) == 0 && at == std::string::npos) continue;
    ASSERT_NE(at, std::string::npos) << from;
    input.replace(at, from.size(), to);
  }
  input += c.Append;
  std::ofstream(drq) << input;

  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", c.Example}, mu::RunEnvIO::Captured(console, dir));
  const int status = run.Run();
  const fs::path err = dir / (std::string(c.Example) + ".err");
  if (c.Error.empty()) {
    EXPECT_EQ(status, 0) << console.str();
    EXPECT_TRUE(fs::exists(dir / "dreska.ok"));
    for (int i = 1; i <= run.Dims().NumSeg; ++i) EXPECT_GT(run.Hyd().DepWat(i), 0.0) << "segment " << i;
  } else {
    EXPECT_NE(status, 0);
    ASSERT_TRUE(fs::exists(err));
    const std::string text = testsupport::ReadText(err);
    EXPECT_EQ(text.substr(0, c.Error.size()), c.Error) << text;
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Editions, EditionFlowRun,
    ::testing::Values(
        Case{"FOCUS_ConstantWatercourse", "focus_ditch", "FOCUSDRESKA", {}, "", ""},
        Case{"FOCUS_VariableWatercourse", "hyd_ditch", "FOCUSDRESKA", {}, "", ""},
        Case{"FOCUS_VariablePond", "drift_pond", "FOCUSDRESKA", kPondFive, "", ""},
        Case{"NL_ConstantWatercourse", "focus_ditch", "NLDRESKA", kDitchSix, kNLRecords, ""},
        Case{"NL_VariableWatercourse", "hyd_ditch_nl", "NLDRESKA", {}, "", ""},
        Case{"NL_VariablePond", "drift_pond", "NLDRESKA", kPondSixVariable, kNLRecords, ""},
        Case{"KIV_ConstantWatercourse", "focus_ditch", "KIVDRESKA", kDitchSix, kKIVRecords, ""},
        Case{"KIV_VariableWatercourse", "hyd_ditch_kiv", "KIVDRESKA", {}, "", ""},
        Case{"KIV_VariablePond", "drift_pond", "KIVDRESKA", kPondSixVariable, kKIVRecords, ""},
        Case{"China_ConstantWatercourse", "focus_ditch", "CHINADRESKA", {}, "", ""},
        Case{"China_VariableWatercourse", "hyd_ditch", "CHINADRESKA", {}, "",
             "Variable flow in a watercourse is not available in the China edition"},
        Case{"China_VariablePond", "hyd_pond_china", "CHINADRESKA", {}, "", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

}  // namespace
