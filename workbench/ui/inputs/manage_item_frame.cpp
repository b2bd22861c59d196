// The manage-item frame.

#include "workbench/ui/inputs/manage_item_frame.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

#include <exception>

#include "workbench/base/user_dialogs.h"
#include "workbench/data/data_module.h"
#include "workbench/data/database.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/project.h"
#include "workbench/domain/topic.h"
#include "workbench/ui/base/ui_services.h"
#include "workbench/ui/inputs/edit_item_form.h"

namespace wb::ui {

namespace {
// kNoDelete serves both as the refusal before the question and as the message when the delete
// itself finds the file not writable.
constexpr const char* kCannotEdit = "Cannot edit this item.";
constexpr const char* kNoDelete = "Its items cannot be deleted.";
}  // namespace

// The list and buttons share the top row, the label and the memo span both columns below, and
// column 0 stretches so the list takes the spare width.
ManageItemFrame::ManageItemFrame(Manager& manager, EditItemForm& editor, UserDialogs& dialogs,
                                 QWidget* parent)
    : QGroupBox("Select and Manage", parent),
      manager_(&manager),
      editor_(&editor),
      dialogs_(&dialogs) {
  dbLkp_ = new QComboBox(this);
  dbLkp_->setObjectName("dbLkp");
  // Lets eventFilter run onEnter when the list gets the focus.
  dbLkp_->installEventFilter(this);
  btnNew_ = new QPushButton("New", this);
  btnNew_->setObjectName("btnNew");
  btnEdit_ = new QPushButton("Edit", this);
  btnEdit_->setObjectName("btnEdit");
  btnDelete_ = new QPushButton("Delete", this);
  btnDelete_->setObjectName("btnDelete");
  btnRefresh_ = new QPushButton("Refresh", this);
  btnRefresh_->setObjectName("btnRefresh");
  // Hidden, yet its work still runs: New, Edit and Delete call BtnRefreshClick.
  btnRefresh_->setVisible(false);
  lblDescription_ = new QLabel("Description:", this);
  lblDescription_->setObjectName("lblDescription");
  dbmmDescr_ = new QPlainTextEdit(this);
  dbmmDescr_->setObjectName("dbmmDescr");
  dbmmDescr_->setReadOnly(true);
  dbmmDescr_->setMaximumHeight(64);
  QPalette p = dbmmDescr_->palette();
  p.setColor(QPalette::Base, QColor(255, 255, 225));  // the information colour
  dbmmDescr_->setPalette(p);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btnNew_, btnEdit_, btnDelete_, btnRefresh_}) buttons->addWidget(b);
  buttons->addStretch();
  auto* grid = new QGridLayout(this);
  grid->addWidget(dbLkp_, 0, 0);
  grid->addLayout(buttons, 0, 1);
  grid->addWidget(lblDescription_, 1, 0, 1, 2);
  grid->addWidget(dbmmDescr_, 2, 0, 1, 2);
  grid->setColumnStretch(0, 1);

  // Each connection below reads the member at click time, so a handler the main window puts in
  // place after construction is the one that runs.
  onNew = [this] { BtnNewClick(); };
  onEdit = [this] { BtnEditClick(); };
  onDelete = [this] { BtnDeleteClick(); };
  onRefresh = [this] { BtnRefreshClick(); };
  onChange = [this] { DbLkpChange(); };
  onEnter = [] {};

  connect(btnNew_, &QPushButton::clicked, this, [this] { Guarded(onNew); });
  connect(btnEdit_, &QPushButton::clicked, this, [this] { Guarded(onEdit); });
  connect(btnDelete_, &QPushButton::clicked, this, [this] { Guarded(onDelete); });
  connect(btnRefresh_, &QPushButton::clicked, this, [this] { Guarded(onRefresh); });
  // activated fires only on the user's choice, not on setCurrentIndex from the code.
  connect(dbLkp_, &QComboBox::activated, this, &ManageItemFrame::OnUserSelect);
}

void ManageItemFrame::Guarded(const std::function<void()>& action) {
  try {
    // An empty handler is skipped; exceptions derived from std::exception become an error message,
    // others pass on.
    if (action) action();
  } catch (const std::exception& e) {
    dialogs_->Show(DialogKind::Error, e.what());
  }
}

