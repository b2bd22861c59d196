// The workbench program's run: splash, single instance, settings, manager,
// the two databases, the main window, the message loop.

#include "workbench/ui/shell/program.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QStatusBar>
#include <QLabel>
#include <QSocketNotifier>

#include <cstdio>
#include <exception>

#include "lib/stop_signal.h"

#include "workbench/calc/calc_aquatic.h"
#include "workbench/calc/goal_calculations.h"
#include "workbench/ui/base/utilities.h"
#include "workbench/ui/shell/main_window.h"
#include "workbench/ui/shell/splash_window.h"

namespace wb::ui {

namespace {

// The end of a program that a stop signal ended, said where its starter looks.
int Stopped(int signo) {
  std::fprintf(stderr, "MORVEL_Reg_Sar: stopped by signal %s\n", mu::StopSignalName(signo).c_str());
  return MainWindow::ExitStatusOfSignal(signo);
}

}  // namespace

WorkbenchContext::WorkbenchContext(UiServices services, const QString& exeFolder, const QString& userFolder)
    : settings(exeFolder, userFolder), programs_(S(exeFolder)) {
  settings.SetExeFolder(exeFolder);
  dialogs = std::make_unique<GuiThreadDialogs>(*services.dialogs);
  calculations = std::make_unique<WindowCalculations>(dialogs.get());
  calculations->SetChainSettings(settings.ChainSettingsFor(programs_));
  ProjectServices ps;
  ps.calculations = &calculations->Table();
  ps.switches = settings.Switches();
  dm = std::make_unique<DataModule>(*dialogs);
  manager = std::make_unique<Manager>(*dm, *dialogs, &settings, ps);
}

void WorkbenchContext::RefreshChainSettings() { calculations->SetChainSettings(settings.ChainSettingsFor(programs_)); }

void EndOnStopSignals(MainWindow& window) {
  mu::CatchStopSignals();
  const int fd = mu::StopSignalFd();
  if (fd < 0) return;
  // The descriptor becomes readable once a signal has come, and stays so:
  // the notifier is done after its first call.
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [notifier, &window] {
    notifier->setEnabled(false);
    try {
      window.StopBySignal(mu::StopSignalNumber());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      QCoreApplication::exit(MainWindow::ExitStatusOfSignal(mu::StopSignalNumber()));
    }
  });
}

int RunWorkbench() {
  QApplication::setApplicationName(kApplicationTitle);
  return RunWorkbench(DesktopServices(), QCoreApplication::applicationDirPath());
}

int RunWorkbench(UiServices services, const QString& exeFolder, const QString& userFolder, const QString& lockFolder) {
  auto splash = std::make_unique<SplashWindow>();
  splash->show();
  QApplication::processEvents();

  SingleInstance instance(lockFolder);
  if (!instance.Check(*services.dialogs, splash.get())) return 0;
  splash->Step();

  WorkbenchContext context(services, exeFolder, userFolder);
  MainWindow window(*context.manager, context.settings, services);
  if (auto* dialogs = dynamic_cast<QtDialogs*>(services.dialogs)) dialogs->SetParent(&window);
  window.SetCalculations(context.calculations.get());
  QObject::connect(&window, &MainWindow::databasesChecked, &window, [&context] { context.RefreshChainSettings(); });

  EndOnStopSignals(window);

  const MainWindow::StartResult result = window.Start([&splash] {
    if (splash) splash->Step();
  });
  splash.reset();
  // Stopped while it started: the window took the stop (its start given
  // up), or the start ended otherwise as it came. Nothing saved.
  if (const int signo = window.StopSignal(); signo != 0) return Stopped(signo);
  if (const int signo = mu::StopSignalNumber(); signo != 0 && result != MainWindow::StartResult::Running)
    return Stopped(signo);
  // A start given up (Abort, No to trying again, no project to show) is no
  // normal end; nothing is saved.
  if (result != MainWindow::StartResult::Running) return kAbortedStartStatus;
  // A stop that came once the window was up, and that it has not taken yet,
  // meets the running window: the stop pipe stays readable, so the message
  // loop hands it over at once, and it ends as a running window's stop does
  // (settings and layout written).
  context.RefreshChainSettings();
  const int status = QApplication::exec();
  if (auto* dialogs = dynamic_cast<QtDialogs*>(services.dialogs)) dialogs->SetParent(nullptr);
  if (const int signo = window.StopSignal(); signo != 0) return Stopped(signo);
  return status;
}

}  // namespace wb::ui
