/*
 * Builds the comparison page: a top bar with the add and export buttons, a title bar, and a
 * horizontally scrolling box whose content row holds a fixed-width caption panel, then columns
 * with splitters between them, then a trailing stretch. Each added column's project pointer is
 * pushed onto the manager's ComparePRAs list, which the export writes and which Rebind and the
 * destructor clear. Resizing the scroll box's viewport spreads the columns evenly over the width
 * to the right of the caption panel, never below the minimum width. The Compare action reads the
 * shared look-up lists again, recalculates each column and shows the page, restoring the cursor
 * and status panels even when a step throws.
 */
#include "workbench/ui/comparison/comparison_page.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "workbench/domain/manager.h"
#include "workbench/domain/project.h"
#include "workbench/ui/base/bgr_color.h"
#include "workbench/ui/base/window_shell.h"
#include "workbench/ui/comparison/comparison_column.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/results/results_workbook.h"

namespace wb::ui {

namespace {

// Width of the caption panel; AddComparison also uses this constant as the left width, while
// ScrollResize uses the panel's actual width.
constexpr int kLeftWidth = 110;
constexpr int kSplitterWidth = 4;
// Lower bound on a column's width when a column is added, when columns are spread and when a
// splitter is dragged.
constexpr int kMinColumnWidth = 100;

// The bar between two columns: dragging it widens or narrows the column on
// its left.
class ColumnSplitter : public QWidget {
 public:
  ColumnSplitter(QWidget* left, QWidget* parent) : QWidget(parent), left_(left) {
    setObjectName("splCompare");
    setFixedWidth(kSplitterWidth);
    setCursor(Qt::SplitHCursor);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);
  }

 protected:
  // Records the press position and the left column's width at that moment, so that each move is
  // measured from the press and does not add up.
  void mousePressEvent(QMouseEvent* e) override {
    start_ = e->globalPosition().toPoint().x();
    width_ = left_ ? left_->width() : 0;
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!left_ || !(e->buttons() & Qt::LeftButton)) return;
    // Example: pressed at x=500 with a width of 200, a move to 450 gives 150; a move to 350 would
    // give 50, which is raised to 100.
    left_->setFixedWidth(std::max(kMinColumnWidth, width_ + e->globalPosition().toPoint().x() - start_));
  }

 private:
  QWidget* left_;
  int start_ = 0;
  int width_ = 0;
};

QLabel* Caption(const QString& text, int height, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFixedHeight(height);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return l;
}

}  // namespace

// Integer division drops the remainder: client 530, left 110 and count 4 give 105 each. A count of
// zero or less gives 0, which the callers raise to the minimum width.
int ComparisonPage::ColumnWidth(int clientWidth, int leftWidth, int count) {
  return count <= 0 ? 0 : (clientWidth - leftWidth) / count;
}