bool ManageItemFrame::eventFilter(QObject* watched, QEvent* event) {
  // Entering the list from another control with the keyboard (or as the
  // program puts the focus there); not the window getting active again
  // (after a message, say), nor a popup closing, nor a click or the wheel:
  // these open or turn the list at once, and what they choose is the
  // occasion then.
  if (watched == dbLkp_ && event->type() == QEvent::FocusIn) {
    // FocusIn events are QFocusEvent objects, which carry the reason.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        reason != Qt::MouseFocusReason)
      Guarded(onEnter);
  }
  // The event is never consumed, so the list still takes the focus.
  return QGroupBox::eventFilter(watched, event);
}

void ManageItemFrame::showEvent(QShowEvent* event) {
  QGroupBox::showEvent(event);
  // The query is shared, so the list is filled again on every show.
  RepaintList();
}

void ManageItemFrame::SetItemQuery(ItemQuery* query) {
  query_ = query;
  RepaintList();
}

void ManageItemFrame::RepaintList() {
  // Makes OnUserSelect ignore any selection made while the list is refilled.
  filling_ = true;
  dbLkp_->clear();
  if (query_ && query_->Active() && !query_->IsEmpty()) {
    // Every row is visited to read its name and key, then the query goes back to the row it stood
    // on; list index equals row number, which OnUserSelect and SelectItem rely on. With the query
    // on row 2 of 5, the list gets five entries and index 2.
    const int keep = query_->RecNo();
    for (int r = 0; r < query_->RecordCount(); ++r) {
      query_->MoveTo(r);
      dbLkp_->addItem(Q(query_->Field("name").AsString()),
                      QVariant::fromValue<qlonglong>(query_->KeyValue()));
    }
    query_->MoveTo(keep);
    dbLkp_->setCurrentIndex(keep);
  }
  filling_ = false;
  ShowDescription();  // the memo shows the current row, as the list does
}

void ManageItemFrame::OnUserSelect(int index) {
  // The list index is used as the row number directly.
  if (filling_ || !query_ || index < 0) return;
  Guarded([&] {
    query_->MoveTo(index);
    if (onChange) onChange();
  });
}

void ManageItemFrame::ShowDescription() {
  QString text;
  // An empty memo when there is no row or the table has no description field.
  if (query_ && query_->Active() && !query_->IsEmpty() && query_->HasField("descr"))
    text = Q(query_->Field("descr").AsString());
  dbmmDescr_->setPlainText(text);
}

void ManageItemFrame::DbLkpChange() {
  ShowDescription();
  // The description is always updated; the project is loaded only when a topic is set and a row
  // exists.
  if (ItemTopicType == TopicType::None || !query_ || !query_->Active() || query_->IsEmpty())
    return;
  Project* second = manager_->SecondPRA();
  if (!second) return;
  if (Topic* topic = second->GetTopic(ItemTopicType)) topic->LoadFromDataset(*query_);
}

bool ManageItemFrame::IsReadOnly() const {
  if (!query_ || !query_->Active() || query_->IsEmpty() || !query_->HasField("readonly"))
    return false;
  const FieldValue& v = query_->Field("readonly");
  // A null flag counts as not read-only.
  return !v.IsNull() && v.AsBool();
}

bool ManageItemFrame::Writable() const {
  // No query or no database counts as writable; only a database can refuse.
  return !query_ || !query_->Db() || manager_->Dm().OpenForWriting(*query_->Db());
}

bool ManageItemFrame::RefuseWhenNotWritable(const std::string& consequence) {
  if (Writable()) return false;
  // Reached only when Writable is false, which needs both query_ and its database non-null.
  dialogs_->Show(DialogKind::Warning, query_->Db()->NotWritableReason() + "\r\n" + consequence);
  return true;
}

void ManageItemFrame::SelectFirst() {
  if (!query_ || !query_->Active()) return;
  // RepaintList keeps the current row, so the first row ends up selected.
  query_->First();
  RepaintList();
}

bool ManageItemFrame::SelectItem(std::int64_t id) {
  if (!query_ || !query_->Active()) return false;
  // The list follows the query's row number whether the id was found or not.
  const bool found = query_->Locate("id", FieldValue(id));
  dbLkp_->setCurrentIndex(query_->RecNo());
  ShowDescription();
  return found;
}

