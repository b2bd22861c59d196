// The main window's shell, its start-up and its close sequence.

#include "workbench/ui/shell/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "workbench/chain/chain_text.h"
#include "workbench/data/data_module.h"
#include "workbench/domain/manager.h"
#include "workbench/ui/base/language_support.h"
#include "workbench/ui/base/settings.h"
#include "workbench/ui/base/utilities.h"
#include "workbench/ui/batch/batch_page.h"
#include "workbench/ui/comparison/comparison_page.h"
#include "workbench/ui/inputs/edit_item_form.h"
#include "workbench/ui/inputs/input_frames.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/project_management.h"
#include "workbench/ui/inputs/selection_page.h"
#include "workbench/ui/results/result_page.h"
#include "workbench/ui/shell/about_dialog.h"
#include "workbench/ui/shell/closing_window.h"
#include "workbench/ui/shell/database_window.h"
#include "workbench/ui/shell/legend_window.h"
#include "workbench/ui/shell/options_dialog.h"
#include "workbench/ui/shell/window_pages.h"

namespace wb::ui {

namespace {

constexpr const char* kWebsite = "https://www.morvel-workbench.org/";
constexpr const char* kDocumentation = "https://www.morvel-workbench.org/documentation/";
// Said when the window is closed while a calculation runs.
constexpr const char* kCalculationRunning = "A calculation is running. The window closes when it ends.";

// A side-bar button that runs its action and follows its state; its caption
// is its own.
QToolButton* SideButton(QWidget* parent, const QString& name, const QString& caption, QAction* action) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  b->setAutoRaise(true);
  if (action) {
    QObject::connect(b, &QToolButton::clicked, action, &QAction::trigger);
    auto sync = [b, action] {
      b->setEnabled(action->isEnabled());
      b->setVisible(action->isVisible());
      b->setToolTip(action->toolTip());
    };
    QObject::connect(action, &QAction::changed, b, sync);
    sync();
  } else {
    b->setEnabled(false);
  }
  return b;
}

// The side bar's least width: every tab's caption and every button's text
// whole. A tab's caption leaves room for its slanted edge and its margins;
// a button sits in its page's margins.
int SideBarLeastWidth(const QToolBox* box) {
  constexpr int kTabCaptionRoom = 42;
  constexpr int kPageMargins = 4;
  int least = 0;
  for (int i = 0; i < box->count(); ++i) {
    least = std::max(least, box->fontMetrics().horizontalAdvance(box->itemText(i)) + kTabCaptionRoom);
    for (const QToolButton* b : box->widget(i)->findChildren<QToolButton*>())
      least = std::max(least, b->sizeHint().width() + kPageMargins);
  }
  return least;
}

}  // namespace

