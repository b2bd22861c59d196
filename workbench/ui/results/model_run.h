// The window's goal calculations and the calculation of the current
// project with model-chain runs: the table of every goal's calculation with
// the chain's settings and host, the message dialogs that a worker thread
// shows on the window's thread, and the run itself, which calculates the
// project on a worker thread, passes the chain's progress lines on, keeps
// the window disabled until it ends and tells what went wrong.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "workbench/base/user_dialogs.h"
#include "workbench/calc/aquatic_chain.h"
#include "workbench/domain/project.h"
#include "workbench/ui/base/ui_services.h"

class QProgressBar;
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
  // On the window's thread, as Show.
  void Withdraw(const std::string& text) override;

 private:
  UserDialogs* inner_;
};

// The chain's services in the window. While a run holds the host, its
// progress lines, warnings and errors go to the run (from whichever thread
// the chain reports them); otherwise warnings and errors are dialogs and
// progress lines are dropped.
class WindowChainHost : public chain::ChainHost {
 public:
  // Note: a warning that takes nothing from the results.
  enum class Line { Progress, Warning, Error, Note };
  using Sink = std::function<void(Line, const std::string&)>;

  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit WindowChainHost(UserDialogs* dialogs) : dialogs_(dialogs) {}
  void SetSink(Sink f);
  // The clock whose time a pass's results carry; the system's when not set.
  void SetClock(Clock clock);
  void Progress(const std::string& text) override;
  void Warning(const std::string& text) override;
  void Error(const std::string& text) override;
  void Note(const std::string& text) override;
  std::chrono::system_clock::time_point Now() override;

 private:
  // False when no run holds the host.
  bool ToSink(Line kind, const std::string& text);

  UserDialogs* dialogs_;
  std::mutex mutex_;
  Sink sink_;
  Clock clock_;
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
// Calculate button of the aquatic and surface-water summaries). The run
// keeps its log: the runoff model it used, the chain's progress lines, and
// every refusal and failure, which it also shows in one message at its end.
class ModelRun : public QObject {
  Q_OBJECT
 public:
  ModelRun(Manager& manager, WindowCalculations& calculations, UiServices services,
           QObject* parent = nullptr);
  ~ModelRun() override;

  // The widgets disabled while the run lasts.
  void SetBlocked(std::vector<QWidget*> widgets) { blocked_ = std::move(widgets); }
  // The bar that moves with the chain's scenarios and programs.
  void SetProgressBar(QProgressBar* pb) { pb_ = pb; }
  bool Running() const { return running_; }
  // Raises the project's RunModels, calculates every goal on a worker thread
  // and lowers RunModels again, also after a failure. Nothing happens while
  // a run lasts or without a current project.
  void Start();
  // Waits for a running calculation (the window's end).
  void Wait();
  // The log of the last run (empty before the first).
  const QStringList& Log() const { return log_; }

 signals:
  // A step of the chain, without the deployment folder in its paths.
  void progress(const QString& line);
  void started();
  void finished();
  // Emitted on the worker thread; received queued on the window's.
  void chainLine(int kind, const QString& text);

 private:
  void ChainLine(int kind, const QString& text);
  void Done();
  // The goals with the model chain whose inputs are incomplete, with what
  // they lack; such a goal is not calculated.
  QStringList Refusals() const;
  // The programs the chain starts for the current project's crop (0 when
  // that cannot be told).
  int ProgramSteps() const;

  Manager* manager_;
  WindowCalculations* calculations_;
  UiServices services_;
  std::vector<QWidget*> blocked_;
  std::vector<QPointer<QWidget>> disabled_;
  QProgressBar* pb_ = nullptr;
  QThread* thread_ = nullptr;
  QString error_;
  QString folder_;  // the deployment folder, with a trailing "/"
  QStringList log_;
  QStringList problems_;
  QStringList notes_;  // warnings that take nothing from the results
  int steps_ = 0;       // the programs and scenario ends of the run
  int stepsDone_ = 0;
  bool running_ = false;
};

}  // namespace wb::ui
