/*
 * Turns grids of cell texts into CSV and clipboard text, and shows one column of a side-by-side
 * comparison of application scenarios. Cells whose first character a spreadsheet program would
 * read as a formula get a leading apostrophe. ComparisonResults is a collapsible frame holding one
 * goal's results (bold) and inputs in a label–value–units table, with a context menu to copy or
 * export it. ComparisonColumn owns its own Project and builds three lookups (project, application
 * scheme, pesticide) and six scenario selections, each paired by index with a result frame. Init
 * must run before any choice has an effect. After that, every change sets item ids, reloads the
 * topics under the Loading flag, calculates, and refills the result frames and item names.
 */
#include "workbench/ui/comparison/comparison_column.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "workbench/chain/chain_text.h"
#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/number_text.h"
#include "workbench/domain/project.h"
#include "workbench/ui/base/bgr_color.h"
#include "workbench/ui/inputs/scenario_selection.h"

namespace wb::ui {

// ---------------------------------------------------------------------------
// Texts of a grid for other programs

bool IsNumberText(const std::string& text) {
  // std::from_chars accepts no leading '+', so a single plus is dropped before parsing; "++1" and
  // "+-1" keep it and fail. "+1.5" is a number, while "1e999" (out of range) and "inf" (not
  // finite) are not.
  std::string_view t = text;
  if (t.size() > 1 && t.front() == '+' && t[1] != '+' && t[1] != '-') t.remove_prefix(1);
  if (t.empty()) return false;
  double v = 0.0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
}

// A leading apostrophe makes a spreadsheet take the cell as text, so "=SUM(A1)" becomes
// "'=SUM(A1)" and "-x" becomes "'-x". A number such as "-3.2" or "+4" is left alone so it still
// reads as a number.
std::string NeutraliseFormula(const std::string& text) {
  // A lone sign or "=" runs nothing (and "-" is the unit of many values).
  if (text.size() < 2 || IsNumberText(text)) return text;
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return "'" + text;
    default:
      return text;
  }
}

// The cell is neutralised first, so any apostrophe ends up inside the quotes. It is quoted only
// when it holds a comma, a quote, CR or LF, with inner quotes doubled: a"b,c becomes "a""b,c".
std::string CsvField(const std::string& text) {
  std::string t = NeutraliseFormula(text);
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string quoted = "\"";
  for (char c : t) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Every row gets grid.ColumnCount() fields and ends in CRLF, the last one too. A grid without rows
// gives an empty string.
std::string CsvText(const TextGrid& grid) {
  std::string out;
  const int cols = grid.ColumnCount();
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < cols; ++c) {
      if (c > 0) out += ',';
      out += CsvField(grid.At(r, c));
    }
    out += "\r\n";
  }
  return out;
}

// Tabs and line breaks inside a cell would split it into further cells or rows, so they become
// spaces. This happens after neutralising, so a cell that starts with a tab gets an apostrophe and
// then a space.
std::string ClipboardText(const TextGrid& grid) {
  std::string out;
  const int cols = grid.ColumnCount();
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < cols; ++c) {
      if (c > 0) out += '\t';
      std::string cell = NeutraliseFormula(grid.At(r, c));
      for (char& ch : cell)
        if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
      out += cell;
    }
    out += "\r\n";
  }
  return out;
}

void WriteCsvFile(const TextGrid& grid, const std::filesystem::path& file) {
  // Whole or not at all: a new file renamed over the target, which a full
  // disk leaves as it was.
  chain::WriteTextFile(file, CsvText(grid));
}

// ---------------------------------------------------------------------------
// ComparisonResults

namespace {

// Each table row takes its height plus the one-pixel bottom border set by the style sheet. The
// frame heights below are counted from these values plus the caption.
constexpr int kRowHeight = 20;
constexpr int kGridLineWidth = 1;
constexpr int kCaptionHeight = 20;

bool OneOf(VariableType t, std::initializer_list<VariableType> types) {
  for (VariableType x : types)
    if (x == t) return true;
  return false;
}

// A small button that shows or hides a panel under its caption.
QToolButton* CaptionButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  b->setFixedHeight(kCaptionHeight);
  return b;
}

}  // namespace

