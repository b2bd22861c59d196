// The one-line summary of one protection goal of the current project: the
// completeness of the pesticide, crop, application scheme and scenario
// inputs, the goal's one or two risk classes as images with their labels,
// the results button, the "force" box that calculates a goal whose inputs
// are incomplete, and, on the aquatic and surface-water panels, the
// Calculate button that runs the model chain.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>

#include "workbench/base/constants.h"
#include "workbench/domain/project.h"
#include "workbench/ui/base/ui_services.h"

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace wb {
class Manager;
}

namespace wb::ui {

class ModelRun;

// The goal has results to show: its inputs are complete (or complete but
// for optional values) and its last result gives a risk class (a second
// class of 255, none, does not count). Its Results button opens them.
bool GoalHasResults(const Assessment& a);

// What the panels use of the main window.
struct SummaryHost {
  // Shows the page of a topic type (PE, AP or a goal) with the current
  // project's item of that type selected.
  std::function<void(TopicType)> showTopicPage;
  // Shows the result details and the values of a goal.
  std::function<void(TopicType)> showResults;
  // The items of the selection loaded before a result is shown or a
  // calculation starts; false (the window said why) when they cannot be.
  std::function<bool()> itemsLoaded;
};

class AssessmentSummary : public QFrame {
  Q_OBJECT
 public:
  AssessmentSummary(Manager& manager, UiServices services, TopicType type, QWidget* parent = nullptr);

  TopicType AssessmentType() const { return type_; }
  void SetHost(SummaryHost host) { host_ = std::move(host); }
  // The calculation with model runs of the Calculate button; the panel
  // refreshes itself when it ends.
  void SetModelRun(ModelRun* run);
  void SetCaption(const QString& caption);
  // The goal button runs the page action of the goal.
  void SetGoalAction(QAction* action);

  // Refreshes the panel from the current project; nothing while inactive.
  void UpdateSummary();
  void SetActive(bool active);
  const InputDataRec& InputData() const { return input_; }
  // How far from the panel's left edge its completeness squares begin.
  int SquaresLeft() const;

  // The images shown (the property "imageIndex" of each image square).
  static int ImageIndex(const QWidget* w);

 signals:
  void calculationEnded();

 private:
  void ForceCalcClicked();
  void CalculateClicked();
  void TopicClicked(TopicType t);
  // The host's itemsLoaded (true without a host).
  bool ItemsLoaded();
  void SetImage(QToolButton* b, int index);

  Manager* manager_;
  UiServices services_;
  TopicType type_;
  SummaryHost host_;
  ModelRun* run_ = nullptr;
  InputDataRec input_;

  QCheckBox* chkForceCalc_;
  QToolButton* chkPE_;
  QToolButton* chkCR_;
  QToolButton* chkAP_;
  QToolButton* chkSC_;
  QPushButton* btnCalcAQSW_;
  QToolButton* btnProtectionGoal_;
  QLabel* lblProtectionGoal_;
  QToolButton* btnAssess1_;
  QToolButton* btnAssess2_;
  QLabel* lblRiskAnalysis1_;
  QLabel* lblRiskAnalysis2_;
  QToolButton* btnResults_;
  QLabel* lblProgress_;
};

}  // namespace wb::ui
