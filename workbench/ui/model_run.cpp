/*
 * Runs the current project's calculation on a worker thread and routes its dialogs and progress
 * back to the window. Dialogs asked for on the worker block until the window's thread answers
 * them. The chain host keeps the progress callback behind a mutex. Start disables the blocked
 * widgets, installs the progress hook and starts the thread; Done runs on the window's thread when
 * the thread finishes and undoes all of it.
 */
#include "workbench/ui/model_run.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <exception>

#include "lib/files.h"
#include "workbench/calc/calc_aquatic.h"
#include "workbench/calc/goal_calculations.h"
#include "workbench/domain/manager.h"

namespace wb::ui {

DialogAnswer GuiThreadDialogs::Show(DialogKind kind, const std::string& text, DialogButtons buttons) {
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call from the application's own thread would deadlock, so that thread, or a
  // run with no application, calls directly.
  if (!app || QThread::currentThread() == app->thread()) return inner_->Show(kind, text, buttons);
  // Stays Cancel if the queued call never runs; capturing by reference holds only because the call
  // blocks.
  DialogAnswer answer = DialogAnswer::Cancel;
  QMetaObject::invokeMethod(
      app, [&] { answer = inner_->Show(kind, text, buttons); }, Qt::BlockingQueuedConnection);
  return answer;
}

void WindowChainHost::SetProgress(std::function<void(const std::string&)> f) {
  std::lock_guard<std::mutex> lock(mutex_);
  progress_ = std::move(f);
}

void WindowChainHost::Progress(const std::string& text) {
  std::function<void(const std::string&)> f;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock and called outside it, so a slow callback never holds up SetProgress.
    f = progress_;
  }
  if (f) f(text);
}

void WindowChainHost::Warning(const std::string& text) {
  if (dialogs_) dialogs_->Show(DialogKind::Warning, text);
}

void WindowChainHost::Error(const std::string& text) {
  if (dialogs_) dialogs_->Show(DialogKind::Error, text);
}

WindowCalculations::WindowCalculations(UserDialogs* dialogs) : host_(dialogs) {
  const std::filesystem::path programs = mu::GetApplicationPath();
  // Programs and data both start from the program's own directory.
  env_.settings = DeploymentChainSettings(programs, programs);
  env_.host = &host_;
  RegisterGoalCalculations(table_);
  RegisterChainGoals(table_, env_);
}

ModelRun::ModelRun(Manager& manager, WindowCalculations& calculations, UiServices services,
                   QObject* parent)
    : QObject(parent), manager_(&manager), calculations_(&calculations), services_(services) {}

// The worker's lambda uses this, so the object must outlive the thread.
ModelRun::~ModelRun() { Wait(); }

void ModelRun::Wait() {
  if (thread_) {
    thread_->wait();
    // Called directly because the queued finished signal may not arrive before destruction; a
    // second Done returns at the null thread.
    Done();
  }
}

void ModelRun::Start() {
  if (running_) return;
  Project* pra = manager_->PRA();
  if (!pra) return;
  running_ = true;
  error_.clear();
  disabled_.clear();
  for (QWidget* w : blocked_) {
    // Only widgets enabled now are disabled and remembered, so a widget that was already off stays
    // off afterwards.
    if (w && w->isEnabled()) {
      w->setEnabled(false);
      disabled_.emplace_back(w);
    }
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  calculations_->Host().SetProgress([this](const std::string& line) {
    // Emitted on the worker thread; the window's receivers get it queued.
    emit progress(QString::fromStdString(line));
  });
  emit started();
  thread_ = QThread::create([this, pra] {
    pra->RunModels = true;
    try {
      pra->Calculate(false);
    } catch (const std::exception& e) {
      error_ = QString::fromStdString(e.what());
    } catch (...) {
      error_ = "The calculation ended with an unknown error.";
    }
    // Reached after either catch too, so RunModels is lowered even when the calculation fails.
    pra->RunModels = false;
  });
  // Queued, so Done runs on this object's thread and not on the worker's.
  connect(thread_, &QThread::finished, this, &ModelRun::Done, Qt::QueuedConnection);
  thread_->start();
}

void ModelRun::Done() {
  if (!thread_) return;
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  // Later chain progress no longer emits through this finished run.
  calculations_->Host().SetProgress({});
  QApplication::restoreOverrideCursor();
  for (const QPointer<QWidget>& w : disabled_)
    if (w) w->setEnabled(true);
  disabled_.clear();
  running_ = false;
  if (!error_.isEmpty() && services_.dialogs)
    services_.dialogs->Show(DialogKind::Error, error_.toStdString());
  emit finished();
}

}  // namespace wb::ui
