/*
 * Builds a four-step page that runs many application scenarios in one go. A spreadsheet or
 * monitoring database is read into source_ and shown in a sortable grid through BatchFilterModel,
 * which a one-row filter table above the grid drives. The lookup combos of step 3 are gathered
 * into a BatchSelection. ProcessBatch turns the rows the grid shows into BatchCase values and
 * starts run_. Its caseStarted signal moves the progress displays, and finished leads to
 * RunFinished, which restores the page, puts the run's notes under the source warnings and exports
 * manager's BatchPRAs to a workbook. hooks_ let the holding window take part at fixed points, and
 * settings_ carries the source type and paths between sessions.
 */
#include "workbench/ui/batch/batch_page.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

#include "workbench/base/user_dialogs.h"
#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/project.h"
#include "workbench/ui/base/settings.h"
#include "workbench/ui/base/utilities.h"
#include "workbench/ui/batch/batch_run.h"
#include "workbench/ui/inputs/selection_page.h"
#include "workbench/ui/results/results_workbook.h"
#include "workbench/workbook/workbook_writer.h"

namespace wb::ui {

// The grid's rows after the filter row: a row stays when each column's cell
// contains that column's filter text, ignoring case.
class BatchFilterModel : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

  // Filters are kept by source column index, and the list grows with empty entries as needed. Text
  // is trimmed, so a cell of blanks only drops its column's filter. A negative column is ignored.
  void SetFilter(int column, const QString& text) {
    if (column < 0) return;
    if (filters_.size() <= column) filters_.resize(column + 1);
    filters_[column] = text.trimmed();
    invalidateFilter();
  }
  void ClearFilters() {
    filters_.clear();
    invalidateFilter();
  }
  // Describes the active filters in a query-like form for the export's settings lines: a filter
  // "wheat" on the column captioned "Crop" gives [Crop] LIKE '%wheat%'. Several filters are joined
  // with AND, and none gives an empty text. The header caption is used, not the source's column
  // name.
  QString Text() const {
    QStringList parts;
    for (int c = 0; c < filters_.size(); ++c) {
      if (filters_[c].isEmpty() || !sourceModel()) continue;
      parts << QString("[%1] LIKE '%%2%'").arg(sourceModel()->headerData(c, Qt::Horizontal).toString(), filters_[c]);
    }
    return parts.join(" AND ");
  }

 protected:
  // A row stays only if each non-empty filter is found, ignoring case, in that column's display
  // text. Cells of null values have no text, so any filter on their column hides them.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    for (int c = 0; c < filters_.size(); ++c) {
      if (filters_[c].isEmpty()) continue;
      const QString cell = sourceModel()->index(row, c, parent).data(Qt::DisplayRole).toString();
      if (!cell.contains(filters_[c], Qt::CaseInsensitive)) return false;
    }
    return true;
  }

 private:
  QStringList filters_;
};

namespace {

// The grid's captions of the source's columns; others show their own name.
QString Caption(const std::string& column) {
  // Matched ignoring case, so "mstacked" also becomes "M stacked"; a column not listed is shown
  // under its own name.
  static const struct {
    const char* column;
    const char* caption;
  } kCaptions[] = {{"PLOT", "Plot"},         {"CROP", "Crop"}, {"pesticide_id", "(id)"}, {"MSTACKED", "M stacked"},
                   {"N", "n"},               {"DT", "Dt"},     {"DRIFT", "drift"},       {"LOCATION", "location"},
                   {"FARM", "farm"},         {"PESTICIDE", "pesticide"}};
  const QString c = Q(column);
  for (const auto& k : kCaptions)
    if (c.compare(k.column, Qt::CaseInsensitive) == 0) return k.caption;
  return c;
}

// One lookup combo per entry on the step 3 tab given by page; within a tab, the boxes follow the
// order of this table.
const struct {
  TopicType type;
  const char* name;
  const char* caption;
  int page;  // 0 application, 1 environment, 2 occupational, 3 consumer
} kBoxes[] = {
    {TopicType::AP, "lkpAP2", "Application Scheme", 0}, {TopicType::AQ, "lkpAQ2", "Aquatic", 1},
    {TopicType::TE, "lkpTE2", "Terrestrial", 1},        {TopicType::GW, "lkpGW2", "Groundwater", 1},
    {TopicType::BE, "lkpBE2", "Bees", 1},               {TopicType::NT, "lkpNT2", "NTA", 1},
    {TopicType::BIRD, "lkpBIRD2", "Birds", 1},          {TopicType::NTTP, "lkpNTTP2", "NTTP", 1},
    {TopicType::SW, "lkpSW2", "Surface water", 1},      {TopicType::OI, "lkpOI2", "Operator Indoor", 2},
    {TopicType::WIO, "lkpWIO2", "Worker Indoor/outdoor", 2}, {TopicType::DI, "lkpDI2", "Dietary", 3},
};

QPlainTextEdit* Memo(const char* name, QWidget* parent) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(name);
  m->setReadOnly(true);
  return m;
}

}  // namespace