MainWindow::MainWindow(Manager& manager, Settings& settings, UiServices services, QWidget* parent)
    : QMainWindow(parent), manager_(&manager), settings_(&settings), services_(services) {
  setObjectName("frmMain");
  setWindowTitle("MORVEL_Registration_Saravia_" + GetProgramVersion());
  setMinimumSize(1280, 740);
  resize(1280, 820);
  // Every action of the window, so that they can be disabled together.
  actionGroup_ = new QActionGroup(this);
  actionGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
  QFont f = font();
  f.setFamily("Segoe UI");
  setFont(f);
  BuildActions();
  BuildMenus();
  BuildToolBar();
  BuildPages();
  BuildSideBar();
  BuildStatusBar();
  resultPage_ = new ResultPage(*manager_, *settings_, services_, Page("tsResults"));
  resultPage_->SetProgressBar(pb_);
  Page("tsResults")->layout()->addWidget(resultPage_);
  comparePage_ = new ComparisonPage(*this, Page("tsCompare"));
  Page("tsCompare")->layout()->addWidget(comparePage_);
  connect(this, &MainWindow::databasesChecked, comparePage_, [this] { Guarded([this] { comparePage_->Rebind(); }); });
  pages_ = std::make_unique<WindowPages>(*this, manager, settings, services_);
  // The status bar showed the run's steps; a close asked for meanwhile is done now.
  connect(pages_.get(), &WindowPages::runEnded, this, [this] {
    ShowWindowSize();
    // A run that a stop signal ended: the window ends now.
    if (stopSignal_ != 0) {
      EndBySignal();
      return;
    }
    if (!closeAfterRun_) return;
    // While the message that a calculation runs is still up, its close is
    // not over yet: the message is taken back, and the close follows once
    // it is gone (closeEvent).
    if (closeMessageUp_)
      services_.dialogs->Withdraw(kCalculationRunning);
    else
      CloseAfterRun();
  });
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("splitLeft");
  splitter->addWidget(pnlLeft_);
  splitter->addWidget(pcMain_);
  splitter->setStretchFactor(1, 1);
  splitter->setCollapsible(0, false);
  setCentralWidget(splitter);
  // A long run (the model chain, a batch) disables the window's content;
  // the actions and their short cuts follow it.
  splitter->installEventFilter(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::ShowResultDetails(TopicType goal) {
  Guarded([this, goal] {
    resultPage_->ShowResultDetails(goal);
    resultPage_->ShowVariableValues(goal);
    ShowPage("tsResults");
  });
}

void MainWindow::ShowResultPage() {
  // Items that cannot be read are said; the page then has no results.
  Guarded([this] { pages_->Selection().LoadPendingItems(); });
  Guarded([this] {
    resultPage_->Renew();
    ShowPage("tsResults");
  });
}

// ---------------------------------------------------------------------------
// Building the shell

QAction* MainWindow::AddAction(const QString& name, const QString& caption, const QKeySequence& key) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  if (!key.isEmpty()) a->setShortcut(key);
  a->setShortcutContext(Qt::WindowShortcut);
  addAction(a);
  actionGroup_->addAction(a);
  actions_.insert(name, a);
  return a;
}

void MainWindow::BuildActions() {
  auto on = [this](QAction* a, std::function<void()> body) {
    connect(a, &QAction::triggered, this, [this, body] { Guarded(body); });
  };
  on(AddAction("actAbout", "About", Qt::Key_F1), [this] { ShowAbout(); });
  on(AddAction("actExit", "Exit", Qt::Key_F10), [this] { close(); });
  on(AddAction("actShowProperties", "Properties", Qt::Key_F12), [this] { ShowProperties(); });
  on(AddAction("actGotoDocumentation", "Go to Documentation", QKeySequence(Qt::CTRL | Qt::Key_D)),
     [this] { OpenDocument(services_, kDocumentation); });
  on(AddAction("actGotoWebsite", "Go to website", QKeySequence(Qt::CTRL | Qt::Key_H)),
     [this] { OpenDocument(services_, kWebsite); });
  on(AddAction("actCustomizeToolbar", "Customize toolbar"), [this] { CustomizeToolbar(); });
  on(AddAction("actShowLegend", "Show Legend"), [this] { ShowLegend(); });
  QAction* help = AddAction("actShowHelp", "Help");
  help->setVisible(false);
  on(help, [this] { ShowPage("tsHelp"); });
  on(AddAction("actDatabaseManagement", "Select and Manage Databases..."), [this] { DatabaseManagement(); });
  // In the action list without a handler.
  AddAction("actCheckForNewVersion", "Check for new version");
  AddAction("actSelectDatabaseMORVEL", "Select MORVEL Database");
  AddAction("actSelectDatabaseAI", "Select AI Database");
  AddAction("actResultValues", "Results");
  AddAction("actExportAssessmentToExcel", "Export Assessment To Excel");

  // The page actions.
  on(AddAction("actPageHome", "Home"), [this] {
    if (manager_->CompareDirty) manager_->CompareDirty = false;
    UpdateAssessmentInfo();
    ShowPage("tsHome");
  });
  const struct {
    const char* action;
    const char* caption;
    const char* page;
  } pages[] = {
      {"actPagePesticide", "Pesticide", "tsPesticide"},
      {"actPageApplication", "Application", "tsApplication"},
      {"actPageAquatic", "Aquatic ecosystem", "tsAquatic"},
      {"actPageTerrestrial", "Terrestrial ecosystem", "tsTerrestrial"},
      {"actPageBees", "Bees", "tsBees"},
      {"actPageNTA", "NTA", "tsNTA"},
      {"actPageGroundwater", "Groundwater", "tsGroundwater"},
      {"actPageSurfacewater", "Surface water", "tsSurfaceWater"},
      {"actPageDietary", "Dietary", "tsDietary"},
      {"actPageBirds", "Birds", "tsBirds"},
      {"actPageNTTP", "NTTP", "tsNTTP"},
      {"actPageOI", "Operator Indoor", "tsOperatorIndoor"},
      {"actPageWIO", "Worker Indoor/Outdoor", "tsWorkerIO"},
      {"actResultDetails", "Result Details", "tsResults"},
      {"actConfigVariables", "Variable Definition", "tsConfigVars"},
  };
  for (const auto& p : pages) {
    const QString page = p.page;
    if (page == "tsResults")
      on(AddAction(p.action, p.caption), [this] { ShowResultPage(); });
    else
      on(AddAction(p.action, p.caption), [this, page] { ShowPage(page); });
  }
  on(AddAction("actCompare", "Compare"), [this] { CompareExecute(); });
  const struct {
    const char* action;
    const char* caption;
  } goals[] = {{"actEnvironment", "Environment"},
               {"actOccupationalHealth", "Occupational Health"},
               {"actConsumerHealth", "Consumer Health"},
               {"actDrinkingWater", "Drinking Water"}};
  for (const auto& g : goals) on(AddAction(g.action, g.caption), [this] { ShowPage("tsHome"); });
  Action("actConsumerHealth")->setVisible(false);
  QAction* panel = AddAction("actShowSelectionPanel", "Show Selection Panel");
  panel->setVisible(false);
  panel->setCheckable(true);
  panel->setChecked(true);
  on(panel, [this, panel] {
    pnlLeft_->setVisible(panel->isChecked());
    pnlLeft_->setFixedWidth(105);
    pnlLeft_->setMinimumWidth(SideBarLeastWidth(lookOut_));
    pnlLeft_->setMaximumWidth(QWIDGETSIZE_MAX);
  });
}

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
  QMenu* file = bar->addMenu("File");
  file->setObjectName("mniFile");
  file->addAction(Action("actDatabaseManagement"));
  file->addAction(Action("actExit"));
  mniTools_ = bar->addMenu("Tools");
  mniTools_->setObjectName("mniTools");
  mniTools_->addAction(Action("actShowProperties"));
  mniTools_->addAction(Action("actConfigVariables"));
  mniTools_->addAction(Action("actCustomizeToolbar"));
  QMenu* view = bar->addMenu("View");
  view->setObjectName("mniView");
  view->addAction(Action("actShowSelectionPanel"));
  Action("actShowSelectionPanel")->setProperty("menuItem", "mniPnlLeft");
  for (const char* a : {"actPageHome", "actPagePesticide", "actPageApplication", "actEnvironment",
                        "actOccupationalHealth", "actConsumerHealth", "actDrinkingWater"})
    view->addAction(Action(a));
  QMenu* scenarios = view->addMenu("Scenario data");
  scenarios->setObjectName("mniScenarioData");
  for (const char* a : {"actPageAquatic", "actPageTerrestrial", "actPageBees", "actPageNTA", "actPageBirds",
                        "actPageNTTP", "actPageOI", "actPageWIO", "actPageGroundwater", "actPageSurfacewater"})
    scenarios->addAction(Action(a));
  scenarios->menuAction()->setVisible(false);
  QAction* list = view->addAction("Pesticide reference list");
  list->setObjectName("mniPesticidereferencelist");
  connect(list, &QAction::triggered, this, [this] { Guarded([this] { ShowPage("tsPesticideList"); }); });
  QMenu* help = bar->addMenu("Help");
  help->setObjectName("mniHelp");
  for (const char* a : {"actShowHelp", "actShowLegend", "actGotoWebsite", "actGotoDocumentation", "actAbout"})
    help->addAction(Action(a));
}

