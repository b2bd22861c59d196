// The legend of the colours of the input fields.
#pragma once

#include <QDialog>

namespace wb::ui {

class LegendWindow : public QDialog {
  Q_OBJECT

 public:
  explicit LegendWindow(QWidget* parent = nullptr);
  // Gives the panels their colours and shows the legend modally.
  int SetColours();
};

}  // namespace wb::ui
