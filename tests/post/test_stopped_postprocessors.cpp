// The postprocessors and the runoff stand-in stopped from outside (SIGTERM,
// SIGINT from Ctrl-C, or SIGHUP from a closed terminal) while they run end
// as their error end does: the error file (the stand-in's message) names
// the signal, and no lock, no result (staged or under its name) and no
// success marker is left; a second signal ends a program at once. A stop
// that lands while a postprocessor gives its results their names (before,
// between or after the renames) still ends it as an error, and earlier
// files of those names stay as they were. The run is held at a known point
// without a feature of its own: a file it reads or writes is a named pipe
// here, whose opening waits until the test opens the other end, which it
// does only once the signal is sent; the moment of a rename is reached
// through a preloaded library. Typed at a terminal, a postprocessor stopped
// at its pause prompt or on a terminal paused with Ctrl-S ends within about
// a second as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/post/dreska_series.h"
#include "tests/support/scratch.h"
#include "tests/support/signalled_run.h"
#include "tests/support/terminal_reader.h"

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
                      StopCase{"DreskaVadoSIGHUP", "DRESKA_vado", "373", SIGHUP, "SIGHUP"},
                      StopCase{"PrzmVadoSIGTERM", "PRZM_vado", "postproc", SIGTERM, "SIGTERM"},
                      StopCase{"PrzmVadoSIGINT", "PRZM_vado", "postproc", SIGINT, "SIGINT"},
                      StopCase{"PrzmVadoSIGHUP", "PRZM_vado", "postproc", SIGHUP, "SIGHUP"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.Name); });

// The stand-in's run and input file of a field without applications; its
// weather file is weather.met, its series FIELD.ZTS.
void WriteStandInField(const fs::path& dir) {
  std::ofstream(dir / "FIELD.RUN") << "METEOROLOGY      weather.met\nTIME SERIES      FIELD.ZTS\n";
  std::ofstream(dir / "FIELD.INP")
      << "Crop: MAIZE\nSoil Series: loam\nCURVE NUMBER          76\nBULK DENSITY          1.40\n"
         "WATER CONTENT         0.30\nMIXING DEPTH          0.02\nRUNOFF EXTRACTION     0.10\n"
         "EROSION FACTOR        10.\nDEGRADATION RATE      0.01\nHORIZON 1  10.0   1.450   5.0\n"
         "Chemical Input Data:\n0 applications\nParent\nEND OF APPLICATIONS\n";
}

// The stand-in on a field without applications; its weather file is the
// pipe, opened once the input file is read.
class StoppedRunoffStandIn : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedRunoffStandIn, LeavesNoTimeSeriesAndSaysWhy) {
  const StopCase& c = GetParam();
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "przm_standin";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("standin_stop_");
  ScratchDir consoleDir("standin_stop_console_");
  WriteStandInField(dir.Path());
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
                      StopCase{"SIGINT", "przm_standin", "FIELD", SIGINT, "SIGINT"},
                      StopCase{"SIGHUP", "przm_standin", "FIELD", SIGHUP, "SIGHUP"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.Name); });

// The stand-in stopped while it writes its time series: the file it writes
// is the pipe, read in part and then left full, so that the signal comes in
// the middle of the series; the rest is read once it is sent. Nothing of
// the series is left, under its name or its temporary one.
class RunoffStandInStoppedWhileItWrites : public ::testing::TestWithParam<StopCase> {};

