// The postprocessors and the runoff stand-in stopped from outside (SIGTERM,
// or SIGINT from Ctrl-C) while they run end as their error end does: the
// error file (the stand-in's message) names the signal, and no lock, no
// result (staged or under its name) and no success marker is left. The run
// is held at a known point without a feature of its own: a file it reads or
// writes is a named pipe here, whose opening waits until the test opens the
// other end, which it does only once the signal is sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <cerrno>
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

// The stand-in on a field without applications; its weather file is the
// pipe, opened once the input file is read.
class StoppedRunoffStandIn : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedRunoffStandIn, LeavesNoTimeSeriesAndSaysWhy) {
  const StopCase& c = GetParam();
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "przm_standin";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("standin_stop_");
  ScratchDir consoleDir("standin_stop_console_");
  std::ofstream(dir.Path() / "FIELD.RUN") << "METEOROLOGY      weather.met\nTIME SERIES      FIELD.ZTS\n";
  std::ofstream(dir.Path() / "FIELD.INP")
      << "Crop: MAIZE\nSoil Series: loam\nCURVE NUMBER          76\nBULK DENSITY          1.40\n"
         "WATER CONTENT         0.30\nMIXING DEPTH          0.02\nRUNOFF EXTRACTION     0.10\n"
         "EROSION FACTOR        10.\nDEGRADATION RATE      0.01\nHORIZON 1  10.0   1.450   5.0\n"
         "Chemical Input Data:\n0 applications\nParent\nEND OF APPLICATIONS\n";
  const fs::path weather = dir.Path() / "weather.met";
  ASSERT_EQ(::mkfifo(weather.c_str(), 0644), 0);

  testsupport::SignalledRun run({program.string(), "FIELD.INP"}, dir.Path(),
                                consoleDir.Path() / "console.txt");
  ASSERT_TRUE(run.Started());
  // The writing end opens once the stand-in has opened the reading end.
  int writer = -1;
  ASSERT_TRUE(run.WaitUntil([&] {
    writer = ::open(weather.c_str(), O_WRONLY | O_NONBLOCK);
    return writer >= 0;
  })) << ReadText(consoleDir.Path() / "console.txt");
  run.Send(c.Signal);
  const std::string days = "Field 1980 1 1 2300.0 4.0 0.85 0.70 4.0 101.3 2.5 0.30\n"
                           "Field 1980 1 2 2100.0 2.0 0.85 0.70 4.0 101.3 30.0 0.30\n";
  ASSERT_EQ(::write(writer, days.data(), days.size()), static_cast<ssize_t>(days.size()));
  ::close(writer);
  const int status = run.Wait();

  const std::string console = ReadText(consoleDir.Path() / "console.txt");
  EXPECT_EQ(status, 2) << console;  // its end on bad input
  EXPECT_NE(console.find(std::string("Run stopped by signal ") + c.SignalName), std::string::npos)
      << console;
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"FIELD.INP", "FIELD.RUN", "weather.met"}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StoppedRunoffStandIn,
    ::testing::Values(StopCase{"SIGTERM", "przm_standin", "FIELD", SIGTERM, "SIGTERM"},
                      StopCase{"SIGINT", "przm_standin", "FIELD", SIGINT, "SIGINT"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.Name); });

}  // namespace