// The caption button toggles the table, and the table shows label, value and units without headers
// or editing. A filter on its viewport expands the frame to all rows on a left click. The frame
// starts expanded, which shows only the result rows.
ComparisonResults::ComparisonResults(UiServices services, QWidget* parent)
    : QFrame(parent), services_(services) {
  setObjectName("frCompareResults");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  btnRollOut_ = CaptionButton("btnRollOut", QString(), this);
  layout->addWidget(btnRollOut_);
  sgData_ = new QTableWidget(this);
  sgData_->setObjectName("sgData");
  sgData_->horizontalHeader()->hide();
  sgData_->verticalHeader()->hide();
  sgData_->horizontalHeader()->setDefaultSectionSize(70);
  sgData_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  sgData_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  sgData_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgData_->setShowGrid(false);
  sgData_->setStyleSheet("QTableWidget::item { border-bottom: 1px solid palette(mid); padding: 0px; }");
  sgData_->setColumnCount(3);
  sgData_->setContextMenuPolicy(Qt::CustomContextMenu);
  sgData_->viewport()->installEventFilter(this);
  layout->addWidget(sgData_, 1);

  pmData_ = new QMenu(this);
  pmData_->setObjectName("pmData");
  // Each menu action runs its slot through Guarded, so an exception appears as an error dialog
  // instead of leaving the Qt slot.
  auto add = [this](const char* name, const char* caption, void (ComparisonResults::*slot)()) {
    QAction* a = pmData_->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, slot] { Guarded([this, slot] { (this->*slot)(); }); });
  };
  add("mniCopyToClipboard", "Copy To Clipboard", &ComparisonResults::CopyToClipboard);
  add("mniSaveToCSV", "Save To CSV File", &ComparisonResults::SaveToCsv);
  add("mniSaveToExcel", "Save To Excel", &ComparisonResults::SaveToExcel);
  connect(sgData_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmData_->popup(sgData_->viewport()->mapToGlobal(at)); });
  connect(btnRollOut_, &QToolButton::clicked, this, [this] { SetExpanded(!expanded_); });
  SetExpanded(true);
}

// Only std::exception is caught. Without a dialog service the error is dropped silently.
void ComparisonResults::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what(), DialogButtons::Ok);
  }
}

// The colour is kept in the property "bgr". The caption text is white when the background's
// lightness is below 128 and black otherwise, so it stays readable on dark and light goal colours.
void ComparisonResults::SetCaption(const QString& caption, std::uint32_t bgr) {
  btnRollOut_->setText(caption);
  btnRollOut_->setProperty("bgr", QVariant::fromValue<uint>(bgr));
  const QColor c = FromBgr(bgr);
  btnRollOut_->setStyleSheet(QString("QToolButton { background-color: %1; color: %2; }")
                                 .arg(c.name(), c.lightness() < 128 ? "white" : "black"));
}

QString ComparisonResults::Caption() const { return btnRollOut_->text(); }

// The property "tag" holds the number of bold result rows that LoadResults wrote.
int ComparisonResults::ResultRowCount() const { return sgData_->property("tag").toInt(); }

// The height covers the caption and the result rows only; 3 result rows give 21 * 3 + 20 = 83
// pixels.
int ComparisonResults::ResultRowsHeight() const {
  return (kRowHeight + kGridLineWidth) * ResultRowCount() + kCaptionHeight;
}

int ComparisonResults::AllRowsHeight() const {
  return (kRowHeight + kGridLineWidth) * sgData_->rowCount() + kCaptionHeight;
}

// Expanded, the frame is only as high as its result rows, so the input rows below them stay
// clipped until ShowAllRows. Collapsed, only the caption is left.
void ComparisonResults::SetExpanded(bool expanded) {
  expanded_ = expanded;
  sgData_->setVisible(expanded);
  setFixedHeight(expanded ? ResultRowsHeight() : kCaptionHeight);
}

