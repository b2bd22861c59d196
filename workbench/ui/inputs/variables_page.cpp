/*
 * Builds the Variables page from a read-only grid with one column per kColumns entry and a row of
 * navigator buttons. Open reads the active variables that have a type from the main database,
 * sorted by name ignoring case. It fills the grid row by row, and a failed read is shown as an
 * error dialog. Close empties the grid again.
 */
#include "workbench/ui/inputs/variables_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <iterator>

#include "workbench/base/user_dialogs.h"
#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"

namespace wb::ui {

namespace {

// The order here is the grid's column order; a name the query does not return gives an empty cell
// in every row.
const char* const kColumns[] = {"name", "label", "unit", "descr", "constant", "default",
                                "range_min", "range_max", "range_min_excl", "decimals", "precision"};

}  // namespace

VariablesPage::VariablesPage(DataModule& dm, UiServices services, QWidget* parent)
    : QWidget(parent), dm_(&dm), services_(services) {
  setObjectName("pnlConfigVars");
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel("Variable Definition", this);
  title->setObjectName("lblConfigVars");
  layout->addWidget(title);
  auto* nav = new QHBoxLayout();
  grid_ = new QTableWidget(this);
  grid_->setObjectName("grdVariables");
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setColumnCount(static_cast<int>(std::size(kColumns)));
  QStringList headers;
  for (const char* c : kColumns) headers << c;
  grid_->setHorizontalHeaderLabels(headers);
  const struct {
    const char* name;
    const char* text;
    // Each button maps to a move: -2 first, -1 prior, 1 next, 2 last, 0 refresh.
    int move;  // -2 first, -1 prior, 1 next, 2 last, 0 refresh
  } buttons[] = {{"btnFirst", "|<", -2}, {"btnPrior", "<", -1}, {"btnNext", ">", 1},
                 {"btnLast", ">|", 2},   {"btnRefresh", "Refresh", 0}};
  for (const auto& b : buttons) {
    auto* tb = new QToolButton(this);
    tb->setObjectName(b.name);
    tb->setText(b.text);
    const int move = b.move;
    // Prior and next clamp into the rows: at row 0 of 5, prior gives clamp(-1, 0, 4) = 0; with no
    // current row (-1), next gives row 0.
    connect(tb, &QToolButton::clicked, this, [this, move] {
      const int rows = grid_->rowCount();
      // Refresh reruns Open even on an empty grid, since that is how rows come back.
      if (move == 0) {
        Open();
        return;
      }
      // Without rows there is no row to select, and rows - 1 would be -1.
      if (rows == 0) return;
      int r = grid_->currentRow();
      r = move == -2 ? 0 : move == 2 ? rows - 1 : std::clamp(r + move, 0, rows - 1);
      grid_->selectRow(r);
    });
    nav->addWidget(tb);
  }
  nav->addStretch(1);
  layout->addLayout(nav);
  layout->addWidget(grid_, 1);
}

void VariablesPage::Open() {
  try {
    auto q = dm_->OpenQuery(kMainDb,
                            "SELECT * FROM variable WHERE (type <> '') AND (active = 1) ORDER BY name COLLATE NOCASE;");
    grid_->setRowCount(q->RecordCount());
    int r = 0;
    for (q->First(); !q->Eof(); q->Next(), ++r) {
      for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c) {
        const std::string text = q->HasField(kColumns[c]) ? q->Field(kColumns[c]).AsString() : std::string();
        grid_->setItem(r, c, new QTableWidgetItem(QString::fromStdString(text)));
      }
    }
    // Selecting row 0 gives the navigator a current row to move from.
    if (grid_->rowCount() > 0) grid_->selectRow(0);
  } catch (const std::exception& e) {
    // Rows set before the failure stay in the grid.
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what());
  }
}

void VariablesPage::Close() { grid_->setRowCount(0); }

}  // namespace wb::ui
