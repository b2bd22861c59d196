// Which of the three loops a run makes, for every pair of OptHyd and OptTem:
// a loop that runs writes its file afresh, one that does not leaves the file
// of the earlier run as it was, and only the substance loop writes
// substance rows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "fate/run/fate_run.h"
#include "fate/run/substance_dispatcher.h"
#include "fate_run_fixture.h"

namespace fate {
namespace {

namespace fs = std::filesystem;
using testing::FateRunScratch;
using testing::kDitchInput;
using testing::ReplaceLine;

struct LoopCase {
  const char* OptHyd;
  const char* OptTem;
  bool Hydrology, Temperature, Substance;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.OptHyd << "/" << c.OptTem; }

class LoopSelection : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopSelection, RunsTheLoopsTheOptionsChoose) {
  const LoopCase& c = GetParam();
  // An earlier run leaves the hydrology and water-temperature files.
  FateRunScratch scratch(kDitchInput + "Yes print_ConSysWatLay\n");
  ASSERT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  const fs::path hyd = scratch.Dir() / "run1.hyd", tem = scratch.Dir() / "run1.tem";
  ASSERT_TRUE(fs::exists(hyd));
  ASSERT_TRUE(fs::exists(tem));
  // Dated far back, so that a file written again shows it.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  fs::last_write_time(hyd, old);
  fs::last_write_time(tem, old);
  fs::remove(scratch.Dir() / "run1.out");

  std::string input = ReplaceLine(kDitchInput, "OnLine                OptHyd",
                                  std::string(c.OptHyd) + " OptHyd");
  input = ReplaceLine(input, "OnLine                OptTem", std::string(c.OptTem) + " OptTem");
  std::ofstream(scratch.Dir() / "run1.drq") << input << "Yes print_ConSysWatLay\n";
  std::ostringstream console;
  FateRun second({"dreska_focus_311", "run1"}, mu::RunEnvIO::Captured(console, scratch.Dir()));
  ASSERT_EQ(second.Run(), 0) << console.str();

  EXPECT_EQ(fs::last_write_time(hyd) != old, c.Hydrology);
  // With OptTem OnLine the start of the run removes the water-temperature
  // file of the earlier run, and only a complete one takes its place: a run
  // of the hydrology only leaves none.
  EXPECT_EQ(fs::exists(tem) && fs::last_write_time(tem) != old, c.Temperature);
  if (!c.Temperature) {
    EXPECT_EQ(fs::exists(tem), std::string(c.OptTem) == "OffLine");
  }
  EXPECT_EQ(second.Dsp().NumSubSteps() > 0, c.Substance);
  const std::string out = testsupport::ReadText(scratch.Dir() / "run1.out");
  EXPECT_EQ(out.find("ConSysWatLay_Parent") != std::string::npos, c.Substance) << out;
  EXPECT_TRUE(fs::exists(scratch.Dir() / "dreska.ok"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, LoopSelection,
    ::testing::Values(LoopCase{"OnLine", "OnLine", true, true, true},
                      LoopCase{"OnLine", "OffLine", true, false, true},
                      LoopCase{"OnLine", "Only", true, true, false},
                      LoopCase{"OffLine", "OnLine", false, true, true},
                      LoopCase{"OffLine", "OffLine", false, false, true},
                      LoopCase{"OffLine", "Only", false, true, false},
                      LoopCase{"Only", "OnLine", true, false, false}),
    [](const ::testing::TestParamInfo<LoopCase>& info) {
      return std::string(info.param.OptHyd) + "_" + info.param.OptTem;
    });

}  // namespace
}  // namespace fate
