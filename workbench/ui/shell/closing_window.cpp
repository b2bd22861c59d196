// The closing window.

#include "workbench/ui/shell/closing_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "workbench/ui/base/language_support.h"
#include "workbench/ui/shell/splash_window.h"

namespace wb::ui {

// The dialog is frameless and stays on top, with a fixed size. It shows a picture, a caption and a
// progress bar that Step moves through 7 steps.
ClosingWindow::ClosingWindow(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("frmAppClosing");
  setWindowTitle("Morvel is cleaning up");
  setFixedSize(268, 133);
  setStyleSheet("QDialog#frmAppClosing { background: white; border: 1px solid black; }");
  auto* layout = new QVBoxLayout(this);
  auto* img = new QLabel(this);
  img->setPixmap(WorkbenchPicture(250, 50));
  layout->addWidget(img);
  auto* label = new QLabel("...is closing up", this);
  label->setObjectName("lblClosing");
  QFont f("Tahoma");
  f.setPixelSize(20);
  label->setFont(f);
  layout->addWidget(label);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("statusprogress");
  // The range 0 to 7 sets how many Step calls fill the bar. Calls after that leave it full.
  progress_->setRange(0, 7);
  progress_->setTextVisible(false);
  layout->addWidget(progress_);
  TranslateForm(this);
}

// The settings pointer is only stored here. If the lblClosing label exists, it is right-aligned in
// the layout.
void ClosingWindow::Init(Settings* settings) {
  settings_ = settings;
  if (auto* label = findChild<QLabel*>("lblClosing")) layout()->setAlignment(label, Qt::AlignRight);
}

void ClosingWindow::Step() {
  // The value goes up by one but never past the maximum, so extra calls are harmless.
  progress_->setValue(std::min(progress_->value() + 1, progress_->maximum()));
  // repaint draws at once rather than scheduling a later update, so each step shows up
  // immediately.
  repaint();
}

}  // namespace wb::ui
