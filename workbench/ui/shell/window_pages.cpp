/*
 * Builds and wires the main window's pages: Home (project selection plus a hidden batch tab), one
 * input page per row of a topic table, Variables, the pesticide list and Help, each with a
 * coloured title panel. Pages, actions and frames are found by object name through WindowShell, so
 * a name that is missing there simply leaves that piece unwired. The constructor builds Home and
 * the input pages first, because the action and hook lambdas it connects afterwards use
 * selection_, batch_ and frames_. SetCalculations later attaches a ModelRun; Busy covers that run
 * and the batch, and the destructor waits for both.
 */
#include "workbench/ui/shell/window_pages.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/manager.h"
#include "workbench/ui/base/bgr_color.h"
#include "workbench/ui/base/input_guard.h"
#include "workbench/ui/base/settings.h"
#include "workbench/ui/base/utilities.h"
#include "workbench/ui/base/window_shell.h"
#include "workbench/ui/batch/batch_page.h"
#include "workbench/ui/inputs/input_frames.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/pesticide_list_page.h"
#include "workbench/ui/inputs/project_management.h"
#include "workbench/ui/inputs/selection_page.h"
#include "workbench/ui/inputs/variables_page.h"
#include "workbench/ui/results/model_run.h"
#include "workbench/ui/results/result_page.h"

namespace wb::ui {

namespace {

// One input page: its topic type, page, page action, manage-item frame,
// title panel with its colour, title label, and boxes.
struct InputPage {
  TopicType type;
  const char* page;
  const char* action;
  const char* manage;
  const char* panel;
  // A BGR value turned into a colour by FromBgr; kWindowColor leaves the panel unpainted.
  std::uint32_t color;
  const char* label;
  const char* title;
  // Two names give two boxes in a horizontal splitter; otherwise only the first name is used, so
  // the list must not be empty.
  std::vector<const char*> boxes;
};

// Built on the first call and kept for the program's life; its order is the order in which input
// pages are built and their tab order is set.
const std::vector<InputPage>& InputPageTable() {
  static const std::vector<InputPage> table = {
      {TopicType::PE, "tsPesticide", "actPagePesticide", "frameManageItemAI", "pnlAITop", 0x4EB6CF, "lblAI",
       "Pesticide", {"PE_box_left", "PE_box_right"}},
      {TopicType::AP, "tsApplication", "actPageApplication", "frameManageItemApplication", "pnlApplicationTop",
       0xB3F8FF, "lblAP", "Application", {"AP_box_left", "AP_box_right"}},
      {TopicType::AQ, "tsAquatic", "actPageAquatic", "frameManageItemAquatic", "pnlAQTop", 0xCFB78F, "lblAQ",
       "Scenario properties: Aquatic ecosystem", {"AQ_box"}},
      {TopicType::TE, "tsTerrestrial", "actPageTerrestrial", "frameManageItemTerrestrial", "pnlTETop", 0x555E66,
       "lblTE", "Scenario properties: Terrestrial ecosystem", {"TE_box"}},
      {TopicType::BE, "tsBees", "actPageBees", "frameManageItemBees", "pnlBETop", 0x00FFFF, "lblBE",
       "Scenario properties: Bees", {"BE_box"}},
      {TopicType::NT, "tsNTA", "actPageNTA", "frameManageItemNTA", "pnlNTAtop", 0x829AA2, "lblNTA",
       "Scenario properties: Non-Target Arthropods", {"NTA_box"}},
      {TopicType::BIRD, "tsBirds", "actPageBirds", "frameManageItemBirds", "pnlBIRDtop", 0x00FFFF, "lblBIRD",
       "Scenario properties: Birds", {"BIRD_box"}},
      {TopicType::NTTP, "tsNTTP", "actPageNTTP", "frameManageItemNTTP", "pnlNTTPtop", 0x829AA2, "lblNTTP",
       "Scenario properties: Non-Target Terrestrial Plants", {"NTTP_box"}},
      {TopicType::GW, "tsGroundwater", "actPageGroundwater", "frameManageItemGroundwater", "pnlGWTop", 0x996633,
       "lblGW", "Scenario properties: Groundwater for drinking water", {"GW_box"}},
      {TopicType::SW, "tsSurfaceWater", "actPageSurfacewater", "frameManageItemSurfacewater", "pnlSWtop",
       0x996633, "lblSW", "Scenario properties: Surface water for drinking water", {"SW_box"}},
      {TopicType::DI, "tsDietary", "actPageDietary", "frameManageItemDietary", "pnlDITop", 0x6963B6, "lblDI",
       "Scenario properties: Dietary", {"DI_box"}},
      {TopicType::OI, "tsOperatorIndoor", "actPageOI", "frameManageItemOperatorIndoor", "pnlOITop", 0x6963B6,
       "lblOI", "Scenario properties: Operator Indoor", {"OI_box"}},
      {TopicType::WIO, "tsWorkerIO", "actPageWIO", "frameManageItemWorkerIO", "pnlWIOTop", wb::kWindowColor,
       "lblWIO", "Scenario properties: Worker Indoor/Outdoor", {"WIO_box"}},
  };
  return table;
}

// Linear search of the table; null for a topic without an input page, and every caller then does
// nothing.
const InputPage* PageOf(TopicType t) {
  for (const InputPage& p : InputPageTable())
    if (p.type == t) return &p;
  return nullptr;
}

// Title panels of the other pages and their colours.
const struct {
  const char* page;
  const char* panel;
  std::uint32_t color;
  const char* title;
} kOtherPanels[] = {{"tsHome", "pnlPRATop", 0x93CAB1, "Home"},
                    {"tsConfigVars", "pnlConfigureTop", 0x808080, "Variables"},
                    {"tsHelp", "pnlHelpTop", 0xCF9030, "Help"}};

// A 32-pixel bar whose bold label is 3 points larger than the default. It is inserted at index 0
// of the page's layout, which must be a QVBoxLayout, so it ends up on top even when added after
// the page's other widgets.
QWidget* TitlePanel(QWidget* page, const char* name, const char* labelName, const QString& text) {
  auto* panel = new QWidget(page);
  panel->setObjectName(name);
  panel->setFixedHeight(32);
  auto* l = new QHBoxLayout(panel);
  l->setContentsMargins(8, 2, 8, 2);
  auto* label = new QLabel(text, panel);
  if (labelName) label->setObjectName(labelName);
  QFont f = label->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 3);
  label->setFont(f);
  l->addWidget(label);
  l->addStretch(1);
  static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, panel);
  return panel;
}