ComparisonPage::ComparisonPage(WindowShell& window, QWidget* parent)
    : QWidget(parent), window_(&window), manager_(&window.GetManager()), services_(window.Services()) {
  setObjectName("frCompare");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* top = new QWidget(this);
  top->setObjectName("pnlCompareTop");
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(4, 2, 4, 2);
  btnAddComparison_ = new QPushButton("Add PRA", top);
  btnAddComparison_->setObjectName("btnAddComparison");
  btnAddComparison_->hide();
  btnExportSelected_ = new QPushButton("Export PRAs to MS Excel", top);
  btnExportSelected_->setObjectName("btnExportSelected");
  topLayout->addWidget(btnAddComparison_);
  topLayout->addWidget(btnExportSelected_);
  topLayout->addStretch(1);
  layout->addWidget(top);

  auto* title = new QWidget(this);
  title->setObjectName("pnlComparePRATop");
  title->setFixedHeight(32);
  auto* titleLayout = new QHBoxLayout(title);
  titleLayout->setContentsMargins(8, 2, 8, 2);
  auto* titleLabel = new QLabel("Compare Pesticide Risk Assessments", title);
  titleLabel->setObjectName("lblComparePRATop");
  QFont f = titleLabel->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.3);
  titleLabel->setFont(f);
  titleLayout->addWidget(titleLabel);
  titleLayout->addStretch(1);
  SetBackground(title, 0x93CAB1);
  layout->addWidget(title);

  scrlbxCompare_ = new QScrollArea(this);
  scrlbxCompare_->setObjectName("scrlbxCompare");
  scrlbxCompare_->setWidgetResizable(true);
  scrlbxCompare_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scrlbxCompare_);
  columnsLayout_ = new QHBoxLayout(content);
  columnsLayout_->setContentsMargins(0, 0, 0, 0);
  columnsLayout_->setSpacing(0);
  pnlCompareLeft_ = new QWidget(content);
  pnlCompareLeft_->setObjectName("pnlCompareLeft");
  pnlCompareLeft_->setFixedWidth(kLeftWidth);
  auto* captions = new QVBoxLayout(pnlCompareLeft_);
  captions->setContentsMargins(4, 20, 0, 0);  // below the columns' "Settings" bar
  captions->setSpacing(0);
  for (const char* c : {"PRA (optional)", "Appl. scheme", "Pesticide"}) captions->addWidget(Caption(c, 24, pnlCompareLeft_));
  captions->addWidget(Caption(QString(), 42, pnlCompareLeft_));  // beside the lamps' legend
  for (const char* c : {"Aquatic", "Terrestrial", "Groundwater", "Bees", "NTA", "Dietary"})
    captions->addWidget(Caption(c, 24, pnlCompareLeft_));
  captions->addStretch(1);
  columnsLayout_->addWidget(pnlCompareLeft_);
  // The stretch stays last: columns and splitters are inserted before it at count() - 1.
  columnsLayout_->addStretch(1);
  scrlbxCompare_->setWidget(content);
  // Resize events of the viewport reach eventFilter, which spreads the columns again.
  scrlbxCompare_->viewport()->installEventFilter(this);
  layout->addWidget(scrlbxCompare_, 1);

  auto* bottom = new QWidget(this);
  bottom->setObjectName("pnlCompareBottom");
  bottom->setFixedHeight(8);
  layout->addWidget(bottom);

  connect(btnAddComparison_, &QPushButton::clicked, this, [this] { window_->Guarded([this] { AddComparison(); }); });
  connect(btnExportSelected_, &QPushButton::clicked, this,
          [this] { window_->Guarded([this] { ExportSelected(); }); });
}

ComparisonPage::~ComparisonPage() {
  // The projects belong to the columns, which go with the page.
  manager_->ComparePRAs.clear();
}

int ComparisonPage::CompareWidth() const {
  // The caption panel plus 5 pixels, then each column's width plus one splitter's width.
  int w = pnlCompareLeft_->width() + 5;
  for (const ComparisonColumn* c : frames_) w += c->width() + kSplitterWidth;
  return w;
}

ComparisonColumn* ComparisonPage::AddComparison() {
  Manager& manager = *manager_;
  QWidget* content = scrlbxCompare_->widget();
  auto* column = new ComparisonColumn(manager, services_, content);
  // The splitter goes in before the new column and drags the previous last column, so each
  // splitter sits between two columns and resizes the one on its left.
  if (!frames_.empty()) columnsLayout_->insertWidget(columnsLayout_->count() - 1, new ColumnSplitter(frames_.back(), content));
  frames_.push_back(column);
  // The width is computed for the new count but is given only to the new column; older columns
  // keep theirs until the next ScrollResize.
  column->setFixedWidth(std::max(kMinColumnWidth, ColumnWidth(scrlbxCompare_->viewport()->width(), kLeftWidth,
                                                                  static_cast<int>(frames_.size()))));
  column->setObjectName(QString("CompareFrame%1").arg(frames_.size() - 1));
  // The number and the object name are both the zero-based index of the column.
  column->Number = static_cast<int>(frames_.size()) - 1;
  column->SetProgressBar(window_->Progress());
  column->SetShowItem([this](TopicType t, std::int64_t id) {
    window_->ShowTopicPage(t);
    // The page action selected the current project's item: the column's
    // item takes its place, and the page's frames show it.
    if (ManageItemFrame* f = window_->ItemFrame(t); f && f->SelectItem(id)) f->DbLkpChange();
  });
  // Without a ready manager the column gets no project, and the null pointer it returns is still
  // pushed onto ComparePRAs.
  if (Service* service = manager.GetService(); service && manager.Ready()) {
    column->Init(service->Variables());
  }
  columnsLayout_->insertWidget(columnsLayout_->count() - 1, column);
  column->show();
  // ComparePRAs holds one entry per column, in column order; ExportTo writes this list.
  manager.ComparePRAs.push_back(column->ColumnProject());
  return column;
}

