// The window's goal calculations and the calculation of the current
// project with model-chain runs: the table of every goal's calculation with
// the chain's settings and host, the message dialogs that a worker thread
// shows on the window's thread, and the run itself, which calculates the
// project on a worker thread, passes the chain's progress lines on and keeps
// the window disabled until it ends.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "workbench/calc/aquatic_chain.h"
#include "workbench/domain/project.h"
#include "workbench/base/user_dialogs.h"
#include "workbench/ui/ui_services.h"

class QThread;
class QWidget;

namespace wb {
class Manager;
}

namespace wb::ui {

// Shows a dialog of another service on the window's thread: called from a
// worker thread, the worker waits for the answer.
class GuiThreadDialogs : public UserDialogs {
 public:
  explicit GuiThreadDialogs(UserDialogs& inner) : inner_(&inner) {}
  DialogAnswer Show(DialogKind kind, const std::string& text, DialogButtons buttons) override;

 private:
  UserDialogs* inner_;
};

// The chain's services in the window: progress lines to a function that the
// running calculation sets, warnings and errors as dialogs.
class WindowChainHost : public chain::ChainHost {
 public:
  explicit WindowChainHost(UserDialogs* dialogs) : dialogs_(dialogs) {}
  void SetProgress(std::function<void(const std::string&)> f);
  void Progress(const std::string& text) override;
  void Warning(const std::string& text) override;
  void Error(const std::string& text) override;

 private:
  UserDialogs* dialogs_;
  std::mutex mutex_;
  std::function<void(const std::string&)> progress_;
};

// Every goal's calculation for the window's projects, the model chain's
// included. The chain's programs default to those beside the program and its
// data to PRZM/ and DRESKA/ beside it, until settings say otherwise.
class WindowCalculations {
 public:
  // `dialogs` must be safe to call from a worker thread (GuiThreadDialogs).
  explicit WindowCalculations(UserDialogs* dialogs);
  WindowCalculations(const WindowCalculations&) = delete;
  WindowCalculations& operator=(const WindowCalculations&) = delete;

  const GoalCalculations& Table() const { return table_; }
  void SetChainSettings(const chain::ChainSettings& s) { env_.settings = s; }
  const chain::ChainSettings& ChainSettings() const { return env_.settings; }
  WindowChainHost& Host() { return host_; }

 private:
  WindowChainHost host_;
  ChainEnvironment env_;
  GoalCalculations table_;
};

// The calculation of the current project with model-chain runs (the
// Calculate button of the aquatic and surface-water summaries).
class ModelRun : public QObject {
  Q_OBJECT
 public:
  ModelRun(Manager& manager, WindowCalculations& calculations, UiServices services,
           QObject* parent = nullptr);
  ~ModelRun() override;

  // The widgets disabled while the run lasts.
  void SetBlocked(std::vector<QWidget*> widgets) { blocked_ = std::move(widgets); }
  bool Running() const { return running_; }
  // Raises the project's RunModels, calculates every goal on a worker thread
  // and lowers RunModels again, also after a failure. Nothing happens while
  // a run lasts or without a current project.
  void Start();
  // Waits for a running calculation (the window's end).
  void Wait();

 signals:
  void progress(const QString& line);
  void started();
  void finished();

 private:
  void Done();

  Manager* manager_;
  WindowCalculations* calculations_;
  UiServices services_;
  std::vector<QWidget*> blocked_;
  std::vector<QPointer<QWidget>> disabled_;
  QThread* thread_ = nullptr;
  QString error_;
  bool running_ = false;
};

}  // namespace wb::ui