void SetPanelColor(QWidget* panel, std::uint32_t bgr) {
  if (!panel) return;
  // The colour is kept as a property even when the panel is left unpainted.
  panel->setProperty("bgr", QVariant::fromValue<uint>(bgr));
  // The window colour keeps the panel's normal background: no palette change and no auto-fill.
  if (bgr == kWindowColor) return;
  panel->setAutoFillBackground(true);
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, FromBgr(bgr));
  panel->setPalette(p);
}

}  // namespace

WindowPages::WindowPages(WindowShell& window, Manager& manager, Settings& settings, UiServices services)
    : window_(&window), manager_(&manager), settings_(&settings), services_(services) {
  // The wheel and the edits behave alike on every page, also on those made
  // later: the guard is the application's.
  InstallInputGuard();
  // BuildHome creates selection_ and batch_, which the hooks below need; frames_ comes after the
  // input pages exist.
  BuildHome();
  BuildInputPages();
  frames_ = std::make_unique<InputFrames>(&window_->Window(), manager.Dm(), services_);
  // A database opened again for writing or for reading only: the input
  // boxes take input or not as it now does.
  manager.Dm().onReopened = [this] { frames_->Refresh(); };

  QWidget* vars = window_->Page("tsConfigVars");
  // Variables gets a title panel and a VariablesPage, the pesticide list only its page, and Help
  // only a title panel.
  TitlePanel(vars, "pnlConfigureTop", nullptr, "Variables");
  variables_ = new VariablesPage(manager.Dm(), services_, vars);
  vars->layout()->addWidget(variables_);
  QWidget* list = window_->Page("tsPesticideList");
  pesticideList_ = new PesticideListPage(manager.Dm(), services_, list);
  list->layout()->addWidget(pesticideList_);
  TitlePanel(window_->Page("tsHelp"), "pnlHelpTop", nullptr, "Help");

  // The Variables page reads the definitions while it is shown; Home shows
  // the selection reloaded and recalculated.
  if (auto* pc = window_->Window().findChild<QStackedWidget*>("pcMain")) {
    connect(pc, &QStackedWidget::currentChanged, this, [this, pc, vars](int) {
      // The VariablesPage is opened only while its page is current and closed on every other
      // switch. Home is refreshed only once the manager is Ready.
      if (pc->currentWidget() == vars)
        variables_->Open();
      else
        variables_->Close();
      if (pc->currentWidget() == window_->Page("tsHome") && manager_->Ready())
        window_->Guarded([this] { UpdateAssessmentInfo(); });
    });
  }
  // The menu item opens the pesticide list; without that action in the window there is no such
  // entry point.
  if (auto* menu = window_->Window().findChild<QAction*>("mniPesticidereferencelist"))
    connect(menu, &QAction::triggered, this, [this] { pesticideList_->Open(); });

  // The page actions also select the current project's item.
  for (const InputPage& p : InputPageTable()) {
    // The topic is copied into the lambda; the page action both shows the page and selects the
    // project's item there.
    const TopicType t = p.type;
    if (QAction* a = window_->Action(p.action))
      connect(a, &QAction::triggered, this, [this, t] { window_->Guarded([this, t] { PageSelected(t); }); });
  }
  const struct {
    const char* action;
    const char* subPage;
  } groups[] = {{"actEnvironment", "tsEnvironment"},
                {"actOccupationalHealth", "tsOccupationalHealth"},
                {"actConsumerHealth", "tsConsumerHealth"},
                {"actDrinkingWater", "tsDrinkingWater"}};
  for (const auto& g : groups) {
    const QString sub = g.subPage;
    if (QAction* a = window_->Action(g.action))
      connect(a, &QAction::triggered, this, [this, sub] {
        // Index 0 is the Project tab (selection_), so a group action always leaves the batch tab.
        pcProject_->setCurrentIndex(0);
        auto* tabs = selection_->findChild<QTabWidget*>("pcAssessments");
        // The sub-tab is chosen by object name; an unknown name leaves the current tab as it is.
        if (QWidget* w = selection_->findChild<QWidget*>(sub)) tabs->setCurrentWidget(w);
      });
  }

  SelectionPage::Hooks hooks;
  hooks.showTopicPage = [this](TopicType t) { ShowTopicPage(t); };
  hooks.showResults = [this](TopicType t) { window_->ShowResultDetails(t); };
  hooks.followSelection = [this](TopicType t, std::int64_t id) { SelectLookupId(t, id); };
  // The project frame is looked up on every call; without it, selecting does nothing and the name
  // is empty.
  hooks.selectProject = [this](std::int64_t id) {
    if (auto* f = window_->Window().findChild<ManageItemFrame*>("frameManagePRA")) f->SelectItem(id);
  };
  hooks.projectName = [this] {
    auto* f = window_->Window().findChild<ManageItemFrame*>("frameManagePRA");
    return f ? f->Lookup()->currentText() : QString();
  };
  hooks.modified = [this] {
    if (auto* pm = window_->Window().findChild<ProjectManagement*>()) pm->MarkModified();
  };
  // Maps a topic to its page action through the table; null when the topic has no input page.
  hooks.pageAction = [this](TopicType t) -> QAction* {
    const InputPage* p = PageOf(t);
    return p ? window_->Action(p->action) : nullptr;
  };
  // True while either a model run or a batch is running.
  hooks.busy = [this] { return Busy(); };
  // The result page never shows a result of the selection before.
  hooks.reloaded = [this] {
    if (ResultPage* page = window_->Results()) page->Renew();
  };
  selection_->SetHooks(hooks);

  BatchPage::Hooks batchHooks;
  batchHooks.rebind = [this] { window_->CheckConnections(); };
  batchHooks.askSaveSelection = [this] { return window_->AskSaveSelection(); };
  batchHooks.reloadSelection = [this] {
    if (auto* pm = window_->Window().findChild<ProjectManagement*>()) pm->frameManagePRAdbLkpChange();
  };
  // After a batch, Home is refreshed only if it is current and the manager is Ready, then runEnded
  // is emitted, as after a model run.
  batchHooks.afterRun = [this] {
    if (window_->CurrentPage() == "tsHome" && manager_->Ready()) UpdateAssessmentInfo();
    emit runEnded();
  };
  batchHooks.blocked = [this] {
    // The same widgets that SetCalculations blocks for a model run: the central widget, the menu
    // bar and the action toolbar when it exists.
    std::vector<QWidget*> blocked = {window_->Window().centralWidget(), window_->Window().menuBar()};
    if (auto* bar = window_->Window().findChild<QToolBar*>("ActionToolBar1")) blocked.push_back(bar);
    return blocked;
  };
  batch_->SetHooks(batchHooks);
}