// The builders run in this order, each making its group box as a child; the groups are then found
// by objectName and stacked, with step 2 taking the spare height. Until SetBlocked is called, run_
// blocks only this page.
BatchPage::BatchPage(Manager& manager, Settings& settings, UiServices services, QWidget* parent)
    : QWidget(parent), manager_(&manager), settings_(&settings), services_(services) {
  setObjectName("pnlASB");
  setWindowTitle("Application Scenario Batch");
  auto* layout = new QVBoxLayout(this);
  BuildStep1();
  BuildStep2();
  BuildStep3();
  BuildStep4();
  run_ = std::make_unique<BatchRun>(manager);
  run_->SetBlocked({this});
  connect(run_.get(), &BatchRun::caseStarted, this, &BatchPage::CaseStarted);
  connect(run_.get(), &BatchRun::finished, this, &BatchPage::RunFinished);
  layout->addWidget(findChild<QWidget*>("grpSelectSource"));
  layout->addWidget(findChild<QWidget*>("grpBatchStep2"), 1);
  layout->addWidget(findChild<QWidget*>("grpBatchStep3"));
  layout->addWidget(findChild<QWidget*>("grpBatchStep4"));
}

// Waits for run_ before the members it reports to are destroyed.
BatchPage::~BatchPage() { Wait(); }

void BatchPage::Wait() {
  if (run_) run_->Wait();
}

bool BatchPage::Running() const { return run_ && run_->Running(); }

// This page is always added to the caller's widgets.
void BatchPage::SetBlocked(std::vector<QWidget*> widgets) {
  widgets.push_back(this);
  run_->SetBlocked(std::move(widgets));
}

// ---------------------------------------------------------------------------
// Building

void BatchPage::BuildStep1() {
  auto* group = new QGroupBox("Step 1: Select application scenario data source", this);
  group->setObjectName("grpSelectSource");
  auto* l = new QHBoxLayout(group);
  edtASBFileName_ = new QLineEdit(group);
  edtASBFileName_->setObjectName("edtASBFileName");
  edtASBFileName_->setReadOnly(true);
  edtASBFileName_->setPlaceholderText("[select an application scenario data source]");
  l->addWidget(edtASBFileName_, 1);
  actSelect_ = new QAction("Select Application Scenario Data Source", this);
  actSelect_->setObjectName("actSelectApplicationScenarioDataSource");
  connect(actSelect_, &QAction::triggered, this, [this] {
    try {
      SelectSource();
    } catch (const std::exception& e) {
      services_.dialogs->Show(DialogKind::Error, e.what());
    }
  });
  auto* button = new QToolButton(group);
  button->setObjectName("btnDatabaseKelvo");
  button->setDefaultAction(actSelect_);
  // Set after setDefaultAction, so the button shows this short text instead of the action's.
  button->setText(". . . ");
  l->addWidget(button);
  auto* types = new QGroupBox("Type of source", group);
  types->setObjectName("rgASBtype");
  auto* tl = new QHBoxLayout(types);
  rgASBtype_ = new QButtonGroup(types);
  auto* excel = new QRadioButton("MS Excel", types);
  excel->setObjectName("rbASBExcel");
  auto* access = new QRadioButton("MS Access (Kelvo RDB)", types);
  access->setObjectName("rbASBKelvo");
  // Ids 0 and 1 are the values SourceType maps and that settings_ keeps as
  // ApplicationScenarioBatchFileType.
  rgASBtype_->addButton(excel, 0);
  rgASBtype_->addButton(access, 1);
  tl->addWidget(excel);
  tl->addWidget(access);
  l->addWidget(types);
  // idClicked comes from user clicks only, so the setChecked of ReadStartSource does not clear the
  // file name.
  connect(rgASBtype_, &QButtonGroup::idClicked, this, &BatchPage::TypeChanged);
}

