// The workbench program's run.

#include "workbench/ui/program.h"

#include <QApplication>
#include <QMainWindow>

namespace wb::ui {

int RunWorkbench() {
  QMainWindow window;
  window.setObjectName("frmMain");
  window.resize(1280, 820);
  window.show();
  return QApplication::exec();
}

}  // namespace wb::ui
