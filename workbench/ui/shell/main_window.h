// The workbench's main window: menus, actions, tool bar, side bar, the page
// control of the main pages, the status bar; the start-up sequence that will
// not let the program run without its two databases; the window's bounds,
// minimising and the close sequence.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

#include "workbench/base/constants.h"
#include "workbench/ui/base/ui_services.h"
#include "workbench/ui/base/window_shell.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QToolBar;
class QToolBox;
class QWidget;

namespace wb {
class Manager;
}

namespace wb::ui {

class ResultPage;
class ComparisonPage;
class EditItemForm;
class ManageItemFrame;
class ProjectManagement;
class WindowCalculations;
class WindowPages;
class Settings;

class MainWindow : public QMainWindow, public WindowShell {
  Q_OBJECT

 public:
  // How start-up ended. Every end but Running is a start that never ran:
  // the program ends with kAbortedStartStatus (program.h), nothing saved.
  enum class StartResult {
    Running,     // the window is shown
    Halted,      // the user answered No to trying again
    Aborted,     // the user chose Abort in the database window
    Terminated,  // the databases connected but the manager is not ready
  };

  // The settings must be loaded; the manager's databases may be closed.
  // Both outlive the window.
  MainWindow(Manager& manager, Settings& settings, UiServices services, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The start-up sequence: window position, settings folder, tool-bar
  // layout, the previous databases, the database window until both
  // databases connect (or the user gives up), the batch source, the pages;
  // shows the window when it ends Running. `step` advances the splash.
  StartResult Start(const std::function<void()>& step = {});

  QMainWindow& Window() override { return *this; }
  Manager& GetManager() override { return *manager_; }
  Settings& GetSettings() { return *settings_; }
  UiServices Services() const override { return services_; }

  // The action of that objectName (actPageHome, actExit, ...); null when none.
  QAction* Action(const QString& name) const override;
  // The page of pcMain of that objectName (tsHome, tsPesticide, ...).
  QWidget* Page(const QString& name) const override;
  // Makes the page the visible one.
  void ShowPage(const QString& name) override;
  QString CurrentPage() const override;
  void ShowTopicPage(TopicType t) override;
  // The status bar's progress bar.
  QProgressBar* Progress() const override { return pb_; }
  QLabel* StatusPanel(int i) const override { return panels_[i]; }

  // Runs a slot body; an exception is shown to the user, never dropped.
  void Guarded(const std::function<void()>& body) override;

  // Set when start-up gave up or the window is being closed for good.
  bool IsClosing() const { return closing_; }

  // The program was asked to stop (SIGTERM, SIGINT or SIGHUP). While it
  // starts, it ends as a start given up does. Running, the window goes from
  // the screen at once; a calculation in flight ends first (its programs end
  // as their own stop does, lib/stop_signal.h); then the window closes as a
  // close does, asking nothing (the settings and the tool-bar layout
  // written, a failure to write them said on the standard error), and the
  // message loop, any dialog's included, ends with ExitStatusOfSignal.
  void StopBySignal(int signo);
  // The signal that stopped the window; 0 when none did.
  int StopSignal() const { return stopSignal_; }
  // The program's exit status after a stop by the signal: 128 + its number.
  static int ExitStatusOfSignal(int signo) { return 128 + signo; }

  // The actions of the tool bar in order ("-" a separator) and its visibility.
  QStringList ToolbarItems() const { return toolbarItems_; }
  void SetToolbarItems(const QStringList& items);
  static QStringList DefaultToolbarItems();
  bool LoadToolbarLayout();
  // Writes the layout whole (a new file renamed over the old one) or not at
  // all; throws std::runtime_error naming the file and the system's reason
  // when it cannot.
  void SaveToolbarLayout() const;

  // Both databases connected: the variable frames are built and bound and
  // the database paths shown; otherwise the labels and a warning say so.
  void CheckConnections() override;
  // The database window, modal; then CheckConnections when both connect.
  // In the running program an unsaved selection is offered for saving
  // first; a Yes whose save fails keeps the window from opening, the change
  // still pending.
  void DatabaseManagement();
  // Window position and left panel width into the settings.
  void SaveLayout();
  // The same, a failure passed over (the close sequence reports it).
  void TrySaveLayout();
  // Shows or hides what the advanced mode decides; after the options dialog.
  void ApplyMode();

  // The item editor, the project management of the Home page and the
  // manage-item frame of an item type on its page (null for the crop).
  EditItemForm* ItemEditor() const { return frmEditItem_; }
  ProjectManagement* Projects() const { return projects_; }
  ManageItemFrame* ItemFrame(TopicType t) const override;

  // Hooks of the pages.
  void SetScenarioLabels();
  void InitAssessmentFrames();
  void SetPanelColours();
  void UpdateAssessmentInfo();
  void ResetSelection();
  // The save question of the Home page; false when Yes was answered and
  // the save failed (said in its own message, whatever the failure).
  bool AskSaveSelection() override;
  void CreateVariableFrames();
  void BindPRA();
  // The pages and selections; the calculations whose chain the Calculate
  // buttons run on a worker thread (none: no chain runs from the window).
  WindowPages& Pages() { return *pages_; }
  void SetCalculations(WindowCalculations* calculations);

  // The result page of a goal of the current project (the Results button of
  // its summary): tables, values and log, then the page shown.
  void ShowResultDetails(TopicType goal) override;
  ResultPage* Results() const override { return resultPage_; }
  // The action "Result Details": the items of the selection read first (as
  // for a Results button), then the page of the goal it last showed, filled
  // for the current selection or saying that it has no results.
  void ShowResultPage();
  // The comparison page (hidden; its action shows it).
  ComparisonPage* Comparison() const { return comparePage_; }
  void CompareExecute();

 signals:
  // The window has been closed for good (settings written).
  void closedForGood();
  // Both databases are connected and the frames bound to the new projects.
  void databasesChecked();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QAction* AddAction(const QString& name, const QString& caption, const QKeySequence& key = {});
  void BuildActions();
  void BuildMenus();
  void BuildSideBar();
  void BuildPages();
  void BuildStatusBar();
  void BuildToolBar();
  void BuildItemManagement();
  void BindItemFrames();
  QWidget* AddPage(const QString& name, const QString& caption);
  bool DatabaseLoop(int kind, const char* message);
  // The close of a window closed during a run, once the run has ended.
  void CloseAfterRun();
  void PrepareClose();
  // The settings, the window position and the tool-bar layout written; with
  // `tell`, what could not be written is said in a message (else on the
  // standard error).
  void FormClose(bool tell = true);
  // The end after a stop signal, once no calculation runs.
  void EndBySignal();
  void Halt();
  void CustomizeToolbar();
  void ShowAbout();
  void ShowProperties();
  void ShowLegend();
  void OpenDatabaseFolder();
  // The window's size in the status bar's second panel.
  void ShowWindowSize();

  Manager* manager_;
  Settings* settings_;
  UiServices services_;
  bool closing_ = false;
  bool running_ = false;
  bool firstActivationDone_ = false;
  bool halted_ = false;
  // Start-up was given up with Abort in the database window.
  bool aborted_ = false;
  // The user closed the window while a calculation ran: it closes when the run ends.
  bool closeAfterRun_ = false;
  // The message that a calculation runs is up (inside that close event).
  bool closeMessageUp_ = false;
  // The stop signal taken (0: none), and whether the window has ended by it.
  int stopSignal_ = 0;
  bool stopEnded_ = false;

  QHash<QString, QAction*> actions_;
  QActionGroup* actionGroup_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QStringList toolbarItems_;
  QWidget* pnlLeft_ = nullptr;
  QToolBox* lookOut_ = nullptr;
  QStackedWidget* pcMain_ = nullptr;
  QProgressBar* pb_ = nullptr;
  QLabel* panels_[3] = {nullptr, nullptr, nullptr};
  QLabel* lblDatabaseMORVEL_ = nullptr;
  QLabel* lblDatabaseAI_ = nullptr;
  QMenu* mniTools_ = nullptr;
  ResultPage* resultPage_ = nullptr;
  ComparisonPage* comparePage_ = nullptr;
  EditItemForm* frmEditItem_ = nullptr;
  ProjectManagement* projects_ = nullptr;
  std::array<ManageItemFrame*, kTopicTypeCount> itemFrames_{};
  std::unique_ptr<WindowPages> pages_;
};

}  // namespace wb::ui
