// The manage-item frame: selects, creates, edits and deletes the rows of one
// item table (projects, pesticides, application schemes or the scenarios of
// one protection goal). The selection is the item query's current row;
// selecting an item loads it into the project whose values the input pages
// show. The main window places one per item table and configures it.
#pragma once

#include <QGroupBox>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "workbench/base/constants.h"

namespace wb {
class ItemQuery;
class Manager;
class Topic;
class UserDialogs;
}  // namespace wb

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace wb::ui {

class EditItemForm;

class ManageItemFrame : public QGroupBox {
  Q_OBJECT

 public:
  ManageItemFrame(Manager& manager, EditItemForm& editor, UserDialogs& dialogs,
                  QWidget* parent = nullptr);

  // Binds the frame to its item query (null: nothing to manage) and fills
  // the list; the selection stays on the query's current row.
  void SetItemQuery(ItemQuery* query);
  ItemQuery* GetItemQuery() const { return query_; }

  // Set by the main window.
  TopicType ItemTopicType = TopicType::None;  // the topic loaded on a change; None: none
  Topic* ItemTopic = nullptr;                 // kept for the main window, not used here
  QString NewCaption;
  QString EditCaption;
  QString NameLabel;
  QString DescriptionLabel = "Description :";

  // What the buttons, the list's change and the list getting the focus (by
  // the keyboard, not by a click or the wheel) do;
  // by default the frame's own operations. The main window puts handlers of
  // its own in their place where it needs to.
  std::function<void()> onNew, onEdit, onDelete, onRefresh, onChange, onEnter;
  // Runs on the id of an empty item New has just saved, before the list
  // shows it (the projects give it their default selection); none by default.
  std::function<void(std::int64_t)> onCreatedEmpty;

  // The frame's own operations.
  void DbLkpChange();
  bool IsReadOnly() const;
  // Whether the item table can be written now: false while its database's
  // file cannot be written, or was moved or replaced (the database follows
  // its file's protection: DataModule::OpenForWriting). RefuseWhenNotWritable
  // says why (with the file) and gives true when it cannot.
  bool Writable() const;
  bool RefuseWhenNotWritable(const std::string& consequence);
  void SelectFirst();
  void BtnNewClick();
  void BtnEditClick();
  void BtnDeleteClick();
  void BtnRefreshClick();
  // Selects the item with the id in the list (the query stands on it);
  // false when there is none. SelectItemAndNotify also runs the list's click
  // handler, which does nothing.
  bool SelectItem(std::int64_t id);
  void SelectItemAndNotify(std::int64_t id);
  // The list's rows again from the query, keeping its position.
  void RepaintList();

  QComboBox* Lookup() const { return dbLkp_; }
  QPushButton* NewButton() const { return btnNew_; }
  QPushButton* EditButton() const { return btnEdit_; }
  QPushButton* DeleteButton() const { return btnDelete_; }
  QPushButton* RefreshButton() const { return btnRefresh_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The query is shared with the Home page's selection: shown again, the
  // list shows the row the query stands on now.
  void showEvent(QShowEvent* event) override;

 private:
  void OnUserSelect(int index);
  void Guarded(const std::function<void()>& action);
  void ShowDescription();

  Manager* manager_;
  EditItemForm* editor_;
  UserDialogs* dialogs_;
  ItemQuery* query_ = nullptr;
  bool filling_ = false;
  QComboBox* dbLkp_;
  QPushButton* btnNew_;
  QPushButton* btnEdit_;
  QPushButton* btnDelete_;
  QPushButton* btnRefresh_;
  QLabel* lblDescription_;
  QPlainTextEdit* dbmmDescr_;
};

// One manage-item frame of the input pages: the item type it manages, its
// name, the page it stands on, its title and the editor's texts.
struct ItemFrameSpec {
  TopicType type;
  const char* name;
  const char* page;
  const char* title;
  const char* newCaption;
  const char* editCaption;
  const char* nameLabel;
};

// The frames of the pesticide, application and goal pages, in the order the
// main window configures them.
const std::vector<ItemFrameSpec>& ItemFrameSpecs();

// Builds the frame that one entry of that table describes (named, titled, with
// the editor's texts).
ManageItemFrame* CreateItemFrame(const ItemFrameSpec& spec, Manager& manager, EditItemForm& editor,
                                 UserDialogs& dialogs, QWidget* parent);

}  // namespace wb::ui
