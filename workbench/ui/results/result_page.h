// The result page of one protection goal: a header (run date, version, goal,
// pesticide, rate, number of applications, crop), the goal's result tables
// with its footnote, and on a second sub-page the goal's output values, all
// values it used and the log of the messages its calculation left; the
// export of the values and of the header and tables to a workbook.
#pragma once

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

#include "workbench/base/constants.h"
#include "workbench/ui/base/ui_services.h"
#include "workbench/ui/results/results_workbook.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace wb {
class Manager;
}

namespace wb::ui {

class AssessmentDetails;
class Settings;

// A panel that shows or hides its content under a caption button.
class RollOut : public QWidget {
  Q_OBJECT

 public:
  RollOut(const QString& caption, QWidget* content, QWidget* parent = nullptr);
  void SetExpanded(bool expanded);
  bool IsExpanded() const;

 private:
  QToolButton* button_;
  QWidget* content_;
};

class ResultPage : public QWidget {
  Q_OBJECT

 public:
  // The manager's current project is shown; the settings give the advanced
  // mode and the export folder.
  ResultPage(Manager& manager, Settings& settings, UiServices services, QWidget* parent = nullptr);

  // The clock of the run date and of the proposed file name.
  void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }
  // The progress bar of exports (the main window's status bar).
  void SetProgressBar(QProgressBar* pb) { pb_ = pb; }

  // The header, the result tables of the goal's last result (none while its
  // inputs are incomplete) and the footnote; the first sub-page shown.
  void ShowResultDetails(TopicType goal);
  // The output values, all values used and the log of the goal.
  void ShowVariableValues(TopicType goal);
  // The page again for the goal it last showed, from the current project:
  // filled as the goal's Results button fills it when the goal has results
  // (its inputs complete and a risk class), else emptied, saying that the
  // current selection has none. Never a result of a selection before.
  void Renew();
  // The page holds no results (lblNoResults says so; the export is off).
  bool ShowsNoResults() const { return !filled_; }
  // The log of the last calculation with model runs, shown with the values
  // of the aquatic and surface-water goals.
  void SetRunLog(QStringList log) { runLog_ = std::move(log); }
  // Asks for a file and writes the values and the summary to a workbook.
  void ExportResults();

  const std::vector<AssessmentDetails*>& Frames() const { return frames_; }
  // The grids as the export writes them (the first row of a values grid is
  // its empty title row).
  TextGrid ExportTexts() const;
  TextGrid AllValuesTexts() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildSummaryPage(QWidget* page);
  void BuildDetailsPage(QWidget* page);
  void AutoSizeResultGrid(QTableWidget* grid);
  void ShowNoResults();
  // The fate model's warnings of the project's chain results, each with its
  // scenario, for the goals of the model chain (none for the others).
  QStringList FateWarnings(TopicType goal) const;

  Manager* manager_;
  Settings* settings_;
  UiServices services_;
  std::function<QDateTime()> now_;
  QProgressBar* pb_ = nullptr;

  QLabel* lblResults_ = nullptr;
  QLabel* lblNoResults_ = nullptr;
  QTabWidget* pcResults_ = nullptr;
  QLabel* lblResultAssessment_ = nullptr;
  QLabel* lblResultAI_ = nullptr;
  QLabel* lblResultCrop_ = nullptr;
  QLabel* lblResultApplRate_ = nullptr;
  QLabel* lblResultApplNo_ = nullptr;
  QLabel* lblRunDate_ = nullptr;
  QLabel* lblVersion_ = nullptr;
  QScrollArea* sbResultsMain_ = nullptr;
  QVBoxLayout* framesLayout_ = nullptr;
  QWidget* pnlResultFooter_ = nullptr;
  QLabel* lblFootNotes_ = nullptr;
  QTableWidget* sgOutputVarVals_ = nullptr;
  QTableWidget* sgAllVarVals_ = nullptr;
  QTableWidget* sgExport_ = nullptr;
  QPlainTextEdit* mmLog_ = nullptr;
  RollOut* rollSummary_ = nullptr;
  RollOut* rollLog_ = nullptr;
  RollOut* rollValues_ = nullptr;
  QPushButton* btnExportResults_ = nullptr;
  std::vector<AssessmentDetails*> frames_;
  QStringList runLog_;
  // The goal the page was last filled for, and the names of the selection
  // it was filled with (its export's file name is made of them).
  TopicType goal_ = TopicType::None;
  bool filled_ = false;
  QString filledPesticide_;
  QString filledCrop_;
};

}  // namespace wb::ui
