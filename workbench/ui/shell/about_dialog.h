// The About box: the version, the makers' addresses, credits, software
// versions and the licence.
#pragma once

#include <QDialog>

#include "workbench/ui/base/ui_services.h"

namespace wb::ui {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  // `programFile`: the program whose date and folder (license.txt,
  // version.txt) are shown; the running program when empty.
  explicit AboutDialog(UiServices services, QWidget* parent = nullptr, QString programFile = {});

 private:
  UiServices services_;
};

}  // namespace wb::ui