TEST_P(RunoffStandInStoppedWhileItWrites, LeavesNoPartOfItsSeries) {
  const StopCase& c = GetParam();
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "przm_standin";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("standin_write_stop_");
  ScratchDir consoleDir("standin_write_stop_console_");
  WriteStandInField(dir.Path());
  {
    // 3000 days: some 300 kB of series, several times what the pipe holds.
    std::ofstream weather(dir.Path() / "weather.met");
    for (int i = 0; i < 3000; ++i)
      weather << "Field " << 1980 + i / 336 << " " << 1 + (i / 28) % 12 << " " << 1 + i % 28
              << " 2300.0 4.0 0.85 0.70 4.0 101.3 " << (i % 7 == 0 ? "30.0" : "0.0") << " 0.30\n";
  }
  const fs::path series = dir.Path() / "FIELD.ZTS.part";
  ASSERT_EQ(::mkfifo(series.c_str(), 0644), 0);
  const int reader = ::open(series.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  testsupport::SignalledRun run({program.string(), "FIELD.INP"}, dir.Path(), consoleDir.Path() / "console.txt");
  ASSERT_TRUE(run.Started());
  // Its first lines; then the pipe fills and the stand-in waits in a write.
  std::string read;
  char block[4096];
  ASSERT_TRUE(run.WaitUntil([&] {
    const ssize_t n = ::read(reader, block, sizeof block);
    if (n > 0) read.append(block, static_cast<std::size_t>(n));
    return read.size() >= 8192;
  })) << ReadText(consoleDir.Path() / "console.txt");
  run.Send(c.Signal);
  // The pipe may still have room for what the stand-in holds: it can then
  // end before the signal is seen taken, which is as good.
  run.WaitUntilTaken(c.Signal);
  // The rest, until the stand-in closes its end.
  for (;;) {
    const ssize_t n = ::read(reader, block, sizeof block);
    if (n == 0) break;
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    if (n < 0) ::usleep(1000);
  }
  ::close(reader);
  const int status = run.Wait();

  const std::string console = ReadText(consoleDir.Path() / "console.txt");
  EXPECT_EQ(status, 2) << console;
  EXPECT_NE(console.find(std::string("Run stopped by signal ") + c.SignalName), std::string::npos) << console;
  EXPECT_FALSE(fs::exists(dir.Path() / "FIELD.ZTS"));
  EXPECT_FALSE(fs::exists(series));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, RunoffStandInStoppedWhileItWrites,
    ::testing::Values(StopCase{"SIGTERM", "przm_standin", "FIELD", SIGTERM, "SIGTERM"},
                      StopCase{"SIGHUP", "przm_standin", "FIELD", SIGHUP, "SIGHUP"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.Name); });

// A second stop signal ends a program at once (the user insists): the
// program, held before its log opens, is not let on after the first one.
class SecondStopSignal : public ::testing::TestWithParam<StopCase> {};

TEST_P(SecondStopSignal, EndsTheProgramAtOnce) {
  const StopCase& c = GetParam();
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / c.Program;
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("post_second_stop_");
  ScratchDir consoleDir("post_second_stop_console_");
  WriteInputs(c, dir.Path());
  const std::string id = c.RunId;
  const fs::path log = dir.Path() / (id + ".log");
  ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);

  testsupport::SignalledRun run({program.string(), id}, dir.Path(), consoleDir.Path() / "console.txt");
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitUntil([&] { return fs::exists(dir.Path() / (id + ".lock")); }))
      << ReadText(consoleDir.Path() / "console.txt");
  run.Send(c.Signal);
  ASSERT_TRUE(run.WaitUntilTaken(c.Signal));
  run.Send(c.Signal);
  const bool ended = run.EndsWithin(std::chrono::seconds(10));
  if (!ended) {
    // Let it on, so that it ends (as its first stop asks).
    const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
    run.Wait();
    if (reader >= 0) ::close(reader);
  }
  ASSERT_TRUE(ended) << "the second signal did not end the program";
  EXPECT_EQ(run.Wait(), 128 + c.Signal);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SecondStopSignal,
    ::testing::Values(StopCase{"DreskaVadoSIGTERM", "DRESKA_vado", "373", SIGTERM, "SIGTERM"},
                      StopCase{"PrzmVadoSIGINT", "PRZM_vado", "postproc", SIGINT, "SIGINT"},
                      StopCase{"PrzmVadoSIGHUP", "PRZM_vado", "postproc", SIGHUP, "SIGHUP"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.Name); });

