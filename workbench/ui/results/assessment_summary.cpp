/*
 * Builds and refreshes the one-row panel of one protection goal: completeness marks for pesticide,
 * crop, application and scenario, one or two risk-class images, the results button and the
 * calculation controls. Images are painted on demand by Picture, and the index shown is kept in
 * each button's "imageIndex" property so that ImageIndex can read it back. UpdateSummary rereads
 * the project's input state and the goal's last result and redraws marks, risk images and results
 * button; the force box, the in-thread Calculate path and the model run's finished signal all end
 * by calling it. Pages and results open only through the callbacks given with SetHost; without an
 * itemsLoaded callback the items count as loaded.
 */
#include "workbench/ui/results/assessment_summary.h"

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <exception>

#include "workbench/base/user_dialogs.h"
#include "workbench/domain/manager.h"
#include "workbench/ui/results/model_run.h"

namespace wb::ui {

namespace {

// Chooses size and shape of a picture: 20-pixel squares for Check, 32-pixel circles for Risk.
enum class ImageList { Check, Risk };

// The pictures of the two image lists: completeness marks (1 incomplete,
// 2 complete, 3 complete but for optional inputs, 0 neutral) and risk
// classes (0 undefined to 3 risk; 7 and 8 the results button).
QIcon Picture(ImageList list, int index) {
  // A negative index gives an empty icon; SetActive(false) uses -1 to blank every image square.
  if (index < 0) return QIcon();
  const int size = list == ImageList::Check ? 20 : 32;
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c(200, 200, 200);
  if (list == ImageList::Check) {
    static const QColor kCheck[] = {QColor(220, 220, 220), QColor(220, 40, 40), QColor(40, 170, 60),
                                    QColor(240, 190, 30)};
    // Indexes from 4 up keep the grey default; in the Risk list only 7 and 8 get colours of their
    // own below.
    if (index < 4) c = kCheck[index];
    p.setBrush(c);
    p.setPen(Qt::darkGray);
    p.drawRect(2, 2, size - 5, size - 5);
  } else {
    static const QColor kRisk[] = {QColor(190, 190, 190), QColor(40, 170, 60), QColor(245, 160, 30),
                                   QColor(210, 30, 30)};
    if (index < 4) c = kRisk[index];
    if (index == 7) c = QColor(40, 90, 200);
    if (index == 8) c = QColor(160, 160, 170);
    p.setBrush(c);
    p.setPen(Qt::darkGray);
    p.drawEllipse(3, 3, size - 7, size - 7);
  }
  return QIcon(pm);
}

// The texts of the goal's two risk labels and whether its second risk image is shown.
struct GoalRow {
  const char* label1;
  const char* label2;
  bool second;
};

// A type not listed gets empty labels and no second image.
GoalRow RowOf(TopicType t) {
  switch (t) {
    case TopicType::AQ: return {"Acute Risk", "Chronic Risk", true};
    case TopicType::TE: return {"Acute Risk", "Chronic Risk", true};
    case TopicType::GW: return {"Chronic Risk", "", false};
    case TopicType::SW: return {"Acute Risk", "Chronic Risk", true};
    case TopicType::DI: return {"ETR diet", "", false};
    case TopicType::BE: return {"In crop", "Off crop", true};
    case TopicType::NT: return {"In crop", "Off crop", true};
    case TopicType::OI: return {"ETR operator indoor", "", false};
    case TopicType::WIO: return {"ETR worker indoor/outdoor", "", false};
    case TopicType::NTTP: return {"Risk", "", false};
    case TopicType::BIRD: return {"Acute Risk", "Chronic Risk", true};
    default: return {"", "", false};
  }
}

// Tooltip of a completeness mark: Pesticide with Defined 2, Relevant 3 and Missing "x" reads
// "Pesticide: 2 out of 3 complete (x)", then the click hint on the next line.
QString CountHint(const char* what, const CountRec& c) {
  return QString("%1: %2 out of %3 complete (%4)\n\rClick for details")
      .arg(what)
      .arg(c.Defined)
      .arg(c.Relevant)
      .arg(QString::fromStdString(c.Missing));
}

// A line of text that takes the room its row can give and no more: a text
// too long for it is cut at its end, marked by an ellipsis.
class ElidingLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  // Draws the elided text itself, so the label never asks for more than its contents width.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = contentsRect();
    style()->drawItemText(&p, r, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideRight, r.width()), foregroundRole());
  }
};

