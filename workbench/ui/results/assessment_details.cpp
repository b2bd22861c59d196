#include "workbench/ui/results/assessment_details.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "workbench/base/constants.h"
#include "workbench/domain/number_text.h"
#include "workbench/ui/base/input_guard.h"
#include "workbench/ui/base/ui_services.h"

namespace wb::ui {

QColor BgrColor(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFFu), static_cast<int>((bgr >> 8) & 0xFFu),
                static_cast<int>((bgr >> 16) & 0xFFu));
}

std::string ResultValueText(double value, bool zero_is_missing) {
  if (value == kNotApplicable) return "n/a";
  if (value == kMissing || (zero_is_missing && value == 0.0)) return "-";
  return FormatFloatGeneral(value, 4, 2);
}

namespace {

QTableWidget* PlainGrid(QWidget* parent) {
  auto* g = new QTableWidget(parent);
  g->setObjectName("sg");
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  g->setFrameShape(QFrame::NoFrame);
  g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionMode(QAbstractItemView::ContiguousSelection);
  g->setShowGrid(true);
  // The grid shows all its rows and columns: a wheel over it scrolls the
  // page, never the grid away from the columns below it.
  WheelScrollsPageNotView(g);
  return g;
}

QTableWidgetItem* Item(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
  item->setForeground(Qt::black);
  return item;
}

// A value cell: the text shown, and the value to all its digits for the
// workbook (kFullValueRole), so that the file never holds fewer digits than
// the window shows.
QTableWidgetItem* ValueItem(double value, bool zero_is_missing) {
  const std::string text = ResultValueText(value, zero_is_missing);
  auto* item = Item(Q(text));
  if (text != "-" && text != "n/a") item->setData(kFullValueRole, Q(FormatFloatGeneral(value, 15, 0)));
  return item;
}

// Appends `rows` rows to the export grid, widening it to at least `cols`
// columns (a narrower table never cuts the cells of a wider one above it).
int AppendRows(QTableWidget& grid, int rows, int cols) {
  const int r0 = grid.rowCount();
  grid.setRowCount(r0 + rows);
  grid.setColumnCount(std::max(grid.columnCount(), cols));
  return r0;
}

void SetText(QTableWidget& grid, int row, int col, const QString& text) {
  grid.setItem(row, col, new QTableWidgetItem(text));
}

// Copies every cell of `from` that the window shows, with its colours, to
// the export grid from (row r0, column 3) on; a hidden column (no header)
// stays empty there too.
void CopyCells(const QTableWidget& from, QTableWidget& export_grid, int r0) {
  for (int r = 0; r < from.rowCount(); ++r)
    for (int c = 0; c < from.columnCount(); ++c)
      if (const QTableWidgetItem* item = from.item(r, c); item && !from.isColumnHidden(c))
        export_grid.setItem(r0 + r, c + 3, item->clone());
}

// The width of the left panel of a table and of its blocks: room for the
// legend at least, more where a title or a block's name needs it.
constexpr int kLeftWidth = 350;
// The room right of a title or name.
constexpr int kLeftMargin = 8;

int LeftWidthFor(const QLabel& label) {
  return std::max(kLeftWidth, label.x() + label.fontMetrics().horizontalAdvance(label.text()) + kLeftMargin);
}

}  // namespace

AssessmentDetailsChild::AssessmentDetailsChild(QWidget* parent) : QFrame(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* pnlLeft = new QWidget(this);
  pnlLeft_ = pnlLeft;
  pnlLeft->setObjectName("pnlLeft");
  pnlLeft->setFixedWidth(kLeftWidth);
  lblSubAssessment_ = new QLabel(pnlLeft);
  lblSubAssessment_->setObjectName("lblSubAssessment");
  lblSubAssessment_->move(14, 8);
  QFont bold = lblSubAssessment_->font();
  bold.setBold(true);
  lblSubAssessment_->setFont(bold);

  struct Geometry {
    int left, width;
  };
  const Geometry geometry[3] = {{13, 100}, {113, 129}, {242, 100}};
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(pnlLeft);
    l->setObjectName(QString("lblRange%1").arg(i + 1));
    l->setAlignment(Qt::AlignCenter);
    l->setGeometry(geometry[i].left, 30, geometry[i].width, 20);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, BgrColor(kRiskRangeColours[static_cast<std::size_t>(i)]));
    pal.setColor(QPalette::WindowText, i == 2 ? Qt::white : Qt::black);
    l->setPalette(pal);
    ranges_[static_cast<std::size_t>(i)] = l;
  }
  layout->addWidget(pnlLeft);

  sg_ = PlainGrid(this);
  layout->addWidget(sg_, 1);
  setFixedHeight(60);
}

int AssessmentDetailsChild::NameWidth() const { return LeftWidthFor(*lblSubAssessment_); }

void AssessmentDetailsChild::SetLeftWidth(int width) { pnlLeft_->setFixedWidth(width); }