// A stop that lands while a postprocessor ends: as its log closes (before
// any rename), before the first rename, between two, after the last (while
// the success marker is still to come), or once the marker has its name.
// The run ends as an error, without a success marker; its results go, and
// the earlier files of their names stay exactly as they were (none new,
// none removed, no mix of the two). A run stopped before its renames makes
// none: the kill that would land at its first rename never comes.
struct RenameStop {
  const char* Name;
  const char* Program;
  const char* RunId;
  int AtRename;  // the signal right after this rename of a ".part" file (0: before the first; -1: none)
  int Signal;
  const char* SignalName;
  std::vector<std::string> Also = {};  // more of the preload's moments
};
void PrintTo(const RenameStop& c, std::ostream* os) { *os << c.Name; }

class StopWhileResultsGetTheirNames : public ::testing::TestWithParam<RenameStop> {};

TEST_P(StopWhileResultsGetTheirNames, EndsAsAnErrorAndKeepsTheEarlierFiles) {
  const RenameStop& c = GetParam();
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / c.Program;
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("post_rename_stop_");
  ScratchDir consoleDir("post_rename_stop_console_");
  const StopCase inputs{c.Name, c.Program, c.RunId, c.Signal, c.SignalName};
  std::set<std::string> expected = WriteInputs(inputs, dir.Path());
  const std::string id = c.RunId;
  // The outputs of an earlier run.
  const std::vector<std::string> outputs =
      std::string(c.Program) == "DRESKA_vado" ? std::vector<std::string>{id + "_morvel.dreska"}
                                              : std::vector<std::string>{id + ".out", id + ".p2q", id + ".morvel"};
  for (const std::string& name : outputs) {
    std::ofstream(dir.Path() / name) << "earlier " << name << "\n";
    expected.insert(name);
  }

  std::vector<std::string> env = {std::string("LD_PRELOAD=") + DRESKA_STOP_AT_RENAME_PRELOAD,
                                  "ASAN_OPTIONS=verify_asan_link_order=0",
                                  "DRESKA_STOP_SIGNAL=" + std::to_string(c.Signal)};
  if (c.AtRename >= 0) env.push_back("DRESKA_STOP_AT_RENAME=" + std::to_string(c.AtRename));
  env.insert(env.end(), c.Also.begin(), c.Also.end());
  testsupport::SignalledRun run({program.string(), id}, dir.Path(), consoleDir.Path() / "console.txt", env);
  ASSERT_TRUE(run.Started());
  const int status = run.Wait();

  const std::string console = ReadText(consoleDir.Path() / "console.txt");
  EXPECT_EQ(status, 1) << console;
  const std::string err = ReadText(dir.Path() / (id + ".err"));
  EXPECT_NE(err.find(std::string("Run stopped by signal ") + c.SignalName), std::string::npos) << err;
  for (const std::string& name : outputs)
    EXPECT_EQ(ReadText(dir.Path() / name), "earlier " + name + "\n") << name;
  // Only the inputs, the earlier outputs, the log and the error file.
  expected.insert({id + ".log", id + ".err"});
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StopWhileResultsGetTheirNames,
    ::testing::Values(RenameStop{"PrzmVadoAsItsLogCloses", "PRZM_vado", "postproc", -1, SIGINT, "SIGINT",
                                 {"DRESKA_STOP_AT_CLOSE=postproc.log", "DRESKA_KILL_AT_RENAME=0"}},
                      RenameStop{"PrzmVadoBeforeTheRenames", "PRZM_vado", "postproc", 0, SIGINT, "SIGINT"},
                      RenameStop{"PrzmVadoBetweenTwoRenames", "PRZM_vado", "postproc", 1, SIGINT, "SIGINT"},
                      RenameStop{"PrzmVadoAfterTheLastRename", "PRZM_vado", "postproc", 3, SIGHUP, "SIGHUP"},
                      RenameStop{"PrzmVadoOnceTheMarkerHasItsName", "PRZM_vado", "postproc", 4, SIGHUP, "SIGHUP"},
                      RenameStop{"DreskaVadoAsItsLogCloses", "DRESKA_vado", "373", -1, SIGTERM, "SIGTERM",
                                 {"DRESKA_STOP_AT_CLOSE=373.log", "DRESKA_KILL_AT_RENAME=0"}},
                      RenameStop{"DreskaVadoAfterItsRename", "DRESKA_vado", "373", 1, SIGTERM, "SIGTERM"},
                      RenameStop{"DreskaVadoOnceTheMarkerHasItsName", "DRESKA_vado", "373", 2, SIGINT, "SIGINT"}),
    [](const ::testing::TestParamInfo<RenameStop>& info) { return std::string(info.param.Name); });

