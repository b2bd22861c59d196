/*
 * Shows one protection goal's results for the current project and writes them to a workbook.
 * ShowResultDetails fills the Summary tab's header labels, adds one AssessmentDetails frame per
 * result table and builds the hidden Export tab's grid. ShowVariableValues fills the Details tab's
 * two values grids and its log. Renew runs both for the remembered goal_, or clears everything
 * through ShowNoResults. ExportResults reads the all-values grid and the export grid as text grids
 * and names the file after the pesticide, crop and title that the last fill recorded, so it only
 * exports while filled_ says the page holds results.
 */
#include "workbench/ui/results/result_page.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>

#include "workbench/base/constants.h"
#include "workbench/calc/aquatic_chain.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/number_text.h"
#include "workbench/domain/project.h"
#include "workbench/ui/base/settings.h"
#include "workbench/ui/base/utilities.h"
#include "workbench/ui/results/assessment_details.h"
#include "workbench/ui/results/assessment_summary.h"
#include "workbench/workbook/workbook_writer.h"

namespace wb::ui {

namespace {

// The heading of the fate model's warnings in the log and in the export.
const QString kFateWarningsHeading = "Warnings of the fate model:";

// What the page says while it shows no results.
const QString kNoResults = "No results for the current selection.";

QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  return l;
}

// A read-only grid with no headers and seven columns, matching the type, topic, name, label,
// value, unit and description that PutVariableRow writes.
QTableWidget* ValuesGrid(const char* name, QWidget* parent) {
  auto* g = new QTableWidget(parent);
  g->setObjectName(name);
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setShowGrid(false);
  g->setColumnCount(7);
  // Row 0 is the grid's empty title row: written to the workbook, not shown.
  g->setRowCount(1);
  g->setRowHidden(0, true);
  return g;
}

// clearContents deletes the items but keeps the size, so the new counts then cut or grow the grid;
// a grid cleared to 1×7 keeps only its hidden title row.
void ClearGrid(QTableWidget* g, int rows, int cols) {
  g->clearContents();
  g->setRowCount(rows);
  g->setColumnCount(cols);
}

// Grows the grid when the cell lies past its end, so callers may write anywhere; an item already
// in the cell is replaced.
void SetCell(QTableWidget* g, int row, int col, const QString& text) {
  if (row >= g->rowCount()) g->setRowCount(row + 1);
  if (col >= g->columnCount()) g->setColumnCount(col + 1);
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  g->setItem(row, col, item);
}

// The item data role of a cell that shows a date: its day number.
constexpr int kDateSerialRole = Qt::UserRole + 2;

// Turns every cell into text, the hidden row 0 included; a cell without an item stays an empty
// string. A date cell also records its day number under its (row, column).
TextGrid GridTexts(const QTableWidget& g) {
  TextGrid t;
  t.rows.resize(static_cast<std::size_t>(g.rowCount()));
  for (int r = 0; r < g.rowCount(); ++r) {
    t.rows[static_cast<std::size_t>(r)].resize(static_cast<std::size_t>(g.columnCount()));
    for (int c = 0; c < g.columnCount(); ++c)
      if (const QTableWidgetItem* item = g.item(r, c)) {
        // A value to all its digits where the cell holds one.
        const QVariant full = item->data(kFullValueRole);
        t.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
            S(full.isValid() ? full.toString() : item->text());
        // Only PutVariableRow sets this role, and only for a date variable that has a value.
        const QVariant date = item->data(kDateSerialRole);
        if (date.isValid()) t.dates[{r, c}] = date.toDouble();
      }
  }
  return t;
}

// The header's line of the scheme's number of applications; for the goals
// of the model chain, with how many the results were computed beside it.
QString ApplicationsLine(Topic& ap, const CalcResult& result, TopicType goal) {
  // With no computed count the line ends after the number; with a positive ApplicationsComputed
  // the computed text follows in parentheses.
  QString line = ap.IsUndefined("N") ? QString("No. of applications: UNDEFINED")
                                     : "No. of applications: " + Q(FormatFloatGeneral(ap.Find("N")->Value(), 15, 0));
  if (result.ApplicationsComputed > 0)
    line += " (" + Q(ApplicationsComputedText(result.ApplicationsComputed, result.ApplicationsCapped, goal)) + ")";
  return line;
}

// The value of a variable as the values grids show it; "n/a" for a
// per-scenario value of a scenario that does not apply to the project.
QString VariableValueText(const VariableValue& v, bool notApplicable) {
  // A missing value is tested before the date case, so a missing date also reads "n/a" or
  // "*undefined*".
  if (v.Value() == kMissing) return notApplicable ? "n/a" : "*undefined*";
  if (v.Var().IsDate)
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(v.Value()))).toString("yyyy-MM-dd");
  return Q(FormatFloatGeneral(v.Value(), v.Var().Precision, v.Var().Decimals));
}

