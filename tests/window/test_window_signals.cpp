// The window stopped from outside: SIGTERM, SIGINT and SIGHUP (a closed
// session) while a calculation with model runs is in flight, and SIGTERM
// while none is. The window runs in a process of its own (window_in_child.h)
// on a real deployment of the chain. During a calculation its programs end
// as their own stop does and leave nothing behind (no scratch, staged or
// lock file, no empty error file, no decrypted weather, no input log), as
// chain_run's do; in every case the window writes its settings and tool-bar
// layout as a close does, asks nothing, and ends with 128 + the signal.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/signalled_run.h"
#include "tests/window/window_in_child.h"
#include "tests/workbench/chain_deployment.h"
#include "tests/workbench/wb_fixture.h"
#include "workbench/ui/base/settings.h"

namespace {

namespace fs = std::filesystem;

struct WindowStop {
  const char* name;
  int signo;
  const char* program;  // the signal comes once this program of the chain runs; null: no calculation
};
void PrintTo(const WindowStop& c, std::ostream* os) { *os << c.name; }

class WindowStoppedBySignal : public ::testing::TestWithParam<WindowStop> {};

TEST_P(WindowStoppedBySignal, EndsItsCalculationAsChainRunDoesAndClosesAsACloseDoes) {
  const WindowStop& c = GetParam();
  testsupport::ScratchDir dir("winsig_");
  const fs::path folder = dir.Path();
  wbtest::DbCopies dbs;
  const fs::path settings = folder / "config" / wb::ui::kSettingsFolderName;
  fs::create_directories(settings);
  fs::create_directories(folder / "program");
  std::ofstream(settings / wb::ui::kSettingsFileName)
      << "[Properties]\nDatabaseNameMORVEL=" << dbs.Path("main").string()
      << "\nDatabaseNameAI=" << dbs.Path("ai").string() << "\nAdvancedMode=1\n";
  const fs::path deploy = folder / "deploy";
  wbtest::DeployChainData(deploy);
  std::ofstream(folder / "mode") << (c.program ? "calculate" : "idle") << "\n";

  const fs::path self = fs::read_symlink("/proc/self/exe");
  const std::string env = std::string(wintest::kWindowChildVariable) + "=" + folder.string();
  const fs::path console = folder / "console.txt";
  // A busy X server now and then turns a new client away before it is
  // connected: the window is started again then (a few times at most).
  std::unique_ptr<testsupport::SignalledRun> run;
  bool reached = false;
  for (int attempt = 0; attempt < 5 && !reached; ++attempt) {
    run = std::make_unique<testsupport::SignalledRun>(std::vector<std::string>{self.string()}, folder, console,
                                                      std::vector<std::string>{env});
    ASSERT_TRUE(run->Started());
    reached = run->WaitUntil([&] {
      if (!fs::exists(folder / "ready")) return false;
      if (!c.program) return true;
      for (const wbtest::RunningProgram& p : wbtest::ProgramsIn(deploy))
        if (p.text.find(std::string(" ") + c.program + " in ") != std::string::npos) return true;
      return false;
    });
    if (!reached && fs::exists(folder / "ready")) break;  // it started, and the program never ran
  }
  ASSERT_TRUE(reached) << (c.program ? c.program : "the window") << " never ran: "
                       << testsupport::ReadText(console);
  run->Send(c.signo);
  ASSERT_TRUE(run->EndsWithin(std::chrono::minutes(1))) << testsupport::ReadText(console);
  EXPECT_EQ(run->Wait(), 128 + c.signo) << testsupport::ReadText(console);

  wbtest::ExpectNothingLeftIn(deploy);
  EXPECT_FALSE(fs::exists(deploy / "PRZM/AQInputValueLog.ini"));
  // Written as a close writes them, without a question or a message.
  const std::string ini = testsupport::ReadText(settings / wb::ui::kSettingsFileName);
  for (const char* key : {"Actioncount=", "Pos_WindowState=", "Pos_LeftPanelWidth=", "RunAQ="})
    EXPECT_NE(ini.find(key), std::string::npos) << key << " is missing from\n" << ini;
  EXPECT_TRUE(fs::exists(settings / wb::ui::kToolbarFileName));
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(settings)) files.push_back(e.path().filename().string());
  EXPECT_EQ(files.size(), 2u) << "the settings folder holds more than the two files";
  EXPECT_EQ(testsupport::ReadText(folder / "dialogs.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, WindowStoppedBySignal,
    ::testing::Values(WindowStop{"SIGTERMWhileTheFateModelRuns", SIGTERM, "dreska_focus_311"},
                      WindowStop{"SIGHUPWhileTheFateModelRuns", SIGHUP, "dreska_focus_311"},
                      WindowStop{"SIGINTInTheRunoffStep", SIGINT, "przm_standin"},
                      WindowStop{"SIGTERMWithoutACalculation", SIGTERM, nullptr}),
    [](const ::testing::TestParamInfo<WindowStop>& i) { return std::string(i.param.name); });

}  // namespace