// A flat button of fixed size whose icon is 2 pixels smaller in each direction than the button.
QToolButton* ImageSquare(QWidget* parent, const char* name, int w, int h) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setFixedSize(w, h);
  b->setIconSize(QSize(w - 2, h - 2));
  return b;
}

}  // namespace

AssessmentSummary::AssessmentSummary(Manager& manager, UiServices services, TopicType type,
                                     QWidget* parent)
    : QFrame(parent), manager_(&manager), services_(services), type_(type) {
  // The font is set on the frame so every child widget takes it.
  QFont f("Segoe UI");
  f.setPixelSize(13);
  setFont(f);
  setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);

  btnProtectionGoal_ = new QToolButton(this);
  btnProtectionGoal_->setObjectName("btnProtectionGoal");
  btnProtectionGoal_->setAutoRaise(true);
  btnProtectionGoal_->setFixedSize(41, 41);
  lblProtectionGoal_ = new QLabel(this);
  lblProtectionGoal_->setObjectName("lblProtectionGoal");
  // This minimum width enters SquaresLeft; changing it moves where the squares are said to begin.
  lblProtectionGoal_->setMinimumWidth(200);
  row->addWidget(btnProtectionGoal_);
  row->addWidget(lblProtectionGoal_);

  chkPE_ = ImageSquare(this, "chkPE", 20, 24);
  chkCR_ = ImageSquare(this, "chkCR", 20, 24);
  chkAP_ = ImageSquare(this, "chkAP", 20, 24);
  chkSC_ = ImageSquare(this, "chkSC", 20, 24);
  for (QToolButton* b : {chkPE_, chkCR_, chkAP_, chkSC_}) row->addWidget(b);
  chkForceCalc_ = new QCheckBox("force", this);
  chkForceCalc_->setObjectName("chkForceCalc");
  // Right-to-left puts the box after its text.
  chkForceCalc_->setLayoutDirection(Qt::RightToLeft);
  row->addWidget(chkForceCalc_);
  btnCalcAQSW_ = new QPushButton("Calculate", this);
  btnCalcAQSW_->setObjectName("btnCalcAQSW");
  row->addWidget(btnCalcAQSW_);
  row->addSpacing(12);

  btnAssess1_ = ImageSquare(this, "btnAssess1", 34, 34);
  lblRiskAnalysis1_ = new QLabel(this);
  lblRiskAnalysis1_->setObjectName("lblRiskAnalysis1");
  btnAssess2_ = ImageSquare(this, "btnAssess2", 34, 34);
  lblRiskAnalysis2_ = new QLabel(this);
  lblRiskAnalysis2_->setObjectName("lblRiskAnalysis2");
  row->addWidget(btnAssess1_);
  row->addWidget(lblRiskAnalysis1_);
  row->addWidget(btnAssess2_);
  row->addWidget(lblRiskAnalysis2_);
  row->addStretch(1);
  // The progress of a run never widens the row: the row's free room is its width.
  lblProgress_ = new ElidingLabel(this);
  lblProgress_->setObjectName("lblProgress");
  // The Ignored width lets the label shrink below its text; with stretch 3 against the stretch of
  // 1 above, it takes most of the free room.
  lblProgress_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lblProgress_->hide();
  row->addWidget(lblProgress_, 3);
  btnResults_ = new QToolButton(this);
  btnResults_->setObjectName("btnResults");
  btnResults_->setText("Results");
  btnResults_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnResults_->setIconSize(QSize(32, 32));
  btnResults_->setStyleSheet("QToolButton { color: white; background-color: #3a5a8c; }"
                             "QToolButton:disabled { color: #dddddd; background-color: #9a9aa6; }");
  row->addWidget(btnResults_);

  connect(chkPE_, &QToolButton::clicked, this, [this] { TopicClicked(TopicType::PE); });
  connect(chkAP_, &QToolButton::clicked, this, [this] { TopicClicked(TopicType::AP); });
  // The scenario mark opens the goal's own page (type_), not a separate topic type.
  connect(chkSC_, &QToolButton::clicked, this, [this] { TopicClicked(type_); });
  connect(chkForceCalc_, &QCheckBox::clicked, this, [this] { ForceCalcClicked(); });
  connect(btnCalcAQSW_, &QPushButton::clicked, this, [this] { CalculateClicked(); });
  connect(btnResults_, &QToolButton::clicked, this, [this] {
    // Items loaded only now may leave the goal without results.
    if (!ItemsLoaded() || !btnResults_->isEnabled()) return;
    if (host_.showResults) host_.showResults(type_);
  });

  // Labels and the second image follow the goal type from the start; UpdateSummary sets them again
  // on each refresh.
  const GoalRow r = RowOf(type_);
  lblRiskAnalysis1_->setText(r.label1);
  lblRiskAnalysis2_->setText(r.label2);
  btnCalcAQSW_->hide();
  btnAssess2_->setVisible(r.second);
  // Enables the panel and gives every image square index 0, the neutral picture.
  SetActive(true);
}