// One row of a values grid: the type only where it differs from the row
// above, topic, name, label, value, unit, description.
void PutVariableRow(QTableWidget* g, int row, QString& previous_type, const VariableValue& v,
                    bool notApplicable = false) {
  g->setColumnCount(7);
  // Each call makes its row the grid's last, dropping any rows below it, so rows must be written
  // top to bottom.
  g->setRowCount(row + 1);
  const QString type = Q(Variable::VarTypeAsString(v.Var().VarType));
  // Column 0 stays blank while the type repeats, because previous_type carries the last row's type
  // to the next call.
  if (type != previous_type) SetCell(g, row, 0, type);
  SetCell(g, row, 1, Q(Variable::TopicAsString(v.Var().Topic)));
  SetCell(g, row, 2, Q(v.Var().Name));
  SetCell(g, row, 3, Q(v.Var().Label));
  SetCell(g, row, 4, VariableValueText(v, notApplicable));
  // The full-digit text goes to the export through GridTexts, while the cell shows the value at
  // the variable's own precision.
  if (v.Value() != kMissing && !v.Var().IsDate)
    g->item(row, 4)->setData(kFullValueRole, Q(FormatFloatGeneral(v.Value(), 15, 0)));
  if (v.Value() != kMissing && v.Var().IsDate)
    g->item(row, 4)->setData(kDateSerialRole, std::floor(v.Value()));
  SetCell(g, row, 5, Q(v.Var().Units));
  SetCell(g, row, 6, Q(v.Var().Descr));
  previous_type = type;
}

bool IsOneOf(VariableType t, std::initializer_list<VariableType> types) {
  for (VariableType x : types)
    if (x == t) return true;
  return false;
}

}  // namespace

// The button starts checked, so the content starts visible; toggling the button shows or hides the
// content.
RollOut::RollOut(const QString& caption, QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  button_ = new QToolButton(this);
  button_->setObjectName("btnRollOut");
  button_->setText(caption);
  button_->setCheckable(true);
  button_->setChecked(true);
  button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button_->setArrowType(Qt::DownArrow);
  button_->setAutoRaise(true);
  layout->addWidget(button_);
  content_->setParent(this);
  layout->addWidget(content_);
  // Qt emits toggled only when the state changes, so SetExpanded's own setChecked with the same
  // value does not call back into it.
  connect(button_, &QToolButton::toggled, this, [this](bool on) { SetExpanded(on); });
}

// Also used from code; it keeps the button's check state and arrow in step with the content's
// visibility.
void RollOut::SetExpanded(bool expanded) {
  button_->setChecked(expanded);
  button_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
  content_->setVisible(expanded);
}

bool RollOut::IsExpanded() const { return button_->isChecked(); }