// The frame grows to every row of the table; 10 rows give 21 * 10 + 20 = 230 pixels.
void ComparisonResults::ShowAllRows() {
  expanded_ = true;
  sgData_->setVisible(true);
  setFixedHeight(AllRowsHeight());
}

// A left-button release on the table expands the frame. The event is passed on, not consumed, so
// selection still works.
bool ComparisonResults::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sgData_->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    ShowAllRows();
  return QFrame::eventFilter(watched, event);
}

// The row count grows to row + 1, so rows must be written in rising order. A kMissing value shows
// as "*undefined*"; any other value is formatted with the variable's Precision and Decimals.
void ComparisonResults::PutCompareRow(int row, const VariableValue& v, bool bold) {
  sgData_->setRowCount(row + 1);
  const QString value = v.Value() == kMissing
                            ? QString("*undefined*")
                            : Q(FormatFloatGeneral(v.Value(), v.Var().Precision, v.Var().Decimals));
  const QString texts[3] = {Q(v.Var().Label), value, Q(v.Var().Units)};
  for (int c = 0; c < 3; ++c) {
    auto* item = new QTableWidgetItem(texts[c]);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f = sgData_->font();
    f.setBold(bold);
    item->setFont(f);
    sgData_->setItem(row, c, item);
  }
}

// The table and its result count are reset first. With no project or no assessment for the goal,
// the table stays empty and the height is left unchanged.
void ComparisonResults::LoadResults(TopicType goal) {
  sgData_->clearContents();
  sgData_->setRowCount(0);
  sgData_->setColumnCount(3);
  sgData_->horizontalHeader()->setDefaultSectionSize(70);
  sgData_->setProperty("tag", 0);
  if (!ColumnProject) return;
  Assessment* a = ColumnProject->GetAssessment(goal);
  if (!a) return;
  using VT = VariableType;
  int row = 0;
  const Topic& sc = a->Scenario();
  std::vector<const VariableValue*> results, inputs;
  for (int i = 0; i < sc.Count(); ++i)
    if (OneOf(sc.Value(i).Var().VarType, {VT::INPHID, VT::OUTPUT})) results.push_back(&sc.Value(i));
  for (const VariableValue* v : InScenarioOrder(results)) PutCompareRow(row++, *v, true);
  // The count is set before the inputs are added, so the expanded height below covers the results
  // alone.
  sgData_->setProperty("tag", row);
  SetExpanded(true);
  // Inputs come from the pesticide values, the application values and the scenario's INPUT/INTER
  // values, and are then sorted together by InScenarioOrder.
  for (const VariableValue* v : a->PesticideValues())
    if (OneOf(v->Var().VarType, {VT::INPUT, VT::INTER, VT::OUTPUT})) inputs.push_back(v);
  for (const VariableValue* v : a->ApplicationValues())
    if (OneOf(v->Var().VarType, {VT::INPUT, VT::INTER, VT::OUTPUT})) inputs.push_back(v);
  for (int i = 0; i < sc.Count(); ++i)
    if (OneOf(sc.Value(i).Var().VarType, {VT::INPUT, VT::INTER})) inputs.push_back(&sc.Value(i));
  for (const VariableValue* v : InScenarioOrder(inputs)) PutCompareRow(row++, *v, false);
  // The labels and values shown whole; the units keep the default width.
  sgData_->resizeColumnToContents(0);
  sgData_->resizeColumnToContents(1);
}

// A cell without an item gives an empty text, so the grid has the table's full shape.
TextGrid ComparisonResults::Texts() const {
  TextGrid t;
  for (int r = 0; r < sgData_->rowCount(); ++r)
    for (int c = 0; c < sgData_->columnCount(); ++c) {
      const QTableWidgetItem* item = sgData_->item(r, c);
      t.Set(r, c, item ? S(item->text()) : std::string());
    }
  return t;
}