// With RiskClass1 0 and RiskClass2 255 there are no results; RiskClass2 2 with a non-zero input
// State gives results.
bool GoalHasResults(const Assessment& a) {
  const CalcResult& last = a.LastResult;
  const bool anyClass = last.RiskClass1 > 0 || (last.RiskClass2 > 0 && last.RiskClass2 != 255);
  return a.GetInputState().State != 0 && anyClass;
}

// -1 when the property was never set, the same index that draws an empty icon.
int AssessmentSummary::ImageIndex(const QWidget* w) {
  const QVariant v = w->property("imageIndex");
  return v.isValid() ? v.toInt() : -1;
}

void AssessmentSummary::SetImage(QToolButton* b, int index) {
  b->setProperty("imageIndex", index);
  // The four completeness marks draw from the Check list, every other button from the Risk list.
  const bool check = b == chkPE_ || b == chkCR_ || b == chkAP_ || b == chkSC_;
  b->setIcon(Picture(check ? ImageList::Check : ImageList::Risk, index));
}

void AssessmentSummary::SetCaption(const QString& caption) { lblProtectionGoal_->setText(caption); }

// Sums frame, left margin, goal button, spacing, the label's minimum width and spacing again: with
// frame 1, margin 4, spacing 6 it gives 1+4+41+6+200+6 = 258.
int AssessmentSummary::SquaresLeft() const {
  const int spacing = layout()->spacing();
  return frameWidth() + layout()->contentsMargins().left() + btnProtectionGoal_->width() + spacing +
         lblProtectionGoal_->minimumWidth() + spacing;
}

void AssessmentSummary::SetGoalAction(QAction* action) {
  // The button shows only the action's icon.
  btnProtectionGoal_->setDefaultAction(action);
  btnProtectionGoal_->setText(QString());
  btnProtectionGoal_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The goal's name stands in the label beside the button: the button keeps
  // no text, also when the action changes (it is disabled while a dialog runs).
  connect(action, &QAction::changed, btnProtectionGoal_, [b = btnProtectionGoal_] { b->setText(QString()); });
}

void AssessmentSummary::SetModelRun(ModelRun* run) {
  // Drops every connection from the previous run to this panel so it no longer reacts to that run;
  // a null run leaves the panel unconnected.
  if (run_) disconnect(run_, nullptr, this, nullptr);
  run_ = run;
  if (!run_) return;
  // The run calculates every goal: every panel shows what it gave.
  const bool chain = type_ == TopicType::AQ || type_ == TopicType::SW;
  // Every panel refreshes when the run ends; only the AQ and SW panels emit calculationEnded.
  connect(run_, &ModelRun::finished, this, [this, chain] {
    lblProgress_->hide();
    UpdateSummary();
    if (chain) emit calculationEnded();
  });
  if (!chain) return;
  // Only the chain panels follow the run's progress; the label shows only while this panel's
  // Calculate button is visible.
  connect(run_, &ModelRun::started, this, [this] {
    lblProgress_->clear();
    lblProgress_->setToolTip(QString());
    lblProgress_->setVisible(btnCalcAQSW_->isVisible());
  });
  connect(run_, &ModelRun::progress, this, [this](const QString& line) {
    lblProgress_->setText(line);
    lblProgress_->setToolTip(line);
  });
}

// An inactive panel hides its labels and results button and blanks its images; UpdateSummary then
// leaves it untouched because the frame is disabled.
void AssessmentSummary::SetActive(bool active) {
  setEnabled(active);
  lblRiskAnalysis1_->setVisible(active);
  lblRiskAnalysis2_->setVisible(active);
  btnResults_->setVisible(active);
  for (QToolButton* b : {btnAssess1_, btnAssess2_, chkPE_, chkCR_, chkAP_, chkSC_}) SetImage(b, active ? 0 : -1);
}