// now_ is the clock whose time stamps the proposed export file name.
ResultPage::ResultPage(Manager& manager, Settings& settings, UiServices services, QWidget* parent)
    : QWidget(parent),
      manager_(&manager),
      settings_(&settings),
      services_(services),
      now_([] { return QDateTime::currentDateTime(); }) {
  setObjectName("ResultPage");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* pnlResultsTop = new QWidget(this);
  pnlResultsTop->setObjectName("pnlResultsTop");
  auto* top = new QHBoxLayout(pnlResultsTop);
  lblResults_ = NamedLabel("lblResults", "Results: ", pnlResultsTop);
  QFont big = lblResults_->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 4);
  lblResults_->setFont(big);
  top->addWidget(lblResults_);
  layout->addWidget(pnlResultsTop);

  pcResults_ = new QTabWidget(this);
  pcResults_->setObjectName("pcResults");
  auto* summary = new QWidget;
  summary->setObjectName("tsResultSummary");
  auto* details = new QWidget;
  details->setObjectName("tsResultDetails");
  auto* exportPage = new QWidget;
  exportPage->setObjectName("tsExportSummaryGrid");
  pcResults_->addTab(summary, "Summary");
  pcResults_->addTab(details, "Details");
  pcResults_->addTab(exportPage, "Export");
  // The Export tab stays hidden; its grid is still filled and read by ExportTexts for the
  // workbook.
  pcResults_->setTabVisible(2, false);
  BuildSummaryPage(summary);
  BuildDetailsPage(details);
  auto* exportLayout = new QVBoxLayout(exportPage);
  sgExport_ = new QTableWidget(exportPage);
  sgExport_->setObjectName("sgExport");
  exportLayout->addWidget(sgExport_);
  layout->addWidget(pcResults_, 1);

  btnExportResults_ = new QPushButton("Export to MS Excel", this);
  btnExportResults_->setObjectName("btnExportResults");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnExportResults_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(btnExportResults_, &QPushButton::clicked, this, [this] { ExportResults(); });
}

// Header labels sit above a scroll area. ShowResultDetails inserts the result frames into
// framesLayout_ just above the footer.
void ResultPage::BuildSummaryPage(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  lblNoResults_ = NamedLabel("lblNoResults", kNoResults, page);
  lblNoResults_->hide();
  layout->addWidget(lblNoResults_);
  lblResultAssessment_ = NamedLabel("lblResultAssessment", {}, page);
  lblResultAI_ = NamedLabel("lblResultAI", {}, page);
  lblResultCrop_ = NamedLabel("lblResultCrop", {}, page);
  lblResultApplRate_ = NamedLabel("lblResultApplRate", {}, page);
  lblResultApplNo_ = NamedLabel("lblResultApplNo", {}, page);
  lblRunDate_ = NamedLabel("lblRunDate", {}, page);
  lblVersion_ = NamedLabel("lblVersion", {}, page);
  for (QLabel* l : {lblResultAssessment_, lblResultAI_, lblResultCrop_, lblResultApplRate_,
                    lblResultApplNo_, lblRunDate_, lblVersion_})
    layout->addWidget(l);

  sbResultsMain_ = new QScrollArea(page);
  sbResultsMain_->setObjectName("sbResultsMain");
  sbResultsMain_->setWidgetResizable(true);
  auto* inner = new QWidget;
  inner->setObjectName("sbResultsMainContent");
  framesLayout_ = new QVBoxLayout(inner);
  framesLayout_->setContentsMargins(0, 0, 0, 0);
  pnlResultFooter_ = new QWidget(inner);
  pnlResultFooter_->setObjectName("pnlResultFooter");
  auto* footer = new QVBoxLayout(pnlResultFooter_);
  lblFootNotes_ = NamedLabel("lblFootNotes", {}, pnlResultFooter_);
  lblFootNotes_->setWordWrap(true);
  footer->addWidget(lblFootNotes_);
  framesLayout_->addWidget(pnlResultFooter_);
  // The stretch after the footer keeps the frames and footnotes at the top when they are shorter
  // than the scroll area.
  framesLayout_->addStretch(1);
  sbResultsMain_->setWidget(inner);
  layout->addWidget(sbResultsMain_, 1);
}

