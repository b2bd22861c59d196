// The batch page of the Home page: the source of application scenarios (a
// workbook's sheet ApplicationScenarios or the monitoring database's
// aggregated query), its rows in a grid that sorts and filters them, the
// warning list of its validation, the scenarios chosen once for the batch,
// and the run: every visible row calculated as a project of its own, case
// by case off the window's thread, then exported side by side to a workbook.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "workbench/base/constants.h"
#include "workbench/ui/base/ui_services.h"
#include "workbench/ui/batch/batch_source.h"

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace wb {
class Manager;
}

namespace wb::ui {

class BatchFilterModel;
class BatchRun;
class LookupCombo;
class Settings;

class BatchPage : public QWidget {
  Q_OBJECT
 public:
  // What the page needs of the main window; every member may be empty.
  struct Hooks {
    // The window's frames bound to the projects the manager built anew.
    std::function<void()> rebind;
    // Before the projects are built anew: the question about unsaved
    // selection changes, false when Yes was answered and the save failed
    // (the save said why); after: the current project's selection loaded
    // again.
    std::function<bool()> askSaveSelection;
    std::function<void()> reloadSelection;
    // After a run (the main page's change).
    std::function<void()> afterRun;
    // The window's widgets a run disables besides the page, asked at its start.
    std::function<std::vector<QWidget*>()> blocked;
  };

  BatchPage(Manager& manager, Settings& settings, UiServices services, QWidget* parent = nullptr);
  ~BatchPage() override;

  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // The widgets a run disables besides the page (the window's).
  void SetBlocked(std::vector<QWidget*> widgets);
  // "Select Application Scenario Data Source", bound to the ". . . " button.
  QAction* SelectSourceAction() const { return actSelect_; }

  // The batch boxes take the second set of item queries (after the
  // databases opened).
  void BindQueries();
  // The source the settings name, read at start-up.
  void ReadStartSource();
  // The source chosen by the type of source: a file dialog, then its reading.
  void SelectSource();
  // The type of source changed by the user.
  void TypeChanged(int type);
  // Reads and validates the sheet of the workbook; false when it cannot be
  // read (the user is told why).
  bool ReadExcelApplicationScenario(const QString& file);
  // Opens the monitoring database, which becomes the source; false when it
  // does not open (nor when the projects cannot be built anew from the main
  // database, another program holding it locked, say), or (not at start-up)
  // when an unsaved selection could not be saved before the projects are
  // built anew: the projects and their unsaved selection stay as they were
  // then.
  bool OpenMonitoringSource(const QString& file, bool startUp = false);
  // The warning list of the source anew.
  void ValidateBatchFile();
  // "Process batch": the visible rows calculated and exported.
  void ProcessBatch();
  bool Running() const;
  // Waits for a case being calculated (the window's end).
  void Wait();

  BatchSourceType SourceType() const;
  const BatchSource& Source() const { return source_; }
  QStringList Warnings() const;
  // The rows the grid shows (after its filter, in its order).
  std::vector<int> VisibleRows() const;
  // The filter of one column (contains, ignoring case); the filter row's cell.
  void SetColumnFilter(const QString& column, const QString& text);
  QString FilterText() const;
  // The lines of the export's meta-data sheet.
  std::vector<std::string> MetaLines() const;
  // The last run's cases with goals left undefined, under a heading line;
  // shown below the warning list and written with the meta data.
  std::vector<std::string> RunNotes() const;

 signals:
  // A run has ended (after its export, or its failure).
  void batchDone();

 private:
  void BuildStep1();
  void BuildStep2();
  void BuildStep3();
  void BuildStep4();
  void SetSource(BatchSource source);
  void UpdateCount();
  BatchSelection Selection() const;
  void CaseStarted(int count, int total);
  void RunFinished(const QString& error);
  void ExportBatch();
  void Restore();
  void ShowRunNotes();

  Manager* manager_;
  Settings* settings_;
  UiServices services_;
  Hooks hooks_;
  BatchSource source_;

  QAction* actSelect_ = nullptr;
  QLineEdit* edtASBFileName_ = nullptr;
  QButtonGroup* rgASBtype_ = nullptr;
  QTabWidget* pcASB_ = nullptr;
  QLabel* lblRecNo_ = nullptr;
  QLabel* lblBatchCaseCount1_ = nullptr;
  QTableWidget* filterRow_ = nullptr;
  QTableView* grid_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  BatchFilterModel* proxy_ = nullptr;
  QPlainTextEdit* mmWarnings_ = nullptr;
  std::vector<std::pair<TopicType, LookupCombo*>> combos_;
  QLabel* lblBatchProgress_ = nullptr;
  QProgressBar* pbBatch_ = nullptr;
  QPushButton* btnExportToExcel_ = nullptr;
  QProgressDialog* progress_ = nullptr;
  QString caption_;
  std::unique_ptr<BatchRun> run_;
};

}  // namespace wb::ui
