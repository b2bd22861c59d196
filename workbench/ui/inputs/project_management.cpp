// Project management on the Home page.

#include "workbench/ui/inputs/project_management.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "workbench/base/user_dialogs.h"
#include "workbench/data/data_module.h"
#include "workbench/data/database.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/project_selection.h"
#include "workbench/ui/base/ui_services.h"
#include "workbench/ui/inputs/manage_item_frame.h"

namespace wb::ui {

ProjectManagement::ProjectManagement(Manager& manager, EditItemForm& editor, UserDialogs& dialogs,
                                     QWidget* parent)
    : QWidget(parent), manager_(&manager), dialogs_(&dialogs) {
  setObjectName("pnlProjectManagement");
  frameManagePRA_ = new ManageItemFrame(manager, editor, dialogs, this);
  frameManagePRA_->setObjectName("frameManagePRA");
  frameManagePRA_->setTitle("Manage Projects ");
  frameManagePRA_->ItemTopicType = TopicType::None;
  frameManagePRA_->NewCaption = "New Project";
  frameManagePRA_->EditCaption = "Edit Project";
  frameManagePRA_->NameLabel = "Project :";
  frameManagePRA_->DescriptionLabel = "Description :";
  btnSavePRA_ = new QPushButton("Save", this);
  btnSavePRA_->setObjectName("btnSavePRA");

  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(btnSavePRA_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frameManagePRA_);
  layout->addLayout(row);

  frameManagePRA_->onChange = [this] { frameManagePRASelectorChange(); };
  frameManagePRA_->onEnter = [this] { frameManagePRAdbLkpEnter(); };
  frameManagePRA_->onNew = [this] { frameManagePRAbtnNewClick(); };
  frameManagePRA_->onEdit = [this] { frameManagePRAbtnEditClick(); };
  frameManagePRA_->onDelete = [this] { frameManagePRAbtnDeleteClick(); };
  frameManagePRA_->onRefresh = [this] { frameManagePRAbtnRefreshClick(); };
  frameManagePRA_->onCreatedEmpty = [this](std::int64_t id) {
    Project* pra = manager_->PRA();
    if (keepSelectionInNew_ && pra)
      CopySelectionToProject(*pra, manager_->Dm(), static_cast<std::int32_t>(id));
    else
      SetDefaultSelection(manager_->Dm(), static_cast<std::int32_t>(id));
  };
  connect(btnSavePRA_, &QPushButton::clicked, this, [this] {
    try {
      btnSavePRAClick();
    } catch (const std::exception& e) {
      dialogs_->Show(DialogKind::Error, e.what());
    }
  });
}

void ProjectManagement::Configure() {
  ItemQuery& q = manager_->Dm().PraQuery();
  frameManagePRA_->SetItemQuery(q.Db() && q.Db()->IsOpen() ? &q : nullptr);
  UpdateSaveCaption();
}

void ProjectManagement::frameManagePRAdbLkpChange() {
  Project* pra = manager_->PRA();
  ItemQuery* q = frameManagePRA_->GetItemQuery();
  if (!pra || !q || !q->Active()) return;
  if (q->IsEmpty()) {
    // No project left to show: the current project is none of them; its
    // selections stay as the boxes show them (the default items when none
    // was chosen).
    pra->SetItemId(TopicType::None, 0);
    for (const auto& [t, id] : {std::pair{TopicType::PE, 1}, {TopicType::CR, 999}, {TopicType::AP, 1}})
      if (pra->ItemId(t) == 0) pra->SetItemId(t, id);
    FillItemNames(*pra, std::string());
    manager_->Modified = false;
    UpdateSaveCaption();
    frameManagePRA_->DbLkpChange();
  } else {
    const auto id =
        static_cast<std::int32_t>(q->IsNull("id") ? 1 : q->Field("id").AsInteger());
    const bool readOnly = frameManagePRA_->IsReadOnly();
    std::vector<MissingItem> missing;
    LoadProjectSelection(*pra, manager_->Dm(), id, QuerySet::First, &missing);
    // The project is loaded as stored: nothing of it waits for saving, also
    // when the reload below fails.
    manager_->Modified = false;
    UpdateSaveCaption();
    if (readOnly && ShowPRASelection) ShowPRASelection();
    frameManagePRA_->DbLkpChange();
    if (!missing.empty()) {
      std::string list;
      for (const auto& m : missing) list += "\r\n" + MissingItemText(m);
      dialogs_->Show(DialogKind::Warning,
                     "The project \"" + q->Field("name").AsString() +
                         "\" uses items that no longer exist:" + list +
                         "\r\nThe project keeps their ids; choose other items and save the project.");
    }
  }
  if (!pra->Loading && UpdateAssessmentInfo) UpdateAssessmentInfo();
  manager_->Modified = false;
  UpdateSaveCaption();
}

SaveResult ProjectManagement::btnSavePRAClick() {
  Project* pra = manager_->PRA();
  if (!pra) return SaveResult::NoRow;
  // What is saved is what the goals show the results of.
  if (LoadPendingItems) LoadPendingItems();
  SaveResult result = SaveResult::NotWritable;
  try {
    result = SaveProjectSelection(*pra, manager_->Dm());
  } catch (const DatabaseNotWritable&) {
    // The file turned write-protected while open: said as below.
  } catch (const DatabaseFull& e) {
    // The file, why in words, and what was not kept; the selection stays
    // marked for saving.
    dialogs_->Show(DialogKind::Warning, std::string(e.what()) + "\r\nThe selection was not saved.");
    return SaveResult::NotWritable;
  }
  switch (result) {
    case SaveResult::Saved:
      break;
    case SaveResult::NotWritable:
      dialogs_->Show(DialogKind::Warning,
                     manager_->Dm().PraQuery().Db()->NotWritableReason() +
                         "\r\nThe selection was not saved.");
      return result;
    case SaveResult::ReadOnly:
      dialogs_->Show(DialogKind::Warning,
                     "The project \"" + pra->ItemNames[0] +
                         "\" is read-only: the selection was not saved.\r\n"
                         "Make a new project (New) to keep it.");
      return result;
    case SaveResult::NoRow:
      dialogs_->Show(DialogKind::Error,
                     "The selection was not saved: no project is selected.\r\n"
                     "Choose a project or make a new one (New), then save.");
      return result;
  }
  frameManagePRA_->RepaintList();
  manager_->CompareDirty = true;
  manager_->Modified = false;
  UpdateSaveCaption();
  return SaveResult::Saved;
}

std::optional<DialogAnswer> ProjectManagement::AskSave(SaveResult* saved) {
  if (!manager_->Modified) return std::nullopt;
  const DialogAnswer answer =
      dialogs_->Show(DialogKind::Confirmation,
                     "Do you want to save the selection changes to the current project?",
                     DialogButtons::YesNo);
  if (answer == DialogAnswer::Yes) {
    const SaveResult result = btnSavePRAClick();
    if (saved) *saved = result;
  }
  return answer;
}

bool ProjectManagement::AskSaveSelection() { return AskSave() != DialogAnswer::Yes || !manager_->Modified; }

void ProjectManagement::frameManagePRASelectorChange() {
  Project* pra = manager_->PRA();
  ItemQuery* q = frameManagePRA_->GetItemQuery();
  if (!pra || !q || !q->Active()) return;
  const std::int64_t current = pra->ItemId(TopicType::None);
  if (!q->IsEmpty() && manager_->Modified && !pra->Loading) {
    const std::int64_t chosen = q->KeyValue();
    if (chosen == current) {
      // The same project again (chosen once more, or its row edited): the
      // unsaved selection stays as it is; only the name and the description
      // are shown anew.
      pra->ItemNames[0] = q->Field("name").AsString();
      frameManagePRA_->DbLkpChange();
      return;
    }
    // Another project: the current one's unsaved selection is saved or
    // dropped as the user says now, whatever was answered before (an answer
    // given as the focus came to the selector left the change pending).
    // Not asked again for the project New has just made after its own
    // question, nor when the current project's row is gone.
    if (!newProjectAnswered_ && frameManagePRA_->SelectItem(current)) {
      const std::optional<DialogAnswer> answer = AskSave();
      if (manager_->Modified && answer != DialogAnswer::No) {
        // Not saved (the save said why): the current project stays, with
        // its unsaved selection.
        frameManagePRA_->RepaintList();
        return;
      }
      frameManagePRA_->SelectItem(chosen);
    }
  }
  try {
    frameManagePRAdbLkpChange();
  } catch (...) {
    // The chosen project could not be read (another program holding the
    // database locked, say): the selector shows the project that is still
    // the current one, with whatever of it waits for saving.
    if (const std::int64_t shown = pra->ItemId(TopicType::None); shown != 0) {
      frameManagePRA_->SelectItem(shown);
      frameManagePRA_->RepaintList();
    }
    throw;
  }
}

void ProjectManagement::frameManagePRAdbLkpEnter() {
  // The answer is for now: No leaves the change pending, and the change of
  // project that may follow asks again.
  AskSave();
}

void ProjectManagement::frameManagePRAbtnNewClick() {
  // A database that cannot be written keeps no selection either: New says
  // so once, without offering to save first.
  bool keepSelection = false;
  if (frameManagePRA_->Writable()) {
    SaveResult saved = SaveResult::Saved;
    if (AskSave(&saved) == DialogAnswer::Yes && manager_->Modified) {
      // The save the user chose failed (a full disk, a write-protected file;
      // the save said why; another program's lock passes on from the save):
      // nothing is made, and the change stays pending until Save can store
      // it. A read-only project was refused with the advice to make a new
      // project to keep the selection: the project New makes takes it.
      if (saved != SaveResult::ReadOnly) return;
      keepSelection = true;
    }
  }
  // The answer just given is for the project New makes: it is loaded
  // without asking a second time. Nothing made (Cancel), the current project
  // stays with what of it waits for saving.
  const QScopedValueRollback<bool> answered(newProjectAnswered_, true);
  const QScopedValueRollback<bool> keep(keepSelectionInNew_, keepSelection);
  frameManagePRA_->BtnNewClick();
  UpdateSaveCaption();
}

void ProjectManagement::frameManagePRAbtnEditClick() { frameManagePRA_->BtnEditClick(); }
void ProjectManagement::frameManagePRAbtnDeleteClick() { frameManagePRA_->BtnDeleteClick(); }
void ProjectManagement::frameManagePRAbtnRefreshClick() { frameManagePRA_->BtnRefreshClick(); }

void ProjectManagement::ResetSelection() {
  if (!manager_->PRA()) return;
  // The project the selector shows is the project loaded: project 1, or the
  // row the list stands on when project 1 is gone (none when there is none).
  frameManagePRA_->SelectItem(1);
  frameManagePRAdbLkpChange();
}

void ProjectManagement::MarkModified() {
  manager_->Modified = true;
  UpdateSaveCaption();
}

void ProjectManagement::UpdateSaveCaption() {
  btnSavePRA_->setText(manager_->Modified ? "Save!" : "Save");
}

}  // namespace wb::ui