void ResultPage::BuildDetailsPage(QWidget* page) {
  // The page scrolls when the window is smaller than its grids.
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(page);
  scroll->setObjectName("sbResultDetails");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  pageLayout->addWidget(scroll);
  // From here on, page is the scroll area's content widget, which holds the three roll-outs.
  page = new QWidget;
  page->setObjectName("sbResultDetailsContent");
  scroll->setWidget(page);
  auto* layout = new QVBoxLayout(page);
  sgOutputVarVals_ = ValuesGrid("sgOutputVarVals", page);
  rollSummary_ = new RollOut("Summary", sgOutputVarVals_, page);
  rollSummary_->setObjectName("JvRollOutSummary");
  layout->addWidget(rollSummary_);

  mmLog_ = new QPlainTextEdit(page);
  mmLog_->setObjectName("mmLog");
  mmLog_->setReadOnly(true);
  rollLog_ = new RollOut("Log", mmLog_, page);
  rollLog_->setObjectName("JvRollOutLog");
  // The log starts collapsed; ShowVariableValues opens it only when it has lines.
  rollLog_->SetExpanded(false);
  layout->addWidget(rollLog_);

  auto* pnlValueRollOut = new QWidget(page);
  pnlValueRollOut->setObjectName("pnlValueRollOut");
  auto* values = new QVBoxLayout(pnlValueRollOut);
  values->setContentsMargins(0, 0, 0, 0);
  sgAllVarVals_ = ValuesGrid("sgAllVarVals", pnlValueRollOut);
  sgAllVarVals_->setMinimumHeight(200);
  rollValues_ = new RollOut("Values", sgAllVarVals_, pnlValueRollOut);
  rollValues_->setObjectName("JvRollOutValues");
  values->addWidget(rollValues_);
  layout->addWidget(pnlValueRollOut, 1);

  // The columns are spread again whenever a grid's width is known anew:
  // when the page first shows and at every resize.
  sgOutputVarVals_->viewport()->installEventFilter(this);
  sgAllVarVals_->viewport()->installEventFilter(this);
}

// Only watches resizes of the two values grids' viewports. It passes every event on to the base
// class, so none is consumed.
bool ResultPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    for (QTableWidget* grid : {sgOutputVarVals_, sgAllVarVals_})
      if (watched == grid->viewport()) AutoSizeResultGrid(grid);
  }
  return QWidget::eventFilter(watched, event);
}

