/*
 * Shows the rows of the AI table of the active-ingredient database in a three-column, read-only
 * grid, and writes that grid to an xlsx workbook. The constructor builds the title, the grid and
 * the export button. Open fills the grid from a fresh query. ExportToExcel reads only what the
 * grid holds, so an export before any Open writes just the header row. Failures in either step are
 * shown through the dialog service when there is one, and are dropped otherwise.
 */
#include "workbench/ui/inputs/pesticide_list_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

#include "workbench/base/user_dialogs.h"
#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"
#include "workbench/workbook/workbook_writer.h"

namespace wb::ui {

PesticideListPage::PesticideListPage(DataModule& dm, UiServices services, QWidget* parent)
    : QWidget(parent), dm_(&dm), services_(services) {
  setObjectName("pnlPesticideList");
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel("Pesticide reference list", this);
  title->setObjectName("lblPesticideList");
  layout->addWidget(title);
  grid_ = new QTableWidget(this);
  grid_->setObjectName("cxgrdPesticideList");
  // Editing is switched off, so the export writes exactly the text the query put into the cells.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setColumnCount(3);
  grid_->setHorizontalHeaderLabels({"id", "Active Ingredient", "Description"});
  grid_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grid_, 1);
  auto* button = new QPushButton("Export To Excel", this);
  button->setObjectName("btnExportToExcelPesticideList");
  connect(button, &QPushButton::clicked, this, [this] { ExportToExcel(); });
  layout->addWidget(button, 0, Qt::AlignLeft);
}

void PesticideListPage::Open() {
  try {
    auto q = dm_->OpenQuery(kAIDb, "SELECT ID, AI_NAME, CASNR FROM " + QuoteIdentifier("AI") + ";");
    // The row count is set from the record count first; the loop then fills row r for each record
    // in turn, so r stays in step with the cursor.
    grid_->setRowCount(q->RecordCount());
    int r = 0;
    for (q->First(); !q->Eof(); q->Next(), ++r) {
      grid_->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(q->Field("ID").AsString())));
      grid_->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(q->Field("AI_NAME").AsString())));
      grid_->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(q->Field("CASNR").AsString())));
    }
  } catch (const std::exception& e) {
    // Without a dialog service the error is dropped, and the grid keeps whatever rows were set
    // before the failure.
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what());
  }
}

void PesticideListPage::ExportToExcel() {
  // With no file service there is no way to ask for a file name, so the export does nothing.
  if (!services_.files) return;
  const QString file = AskSaveFile(services_, this, "Name of export file", QString(), "Excel files (*.xlsx)", "xlsx");
  // An empty name means the user cancelled the save dialog; nothing is written.
  if (file.isEmpty()) return;
  try {
    WorkbookWriter book(S(file).c_str());
    WorkbookSheet& sheet = book.AddSheet("Pesticide list");
    // Sheet row 0 holds the grid's header captions, so grid row r goes to sheet row r + 1.
    for (int c = 0; c < grid_->columnCount(); ++c)
      sheet.SetText(0, c, S(grid_->horizontalHeaderItem(c)->text()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
      for (int c = 0; c < grid_->columnCount(); ++c) {
        const QTableWidgetItem* item = grid_->item(r, c);
        // A grid cell that was never set is written as empty text rather than skipped.
        const std::string text = item ? S(item->text()) : std::string();
        // Only non-empty cells of column 0 go through SetValue; an empty id and every cell of the
        // other columns are written as text.
        if (c == 0 && !text.empty())
          sheet.SetValue(r + 1, c, text);  // the id: a number (read in the C convention)
        else
          sheet.SetText(r + 1, c, text);
      }
    }
    // Close runs only after every cell is set; an exception thrown earlier skips it and goes to
    // the error dialog.
    book.Close();
  } catch (const std::exception& e) {
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what());
  }
}

}  // namespace wb::ui
