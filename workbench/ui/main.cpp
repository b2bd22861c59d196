// MORVEL_Reg_Sar: the assessors' workbench. No arguments are read.

#include <QApplication>

#include "workbench/base/c_numbers.h"
#include "workbench/ui/shell/program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  wb::UseCNumbers();  // Qt took the locale from the environment: numbers stay in the C convention
  return wb::ui::RunWorkbench();
}