QStringList MainWindow::DefaultToolbarItems() {
  return {"actPageHome", "-", "actExit", "-", "actCustomizeToolbar", "-"};
}

void MainWindow::BuildToolBar() {
  toolBar_ = addToolBar("Tool bar");
  toolBar_->setObjectName("ActionToolBar1");
  toolBar_->setMovable(false);
  toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
  toolBar_->installEventFilter(this);
  SetToolbarItems(DefaultToolbarItems());
  toolBar_->hide();
}

void MainWindow::SetToolbarItems(const QStringList& items) {
  toolbarItems_.clear();
  toolBar_->clear();
  for (const QString& item : items) {
    if (item == "-") {
      if (!toolbarItems_.isEmpty() && toolbarItems_.back() == "-") continue;
      toolBar_->addSeparator();
      toolbarItems_ << item;
    } else if (QAction* a = Action(item)) {
      toolBar_->addAction(a);
      toolbarItems_ << item;
    }
  }
  // The tool bar's buttons show their captions without "&".
  for (QAction* a : toolBar_->actions())
    if (QWidget* w = toolBar_->widgetForAction(a))
      if (auto* b = qobject_cast<QToolButton*>(w)) b->setText(QString(a->text()).remove('&'));
}

QWidget* MainWindow::AddPage(const QString& name, const QString& caption) {
  auto* page = new QWidget(pcMain_);
  page->setObjectName(name);
  page->setWindowTitle(caption);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  pcMain_->addWidget(page);
  return page;
}

void MainWindow::BuildPages() {
  pcMain_ = new QStackedWidget(this);
  pcMain_->setObjectName("pcMain");
  const struct {
    const char* name;
    const char* caption;
  } pages[] = {{"tsHome", "Home"},
               {"tsPesticide", "Pesticide"},
               {"tsApplication", "Application"},
               {"tsAquatic", "Aquatic"},
               {"tsTerrestrial", "Terrestrial"},
               {"tsBees", "Bees"},
               {"tsNTA", "NTA"},
               {"tsBirds", "Birds"},
               {"tsNTTP", "NTTP"},
               {"tsGroundwater", "Groundwater"},
               {"tsSurfaceWater", "Surface water"},
               {"tsDietary", "Dietary"},
               {"tsOperatorIndoor", "Operator I"},
               {"tsWorkerIO", "Worker IO"},
               {"tsResults", "Result Details"},
               {"tsCompare", "Compare"},
               {"tsConfigVars", "Variables"},
               {"tsPesticideList", "Pesticide list"},
               {"tsHelp", "Help"}};
  for (const auto& p : pages) AddPage(p.name, p.caption);

  // Home: the database paths (a click on the main path opens its folder).
  QWidget* home = Page("tsHome");
  auto* paths = new QWidget(home);
  paths->setObjectName("pnlDatabases");
  auto* grid = new QVBoxLayout(paths);
  lblDatabaseMORVEL_ = new QLabel(paths);
  lblDatabaseMORVEL_->setObjectName("lblDatabaseMORVEL");
  lblDatabaseMORVEL_->setCursor(Qt::PointingHandCursor);
  lblDatabaseMORVEL_->installEventFilter(this);
  lblDatabaseAI_ = new QLabel(paths);
  lblDatabaseAI_->setObjectName("lblDatabaseAI");
  grid->addWidget(lblDatabaseMORVEL_);
  grid->addWidget(lblDatabaseAI_);
  static_cast<QVBoxLayout*>(home->layout())->addStretch(1);
  home->layout()->addWidget(paths);

  auto* notYet = new QLabel("* not yet implemented *", Page("tsHelp"));
  notYet->setObjectName("lblHelp");
  Page("tsHelp")->layout()->addWidget(notYet);
  static_cast<QVBoxLayout*>(Page("tsHelp")->layout())->addStretch(1);
  BuildItemManagement();
}