void AssessmentDetailsChild::FollowColumns(const QTableWidget& header) {
  sg_->setColumnCount(header.columnCount());
  for (int c = 0; c < header.columnCount(); ++c) {
    sg_->setColumnHidden(c, header.isColumnHidden(c));
    sg_->setColumnWidth(c, header.columnWidth(c));
  }
}

void AssessmentDetailsChild::LoadSubAssessment(const SubAssessmentResult& block,
                                               const QTableWidget& header,
                                               QTableWidget& export_grid) {
  lblSubAssessment_->setText(Q(block.Name));
  lblSubAssessment_->adjustSize();

  // The legend: two ranges when both thresholds are equal, else three.
  const int L = block.LowerThreshold;
  const int U = block.UpperThreshold;
  QLabel* r1 = ranges_[0];
  QLabel* r2 = ranges_[1];
  QLabel* r3 = ranges_[2];
  if (L == U) {
    r2->hide();
    r3->move(r1->x() + r1->width(), r3->y());
    r1->setText(QString("ETR =< %1").arg(L));
    r3->setText(QString("ETR > %1").arg(U));
  } else {
    r2->show();
    r1->setText(QString("ETR < %1").arg(L));
    r2->setText(QString("%1 <= ETR <= %2").arg(L).arg(U));
    r3->setText(QString("ETR > %1").arg(U));
  }

  FollowColumns(header);
  sg_->setRowCount(2);

  const int n = static_cast<int>(block.PEC.size());
  for (int i = 0; i < n; ++i) {
    const std::string label = i < static_cast<int>(block.RowLabels.size())
                                  ? block.RowLabels[static_cast<std::size_t>(i)]
                                  : std::string();
    const QString text = label.empty() ? QString::number(i + 1) : Q(label);
    if (3 + i < sg_->columnCount()) sg_->setItem(0, 3 + i, Item(text));
    if (3 + n + i < sg_->columnCount()) sg_->setItem(0, 3 + n + i, Item(text));
  }
  sg_->setItem(1, 0, ValueItem(block.Endpoint, false));
  sg_->setItem(1, 1, ValueItem(block.Factor, false));
  sg_->setItem(1, 2, ValueItem(block.PNEC, false));
  auto first = [](const std::vector<std::vector<double>>& grid, int i) {
    const auto& row = grid[static_cast<std::size_t>(i)];
    return row.empty() ? kMissing : row.front();
  };
  for (int i = 0; i < n; ++i) {
    const double pec = first(block.PEC, i);
    const double etr = i < static_cast<int>(block.ETR.size()) ? first(block.ETR, i) : kMissing;
    if (3 + i < sg_->columnCount()) sg_->setItem(1, 3 + i, ValueItem(pec, true));
    if (3 + n + i >= sg_->columnCount()) continue;
    auto* item = ValueItem(etr, true);
    if (etr != kMissing) {
      const int cls = ETR2RiskClass(etr, L, U);
      if (cls >= 1 && cls <= 3)
        item->setBackground(BgrColor(kRiskRangeColours[static_cast<std::size_t>(cls - 1)]));
    }
    sg_->setItem(1, 3 + n + i, item);
  }

  // The export grid: the name, the legend, the two rows.
  const int r0 = AppendRows(export_grid, 2, sg_->columnCount() + 3);
  SetText(export_grid, r0, 0, Q(block.Name));
  SetText(export_grid, r0 + 1, 0, r1->text());
  if (!r2->isHidden()) {
    SetText(export_grid, r0 + 1, 1, r2->text());
    SetText(export_grid, r0 + 1, 2, r3->text());
  } else {
    SetText(export_grid, r0 + 1, 1, r3->text());
  }
  CopyCells(*sg_, export_grid, r0);
}

AssessmentDetails::AssessmentDetails(QWidget* parent) : QFrame(parent) {
  QFont f("Segoe UI");
  f.setPixelSize(13);
  setFont(f);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* pnlSpacer = new QWidget(this);
  pnlSpacer->setObjectName("pnlSpacer");
  pnlSpacer->setFixedHeight(20);
  layout->addWidget(pnlSpacer);

  auto* pnlHeader = new QWidget(this);
  pnlHeader->setObjectName("pnlHeader");
  pnlHeader->setFixedHeight(50);
  auto* header = new QHBoxLayout(pnlHeader);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  auto* pnlLeft = new QWidget(pnlHeader);
  pnlLeft->setObjectName("pnlLeft");
  pnlLeft->setFixedWidth(150);
  lblTitle_ = new QLabel(pnlLeft);
  lblTitle_->setObjectName("lblTitle");
  lblTitle_->move(14, 8);
  QFont bold = lblTitle_->font();
  bold.setBold(true);
  lblTitle_->setFont(bold);
  header->addWidget(pnlLeft);
  sg_ = PlainGrid(pnlHeader);
  sg_->setRowCount(2);
  sg_->verticalHeader()->setDefaultSectionSize(45);
  sg_->setWordWrap(true);
  sg_->viewport()->installEventFilter(this);
  header->addWidget(sg_, 1);
  layout->addWidget(pnlHeader);
}