// A result that cannot take its name (the second of three renames fails):
// the run ends as an error that says so; the one renamed goes, the earlier
// files of all three names are as they were, and none of the results is
// left under its temporary name.
TEST(StopWhileResultsGetTheirNames, AResultThatCannotTakeItsNameLeavesTheEarlierFilesAndNoPart) {
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "PRZM_vado";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("post_rename_fails_");
  ScratchDir consoleDir("post_rename_fails_console_");
  const StopCase inputs{"PrzmVadoRenameFails", "PRZM_vado", "postproc", SIGINT, "SIGINT"};
  std::set<std::string> expected = WriteInputs(inputs, dir.Path());
  const std::vector<std::string> outputs{"postproc.out", "postproc.p2q", "postproc.morvel"};
  for (const std::string& name : outputs) {
    std::ofstream(dir.Path() / name) << "earlier " << name << "\n";
    expected.insert(name);
  }
  testsupport::SignalledRun run({program.string(), "postproc"}, dir.Path(), consoleDir.Path() / "console.txt",
                                {std::string("LD_PRELOAD=") + DRESKA_STOP_AT_RENAME_PRELOAD,
                                 "ASAN_OPTIONS=verify_asan_link_order=0", "DRESKA_FAIL_AT_RENAME=2"});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.Wait(), 1) << ReadText(consoleDir.Path() / "console.txt");
  const std::string err = ReadText(dir.Path() / "postproc.err");
  EXPECT_NE(err.find("Cannot give the results their names"), std::string::npos) << err;
  EXPECT_NE(err.find("Cannot rename " + (dir.Path() / "postproc.p2q.part").string() + " to " +
                     (dir.Path() / "postproc.p2q").string() + ": " + std::strerror(EIO)),
            std::string::npos) << err;
  for (const std::string& name : outputs)
    EXPECT_EQ(ReadText(dir.Path() / name), "earlier " + name + "\n") << name;
  expected.insert({"postproc.log", "postproc.err"});
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, expected);
}

// A run of the id killed outright during its end left an earlier result
// aside (`<name>.prev`, its name free): the next run gives it its name back
// before anything else, so a stop of that run leaves it as it was and no
// `.prev` remains.
TEST(StopWhileResultsGetTheirNames, AnEarlierFileLeftAsideByAKilledEndGetsItsNameBack) {
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "PRZM_vado";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("post_rename_kept_");
  ScratchDir consoleDir("post_rename_kept_console_");
  const StopCase inputs{"PrzmVadoKept", "PRZM_vado", "postproc", SIGINT, "SIGINT"};
  std::set<std::string> expected = WriteInputs(inputs, dir.Path());
  const std::vector<std::string> outputs{"postproc.out", "postproc.p2q"};
  for (const std::string& name : outputs) {
    std::ofstream(dir.Path() / (name + ".prev")) << "earlier " << name << "\n";
    expected.insert(name);
  }
  testsupport::SignalledRun run({program.string(), "postproc"}, dir.Path(), consoleDir.Path() / "console.txt",
                                {std::string("LD_PRELOAD=") + DRESKA_STOP_AT_RENAME_PRELOAD,
                                 "ASAN_OPTIONS=verify_asan_link_order=0", "DRESKA_STOP_AT_RENAME=0",
                                 "DRESKA_STOP_SIGNAL=" + std::to_string(SIGINT)});
  ASSERT_TRUE(run.Started());
  EXPECT_EQ(run.Wait(), 1) << ReadText(consoleDir.Path() / "console.txt");
  for (const std::string& name : outputs)
    EXPECT_EQ(ReadText(dir.Path() / name), "earlier " + name + "\n") << name;
  expected.insert({"postproc.log", "postproc.err"});
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, expected);
}