// The item editor, the project management on Home, the manage-item frames
// on their pages; bound to the queries and projects whenever both
// databases are connected.
void MainWindow::BuildItemManagement() {
  frmEditItem_ = new EditItemForm(*services_.dialogs, this);
  projects_ = new ProjectManagement(*manager_, *frmEditItem_, *services_.dialogs, Page("tsHome"));
  static_cast<QVBoxLayout*>(Page("tsHome")->layout())->insertWidget(0, projects_);
  projects_->UpdateAssessmentInfo = [this] { UpdateAssessmentInfo(); };
  for (const ItemFrameSpec& spec : ItemFrameSpecs()) {
    QWidget* page = Page(spec.page);
    ManageItemFrame* frame = CreateItemFrame(spec, *manager_, *frmEditItem_, *services_.dialogs, page);
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, frame);
    itemFrames_[static_cast<std::size_t>(ToInt(spec.type))] = frame;
  }
  connect(this, &MainWindow::databasesChecked, this, [this] { Guarded([this] { BindItemFrames(); }); });
}

void MainWindow::BindItemFrames() {
  projects_->Configure();
  Project* pra = manager_->PRA();
  for (ManageItemFrame* frame : itemFrames_) {
    if (!frame) continue;
    frame->ItemTopic = pra ? pra->GetTopic(frame->ItemTopicType) : nullptr;
    frame->SetItemQuery(manager_->Dm().FirstSetQuery(frame->ItemTopicType));
  }
  // Projects built anew while the window runs (a database opened): the
  // current project is again the one the selector shows.
  if (running_ && pra) projects_->frameManagePRAdbLkpChange();
}

ManageItemFrame* MainWindow::ItemFrame(TopicType t) const {
  const int i = ToInt(t);
  return i >= 0 && i < kTopicTypeCount ? itemFrames_[static_cast<std::size_t>(i)] : nullptr;
}

void MainWindow::BuildSideBar() {
  pnlLeft_ = new QWidget(this);
  pnlLeft_->setObjectName("pnlLeft");
  auto* layout = new QVBoxLayout(pnlLeft_);
  layout->setContentsMargins(0, 0, 0, 0);
  lookOut_ = new QToolBox(pnlLeft_);
  lookOut_->setObjectName("JvLookOut1");
  layout->addWidget(lookOut_);
  struct Button {
    const char* name;
    const char* caption;
    const char* action;  // null: a disabled spacer
  };
  auto group = [this](const char* name, const char* caption, std::initializer_list<Button> buttons) {
    auto* page = new QWidget(lookOut_);
    page->setObjectName(name);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(2, 2, 2, 2);
    for (const Button& b : buttons)
      l->addWidget(SideButton(page, b.name, b.caption, b.action ? Action(b.action) : nullptr));
    l->addStretch(1);
    lookOut_->addItem(page, caption);
  };
  group("lopMain", "Main",
        {{"lobHome", "Home", "actPageHome"},
         {"lobPesticide", "Pesticide", "actPagePesticide"},
         {"lobApplication", "Application", "actPageApplication"},
         {"lobCompare", "Compare", "actCompare"},
         {"lobSpacer1", "", nullptr},
         {"lobSpacer2", "", nullptr}});
  group("lopEnvironment", "Environment",
        {{"lobAquatic", "Aquatic ecosystem", "actPageAquatic"},
         {"lobTerrestrial", "Terrestrial ecosystem", "actPageTerrestrial"},
         {"lobBees", "Bees", "actPageBees"},
         {"lobNTA", "NTA", "actPageNTA"},
         {"lobBirds", "Birds", "actPageBirds"},
         {"lobNTTP", "NTTP", "actPageNTTP"}});
  group("lopOccupational", "Occupational",
        {{"lobOI", "Operator Indoor", "actPageOI"}, {"lobWIO", "Worker Indoor/Outdoor", "actPageWIO"}});
  group("lopDrinkingWater", "Drinking Water",
        {{"lobGroundwater", "Groundwater", "actPageGroundwater"},
         {"lobSurfacewater", "Surface water", "actPageSurfacewater"}});
  group("lopOptions", "Options",
        {{"lobExit", "Exit", "actExit"},
         {"lobAbout", "About", "actAbout"},
         {"lobOptions", "Options", "actShowProperties"},
         {"lobVariables", "Variables", "actConfigVariables"},
         {"lobHelp", "Help", "actShowHelp"},
         {"lobLegend", "Legend", "actShowLegend"}});
  pnlLeft_->setMinimumWidth(SideBarLeastWidth(lookOut_));
  pnlLeft_->resize(155, pnlLeft_->height());
}

