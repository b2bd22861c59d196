// The selection page of the Home page: the look-up boxes of the current
// project's pesticide, crop, application scheme and goal scenarios, the
// summary panels of the eleven protection goals on their sub-pages, and how
// a changed selection loads its item into the current project and
// recalculates it.
#pragma once

#include <QComboBox>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "workbench/base/constants.h"
#include "workbench/domain/project.h"
#include "workbench/ui/base/ui_services.h"

class QAction;
class QLabel;
class QTabWidget;
class QTimer;

namespace wb {
class ItemQuery;
class Manager;
}  // namespace wb

namespace wb::ui {

class AssessmentSummary;
class ModelRun;

// A look-up box over the rows of an item query (key "id", shown "name").
// The user's choice moves the query onto the chosen row.
class LookupCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit LookupCombo(QWidget* parent = nullptr);
  void SetQuery(ItemQuery* query);
  ItemQuery* Query() const { return query_; }
  // The rows of the query again, the selection kept.
  void Fill();
  // Selects the row with the id (the query stands on it); 0 clears the box.
  void SelectId(std::int64_t id);

 signals:
  // The user chose a row; the query stands on it.
  void chosen();

 private:
  ItemQuery* query_ = nullptr;
};

class SelectionPage : public QWidget {
  Q_OBJECT
 public:
  // What the page uses of the main window; every member may be empty.
  struct Hooks {
    // The page of a topic type with the current project's item selected.
    std::function<void(TopicType)> showTopicPage;
    std::function<void(TopicType)> showResults;
    // The manage-item frame of the type follows the selected id.
    std::function<void(TopicType, std::int64_t)> followSelection;
    // The project selector: select the current project's row, give its text.
    std::function<void(std::int64_t)> selectProject;
    std::function<QString()> projectName;
    // A single change of the selection (the project is modified).
    std::function<void()> modified;
    // The page action of a goal (bound to its panel's goal button).
    std::function<QAction*(TopicType)> pageAction;
    // A calculation or a batch runs: the current project is not reloaded.
    std::function<bool()> busy;
    // The current project was reloaded: its results are new, or there are
    // none while its items are pending.
    std::function<void()> reloaded;
  };

  SelectionPage(Manager& manager, UiServices services, QWidget* parent = nullptr);

  void SetHooks(Hooks hooks);
  void SetModelRun(ModelRun* run);
  // The combos take the data module's queries (after the databases opened).
  void BindQueries();

  LookupCombo* Combo(TopicType t) const;
  AssessmentSummary* Summary(TopicType t) const;
  QLabel* InvalidCombination() const { return lblInvalidCAMcombination_; }

  // Panels: captions, goal actions, visibility and activity by the switches.
  void InitAssessmentFrames(const GoalSwitches& switches);
  // Advanced mode shows the force boxes and the scenario groups; each panel
  // is active by its switch.
  void ApplyMode(bool advanced, const GoalSwitches& switches);

  // Sets every combo from the current project's ids.
  void ShowPRASelection();
  // ShowPRASelection with the rows read again, while loading.
  void RefreshLkpDatasets();
  // Reloads every item of the current project from the combos, recalculates
  // it and refreshes the summaries. A reload that fails (another program
  // holding the database locked, say) leaves no goal with a result: the
  // items of the selection are pending until a reload succeeds, which is
  // tried again as soon as the databases can be read.
  void UpdateAssessmentInfo();
  // Loads the pending items (nothing when none is pending) before a result
  // is shown, a calculation starts or the selection is saved; the reload's
  // error when they cannot be loaded.
  void LoadPendingItems();
  // The change of one combo (its query stands on the chosen row).
  void SelectionChanged(TopicType t);

 private:
  void Guarded(const std::function<void()>& body);
  // The pending items loaded again, once nothing is in the way and the
  // databases can be read.
  void RetryPendingItems();
  // The pending items loaded (the error said in the window when they
  // cannot be); false when they are still pending.
  bool PendingItemsLoaded();

  Manager* manager_;
  UiServices services_;
  Hooks hooks_;
  std::array<LookupCombo*, kTopicTypeCount> combos_{};
  std::array<AssessmentSummary*, kTopicTypeCount> panels_{};
  QLabel* lblInvalidCAMcombination_;
  QTabWidget* pcAssessments_;
  // The items of the selection the boxes name are not all loaded: no goal
  // shows a result.
  bool itemsPending_ = false;
  QTimer* pendingRetry_;
};

}  // namespace wb::ui