void BatchPage::BuildStep2() {
  auto* group = new QGroupBox("Step 2: Select Application Scenarios", this);
  group->setObjectName("grpBatchStep2");
  auto* l = new QVBoxLayout(group);
  pcASB_ = new QTabWidget(group);
  pcASB_->setObjectName("pcASB");
  l->addWidget(pcASB_);

  auto* select = new QWidget(pcASB_);
  select->setObjectName("tsASBSelect");
  auto* sl = new QVBoxLayout(select);
  auto* labels = new QHBoxLayout;
  lblRecNo_ = new QLabel(select);
  lblRecNo_->setObjectName("lblRecNo");
  lblBatchCaseCount1_ = new QLabel(select);
  lblBatchCaseCount1_->setObjectName("lblBatchCaseCount1");
  labels->addWidget(lblRecNo_);
  labels->addWidget(lblBatchCaseCount1_);
  labels->addStretch(1);
  sl->addLayout(labels);
  // The filter row: one cell per column of the grid, kept as wide as it.
  filterRow_ = new QTableWidget(1, 0, select);
  filterRow_->setObjectName("grdBatchFilter");
  filterRow_->horizontalHeader()->hide();
  filterRow_->verticalHeader()->hide();
  filterRow_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  filterRow_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Exactly one row tall plus the frame, since both scroll bars are off.
  filterRow_->setFixedHeight(filterRow_->rowHeight(0) + 2 * filterRow_->frameWidth());
  filterRow_->setToolTip("Type a text to show only the rows whose cell in that column contains it");
  sl->addWidget(filterRow_);
  model_ = new QStandardItemModel(this);
  proxy_ = new BatchFilterModel(this);
  proxy_->setSourceModel(model_);
  // Sorting uses UserRole, where SetSource stores numbers as doubles and text as strings, so
  // numeric columns sort by value.
  proxy_->setSortRole(Qt::UserRole);
  grid_ = new QTableView(select);
  grid_->setObjectName("cxgrdBatch");
  grid_->setModel(proxy_);
  grid_->setSortingEnabled(true);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->verticalHeader()->hide();
  sl->addWidget(grid_, 1);
  // The filter row copies the grid's column widths and follows its horizontal scrolling, so each
  // cell stays over its column.
  connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, filterRow_,
          [this](int i, int, int size) { filterRow_->setColumnWidth(i, size); });
  connect(grid_->horizontalScrollBar(), &QScrollBar::valueChanged, filterRow_->horizontalScrollBar(),
          &QScrollBar::setValue);
  // Editing a filter cell reapplies that column's filter and updates the count.
  connect(filterRow_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    proxy_->SetFilter(item->column(), item->text());
    UpdateCount();
  });
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (!i.isValid()) return;
    // Shows the row's 1-based position in the source, not its place in the sorted or filtered
    // view.
    lblRecNo_->setText(QString("  Record no. : %1, ").arg(proxy_->mapToSource(i).row() + 1));
  });
  pcASB_->addTab(select, "Select");

  auto* explanation = Memo("mmExplanation", pcASB_);
  explanation->setPlainText(
      "Every row that the grid on the page \"Select\" shows is processed as one application scenario.\n\n"
      "Sort the grid by clicking on the caption of a column (click again to reverse the order).\n"
      "Filter the grid by typing a text into the cell above a column: only the rows whose value in that "
      "column contains the text remain (letter case does not matter). Filters of several columns hold "
      "together. Clear a cell to drop its filter.\n\n"
      "The scenarios of step 3 apply to every row; the rate, the number of applications, the interval and "
      "the drift values of a row replace those of the application scheme.");
  pcASB_->addTab(explanation, "Explanation");
  mmWarnings_ = Memo("mmWarnings", pcASB_);
  pcASB_->addTab(mmWarnings_, "Warnings");
}

