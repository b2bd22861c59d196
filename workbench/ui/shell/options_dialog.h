// The settings dialog: a tree of check boxes for the start-up options, the
// advanced mode and the calculation of each protection goal. The settings
// change only when it closes with OK.
#pragma once

#include <QDialog>
#include <QFont>

class QTreeWidget;
class QTreeWidgetItem;

namespace wb::ui {

class Settings;

struct AppOption {
  int OptionId;  // negative: a category
  const char* Caption;
};

class OptionsDialog : public QDialog {
  Q_OBJECT

 public:
  OptionsDialog(Settings& settings, QWidget* parent = nullptr);

  // The setting tied to the id; false for an id without one.
  bool GetOptionValue(int id) const;
  // Sets the setting tied to the id; nothing for an id without one.
  void SetOptionValue(int id, bool value);

 private:
  void Confirm();

  Settings* settings_;
  QTreeWidget* tree_;
  QFont font_;
};

}  // namespace wb::ui
