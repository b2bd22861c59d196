// The edit-item form.

#include "workbench/ui/inputs/edit_item_form.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

#include <exception>

#include "workbench/base/user_dialogs.h"
#include "workbench/data/database.h"
#include "workbench/data/item_query.h"
#include "workbench/ui/base/ui_services.h"

namespace wb::ui {

EditItemForm::EditItemForm(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(&dialogs) {
  setObjectName("frmEditItem");
  setModal(true);
  QFont f("Segoe UI");
  f.setPixelSize(14);
  setFont(f);
  setFixedSize(389, 230);

  lblName_ = new QLabel(this);
  lblName_->setObjectName("lblName");
  lblName_->setGeometry(8, 16, 104, 24);
  lblDescr_ = new QLabel(this);
  lblDescr_->setObjectName("lblDescr");
  lblDescr_->setGeometry(8, 55, 104, 24);

  edtName_ = new QLineEdit(this);
  edtName_->setObjectName("edtName");
  edtName_->setGeometry(116, 16, 257, 26);
  edtName_->installEventFilter(this);

  mmDescr_ = new QPlainTextEdit(this);
  mmDescr_->setObjectName("mmDescr");
  mmDescr_->setGeometry(116, 65, 257, 109);
  mmDescr_->viewport()->installEventFilter(this);

  btnOK_ = new QPushButton("OK", this);
  btnOK_->setObjectName("btnOK");
  btnOK_->setGeometry(212, 188, 75, 28);
  btnOK_->setDefault(true);
  btnCancel_ = new QPushButton("Cancel", this);
  btnCancel_->setObjectName("btnCancel");
  btnCancel_->setGeometry(298, 188, 75, 28);

  connect(btnOK_, &QPushButton::clicked, this, &EditItemForm::OnOk);
  connect(btnCancel_, &QPushButton::clicked, this, &EditItemForm::reject);
}

bool EditItemForm::Prepare(int mode, ItemQuery& query, const QString& caption,
                           const QString& nameLabel, const QString& descrLabel) {
  if (mode != kNewItem && mode != kCopiedItem && mode != kCurrentItem) {
    dialogs_->Show(DialogKind::Error, "Undefined!");
    return false;
  }
  if (mode == kNewItem)
    query.Append();
  else
    query.Edit();
  query_ = &query;
  mode_ = mode;

  setWindowTitle(caption);
  lblName_->setText(nameLabel);
  lblDescr_->setText(descrLabel);
  const QString name = Q(query.Field("name").AsString());
  const QString descr = query.HasField("descr") ? Q(query.Field("descr").AsString()) : QString();
  edtName_->setText(name.isEmpty() ? QString(kNamePrompt) : name);
  mmDescr_->setPlainText(descr.isEmpty() ? QString(kDescrPrompt) : descr);
  return true;
}

int EditItemForm::EditRecord(int mode, ItemQuery& query, const QString& caption,
                             const QString& nameLabel, const QString& descrLabel) {
  setResult(QDialog::Rejected);
  if (!Prepare(mode, query, caption, nameLabel, descrLabel)) return QDialog::Rejected;
  return exec();
}

bool EditItemForm::RecordAlreadyExists(const QString& name) const {
  if (!query_) return false;
  // The row being edited does not count against itself.
  const std::int64_t own = query_->GetState() == ItemQuery::State::Edit ? query_->KeyValue() : 0;
  const std::int64_t id = query_->Lookup("Name", S(name), "ID").AsInteger();
  return id > 0 && id != own;
}

void EditItemForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The first box takes what the user types, replacing the name or prompt it
  // shows; Enter still means OK.
  edtName_->setFocus(Qt::ActiveWindowFocusReason);
  edtName_->selectAll();
}

bool EditItemForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == edtName_ && edtName_->text() == kNamePrompt) edtName_->clear();
    if (watched == mmDescr_->viewport() && mmDescr_->toPlainText() == kDescrPrompt)
      mmDescr_->clear();
  }
  return QDialog::eventFilter(watched, event);
}

void EditItemForm::OnOk() {
  if (!query_) return;
  const QString name = edtName_->text();
  if (name.trimmed().isEmpty()) {
    dialogs_->Show(DialogKind::Information, "Enter a name first or cancel.");
    return;
  }
  // Refused before the row is written: a database made before its table's
  // names were unique (pesticides) would take the name. An item of such a
  // database that shares its name already may keep it.
  const bool keepsItsName =
      mode_ == kCurrentItem && SameName(S(name), query_->Field("name").AsString());
  if (!keepsItsName && RecordAlreadyExists(name)) {
    dialogs_->Show(DialogKind::Error, kDuplicateName);
    return;
  }
  try {
    query_->SetField("name", S(name));
    if (query_->HasField("descr")) query_->SetField("descr", S(mmDescr_->toPlainText()));
    if (query_->HasField("readonly")) query_->SetField("readonly", false);
    query_->Post();
  } catch (const DatabaseNotWritable& e) {
    // The file was write-protected, moved or replaced while the form was
    // open (the post asks): nothing written, and the form stays to be
    // cancelled.
    dialogs_->Show(DialogKind::Error, std::string(e.what()) + "\r\nThe item was not saved.");
    return;
  } catch (const DatabaseError& e) {
    // The row stays in its edit state: the user changes the name or cancels.
    if (RecordAlreadyExists(name))
      dialogs_->Show(DialogKind::Error, kDuplicateName);
    else
      dialogs_->Show(DialogKind::Error, e.what());
    return;
  } catch (const std::exception& e) {
    dialogs_->Show(DialogKind::Error, e.what());
    return;
  }
  query_ = nullptr;
  accept();
}

void EditItemForm::CancelEdit() {
  ItemQuery* q = query_;
  query_ = nullptr;
  if (!q) return;
  try {
    if (mode_ == kCopiedItem)
      q->Delete();  // the copy made for the form: dropped, or deleted when it was stored
    else
      q->Cancel();  // drops the edit, or the appended row
  } catch (const std::exception& e) {
    dialogs_->Show(DialogKind::Error, e.what());
  }
}

void EditItemForm::reject() {
  CancelEdit();
  QDialog::reject();
}

}  // namespace wb::ui
