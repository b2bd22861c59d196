// A run of the fate model stopped from outside (SIGTERM, SIGINT from Ctrl-C
// or SIGHUP from a closed terminal) in the middle of its substance loop ends
// at its next step as an error end does: the error file names the signal,
// the run does not go on to its end, and nothing else of the run is left: no
// scratch file, no lock, no success marker, no time series or summary cut
// short under its final name, no hydrology or temperature file of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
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
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.Name; }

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
  const std::string console = ReadText(consoleDir.Path() / "console.txt");
  EXPECT_NE(console.find("An error occurred - program stopped"), std::string::npos);
  // Stopped at its next step: years before its end, which would have said
  // how long the run took.
  EXPECT_EQ(console.find("End of DRESKA"), std::string::npos) << console;
  EXPECT_EQ(ReadText(dir.Path() / "ditch_20y.log").find("The run time was"), std::string::npos);
  // What is left: the inputs, the error file and the log (the log of an
  // error end stays; it reads as no result).
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path()))
    if (inputs.count(e.path().filename().string()) == 0) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"ditch_20y.err", "ditch_20y.log"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedFateRun,
                         ::testing::Values(StopCase{SIGTERM, "SIGTERM"}, StopCase{SIGINT, "SIGINT"},
                                           StopCase{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.Name);
                         });

// A run killed outright (SIGKILL, a power cut) while its hydrology or its
// temperature loop writes its rows leaves no hydrology or temperature file
// under the file's own name: only a complete, stamped file takes that name,
// so that no later run (OffLine) can take a part for the whole.
struct KillCase {
  const char* Name;
  const char* RunId;
  const char* Rows;  // the scratch file of the rows being written
  const char* File;  // the file that must not be there
};

// The hydrology example lengthened to ten years of hourly drainage.
void TenYearsOfHydrology(const fs::path& dir) {
  const fs::path example = fs::path(DRESKA_SOURCE_DIR) / "examples" / "hyd_ditch";
  {
    std::ifstream in(example / "hyd_ditch.drq");
    std::ofstream out(dir / "hyd_ditch.drq");
    for (std::string line; std::getline(in, line);) {
      if (line.find("TimEnd") != std::string::npos) line = "01-Jan-1990           TimEnd";
      out << line << '\n';
    }
  }
  std::ifstream in(example / "hyd_ditch.m2z");
  std::ofstream out(dir / "hyd_ditch.m2z");
  for (std::string line; std::getline(in, line) && (line[0] == '*' || line[0] == '#');)
    out << line << '\n';
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  using namespace std::chrono;
  const sys_days first = year{1980} / January / 1;
  const sys_days last = year{1990} / January / 1;
  for (sys_days d = first; d < last; d += days{1}) {
    for (int h = 1; h <= 24; ++h) {
      const year_month_day ymd{h == 24 ? d + days{1} : d};
      char row[64];
      std::snprintf(row, sizeof row, "%02u-%s-%04d-%02d:00   %.4f           0.0\n",
                    static_cast<unsigned>(ymd.day()),
                    kMonths[static_cast<unsigned>(ymd.month()) - 1], static_cast<int>(ymd.year()),
                    h % 24, h >= 5 && h <= 19 ? 0.5 - 0.06 * std::abs(h - 12) : 0.02);
      out << row;
    }
  }
}

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.Name; }