void BatchPage::BuildStep3() {
  auto* group = new QGroupBox("Step 3: Select other Scenarios", this);
  group->setObjectName("grpBatchStep3");
  auto* l = new QVBoxLayout(group);
  auto* tabs = new QTabWidget(group);
  tabs->setObjectName("pcBatchScenarios");
  l->addWidget(tabs);
  const char* pages[] = {"Application Scenario", "Environment", "Occupational Health", "Consumer Health"};
  std::vector<QGridLayout*> grids;
  for (const char* caption : pages) {
    auto* page = new QWidget(tabs);
    auto* g = new QGridLayout(page);
    g->setColumnStretch(2, 1);
    grids.push_back(g);
    tabs->addTab(page, caption);
  }
  for (const auto& b : kBoxes) {
    QGridLayout* g = grids[static_cast<std::size_t>(b.page)];
    const int row = g->rowCount();
    auto* combo = new LookupCombo(g->parentWidget());
    combo->setObjectName(b.name);
    g->addWidget(new QLabel(b.caption, g->parentWidget()), row, 0);
    g->addWidget(combo, row, 1);
    // combos_ pairs each topic type with its combo; BindQueries and Selection go through it.
    combos_.emplace_back(b.type, combo);
  }
  auto* note = new QLabel(
      "Select Application Scenario only if you want to over-rule \nthe default value for drift.", grids[0]->parentWidget());
  note->setObjectName("lblBatchApplicationNote");
  // The note spans three columns below the boxes of the first tab.
  grids[0]->addWidget(note, grids[0]->rowCount(), 0, 1, 3);
}

void BatchPage::BuildStep4() {
  auto* group = new QGroupBox("Step 4: Batch Run Application Scenarios", this);
  group->setObjectName("grpBatchStep4");
  auto* l = new QHBoxLayout(group);
  lblBatchProgress_ = new QLabel(group);
  lblBatchProgress_->setObjectName("lblBatchProgress");
  lblBatchProgress_->setMinimumWidth(200);
  pbBatch_ = new QProgressBar(group);
  pbBatch_->setObjectName("pbBatch");
  pbBatch_->setValue(0);
  btnExportToExcel_ = new QPushButton("Process batch", group);
  btnExportToExcel_->setObjectName("btnExportToExcel");
  btnExportToExcel_->setToolTip("Process batch and export to MS Excel");
  connect(btnExportToExcel_, &QPushButton::clicked, this, [this] {
    try {
      ProcessBatch();
    } catch (const std::exception& e) {
      // Undoes the cursor, caption and progress dialog that ProcessBatch may have set before the
      // error is shown.
      Restore();
      services_.dialogs->Show(DialogKind::Error, e.what());
    }
  });
  l->addWidget(lblBatchProgress_);
  l->addWidget(pbBatch_, 1);
  l->addWidget(btnExportToExcel_);
}

void BatchPage::BindQueries() {
  for (auto& [type, combo] : combos_) {
    ItemQuery* q = manager_->Dm().SecondSetQuery(type);
    // A closed query is opened only when its database is open. A combo whose query stays
    // unavailable or inactive is given null.
    if (q && !q->Active() && q->Db() && q->Db()->IsOpen()) q->Open();
    combo->SetQuery(q && q->Active() ? q : nullptr);
  }
}

// ---------------------------------------------------------------------------
// The source

