/*
 * Runs the project's calculation with model runs on a worker thread and reports it to the window.
 * WindowChainHost passes the chain's progress, warning, error and note lines to a sink when one is
 * set and otherwise falls back to dialogs; GuiThreadDialogs moves dialogs onto the application's
 * thread. ModelRun::Start disables the blocked widgets, installs a sink that re-emits each line as
 * chainLine, taken queued by ChainLine, which logs and counts program steps, and starts the
 * thread. Done, queued when the thread finishes or called from Wait, joins and deletes the thread,
 * removes the sink, gathers problems, shows one closing dialog and emits finished.
 */
#include "workbench/ui/results/model_run.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QProgressBar>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <filesystem>

#include "lib/files.h"
#include "lib/stop_signal.h"
#include "workbench/base/constants.h"
#include "workbench/calc/calc_aquatic.h"
#include "workbench/calc/goal_calculations.h"
#include "workbench/data/lookups.h"
#include "workbench/domain/manager.h"

namespace wb::ui {

DialogAnswer GuiThreadDialogs::Show(DialogKind kind, const std::string& text, DialogButtons buttons) {
  QCoreApplication* app = QCoreApplication::instance();
  // On the application's thread, or with no application, the dialog runs directly.
  if (!app || QThread::currentThread() == app->thread()) return inner_->Show(kind, text, buttons);
  DialogAnswer answer = DialogAnswer::Cancel;
  // The blocking call keeps the worker waiting until the dialog returns, so the captures by
  // reference stay valid; Cancel stays the answer if the call never runs.
  QMetaObject::invokeMethod(
      app, [&] { answer = inner_->Show(kind, text, buttons); }, Qt::BlockingQueuedConnection);
  return answer;
}

void GuiThreadDialogs::Withdraw(const std::string& text) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return inner_->Withdraw(text);
  // Not waited for; the text is copied into the lambda because the caller may return before it
  // runs.
  QMetaObject::invokeMethod(app, [this, text] { inner_->Withdraw(text); }, Qt::QueuedConnection);
}

void WindowChainHost::SetSink(Sink f) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = std::move(f);
}

// The sink is copied under the lock and called outside it, so the lock is never held while the
// window handles a line; false without a sink lets callers fall back to dialogs.
bool WindowChainHost::ToSink(Line kind, const std::string& text) {
  Sink f;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    f = sink_;
  }
  if (!f) return false;
  f(kind, text);
  return true;
}

void WindowChainHost::SetClock(Clock clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

std::chrono::system_clock::time_point WindowChainHost::Now() {
  Clock clock;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clock = clock_;
  }
  // Without a clock of its own the base class's time is used.
  return clock ? clock() : ChainHost::Now();
}

// Progress without a sink is dropped.
void WindowChainHost::Progress(const std::string& text) { ToSink(Line::Progress, text); }

void WindowChainHost::Warning(const std::string& text) {
  if (!ToSink(Line::Warning, text) && dialogs_) dialogs_->Show(DialogKind::Warning, text);
}

void WindowChainHost::Error(const std::string& text) {
  if (!ToSink(Line::Error, text) && dialogs_) dialogs_->Show(DialogKind::Error, text);
}

void WindowChainHost::Note(const std::string& text) {
  // A note without a sink is shown as a warning.
  if (!ToSink(Line::Note, text) && dialogs_) dialogs_->Show(DialogKind::Warning, text);
}

WindowCalculations::WindowCalculations(UserDialogs* dialogs) : host_(dialogs) {
  const std::filesystem::path programs = mu::GetApplicationPath();
  // Programs and working root both come from the application's folder.
  env_.settings = DeploymentChainSettings(programs, programs);
  env_.host = &host_;
  RegisterGoalCalculations(table_);
  RegisterChainGoals(table_, env_);
}

ModelRun::ModelRun(Manager& manager, WindowCalculations& calculations, UiServices services,
                   QObject* parent)
    : QObject(parent), manager_(&manager), calculations_(&calculations), services_(services) {
  // Queued, so ChainLine always runs in this object's thread even when chainLine is emitted from a
  // chain thread.
  connect(this, &ModelRun::chainLine, this, &ModelRun::ChainLine, Qt::QueuedConnection);
}

