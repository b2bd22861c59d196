// The calculation of a batch, case by case: each case's project is built on
// the window's thread and calculated on a worker thread (without model runs:
// the aquatic and surface-water goals take the stored chain results only
// while the case's chain inputs equal those of the stored run), then kept in
// the manager's batch projects. The window stays responsive; the widgets
// given stay disabled until the batch ends.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "workbench/ui/batch/batch_source.h"

class QThread;
class QWidget;

namespace wb {
class Manager;
class Project;
}  // namespace wb

namespace wb::ui {

class BatchRun : public QObject {
  Q_OBJECT
 public:
  explicit BatchRun(Manager& manager, QObject* parent = nullptr);
  ~BatchRun() override;

  void SetBlocked(std::vector<QWidget*> widgets) { blocked_ = std::move(widgets); }
  bool Running() const { return running_; }

  // Empties the manager's batch projects and starts with the first case.
  // Nothing happens while a batch runs.
  void Start(std::vector<BatchCase> cases, BatchSelection selection);
  // Waits for the case being calculated (the window's end); the rest of the
  // batch is dropped.
  void Wait();
  // The last batch's cases that left goals undefined, and why: a heading
  // per case ("Case 2, Row 3 (record 2):") followed by its lines.
  const std::vector<std::string>& Notes() const { return notes_; }
  // The fate model's warnings of the last batch's cases, each line naming
  // its case and scenario.
  const std::vector<std::string>& FateWarnings() const { return fateWarnings_; }

 signals:
  // A case is about to be calculated (count from 1).
  void caseStarted(int count, int total);
  // The batch ended: every case calculated (empty error) or stopped at the
  // case whose fault the error names.
  void finished(const QString& error);

 private:
  void NextCase();
  void CaseDone();
  void Finish(const QString& error);

  Manager* manager_;
  std::vector<QWidget*> blocked_;
  std::vector<QPointer<QWidget>> disabled_;
  std::vector<BatchCase> cases_;
  BatchSelection selection_;
  std::size_t next_ = 0;
  std::unique_ptr<Project> current_;
  std::vector<std::string> currentNotes_;
  std::vector<std::string> notes_;
  std::vector<std::string> fateWarnings_;
  QThread* thread_ = nullptr;
  QString error_;
  bool running_ = false;
  bool stopping_ = false;
};

}  // namespace wb::ui
