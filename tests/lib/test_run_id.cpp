// The run identifier of the command line, per program.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "lib/run_env.h"

namespace {

namespace fs = std::filesystem;
using mu::Profile;
using mu::RunEnv;

// Picks the profile the RunEnv is built with: Fate gives Profile::FateModel, Post gives
// Profile::PrzmVado.
enum class Prog { Post, Fate };

// A case with a non-null runId is a success, and only workDir is checked with it. With a null
// runId, only stopText, firstLine and beep are checked against the stop.
struct RunIdCase {
  const char* label;
  Prog program;
  const char* argument;  // nullptr: no argument at all
  const char* runId;     // expected identifier, or nullptr for a stop
  const char* workDir;   // expected working folder ("" = the current folder)
  // Compared with ProgramStop::StopText when the case stops.
  const char* stopText;
  const char* firstLine;  // first console line of the stop
  // Expected ProgramStop::Beep; postNoArgument and fateNoArgument differ here.
  bool beep;
};

// A fixed current folder handed to RunEnvIO::Captured, so working folders are compared with a
// known path; "sub\\run_1" expects "/scratch/current/sub".
const fs::path kCurrent = "/scratch/current";

class RunIdentifier : public ::testing::TestWithParam<RunIdCase> {};

TEST_P(RunIdentifier, FromTheFirstArgument) {
  const RunIdCase& c = GetParam();
  // args[0] is only a program name. A null argument leaves it alone, which is the no-argument
  // case.
  std::vector<std::string> args = {"prog"};
  if (c.argument != nullptr) args.emplace_back(c.argument);
  // Captures whatever RunEnv prints, so the test's own output stays clean.
  std::ostringstream console;
  RunEnv env(c.program == Prog::Fate ? Profile::FateModel() : Profile::PrzmVado(), args,
             mu::RunEnvIO::Captured(console, kCurrent));
  // A success case returns here and never reaches the stop checks below.
  if (c.runId != nullptr) {
    EXPECT_EQ(env.RunID(), c.runId);
    EXPECT_EQ(env.WorkDir(), std::string(c.workDir).empty() ? kCurrent : fs::path(c.workDir));
    return;
  }
  // RunID is called only for its stop. Returning normally is recorded as a failure.
  try {
    env.RunID();
    ADD_FAILURE() << "no stop";
  } catch (const mu::ProgramStop& stop) {
    EXPECT_EQ(stop.StopText(), c.stopText);
    // ASSERT, so front() is never taken on an empty list.
    ASSERT_FALSE(stop.ConsoleLines().empty());
    EXPECT_EQ(stop.ConsoleLines().front(), c.firstLine);
    EXPECT_EQ(stop.Beep(), c.beep);
    // Every stop, whatever its text, must carry a non-zero status.
    EXPECT_NE(stop.Status(), 0);
  }
}

// Expected first console line of the "Please specify a RunID" stops of both programs.
const char* kUsage = "* Error: Improper model call. Model should be called as follows:";

// The lambda turns each label into the test's name, so gtest needs the labels unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunIdentifier,
    ::testing::Values(
        // Postprocessors: the folder before the name is the working folder.
        RunIdCase{"postBareName", Prog::Post, "run_1", "run_1", "", "", "", false},
        RunIdCase{"postFullPath", Prog::Post, "/data/runs/run_1", "run_1", "/data/runs", "", "",
                  false},
        RunIdCase{"postBackslashFolder", Prog::Post, "sub\\run_1", "run_1",
                  "/scratch/current/sub", "", "", false},
        RunIdCase{"postQuoted", Prog::Post, "\"run_1\"", "run_1", "", "", "", false},
        RunIdCase{"postNoArgument", Prog::Post, nullptr, nullptr, "", "Please specify a RunID",
                  kUsage, false},
        RunIdCase{"postBlankArgument", Prog::Post, "   ", nullptr, "", "Please specify a RunID",
                  kUsage, false},
        RunIdCase{"postLoneQuote", Prog::Post, "\"", nullptr, "", "Please specify a RunID", kUsage,
                  true},
        RunIdCase{"postTrailingSeparator", Prog::Post, "runs/", nullptr, "",
                  "Please specify a RunID", kUsage, true},
        RunIdCase{"postInputExtension", Prog::Post, "run_1.inp", "run_1", "", "", "", false},
        RunIdCase{"postOtherExtension", Prog::Post, "run_1.out", nullptr, "", "Invalid extension",
                  " Extension of input file should be .inp", false},
        RunIdCase{"postHyphen", Prog::Post, "run-1", nullptr, "", "Invalid character in run name",
                  " Invalid character in run name", false},
        RunIdCase{"postInnerBlank", Prog::Post, "my run", nullptr, "",
                  "Invalid character in run name", " Invalid character in run name", false},
        // Fate model: every file in the current folder, ".drq" expected,
        // blanks allowed.
        RunIdCase{"fateWithExtension", Prog::Fate, "run_1.drq", "run_1", "", "", "", false},
        RunIdCase{"fateFullPath", Prog::Fate, "/data/runs/run_1.drq", "run_1", "", "", "", false},
        RunIdCase{"fateBackslashPath", Prog::Fate, "C:\\runs\\run_1.drq", "run_1", "", "", "",
                  false},
        RunIdCase{"fateInnerBlank", Prog::Fate, "my run", "my run", "", "", "", false},
        RunIdCase{"fateExtensionCase", Prog::Fate, "run_1.DRQ", nullptr, "", "Invalid extension",
                  " Extension of input file should be .drq", false},
        RunIdCase{"fateOtherExtension", Prog::Fate, "run_1.inp", nullptr, "",
                  "Invalid extension", " Extension of input file should be .drq", false},
        RunIdCase{"fateNoArgument", Prog::Fate, nullptr, nullptr, "", "Please specify a RunID",
                  kUsage, true},
        RunIdCase{"fateTooLong", Prog::Fate, "abcdefghijabcdefghijabcdefghijabc", nullptr, "",
                  "Invalid run name", " Run name too long: abcdefghijabcdefghijabcdefghijabc",
                  false}),
    [](const auto& info) { return std::string(info.param.label); });