void AssessmentDetails::LoadAssessmentResult(const AssessmentResult& result,
                                             QTableWidget& export_grid) {
  const int R = result.RowCount;
  const int cols = R * 2 * std::max(result.ColCount, 1) + 3;
  sg_->setColumnCount(cols);

  lblTitle_->setText(Q(result.Title));
  lblTitle_->adjustSize();

  // Row 0: the headers; a header may hold a line break.
  auto header_item = [](const std::string& text) {
    QString t = Q(text);
    t.replace("\r\n", "\n");
    auto* item = new QTableWidgetItem(t);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    item->setForeground(Qt::black);
    QFont f = item->font();
    f.setPointSize(7);
    item->setFont(f);
    return item;
  };
  const std::string headers[4] = {result.EndpointHeader, result.FactorHeader, result.PNECHeader,
                                  result.PECHeader};
  for (int c = 0; c < 4 && c < cols; ++c) sg_->setItem(0, c, header_item(headers[c]));
  const int etr_col = R * std::max(result.ColCount, 1) + 3;
  if (etr_col < cols) sg_->setItem(0, etr_col, header_item(result.ETRHeader));
  sg_->setColumnHidden(1, Q(result.FactorHeader).trimmed().isEmpty());
  sg_->setColumnHidden(2, Q(result.PNECHeader).trimmed().isEmpty());
  SpreadColumns();

  // The export grid: the title, then the header grid's rows.
  const int r0 = AppendRows(export_grid, sg_->rowCount(), cols + 3);
  SetText(export_grid, r0, 0, Q(result.Title));
  CopyCells(*sg_, export_grid, r0);

  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  int k = 0;
  for (const SubAssessmentResult& block : result.SubResults) {
    ++k;
    auto* child = new AssessmentDetailsChild(this);
    child->setObjectName(QString("FrameAssessmentDetailsChild_%1_%2").arg(ResultIndex).arg(k));
    layout->addSpacing(10);
    layout->addWidget(child);
    child->LoadSubAssessment(block, *sg_, export_grid);
    child->show();
    children_.push_back(child);
  }
  // The title and every block's name shown whole; the columns start at the
  // same place in every grid of the table.
  int left = LeftWidthFor(*lblTitle_);
  for (const AssessmentDetailsChild* child : children_) left = std::max(left, child->NameWidth());
  lblTitle_->parentWidget()->setFixedWidth(left);
  for (AssessmentDetailsChild* child : children_) child->SetLeftWidth(left);
  // The widths of the values as well as of the headers.
  SpreadColumns();
}

namespace {

// The width a cell's text needs in its own font (each line of a header).
int TextWidth(const QTableWidget& grid, int row, int col) {
  const QTableWidgetItem* item = grid.item(row, col);
  if (!item || item->text().isEmpty()) return 0;
  // The item's own font, else the grid's, as the grid draws it.
  const QVariant font = item->data(Qt::FontRole);
  const QFontMetrics fm(font.isValid() ? font.value<QFont>() : grid.font());
  int w = 0;
  for (const QString& line : item->text().split('\n')) w = std::max(w, fm.horizontalAdvance(line));
  return w;
}

// The style's margins left and right of a cell's text, with room to spare.
constexpr int kCellPadding = 10;

}  // namespace

void AssessmentDetails::SpreadColumns() {
  const int count = sg_->columnCount();
  if (count == 0) return;
  // Each shown column as wide as its widest text (header or value); the room
  // the grid has beyond that is shared out evenly.
  std::vector<int> need(static_cast<std::size_t>(count), 0);
  int shown = 0, total = 0;
  for (int c = 0; c < count; ++c) {
    if (sg_->isColumnHidden(c)) continue;
    int w = 0;
    for (int r = 0; r < sg_->rowCount(); ++r) w = std::max(w, TextWidth(*sg_, r, c));
    for (const AssessmentDetailsChild* child : children_)
      for (int r = 0; r < child->Grid()->rowCount(); ++r) w = std::max(w, TextWidth(*child->Grid(), r, c));
    need[static_cast<std::size_t>(c)] = w + kCellPadding;
    total += w + kCellPadding;
    ++shown;
  }
  // Never narrower than its texts: the page scrolls instead.
  sg_->setMinimumWidth(total);
  const int extra = shown > 0 ? std::max(0, sg_->viewport()->width() - total) / shown : 0;
  for (int c = 0; c < count; ++c) sg_->setColumnWidth(c, need[static_cast<std::size_t>(c)] + extra);
  for (AssessmentDetailsChild* child : children_) child->FollowColumns(*sg_);
}

bool AssessmentDetails::eventFilter(QObject* watched, QEvent* event) {
  // The viewport's own resize: its new width is known then.
  if (watched == sg_->viewport() && event->type() == QEvent::Resize) SpreadColumns();
  return QFrame::eventFilter(watched, event);
}

}  // namespace wb::ui
