// The scenario chooser of one protection goal in a comparison column: a
// look-up list of the goal's scenarios and three indicator lamps that show
// whether the column's pesticide, application scheme and scenario inputs
// are complete for the goal; a click on a lamp opens that item's page with
// the column's item selected.
#pragma once

#include <QColor>
#include <QFrame>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "workbench/base/constants.h"
#include "workbench/ui/inputs/selection_page.h"

namespace wb {
class ItemQuery;
class Project;
}  // namespace wb

namespace wb::ui {

// A small round lamp: grey while off, its on colour while on; its hint is
// its tool tip; a click emits clicked().
class Led : public QWidget {
  Q_OBJECT

 public:
  explicit Led(QWidget* parent = nullptr);
  bool IsOn() const { return on_; }
  void SetOn(bool on);
  QColor OnColor() const { return onColor_; }
  void SetOnColor(const QColor& c);
  QSize sizeHint() const override { return {16, 16}; }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool on_ = false;
  QColor onColor_{0, 255, 0};
};

// State 0 switches the lamp off; any other state on, lime green for 1,
// yellow for 2, blue for every other state (0 included).
void SetLedState(Led& led, int state);

class ScenarioSelection : public QFrame {
  Q_OBJECT

 public:
  explicit ScenarioSelection(QWidget* parent = nullptr);

  // The comparison column's project (not owned) and the goal.
  Project* PRA = nullptr;
  TopicType AssessmentType = TopicType::None;

  // The lamps and hints from the project's input data of the goal.
  void UpdateLeds();
  // Loads the scenario the list stands on into the project's topic of the
  // goal, every value of it cleared first.
  void LkpScenChange();
  void LedSCClick();
  void LedAPClick();
  void LedAIClick();
  // Shows the row of the id in a look-up list.
  static void SetLookupValue(LookupCombo* combo, std::int64_t id);

  // What a choice in the list does (the column's handler); without one the
  // frame's own LkpScenChange.
  std::function<void()> onScenChange;
  // Opens the page of a topic type with the item of the id selected.
  std::function<void(TopicType, std::int64_t)> showItem;
  // Where a failure of a click or a choice is told.
  std::function<void(const std::exception&)> onError;

  LookupCombo* Lookup() const { return lkpScen_; }
  Led* LedSC() const { return ledSC_; }
  Led* LedAP() const { return ledAP_; }
  Led* LedAI() const { return ledAI_; }

 private:
  void Guarded(const std::function<void()>& body);

  Led* ledSC_;
  Led* ledAP_;
  Led* ledAI_;
  LookupCombo* lkpScen_;
};

}  // namespace wb::ui