void ManageItemFrame::SelectItemAndNotify(std::int64_t id) {
  SelectItem(id);
  RepaintList();
  // The list's click handler does nothing.
}

void ManageItemFrame::BtnNewClick() {
  if (!query_ || RefuseWhenNotWritable("No new item can be made in it.")) return;
  DialogAnswer answer = DialogAnswer::No;
  // A read-only current item is never offered for copying: the answer stays No and a blank item is
  // made without a question.
  if (!IsReadOnly())
    answer = dialogs_->Show(DialogKind::Confirmation, "Use the current settings for the new item?",
                            DialogButtons::YesNoCancel);
  if (answer == DialogAnswer::Cancel) return;
  // The key of the row selected before, or 0 for an empty table, to come back to when nothing is
  // made.
  const std::int64_t before = query_->IsEmpty() ? 0 : query_->KeyValue();
  int result = QDialog::Rejected;
  if (answer == DialogAnswer::Yes) {
    // The copy takes the first free name ("Copy of <name>", then "Copy of
    // <name> (2)", ...); the editor lets the user rename it. It is written
    // at the editor's OK, which asks whether the file may be written then;
    // Cancel leaves the file as it was. A copy that cannot be made (the
    // table unreadable: another program holding the file locked) is said
    // with the item and the reason, and no editor opens.
    const std::string name = query_->HasField("name") ? query_->Field("name").AsString() : std::string();
    try {
      // The copy is appended before the editor opens, which is why the editor gets kCopiedItem:
      // its Cancel deletes the copy.
      wb::AppendCopyOfCurrentRecord(*query_, "|id|", "Copy of");
    } catch (const std::exception& e) {
      // The name was read before the copy was attempted, so the message names the item that was
      // current.
      dialogs_->Show(DialogKind::Error, "The copy of \"" + name + "\" could not be made:\r\n" + e.what() +
                                            "\r\nNo new item was added.");
      return;
    }
    result = editor_->EditRecord(EditItemForm::kCopiedItem, *query_, NewCaption, NameLabel,
                                 DescriptionLabel);
  } else {
    result = editor_->EditRecord(EditItemForm::kNewItem, *query_, NewCaption, NameLabel,
                                 DescriptionLabel);
  }
  if (result != QDialog::Accepted) {
    // Nothing made: the item selected before stays selected, and nothing
    // that shows it is loaded again.
    query_->Requery();
    // Requery first, so the rows no longer include what Cancel dropped.
    SelectItem(before);
    RepaintList();
    return;
  }
  const std::int64_t id = query_->IsEmpty() ? 0 : query_->KeyValue();
  // Only a blank new item with a positive key reaches onCreatedEmpty; copies never do.
  if (answer != DialogAnswer::Yes && id > 0 && onCreatedEmpty) onCreatedEmpty(id);
  BtnRefreshClick();
  // Selected again after the refresh, so the list stands on the new item.
  if (id > 0) SelectItem(id);
  // The comparison's lists change; the current project's selection does
  // not: a new item is only selected here, and a new project is loaded as
  // it is stored.
  manager_->CompareDirty = true;
}

void ManageItemFrame::BtnEditClick() {
  if (!query_ || RefuseWhenNotWritable("Its items cannot be changed.")) return;
  if (IsReadOnly()) {
    dialogs_->Show(DialogKind::Information, kCannotEdit);
    return;
  }
  // An empty table gives Edit nothing to do, silently, after the read-only check.
  if (query_->IsEmpty()) return;
  if (editor_->EditRecord(EditItemForm::kCurrentItem, *query_, EditCaption, NameLabel,
                          DescriptionLabel) == QDialog::Accepted)
    BtnRefreshClick();
}

void ManageItemFrame::BtnDeleteClick() {
  if (!query_ || RefuseWhenNotWritable(kNoDelete)) return;
  if (IsReadOnly()) {
    dialogs_->Show(DialogKind::Information, kCannotEdit);
    return;
  }
  if (query_->IsEmpty()) return;
  const std::string text =
      "Are you sure you want to delete \"" + query_->Field("name").AsString() + "\"?";
  // Any answer but OK skips the delete, yet the list is still refreshed and CompareDirty set
  // below.
  if (dialogs_->Show(DialogKind::Confirmation, text, DialogButtons::OkCancel) == DialogAnswer::Ok) {
    try {
      // Other errors of the delete pass to Guarded, which shows them; the refresh and CompareDirty
      // are then skipped.
      query_->Delete();
    } catch (const DatabaseNotWritable& e) {
      // Write-protected, moved or replaced while the question was open:
      // nothing deleted, said as before the question.
      dialogs_->Show(DialogKind::Warning, std::string(e.what()) + "\r\n" + kNoDelete);
      return;
    }
  }
  BtnRefreshClick();
  manager_->CompareDirty = true;
}

