// The window stopped from outside: SIGTERM, SIGINT and SIGHUP (a closed
// session) while a calculation with model runs is in flight, and SIGTERM
// while none is. The window runs in a process of its own (window_in_child.h)
// on a real deployment of the chain. During a calculation its programs end
// as their own stop does and leave nothing behind (no scratch, staged or
// lock file, no empty error file, no decrypted weather, no input log), as
// chain_run's do; in every case the window writes its settings and tool-bar
// layout as a close does, once the calculation has ended, asks nothing, and
// ends with 128 + the signal. The program itself, as it is built, stopped
// by SIGTERM once its window is up, also before its message loop runs: it
// ends as the window does and says so; stopped while its start is given up,
// it ends as stopped too. And the window's answer to a stop that comes
// while one of its dialogs is up: in the close, under the close question or
// under the question whether to save the changed selection, the ordinary
// close does not run on; at start-up, the start ends as one given up,
// saving nothing, and the program runs no message loop for it.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/signalled_run.h"
#include "tests/window/main_window_fixture.h"
#include "tests/window/modal.h"
#include "tests/window/window_in_child.h"
#include "tests/workbench/chain_deployment.h"
#include "tests/workbench/wb_fixture.h"
#include "workbench/ui/base/settings.h"
#include "workbench/ui/shell/main_window.h"
#include "workbench/ui/shell/program.h"