void ResultPage::ShowResultDetails(TopicType goal) {
  // The frames of the previous display go first.
  for (AssessmentDetails* f : frames_) delete f;
  frames_.clear();

  Project* pra = manager_->PRA();
  Assessment* assessment = pra ? pra->GetAssessment(goal) : nullptr;
  // With no project or no assessment for the goal, the page falls back to its no-results state.
  if (!assessment) {
    ShowNoResults();
    return;
  }
  const CalcResult result = assessment->LastResult;

  // Each fill returns to the Summary tab.
  pcResults_->setCurrentIndex(0);

  // When the results were calculated (the goals of the model chain: when
  // the chain ran), not when the page opens.
  QString when = "-";
  // A default time point means the chain never stamped the result, so the date stays "-".
  if (result.CalculatedAt != std::chrono::system_clock::time_point{}) {
    // The stamp becomes milliseconds since the epoch and is shown in local time.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(result.CalculatedAt.time_since_epoch()).count());
    when = at.toString("dd-MM-yyyy") + ", " + at.toString("hh:mm:ss");
  }
  Topic& ap = pra->Application();
  const bool rateUndefined = ap.IsUndefined("AR");
  const bool countUndefined = ap.IsUndefined("N");
  const QString rate = rateUndefined ? QString() : Q(RateText(ap.Find("AR")->Value())) + " kg/ha";
  const QString count = countUndefined ? QString() : Q(FormatFloatGeneral(ap.Find("N")->Value(), 15, 0));
  const QString pesticide = Q(pra->Pesticide().Name);
  const QString crop = Q(pra->Crop().Name);
  // What the page now shows; ExportResults names its file after these and refuses to export once
  // filled_ is false.
  goal_ = goal;
  filled_ = true;
  filledPesticide_ = pesticide;
  filledCrop_ = crop;
  lblNoResults_->hide();
  btnExportResults_->setEnabled(true);

  lblRunDate_->setText("RunTime/Date: " + when);
  lblVersion_->setText("MORVEL Version: " + GetProgramVersion());
  lblResultAssessment_->setText("Protection Goal: " + Q(result.AssessmentName));
  lblResultAI_->setText("Active Ingredient: " + pesticide);
  lblResultApplRate_->setText(rateUndefined ? "Applied mass single treatment: UNDEFINED kg/ha"
                                            : "Applied mass single treatment: " + rate);
  // The goals of the model chain: with how many applications the results
  // were computed, beside the scheme's own number.
  const QString computed = result.ApplicationsComputed > 0
                               ? Q(ApplicationsComputedText(result.ApplicationsComputed, result.ApplicationsCapped, goal))
                               : QString();
  lblResultApplNo_->setText(ApplicationsLine(ap, result, goal));
  lblResultCrop_->setText("Crop: " + crop);
  lblResults_->setText(Q(result.AssessmentName));

  // The header rows of the export's summary.
  ClearGrid(sgExport_, 7, 2);
  // Unlike lblResultAssessment, the goal row uses AssessmentType2Label(goal), not the result's
  // AssessmentName.
  const QString rows[7][2] = {
      {"RunTime/Date: ", when},
      {"MORVEL Version: ", GetProgramVersion()},
      {"Protection Goal: ", Q(AssessmentType2Label(goal))},
      {"Active Ingredient:", pesticide},
      {rateUndefined ? "Applied mass single treatment: UNDEFINED kg/ha"
                     : "Applied mass single treatment: ",
       rate},
      {countUndefined ? "No. of applications: UNDEFINED" : "No. of applications: ", count},
      {"Crop: ", crop},
  };
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 2; ++c)
      if (!rows[r][c].isEmpty()) SetCell(sgExport_, r, c, rows[r][c]);
  // Row 5 is the applications row; the computed text goes in column 2, which SetCell adds.
  if (!computed.isEmpty()) SetCell(sgExport_, 5, 2, computed);

  // The tables, only while the goal's inputs are complete.
  if (assessment->GetInputState().State != 0) {
    int i = 0;
    for (const AssessmentResult& table : result.AssessmentResults) {
      ++i;
      // Frames are numbered from 1 and inserted just above the footer, so they keep the order of
      // result.AssessmentResults.
      auto* frame = new AssessmentDetails(framesLayout_->parentWidget());
      frame->setObjectName(QString("FrameAssessmentDetails_%1").arg(i));
      frame->ResultIndex = i;
      // The title is the object name, e.g. "FrameAssessmentDetails_2" for the second table.
      frame->Title()->setText(frame->objectName());
      framesLayout_->insertWidget(framesLayout_->indexOf(pnlResultFooter_), frame);
      frame->LoadAssessmentResult(table, *sgExport_);
      frame->show();
      frames_.push_back(frame);
    }
  }

  lblFootNotes_->setText(Q(result.Footnote));
  // One blank row before the footnote: with 20 rows, row 20 stays empty, the footnote goes in row
  // 21 and the grid gets 22 rows, even when the footnote is empty.
  const int last = sgExport_->rowCount() + 1;
  sgExport_->setRowCount(last + 1);
  if (!result.Footnote.empty()) SetCell(sgExport_, last, 0, Q(result.Footnote));
  // The fate model's warnings of the scenarios, each with its scenario.
  const QStringList warnings = FateWarnings(goal);
  if (!warnings.isEmpty()) {
    // Another blank row, then room for the heading and each warning: with 22 rows and two
    // warnings, the heading goes in row 23, the warnings in rows 24 and 25, and the grid has 26
    // rows.
    int row = sgExport_->rowCount() + 1;
    sgExport_->setRowCount(row + 1 + warnings.size());
    SetCell(sgExport_, row++, 0, kFateWarningsHeading);
    for (const QString& w : warnings) SetCell(sgExport_, row++, 0, w);
  }
}

// Refills the page for the remembered goal_ after the project changes; without a project, a valid
// goal or results it shows the no-results state.
void ResultPage::Renew() {
  Project* pra = manager_->PRA();
  Assessment* a = pra && IsGoal(goal_) ? pra->GetAssessment(goal_) : nullptr;
  if (a && GoalHasResults(*a)) {
    ShowResultDetails(goal_);
    ShowVariableValues(goal_);
  } else {
    ShowNoResults();
  }
}