void ComparisonPage::Rebind() {
  Manager& manager = *manager_;
  Service* service = manager.GetService();
  if (!service || !manager.Ready()) return;
  // Init drops each column's former project, so the list is rebuilt from the new projects instead
  // of being kept.
  manager.ComparePRAs.clear();
  for (ComparisonColumn* c : frames_) {
    c->Init(service->Variables());
    manager.ComparePRAs.push_back(c->ColumnProject());
  }
}

bool ComparisonPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrlbxCompare_->viewport() && event->type() == QEvent::Resize)
    window_->Guarded([this] { ScrollResize(); });
  return QWidget::eventFilter(watched, event);
}

void ComparisonPage::ScrollResize() {
  if (frames_.empty()) return;
  // Here the caption panel's real width is subtracted, not the constant.
  const int w = ColumnWidth(scrlbxCompare_->viewport()->width(), pnlCompareLeft_->width(),
                            static_cast<int>(frames_.size()));
  for (ComparisonColumn* c : frames_) c->setFixedWidth(std::max(kMinColumnWidth, w));
}

void ComparisonPage::CompareExecute() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // finish runs on both paths: the catch calls it and rethrows, otherwise it runs after the try.
  // It clears status panels 1 and 2.
  auto finish = [this] {
    window_->ShowPage("tsCompare");
    QApplication::restoreOverrideCursor();
    for (int i : {1, 2})
      if (QLabel* l = window_->StatusPanel(i)) l->clear();
  };
  try {
    ScrollResize();
    Manager& manager = *manager_;
    // The lists the columns share are read again before any column shows
    // its selection, so that every project and item saved since is offered
    // (the Home page consumes the flag of a save too).
    if (!frames_.empty()) {
      frames_.front()->RefreshCompareLookups();
      // The first column reads the rows again from the database; the other columns only refill
      // their lists from the queries.
      for (std::size_t i = 1; i < frames_.size(); ++i) frames_[i]->FillLookups();
    }
    // The flag is cleared before the columns recalculate, so an exception in a column's
    // Recalculate leaves it cleared.
    manager.CompareDirty = false;
    for (ComparisonColumn* c : frames_) {
      c->Recalculate();
      // A repaint of the main window is requested after each column is recalculated.
      window_->Window().update();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void ComparisonPage::ExportSelected() {
  // The workbook takes an old file's place only once it is written.
  const QString file = AskSaveFile(services_, this, "Name of export file", QString(), "Excel files (*.xlsx)", "xlsx");
  if (!file.isEmpty()) ExportTo(file);
}

void ComparisonPage::ExportTo(const QString& file) {
  QProgressBar* pb = window_->Progress();
  // Resets the progress bar to 0 on every way out of ExportTo, an exception included.
  struct ProgressReset {
    QProgressBar* pb;
    ~ProgressReset() {
      if (pb) pb->setValue(0);
    }
  } reset{pb};
  Manager& manager = *manager_;
  const bool written = ExportProjectListToWorkbook(
      manager.ComparePRAs, nullptr, S(file), "compare", *services_.dialogs, [pb](int pos, int max) {
        if (!pb) return;
        // The maximum is kept at 1 or more, so a total of 0 still gives the bar a range (0 becomes
        // 1).
        pb->setMaximum(std::max(max, 1));
        pb->setValue(pos);
        // Pending events run without user input, so the bar repaints while clicks and keys wait
        // until the export ends.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      });
  // Nothing more happens when the workbook was not written; otherwise the file is offered for
  // opening only on Yes and only when an opener is set.
  if (!written) return;
  if (services_.dialogs->Show(DialogKind::Confirmation, "Ready exporting!\n\rOpen file?", DialogButtons::YesNo) ==
          DialogAnswer::Yes &&
      services_.opener)
    OpenOrTell(services_, QUrl::fromLocalFile(file));
}

// The main window's Compare action.

}  // namespace wb::ui
