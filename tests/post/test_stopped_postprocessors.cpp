// The postprocessors stopped from outside (SIGTERM, or SIGINT from Ctrl-C)
// while they run end as their error end does: the error file names the
// signal, and no lock, no result (staged or under its name) and no success
// marker is left. The run is held at a known point without a feature of its
// own: its log is a named pipe here, and the opening of the log waits until
// the test opens the other end, which it does only once the signal is sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#include "tests/post/dreska_series.h"
#include "tests/support/scratch.h"
#include "tests/support/signalled_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ScratchDir;

struct StopCase {
  const char* Name;
  const char* Program;
  const char* RunId;
  int Signal;
  const char* SignalName;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.Name; }

// The inputs of a run; their names.
std::set<std::string> WriteInputs(const StopCase& c, const fs::path& dir) {
  std::set<std::string> names;
  if (std::string(c.Program) == "DRESKA_vado") {
    std::ofstream(dir / "373.out", std::ios::binary)
        << posttest::SeriesText(posttest::AnnualMaximaSeries(33));
    names.insert("373.out");
  } else {
    const fs::path fixtures = fs::path(DRESKA_SOURCE_DIR) / "tests" / "post" / "fixtures" / "przm";
    for (const auto& e : fs::directory_iterator(fixtures)) {
      fs::copy_file(e.path(), dir / e.path().filename());
      names.insert(e.path().filename().string());
    }
  }
  return names;
}

class StoppedPostprocessor : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedPostprocessor, LeavesOnlyTheErrorFileThatNamesTheSignal) {
  const StopCase& c = GetParam();
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / c.Program;
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("post_stop_");
  ScratchDir consoleDir("post_stop_console_");
  std::set<std::string> expected = WriteInputs(c, dir.Path());
  const std::string id = c.RunId;
  const fs::path log = dir.Path() / (id + ".log");
  ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);

  testsupport::SignalledRun run({program.string(), id}, dir.Path(), consoleDir.Path() / "console.txt");
  ASSERT_TRUE(run.Started());
  // The lock comes before the log is opened; from then on the run waits.
  ASSERT_TRUE(run.WaitUntil([&] { return fs::exists(dir.Path() / (id + ".lock")); }))
      << ReadText(consoleDir.Path() / "console.txt");
  run.Send(c.Signal);
  // The reading end, held open until the program has ended (a write into a
  // pipe without a reader would end the program by SIGPIPE).
  const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int status = run.Wait();
  ::close(reader);

  EXPECT_EQ(status, 1) << ReadText(consoleDir.Path() / "console.txt");
  const std::string err = ReadText(dir.Path() / (id + ".err"));
  EXPECT_NE(err.find(std::string("Run stopped by signal ") + c.SignalName), std::string::npos) << err;
  expected.insert({id + ".log", id + ".err"});
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StoppedPostprocessor,
    ::testing::Values(StopCase{"DreskaVadoSIGTERM", "DRESKA_vado", "373", SIGTERM, "SIGTERM"},
                      StopCase{"DreskaVadoSIGINT", "DRESKA_vado", "373", SIGINT, "SIGINT"},
                      StopCase{"PrzmVadoSIGTERM", "PRZM_vado", "postproc", SIGTERM, "SIGTERM"},
                      StopCase{"PrzmVadoSIGINT", "PRZM_vado", "postproc", SIGINT, "SIGINT"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.Name); });

}  // namespace
