// How a run ends when the disk is full, when its success marker cannot be
// written, when its name is already running in the folder, and when an
// earlier run left a water-temperature file cut short: a success only over
// complete files, and nothing left that a later run could take for complete.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fate/core/input_stamp.h"
#include "tests/fate/run/fate_run_fixture.h"
#include "tests/support/signalled_run.h"

namespace fate::testing {
namespace {

namespace fs = std::filesystem;

// The files of a folder that a run leaves only while it runs.
std::string Leftovers(const fs::path& dir) {
  std::string found;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".tmp") || name.ends_with(".lock") || name.ends_with(".part"))
      found += name + " ";
  }
  return found;
}

// A write through a stream whose device is /dev/full fails as on a full disk.
bool DiskFullDevice() {
  std::ofstream probe("/dev/full");
  return probe.is_open();
}

class FullDisk : public ::testing::TestWithParam<const char*> {};

// The named file of the run lies on a full disk: whether the failure comes
// at a write, at the last flush or at the close, the run ends with an error
// that names the file and the reason, without a success marker and without
// results.
TEST_P(FullDisk, EndsTheRunWithAnErrorNamingTheFile) {
  if (!DiskFullDevice()) GTEST_SKIP() << "no /dev/full to stand for a full disk";
  const std::string file = GetParam();
  FateRunScratch scratch(kDitchInput + "Yes print_ConSysWatLay\n");
  fs::create_symlink("/dev/full", scratch.Dir() / file);
  EXPECT_EQ(scratch.Run().Run(), 1) << scratch.Console();
  const std::string err = scratch.Read("run1.err");
  EXPECT_NE(err.find("Cannot write to file " + (scratch.Dir() / file).string() +
                     ": the disk is full"),
            std::string::npos)
      << err;
  EXPECT_NE(scratch.Console().find("An error occurred - program stopped"), std::string::npos);
  EXPECT_FALSE(scratch.Exists("dreska.ok"));
  for (const char* result : {"run1.out", "run1.sum", "run1.hyd", "run1.tem"})
    EXPECT_FALSE(fs::is_symlink(scratch.Dir() / result) || scratch.Exists(result)) << result;
  EXPECT_EQ(Leftovers(scratch.Dir()), "");
}

INSTANTIATE_TEST_SUITE_P(Outputs, FullDisk,
                         ::testing::Values("run1.out", "run1.sum", "run1.log"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(n.find('.') + 1);
                         });

// The disk is full for one scratch file of the run, which is short enough
// for its rows to reach the disk only at its last flush (the events at
// their flush, the temperature rows at their close): the run
// ends with an error naming the file and the reason, and leaves no result.
class FullAtTheLastFlush : public ::testing::TestWithParam<const char*> {};

TEST_P(FullAtTheLastFlush, EndsTheRunWithAnErrorNamingTheFile) {
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "dreska_focus_311";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  const std::string file = GetParam();
  FateRunScratch scratch(kDitchInput + "Yes print_ConSysWatLay\n");
  testsupport::ScratchDir consoleDir("dreska_full_console_");
  testsupport::SignalledRun run({program.string(), "run1.drq"}, scratch.Dir(),
                                consoleDir.Path() / "console.txt",
                                {std::string("LD_PRELOAD=") + DRESKA_FULL_DISK_PRELOAD,
                                 "ASAN_OPTIONS=verify_asan_link_order=0",
                                 "DRESKA_FULL_FILE=" + file, "DRESKA_FULL_AFTER=0"});
  const std::string console = testsupport::ReadText(consoleDir.Path() / "console.txt");
  EXPECT_EQ(run.Wait(), 1) << console;
  const std::string err = scratch.Read("run1.err");
  EXPECT_NE(err.find("Cannot write to file " + (scratch.Dir() / file).string() +
                     ": the disk is full"),
            std::string::npos)
      << err;
  EXPECT_FALSE(scratch.Exists("dreska.ok"));
  for (const char* result : {"run1.out", "run1.sum", "run1.hyd", "run1.tem"})
    EXPECT_FALSE(scratch.Exists(result)) << result;
  EXPECT_EQ(Leftovers(scratch.Dir()), "");
}

INSTANTIATE_TEST_SUITE_P(ScratchFiles, FullAtTheLastFlush,
                         ::testing::Values("run1_evtfil.tmp", "run1_WatTem.tmp"),
                         [](const auto& info) {
                           const std::string n = info.param;
                           return n.substr(5, n.find('.') - 5);
                         });

