// The workbench program: start-up, the main window's life and the end.
#pragma once

#include <QString>

#include <filesystem>
#include <memory>

#include "workbench/calc/aquatic_chain.h"
#include "workbench/data/data_module.h"
#include "workbench/domain/manager.h"
#include "workbench/ui/base/settings.h"
#include "workbench/ui/base/ui_services.h"
#include "workbench/ui/results/model_run.h"

namespace wb::ui {

// What the main window works on: the settings, the goal calculations with
// the model chain (its settings taken from the settings), the data module
// and the manager. The program and the window tests build it alike.
class WorkbenchContext {
 public:
  // `exeFolder` holds the programs of the chain and perhaps the settings
  // file; `userFolder` the per-user configuration folder (empty: the
  // platform's). The settings are loaded.
  WorkbenchContext(UiServices services, const QString& exeFolder, const QString& userFolder = {});
  WorkbenchContext(const WorkbenchContext&) = delete;
  WorkbenchContext& operator=(const WorkbenchContext&) = delete;

  // The chain's settings anew from the settings (after the databases changed).
  void RefreshChainSettings();

  Settings settings;
  // The services' dialogs, shown on the window's thread also when a
  // calculation on a worker thread asks.
  std::unique_ptr<GuiThreadDialogs> dialogs;
  std::unique_ptr<WindowCalculations> calculations;
  std::unique_ptr<DataModule> dm;
  std::unique_ptr<Manager> manager;

 private:
  std::filesystem::path programs_;
};

class MainWindow;

// The stop signals (SIGTERM, SIGINT, SIGHUP) caught for the whole process
// (lib/stop_signal.h) and taken to the window from its event loop
// (MainWindow::StopBySignal); the programs of a calculation get the signal
// passed on as chain_run's do. A second signal ends the program at once.
void EndOnStopSignals(MainWindow& window);

// The program's exit status when its start was given up and it never ran:
// Abort in the database window, No to trying again, or the databases
// connected without a project the window could show. (A second copy that
// the single-instance check refuses ends with 0: the one running goes on.)
inline constexpr int kAbortedStartStatus = 1;

// Runs the program inside an existing QApplication; returns its exit status
// (128 + the signal's number when a stop signal ended it, also while it
// started; kAbortedStartStatus for a start that never ran).
int RunWorkbench();
// The same on the given services, with the program's folder, the per-user
// configuration folder and the folder of the single-instance lock (empty:
// the platform's).
int RunWorkbench(UiServices services, const QString& exeFolder, const QString& userFolder = {},
                 const QString& lockFolder = {});

}  // namespace wb::ui
