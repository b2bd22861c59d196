// The window shown while the workbench closes.
#pragma once

#include <QDialog>

class QProgressBar;

namespace wb::ui {

class Settings;

class ClosingWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ClosingWindow(QWidget* parent = nullptr);
  // Keeps the settings and moves the label to the right edge.
  void Init(Settings* settings);
  void Step();

 private:
  Settings* settings_ = nullptr;
  QProgressBar* progress_;
};

}  // namespace wb::ui