// Clears the frames, labels, export grid and log, and resets both values grids to their hidden
// title row.
void ResultPage::ShowNoResults() {
  for (AssessmentDetails* f : frames_) delete f;
  frames_.clear();
  filled_ = false;
  filledPesticide_.clear();
  filledCrop_.clear();
  pcResults_->setCurrentIndex(0);
  lblResults_->setText("Results: ");
  for (QLabel* l : {lblResultAssessment_, lblResultAI_, lblResultCrop_, lblResultApplRate_, lblResultApplNo_,
                    lblRunDate_, lblVersion_, lblFootNotes_})
    l->clear();
  ClearGrid(sgExport_, 0, 0);
  for (QTableWidget* g : {sgOutputVarVals_, sgAllVarVals_}) {
    ClearGrid(g, 1, 7);
    g->setRowHidden(0, true);
  }
  mmLog_->clear();
  // An empty log stays collapsed, as at the start.
  rollLog_->SetExpanded(false);
  lblNoResults_->show();
  // Export stays off until a goal is shown again.
  btnExportResults_->setEnabled(false);
}

// Only the AQ and SW goals have fate warnings; both read the same project-wide list.
QStringList ResultPage::FateWarnings(TopicType goal) const {
  QStringList warnings;
  Project* pra = manager_->PRA();
  if (!pra || (goal != TopicType::AQ && goal != TopicType::SW)) return warnings;
  for (const std::string& w : pra->PRZMDRESKAwarnings) warnings << Q(w);
  return warnings;
}