class KilledFateRun : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledFateRun, LeavesNoRowsUnderTheFilesOwnName) {
  if (!fs::exists(kProgram)) GTEST_SKIP() << "program not built: " << kProgram;
  const KillCase& c = GetParam();
  ScratchDir dir("dreska_kill_");
  ScratchDir consoleDir("dreska_kill_console_");
  if (std::string(c.RunId) == "ditch_20y") {
    for (const auto& e : fs::directory_iterator(kExample))
      fs::copy_file(e.path(), dir.Path() / e.path().filename());
  } else {
    TenYearsOfHydrology(dir.Path());
  }
  const fs::path rows = dir.Path() / c.Rows;
  testsupport::SignalledRun run({kProgram.string(), std::string(c.RunId) + ".drq"}, dir.Path(),
                                consoleDir.Path() / "console.txt");
  ASSERT_TRUE(run.Started());
  // Years of rows to come once the first block of them is on the disk.
  const bool running = run.WaitUntil([&] {
    std::error_code ec;
    return fs::file_size(rows, ec) > 0 && !ec;
  });
  ASSERT_TRUE(running) << "the run ended before it wrote rows: "
                       << ReadText(consoleDir.Path() / "console.txt");
  EXPECT_FALSE(fs::exists(dir.Path() / c.File)) << "while the rows are written";
  run.Send(SIGKILL);
  EXPECT_EQ(run.Wait(), 128 + SIGKILL);
  EXPECT_FALSE(fs::exists(dir.Path() / c.File));
}

INSTANTIATE_TEST_SUITE_P(
    Loops, KilledFateRun,
    ::testing::Values(KillCase{"Hydrology", "hyd_ditch", "hyd_ditch_hyd.tmp", "hyd_ditch.hyd"},
                      KillCase{"Temperature", "ditch_20y", "ditch_20y_WatTem.tmp", "ditch_20y.tem"}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.Name); });

// A run killed outright while it writes its success marker (as the
// marker's file closes, or complete but not yet under its name) leaves no
// marker at all, not one cut short that a reader could count; the next run
// of the id removes what the killed one left of it and ends with its own,
// complete.
struct MarkerKill {
  const char* Name;
  const char* Moment;  // the preload's moment, with SIGKILL
};
void PrintTo(const MarkerKill& c, std::ostream* os) { *os << c.Name; }

class FateRunKilledAtItsMarker : public ::testing::TestWithParam<MarkerKill> {};

TEST_P(FateRunKilledAtItsMarker, LeavesNoMarkerAndTheNextRunAWholeOne) {
  if (!fs::exists(kProgram)) GTEST_SKIP() << "program not built: " << kProgram;
  ScratchDir dir("dreska_marker_kill_");
  ScratchDir consoleDir("dreska_marker_kill_console_");
  const fs::path example = fs::path(DRESKA_SOURCE_DIR) / "examples" / "focus_ditch";
  for (const auto& e : fs::directory_iterator(example)) fs::copy_file(e.path(), dir.Path() / e.path().filename());
  const fs::path console = consoleDir.Path() / "console.txt";
  {
    testsupport::SignalledRun killed({kProgram.string(), "focus_ditch.drq"}, dir.Path(), console,
                                     {std::string("LD_PRELOAD=") + DRESKA_STOP_AT_RENAME_PRELOAD,
                                      "ASAN_OPTIONS=verify_asan_link_order=0", GetParam().Moment,
                                      "DRESKA_STOP_SIGNAL=" + std::to_string(SIGKILL)});
    ASSERT_TRUE(killed.Started());
    ASSERT_EQ(killed.Wait(), 128 + SIGKILL) << "the moment was not reached: " << ReadText(console);
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "dreska.ok"));

  testsupport::SignalledRun next({kProgram.string(), "focus_ditch.drq"}, dir.Path(), console);
  ASSERT_TRUE(next.Started());
  ASSERT_EQ(next.Wait(), 0) << ReadText(console);
  EXPECT_EQ(ReadText(dir.Path() / "dreska.ok"), "Run succesfully terminated!\n");
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.ends_with(".part") || name.ends_with(".tmp") || name.ends_with(".lock")) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, FateRunKilledAtItsMarker,
    ::testing::Values(MarkerKill{"AsItCloses", "DRESKA_STOP_AT_CLOSE=focus_ditch_dreska.ok.part"},
                      MarkerKill{"BeforeItsName", "DRESKA_KILL_AT_RENAME=0"}),
    [](const ::testing::TestParamInfo<MarkerKill>& info) { return std::string(info.param.Name); });

}  // namespace