// A run or batch not yet created counts as idle.
bool WindowPages::Busy() const { return (run_ && run_->Running()) || (batch_ && batch_->Running()); }

WindowPages::~WindowPages() {
  // Cleared first because the callback captures this and would outlive the pages otherwise.
  manager_->Dm().onReopened = nullptr;
  // Any run or batch still going is waited for before the members it uses are destroyed.
  if (run_) run_->Wait();
  if (batch_) batch_->Wait();
}

void WindowPages::BuildHome() {
  QWidget* home = window_->Page("tsHome");
  auto* layout = static_cast<QVBoxLayout*>(home->layout());
  // The project's pages scroll when the window is too small to show every
  // control of them.
  auto* scroll = new QScrollArea(home);
  scroll->setObjectName("sbProject");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  pcProject_ = new QTabWidget(scroll);
  pcProject_->setObjectName("pcProject");
  selection_ = new SelectionPage(*manager_, services_, pcProject_);
  pcProject_->addTab(selection_, "Project");
  auto* batch = new QWidget(pcProject_);
  batch->setObjectName("tsASB");
  (new QVBoxLayout(batch))->setContentsMargins(0, 0, 0, 0);
  batch_ = new BatchPage(*manager_, *settings_, services_, batch);
  batch->layout()->addWidget(batch_);
  pcProject_->addTab(batch, "Application Scenario Batch");
  // The batch tab and the tab bar are hidden, so tabs change only from code (the group actions and
  // ApplyMode go to index 0).
  pcProject_->setTabVisible(1, false);
  pcProject_->tabBar()->hide();
  // Below the project management, when the page has it.
  int at = 0;
  // Index after the last widget named pnlProjectManagement, or 0 without one. With the panel at
  // index 1, the scroll area goes in at 2.
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* w = layout->itemAt(i)->widget(); w && w->objectName() == "pnlProjectManagement") at = i + 1;
  scroll->setWidget(pcProject_);
  layout->insertWidget(at, scroll, 1);
  // The project's pages take all the height the page has to give.
  for (int i = 0; i < layout->count(); ++i)
    if (layout->itemAt(i)->spacerItem()) layout->setStretch(i, 0);
  // Inserted at index 0 after the scroll area, so the title sits above the project management.
  TitlePanel(home, "pnlPRATop", nullptr, "Home");
  if (auto* pm = window_->Window().findChild<ProjectManagement*>()) {
    // ProjectManagement calls these to show and fill the selection on Home.
    pm->ShowPRASelection = [this] { selection_->ShowPRASelection(); };
    pm->LoadPendingItems = [this] { selection_->LoadPendingItems(); };
  }
}

