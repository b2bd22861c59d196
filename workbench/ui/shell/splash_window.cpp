// The splash window.

#include "workbench/ui/shell/splash_window.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

#include "workbench/ui/base/utilities.h"

namespace wb::ui {

// Fills a vertical gradient, paints an ellipse in the lower right and writes bold white text
// centred vertically, 20 px from the left edge. The point size is a sixth of the height but at
// least 10: a height of 250 gives 41.
QPixmap WorkbenchPicture(int width, int height) {
  QPixmap pm(width, height);
  QPainter p(&pm);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(0x33, 0x66, 0x99));
  sky.setColorAt(1, QColor(0xB1, 0xCA, 0x93));
  p.fillRect(pm.rect(), sky);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x8F, 0xB7, 0xCF));
  p.setPen(Qt::NoPen);
  // The ellipse starts at 55% of the width and height and spans half the width and 60% of the
  // height, so the picture's right and bottom edges clip it.
  p.drawEllipse(QRectF(width * 0.55, height * 0.55, width * 0.5, height * 0.6));
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPointSize(std::max(10, height / 6));
  f.setBold(true);
  p.setFont(f);
  p.drawText(pm.rect().adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, "MORVEL");
  return pm;
}

SplashWindow::SplashWindow(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {
  setObjectName("frmSplash");
  setWindowTitle("Morvel Splash");
  setMinimumSize(700, 350);
  setStyleSheet("QDialog#frmSplash { background: white; }");
  auto* layout = new QVBoxLayout(this);
  auto* img = new QLabel(this);
  img->setObjectName("img1");
  img->setPixmap(WorkbenchPicture(680, 250));
  layout->addWidget(img);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel("Version:", this);
  auto* version = new QLabel(GetProgramVersion(), this);
  version->setObjectName("lblVersion");
  version->setStyleSheet("color: navy; font-weight: bold;");
  row->addWidget(label);
  row->addWidget(version);
  row->addStretch(1);
  layout->addLayout(row);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("statusprogress");
  // Eleven Steps fill the bar; Step clamps, so any further calls keep it full.
  progress_->setRange(0, 11);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  layout->addWidget(progress_);
}

void SplashWindow::Step() {
  progress_->setValue(std::min(progress_->value() + 1, progress_->maximum()));
  // repaint paints at once instead of waiting for the event loop, so each step shows even while
  // start-up blocks it.
  repaint();
}

void SplashWindow::mousePressEvent(QMouseEvent* event) {
  // Only a press on the picture closes the window; the base handler runs in every case.
  if (childAt(event->position().toPoint()) == findChild<QLabel*>("img1")) close();
  QDialog::mousePressEvent(event);
}

}  // namespace wb::ui