// Joins a running calculation so the thread never outlives this object.
ModelRun::~ModelRun() { Wait(); }

// Done runs here directly; the queued Done that follows returns at once because thread_ is then
// null.
void ModelRun::Wait() {
  if (thread_) {
    thread_->wait();
    Done();
  }
}

// Lists each switched-on AQ or SW goal with input State 0, naming each relevant count that is
// incomplete, e.g. "pesticide: 1 out of 2 given, missing x".
QStringList ModelRun::Refusals() const {
  QStringList refusals;
  Project* pra = manager_->PRA();
  for (TopicType goal : {TopicType::AQ, TopicType::SW}) {
    Assessment* a = pra->GetAssessment(goal);
    if (!a || !pra->Services().switches.IsOn(goal)) continue;
    const InputDataRec in = a->GetInputState();
    if (in.State != 0) continue;
    QStringList lacks;
    const std::pair<const char*, const CountRec*> counts[] = {
        {"pesticide", &in.Pesticide}, {"crop", &in.Crop}, {"application scheme", &in.Application},
        {"scenario", &in.Scenario}};
    for (const auto& [what, c] : counts) {
      if (c->State != 0 || c->Relevant == 0) continue;
      lacks << QString("%1: %2 out of %3 given%4")
                   .arg(what)
                   .arg(c->Defined)
                   .arg(c->Relevant)
                   .arg(c->Missing.empty() ? QString() : ", missing " + Q(c->Missing));
    }
    refusals << QString("%1 is not calculated: its inputs are incomplete (%2).")
                    .arg(Q(AssessmentType2Label(goal)), lacks.join("; "));
  }
  return refusals;
}

// Each record of the crop counts 3 steps for the first grid and 5 otherwise: records on the first
// grid and one other give 3+5 = 8; no data module or a failed lookup gives 0.
int ModelRun::ProgramSteps() const {
  Project* pra = manager_->PRA();
  if (!pra->Dm()) return 0;
  int steps = 0;
  try {
    // The runoff model and its postprocessor, for the ponds also the fate
    // model and its postprocessor; then the scenario's end.
    for (const SwRec& r : LookupCropSwRecord(*pra->Dm(), static_cast<int>(pra->ItemId(TopicType::CR))))
      steps += (r.scenario == chain::kSwGrids[0] ? 2 : 4) + 1;
  } catch (const std::exception&) {
    return 0;
  }
  return steps;
}