BatchSourceType BatchPage::SourceType() const {
  const int id = rgASBtype_->checkedId();
  // checkedId is -1 with no button checked, which maps to None.
  return id == 0 ? BatchSourceType::Spreadsheet : id == 1 ? BatchSourceType::Monitoring : BatchSourceType::None;
}

void BatchPage::ReadStartSource() {
  const int type = settings_->ApplicationScenarioBatchFileType;
  // Restores the radio choice, then reloads the last source only when both settings allow it and
  // the file still exists. The database is opened in start-up mode: no offer to save, no warning,
  // no reloading of the selection.
  if (QAbstractButton* b = rgASBtype_->button(type)) b->setChecked(true);
  if (!settings_->UseApplicationScenarioBatchFile || !settings_->LoadPreviousDatabases) return;
  if (type == 1 && QFileInfo(settings_->DatabaseNameKelvo_ASB).isFile())
    OpenMonitoringSource(settings_->DatabaseNameKelvo_ASB, true);
  else if (type == 0 && QFileInfo(settings_->ExcelName_ASB).isFile())
    ReadExcelApplicationScenario(settings_->ExcelName_ASB);
}

void BatchPage::SelectSource() {
  const BatchSourceType type = SourceType();
  if (type == BatchSourceType::None) {
    services_.dialogs->Show(DialogKind::Warning, "Select the type of source (MS Excel or MS Access) first!");
    return;
  }
  const bool sheet = type == BatchSourceType::Spreadsheet;
  // The dialog starts in the folder of the last file of the chosen type.
  const QString current = sheet ? settings_->ExcelName_ASB : settings_->DatabaseNameKelvo_ASB;
  const QString file = services_.files->OpenFile(
      this, sheet ? "Select Application Scenario MS Excel Sheet" : "Select Kelvo Result database",
      current.isEmpty() ? QString() : QFileInfo(current).absolutePath(),
      sheet ? "MS Excel file (*.xlsx)" : "SQLite database (*.db)");
  if (file.isEmpty()) return;
  // The cursor is restored on both the normal and the throwing exit; the rethrow reaches the
  // action's handler, which shows the error.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    if (sheet)
      ReadExcelApplicationScenario(file);
    else
      OpenMonitoringSource(file);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
}

void BatchPage::TypeChanged(int type) {
  settings_->ApplicationScenarioBatchFileType = type;
  // Only the shown file name is cleared; source_ and the grid keep the old data.
  edtASBFileName_->clear();
}

bool BatchPage::ReadExcelApplicationScenario(const QString& file) {
  edtASBFileName_->setText(file);
  // The name is stored before reading, so a file that fails to read is still remembered. The
  // failure leaves an empty grid and gives false.
  settings_->ExcelName_ASB = file;
  BatchSource source;
  try {
    source = ReadBatchSheet(S(file));
  } catch (const std::exception& e) {
    SetSource({});
    services_.dialogs->Show(DialogKind::Error, e.what());
    return false;
  }
  SetSource(std::move(source));
  ValidateBatchFile();
  return true;
}

bool BatchPage::OpenMonitoringSource(const QString& file, bool startUp) {
  // Opening it builds the projects anew: an unsaved selection is offered
  // for saving first. A Yes whose save fails leaves everything as it was,
  // the change still pending; the save has said why.
  if (!startUp && hooks_.askSaveSelection && !hooks_.askSaveSelection()) return false;
  const bool ok = manager_->OpenDatabase(S(file), kMonitoringDb);
  // Opening it built the projects anew: the window lets go of the old ones.
  // Not opened, the projects are those the window shows, with whatever of
  // them waits for saving.
  if (ok && manager_->Ready()) {
    if (hooks_.rebind) hooks_.rebind();
    if (!startUp && hooks_.reloadSelection) hooks_.reloadSelection();
  }
  if (!ok) {
    if (!startUp && !manager_->MonitoringProblem.empty())
      services_.dialogs->Show(DialogKind::Warning, manager_->MonitoringProblem);
    return false;
  }
  edtASBFileName_->setText(file);
  // The grid is filled from the newly opened database's batch query.
  SetSource(ReadBatchQuery(manager_->Dm().BatchSourceQuery()));
  ValidateBatchFile();
  return true;
}

