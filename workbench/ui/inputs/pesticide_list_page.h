// The Pesticide reference list: every pesticide of the active-ingredient
// database (id, active ingredient, description) in a read-only grid, and its
// export to a workbook.
#pragma once

#include <QWidget>

#include "workbench/ui/base/ui_services.h"

class QTableWidget;

namespace wb {
class DataModule;
}

namespace wb::ui {

class PesticideListPage : public QWidget {
  Q_OBJECT
 public:
  PesticideListPage(DataModule& dm, UiServices services, QWidget* parent = nullptr);
  // Reads the list anew (the menu "Pesticide reference list").
  void Open();
  // Asks for a file name and writes the whole grid to a workbook.
  void ExportToExcel();
  QTableWidget* Grid() const { return grid_; }

 private:
  DataModule* dm_;
  UiServices services_;
  QTableWidget* grid_;
};

}  // namespace wb::ui
