// Project management on the Home page: the project selector (a manage-item
// frame over the project table) and the Save button. Selecting a project
// loads its ids into the current project; Save writes the selection back to
// the project row; unsaved selection changes are offered for saving before
// they could be lost. The selection combos and the recalculation belong to
// the main window, reached through the hooks below.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "workbench/base/constants.h"
#include "workbench/base/user_dialogs.h"

class QPushButton;

namespace wb {
class Manager;
class UserDialogs;
enum class SaveResult;
}  // namespace wb

namespace wb::ui {

class EditItemForm;
class ManageItemFrame;

class ProjectManagement : public QWidget {
  Q_OBJECT

 public:
  ProjectManagement(Manager& manager, EditItemForm& editor, UserDialogs& dialogs,
                    QWidget* parent = nullptr);

  // Binds the project selector to the project table; call again whenever
  // the manager has built its projects anew.
  void Configure();

  ManageItemFrame* Frame() const { return frameManagePRA_; }
  QPushButton* SaveButton() const { return btnSavePRA_; }

  // Set by the main window: the combos set from the current project's ids,
  // and the reload of every item with the recalculation.
  std::function<void()> ShowPRASelection;
  std::function<void()> UpdateAssessmentInfo;
  // The items of the selection loaded when a reload left them pending; the
  // reload's error when they cannot be.
  std::function<void()> LoadPendingItems;

  // Loads the selected project into the current project.
  void frameManagePRAdbLkpChange();
  // Writes the selection to the current project's row; a save that cannot
  // write (a read-only project, no project, a full disk, a write-protected
  // file) says so. What became of it (a full disk counts as not writable);
  // another program's lock passes on as DatabaseLocked. Items of the
  // selection still pending are loaded first: nothing is saved when they
  // cannot be (their error passes on).
  SaveResult btnSavePRAClick();
  // Asks whether to save unsaved selection changes; Yes saves. False when
  // Yes was answered and the selection is still unsaved (the save said why).
  bool AskSaveSelection();
  // The user chose a project in the selector (with the mouse, the keyboard
  // or the wheel), or the selector shows its list anew: an unsaved selection
  // of the current project is offered for saving before another project is
  // loaded, and stays when the same project is shown again.
  void frameManagePRASelectorChange();
  // The selector gets the focus by the keyboard: the save question. Its
  // answer decides nothing later: after No the change stays pending and is
  // asked about again when another project is chosen.
  void frameManagePRAdbLkpEnter();
  // New: the save question first. A Yes whose save fails (the save said
  // why) calls New off, the change still pending; a read-only project's
  // selection, which only a new project can keep, goes into the project New
  // makes.
  void frameManagePRAbtnNewClick();
  void frameManagePRAbtnEditClick();
  void frameManagePRAbtnDeleteClick();
  void frameManagePRAbtnRefreshClick();
  // The start-up selection: project 1 (or, when it is gone, the project the
  // selector then shows) loaded as when the user picks it.
  void ResetSelection();

  // A selection changed: the flag is set and Save reads "Save!".
  void MarkModified();
  // The caption of Save from the manager's Modified flag.
  void UpdateSaveCaption();

 private:
  // The save question when a selection change is unsaved; Yes saves (what
  // became of the save in `saved`, when given). The answer; none when
  // nothing was asked.
  std::optional<DialogAnswer> AskSave(SaveResult* saved = nullptr);

  Manager* manager_;
  UserDialogs* dialogs_;
  ManageItemFrame* frameManagePRA_;
  QPushButton* btnSavePRA_;
  // Set while New makes and loads a project after its own save question:
  // that project is loaded without asking again. No earlier answer lets a
  // later change of project drop the unsaved selection unasked.
  bool newProjectAnswered_ = false;
  // Set while New makes a project to keep the unsaved selection of a
  // read-only project: the new row takes the selection in place of the
  // default items.
  bool keepSelectionInNew_ = false;
};

}  // namespace wb::ui
