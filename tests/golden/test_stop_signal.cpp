// A run of the fate model stopped from outside (SIGTERM, or SIGINT from
// Ctrl-C) in the middle of its substance loop ends as an error end does: the
// error file names the signal, and nothing else of the run is left: no
// scratch file, no lock, no success marker, no time series or summary cut
// short under its final name, no hydrology or temperature file of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/scratch.h"
#include "tests/support/signalled_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ScratchDir;

const fs::path kProgram = fs::path(DRESKA_BINARY_DIR) / "dreska_focus_311";
const fs::path kExample = fs::path(DRESKA_SOURCE_DIR) / "examples" / "ditch_20y";

struct StopCase {
  int Signal;
  const char* Name;
};

class StoppedFateRun : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedFateRun, LeavesOnlyTheErrorFileThatNamesTheSignal) {
  if (!fs::exists(kProgram)) GTEST_SKIP() << "program not built: " << kProgram;
  ScratchDir dir("dreska_stop_");
  ScratchDir consoleDir("dreska_stop_console_");
  std::set<std::string> inputs;
  for (const auto& e : fs::directory_iterator(kExample)) {
    fs::copy_file(e.path(), dir.Path() / e.path().filename());
    inputs.insert(e.path().filename().string());
  }
  const fs::path out = dir.Path() / "ditch_20y.out";
  testsupport::SignalledRun run({kProgram.string(), "ditch_20y.drq"}, dir.Path(),
                                consoleDir.Path() / "console.txt");
  ASSERT_TRUE(run.Started());
  // Twenty years of hourly steps: the signal comes once the time series has
  // its first rows on the disk, years before the end of the run.
  const bool running = run.WaitUntil([&] {
    std::error_code ec;
    return fs::exists(dir.Path() / "ditch_20y.lock", ec) && fs::file_size(out, ec) > 0 && !ec;
  });
  ASSERT_TRUE(running) << "the run ended before it wrote its time series: "
                       << ReadText(consoleDir.Path() / "console.txt");
  run.Send(GetParam().Signal);
  const int status = run.Wait();

  // The error end's status, not a death by the signal.
  EXPECT_EQ(status, 1) << ReadText(consoleDir.Path() / "console.txt");
  const std::string err = ReadText(dir.Path() / "ditch_20y.err");
  EXPECT_NE(err.find(std::string("Run stopped by signal ") + GetParam().Name), std::string::npos)
      << err;
  EXPECT_NE(ReadText(consoleDir.Path() / "console.txt").find("An error occurred - program stopped"),
            std::string::npos);
  // What is left: the inputs, the error file and the log (the log of an
  // error end stays; it reads as no result).
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path()))
    if (inputs.count(e.path().filename().string()) == 0) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"ditch_20y.err", "ditch_20y.log"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedFateRun,
                         ::testing::Values(StopCase{SIGTERM, "SIGTERM"}, StopCase{SIGINT, "SIGINT"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