void ComparisonResults::CopyToClipboard() {
  QApplication::clipboard()->setText(Q(ClipboardText(Texts())));
}

// Nothing happens without a file service. An empty name means the dialog was cancelled.
void ComparisonResults::SaveToCsv() {
  if (!services_.files) return;
  const QString file =
      AskSaveFile(services_, this, "Save CSV file as", QString(), "csv (comma separated) (*.csv)", "csv");
  if (file.isEmpty()) return;
  WriteCsvFile(Texts(), S(file));
}

// The guard puts the progress bar back to 0 on every exit, including a cancelled dialog and an
// exception from the export.
void ComparisonResults::SaveToExcel() {
  if (!services_.files) return;
  struct ProgressReset {
    QProgressBar* pb;
    ~ProgressReset() {
      if (pb) pb->setValue(0);
    }
  } reset{pb_};
  const QString file =
      AskSaveFile(services_, this, "Save CSV file as", QString(), "xlsx Excel Workbook (*.xlsx)", "xlsx");
  if (file.isEmpty()) return;
  const TextGrid grid = Texts();
  ExportResultsToWorkbook({&grid}, S(file), [this](int pos, int max) {
    if (!pb_) return;
    pb_->setMaximum(max);
    pb_->setValue(pos);
    // User input is excluded, so the bar repaints during the export without clicks reaching the
    // window.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  if (services_.dialogs->Show(DialogKind::Confirmation, "Ready exporting!\n\rOpen file?", DialogButtons::YesNo) ==
          DialogAnswer::Yes &&
      services_.opener)
    OpenOrTell(services_, QUrl::fromLocalFile(file));
}

// ---------------------------------------------------------------------------
// ComparisonColumn

namespace {

// One goal's fixed data: the object names of its scenario and result frames, its caption, and its
// caption colour as blue-green-red.
struct GoalFrame {
  TopicType type;
  const char* selection;  // object name of the scenario frame
  const char* results;    // object name of the result frame
  const char* caption;
  std::uint32_t color;  // blue-green-red
};

// In the order of the result frames.
constexpr GoalFrame kGoalFrames[] = {
    {TopicType::AQ, "frSelAQ", "frResultsAQ", "Aquatic ecosystem", 0xCFB78F},
    {TopicType::TE, "frSelTE", "frResultsTE", "Terrestrial ecosystem", 0x555E66},
    {TopicType::BE, "frSelBE", "frResultsBE", "Bees", 0x00FFFF},
    {TopicType::NT, "frSelNT", "frResultsNT", "Non-Target Arthropods", 0x829AA2},
    {TopicType::GW, "frSelGW", "frResultsGW", "Groundwater for drinking water", 0x996633},
    {TopicType::DI, "frSelDI", "frResultsDI", "Dietary", 0x6963B6},
};

// The scenario frames stand in the order of the page's row captions.
constexpr TopicType kSelectionOrder[] = {TopicType::AQ, TopicType::TE, TopicType::GW,
                                         TopicType::BE, TopicType::NT, TopicType::DI};

// Gives the index into kGoalFrames, selections_ and results_. It returns -1 for any type outside
// the six goals, such as PE, and Selection and Results then return null.
int GoalIndex(TopicType t) {
  for (int i = 0; i < 6; ++i)
    if (kGoalFrames[i].type == t) return i;
  return -1;
}

// An absent or null column gives 0, which the project takes as "no item" everywhere.
std::int32_t RowId(const ItemQuery& q, const char* column) {
  if (!q.HasField(column) || q.IsNull(column)) return 0;
  return static_cast<std::int32_t>(q.Field(column).AsInteger());
}

}  // namespace

// The order matches kGoalFrames, so the goal at index i belongs to results_[i] and selections_[i].
const std::array<TopicType, 6>& ComparisonColumn::Goals() {
  static const std::array<TopicType, 6> goals = {TopicType::AQ, TopicType::TE, TopicType::BE,
                                                 TopicType::NT, TopicType::GW, TopicType::DI};
  return goals;
}

// The scenario frames are laid out in kSelectionOrder but stored at their GoalIndex, so
// selections_[i] pairs with results_[i]. The Settings and Results buttons only toggle visibility.
ComparisonColumn::ComparisonColumn(Manager& manager, UiServices services, QWidget* parent)
    : QFrame(parent), manager_(&manager), services_(services) {
  setObjectName("frComparePRA");
  setMinimumWidth(100);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Settings: the selections.
  auto* settingsBar = new QWidget(this);
  auto* barLayout = new QHBoxLayout(settingsBar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(0);
  QToolButton* btnSettings = CaptionButton("btnSettings", "Settings", settingsBar);
  btnSettings->setStyleSheet("QToolButton { background-color: #c0c0c0; }");
  barLayout->addWidget(btnSettings, 1);
  auto* btnClose = new QToolButton(settingsBar);
  btnClose->setObjectName("btnClose");
  btnClose->setText("X");
  btnClose->hide();
  barLayout->addWidget(btnClose);
  layout->addWidget(settingsBar);
  auto* settings = new QWidget(this);
  settings->setObjectName("rollSettings");
  auto* rows = new QVBoxLayout(settings);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  auto combo = [&](const char* name) {
    auto* c = new LookupCombo(settings);
    c->setObjectName(name);
    c->setFixedHeight(24);
    c->setMinimumWidth(40);
    rows->addWidget(c);
    return c;
  };
  lkpPRA_ = combo("lkpPRA");
  lkpAP_ = combo("lkpAP");
  lkpAI_ = combo("lkpAI");
  auto* legend = new QWidget(settings);
  legend->setObjectName("pnlLegend");
  legend->setFixedHeight(42);
  auto* legendLayout = new QHBoxLayout(legend);
  legendLayout->setContentsMargins(2, 0, 2, 0);
  auto* labels = new QVBoxLayout;
  labels->setSpacing(0);
  QFont small = font();
  // The legend font is 80 % of the column's font, but never below 6 points.
  small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
  for (const char* text : {"Physical Scenario", "Application Scheme", "Pesticide Characteristics"}) {
    auto* l = new QLabel(text, legend);
    l->setFont(small);
    labels->addWidget(l);
  }
  legendLayout->addLayout(labels, 1);
  btnClear_ = new QPushButton("Clear", legend);
  btnClear_->setObjectName("btnClear");
  legendLayout->addWidget(btnClear_);
  rows->addWidget(legend);
  for (TopicType t : kSelectionOrder) {
    const GoalFrame& g = kGoalFrames[GoalIndex(t)];
    auto* frame = new ScenarioSelection(settings);
    frame->setObjectName(g.selection);
    frame->setFixedHeight(24);
    frame->AssessmentType = t;
    // A changed scenario goes through ScenarioChange, which recalculates the whole column.
    frame->onScenChange = [this, frame] { ScenarioChange(frame); };
    frame->onError = [this](const std::exception& e) {
      if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what(), DialogButtons::Ok);
    };
    rows->addWidget(frame);
    selections_[static_cast<std::size_t>(GoalIndex(t))] = frame;
  }
  layout->addWidget(settings);
  connect(btnSettings, &QToolButton::clicked, settings, [settings] { settings->setVisible(!settings->isVisible()); });

  // Results: one frame per goal in a scroll box.
  QToolButton* btnResults = CaptionButton("btnResults", "Results", this);
  btnResults->setStyleSheet("QToolButton { background-color: #c0c0c0; }");
  layout->addWidget(btnResults);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("sbResults");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* box = new QWidget(scroll);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  boxLayout->setSpacing(2);
  for (int i = 0; i < 6; ++i) {
    const GoalFrame& g = kGoalFrames[i];
    auto* r = new ComparisonResults(services_, box);
    r->setObjectName(g.results);
    r->SetCaption(g.caption, g.color);
    boxLayout->addWidget(r);
    results_[static_cast<std::size_t>(i)] = r;
  }
  boxLayout->addStretch(1);
  scroll->setWidget(box);
  layout->addWidget(scroll, 1);
  connect(btnResults, &QToolButton::clicked, scroll, [scroll] { scroll->setVisible(!scroll->isVisible()); });

  // The lookups and Clear run through Guarded, so a failed load or calculation shows an error
  // instead of leaving the slot.
  connect(lkpPRA_, &LookupCombo::chosen, this, [this] { Guarded([this] { LkpPRAChange(); }); });
  connect(lkpAP_, &LookupCombo::chosen, this, [this] { Guarded([this] { LkpAPChange(); }); });
  connect(lkpAI_, &LookupCombo::chosen, this, [this] { Guarded([this] { LkpAIChange(); }); });
  connect(btnClear_, &QPushButton::clicked, this, [this] { Guarded([this] { Clear(); }); });
}

ComparisonColumn::~ComparisonColumn() = default;

void ComparisonColumn::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what(), DialogButtons::Ok);
  }
}

