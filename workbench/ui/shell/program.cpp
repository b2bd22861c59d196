// The workbench program's run: splash, single instance, settings, manager,
// the two databases, the main window, the message loop.

#include "workbench/ui/shell/program.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QStatusBar>
#include <QLabel>

#include "workbench/calc/calc_aquatic.h"
#include "workbench/calc/goal_calculations.h"
#include "workbench/ui/base/utilities.h"
#include "workbench/ui/shell/main_window.h"
#include "workbench/ui/shell/splash_window.h"

namespace wb::ui {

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

int RunWorkbench() {
  QApplication::setApplicationName(kApplicationTitle);
  UiServices services = DesktopServices();

  auto splash = std::make_unique<SplashWindow>();
  splash->show();
  QApplication::processEvents();

  SingleInstance instance;
  if (!instance.Check(*services.dialogs, splash.get())) return 0;
  splash->Step();

  WorkbenchContext context(services, QCoreApplication::applicationDirPath());
  MainWindow window(*context.manager, context.settings, services);
  if (auto* dialogs = dynamic_cast<QtDialogs*>(services.dialogs)) dialogs->SetParent(&window);
  window.SetCalculations(context.calculations.get());
  QObject::connect(&window, &MainWindow::databasesChecked, &window, [&context] { context.RefreshChainSettings(); });

  const MainWindow::StartResult result = window.Start([&splash] {
    if (splash) splash->Step();
  });
  splash.reset();
  if (result != MainWindow::StartResult::Running) return 0;  // nothing saved
  context.RefreshChainSettings();
  const int status = QApplication::exec();
  if (auto* dialogs = dynamic_cast<QtDialogs*>(services.dialogs)) dialogs->SetParent(nullptr);
  return status;
}

}  // namespace wb::ui
