// The edit-item form: the modal dialog in which the user names and describes
// an item row (a project, a pesticide, an application scheme or a scenario)
// of an item query, for a new row, for a copy made before it opens, or for
// the current row, and saves it.
#pragma once

#include <QDialog>
#include <QString>

namespace wb {
class ItemQuery;
class UserDialogs;
}  // namespace wb

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace wb::ui {

class EditItemForm : public QDialog {
  Q_OBJECT

 public:
  // What the form edits: a new row, a copy of the current row that the
  // caller has appended already (written at OK, or stored before the form
  // opened), or the current row itself.
  enum Mode { kNewItem = 0, kCopiedItem = 1, kCurrentItem = 2 };

  explicit EditItemForm(UserDialogs& dialogs, QWidget* parent = nullptr);

  // Opens the form modally on the query's current row (a new row in mode 0)
  // and gives the result: QDialog::Accepted when the row was saved. Any
  // other mode shows "Undefined!" and gives QDialog::Rejected at once.
  int EditRecord(int mode, ItemQuery& query, const QString& caption, const QString& nameLabel,
                 const QString& descrLabel);
  // Prepares the form as EditRecord does, without showing it; false for a
  // mode other than 0, 1 and 2 (after the message).
  bool Prepare(int mode, ItemQuery& query, const QString& caption, const QString& nameLabel,
               const QString& descrLabel);

  // True when another row of the query bears the name (the query's "Name"
  // lookup gives an "ID" greater than 0).
  bool RecordAlreadyExists(const QString& name) const;

  static constexpr const char* kNamePrompt = "<add name here>";
  static constexpr const char* kDescrPrompt = "<add description here>";
  static constexpr const char* kDuplicateName =
      "You cannot save an item with a name that already exists. Please try again.";

 public slots:
  // Closing in any way but OK takes the Cancel path: a copy made for the
  // form is dropped (deleted when it was stored), an edit or a new row
  // dropped.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnOk();
  void CancelEdit();

  UserDialogs* dialogs_;
  ItemQuery* query_ = nullptr;
  int mode_ = kCurrentItem;
  QLabel* lblName_;
  QLabel* lblDescr_;
  QLineEdit* edtName_;
  QPlainTextEdit* mmDescr_;
  QPushButton* btnOK_;
  QPushButton* btnCancel_;
};

}  // namespace wb::ui
