// The example FOCUS ditch as a whole run, in-process and through the program,
// compared with the reference files in tests/golden/focus_ditch/.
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

#include "fate/core/fate_run.h"
#include "tests/support/golden_compare.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;
const fs::path kExample = kSource / "examples" / "focus_ditch" / "focus_ditch.drq";
const fs::path kReference = kSource / "tests" / "golden" / "focus_ditch";
// The files of the run that are compared; the others are not written yet by
// this build of the model.
const char* const kCompared[] = {"focus_ditch.out", "focus_ditch.log"};

fs::path Scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() /
                       ("dreska_golden_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(kExample, dir / "focus_ditch.drq");
  return dir;
}

golden::CompareOptions Options() {
  golden::CompareOptions o;
  // The date of the run and its run time change from run to run.
  o.IgnoreTexts = {"Input file generated on", "The run time was", "Working directory"};
  return o;
}

void CompareWithReference(const fs::path& dir) {
  const bool update = std::getenv("DRESKA_UPDATE_GOLDEN") != nullptr;
  for (const char* name : kCompared) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(dir / name));
    if (update) fs::copy_file(dir / name, kReference / name, fs::copy_options::overwrite_existing);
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
    const auto result = golden::CompareFiles(a / name, b / name, Options());
    EXPECT_TRUE(result.Same) << name << ": " << result.Describe();
  }
  fs::remove_all(a);
  fs::remove_all(b);
}

TEST(GoldenFocusDitch, ThroughTheProgram) {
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
    std::ifstream in(kExample);
    std::ofstream out(dir / "broken.drq");
    for (std::string line; std::getline(in, line);)
      out << (line == "table WaterBody" ? "* table removed" : line) << '\n';
  }
  const std::string command = "cd \"" + dir.string() + "\" && \"" + program.string() +
                              "\" broken > console.txt 2>&1 < /dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  std::ifstream err(dir / "broken.err");
  std::string line;
  std::getline(err, line);
  EXPECT_EQ(line.rfind("Cannot find record WaterBody", 0), 0u) << line;
  EXPECT_FALSE(fs::exists(dir / "dreska.ok"));
  EXPECT_FALSE(fs::exists(dir / "broken.out"));
  std::ifstream console(dir / "console.txt");
  std::stringstream text;
  text << console.rdbuf();
  EXPECT_NE(text.str().find("An error occurred - program stopped"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