// A postprocessor typed at a terminal (its input, output and error the
// terminal) and stopped where it waits on that terminal: at its error
// report's pause prompt ("Press Enter to continue"; its input wrong), or
// in a write to the terminal paused with Ctrl-S (the fate model as well). The stop ends it within
// about a second, as it does everywhere else: status 1, its error file
// keeping the reason of its error (the input's fault, or the signal), and
// nothing else of the run left: no lock, no result. So does the end of the
// input (Ctrl-D) at the prompt, no signal sent, and a line typed there
// ("abc" and Enter), which the prompt takes whole: nothing of it is left
// for the shell to read.
enum class WaitsOn { PausePrompt, PausedTerminal };

struct TerminalStop {
  const char* Name;
  const char* Program;
  const char* RunId;
  WaitsOn Where;
  const char* Reason;  // in the error file
  const char* Extension = "";  // of its argument
  const char* Typed = nullptr;  // typed at the terminal instead of the stop signal
};
void PrintTo(const TerminalStop& c, std::ostream* os) { *os << c.Name; }

// The run's inputs, wrong where the prompt is to come; their names.
std::set<std::string> WriteTerminalInputs(const TerminalStop& c, const fs::path& dir) {
  if (std::string(c.Program) == "dreska_focus_311") {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(DRESKA_SOURCE_DIR) / "examples" / "focus_ditch")) {
      fs::copy_file(e.path(), dir / e.path().filename());
      names.insert(e.path().filename().string());
    }
    return names;
  }
  const StopCase inputs{c.Name, c.Program, c.RunId, SIGTERM, "SIGTERM"};
  std::set<std::string> names = WriteInputs(inputs, dir);
  if (c.Where != WaitsOn::PausePrompt) return names;
  if (std::string(c.Program) == "DRESKA_vado") {
    // Cut short in the middle of a row.
    const std::string series = posttest::SeriesText(posttest::AnnualMaximaSeries(33));
    std::ofstream(dir / "373.out", std::ios::binary | std::ios::trunc) << series.substr(0, series.find('\n', 4000) - 30);
  } else {
    std::string inp = ReadText(dir / "postproc.inp");
    inp.replace(inp.find("Yes                   RankConc"), 3, "Maybe");
    std::ofstream(dir / "postproc.inp", std::ios::binary | std::ios::trunc) << inp;
  }
  return names;
}