void ResultPage::ShowVariableValues(TopicType goal) {
  // Both grids restart with only their hidden title row 0.
  ClearGrid(sgOutputVarVals_, 1, 7);
  ClearGrid(sgAllVarVals_, 1, 7);
  sgOutputVarVals_->setRowHidden(0, true);
  sgAllVarVals_->setRowHidden(0, true);
  Project* pra = manager_->PRA();
  // Without a project or assessment the grids stay empty and the log keeps its earlier text.
  if (!pra) return;
  Assessment* a = pra->GetAssessment(goal);
  if (!a) return;
  Topic& sc = a->Scenario();
  using VT = VariableType;

  // The surface-water scenarios that the model chain found not to apply
  // (the crop is not grown there): their values say "n/a", as the tables.
  std::vector<int> notApplicable;
  // Each slot of the chain's results holds the AQ value at element 0 and the SW value at element
  // 1; slot i stands for scenario kSwGrids[i], and the loop stops at the shorter list.
  if (goal == TopicType::AQ || goal == TopicType::SW) {
    const std::size_t element = goal == TopicType::AQ ? 0 : 1;
    const auto& chainValues = pra->PRZMDRESKAcalcResults;
    for (std::size_t slot = 0; slot < kSwGrids.size() && slot < chainValues.size(); ++slot)
      if (element < chainValues[slot].size() && chainValues[slot][element] == kNotApplicable)
        notApplicable.push_back(kSwGrids[slot]);
  }
  // A name with '#' and a whole number after it is a per-scenario value: "X#3" does not apply when
  // scenario 3 is in notApplicable, while "X" or "X#3a" always applies.
  const auto applies = [&notApplicable](const VariableValue& v) {
    const std::string& name = v.Var().Name;
    const auto hash = name.find('#');
    if (hash == std::string::npos) return true;
    int grid = 0;
    const auto r = std::from_chars(name.data() + hash + 1, name.data() + name.size(), grid);
    if (r.ec != std::errc() || r.ptr != name.data() + name.size()) return true;
    return std::find(notApplicable.begin(), notApplicable.end(), grid) == notApplicable.end();
  };

  QString previous;
  // Row 0 is the hidden title row, so output rows start at 1.
  int row = 1;
  std::vector<const VariableValue*> outputs;
  for (int i = 0; i < sc.Count(); ++i)
    if (IsOneOf(sc.Value(i).Var().VarType, {VT::INPHID, VT::OUTPUT})) outputs.push_back(&sc.Value(i));
  // Rows follow the order InScenarioOrder returns, with the per-scenario values marked "n/a" where
  // their scenario does not apply.
  for (const VariableValue* v : InScenarioOrder(outputs))
    PutVariableRow(sgOutputVarVals_, row++, previous, *v, !applies(*v));

  // Row 1 of the all-values grid is the pesticide line, so variable rows start at row 2.
  SetCell(sgAllVarVals_, 1, 3, "Pesticide:");
  SetCell(sgAllVarVals_, 1, 6, Q(pra->Pesticide().Name));
  previous.clear();
  row = 2;
  const auto shown = [](const VariableValue& v) {
    return IsOneOf(v.Var().VarType, {VT::INPUT, VT::INTER, VT::OUTPUT});
  };
  std::vector<const VariableValue*> values;
  for (const VariableValue* v : a->PesticideValues())
    if (shown(*v)) values.push_back(v);
  for (const VariableValue* v : a->ApplicationValues())
    if (shown(*v)) values.push_back(v);
  for (int i = 0; i < sc.Count(); ++i)
    if (shown(sc.Value(i))) values.push_back(&sc.Value(i));
  // The goals of the model chain: the applications the results were
  // computed with, in a row below the scheme's own number.
  const CalcResult& last = a->LastResult;
  // Starts true when nothing was computed, so no extra row is written.
  bool computedShown = last.ApplicationsComputed <= 0;
  // Writes the computed-applications row at the current row and advances it; the unit is taken
  // from the N variable when that row was found.
  const auto putComputed = [&](const VariableValue* n) {
    SetCell(sgAllVarVals_, row, 1, "AP");
    SetCell(sgAllVarVals_, row, 3, "Applications computed");
    SetCell(sgAllVarVals_, row, 4, QString::number(last.ApplicationsComputed));
    if (n) SetCell(sgAllVarVals_, row, 5, Q(n->Var().Units));
    SetCell(sgAllVarVals_, row, 6,
            Q(ApplicationsComputedText(last.ApplicationsComputed, last.ApplicationsCapped, goal)));
    ++row;
    computedShown = true;
  };
  for (const VariableValue* v : InScenarioOrder(values)) {
    PutVariableRow(sgAllVarVals_, row++, previous, *v, !applies(*v));
    if (!computedShown && v->Var().Topic == VariableTopic::AP && v->Var().Name == "N") putComputed(v);
  }
  if (!computedShown) putComputed(nullptr);

  // Fits the outputs grid to its rows at the default row height plus 20; the hidden row 0 is
  // counted too.
  sgOutputVarVals_->setFixedHeight(sgOutputVarVals_->rowCount() *
                                       sgOutputVarVals_->verticalHeader()->defaultSectionSize() +
                                   20);

  // The log: what the calculation left in the topics it read.
  QStringList log;
  const auto add = [&log](const char* title, const std::vector<std::string>& messages) {
    if (messages.empty()) return;
    log << title;
    for (const std::string& m : messages) log << Q(m);
  };
  add("Pesticide", pra->Pesticide().Messages());
  add("Application", pra->Application().Messages());
  add("Scenario", sc.Messages());
  // The "Errors occurred!" heading and its 38-dash line appear only when some topic left messages.
  if (!log.isEmpty()) {
    log.prepend(QString(38, '-'));
    log.prepend("Errors occurred!");
  }
  const QStringList warnings = FateWarnings(goal);
  if (!warnings.isEmpty()) {
    // A blank line separates each section from the one before it.
    if (!log.isEmpty()) log << QString();
    log << kFateWarningsHeading << warnings;
  }
  // More applications than the chain takes: the results say so.
  if (last.ApplicationsComputed > 0 && last.ApplicationsCapped) {
    if (!log.isEmpty()) log << QString();
    // Repeats the header's applications line with the capped computed count.
    log << ApplicationsLine(pra->Application(), last, goal);
  }
  // The goals of the model chain show the log of its last run too.
  if ((goal == TopicType::AQ || goal == TopicType::SW) && !runLog_.isEmpty()) {
    if (!log.isEmpty()) log << QString();
    log << runLog_;
  }
  mmLog_->clear();
  if (log.isEmpty()) {
    rollLog_->SetExpanded(false);
  } else {
    mmLog_->setPlainText(log.join('\n'));
    // 15 per line plus 20, at most 300: 10 lines give 170, while 25 lines would give 395 and get
    // 300.
    mmLog_->setFixedHeight(std::min(static_cast<int>(log.size()) * 15 + 20, 300));
    rollLog_->SetExpanded(true);
  }

  AutoSizeResultGrid(sgAllVarVals_);
  AutoSizeResultGrid(sgOutputVarVals_);
}