void MainWindow::BuildStatusBar() {
  QStatusBar* sb = statusBar();
  sb->setObjectName("sb2");
  const int widths[3] = {317, 500, 50};
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel(sb);
    panels_[i]->setObjectName(QString("sbPanel%1").arg(i));
    panels_[i]->setFixedWidth(widths[i]);
    sb->addWidget(panels_[i]);
  }
  auto* l = new QHBoxLayout(panels_[0]);
  l->setContentsMargins(0, 0, 0, 0);
  pb_ = new QProgressBar(panels_[0]);
  pb_->setObjectName("pb");
  pb_->setValue(0);
  pb_->setTextVisible(false);
  l->addWidget(pb_);
}

// ---------------------------------------------------------------------------
// Access

QAction* MainWindow::Action(const QString& name) const { return actions_.value(name, nullptr); }

QWidget* MainWindow::Page(const QString& name) const {
  for (int i = 0; i < pcMain_->count(); ++i)
    if (pcMain_->widget(i)->objectName() == name) return pcMain_->widget(i);
  return nullptr;
}

void MainWindow::ShowPage(const QString& name) {
  if (QWidget* p = Page(name)) pcMain_->setCurrentWidget(p);
}

QString MainWindow::CurrentPage() const {
  return pcMain_->currentWidget() ? pcMain_->currentWidget()->objectName() : QString();
}

void MainWindow::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    services_.dialogs->Show(DialogKind::Error, e.what(), DialogButtons::Ok);
  } catch (...) {
    services_.dialogs->Show(DialogKind::Error, "An unexpected error occurred.", DialogButtons::Ok);
  }
}

// ---------------------------------------------------------------------------
// Start-up

bool MainWindow::DatabaseLoop(int kind, const char* message) {
  while (!manager_->Dm().GetConnection(kind).IsOpen()) {
    DatabaseManagement();
    if (halted_) return false;
    if (manager_->Dm().GetConnection(kind).IsOpen()) break;
    const DialogAnswer a = services_.dialogs->Show(
        DialogKind::Information, std::string(message) + "\r\nTry again? (\"No\" = exit application)",
        DialogButtons::YesNo);
    if (a != DialogAnswer::Yes) {
      closing_ = true;
      return false;
    }
  }
  return true;
}

MainWindow::StartResult MainWindow::Start(const std::function<void()>& step) {
  auto stepSplash = [&step] {
    if (step) step();
  };
  closing_ = false;
  settings_->RestoreWindowPosition(*this);
  pnlLeft_->resize(settings_->Pos_LeftPanelWidth, pnlLeft_->height());
  if (auto* split = qobject_cast<QSplitter*>(centralWidget()))
    split->setSizes({settings_->Pos_LeftPanelWidth, std::max(width() - settings_->Pos_LeftPanelWidth, 100)});
  stepSplash();
  stepSplash();
  QDir().mkpath(settings_->GetSettingsFolder());  // a failure is ignored here
  stepSplash();
  Guarded([this] { LoadToolbarLayout(); });
  stepSplash();
  stepSplash();

  if (settings_->LoadPreviousDatabases) {
    // A stored database that is gone is named as any refused one is.
    Guarded([this] {
      if (!IsBlank(settings_->DatabaseNameMORVEL))
        manager_->OpenDatabase(S(settings_->DatabaseNameMORVEL), kMainDb);
      if (!IsBlank(settings_->DatabaseNameAI))
        manager_->OpenDatabase(S(settings_->DatabaseNameAI), kAIDb);
    });
  }
  if (!DatabaseLoop(kMainDb, "No valid MORVEL database was selected!") ||
      !DatabaseLoop(kAIDb, "No valid AI database was selected!")) {
    closing_ = true;
    halted_ = true;
    return aborted_ ? StartResult::Aborted : StartResult::Halted;
  }
  CheckConnections();
  stepSplash();

  // The batch source (opening the monitoring database binds the frames to
  // the projects built anew).
  Guarded([this] { pages_->Batch().ReadStartSource(); });
  stepSplash();

  if (!manager_->Ready()) {
    services_.dialogs->Show(DialogKind::Warning,
                            "MORVEL can not run without being connected to both a 'MORVEL database' and an "
                            "'Active Ingredient/Pesticide database.'\r\n\r\nRestart and select the correct "
                            "databases to continue.\r\n\r\nThe software will now close.",
                            DialogButtons::Ok);
    closing_ = true;
    return StartResult::Terminated;
  }
  Guarded([this] {
    SetScenarioLabels();
    InitAssessmentFrames();
    SetPanelColours();
  });
  pcMain_->setCurrentIndex(0);
  ApplyMode();
  stepSplash();
  // Loads the project the selector shows, and calculates it.
  Guarded([this] { ResetSelection(); });
  show();
  for (QAction* a : toolBar_->actions())
    if (QWidget* w = toolBar_->widgetForAction(a))
      if (auto* b = qobject_cast<QToolButton*>(w)) b->setText(QString(a->text()).remove('&'));
  running_ = true;
  return StartResult::Running;
}