ScenarioSelection* ComparisonColumn::Selection(TopicType goal) const {
  const int i = GoalIndex(goal);
  return i < 0 ? nullptr : selections_[static_cast<std::size_t>(i)];
}

ComparisonResults* ComparisonColumn::Results(TopicType goal) const {
  const int i = GoalIndex(goal);
  return i < 0 ? nullptr : results_[static_cast<std::size_t>(i)];
}

// All six result frames share one bar for their exports.
void ComparisonColumn::SetProgressBar(QProgressBar* pb) {
  for (ComparisonResults* r : results_) r->SetProgressBar(pb);
}

void ComparisonColumn::SetShowItem(std::function<void(TopicType, std::int64_t)> showItem) {
  for (ScenarioSelection* s : selections_) s->showItem = showItem;
}

// The item ids of a previous project carry over to the one built on the new list; the first call
// starts from all zeros. The old project is destroyed here, so every selection and result frame is
// pointed at the new one in the same step. A query is opened only when it is inactive and its
// database is open.
void ComparisonColumn::Init(VariableList& list) {
  std::array<std::int32_t, 15> ids{};
  if (project_) ids = project_->ItemIDs;
  project_ = std::make_unique<Project>(list, manager_->Services());
  project_->ItemIDs = ids;
  DataModule& dm = manager_->Dm();
  auto open = [](ItemQuery* q) {
    if (q && !q->Active() && q->Db() && q->Db()->IsOpen()) q->Open();
    return q;
  };
  lkpPRA_->SetQuery(open(&dm.PraQuery2()));
  lkpAI_->SetQuery(open(dm.SecondSetQuery(TopicType::PE)));
  lkpAP_->SetQuery(open(dm.SecondSetQuery(TopicType::AP)));
  for (std::size_t i = 0; i < 6; ++i) {
    selections_[i]->Lookup()->SetQuery(open(dm.SecondSetQuery(kGoalFrames[i].type)));
    selections_[i]->PRA = project_.get();
    results_[i]->ColumnProject = project_.get();
  }
}