// The marker comes last and is checked: a folder in its place is an error.
TEST(RunEnd, AMarkerThatCannotBeWrittenIsAnError) {
  FateRunScratch scratch(kDitchInput);
  fs::create_directory(scratch.Dir() / "dreska.ok");
  EXPECT_EQ(scratch.Run().Run(), 1) << scratch.Console();
  const std::string err = scratch.Read("run1.err");
  EXPECT_NE(err.find("Cannot write the success marker " + (scratch.Dir() / "dreska.ok").string()),
            std::string::npos)
      << err;
  EXPECT_TRUE(fs::is_directory(scratch.Dir() / "dreska.ok"));
  EXPECT_FALSE(scratch.Exists("run1.out"));
  EXPECT_FALSE(scratch.Exists("run1.sum"));
  EXPECT_EQ(Leftovers(scratch.Dir()), "");
}

// A run of the same name in the folder holds the lock: this run is refused
// at once and leaves that run's files as they are. Once the holder is gone
// (a killed run's lock dies with its process), the lock file left behind
// blocks nothing.
TEST(RunEnd, TheSameRunIdTwiceInOneFolderIsRefused) {
  FateRunScratch scratch(kDitchInput);
  const fs::path lock = scratch.Dir() / "run1.lock";
  for (const char* name : {"run1.out", "run1.err", "run1.tem", "dreska.ok"})
    std::ofstream(scratch.Dir() / name) << "of the running run\n";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(scratch.Run().Run(), 1);
  EXPECT_NE(scratch.Console().find("Run run1 is already running in " + scratch.Dir().string()),
            std::string::npos)
      << scratch.Console();
  for (const char* name : {"run1.out", "run1.err", "run1.tem", "dreska.ok"})
    EXPECT_EQ(scratch.Read(name), "of the running run\n") << name;
  EXPECT_FALSE(scratch.Exists("run1.log"));
  ::close(fd);

  std::ostringstream console;
  FateRun again({"dreska_focus_311", "run1"}, mu::RunEnvIO::Captured(console, scratch.Dir()));
  EXPECT_EQ(again.Run(), 0) << console.str();
  EXPECT_TRUE(scratch.Exists("dreska.ok"));
  EXPECT_EQ(Leftovers(scratch.Dir()), "");
}

// An earlier run left run1.tem empty (killed while it ran) or without its
// stamp line (killed before it was stamped). Under Automatic it is computed
// afresh; under OffLine it is refused with a message that says why.
struct CutTemCase {
  const char* label;
  const char* optTem;
  bool empty;
};

class CutTemperatureFile : public ::testing::TestWithParam<CutTemCase> {};

TEST_P(CutTemperatureFile, IsComputedAfreshOrRefused) {
  const CutTemCase& c = GetParam();
  FateRunScratch first(kDitchInput);
  ASSERT_EQ(first.Run().Run(), 0) << first.Console();
  std::string tem = first.Read("run1.tem");
  ASSERT_EQ(tem.rfind(kInputStampMark, 0), 0u);
  const std::string stamped = tem;
  tem = c.empty ? std::string() : tem.substr(tem.find('\n') + 1);
  std::ofstream(first.Dir() / "run1.tem") << tem;
  // What a killed run leaves on the way: the next run removes it.
  std::ofstream(first.Dir() / "run1.tem.stamp.tmp") << "half a copy";
  std::ofstream(first.Dir() / "run1_WatTem.tmp") << "half the rows";
  std::ofstream(first.Dir() / "run1.drq")
      << ReplaceLine(kDitchInput, "OnLine                OptTem",
                     std::string(c.optTem) + " OptTem");

  std::ostringstream console;
  FateRun second({"dreska_focus_311", "run1"}, mu::RunEnvIO::Captured(console, first.Dir()));
  const int status = second.Run();
  if (std::string(c.optTem) == "Automatic") {
    EXPECT_EQ(status, 0) << console.str();
    EXPECT_NE(first.Read("run1.log").find(" File empty or incomplete (no stamp line) - run it again..."),
              std::string::npos);
    EXPECT_EQ(first.Read("run1.tem"), stamped);
  } else {
    EXPECT_EQ(status, 1);
    const std::string err = first.Read("run1.err");
    EXPECT_NE(err.find("The water-temperature file run1.tem is empty or incomplete"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Compute the water temperature afresh"), std::string::npos);
    EXPECT_FALSE(first.Exists("dreska.ok"));
    EXPECT_EQ(first.Read("run1.tem"), tem);  // not this run's to remove
  }
  EXPECT_EQ(Leftovers(first.Dir()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CutTemperatureFile,
    ::testing::Values(CutTemCase{"EmptyAutomatic", "Automatic", true},
                      CutTemCase{"UnstampedAutomatic", "Automatic", false},
                      CutTemCase{"EmptyOffLine", "OffLine", true},
                      CutTemCase{"UnstampedOffLine", "OffLine", false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace fate::testing
