// What the pages of the window ask of the window that holds them: its
// pages, actions, status panels and progress bar, the item frames of the
// input pages, and the guard every handler runs in. The main window gives
// it; a page is handed it and never includes the main window.
#pragma once

#include <QString>

#include <functional>

#include "workbench/base/constants.h"
#include "workbench/ui/base/ui_services.h"

class QAction;
class QLabel;
class QMainWindow;
class QProgressBar;
class QWidget;

namespace wb {
class Manager;
}

namespace wb::ui {

class ManageItemFrame;
class ResultPage;

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // The main window, the widget the pages live in.
  virtual QMainWindow& Window() = 0;
  virtual Manager& GetManager() = 0;
  virtual UiServices Services() const = 0;

  // The action of that objectName (actPageHome, actExit, ...); null when none.
  virtual QAction* Action(const QString& name) const = 0;
  // The main page of that objectName (tsHome, tsPesticide, ...), made the
  // visible one by ShowPage; the name of the visible one.
  virtual QWidget* Page(const QString& name) const = 0;
  virtual void ShowPage(const QString& name) = 0;
  virtual QString CurrentPage() const = 0;
  // The input page of a topic, shown as its action shows it.
  virtual void ShowTopicPage(TopicType t) = 0;
  // The status bar's progress bar and its text panels.
  virtual QProgressBar* Progress() const = 0;
  virtual QLabel* StatusPanel(int i) const = 0;

  // Runs a slot body; an exception is shown to the user, never dropped.
  virtual void Guarded(const std::function<void()>& body) = 0;

  // Both databases connected: frames built and bound, paths shown.
  virtual void CheckConnections() = 0;
  // The manage-item frame of an item type on its page (null for the crop).
  virtual ManageItemFrame* ItemFrame(TopicType t) const = 0;
  // Asks whether a changed selection of the current project is to be saved;
  // Yes saves. False when Yes was answered and the selection could not be
  // stored (the save said why): what would drop the change must not go on.
  virtual bool AskSaveSelection() = 0;
  // The result page of a goal of the current project, shown; the result
  // page itself (it keeps the log of the last model run).
  virtual void ShowResultDetails(TopicType goal) = 0;
  virtual ResultPage* Results() const = 0;
};

}  // namespace wb::ui
