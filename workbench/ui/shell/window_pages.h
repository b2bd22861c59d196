// The main window's pages and selections: the content of the input pages
// (title panels, the boxes of the variable frames), the selection page with
// the summary panels on the Home page, the Variables page and the Pesticide
// reference list, the page actions' selection of the current project's item,
// the display mode, and the calculation with model runs.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

#include "workbench/base/constants.h"
#include "workbench/ui/base/ui_services.h"

class QTabWidget;

namespace wb {
class Manager;
}

namespace wb::ui {

class BatchPage;
class InputFrames;
class WindowShell;
class ModelRun;
class PesticideListPage;
class SelectionPage;
class Settings;
class VariablesPage;
class WindowCalculations;

class WindowPages : public QObject {
  Q_OBJECT
 public:
  // Fills the window's pages; the window's pages and actions must exist.
  WindowPages(WindowShell& window, Manager& manager, Settings& settings, UiServices services);
  ~WindowPages() override;

  SelectionPage& Selection() { return *selection_; }
  InputFrames& Frames() { return *frames_; }
  VariablesPage& Variables() { return *variables_; }
  PesticideListPage& PesticideList() { return *pesticideList_; }
  // The batch page of the Home page (its tab hidden).
  BatchPage& Batch() { return *batch_; }
  // Null until the calculations are given.
  ModelRun* Run() { return run_.get(); }
  // A calculation with model runs or a batch is in flight.
  bool Busy() const;

  // The goal calculations whose chain runs the Calculate buttons start.
  void SetCalculations(WindowCalculations* calculations);

  void SetScenarioLabels();
  void SetPanelColours();
  void InitAssessmentFrames();
  void ApplyMode();
  void UpdateAssessmentInfo();
  // After the databases opened: the combos take their queries, the frames
  // are built (again) for the definitions and bound to the second project.
  void CreateVariableFrames();
  void BindPRA();
  // The main and pesticide databases follow their files' protection now (as
  // a page is shown or the window comes to the front; not while a
  // calculation or a batch runs), and the input boxes take input or not
  // with them.
  void FollowFileProtection();

  // The page of a topic type with the current project's item selected.
  void ShowTopicPage(TopicType t);
  // Selects the id in the manage-item frame of the type, when it has one.
  void SelectLookupId(TopicType t, std::int64_t id);

 signals:
  // A calculation with model runs or a batch has ended (its messages shown).
  void runEnded();

 private:
  void BuildInputPages();
  void BuildHome();
  // The page action's work beyond showing the page.
  void PageSelected(TopicType t);

  WindowShell* window_;
  Manager* manager_;
  Settings* settings_;
  UiServices services_;
  SelectionPage* selection_ = nullptr;
  QTabWidget* pcProject_ = nullptr;
  VariablesPage* variables_ = nullptr;
  PesticideListPage* pesticideList_ = nullptr;
  BatchPage* batch_ = nullptr;
  std::unique_ptr<InputFrames> frames_;
  std::unique_ptr<ModelRun> run_;
};

}  // namespace wb::ui