void BatchPage::SetSource(BatchSource source) {
  source_ = std::move(source);
  // Sorting is off while the rows are rebuilt so the appended rows are not sorted one by one.
  grid_->setSortingEnabled(false);
  model_->clear();
  proxy_->ClearFilters();
  {
    // Blocked so that clearing and resizing the filter row fire no itemChanged into the filters
    // just cleared.
    const QSignalBlocker block(filterRow_);
    filterRow_->clear();
    filterRow_->setColumnCount(static_cast<int>(source_.columns.size()));
  }
  QStringList headers;
  for (const std::string& c : source_.columns) headers << Caption(c);
  model_->setColumnCount(headers.size());
  model_->setHorizontalHeaderLabels(headers);
  for (int r = 0; r < source_.RowCount(); ++r) {
    QList<QStandardItem*> items;
    for (const FieldValue& v : source_.rows[static_cast<std::size_t>(r)]) {
      auto* item = new QStandardItem;
      if (!v.IsNull()) {
        item->setText(Q(v.AsString()));
        // Null values get neither text nor sort data.
        item->setData(v.IsText() ? QVariant(Q(v.AsString())) : QVariant(v.AsDouble()), Qt::UserRole);
      }
      items << item;
    }
    model_->appendRow(items);
  }
  // Column -1 removes any sort, so the rows show in source order.
  grid_->sortByColumn(-1, Qt::AscendingOrder);
  grid_->setSortingEnabled(true);
  for (int c = 0; c < model_->columnCount(); ++c) filterRow_->setColumnWidth(c, grid_->columnWidth(c));
  lblRecNo_->clear();
  UpdateCount();
}

void BatchPage::UpdateCount() {
  // Counts the rows that pass the filters, which is what a run would process.
  lblBatchCaseCount1_->setText(QString("  no. scenario(s) selected : %1").arg(proxy_->rowCount()));
}

void BatchPage::ValidateBatchFile() {
  mmWarnings_->clear();
  // An empty source gives a warning and leaves the warnings memo empty. Otherwise the problems are
  // listed there and its tab is brought forward.
  if (source_.RowCount() == 0) {
    services_.dialogs->Show(DialogKind::Warning,
                            "The selected Application Scenario Batch file does not contain any records.\r\n"
                            "Select another file.");
    return;
  }
  const std::vector<std::string> problems = ValidateBatchSource(source_, *manager_);
  if (problems.empty()) return;
  QStringList lines;
  for (const std::string& p : problems) lines << Q(p);
  mmWarnings_->setPlainText(lines.join('\n'));
  pcASB_->setCurrentWidget(mmWarnings_);
}

namespace {
// Marks where the run's notes begin in the warnings memo; ShowRunNotes cuts the old notes off at
// it.
constexpr const char* kRunNotesHeading = "* CASES OF THE LAST RUN WITH GOALS LEFT UNDEFINED *";
}

std::vector<std::string> BatchPage::RunNotes() const {
  const std::vector<std::string>& notes = run_->Notes();
  if (notes.empty()) return {};
  // The heading comes only when there are notes; the result is empty otherwise.
  std::vector<std::string> lines = {kRunNotesHeading};
  lines.insert(lines.end(), notes.begin(), notes.end());
  return lines;
}

void BatchPage::ShowRunNotes() {
  // The source's own problems stay above the run's notes of the last run.
  QStringList lines;
  // Trace: a memo of "A", "B", "", the heading and "old", with new notes ["x"], keeps "A" and "B",
  // adds a blank line, and ends with the heading and "x". Without notes, the old notes go and the
  // tab is left as it is.
  for (const QString& l : Warnings()) {
    if (l == kRunNotesHeading) break;
    lines << l;
  }
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  const std::vector<std::string> notes = RunNotes();
  if (!notes.empty()) {
    if (!lines.isEmpty()) lines << QString();
    for (const std::string& n : notes) lines << Q(n);
    pcASB_->setCurrentWidget(mmWarnings_);
  }
  mmWarnings_->setPlainText(lines.join('\n'));
}

