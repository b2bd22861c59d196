// The window shown while the program starts: the version and a progress bar
// that start-up advances stage by stage. A click on the picture closes it.
#pragma once

#include <QDialog>

class QProgressBar;

namespace wb::ui {

class SplashWindow : public QDialog {
  Q_OBJECT

 public:
  explicit SplashWindow(QWidget* parent = nullptr);
  // Advances the progress bar by one and repaints.
  void Step();
  QProgressBar* Progress() const { return progress_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QProgressBar* progress_;
};

// The workbench's picture (drawn, no image file).
QPixmap WorkbenchPicture(int width, int height);

}  // namespace wb::ui
