// The legend window.

#include "workbench/ui/shell/legend_window.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wb::ui {

namespace {

// One legend row: the object name of its colour panel, its colour, its text and whether it is
// shown.
struct Row {
  const char* panel;
  int bgr;  // $00BBGGRR; -1 the window colour
  const char* label;
  bool visible;
};

// Rows appear in this order, one grid row each; the last row is built but hidden.
constexpr Row kRows[] = {
    {"pnlDefined", -1, "Defined value: ok", true},
    {"pnlUndefined", 0x00FFFF, "Undefined value: enter valid value", true},
    {"pnlUndefinedChoice", 0x4EB6CF, "Undefined related value: linked to other variable(s)", true},
    {"pnlUndefinedOption", 0xB3F8FF, "Undefined value but optional", true},
    {"pnlDefault", 0x93CAB1, "Default value: can be changed", true},
    {"pnlConstant", 0xCFB78F, "Constant value: can not be changed", false},
};

// Unpacks the $00BBGGRR form: low byte red, next green, third blue, so 0x123456 gives red 0x56,
// green 0x34, blue 0x12.
QColor FromBgr(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

}  // namespace

LegendWindow::LegendWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("frmLegend");
  setWindowTitle("Legend");
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox("Legend of colors used ", this);
  group->setObjectName("grpLegend");
  auto* grid = new QGridLayout(group);
  int r = 0;
  for (const Row& row : kRows) {
    auto* panel = new QFrame(group);
    // The object name is how SetColours finds the panel again.
    panel->setObjectName(row.panel);
    panel->setFixedSize(40, 18);
    panel->setFrameShape(QFrame::Box);
    // Without auto-fill the Window colour set in SetColours would not be painted.
    panel->setAutoFillBackground(true);
    auto* label = new QLabel(row.label, group);
    panel->setVisible(row.visible);
    label->setVisible(row.visible);
    grid->addWidget(panel, r, 0);
    grid->addWidget(label, r, 1);
    ++r;
  }
  layout->addWidget(group);
  auto* close = new QPushButton("Close", this);
  close->setObjectName("btnClose");
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(close, 0, Qt::AlignRight);
}

int LegendWindow::SetColours() {
  for (const Row& row : kRows) {
    // findChild searches all descendants by object name; every name in kRows is created by the
    // constructor.
    auto* panel = findChild<QFrame*>(row.panel);
    QPalette pal = panel->palette();
    // A row with -1 takes this dialog's Base colour, the background of input fields.
    pal.setColor(QPalette::Window, row.bgr < 0 ? palette().color(QPalette::Base) : FromBgr(row.bgr));
    panel->setPalette(pal);
  }
  // Returns the dialog's result from exec once it closes.
  return exec();
}

}  // namespace wb::ui