QStringList BatchPage::Warnings() const {
  const QString text = mmWarnings_->toPlainText();
  return text.isEmpty() ? QStringList() : text.split('\n');
}

std::vector<int> BatchPage::VisibleRows() const {
  std::vector<int> rows;
  // Source row numbers in the grid's current sort order, only for rows the filters keep.
  for (int r = 0; r < proxy_->rowCount(); ++r) rows.push_back(proxy_->mapToSource(proxy_->index(r, 0)).row());
  return rows;
}

void BatchPage::SetColumnFilter(const QString& column, const QString& text) {
  // The column is looked up by its source name; an unknown name does nothing.
  const int c = source_.Column(S(column));
  if (c < 0) return;
  QTableWidgetItem* item = filterRow_->item(0, c);
  if (!item) {
    filterRow_->setItem(0, c, new QTableWidgetItem(text));  // itemChanged follows
    proxy_->SetFilter(c, text);
    UpdateCount();
  } else {
    // Setting the text of an existing cell raises itemChanged, whose handler applies the filter.
    item->setText(text);
  }
}

QString BatchPage::FilterText() const { return proxy_->Text(); }

std::vector<std::string> BatchPage::MetaLines() const {
  // The settings block, then the run's notes, then any fate model warnings, passed to the workbook
  // as its settings lines.
  std::vector<std::string> lines = {"Settings",
          "MORVEL Db : " + manager_->MorvelPath,
          "AI db : " + manager_->AIPath,
          "Application Scenario Batch file : " + S(edtASBFileName_->text()),
          "filter : " + S(FilterText()),
          "Date : " + S(QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss"))};
  const std::vector<std::string> notes = RunNotes();
  lines.insert(lines.end(), notes.begin(), notes.end());
  const std::vector<std::string>& warnings = run_->FateWarnings();
  if (!warnings.empty()) {
    lines.push_back("* WARNINGS OF THE FATE MODEL IN THE LAST RUN *");
    lines.insert(lines.end(), warnings.begin(), warnings.end());
  }
  return lines;
}

// ---------------------------------------------------------------------------
// The run

BatchSelection BatchPage::Selection() const {
  BatchSelection s;
  for (const auto& [type, combo] : combos_) {
    // Slots are indexed by the topic's integer value. A combo with no current item leaves its slot
    // as BatchSelection makes it.
    const auto i = static_cast<std::size_t>(ToInt(type));
    if (combo->currentIndex() >= 0) {
      s.ids[i] = static_cast<std::int32_t>(combo->currentData().toLongLong());
      s.names[i] = S(combo->currentText());
    }
  }
  return s;
}

void BatchPage::ProcessBatch() {
  // Nothing happens while a run is going on or before the manager is ready.
  if (Running() || !manager_->Ready()) return;
  if (hooks_.blocked) SetBlocked(hooks_.blocked());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // caption_ being non-empty is what tells Restore that a run holds the override cursor.
  caption_ = btnExportToExcel_->text();
  btnExportToExcel_->setText("..wait..");
  lblBatchProgress_->clear();
  // Rows changed since the boxes were filled count.
  for (TopicType t : {TopicType::PE, TopicType::AP, TopicType::AQ, TopicType::TE, TopicType::BE, TopicType::NT,
                      TopicType::GW, TopicType::SW, TopicType::DI, TopicType::BIRD, TopicType::NTTP, TopicType::OI,
                      TopicType::WIO}) {
    ItemQuery* q = manager_->Dm().SecondSetQuery(t);
    if (!q || !q->Db() || !q->Db()->IsOpen()) continue;
    if (q->Active())
      q->Requery();
    else
      q->Open();
  }
  const std::vector<int> rows = VisibleRows();
  if (rows.empty()) {
    Restore();
    services_.dialogs->Show(DialogKind::Information, "No Application Scenarios are selected. Select these first");
    return;
  }
  std::vector<BatchCase> cases;
  // One case per visible row, in the order the grid shows them.
  for (int r : rows) cases.push_back(CopyBatchRow(source_, r));
  const int total = static_cast<int>(cases.size());
  lblBatchProgress_->setText(QString("%1 cases").arg(total));
  pbBatch_->setRange(0, total);
  pbBatch_->setValue(0);
  // A null cancel text gives a dialog with no cancel button. Auto close and auto reset are off, so
  // the dialog stays until Restore closes it.
  progress_ = new QProgressDialog(QString("%1 cases").arg(total), QString(), 0, total, window());
  progress_->setObjectName("dlgBatchProgress");
  progress_->setWindowTitle("Application Scenario Batch");
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setMinimumDuration(0);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->show();
  run_->Start(std::move(cases), Selection());
}

void BatchPage::CaseStarted(int count, int total) {
  const QString text = QString("case %1/%2").arg(count).arg(total);
  lblBatchProgress_->setText(text);
  pbBatch_->setValue(count);
  if (progress_) {
    progress_->setLabelText(text);
    // count is the 1-based case now starting, so the dialog shows the finished ones: for case 3/10
    // the bar shows 3 and the dialog 2.
    progress_->setValue(count - 1);
  }
}

void BatchPage::Restore() {
  // Each part is guarded, so a second call, as after a failed start, does no harm.
  if (progress_) {
    progress_->close();
    progress_->deleteLater();
    progress_ = nullptr;
  }
  // The caption is kept only while a run holds the cursor.
  if (!caption_.isEmpty()) {
    QApplication::restoreOverrideCursor();
    btnExportToExcel_->setText(caption_);
    caption_.clear();
  }
  pbBatch_->setValue(0);
}

void BatchPage::RunFinished(const QString& error) {
  // Restore comes before the notes. An error skips the export, and a failed export resets the bar.
  // The afterRun hook and batchDone follow in every case.
  Restore();
  ShowRunNotes();
  if (!error.isEmpty()) {
    lblBatchProgress_->clear();
    services_.dialogs->Show(DialogKind::Error, S(error));
  } else {
    try {
      ExportBatch();
    } catch (const std::exception& e) {
      pbBatch_->setValue(0);
      services_.dialogs->Show(DialogKind::Error, e.what());
    }
    lblBatchProgress_->clear();
  }
  if (hooks_.afterRun) hooks_.afterRun();
  emit batchDone();
}

void BatchPage::ExportBatch() {
  const std::vector<std::string> meta = MetaLines();
  // The proposed name carries a timestamp and is placed in the last export folder; a cancelled
  // dialog ends the export.
  const QString proposed = "Application_Scenario_Batch_" + DateTimeStamp(QDateTime::currentDateTime()) + ".xlsx";
  const QString file = AskSaveFile(services_, this, "Name of export file",
                                   QDir(settings_->ExportFolder).filePath(proposed), "Excel files (*.xlsx)", "xlsx");
  if (file.isEmpty()) return;
  lblBatchProgress_->setText("Exporting to \"" + file + "\"");
  lblBatchProgress_->repaint();
  std::vector<Project*> projects;
  for (const auto& p : manager_->BatchPRAs) projects.push_back(p.get());
  const bool written = ExportProjectListToWorkbook(projects, &meta, S(file), "batch", *services_.dialogs,
                                                   [this](int pos, int max) {
                                                     // At least 1, since a maximum of 0 would turn the
                                                     // bar into a busy indicator.
                                                     pbBatch_->setMaximum(std::max(max, 1));
                                                     pbBatch_->setValue(pos);
                                                   });
  pbBatch_->setValue(0);
  if (!written) return;
  // The folder is remembered only after a successful write, in native form with a trailing
  // separator.
  settings_->ExportFolder = QDir::toNativeSeparators(QFileInfo(file).absolutePath()) + QDir::separator();
  if (services_.dialogs->Show(DialogKind::Confirmation, "Ready exporting!\n\rOpen file?", DialogButtons::YesNo) ==
      DialogAnswer::Yes)
    OpenOrTell(services_, QUrl::fromLocalFile(file));
}

}  // namespace wb::ui