void WindowPages::BuildInputPages() {
  for (const InputPage& p : InputPageTable()) {
    QWidget* page = window_->Page(p.page);
    // A page name the window does not have is skipped; that topic then gets no input box.
    if (!page) continue;
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    auto* group = new QGroupBox("Input data", page);
    // Only the Pesticide and Application groups get names.
    if (p.type == TopicType::PE) group->setObjectName("grpbxPesticideMain");
    if (p.type == TopicType::AP) group->setObjectName("grpbxApplicationMain");
    auto* gl = new QHBoxLayout(group);
    if (p.boxes.size() == 2) {
      auto* split = new QSplitter(Qt::Horizontal, group);
      for (const char* b : p.boxes) split->addWidget(MakeInputBox(b, split));
      gl->addWidget(split);
    } else {
      gl->addWidget(MakeInputBox(p.boxes.front(), group));
    }
    layout->addWidget(group, 1);
    if (p.type == TopicType::PE) {
      auto* restore = new QPushButton("Restore values", page);
      restore->setObjectName("btnRestore");
      // Hidden when built; clicking it restores the AI values of the current record of the
      // Pesticide query.
      restore->hide();
      connect(restore, &QPushButton::clicked, this, [this] {
        window_->Guarded([this] {
          ItemQuery* q = manager_->Dm().FirstSetQuery(TopicType::PE);
          // Only when the query is open and on a record (RecNo of 0 or more); the key is cast to
          // int.
          if (q && q->Active() && q->RecNo() >= 0) manager_->Dm().RestoreAIValues(static_cast<int>(q->KeyValue()));
        });
      });
      layout->addWidget(restore, 0, Qt::AlignLeft);
    }
    // Added last but inserted at the top of the page.
    TitlePanel(page, p.panel, p.label, p.title);
  }
}