void ManageItemFrame::BtnRefreshClick() {
  if (!query_) return;
  query_->Requery();  // stays on the same row, or the same row number when it is gone
  // The row the query stands on after the requery is the one selected and shown.
  SelectItemAndNotify(query_->KeyValue());
  // The change handler runs so whatever follows the selection is loaded again.
  if (onChange) onChange();
}

const std::vector<ItemFrameSpec>& ItemFrameSpecs() {
  // Built once on the first call; the vector and its string literals last for the whole program,
  // so callers may keep the reference and pointers.
  static const char* kScenarioNew = "New Scenario";
  static const char* kScenarioEdit = "Edit Scenario";
  static const char* kScenario = "Scenario :";
  static const char* kPlain = "Select and Manage";
  // Thirteen frames, one per item topic from pesticides to WIO; the page field is not read by
  // CreateItemFrame.
  static const std::vector<ItemFrameSpec> specs = {
      {TopicType::PE, "frameManageItemAI", "tsPesticide", "Select and Manage Active Ingredients",
       "New Pesticide", "Edit Pesticide", "Pesticide :"},
      {TopicType::AP, "frameManageItemApplication", "tsApplication",
       "Select and Manage Application Schemes", "New Application", "Edit Application",
       "Application :"},
      {TopicType::AQ, "frameManageItemAquatic", "tsAquatic", kPlain, kScenarioNew, kScenarioEdit,
       kScenario},
      {TopicType::TE, "frameManageItemTerrestrial", "tsTerrestrial", kPlain, kScenarioNew,
       kScenarioEdit, kScenario},
      {TopicType::BE, "frameManageItemBees", "tsBees", kPlain, kScenarioNew, kScenarioEdit,
       kScenario},
      {TopicType::NT, "frameManageItemNTA", "tsNTA", kPlain, kScenarioNew, kScenarioEdit, kScenario},
      {TopicType::GW, "frameManageItemGroundwater", "tsGroundwater",
       "Select and Manage Groundwater Scenarios", kScenarioNew, kScenarioEdit, kScenario},
      {TopicType::SW, "frameManageItemSurfacewater", "tsSurfaceWater", kPlain, kScenarioNew,
       kScenarioEdit, kScenario},
      {TopicType::DI, "frameManageItemDietary", "tsDietary", kPlain, kScenarioNew, kScenarioEdit,
       kScenario},
      {TopicType::BIRD, "frameManageItemBirds", "tsBirds", "Select and Manage Bird Scenarios",
       kScenarioNew, kScenarioEdit, kScenario},
      {TopicType::NTTP, "frameManageItemNTTP", "tsNTTP", "Select and Manage NTTP Scenarios",
       kScenarioNew, kScenarioEdit, kScenario},
      {TopicType::OI, "frameManageItemOperatorIndoor", "tsOperatorIndoor", kPlain, kScenarioNew,
       kScenarioEdit, kScenario},
      {TopicType::WIO, "frameManageItemWorkerIO", "tsWorkerIO", "Select and Manage Scenarios",
       kScenarioNew, kScenarioEdit, kScenario},
  };
  return specs;
}

ManageItemFrame* CreateItemFrame(const ItemFrameSpec& spec, Manager& manager, EditItemForm& editor,
                                 UserDialogs& dialogs, QWidget* parent) {
  // Owned by `parent` through Qt's object tree.
  auto* frame = new ManageItemFrame(manager, editor, dialogs, parent);
  frame->setObjectName(spec.name);
  frame->setTitle(spec.title);
  frame->ItemTopicType = spec.type;
  frame->NewCaption = spec.newCaption;
  frame->EditCaption = spec.editCaption;
  frame->NameLabel = spec.nameLabel;
  // The description label is the same for every frame and is not taken from the spec.
  frame->DescriptionLabel = "Description :";
  return frame;
}

}  // namespace wb::ui
