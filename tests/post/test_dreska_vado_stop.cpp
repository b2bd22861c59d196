// DRESKA_vado stopped from outside (SIGTERM, or SIGINT from Ctrl-C) while it
// runs ends as its error end does: the error file names the signal, and no
// lock, no summary file (staged or under its name) and no success marker is
// left. The run is held at a known point without a feature of its own: the
// fate model's log, which the postprocessor opens to write after it, is a
// named pipe here, and its opening waits until the test opens the other end,
// which it does only once the signal is sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/post/dreska_series.h"
#include "tests/support/scratch.h"
#include "tests/support/signalled_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ScratchDir;

const fs::path kProgram = fs::path(DRESKA_BINARY_DIR) / "DRESKA_vado";

struct StopCase {
  int Signal;
  const char* Name;
};

class StoppedDreskaVado : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedDreskaVado, LeavesOnlyTheErrorFileThatNamesTheSignal) {
  if (!fs::exists(kProgram)) GTEST_SKIP() << "program not built: " << kProgram;
  ScratchDir dir("dreska_vado_stop_");
  ScratchDir consoleDir("dreska_vado_stop_console_");
  {
    std::ofstream out(dir.Path() / "373.out", std::ios::binary);
    out << posttest::SeriesText(posttest::AnnualMaximaSeries(33));
  }
  const fs::path log = dir.Path() / "373.log";
  ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);

  testsupport::SignalledRun run({kProgram.string(), "373"}, dir.Path(),
                                consoleDir.Path() / "console.txt");
  ASSERT_TRUE(run.Started());
  // The lock comes before the log is opened; from then on the run waits.
  ASSERT_TRUE(run.WaitUntil([&] { return fs::exists(dir.Path() / "373.lock"); }))
      << ReadText(consoleDir.Path() / "console.txt");
  run.Send(GetParam().Signal);
  // The reading end, held open until the program has ended (a write into a
  // pipe without a reader would end the program by SIGPIPE).
  const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int status = run.Wait();
  ::close(reader);

  EXPECT_EQ(status, 1) << ReadText(consoleDir.Path() / "console.txt");
  const std::string err = ReadText(dir.Path() / "373.err");
  EXPECT_NE(err.find(std::string("Run stopped by signal ") + GetParam().Name), std::string::npos)
      << err;
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"373.out", "373.log", "373.err"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedDreskaVado,
                         ::testing::Values(StopCase{SIGTERM, "SIGTERM"}, StopCase{SIGINT, "SIGINT"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
