/*
 * Implements a small clickable indicator lamp and the per-goal scenario chooser, which puts three
 * such lamps beside a look-up list. The chooser reads completeness counts for its AssessmentType
 * from its Project's input data, and uses them to set each lamp's colour and tool tip. Lamp clicks
 * go to the showItem callback with the project's id for that item. A choice in the list runs
 * onScenChange when it is set, and otherwise reloads the goal's topic from the list's query. Every
 * click and choice runs inside Guarded, which passes exceptions to onError, or rethrows them when
 * there is no handler.
 */
#include "workbench/ui/inputs/scenario_selection.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <exception>

#include "workbench/data/item_query.h"
#include "workbench/domain/project.h"
#include "workbench/ui/base/ui_services.h"

namespace wb::ui {

// ---------------------------------------------------------------------------
// Led

Led::Led(QWidget* parent) : QWidget(parent) {
  setFixedSize(16, 16);
  setCursor(Qt::PointingHandCursor);
}

void Led::SetOn(bool on) {
  // An unchanged state returns before update(), so setting the same state again causes no repaint.
  if (on_ == on) return;
  on_ = on;
  update();
}

void Led::SetOnColor(const QColor& c) {
  onColor_ = c;
  update();
}

void Led::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(64, 64, 64), 1));
  p.setBrush(on_ ? onColor_ : QColor(128, 128, 128));
  // The circle is inset by 2.5 px on each side so the 1 px pen stays inside the widget; on the
  // fixed 16 px widget it is 11 px across.
  p.drawEllipse(QRectF(2.5, 2.5, width() - 5.0, height() - 5.0));
}

void Led::mouseReleaseEvent(QMouseEvent* event) {
  // Emits only for a left-button release inside the lamp, so releasing after dragging off it does
  // not count as a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QWidget::mouseReleaseEvent(event);
}

void SetLedState(Led& led, int state) {
  switch (state) {
    case 1: led.SetOnColor(QColor(0, 255, 0)); break;    // lime
    case 2: led.SetOnColor(QColor(255, 255, 0)); break;  // yellow
    default: led.SetOnColor(QColor(0, 0, 255)); break;   // blue
  }
  // The colour is set even for state 0, but the lamp stays grey because it is switched off.
  led.SetOn(state != 0);
}

// ---------------------------------------------------------------------------
// ScenarioSelection

ScenarioSelection::ScenarioSelection(QWidget* parent) : QFrame(parent) {
  setObjectName("frSelectScenario");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* panel = new QWidget(this);
  panel->setObjectName("Panel2");
  // 51 px holds the three 16 px lamps (48 px) with no spacing between them.
  panel->setFixedWidth(51);
  auto* lamps = new QHBoxLayout(panel);
  lamps->setContentsMargins(0, 0, 0, 0);
  lamps->setSpacing(0);
  auto lamp = [&](const char* name) {
    auto* led = new Led(panel);
    led->setObjectName(name);
    lamps->addWidget(led);
    return led;
  };
  // From the left: scenario, application scheme, pesticide.
  ledSC_ = lamp("ledSC");
  ledAP_ = lamp("ledAP");
  ledAI_ = lamp("ledAI");
  lamps->addStretch(1);
  layout->addWidget(panel);
  lkpScen_ = new LookupCombo(this);
  lkpScen_->setObjectName("lkpScen");
  lkpScen_->setMinimumWidth(40);
  layout->addWidget(lkpScen_, 1);

  connect(ledSC_, &Led::clicked, this, [this] { Guarded([this] { LedSCClick(); }); });
  connect(ledAP_, &Led::clicked, this, [this] { Guarded([this] { LedAPClick(); }); });
  connect(ledAI_, &Led::clicked, this, [this] { Guarded([this] { LedAIClick(); }); });
  // LookupCombo emits chosen only after its query has moved to the picked row, so LkpScenChange
  // loads that record.
  connect(lkpScen_, &LookupCombo::chosen, this, [this] {
    Guarded([this] {
      if (onScenChange) onScenChange();
      else LkpScenChange();
    });
  });
}

void ScenarioSelection::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    if (onError) onError(e);
    else throw;
  }
}

void ScenarioSelection::UpdateLeds() {
  if (!PRA) return;
  const InputDataRec input = PRA->GetInputData(AssessmentType);
  auto hint = [](const char* what, const CountRec& c) {
    return QString("%1: %2 out of %3 complete (%4)\n\rClick for details")
        .arg(what)
        .arg(c.Defined)
        .arg(c.Relevant)
        .arg(Q(c.Missing));
  };
  SetLedState(*ledAI_, input.Pesticide.State);
  ledAI_->setToolTip(hint("Pesticide", input.Pesticide));
  // The pesticide lamp uses the three-way state; the application and scenario lamps are simply on
  // when every relevant input is defined, e.g. on for 3 of 3 and off for 2 of 3.
  ledAP_->SetOn(input.Application.Relevant == input.Application.Defined);
  ledAP_->setToolTip(hint("Application", input.Application));
  ledSC_->SetOn(input.Scenario.Relevant == input.Scenario.Defined);
  ledSC_->setToolTip(hint("Scenario", input.Scenario));
}

void ScenarioSelection::LkpScenChange() {
  if (!PRA) return;
  Topic* topic = PRA->GetTopic(AssessmentType);
  if (!topic) return;
  // Values are cleared before anything is checked, so an empty query or the None goal leaves the
  // topic empty instead of holding the previous scenario.
  topic->ClearValues({VariableType::ALL});
  ItemQuery* q = lkpScen_->Query();
  if (q && q->Active() && !q->IsEmpty() && AssessmentType != TopicType::None) topic->LoadFromDataset(*q);
}

void ScenarioSelection::LedAIClick() {
  if (PRA && showItem) showItem(TopicType::PE, PRA->ItemId(TopicType::PE));
}

void ScenarioSelection::LedAPClick() {
  if (PRA && showItem) showItem(TopicType::AP, PRA->ItemId(TopicType::AP));
}

void ScenarioSelection::LedSCClick() {
  // The scenario lamp opens a page only when IsGoal accepts the frame's type; otherwise the click
  // does nothing.
  if (!PRA || !showItem || !IsGoal(AssessmentType)) return;
  showItem(AssessmentType, PRA->ItemId(AssessmentType));
}

void ScenarioSelection::SetLookupValue(LookupCombo* combo, std::int64_t id) {
  if (!combo) return;
  // SelectId blocks the combo's signals, so setting the value from code never emits chosen.
  combo->SelectId(id);
  combo->update();
}

}  // namespace wb::ui