void AssessmentSummary::UpdateSummary() {
  if (!isEnabled()) return;
  Project* pra = manager_->PRA();
  if (!pra || !IsGoal(type_)) return;
  Assessment* assessment = pra->GetAssessment(type_);
  if (!assessment) return;
  // Kept for InputData().
  input_ = pra->GetInputData(type_);

  const struct {
    QToolButton* button;
    const CountRec* count;
  } marks[] = {{chkPE_, &input_.Pesticide}, {chkCR_, &input_.Crop}, {chkAP_, &input_.Application},
               {chkSC_, &input_.Scenario}};
  for (const auto& m : marks) {
    // Input State 0, 1 and 2 map to pictures 1 (incomplete), 2 (complete) and 3 (complete but for
    // optional inputs); a mark with no relevant items is hidden.
    SetImage(m.button, m.count->State + 1);
    m.button->setVisible(m.count->Relevant > 0);
  }
  chkPE_->setToolTip(CountHint("Pesticide", input_.Pesticide));
  // The crop mark says only whether every relevant crop is defined.
  chkCR_->setToolTip(input_.Crop.Defined == input_.Crop.Relevant ? "OK!" : "Select a Crop");
  chkAP_->setToolTip(CountHint("Application", input_.Application));
  chkSC_->setToolTip(CountHint("Scenario", input_.Scenario));

  // Reset first, so an incomplete goal without "force" shows neutral images and the undefined
  // label.
  SetImage(btnAssess1_, 0);
  SetImage(btnAssess2_, 0);
  btnAssess1_->setToolTip(kRiskClassLabels[0]);
  btnAssess2_->setToolTip(kRiskClassLabels[0]);
  btnAssess2_->hide();
  btnCalcAQSW_->hide();
  const GoalRow r = RowOf(type_);
  lblRiskAnalysis1_->setText(r.label1);
  lblRiskAnalysis2_->setText(r.label2);
  btnAssess2_->setVisible(r.second);
  // The Calculate button appears only on AQ and SW, and only while the project's switch for that
  // type is on.
  if (type_ == TopicType::AQ || type_ == TopicType::SW)
    btnCalcAQSW_->setVisible(pra->Services().switches.IsOn(type_));

  const CalcResult& last = assessment->LastResult;
  // Risk images appear only for complete inputs or with "force"; a class above 3, such as 255, is
  // shown as 0.
  if (input_.State != 0 || chkForceCalc_->isChecked()) {
    const int c1 = last.RiskClass1 <= 3 ? last.RiskClass1 : 0;
    SetImage(btnAssess1_, c1);
    btnAssess1_->setToolTip(kRiskClassLabels[static_cast<std::size_t>(c1)]);
    if (r.second) {
      const int c2 = last.RiskClass2 <= 3 ? last.RiskClass2 : 0;
      SetImage(btnAssess2_, c2);
      btnAssess2_->setToolTip(kRiskClassLabels[static_cast<std::size_t>(c2)]);
    }
  }
  const bool results = GoalHasResults(*assessment);
  btnResults_->setEnabled(results);
  // Picture 7 for a button with results, 8 for a disabled one.
  btnResults_->setProperty("imageIndex", results ? 7 : 8);
  btnResults_->setIcon(Picture(ImageList::Risk, results ? 7 : 8));
}

// Without an itemsLoaded callback the items count as loaded.
bool AssessmentSummary::ItemsLoaded() { return !host_.itemsLoaded || host_.itemsLoaded(); }

// Checking the box calculates the goal at once; unchecking calculates nothing but the refresh
// below hides the risk images of incomplete inputs.
void AssessmentSummary::ForceCalcClicked() {
  try {
    if (chkForceCalc_->isChecked() && ItemsLoaded()) {
      Project* pra = manager_->PRA();
      if (Assessment* a = pra ? pra->GetAssessment(type_) : nullptr) a->Calculate();
    }
  } catch (const std::exception& e) {
    // A failed calculation is shown as an error; the panel refreshes either way.
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what());
  }
  UpdateSummary();
}

void AssessmentSummary::TopicClicked(TopicType t) {
  // Only PE, AP and goal types reach the host.
  if (t != TopicType::PE && t != TopicType::AP && !IsGoal(t)) return;
  if (host_.showTopicPage) host_.showTopicPage(t);
}

void AssessmentSummary::CalculateClicked() {
  if (!ItemsLoaded()) return;
  // With a model run the calculation runs in its thread and the run's finished signal refreshes
  // the panel; this returns at once.
  if (run_) {
    run_->Start();
    return;
  }
  // Without a model run of the window: the calculation in this thread.
  Project* pra = manager_->PRA();
  if (!pra) return;
  // RunModels is reset after the call also when it throws, since the exception is caught first.
  pra->RunModels = true;
  try {
    pra->Calculate(false);
  } catch (const std::exception& e) {
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what());
  }
  pra->RunModels = false;
  UpdateSummary();
  emit calculationEnded();
}

}  // namespace wb::ui
