// The main window's comparison page: projects side by side, one comparison
// column each, the Compare action that recalculates every column, and the
// export of the compared projects to one workbook. The page is hidden in
// this build (its action and side-bar button stay invisible); its action
// still shows it.
#pragma once

#include <QWidget>

#include <vector>

#include "workbench/ui/base/ui_services.h"

class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace wb {
class Manager;
}

namespace wb::ui {

class ComparisonColumn;
class WindowShell;

class ComparisonPage : public QWidget {
  Q_OBJECT

 public:
  // Built on the window's page tsCompare.
  ComparisonPage(WindowShell& window, QWidget* parent = nullptr);
  ~ComparisonPage() override;

  // Adds one column with a project of its own over the manager's variable
  // list (none while the manager is not ready).
  ComparisonColumn* AddComparison();
  // The Compare action: every column recalculated (the lists read again
  // after a save first), the page shown.
  void CompareExecute();
  // Spreads the columns over the width of the scroll box.
  void ScrollResize();
  // The left edge of the next column.
  int CompareWidth() const;
  // Asks for a file and writes the columns' projects to it.
  void ExportSelected();

  const std::vector<ComparisonColumn*>& CompareFrames() const { return frames_; }
  QScrollArea* ScrollBox() const { return scrlbxCompare_; }
  QWidget* LeftPanel() const { return pnlCompareLeft_; }

  // Width of each of `count` columns in a scroll box of that client width.
  static int ColumnWidth(int clientWidth, int leftWidth, int count);

  // After the databases opened again: each column takes a project over the
  // new definitions.
  void Rebind();

 protected:
  // The scroll box resized: the columns spread over its width.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ExportTo(const QString& file);

  WindowShell* window_;
  Manager* manager_;
  UiServices services_;
  QPushButton* btnAddComparison_;
  QPushButton* btnExportSelected_;
  QScrollArea* scrlbxCompare_;
  QWidget* pnlCompareLeft_;
  QHBoxLayout* columnsLayout_;
  std::vector<ComparisonColumn*> frames_;
};

}  // namespace wb::ui
