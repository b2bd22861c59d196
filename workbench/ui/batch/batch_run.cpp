/*
 * Runs a batch one case at a time. Start disables the blocked widgets that are enabled and clears
 * the previous results, then calls NextCase. NextCase builds the case's project on the calling
 * thread and gives its Calculate to a new QThread. That thread's finished signal, queued back,
 * reaches CaseDone, which keeps the notes, the fate warnings and the project, then chains to the
 * next case. Finish re-enables only the widgets Start disabled and emits finished once. Wait joins
 * a running thread and drops the rest of the batch without emitting anything.
 */
#include "workbench/ui/batch/batch_run.h"

#include <QThread>
#include <QWidget>

#include <exception>

#include "workbench/domain/manager.h"
#include "workbench/domain/project.h"

namespace wb::ui {

BatchRun::BatchRun(Manager& manager, QObject* parent) : QObject(parent), manager_(&manager) {}

BatchRun::~BatchRun() { Wait(); }

void BatchRun::Wait() {
  if (!thread_) return;
  // Set before the join so that no further case is chained after the one being calculated.
  stopping_ = true;
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  // The unfinished case's project is discarded, never added to the manager's batch projects.
  current_.reset();
  // The window is going: no one is told.
  running_ = false;
  cases_.clear();
  for (const QPointer<QWidget>& w : disabled_)
    if (w) w->setEnabled(true);
  disabled_.clear();
}

void BatchRun::Start(std::vector<BatchCase> cases, BatchSelection selection) {
  if (running_) return;
  running_ = true;
  stopping_ = false;
  cases_ = std::move(cases);
  selection_ = std::move(selection);
  next_ = 0;
  notes_.clear();
  fateWarnings_.clear();
  manager_->BatchPRAs.clear();
  disabled_.clear();
  // Only widgets enabled at the start are disabled and remembered, so a widget that was already
  // disabled stays so after the batch; QPointer lets a widget deleted meanwhile be skipped.
  for (QWidget* w : blocked_) {
    if (w && w->isEnabled()) {
      w->setEnabled(false);
      disabled_.emplace_back(w);
    }
  }
  NextCase();
}

void BatchRun::NextCase() {
  if (next_ >= cases_.size()) {
    Finish({});
    return;
  }
  const int count = static_cast<int>(next_) + 1;
  emit caseStarted(count, static_cast<int>(cases_.size()));
  try {
    // The items are read on the window's thread, like every other reading
    // of the item queries.
    currentNotes_.clear();
    current_ = MakeBatchProject(*manager_, cases_[next_], selection_, &currentNotes_);
  } catch (const std::exception& e) {
    Finish(QString("Case %1: %2").arg(count).arg(QString::fromStdString(e.what())));
    return;
  }
  error_.clear();
  Project* p = current_.get();
  // The worker gets a raw pointer; current_ keeps owning the project and is not touched again
  // until the thread has been joined.
  thread_ = QThread::create([this, p] {
    try {
      p->Calculate(false);
    } catch (const std::exception& e) {
      error_ = QString::fromStdString(e.what());
    } catch (...) {
      error_ = "The calculation ended with an unknown error.";
    }
  });
  // Queued, so CaseDone runs on this object's thread after the worker has ended; error_, written
  // by the worker, is read only after wait().
  connect(thread_, &QThread::finished, this, &BatchRun::CaseDone, Qt::QueuedConnection);
  thread_->start();
}

void BatchRun::CaseDone() {
  if (!thread_) return;  // already collected by Wait
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  const int count = static_cast<int>(next_) + 1;
  if (!error_.isEmpty()) {
    current_.reset();
    Finish(QString("Case %1: %2").arg(count).arg(error_));
    return;
  }
  AddChainNotes(*current_, currentNotes_);
  if (!currentNotes_.empty()) {
    notes_.push_back("Case " + std::to_string(count) + ", " + cases_[next_].heading);
    notes_.insert(notes_.end(), currentNotes_.begin(), currentNotes_.end());
  }
  for (const std::string& w : current_->PRZMDRESKAwarnings)
    fateWarnings_.push_back("Case " + std::to_string(count) + ", " + cases_[next_].heading + " " + w);
  // Ownership moves to the manager; the batch projects keep the order of the cases.
  manager_->BatchPRAs.push_back(std::move(current_));
  ++next_;
  if (stopping_) return;
  NextCase();
}

void BatchRun::Finish(const QString& error) {
  // Guards against a second finished signal for the same batch.
  if (!running_) return;
  running_ = false;
  cases_.clear();
  for (const QPointer<QWidget>& w : disabled_)
    if (w) w->setEnabled(true);
  disabled_.clear();
  emit finished(error);
}

}  // namespace wb::ui