namespace {

namespace fs = std::filesystem;

// For a window in a process of its own under the address sanitizer: the
// leaks of the system's libraries at its exit do not change its status.
const std::string kSystemLeaksAside =
    "LSAN_OPTIONS=suppressions=" DRESKA_SOURCE_DIR "/tests/window/lsan_system_libraries.supp";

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
  const std::vector<std::string> env{std::string(wintest::kWindowChildVariable) + "=" + folder.string(),
                                     kSystemLeaksAside};
  const fs::path console = folder / "console.txt";
  // A busy X server now and then turns a new client away before it is
  // connected: the window is started again then (a few times at most).
  std::unique_ptr<testsupport::SignalledRun> run;
  bool reached = false;
  for (int attempt = 0; attempt < 5 && !reached; ++attempt) {
    run = std::make_unique<testsupport::SignalledRun>(std::vector<std::string>{self.string()}, folder, console,
                                                      env);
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
  // Written once the calculation had ended, its programs with it.
  EXPECT_EQ(testsupport::ReadText(folder / "at_close.txt"), "no calculation\n");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, WindowStoppedBySignal,
    ::testing::Values(WindowStop{"SIGTERMWhileTheFateModelRuns", SIGTERM, "dreska_focus_311"},
                      WindowStop{"SIGHUPWhileTheFateModelRuns", SIGHUP, "dreska_focus_311"},
                      WindowStop{"SIGINTInTheRunoffStep", SIGINT, "przm_standin"},
                      WindowStop{"SIGTERMWithoutACalculation", SIGTERM, nullptr}),
    [](const ::testing::TestParamInfo<WindowStop>& i) { return std::string(i.param.name); });

// A stop that lands while the start is given up (No to trying again without
// a database), at a moment the window cannot take it (no message loop runs
// until the start is over): the program ends as stopped, with 128 + the
// signal, not as a start given up; it says so, and saves nothing.
TEST(ProgramStoppedBySignal, AStopTheWindowDidNotTakeWhileTheStartIsGivenUpEndsAsStopped) {
  testsupport::ScratchDir dir("giveupsig_");
  const fs::path folder = dir.Path();
  const fs::path settings = folder / "config" / wb::ui::kSettingsFolderName;
  fs::create_directories(settings);
  fs::create_directories(folder / "program");
  const std::string written = "[Properties]\nLoadPreviousDatabases=1\n";
  std::ofstream(settings / wb::ui::kSettingsFileName) << written;
  std::ofstream(folder / "mode") << "give-up-stopped\n";
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const std::vector<std::string> env{std::string(wintest::kWindowChildVariable) + "=" + folder.string(),
                                     kSystemLeaksAside};
  const fs::path console = folder / "console.txt";
  // A busy X server now and then turns a new client away before it is
  // connected: the child is started again then (a few times at most).
  std::unique_ptr<testsupport::SignalledRun> run;
  for (int attempt = 0; attempt < 5; ++attempt) {
    run = std::make_unique<testsupport::SignalledRun>(std::vector<std::string>{self.string()}, folder, console,
                                                      env);
    ASSERT_TRUE(run->Started());
    ASSERT_TRUE(run->EndsWithin(std::chrono::minutes(1))) << testsupport::ReadText(console);
    if (fs::exists(folder / "dialogs.txt")) break;
  }
  EXPECT_EQ(run->Wait(), 128 + SIGTERM) << testsupport::ReadText(console);
  EXPECT_FALSE(run->Killed()) << "the signal killed the program";
  const std::string said = testsupport::ReadText(console);
  EXPECT_NE(said.find("MORVEL_Reg_Sar: stopped by signal SIGTERM\n"), std::string::npos) << said;
  EXPECT_EQ(testsupport::ReadText(folder / "dialogs.txt"),
            "No valid MORVEL database was selected!\r\nTry again? (\"No\" = exit application)\n");
  EXPECT_EQ(testsupport::ReadText(settings / wb::ui::kSettingsFileName), written);
  EXPECT_FALSE(fs::exists(settings / wb::ui::kToolbarFileName));
}

// The program as it is built, on settings and databases of the test's own
// (its per-user folders under the test's folder), stopped by SIGTERM once
// its main window is up: its handlers take the stop, the window writes its
// settings and tool-bar layout as a close does, and the program says on its
// standard error by what it was stopped and ends with 128 + 15, itself.
enum class ProgramStop {
  OnceItsLoopRuns,   // sent from outside once the message loop has started
  AsItsSplashGoes,   // raised by the program itself as the splash goes: the
                     // main window shown, start-up over, the loop not yet run
};

void ExpectTheRunningWindowStopped(ProgramStop moment) {
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "MORVEL_Reg_Sar";
  ASSERT_TRUE(fs::exists(program)) << program;
  // A settings file beside the program would be the one it used.
  ASSERT_FALSE(fs::exists(program.parent_path() / wb::ui::kSettingsFileName))
      << "a settings file beside the program: " << program.parent_path();
  testsupport::ScratchDir dir("progsig_");
  const fs::path folder = dir.Path();
  wbtest::DbCopies dbs;
  const fs::path settings = folder / "config" / wb::ui::kSettingsFolderName;
  fs::create_directories(settings);
  const std::string written = "[Properties]\nDatabaseNameMORVEL=" + dbs.Path("main").string() +
                              "\nDatabaseNameAI=" + dbs.Path("ai").string() + "\n";
  std::ofstream(settings / wb::ui::kSettingsFileName) << written;
  // The single-instance lock in a runtime folder of its own.
  const fs::path runtime = folder / "runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path up = folder / "loop_started";
  const fs::path raised = folder / "stop_raised";
  std::vector<std::string> env{"XDG_CONFIG_HOME=" + (folder / "config").string(),
                               "XDG_RUNTIME_DIR=" + runtime.string(),
                               std::string("LD_PRELOAD=") + DRESKA_LOOP_STARTED_PRELOAD,
                               "DRESKA_LOOP_STARTED=" + up.string(), "ASAN_OPTIONS=verify_asan_link_order=0",
                               kSystemLeaksAside};
  if (moment == ProgramStop::AsItsSplashGoes) env.push_back("DRESKA_STOP_AS_SPLASH_GOES=" + raised.string());
  const fs::path console = folder / "console.txt";
  // A busy X server now and then turns a new client away before it is
  // connected: the program is started again then (a few times at most).
  std::unique_ptr<testsupport::SignalledRun> run;
  bool reached = false;
  for (int attempt = 0; attempt < 5 && !reached; ++attempt) {
    run = std::make_unique<testsupport::SignalledRun>(std::vector<std::string>{program.string()}, folder, console,
                                                      env);
    ASSERT_TRUE(run->Started());
    if (moment == ProgramStop::OnceItsLoopRuns)
      reached = run->WaitUntil([&] { return fs::exists(up); });
    else
      reached = run->EndsWithin(std::chrono::minutes(1)) && fs::exists(raised);
  }
  ASSERT_TRUE(reached) << "the window never came up: " << testsupport::ReadText(console);
  if (moment == ProgramStop::OnceItsLoopRuns) run->Send(SIGTERM);
  ASSERT_TRUE(run->EndsWithin(std::chrono::minutes(1))) << testsupport::ReadText(console);
  EXPECT_EQ(run->Wait(), 128 + SIGTERM) << testsupport::ReadText(console);
  EXPECT_FALSE(run->Killed()) << "the signal killed the program";
  const std::string said = testsupport::ReadText(console);
  EXPECT_NE(said.find("MORVEL_Reg_Sar: stopped by signal SIGTERM\n"), std::string::npos) << said;
  const std::string ini = testsupport::ReadText(settings / wb::ui::kSettingsFileName);
  EXPECT_NE(ini, written);
  for (const char* key : {"Actioncount=", "Pos_WindowState=", "Pos_LeftPanelWidth="})
    EXPECT_NE(ini.find(key), std::string::npos) << key << " is missing from\n" << ini;
  EXPECT_NE(ini.find("DatabaseNameMORVEL=" + dbs.Path("main").string() + "\n"), std::string::npos) << ini;
  EXPECT_TRUE(fs::exists(settings / wb::ui::kToolbarFileName));
}

TEST(ProgramStoppedBySignal, SIGTERMToTheRunningWindowWritesTheSettingsAndSaysSo) {
  ExpectTheRunningWindowStopped(ProgramStop::OnceItsLoopRuns);
}

// A stop that lands once the window is shown but before the message loop
// runs, the window not having taken it while it started: it meets the
// running window and ends as its stop does, not as a start given up.
TEST(ProgramStoppedBySignal, SIGTERMAfterTheWindowIsShownBeforeItsLoopRunsEndsAsTheRunningWindowsStop) {
  ExpectTheRunningWindowStopped(ProgramStop::AsItsSplashGoes);
}

// ----------------------------------------------------------------------------
// A stop that comes while a dialog of the window is up, handed to the window
// as the handlers of the program hand it over (EndOnStopSignals).

// Message dialogs that take the stop as the message `text` (or one that
// begins with it) is up, then answer from the script, as the user had
// clicked at that moment.
struct StopWhileAsked : wb::UserDialogs {
  wb::UserDialogs* script = nullptr;
  std::string text;
  std::function<void()> stop;
  wb::DialogAnswer Show(wb::DialogKind kind, const std::string& t, wb::DialogButtons buttons) override {
    if (!text.empty() && t.rfind(text, 0) == 0 && stop) std::exchange(stop, nullptr)();
    return script->Show(kind, t, buttons);
  }
};

class StopUnderADialog : public wintest::ProjectJourneyFixture {
 protected:
  void SetUp() override {
    dialogs.script = &services.dialogs;
    dialogs.stop = [this] { window->StopBySignal(SIGTERM); };
  }
  // The stop ends every event loop of the program (QCoreApplication::exit),
  // and a loop started later ends at once; this test program goes on, so
  // its loops are made to run again.
  void TearDown() override {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
  // The context and the window with the stopping dialogs.
  void BuildStopping() {
    window.reset();
    ui = services.Services();
    ui.dialogs = &dialogs;
    context = std::make_unique<wb::ui::WorkbenchContext>(ui, ExeFolder(), UserFolder());
    window = std::make_unique<wb::ui::MainWindow>(*context->manager, context->settings, ui);
    window->SetCalculations(context->calculations.get());
  }
  std::filesystem::path ToolbarFile() const { return IniFile().parent_path() / wb::ui::kToolbarFileName; }

  StopWhileAsked dialogs;
  wb::ui::UiServices ui;
};

// A stop while the close question is up, answered Yes as it came: the stop
// has ended the window (its settings written, nobody asked); the ordinary
// close does not run on: no second writing of the settings, no question
// whether the changed selection is to be saved, which stays unsaved.
TEST_F(StopUnderADialog, AStopWhileTheCloseQuestionIsUpEndsTheWindowThere) {
  WriteSettingsForCopies();
  BuildStopping();
  ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
  const std::int64_t stored = Column(1, "ai_id");
  Choose("lkpAI", "Betamethrin");
  auto* save = Find<QPushButton>("btnSavePRA");
  ASSERT_NE(save, nullptr);
  ASSERT_EQ(save->text(), "Save!");
  QSignalSpy closed(window.get(), &wb::ui::MainWindow::closedForGood);
  dialogs.text = "Do you want to close Morvel?";
  services.dialogs.answers = {wb::DialogAnswer::Yes};
  window->Action("actExit")->trigger();

  EXPECT_EQ(window->StopSignal(), SIGTERM);
  EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{"Do you want to close Morvel?"});
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Column(1, "ai_id"), stored);
  const std::string ini = IniText();
  EXPECT_NE(ini.find("Actioncount="), std::string::npos) << ini;
  EXPECT_TRUE(std::filesystem::exists(ToolbarFile()));
}