// Unhides every column and sizes it to its texts plus 5, then applies the mode rules and hands the
// spare width to the last shown column.
void ResultPage::AutoSizeResultGrid(QTableWidget* grid) {
  for (int c = 0; c < grid->columnCount(); ++c) {
    grid->setColumnHidden(c, false);
    grid->resizeColumnToContents(c);
    grid->setColumnWidth(c, grid->columnWidth(c) + 5);
  }
  // Only grids with more than three columns have the topic and name columns at 1 and 2.
  if (grid->columnCount() > 3) {
    // The topic and name columns only in the advanced mode, at least 50 and
    // 100 wide and never narrower than their texts (a name's scenario
    // number stays in view).
    if (settings_->AdvancedMode) {
      grid->setColumnWidth(1, std::max(grid->columnWidth(1), 50));
      grid->setColumnWidth(2, std::max(grid->columnWidth(2), 100));
    } else {
      grid->setColumnHidden(1, true);
      grid->setColumnHidden(2, true);
    }
  }
  // The room the grid has beyond its texts goes to its last shown column,
  // so that its rows reach across the grid.
  int total = 0, last = -1;
  for (int c = 0; c < grid->columnCount(); ++c)
    if (!grid->isColumnHidden(c)) {
      total += grid->columnWidth(c);
      last = c;
    }
  // With a viewport 800 wide and shown columns 650 wide, the last shown column grows by 150; when
  // the texts are wider, nothing changes.
  const int room = grid->viewport()->width() - total;
  if (last >= 0 && room > 0) grid->setColumnWidth(last, grid->columnWidth(last) + room);
}

TextGrid ResultPage::ExportTexts() const { return GridTexts(*sgExport_); }
TextGrid ResultPage::AllValuesTexts() const { return GridTexts(*sgAllVarVals_); }

// The button is off while exporting and is turned back on only if the page still holds results.
void ResultPage::ExportResults() {
  btnExportResults_->setEnabled(false);
  try {
    // The file is named after the selection the page shows, whose values it
    // holds.
    const QString proposed = ReplaceInvalidFileNameChars(QString("%1-%2-%3_%4")
                                                             .arg(filledPesticide_, filledCrop_, lblResults_->text(),
                                                                  DateTimeStamp(now_())),
                                                         "#") +
                             ".xlsx";
    const QString start = QDir(settings_->ExportFolder).filePath(proposed);
    // An empty answer means the dialog was cancelled, and nothing is written.
    const QString file = AskSaveFile(services_, this, "Name of export file", start, "Excel files (*.xlsx)", "xlsx");
    if (!file.isEmpty() && !filled_) {
      // The results went while the file was asked for (the selection
      // changed meanwhile): a workbook of empty sheets is no export.
      services_.dialogs->Show(DialogKind::Warning, "No results for the current selection: nothing was exported.");
    } else if (!file.isEmpty()) {
      const TextGrid values = AllValuesTexts();
      const TextGrid summary = ExportTexts();
      // The callback moves the bar and processes pending events without user input, so the bar
      // repaints while the window ignores clicks.
      ExportResultsToWorkbook({&values, &summary}, file.toStdString(), [this](int pos, int max) {
        if (!pb_) return;
        pb_->setMaximum(max);
        pb_->setValue(pos);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      });
      if (services_.dialogs->Show(DialogKind::Confirmation, "Ready exporting!\n\rOpen file?",
                                  DialogButtons::YesNo) == DialogAnswer::Yes)
        OpenOrTell(services_, QUrl::fromLocalFile(file));
      // Remembers the chosen folder, with a trailing separator, for the next proposed name.
      settings_->ExportFolder = QDir::toNativeSeparators(QFileInfo(file).absolutePath()) + QDir::separator();
    }
  } catch (const std::exception& e) {
    services_.dialogs->Show(DialogKind::Error, e.what());
  }
  if (pb_) pb_->setValue(0);
  btnExportResults_->setEnabled(filled_);
}

}  // namespace wb::ui