void MainWindow::CheckConnections() {
  DataModule& dm = manager_->Dm();
  if (dm.GetConnection(kMainDb).IsOpen() && dm.GetConnection(kAIDb).IsOpen()) {
    Guarded([this] {
      CreateVariableFrames();
      BindPRA();
    });
    lblDatabaseMORVEL_->setText(Q(manager_->MorvelPath));
    lblDatabaseAI_->setText(Q(manager_->AIPath));
    emit databasesChecked();
    return;
  }
  lblDatabaseMORVEL_->setText("Not properly initialized!");
  lblDatabaseAI_->setText("Not properly initialized!");
  services_.dialogs->Show(
      DialogKind::Warning,
      "There is a problem connecting to either one or both of the two databases.\n\r"
      "MORVEL is therefor not properly initialized and will not function.\n\r"
      "Possible causes:\n\r"
      "- Morvel automatically connects to an older format Morvel db. Solution: remove this db (" +
          manager_->MorvelPath + ")\n\rPlease contact support.",
      DialogButtons::Ok);
}

void MainWindow::DatabaseManagement() {
  // Whatever the window does ends in the projects loaded again from the
  // databases: an unsaved selection is offered for saving first, and a Yes
  // that cannot store it (a full disk, a write-protected file, a lock; the
  // save said why) keeps the window shut, the change still pending.
  if (running_ && !AskSaveSelection()) return;
  DatabaseWindow window(*manager_, *settings_, services_, this);
  window.exec();
  if (window.AbortRequested()) {
    Halt();
    return;
  }
  DataModule& dm = manager_->Dm();
  if (dm.GetConnection(kMainDb).IsOpen() && dm.GetConnection(kAIDb).IsOpen())
    CheckConnections();
  else
    pages_->Frames().Detach();  // the projects they showed may be gone
}

void MainWindow::Halt() {
  // In the running program the end goes through the close sequence, once the
  // database window has gone.
  if (running_) {
    QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  // At start-up the user gave up (Abort): the start is abandoned, nothing
  // saved, no close question.
  closing_ = true;
  halted_ = true;
  aborted_ = true;
}

void MainWindow::ApplyMode() {
  const bool advanced = settings_->AdvancedMode;
  Action("actCompare")->setVisible(false);
  mniTools_->menuAction()->setVisible(advanced);
  Action("actShowProperties")->setVisible(advanced);
  Action("actConfigVariables")->setVisible(advanced);
  pages_->ApplyMode();
  SetControlVisibleByName(this, "chkForceCalc", advanced);
  for (const char* g : {"gbScenariosENV", "gbScenariosOCC", "gbScenariosCON", "gbScenariosDRW"})
    SetControlVisibleByName(this, g, advanced);
  pcMain_->setCurrentIndex(0);
}

// The hooks of the pages, filled by their own files (window_pages.cpp).
void MainWindow::ResetSelection() { projects_->ResetSelection(); }
bool MainWindow::AskSaveSelection() {
  bool saved = false;
  Guarded([this, &saved] { saved = projects_->AskSaveSelection(); });
  return saved;
}

// ---------------------------------------------------------------------------
// Tool-bar layout: "visible=1|0", then one item per line ("-" a separator).

bool MainWindow::LoadToolbarLayout() {
  QFile f(settings_->ToolbarPath());
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream in(&f);
  QStringList items;
  bool visible = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith("visible=")) visible = line.mid(8) == "1";
    else if (!line.isEmpty()) items << line;
  }
  SetToolbarItems(items);
  toolBar_->setVisible(visible);
  return true;
}

void MainWindow::SaveToolbarLayout() const {
  const QString path = settings_->ToolbarPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QString text = QString("visible=") + (toolBar_->isVisibleTo(this) ? "1" : "0") + "\n";
  for (const QString& item : toolbarItems_) text += item + "\n";
  // Whole or not at all: a disk that fills up keeps the layout there was.
  chain::WriteTextFile(S(path), S(text));
}

void MainWindow::CustomizeToolbar() {
  QDialog dlg(this);
  dlg.setObjectName("CustomizeDlg1");
  dlg.setWindowTitle("Customize toolbar");
  dlg.setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(&dlg);
  auto* show = new QCheckBox("Show the tool bar", &dlg);
  show->setObjectName("chkShowToolbar");
  show->setChecked(toolBar_->isVisibleTo(this));
  layout->addWidget(show);
  auto* list = new QListWidget(&dlg);
  list->setObjectName("lstToolbarActions");
  layout->addWidget(list);
  auto fill = [this, list](const QStringList& items) {
    list->clear();
    for (QAction* a : QMainWindow::actions()) {
      if (!actions_.contains(a->objectName()) || !a->isVisible()) continue;
      auto* item = new QListWidgetItem(QString(a->text()).remove('&'), list);
      item->setData(Qt::UserRole, a->objectName());
      item->setCheckState(items.contains(a->objectName()) ? Qt::Checked : Qt::Unchecked);
    }
  };
  fill(toolbarItems_);
  auto* buttons = new QDialogButtonBox(&dlg);
  QPushButton* restore = buttons->addButton("Restore default", QDialogButtonBox::ResetRole);
  restore->setObjectName("btnRestoreDefault");
  QPushButton* ok = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOK");
  QPushButton* cancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  cancel->setObjectName("btnCancel");
  layout->addWidget(buttons);
  connect(restore, &QPushButton::clicked, &dlg, [fill, show] {
    fill(DefaultToolbarItems());
    show->setChecked(false);
  });
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  if (dlg.exec() != QDialog::Accepted) return;
  // Keep the order and separators of the items that stay; add new ones at the end.
  QStringList chosen;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) chosen << list->item(i)->data(Qt::UserRole).toString();
  const bool isDefault = [&] {
    QStringList d = DefaultToolbarItems();
    d.removeAll("-");
    QStringList c = chosen;
    d.sort();
    c.sort();
    return c == d;
  }();
  QStringList items;
  for (const QString& it : (isDefault ? DefaultToolbarItems() : toolbarItems_))
    if (it == "-" || chosen.contains(it)) items << it;
  for (const QString& c : chosen)
    if (!items.contains(c)) items << c << "-";
  while (!items.isEmpty() && items.front() == "-") items.pop_front();
  SetToolbarItems(items);
  toolBar_->setVisible(show->isChecked());
}