// A stop while the close asks whether the changed selection is to be saved
// (after Yes to the close), with settings that cannot be written: the stop
// ends the window there, and the close does not go on. The settings are
// written once, by the stop, and what could not be written goes to the
// standard error, where the one who stopped the window looks, not into a
// box nobody answers; the change is not stored.
TEST_F(StopUnderADialog, AStopWhileTheCloseAsksToSaveTheSelectionEndsTheWindowThere) {
  WriteSettingsForCopies();
  BuildStopping();
  ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
  const std::int64_t stored = Column(1, "ai_id");
  Choose("lkpAI", "Betamethrin");
  ASSERT_EQ(Find<QPushButton>("btnSavePRA")->text(), "Save!");
  // The settings folder becomes a path below a regular file.
  std::filesystem::remove_all(IniFile().parent_path());
  std::ofstream(IniFile().parent_path()) << "a file in the way\n";
  QSignalSpy closed(window.get(), &wb::ui::MainWindow::closedForGood);
  const std::string saveQuestion = "Do you want to save the selection changes to the current project?";
  dialogs.text = saveQuestion;
  // Yes to the close; the save question as its box gives once the stop has
  // ended its loop.
  services.dialogs.answers = {wb::DialogAnswer::Yes, wb::DialogAnswer::Cancel};
  testing::internal::CaptureStderr();
  window->Action("actExit")->trigger();
  const std::string said = testing::internal::GetCapturedStderr();

  EXPECT_EQ(window->StopSignal(), SIGTERM);
  EXPECT_EQ(services.dialogs.Texts(), (std::vector<std::string>{"Do you want to close Morvel?", saveQuestion}));
  EXPECT_EQ(closed.count(), 1) << "the settings were written more than once";
  EXPECT_FALSE(window->isVisible());
  EXPECT_NE(said.find("The settings could not be saved:"), std::string::npos) << said;
  EXPECT_EQ(Column(1, "ai_id"), stored);
}