// Each program's usage names the program and the file its run id names.
TEST(RunIdentifierRules, UsageTextDiffersPerProgram) {
  // at() throws on a list shorter than five lines, which fails the test instead of reading past
  // the end.
  EXPECT_EQ(Profile::PrzmVado().UsageLines.at(2), "* PRZM_vado RunId");
  EXPECT_EQ(Profile::PrzmVado().UsageLines.at(4),
            "* where RunId is the name of the inp file without extension.");
  EXPECT_EQ(Profile::DreskaVado().UsageLines.at(2), "* DRESKA_vado RunId");
  EXPECT_EQ(Profile::DreskaVado().UsageLines.at(4),
            "* where RunId is the name of the out file without extension.");
  EXPECT_EQ(Profile::FateModel().UsageLines.at(2), "* Dreska model RunId");
  EXPECT_EQ(Profile::FateModel().UsageLines.at(4),
            "* where RunId is the name of the drq file without extension.");
}

// The limits are inclusive. FateModel accepts 32 characters, while fateTooLong's 33 ("abcdefghij"
// three times plus "abc") stops. DreskaVado accepts 200 and stops at 201.
TEST(RunIdentifierRules, LengthLimitIsInclusive) {
  std::ostringstream console;
  // One console stream is shared by all three environments; only RunID results are checked.
  RunEnv fate(Profile::FateModel(), {"p", std::string(32, 'a')},
              mu::RunEnvIO::Captured(console, kCurrent));
  EXPECT_EQ(fate.RunID().size(), 32u);
  RunEnv post(Profile::DreskaVado(), {"p", std::string(200, 'a')},
              mu::RunEnvIO::Captured(console, kCurrent));
  EXPECT_EQ(post.RunID().size(), 200u);
  RunEnv post201(Profile::DreskaVado(), {"p", std::string(201, 'a')},
                 mu::RunEnvIO::Captured(console, kCurrent));
  EXPECT_THROW(post201.RunID(), mu::ProgramStop);
}

// Run turns the stop into a returned status and prints it. The console gets the bell "\a"
// (fateNoArgument beeps), then each usage line, then the stop text.
TEST(RunIdentifierRules, AStopPrintsItsLinesAndEndsWithNonZeroStatus) {
  std::ostringstream console;
  RunEnv env(Profile::FateModel(), {"p"}, mu::RunEnvIO::Captured(console, kCurrent));
  int status = env.Run([](RunEnv& e) { e.RunID(); });
  EXPECT_NE(status, 0);
  std::string expected = "\a";
  for (const auto& line : Profile::FateModel().UsageLines) expected += line + "\n";
  expected += "Please specify a RunID\n";
  EXPECT_EQ(console.str(), expected);
}

// RunFile asks for the identifier first. "sub/run_1" gives folder kCurrent/sub plus ".inp", and a
// later RunID gives the same "run_1".
TEST(RunIdentifierRules, IsWorkedOutOnceAndKept) {
  std::ostringstream console;
  RunEnv env(Profile::PrzmVado(), {"p", "sub/run_1"}, mu::RunEnvIO::Captured(console, kCurrent));
  EXPECT_EQ(env.RunFile(".inp"), kCurrent / "sub" / "run_1.inp");
  EXPECT_EQ(env.RunID(), "run_1");
}

}  // namespace
