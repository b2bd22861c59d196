// Warnings: the box in the log, the console lines, the end-of-run notice of
// the summary report, and the deletion of the output files on request.
#include "fate/core/warnings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "fate/core/options.h"
#include "lib/error.h"
#include "run_env_fixture.h"

namespace fate {
namespace {

using testing::ScratchRun;

const std::string kOpen = " ###### Warning ########################################################\n";
const std::string kClose = " #######################################################################\n";

mu::ErrorRecord Record(std::string m1, std::string m2 = {}, std::string m3 = {}) {
  mu::ErrorRecord r;
  r.ErrFlag = 1;
  r.Message1 = std::move(m1);
  r.Message2 = std::move(m2);
  r.Message3 = std::move(m3);
  return r;
}

TEST(WriteWarning, BoxHoldsTheNonBlankLinesWithoutTrailingBlanks) {
  ScratchRun run("");
  run.Env().SetIOMode(2);
  Warnings w(run.Env());
  EXPECT_FALSE(w.WarningIssued());
  w.WriteWarning(2, Record("Mass balance error   "));
  EXPECT_EQ(run.Read("run1.log"), kOpen + "Mass balance error\n" + kClose);
  w.WriteWarning(2, Record("first", "   ", "third  "));
  EXPECT_EQ(run.Read("run1.log"),
            kOpen + "Mass balance error\n" + kClose + kOpen + "first\nthird\n" + kClose);
  EXPECT_TRUE(w.WarningIssued());
  EXPECT_EQ(kOpen.size(), 73u);  // 72 characters and the end of the line
  EXPECT_EQ(run.Console(), "");  // plain mode shows nothing
}

TEST(WriteWarning, ConsoleScreenModeShowsTheWarning) {
  ScratchRun run("");
  run.Env().SetIOMode(1);
  Warnings w(run.Env());
  w.WriteWarning(2, Record("Concentration above solubility"));
  const std::string console = run.Console();
  EXPECT_NE(console.find("WARNING"), std::string::npos) << console;
  EXPECT_NE(console.find("Concentration above solubility"), std::string::npos) << console;
  // The log box is the same in both modes.
  EXPECT_EQ(run.Read("run1.log"), kOpen + "Concentration above solubility\n" + kClose);
}

TEST(WriteWarning, NoticeOnlyAfterAWarningAndOnEveryCall) {
  ScratchRun run("");
  run.Env().SetIOMode(2);
  Warnings w(run.Env());
  std::ostringstream sum;
  w.WriteWarning(5, Record(""), &sum);
  EXPECT_EQ(sum.str(), "");
  w.WriteWarning(3, Record("ignored"), &sum);  // other modes do nothing
  EXPECT_FALSE(w.WarningIssued());
  EXPECT_EQ(run.Read("run1.log"), "");

  w.WriteWarning(2, Record("x"));
  w.WriteWarning(5, Record(""), &sum);
  const std::string notice =
      "\n\n" + kClose + " ### Warning(s) during simulaton. See runID.log file for warning(s). ###\n" +
      kClose;
  EXPECT_EQ(sum.str(), notice);
  w.WriteNotice(sum);
  EXPECT_EQ(sum.str(), notice + notice);
}

TEST(DeleteOutputFiles, OnlyWhenTheOptionIsYes) {
  struct Case {
    const char* input;
    bool deleted;
  } cases[] = {
      {"Yes OptDelOutFiles\n", true},
      {"No OptDelOutFiles\n", false},
      {"", false},  // an unreadable option at the end keeps the files
  };
  for (const Case& c : cases) {
    ScratchRun run(c.input);
    Options opt(run.Env().Input(), run.Env());
    run.Env().OutFile().WriteLine("row");
    DeleteOutputFiles(run.Env(), opt);
    EXPECT_EQ(std::filesystem::exists(run.Dir() / "run1.out"), !c.deleted) << c.input;
    EXPECT_EQ(std::filesystem::exists(run.Dir() / "run1.log"), !c.deleted) << c.input;
  }
}

}  // namespace
}  // namespace fate