// Waits until `ready` holds, at most `limit`: true then.
template <class Ready>
bool WaitFor(std::chrono::steady_clock::duration limit, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// True while the process waits in a poll, a read or a write (on its terminal).
bool WaitsInACall(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll || number == SYS_read || number == SYS_write;
}

class StopAtATerminal : public ::testing::TestWithParam<TerminalStop> {};

TEST_P(StopAtATerminal, EndsTheProgramWithinAboutASecond) {
  const TerminalStop& c = GetParam();
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / c.Program;
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("post_terminal_stop_");
  std::set<std::string> expected = WriteTerminalInputs(c, dir.Path());
  const std::string id = c.RunId;

  // The terminal, as a shell leaves it (lines, echo, Ctrl-S and Ctrl-Q).
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0) << std::strerror(errno);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminalName = ::ptsname(master);
  const int terminal = ::open(terminalName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0) << std::strerror(errno);
  termios mode {};
  ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
  mode.c_iflag |= IXON;
  mode.c_lflag |= ICANON | ECHO;
  mode.c_cc[VSTOP] = 0x13;
  mode.c_cc[VSTART] = 0x11;
  ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &mode), 0);
  // What the program shows, read by a thread of its own until the end.
  testsupport::TerminalReader shown(master, c.Where == WaitsOn::PausePrompt);
  const auto Shown = [&] { return shown.Shown(); };
  if (c.Where == WaitsOn::PausedTerminal) {
    // Ctrl-S typed: the terminal takes nothing more until Ctrl-Q.
    ASSERT_EQ(::write(master, "\x13", 1), 1);
    ASSERT_TRUE(WaitFor(std::chrono::seconds(10), [&] {
      pollfd p{terminal, POLLOUT, 0};
      return ::poll(&p, 1, 0) == 0;
    })) << "the terminal was not paused";
  }

  const std::string dirText = dir.Path().string();
  std::vector<std::string> args{program.string(), id + c.Extension};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int t = ::open(terminalName.c_str(), O_RDWR | O_NOCTTY);
    if (t < 0 || ::dup2(t, 0) < 0 || ::dup2(t, 1) < 0 || ::dup2(t, 2) < 0 || ::chdir(dirText.c_str()) != 0)
      ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = -1;
  const auto Ended = [&] { return ::waitpid(pid, &status, WNOHANG) == pid; };
  // Where it waits: the prompt shown and the program waiting in a call, or
  // its run started (the lock taken) and it waiting to write.
  const bool waits = WaitFor(std::chrono::minutes(1), [&] {
    const bool there = c.Where == WaitsOn::PausePrompt ? Shown().find("Press Enter to continue") != std::string::npos
                                                       : fs::exists(dir.Path() / (id + ".lock"));
    return there && WaitsInACall(pid);
  });
  const auto stopped = std::chrono::steady_clock::now();
  if (c.Typed != nullptr)
    ASSERT_EQ(::write(master, c.Typed, std::strlen(c.Typed)), static_cast<ssize_t>(std::strlen(c.Typed)));
  else
    ::kill(pid, SIGTERM);
  const bool ended = WaitFor(std::chrono::milliseconds(2500), Ended);
  const auto took = std::chrono::steady_clock::now() - stopped;
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  shown.Stop();
  // What the program left unread at the terminal (the shell's to read next).
  int unread = -1;
  ::ioctl(terminal, FIONREAD, &unread);
  ::close(terminal);
  ::close(master);

  ASSERT_TRUE(waits) << "it never waited there; shown: " << Shown();
  EXPECT_TRUE(ended) << "still running 2.5 s after the stop";
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  EXPECT_EQ(unread, 0);
  const std::string err = ReadText(dir.Path() / (id + ".err"));
  EXPECT_NE(err.find(c.Reason), std::string::npos) << err;
  expected.insert({id + ".log", id + ".err"});
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stop, StopAtATerminal,
    ::testing::Values(TerminalStop{"PrzmVadoAtThePausePrompt", "PRZM_vado", "postproc", WaitsOn::PausePrompt,
                                   "RankConc"},
                      TerminalStop{"DreskaVadoAtThePausePrompt", "DRESKA_vado", "373", WaitsOn::PausePrompt,
                                   "373.out"},
                      TerminalStop{"PrzmVadoAtThePausePromptEndOfInput", "PRZM_vado", "postproc",
                                   WaitsOn::PausePrompt, "RankConc", "", "\x04"},
                      TerminalStop{"DreskaVadoAtThePausePromptALineTyped", "DRESKA_vado", "373",
                                   WaitsOn::PausePrompt, "373.out", "", "abc\n"},
                      TerminalStop{"PrzmVadoOnAPausedTerminal", "PRZM_vado", "postproc", WaitsOn::PausedTerminal,
                                   "Run stopped by signal SIGTERM"},
                      TerminalStop{"DreskaVadoOnAPausedTerminal", "DRESKA_vado", "373", WaitsOn::PausedTerminal,
                                   "Run stopped by signal SIGTERM"},
                      TerminalStop{"FateModelOnAPausedTerminal", "dreska_focus_311", "focus_ditch",
                                   WaitsOn::PausedTerminal, "Run stopped by signal SIGTERM", ".drq"}),
    [](const ::testing::TestParamInfo<TerminalStop>& info) { return std::string(info.param.Name); });

}  // namespace