// ---------------------------------------------------------------------------
// Small windows

void MainWindow::ShowAbout() {
  AboutDialog about(services_, this);
  about.exec();
}

void MainWindow::ShowProperties() {
  const bool home = CurrentPage() == "tsHome";
  bool accepted = false;
  {
    OptionsDialog dlg(*settings_, this);
    if (dlg.exec() == QDialog::Accepted) {
      accepted = true;
      Guarded([this] {
        manager_->SetGoalSwitches(settings_->Switches());
        settings_->SaveToIni();
      });
    }
  }
  ApplyMode();
  // The goals by the switches now on; Home, when it was not the page shown,
  // is calculated as it comes up.
  if (accepted && home && manager_->Ready()) Guarded([this] { UpdateAssessmentInfo(); });
}

void MainWindow::ShowLegend() {
  LegendWindow legend(this);
  legend.SetColours();
}

void MainWindow::OpenDatabaseFolder() {
  const QFileInfo info(lblDatabaseMORVEL_->text());
  if (info.isFile()) OpenOrTell(services_, QUrl::fromLocalFile(info.absolutePath()));
}

// ---------------------------------------------------------------------------
// Window events

bool MainWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && running_) {
    if (!firstActivationDone_ && windowState() == Qt::WindowNoState) {
      firstActivationDone_ = true;
      // Put the stored bounds back, kept on the screens of now.
      Guarded([this] {
        const WindowPosition p = settings_->ReadWindowPosition();
        setGeometry(KeepOnScreen(QRect(p.left, p.top, p.width, p.height), *this));
      });
    }
    // The databases follow their files' protection, changed perhaps while
    // the user was elsewhere.
    if (pages_ && manager_->Ready()) Guarded([this] { pages_->FollowFileProtection(); });
    // The project selector takes the focus at every activation.
    if (projects_ && projects_->Frame()) {
      QWidget* selector = projects_->Frame()->Lookup();
      if (selector && selector->isVisible() && selector->isEnabled()) selector->setFocus(Qt::ActiveWindowFocusReason);
    }
  }
  return QMainWindow::event(e);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == centralWidget() && e->type() == QEvent::EnabledChange)
    actionGroup_->setEnabled(centralWidget()->isEnabled());
  if (watched == toolBar_ && e->type() == QEvent::MouseButtonDblClick) {
    Guarded([this] { CustomizeToolbar(); });
    return true;
  }
  if (watched == lblDatabaseMORVEL_ && e->type() == QEvent::MouseButtonRelease) {
    Guarded([this] { OpenDatabaseFolder(); });
    return true;
  }
  return QMainWindow::eventFilter(watched, e);
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  ShowWindowSize();
}

void MainWindow::ShowWindowSize() { panels_[1]->setText(QString("%1 x %2").arg(width()).arg(height())); }

void MainWindow::keyPressEvent(QKeyEvent* e) {
  // Escape minimises only when the window itself has the focus: one that an
  // editor or a popup passed on leaves the window as it is. While a
  // calculation runs the disabled window holds no focus, and Escape does
  // nothing.
  if (e->key() == Qt::Key_Escape) {
    if (pages_->Busy()) return;
    QWidget* focus = focusWidget();
    if (!focus || focus == this) showMinimized();
    return;
  }
  QMainWindow::keyPressEvent(e);
}

void MainWindow::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && running_ && !closing_ && (windowState() & Qt::WindowMinimized))
    TrySaveLayout();
}

void MainWindow::TrySaveLayout() {
  try {
    SaveLayout();
  } catch (const std::exception&) {
    // The close sequence writes the settings again and says what failed.
  }
}