void ComparisonColumn::FillLookups() {
  lkpPRA_->Fill();
  lkpAP_->Fill();
  lkpAI_->Fill();
  for (ScenarioSelection* s : selections_) s->Lookup()->Fill();
}

// Only queries whose database is open are requeried; all lookups are then refilled.
void ComparisonColumn::RefreshCompareLookups() {
  auto requery = [](LookupCombo* c) {
    if (ItemQuery* q = c->Query(); q && q->Db() && q->Db()->IsOpen()) q->Requery();
  };
  requery(lkpPRA_);
  requery(lkpAP_);
  requery(lkpAI_);
  for (ScenarioSelection* s : selections_) requery(s->Lookup());
  FillLookups();
}

// A chosen project row sets the project id and copies each item's id from its column, with 0 for
// an absent or null column. An empty row sets only the project id to 0 and keeps the other ids.
// Nothing is recalculated while Loading is set, as during ShowSelection, which Recalculate itself
// calls.
void ComparisonColumn::LkpPRAChange() {
  if (!project_) return;
  ItemQuery* q = lkpPRA_->Query();
  if (!q || q->IsEmpty() || q->IsNull("id")) {
    project_->SetItemId(TopicType::None, 0);
  } else {
    project_->SetItemId(TopicType::None, static_cast<std::int32_t>(q->Field("id").AsInteger()));
    const std::pair<TopicType, const char*> columns[] = {
        {TopicType::PE, "ai_id"},     {TopicType::AP, "ap_id"},     {TopicType::AQ, "aq_id"},
        {TopicType::TE, "te_id"},     {TopicType::BE, "be_id"},     {TopicType::NT, "nt_id"},
        {TopicType::GW, "gw_id"},     {TopicType::DI, "di_id"},     {TopicType::BIRD, "bird_id"},
        {TopicType::NTTP, "nttp_id"}, {TopicType::OI, "oi_id"},     {TopicType::CR, "crop_id"}};
    for (const auto& [type, column] : columns) project_->SetItemId(type, RowId(*q, column));
  }
  if (!project_->Loading) Recalculate();
}