void WindowPages::SetCalculations(WindowCalculations* calculations) {
  // Any running model run is waited for and dropped before it is replaced, so two ModelRuns never
  // share the selection. A null argument leaves the selection without one.
  if (run_) run_->Wait();
  run_.reset();
  if (!calculations) {
    selection_->SetModelRun(nullptr);
    return;
  }
  run_ = std::make_unique<ModelRun>(*manager_, *calculations, services_);
  std::vector<QWidget*> blocked = {window_->Window().centralWidget(), window_->Window().menuBar()};
  if (auto* bar = window_->Window().findChild<QToolBar*>("ActionToolBar1")) blocked.push_back(bar);
  run_->SetBlocked(blocked);
  run_->SetProgressBar(window_->Progress());
  connect(run_.get(), &ModelRun::progress, this, [this](const QString& line) {
    if (QLabel* l = window_->StatusPanel(1)) l->setText(line);
  });
  connect(run_.get(), &ModelRun::finished, this, [this] {
    // The run's log goes to the result page before runEnded, so listeners see it already set.
    if (ResultPage* page = window_->Results()) page->SetRunLog(run_->Log());
    emit runEnded();
  });
  selection_->SetModelRun(run_.get());
}

void WindowPages::SetScenarioLabels() {
  for (const InputPage& p : InputPageTable())
    if (auto* l = window_->Window().findChild<QLabel*>(p.label)) l->setText(p.title);
}

void WindowPages::SetPanelColours() {
  // The input panels and then the other pages' panels; a panel that is not found is skipped by
  // SetPanelColor.
  for (const InputPage& p : InputPageTable()) SetPanelColor(window_->Window().findChild<QWidget*>(p.panel), p.color);
  for (const auto& o : kOtherPanels) SetPanelColor(window_->Window().findChild<QWidget*>(o.panel), o.color);
}

void WindowPages::InitAssessmentFrames() { selection_->InitAssessmentFrames(settings_->Switches()); }

void WindowPages::ApplyMode() {
  // Back to the Project tab before the mode and switches change what the selection shows.
  pcProject_->setCurrentIndex(0);
  selection_->ApplyMode(settings_->AdvancedMode, settings_->Switches());
}

void WindowPages::UpdateAssessmentInfo() { selection_->UpdateAssessmentInfo(); }

void WindowPages::CreateVariableFrames() {
  // The queries of selection and batch are bound, then the input frames are built, then the tab
  // order is set for Home and every input page, in that order.
  selection_->BindQueries();
  batch_->BindQueries();
  frames_->Build(*manager_);
  SetTabOrderOfSheet(window_->Page("tsHome"));
  for (const InputPage& p : InputPageTable()) SetTabOrderOfSheet(window_->Page(p.page));
}

// The input frames are bound to the second project, the one PageSelected loads.
void WindowPages::BindPRA() { frames_->BindPRA(manager_->SecondPRA()); }

void WindowPages::SelectLookupId(TopicType t, std::int64_t id) {
  const InputPage* p = PageOf(t);
  if (!p) return;
  // The item is selected in the topic's manage frame; no page or no frame, no change.
  if (auto* f = window_->Window().findChild<ManageItemFrame*>(p->manage)) f->SelectItem(id);
}

void WindowPages::FollowFileProtection() {
  // Skipped while a run or batch is busy.
  if (!Busy()) manager_->Dm().FollowFileProtection();
}

void WindowPages::PageSelected(TopicType t) {
  FollowFileProtection();
  Project* pra = manager_->PRA();
  Project* second = manager_->SecondPRA();
  // Both projects must exist; otherwise the page is shown without selecting anything.
  if (!pra || !second) return;
  const std::int64_t id = pra->ItemId(t);
  SelectLookupId(t, id);
  // The page's frames show the project's item: the input project holds its
  // values, so the rules after an edit read what the page shows.
  ItemQuery* q = manager_->Dm().FirstSetQuery(t);
  // The second project's topic is loaded only when the query is open, the item id is nonzero and a
  // row with that id is found.
  if (q && q->Active() && id != 0 && q->Locate("id", FieldValue(id)))
    if (Topic* topic = second->GetTopic(t)) topic->LoadFromDataset(*q);
}

void WindowPages::ShowTopicPage(TopicType t) {
  const InputPage* p = PageOf(t);
  if (!p) return;
  // Triggers the page action, so the page opens by the same path as a click, including
  // PageSelected.
  if (QAction* a = window_->Action(p->action)) a->trigger();
}

}  // namespace wb::ui
