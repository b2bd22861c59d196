// MORVEL_Reg_Sar: the assessors' workbench. No arguments are read.

#include <QApplication>

#include "workbench/ui/shell/program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return wb::ui::RunWorkbench();
}