// All values are cleared first. The topic is loaded from the query's current row only when the
// query is active, has rows and the item id is non-zero, so that row must already be the chosen
// item. Otherwise the topic is left unnamed with id 0.
void ComparisonColumn::LoadItemTopic(LookupCombo* combo, TopicType t) {
  Topic* topic = project_->GetTopic(t);
  ItemQuery* q = combo->Query();
  if (!topic) return;
  topic->ClearValues({VariableType::ALL});
  if (q && q->Active() && !q->IsEmpty() && project_->ItemId(t) != 0) {
    topic->LoadFromDataset(*q);
  } else {
    topic->ItemID = 0;
    topic->Name.clear();
    topic->Descr.clear();
  }
}

// The id is taken from the current row of the scheme query; an empty or missing query gives 0.
void ComparisonColumn::LkpAPChange() {
  if (!project_) return;
  ItemQuery* q = lkpAP_->Query();
  project_->SetItemId(TopicType::AP, q && !q->IsEmpty() ? RowId(*q, "id") : 0);
  LoadItemTopic(lkpAP_, TopicType::AP);
  if (!project_->Loading) Recalculate();
}

// The same holds for the pesticide query.
void ComparisonColumn::LkpAIChange() {
  if (!project_) return;
  ItemQuery* q = lkpAI_->Query();
  project_->SetItemId(TopicType::PE, q && !q->IsEmpty() ? RowId(*q, "id") : 0);
  LoadItemTopic(lkpAI_, TopicType::PE);
  if (!project_->Loading) Recalculate();
}

// The frame loads its own scenario before the column recalculates.
void ComparisonColumn::ScenarioChange(ScenarioSelection* frame) {
  if (!project_) return;
  frame->LkpScenChange();
  if (!project_->Loading) Recalculate();
}

// An id that is found stays chosen. Otherwise the project lookup falls back to none unless the
// query has a row with readonly = 1. Every other lookup takes the key of the query's current row,
// which is that read-only row when the Locate found one, or 0 when the query is empty. The id
// found is written back to the project before the combo shows it.
void ComparisonColumn::SelectOrDefault(LookupCombo* combo, TopicType t) {
  ItemQuery* q = combo->Query();
  if (!q || !q->Active()) {
    combo->SelectId(0);
    return;
  }
  std::int32_t id = project_->ItemId(t);
  if (id == 0 || !q->Locate("id", FieldValue(static_cast<std::int64_t>(id)))) {
    const bool readOnly = q->HasField("readonly") && q->Locate("readonly", FieldValue(1));
    if (t == TopicType::None && !readOnly) {
      // A project is optional: none stays none.
      id = 0;
    } else {
      id = q->IsEmpty() ? 0 : static_cast<std::int32_t>(q->KeyValue());
    }
    project_->SetItemId(t, id);
    combo->SelectId(0);
  }
  ScenarioSelection::SetLookupValue(combo, id);
}

