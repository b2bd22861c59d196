// The main window in a process of its own (window_in_child.h).

#include "tests/window/window_in_child.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/stop_signal.h"
#include "tests/window/modal.h"
#include "tests/workbench/chain_deployment.h"
#include "workbench/base/c_numbers.h"
#include "workbench/base/user_dialogs.h"
#include "workbench/calc/aquatic_chain.h"
#include "workbench/ui/results/assessment_summary.h"
#include "workbench/ui/shell/main_window.h"
#include "workbench/ui/shell/program.h"
#include "workbench/ui/shell/window_pages.h"

namespace wintest {

namespace {

namespace fs = std::filesystem;

// Chooses the item of that text with the keyboard, as a user would; false
// when the box or the item is not there.
bool Choose(QWidget& window, const char* combo, const QString& text) {
  auto* box = window.findChild<QComboBox*>(combo);
  if (!box) return false;
  const int target = box->findText(text);
  if (target < 0) return false;
  QTest::keyClick(box, Qt::Key_Home);
  while (box->currentIndex() < target) QTest::keyClick(box, Qt::Key_Down);
  return box->currentText() == text;
}

// The example project's items, then Calculate on the aquatic summary.
bool Calculate(QWidget& window) {
  bool ok = Choose(window, "lkpAI", "Alphazin") && Choose(window, "lkpCrop", "Potatoes") &&
            Choose(window, "lkpAP", "Three sprays of 0.5 kg/ha");
  for (const char* c : {"lkpAQ", "lkpTE", "lkpBE", "lkpNT", "lkpBIRD", "lkpNTTP", "lkpOI", "lkpWIO", "lkpGW", "lkpSW"})
    ok = ok && Choose(window, c, "Default");
  auto* panel = window.findChild<wb::ui::AssessmentSummary*>("frameAssessmentAQ");
  auto* button = panel ? panel->findChild<QPushButton*>("btnCalcAQSW") : nullptr;
  if (!ok || !button) return false;
  QTest::mouseClick(button, Qt::LeftButton);
  return true;
}

// Stops the process itself (SIGTERM) as the question `text` comes, then
// answers it as the log is told to: the stop lands while the window does
// not run its message loop, so that it has no chance to take it.
struct StopAtQuestion : wb::DialogLog {
  std::string text;
  wb::DialogAnswer Show(wb::DialogKind kind, const std::string& t, wb::DialogButtons buttons) override {
    if (!text.empty() && t == text) {
      text.clear();
      ::raise(SIGTERM);
    }
    return wb::DialogLog::Show(kind, t, buttons);
  }
};

// The program's run (RunWorkbench) on settings that name no database: the
// database window is closed, and the question whether to try again is
// answered No, the stop landing as it comes.
int GiveUpTheStartStopped(const fs::path& folder) {
  StopAtQuestion dialogs;
  dialogs.text = "No valid MORVEL database was selected!\r\nTry again? (\"No\" = exit application)";
  dialogs.answers = {wb::DialogAnswer::No};
  WhenModal("frmDBManagement", [](QWidget* w) { w->close(); });
  fs::create_directories(folder / "lock");
  const wb::ui::UiServices services{&dialogs, nullptr, nullptr, {}};
  const int status = wb::ui::RunWorkbench(services, wb::ui::Q((folder / "program").string()),
                                          wb::ui::Q((folder / "config").string()),
                                          wb::ui::Q((folder / "lock").string()));
  std::ofstream out(folder / "dialogs.txt");
  for (const std::string& t : dialogs.Texts()) out << t << "\n";
  return status;
}

}  // namespace

int RunWindowInChild(int argc, char** argv, const char* folderText) {
  const fs::path folder = folderText;
  QApplication app(argc, argv);
  wb::UseCNumbers();  // as the program does
  wb::DialogLog dialogs;  // questions are answered Cancel
  std::string mode;
  std::ifstream(folder / "mode") >> mode;
  if (mode == "give-up-stopped") return GiveUpTheStartStopped(folder);
  int status = 0;
  {
    const wb::ui::UiServices services{&dialogs, nullptr, nullptr, {}};
    wb::ui::WorkbenchContext context(services, wb::ui::Q((folder / "program").string()),
                                     wb::ui::Q((folder / "config").string()));
    wb::ui::MainWindow window(*context.manager, context.settings, services);
    window.SetCalculations(context.calculations.get());
    context.calculations->SetChainSettings(wb::DeploymentChainSettings(folder / "deploy", DRESKA_BINARY_DIR));
    wb::ui::EndOnStopSignals(window);
    // What still ran when the settings had been written.
    QObject::connect(&window, &wb::ui::MainWindow::closedForGood, &window, [&window, folder] {
      std::ofstream out(folder / "at_close.txt");
      out << (window.Pages().Busy() ? "calculating" : "no calculation") << "\n";
      for (const wbtest::RunningProgram& p : wbtest::ProgramsIn(folder / "deploy")) out << p.text << "\n";
    });
    if (window.Start() != wb::ui::MainWindow::StartResult::Running) return 3;
    if (mode == "calculate" && !Calculate(window)) return 4;
    std::ofstream(folder / "ready") << "ready\n";
    status = QApplication::exec();
    if (window.StopSignal() != 0) status = wb::ui::MainWindow::ExitStatusOfSignal(window.StopSignal());
  }
  std::ofstream out(folder / "dialogs.txt");
  for (const std::string& t : dialogs.Texts()) out << t << "\n";
  return status;
}

}  // namespace wintest
