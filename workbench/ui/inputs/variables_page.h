// The Variables page: a read-only grid of the variable definitions of the
// main database, read when the page is entered and let go when it is left,
// with a navigator over its rows.
#pragma once

#include <QWidget>

#include "workbench/ui/base/ui_services.h"

class QTableWidget;

namespace wb {
class DataModule;
}

namespace wb::ui {

class VariablesPage : public QWidget {
  Q_OBJECT
 public:
  VariablesPage(DataModule& dm, UiServices services, QWidget* parent = nullptr);
  // Reads the definitions into the grid (entering the page).
  void Open();
  // Empties the grid (leaving the page).
  void Close();
  QTableWidget* Grid() const { return grid_; }

 private:
  DataModule* dm_;
  UiServices services_;
  QTableWidget* grid_;
};

}  // namespace wb::ui