// The crop is always reset first and loaded only for a non-zero id found in the crop lookup query
// of an open database. An unknown id leaves it empty.
void ComparisonColumn::LoadCrop() {
  Topic& crop = project_->Crop();
  crop.ClearValues({VariableType::ALL});
  crop.ItemID = 0;
  crop.Name.clear();
  crop.Descr.clear();
  const std::int32_t id = project_->ItemId(TopicType::CR);
  ItemQuery& q = manager_->Dm().LookupCropQuery();
  if (id == 0 || !q.Db() || !q.Db()->IsOpen()) return;
  if (!q.Active()) q.Open();
  if (q.Locate("id", FieldValue(static_cast<std::int64_t>(id)))) crop.LoadFromDataset(q);
}

// The flag keeps the lookup handlers from recalculating while the combos are set, and its
// destructor clears it even on an exception. The order matters: the project row sets the other
// ids, the pesticide is loaded before CheckExceptions("HERBICIDE"), and the crop is loaded and
// applied after the scheme. The scenarios come last; a goal with id 0 is cleared.
void ComparisonColumn::ShowSelection() {
  if (!project_) return;
  struct LoadingFlag {
    Project& p;
    explicit LoadingFlag(Project& pr) : p(pr) { p.Loading = true; }
    ~LoadingFlag() { p.Loading = false; }
  } flag(*project_);
  SelectOrDefault(lkpPRA_, TopicType::None);
  SelectOrDefault(lkpAI_, TopicType::PE);
  LoadItemTopic(lkpAI_, TopicType::PE);
  project_->CheckExceptions("HERBICIDE");
  SelectOrDefault(lkpAP_, TopicType::AP);
  LoadItemTopic(lkpAP_, TopicType::AP);
  // The crop's scope and its check of the application method, as on Home.
  LoadCrop();
  manager_->ApplyCrop(*project_);
  for (TopicType t : kSelectionOrder) {
    ScenarioSelection* s = Selection(t);
    SelectOrDefault(s->Lookup(), t);
    if (project_->ItemId(t) != 0) {
      s->LkpScenChange();
    } else if (Topic* topic = project_->GetTopic(t)) {
      topic->ClearValues({VariableType::ALL});
      topic->ItemID = 0;
      topic->Name.clear();
    }
  }
}

// Nothing happens unless the manager is ready and Init has run. Every topic is reloaded from the
// ids, then calculated, then shown. The item names are recorded afterwards from the combos' texts
// and the crop's name.
void ComparisonColumn::Recalculate() {
  if (!manager_->Ready() || !project_) return;
  ShowSelection();
  project_->Calculate(false);
  for (ScenarioSelection* s : selections_) s->UpdateLeds();
  for (std::size_t i = 0; i < 6; ++i) results_[i]->LoadResults(kGoalFrames[i].type);
  auto name = [this](TopicType t) -> std::string& {
    return project_->ItemNames[static_cast<std::size_t>(Project::ItemNameIndex(t))];
  };
  name(TopicType::None) = S(lkpPRA_->currentText());
  name(TopicType::AP) = S(lkpAP_->currentText());
  name(TopicType::PE) = S(lkpAI_->currentText());
  name(TopicType::CR) = project_->Crop().Name;
  for (TopicType t : Goals()) name(t) = S(Selection(t)->Lookup()->currentText());
}

// All ids are zeroed, including BIRD, NTTP and OI, which have no lookup here. SelectOrDefault may
// still pick read-only defaults for the scheme, the pesticide and the scenarios, so the column is
// not left entirely empty.
void ComparisonColumn::Clear() {
  if (!project_) return;
  for (TopicType t : {TopicType::None, TopicType::AP, TopicType::PE, TopicType::CR, TopicType::AQ, TopicType::TE,
                      TopicType::BE, TopicType::NT, TopicType::GW, TopicType::DI, TopicType::BIRD,
                      TopicType::NTTP, TopicType::OI})
    project_->SetItemId(t, 0);
  ShowSelection();
  Recalculate();
}

}  // namespace wb::ui