// A stop the window takes while it still starts, even in its last stage
// (here under the message that the batch sheet the settings name is no
// workbook), gives the start up though the window ends it shown: the program
// ends as stopped, with nothing saved, and never runs its message loop for
// the window given up.
TEST_F(StopUnderADialog, AStopTakenLateInTheStartEndsTheProgramWithoutItsLoop) {
  const std::filesystem::path sheet = Scratch() / "start.xlsx";
  std::ofstream(sheet) << "no workbook\n";
  WriteSettingsForCopies("UseApplicationScenarioBatchFile=1\nApplicationScenarioBatchFileType=0\nExcelName_ASB=" +
                         sheet.string() + "\n");
  const std::string before = IniText();
  const std::filesystem::path lock = Scratch() / "lock";
  std::filesystem::create_directories(lock);
  ui = services.Services();
  ui.dialogs = &dialogs;
  QObject scope;
  bool looped = false;
  dialogs.text = "Cannot read the workbook \"" + sheet.string() + "\"";
  dialogs.stop = [&scope, &looped] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* main = qobject_cast<wb::ui::MainWindow*>(w)) main->StopBySignal(SIGTERM);
    // Runs once an event loop runs again.
    QTimer::singleShot(0, &scope, [&looped] {
      looped = true;
      QCoreApplication::exit(-1);
    });
  };

  const int status = wb::ui::RunWorkbench(ui, ExeFolder(), UserFolder(), wb::ui::Q(lock.string()));

  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_FALSE(looped) << "the message loop ran for the window given up";
  const std::vector<std::string> asked = services.dialogs.Texts();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind(dialogs.text, 0), 0u) << asked[0];
  EXPECT_EQ(IniText(), before);
  EXPECT_FALSE(std::filesystem::exists(ToolbarFile()));
}

struct StartStop {
  const char* name;
  bool inQuestion;  // under the question whether to try again, else under the database window
};
void PrintTo(const StartStop& c, std::ostream* os) { *os << c.name; }

class StopWhileStarting : public StopUnderADialog, public ::testing::WithParamInterface<StartStop> {};

// A stop while start-up waits for the user (no usable database yet): the
// start ends as one given up, with nothing saved and nothing more asked.
TEST_P(StopWhileStarting, EndsAsAStartGivenUpSavingNothing) {
  const StartStop& c = GetParam();
  BuildStopping();
  QSignalSpy closed(window.get(), &wb::ui::MainWindow::closedForGood);
  const std::string question = "No valid MORVEL database was selected!\r\nTry again? (\"No\" = exit application)";
  if (c.inQuestion) {
    wintest::WhenModal("frmDBManagement", [](QWidget* w) { w->close(); });
    dialogs.text = question;
    // What the box gives once the stop has ended its loop.
    services.dialogs.answers = {wb::DialogAnswer::Cancel};
  } else {
    wintest::WhenModal("frmDBManagement", [this](QWidget*) { window->StopBySignal(SIGTERM); });
  }
  EXPECT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Halted);
  EXPECT_EQ(window->StopSignal(), SIGTERM);
  EXPECT_EQ(services.dialogs.Texts(), c.inQuestion ? std::vector<std::string>{question} : std::vector<std::string>{});
  EXPECT_EQ(closed.count(), 0);
  EXPECT_FALSE(window->isVisible());
  window.reset();
  EXPECT_FALSE(std::filesystem::exists(IniFile()));
  EXPECT_FALSE(std::filesystem::exists(ToolbarFile()));
}

INSTANTIATE_TEST_SUITE_P(Moments, StopWhileStarting,
                         ::testing::Values(StartStop{"UnderTheDatabaseWindow", false},
                                           StartStop{"UnderTheQuestionWhetherToTryAgain", true}),
                         [](const ::testing::TestParamInfo<StartStop>& i) { return std::string(i.param.name); });

}  // namespace