void MainWindow::SaveLayout() {
  if (auto* split = qobject_cast<QSplitter*>(centralWidget())) {
    const QList<int> sizes = split->sizes();
    if (!sizes.isEmpty() && pnlLeft_->isVisible())
      settings_->Pos_LeftPanelWidth = std::clamp(sizes.front(), kMinLeftPanelWidth, kMaxLeftPanelWidth);
  }
  settings_->SaveWindowPosition(*this);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (halted_) {
    e->accept();
    return;
  }
  if (closing_ || !manager_->Ready()) {
    e->accept();
    if (!closing_) FormClose();
    return;
  }
  // A calculation in flight is not cut off: the window closes when it ends,
  // without asking again.
  if (pages_->Busy()) {
    e->ignore();
    closeAfterRun_ = true;
    closeMessageUp_ = true;
    services_.dialogs->Show(DialogKind::Information, kCalculationRunning, DialogButtons::Ok);
    closeMessageUp_ = false;
    // A stop signal ended the window meanwhile.
    if (stopSignal_ != 0) return;
    // The run may have ended while the message was up.
    if (!pages_->Busy()) CloseAfterRun();
    return;
  }
  ShowPage("tsHome");
  if (!closeAfterRun_ && services_.dialogs->Show(DialogKind::Confirmation,
                                                 S(Translate("Do you want to close Morvel?")),
                                                 DialogButtons::YesNo) != DialogAnswer::Yes) {
    e->ignore();
    return;
  }
  // A stop signal ended the window while the question was up.
  if (stopSignal_ != 0) {
    e->ignore();
    return;
  }
  closeAfterRun_ = false;
  TrySaveLayout();
  if (settings_->MinimizeOnCloseButton) {
    e->ignore();
    showMinimized();
    return;
  }
  // The changed selection is offered for saving while the window is still
  // there: a Yes whose save fails (a full disk, a write-protected file, a
  // lock; the save said why) calls the close off, the change still pending.
  const bool saved = AskSaveSelection();
  // A stop signal ended the window while the question or the save's
  // message was up.
  if (stopSignal_ != 0 || !saved) {
    e->ignore();
    return;
  }
  e->accept();
  PrepareClose();
  FormClose();
}

void MainWindow::CloseAfterRun() {
  // From the event loop, once the close event that asked for it is over: a
  // close asked for inside it would be taken for that one and dropped.
  QTimer::singleShot(0, this, [this] {
    if (closeAfterRun_ && !pages_->Busy()) close();
  });
}

void MainWindow::PrepareClose() {
  ClosingWindow closingWindow;
  closingWindow.Init(settings_);
  closingWindow.show();
  closingWindow.repaint();
  hide();
  closingWindow.Step();
  closing_ = true;
}

void MainWindow::FormClose(bool tell) {
  closing_ = true;
  settings_->Actioncount = static_cast<int>(actions_.size());
  // What cannot be written is said once.
  QStringList failures;
  const auto write = [&failures](const std::function<void()>& body) {
    try {
      body();
    } catch (const std::exception& e) {
      if (!failures.contains(Q(e.what()))) failures << Q(e.what());
    }
  };
  write([this] { settings_->SaveWindowPosition(*this); });
  write([this] { settings_->SaveToIni(); });
  write([this] { SaveToolbarLayout(); });
  const QString failed = "The settings could not be saved:\n" + failures.join("\n");
  // Ended by a signal, the window asks nobody: what failed goes to the
  // standard error, where the one who stopped it looks.
  if (!failures.isEmpty() && !tell)
    std::fprintf(stderr, "%s\n", qPrintable(failed));
  else if (!failures.isEmpty())
    services_.dialogs->Show(DialogKind::Error, S(failed), DialogButtons::Ok);
  emit closedForGood();
}

void MainWindow::StopBySignal(int signo) {
  if (stopSignal_ != 0 || signo == 0) return;
  stopSignal_ = signo;
  if (!running_) {
    // Still starting: it ends as a start given up does, nothing saved; the
    // dialog it may wait in goes.
    closing_ = true;
    halted_ = true;
    QCoreApplication::exit(ExitStatusOfSignal(signo));
    return;
  }
  // The layout as the window shows it; then gone from the screen at once.
  // A calculation in flight ends first (its programs end as their own stop
  // does), then the window.
  if (!closing_) TrySaveLayout();
  hide();
  if (pages_->Busy()) return;  // runEnded follows
  EndBySignal();
}

void MainWindow::EndBySignal() {
  if (stopEnded_) return;
  stopEnded_ = true;
  // A close under way (its message of what could not be written up) has
  // written the settings itself.
  if (!closing_) FormClose(false);
  // Every dialog's own event loop ends too, and the message loop.
  QCoreApplication::exit(ExitStatusOfSignal(stopSignal_));
}

// ---------------------------------------------------------------------------
// The hooks of the pages, and the page set's share of the shell.

void MainWindow::SetScenarioLabels() { pages_->SetScenarioLabels(); }
void MainWindow::InitAssessmentFrames() { pages_->InitAssessmentFrames(); }
void MainWindow::SetPanelColours() { pages_->SetPanelColours(); }
void MainWindow::UpdateAssessmentInfo() { pages_->UpdateAssessmentInfo(); }
void MainWindow::CreateVariableFrames() { pages_->CreateVariableFrames(); }
void MainWindow::BindPRA() { pages_->BindPRA(); }
void MainWindow::SetCalculations(WindowCalculations* calculations) { pages_->SetCalculations(calculations); }

void MainWindow::ShowTopicPage(TopicType t) { pages_->ShowTopicPage(t); }
void MainWindow::CompareExecute() { comparePage_->CompareExecute(); }

}  // namespace wb::ui
