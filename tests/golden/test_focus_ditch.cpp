// The example FOCUS ditch (examples/focus_ditch) as a whole run, in-process
// and through the program, compared with the reference files in
// tests/golden/focus_ditch/.
//
// The run's files that are compared: the time series (.out), the log (.log),
// the summary report (.sum), and the hydrology (.hyd) and water-temperature
// (.tem) files. A file is written by the run exactly when its reference
// exists; only the date of the run, its folder and its run time are left out
// of the comparison.
//
// To renew the references after an intended change, run the test with
// DRESKA_UPDATE_GOLDEN=1, check the new numbers against physics or a hand
// calculation, and commit them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fate/run/fate_run.h"
#include "tests/support/golden_reference.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;
const fs::path kExample = kSource / "examples" / "focus_ditch";
const fs::path kReference = kSource / "tests" / "golden" / "focus_ditch";
const char* const kCompared[] = {"focus_ditch.out", "focus_ditch.log", "focus_ditch.sum",
                                 "focus_ditch.hyd", "focus_ditch.tem"};

// A scratch folder holding a copy of every input file of the example.
fs::path Scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() /
                       ("dreska_golden_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(kExample))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
  return dir;
}

// The files are the same bit for bit whatever the build: the printed numbers
// compare exactly.
golden::CompareOptions Options() { return golden::RunOptions(); }

void CompareWithReference(const fs::path& dir) {
  if (golden::Updating()) {
    fs::create_directories(kReference);
    for (const char* name : kCompared) {
      if (fs::exists(dir / name))
        fs::copy_file(dir / name, kReference / name, fs::copy_options::overwrite_existing);
      else
        fs::remove(kReference / name);
    }
  }
  for (const char* name : kCompared) {
    SCOPED_TRACE(name);
    const bool written = fs::exists(dir / name), expected = fs::exists(kReference / name);
    EXPECT_EQ(written, expected) << (expected ? "the run did not write the file"
                                              : "the file has no reference");
    if (!written || !expected) continue;
    const auto result = golden::CompareFiles(kReference / name, dir / name, Options());
    EXPECT_TRUE(result.Same) << result.Describe();
  }
  std::ifstream ok(dir / "dreska.ok");
  std::string line;
  std::getline(ok, line);
  EXPECT_EQ(line, "Run succesfully terminated!");
  EXPECT_FALSE(fs::exists(dir / "focus_ditch.err"));
}

TEST(GoldenFocusDitch, InProcess) {
  const fs::path dir = Scratch("inprocess");
  std::ostringstream console;
  {
    fate::FateRun run({"dreska_focus_311", "focus_ditch"}, mu::RunEnvIO::Captured(console, dir));
    ASSERT_EQ(run.Run(), 0) << console.str();
  }
  CompareWithReference(dir);
  fs::remove_all(dir);
}

TEST(GoldenFocusDitch, TwiceInOneProcessGivesTheSameFiles) {
  const fs::path a = Scratch("first"), b = Scratch("second");
  std::ostringstream ca, cb;
  fate::FateRun first({"dreska_focus_311", "focus_ditch"}, mu::RunEnvIO::Captured(ca, a));
  fate::FateRun second({"dreska_focus_311", "focus_ditch"}, mu::RunEnvIO::Captured(cb, b));
  ASSERT_EQ(first.Run(), 0) << ca.str();
  ASSERT_EQ(second.Run(), 0) << cb.str();
  for (const char* name : kCompared) {
    SCOPED_TRACE(name);
    ASSERT_EQ(fs::exists(a / name), fs::exists(b / name));
    if (!fs::exists(a / name)) continue;
    const auto result = golden::CompareFiles(a / name, b / name, Options());
    EXPECT_TRUE(result.Same) << result.Describe();
  }
  fs::remove_all(a);
  fs::remove_all(b);
}

TEST(GoldenFocusDitch, ThroughTheProgram) {
  if (golden::Updating()) GTEST_SKIP() << "the references are renewed by the in-process run";
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "dreska_focus_311";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  const fs::path dir = Scratch("program");
  const std::string command = "cd \"" + dir.string() + "\" && \"" + program.string() +
                              "\" focus_ditch.drq > console.txt 2>&1 < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  CompareWithReference(dir);
  fs::remove_all(dir);
}

TEST(GoldenFocusDitch, ProgramErrorEnd) {
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "dreska_focus_311";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  const fs::path dir = Scratch("programerror");
  {
    // The same ditch without its water-body table.
    std::ifstream in(kExample / "focus_ditch.drq");
    std::ofstream out(dir / "broken.drq");
    for (std::string line; std::getline(in, line);)
      out << (line == "table WaterBody" ? "* table removed" : line) << '\n';
  }
  // A marker of an earlier run must not stand for this one.
  std::ofstream(dir / "dreska.ok") << "Run succesfully terminated!\n";
  const std::string command = "cd \"" + dir.string() + "\" && \"" + program.string() +
                              "\" broken > console.txt 2>&1 < /dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  std::ifstream err(dir / "broken.err");
  std::string line;
  std::getline(err, line);
  // The rows of the table stand alone now.
  EXPECT_EQ(line.rfind("A row of numbers outside any table", 0), 0u) << line;
  EXPECT_FALSE(fs::exists(dir / "dreska.ok"));
  for (const char* result : {"broken.out", "broken.sum", "broken.hyd", "broken.tem"})
    EXPECT_FALSE(fs::exists(dir / result)) << result;
  std::ifstream console(dir / "console.txt");
  std::stringstream text;
  text << console.rdbuf();
  EXPECT_NE(text.str().find("An error occurred - program stopped"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