void ModelRun::Start() {
  // A second Start during a run is ignored.
  if (running_) return;
  Project* pra = manager_->PRA();
  if (!pra) return;
  running_ = true;
  error_.clear();
  // Problems begin with the refused goals, so the closing dialog names them too.
  problems_ = Refusals();
  notes_.clear();
  const chain::ChainSettings& chain = calculations_->ChainSettings();
  // Normalised with exactly one trailing slash, so removing it from a progress line at 761 leaves
  // the path below the root.
  folder_ = Q(std::filesystem::absolute(chain.root).lexically_normal().string());
  while (folder_.endsWith('/')) folder_.chop(1);
  folder_ += '/';
  log_ = QStringList{"Calculation with model runs of " + QDateTime::currentDateTime().toString("dd-MM-yyyy hh:mm:ss"),
                     "Runoff model: " + Q(chain.przmProgram.string())};
  steps_ = ProgramSteps();
  stepsDone_ = 0;
  if (pb_) {
    // At least 1, since a range of 0 to 0 makes the bar a busy indicator.
    pb_->setRange(0, std::max(steps_, 1));
    pb_->setValue(0);
  }
  disabled_.clear();
  // Only widgets enabled now are disabled and remembered, so Done re-enables just those.
  for (QWidget* w : blocked_) {
    if (w && w->isEnabled()) {
      w->setEnabled(false);
      disabled_.emplace_back(w);
    }
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  calculations_->Host().SetSink([this](WindowChainHost::Line kind, const std::string& line) {
    // From the chain's threads; the window's thread takes it queued.
    emit chainLine(static_cast<int>(kind), Q(line));
  });
  emit started();
  // Exceptions end up in error_ and RunModels is reset in every case.
  thread_ = QThread::create([this, pra] {
    pra->RunModels = true;
    try {
      pra->Calculate(false);
    } catch (const std::exception& e) {
      error_ = QString::fromStdString(e.what());
    } catch (...) {
      error_ = "The calculation ended with an unknown error.";
    }
    pra->RunModels = false;
  });
  // Queued, so Done runs in this object's thread, not in the worker.
  connect(thread_, &QThread::finished, this, &ModelRun::Done, Qt::QueuedConnection);
  thread_->start();
}

void ModelRun::ChainLine(int kind, const QString& text) {
  switch (static_cast<WindowChainHost::Line>(kind)) {
    case WindowChainHost::Line::Progress: {
      log_ << text;
      // A program started, or a scenario ended.
      for (const char* step : {" - Run PRZM", " - Run Dreska with", " - Run Dreska Postprocessing", " - Finished scenario"})
        if (text.startsWith(step)) ++stepsDone_;
      // Capped at steps_ when the chain runs more programs than counted.
      if (pb_ && steps_ > 0) pb_->setValue(std::min(stepsDone_, steps_));
      QString shown = text;
      emit progress(shown.remove(folder_));
      break;
    }
    case WindowChainHost::Line::Warning:
      log_ << "Warning: " + text;
      problems_ << text;
      break;
    case WindowChainHost::Line::Error:
      log_ << "Error: " + text;
      problems_ << text;
      break;
    case WindowChainHost::Line::Note:
      // Notes are logged as warnings but kept apart from the problems.
      log_ << "Warning: " + text;
      notes_ << text;
      break;
  }
}

void ModelRun::Done() {
  // Returns when Wait already ran Done.
  if (!thread_) return;
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  // Without the sink, later lines from the chain go to dialogs.
  calculations_->Host().SetSink({});
  if (!error_.isEmpty()) problems_ << error_;
  // What the goals of the chain left in the topics they read.
  if (Project* pra = manager_->PRA()) {
    // Topic messages are added only if not already among the problems.
    for (Topic* t : {&pra->GetAssessment(TopicType::AQ)->Scenario(), &pra->GetAssessment(TopicType::SW)->Scenario(),
                     &pra->Pesticide(), &pra->Application()})
      for (const std::string& m : t->Messages())
        if (!problems_.contains(Q(m))) problems_ << Q(m);
  }
  // The fate model's warnings, each with its scenario (the result page's log
  // shows them with the results).
  QStringList warnings;
  if (Project* pra = manager_->PRA())
    for (const std::string& w : pra->PRZMDRESKAwarnings) warnings << Q(w);
  // The log gets a header line and then every problem.
  if (!problems_.isEmpty()) log_ << "Errors occurred!" << problems_;
  if (pb_) {
    pb_->setRange(0, 1);
    pb_->setValue(0);
  }
  QApplication::restoreOverrideCursor();
  for (const QPointer<QWidget>& w : disabled_)
    if (w) w->setEnabled(true);
  disabled_.clear();
  running_ = false;
  // A run that a stop signal ended tells nobody: the window ends now.
  if (mu::StopSignalNumber() != 0) {
    emit finished();
    return;
  }
  const QString warned = warnings.isEmpty() ? QString() : "\n\nWarnings of the fate model:\n" + warnings.join("\n");
  // A warning that takes nothing from the results (the number of
  // applications capped) goes with them, never among the failures.
  const QString noted = notes_.isEmpty() ? QString() : "\n" + notes_.join("\n");
  // Any problem gives an error dialog; otherwise notes or fate-model warnings give a warning; with
  // neither, no dialog is shown.
  if (!problems_.isEmpty() && services_.dialogs)
    services_.dialogs->Show(DialogKind::Error, S("The calculation with model runs did not give every result:\n" +
                                                 problems_.join("\n") + noted + warned));
  else if ((!warnings.isEmpty() || !notes_.isEmpty()) && services_.dialogs)
    services_.dialogs->Show(DialogKind::Warning,
                            S("The calculation with model runs gave every result." + noted + warned));
  emit finished();
}

}  // namespace wb::ui
