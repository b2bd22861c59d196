/*
 * Builds the project's selection page: look-up boxes for the pesticide, application scheme and
 * crop, above a tab for each group of protection goals with the goals' scenario boxes and summary
 * panels. LookupCombo mirrors an ItemQuery's rows, keyed by id, and emits chosen only after the
 * query has moved to the picked row. A choice runs SelectionChanged, which stores the id in the
 * current Project. Outside loading, it marks the project modified and calls UpdateAssessmentInfo.
 * That reloads the boxes from the project, fires SelectionChanged for each type with Loading set,
 * and recalculates. If the database is locked, the results are withheld, itemsPending_ is set and
 * a timer retries the reload.
 */
#include "workbench/ui/inputs/selection_page.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "workbench/base/user_dialogs.h"
#include "workbench/data/data_module.h"
#include "workbench/data/database.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/project_selection.h"
#include "workbench/ui/results/assessment_summary.h"
#include "workbench/ui/results/model_run.h"

namespace wb::ui {

// ------------------------------------------------------------- look-up box

LookupCombo::LookupCombo(QWidget* parent) : QComboBox(parent) {
  setMinimumWidth(260);
  connect(this, &QComboBox::activated, this, [this](int i) {
    // A negative index means nothing was picked; without a query there is nothing to locate.
    if (!query_ || i < 0) return;
    // The item data is the row's key; the query is moved to that row before chosen is emitted, so
    // handlers read the chosen record from the query.
    if (query_->Locate("id", FieldValue(static_cast<std::int64_t>(itemData(i).toLongLong())))) emit chosen();
  });
}

void LookupCombo::SetQuery(ItemQuery* query) {
  query_ = query;
  Fill();
}

void LookupCombo::Fill() {
  // Signals stay blocked while the list is cleared and rebuilt, so handlers of index changes never
  // see the states in between.
  const QSignalBlocker block(this);
  // The selection is remembered by its id, not its index, so it survives rows being added or
  // removed.
  const QVariant selected = currentIndex() >= 0 ? itemData(currentIndex()) : QVariant();
  clear();
  if (!query_ || !query_->Active()) return;
  // Filling moves the query's cursor row by row; the starting row is noted here and restored
  // afterwards, so other readers still see the same record.
  const int row = query_->RecNo();
  for (int r = 0; r < query_->RecordCount(); ++r) {
    query_->MoveTo(r);
    addItem(QString::fromStdString(query_->Field("name").AsString()),
            QVariant::fromValue<qlonglong>(query_->KeyValue()));
  }
  if (row >= 0) query_->MoveTo(row);
  // If the previously selected id is no longer in the list, findData gives -1 and the box shows
  // nothing.
  setCurrentIndex(selected.isValid() ? findData(selected) : -1);
}

void LookupCombo::SelectId(std::int64_t id) {
  const QSignalBlocker block(this);
  // Id 0, no query, or an inactive query all leave the box blank.
  if (id == 0 || !query_ || !query_->Active()) {
    setCurrentIndex(-1);
    return;
  }
  if (query_->Locate("id", FieldValue(id))) {
    // The query has the id but the list does not, as for a row added since the last Fill; the list
    // is rebuilt before the id is selected.
    if (findData(QVariant::fromValue<qlonglong>(id)) < 0) Fill();
    setCurrentIndex(findData(QVariant::fromValue<qlonglong>(id)));
  } else {
    // An id the query cannot locate is shown as a blank box.
    setCurrentIndex(-1);
  }
}

// ---------------------------------------------------------- selection page

namespace {

struct PanelDef {
  TopicType type;
  const char* name;
  const char* caption;
};

// Object name and caption of each goal's summary panel; DI is listed, but InitAssessmentFrames and
// ApplyMode keep its panel hidden.
const PanelDef kPanels[] = {
    {TopicType::AQ, "frameAssessmentAQ", "Aquatic ecosystem"},
    {TopicType::BIRD, "frameAssessmentBIRD", "Birds"},
    {TopicType::BE, "frameAssessmentBEE", "Bees"},
    {TopicType::NT, "frameAssessmentNTA", "Non-Target Arthropods"},
    {TopicType::TE, "frameAssessmentTERR", "Terrestrial ecosystem"},
    {TopicType::NTTP, "frameAssessmentNTTP", "Non-Target Terrestrial Plants"},
    {TopicType::OI, "frameAssessmentOI", "Operator Indoor"},
    {TopicType::WIO, "frameAssessmentWIO", "Worker Indoor/Outdoor"},
    {TopicType::GW, "frameAssessmentGW", "Groundwater for drinking water"},
    {TopicType::SW, "frameAssessmentSW", "Surface water for drinking water"},
    {TopicType::DI, "frameAssessmentDietary", "Dietary"},
};

struct ComboDef {
  TopicType type;
  const char* name;
  const char* label;
  const char* button;
};

struct SubPage {
  const char* name;
  const char* caption;
  const char* group;
  std::vector<TopicType> panels;
  std::vector<ComboDef> combos;
};

// The goal tabs, built once on first use: each names its group box, lists the goals whose panels
// it shows (top to bottom) and describes the scenario boxes of its group.
const std::vector<SubPage>& SubPages() {
  static const std::vector<SubPage> pages = {
      {"tsEnvironment", "Environment", "gbScenariosENV",
       {TopicType::NTTP, TopicType::TE, TopicType::NT, TopicType::BE, TopicType::BIRD, TopicType::AQ},
       {{TopicType::AQ, "lkpAQ", "Aquatic", "btnAQ"},
        {TopicType::TE, "lkpTE", "Terrestrial", "btnTE"},
        {TopicType::BE, "lkpBE", "Bees", "btnBE"},
        {TopicType::NT, "lkpNT", "NTA", "btnNT"},
        {TopicType::BIRD, "lkpBIRD", "Birds", "btnBIRD"},
        {TopicType::NTTP, "lkpNTTP", "NTTP", "btnNTTP"}}},
      {"tsOccupationalHealth", "Occupational Health", "gbScenariosOCC",
       {TopicType::WIO, TopicType::OI},
       {{TopicType::OI, "lkpOI", "Operator Indoor", "btnOI"},
        {TopicType::WIO, "lkpWIO", "Worker Indoor/outdoor", "btnWIO"}}},
      {"tsConsumerHealth", "Consumer Health", "gbScenariosCON",
       {TopicType::DI},
       {{TopicType::DI, "lkpDI", "Dietary", "btnDI"}}},
      {"tsDrinkingWater", "Drinking water", "gbScenariosDRW",
       {TopicType::SW, TopicType::GW},
       {{TopicType::GW, "lkpGW", "Groundwater for drinking water", "btnGW"},
        {TopicType::SW, "lkpSW", "Surface water for drinking water", "btnSW"}}},
  };
  return pages;
}

// The order of the combos set from the project, and of their change events.
const TopicType kShowOrder[] = {TopicType::AP, TopicType::PE, TopicType::CR, TopicType::AQ, TopicType::BIRD,
                                TopicType::BE, TopicType::NT, TopicType::TE, TopicType::NTTP, TopicType::OI,
                                TopicType::WIO, TopicType::DI, TopicType::GW, TopicType::SW};
// The order in which UpdateAssessmentInfo fires SelectionChanged: pesticide, crop, then
// application, so the crop's scope is set before the application's crop-method check.
const TopicType kFireOrder[] = {TopicType::PE, TopicType::CR, TopicType::AP, TopicType::AQ, TopicType::BIRD,
                                TopicType::BE, TopicType::NT, TopicType::TE, TopicType::NTTP, TopicType::OI,
                                TopicType::WIO, TopicType::DI, TopicType::GW, TopicType::SW};
// The order in which panels are refreshed; DI comes last, and pesticide, crop and application have
// no panel.
const TopicType kUpdateOrder[] = {TopicType::AQ, TopicType::BIRD, TopicType::BE, TopicType::NT,
                                  TopicType::TE, TopicType::NTTP, TopicType::OI, TopicType::WIO,
                                  TopicType::GW, TopicType::SW, TopicType::DI};

// combos_ and panels_ are indexed directly by a type's integer value.
std::size_t Index(TopicType t) { return static_cast<std::size_t>(ToInt(t)); }

// How often pending items are tried again while a database is locked.
constexpr int kPendingRetryMs = 500;

// Appended to the lock message when a reload fails, to explain why the panels show no results.
constexpr const char* kResultsWithheld =
    "No goal shows results until the items of the selection have been read; they are read as soon as the "
    "database is free again.";

}  // namespace

SelectionPage::SelectionPage(Manager& manager, UiServices services, QWidget* parent)
    : QWidget(parent), manager_(&manager), services_(services) {
  setObjectName("tsScenSelect");
  auto* layout = new QVBoxLayout(this);

  auto* items = new QGridLayout();
  const struct {
    TopicType type;
    const char* name;
    const char* label;
    const char* button;
  } top[] = {{TopicType::PE, "lkpAI", "Pesticide :", "btnAI"},
             {TopicType::AP, "lkpAP", "Application Scheme :", "btnAP"},
             {TopicType::CR, "lkpCrop", "Crop :", nullptr}};
  int row = 0;
  for (const auto& t : top) {
    auto* combo = new LookupCombo(this);
    combo->setObjectName(t.name);
    // Each box takes the slot of its type; slots of types without a box stay null, and the later
    // loops skip them.
    combos_[Index(t.type)] = combo;
    items->addWidget(new QLabel(t.label, this), row, 0);
    items->addWidget(combo, row, 1);
    if (t.button) {
      auto* b = new QToolButton(this);
      b->setObjectName(t.button);
      items->addWidget(b, row, 2);
    }
    ++row;
  }
  lblInvalidCAMcombination_ = new QLabel("Invalid crop-application method combination!", this);
  lblInvalidCAMcombination_->setObjectName("lblInvalidCAMcombination");
  QPalette red = lblInvalidCAMcombination_->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  lblInvalidCAMcombination_->setPalette(red);
  // Hidden until SelectionChanged finds that the crop and the application method do not fit
  // together.
  lblInvalidCAMcombination_->hide();
  items->addWidget(lblInvalidCAMcombination_, row, 1);
  items->setColumnStretch(3, 1);
  layout->addLayout(items);

  pcAssessments_ = new QTabWidget(this);
  pcAssessments_->setObjectName("pcAssessments");
  layout->addWidget(pcAssessments_, 1);
  for (const SubPage& sp : SubPages()) {
    auto* page = new QWidget(pcAssessments_);
    page->setObjectName(sp.name);
    auto* pl = new QVBoxLayout(page);
    auto* group = new QGroupBox("Project Goal Specific Setting selection ", page);
    group->setObjectName(sp.group);
    auto* gl = new QGridLayout(group);
    int r = 0;
    for (const ComboDef& c : sp.combos) {
      auto* combo = new LookupCombo(group);
      combo->setObjectName(c.name);
      combos_[Index(c.type)] = combo;
      gl->addWidget(new QLabel(c.label, group), r, 0);
      gl->addWidget(combo, r, 1);
      auto* b = new QToolButton(group);
      b->setObjectName(c.button);
      gl->addWidget(b, r, 2);
      ++r;
    }
    gl->setColumnStretch(3, 1);
    pl->addWidget(group);
    QList<AssessmentSummary*> panels;
    for (TopicType t : sp.panels) {
      auto* panel = new AssessmentSummary(manager, services, t, page);
      for (const PanelDef& d : kPanels)
        if (d.type == t) panel->setObjectName(d.name);
      panels_[Index(t)] = panel;
      panels << panel;
    }
    // The header's captions stand over the panels' columns: the goal, then
    // the four completeness squares with their letters beneath "State Of
    // Input Data", then the risk classes.
    auto bold = [page](const char* text) {
      auto* l = new QLabel(text, page);
      QFont f = l->font();
      f.setBold(true);
      l->setFont(f);
      return l;
    };
    auto* header = new QHBoxLayout();
    header->setSpacing(0);
    QLabel* goal = bold("Protection goal");
    // The goal caption is widened to where the first panel's squares start, so the state captions
    // line up above them.
    if (!panels.isEmpty()) goal->setFixedWidth(std::max(panels.front()->SquaresLeft(), goal->sizeHint().width()));
    header->addWidget(goal);
    auto* state = new QVBoxLayout();
    state->setSpacing(0);
    state->addWidget(bold("State Of Input Data"));
    state->addWidget(bold("PE | CR | AP | SC"));
    header->addLayout(state);
    header->addSpacing(24);
    header->addWidget(bold("Risk Analysis"), 0, Qt::AlignTop);
    header->addStretch(1);
    pl->addLayout(header);
    for (AssessmentSummary* panel : panels) pl->addWidget(panel);
    pl->addStretch(1);
    pcAssessments_->addTab(page, sp.caption);
  }

  // Every box is wired to SelectionChanged; the slot index is turned back into the type the box
  // was stored under.
  for (std::size_t i = 0; i < combos_.size(); ++i) {
    if (!combos_[i]) continue;
    const TopicType t = static_cast<TopicType>(i);
    connect(combos_[i], &LookupCombo::chosen, this, [this, t] { Guarded([this, t] { SelectionChanged(t); }); });
  }

  // The retry timer is started only by a reload that fails on a lock, and stops once the reload
  // succeeds or nothing is pending.
  pendingRetry_ = new QTimer(this);
  pendingRetry_->setInterval(kPendingRetryMs);
  connect(pendingRetry_, &QTimer::timeout, this, [this] { RetryPendingItems(); });
}

void SelectionPage::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    // Errors from choices are shown and not rethrown, so the page stays usable after a failed
    // reload.
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what());
  }
}

LookupCombo* SelectionPage::Combo(TopicType t) const { return combos_[Index(t)]; }
AssessmentSummary* SelectionPage::Summary(TopicType t) const { return panels_[Index(t)]; }

void SelectionPage::SetHooks(Hooks hooks) {
  hooks_ = std::move(hooks);
  // Through this host, panels ask whether pending items could be loaded before they show any
  // results.
  SummaryHost host{hooks_.showTopicPage, hooks_.showResults, [this] { return PendingItemsLoaded(); }};
  for (AssessmentSummary* p : panels_)
    if (p) p->SetHost(host);
  // Without pageAction, the tool buttons and panels get no actions.
  if (!hooks_.pageAction) return;
  for (QToolButton* b : findChildren<QToolButton*>()) {
    const QString n = b->objectName();
    TopicType t = TopicType::None;
    // The pesticide and application buttons are named in the constructor's table, and the scenario
    // buttons in SubPages; a button matched by neither is skipped.
    if (n == "btnAI") t = TopicType::PE;
    else if (n == "btnAP") t = TopicType::AP;
    for (const SubPage& sp : SubPages())
      for (const ComboDef& c : sp.combos)
        if (n == c.button) t = c.type;
    if (t == TopicType::None) continue;
    if (QAction* a = hooks_.pageAction(t)) b->setDefaultAction(a);
  }
  for (const PanelDef& d : kPanels)
    if (QAction* a = hooks_.pageAction(d.type)) panels_[Index(d.type)]->SetGoalAction(a);
}

void SelectionPage::SetModelRun(ModelRun* run) {
  for (AssessmentSummary* p : panels_)
    if (p) p->SetModelRun(run);
}

void SelectionPage::BindQueries() {
  DataModule& dm = manager_->Dm();
  for (std::size_t i = 1; i < combos_.size(); ++i)
    if (combos_[i]) combos_[i]->SetQuery(dm.FirstSetQuery(static_cast<TopicType>(i)));
}

void SelectionPage::InitAssessmentFrames(const GoalSwitches& switches) {
  for (const PanelDef& d : kPanels) {
    AssessmentSummary* p = panels_[Index(d.type)];
    p->SetCaption(d.caption);
    // The DI panel is hidden whatever the switches say, and the Consumer Health tab holding it is
    // hidden below.
    p->setVisible(d.type != TopicType::DI && switches.IsOn(d.type));
  }
  for (int i = 0; i < pcAssessments_->count(); ++i)
    if (pcAssessments_->widget(i)->objectName() == "tsConsumerHealth") pcAssessments_->setTabVisible(i, false);
}

void SelectionPage::ApplyMode(bool advanced, const GoalSwitches& switches) {
  for (AssessmentSummary* p : panels_)
    if (p) p->findChild<QWidget*>("chkForceCalc")->setVisible(advanced);
  for (const SubPage& sp : SubPages()) findChild<QWidget*>(sp.group)->setVisible(advanced);
  pcAssessments_->setCurrentIndex(0);
  for (const PanelDef& d : kPanels)
    panels_[Index(d.type)]->SetActive(d.type != TopicType::DI && switches.IsOn(d.type));
  // Each active panel shows its goal's state again, not the neutral marks.
  for (TopicType t : kUpdateOrder) panels_[Index(t)]->UpdateSummary();
}

void SelectionPage::ShowPRASelection() {
  Project* pra = manager_->PRA();
  if (!pra) return;
  // Loading stays set while the boxes follow the project, and is cleared when they are done.
  pra->Loading = true;
  if (hooks_.selectProject) hooks_.selectProject(pra->ItemId(TopicType::None));
  for (TopicType t : kShowOrder) {
    // The rows again: items may have been added, renamed or deleted.
    combos_[Index(t)]->Fill();
    // SelectId blocks signals, so no chosen is emitted and SelectionChanged does not run from
    // here.
    combos_[Index(t)]->SelectId(pra->ItemId(t));
  }
  pra->Loading = false;
}

void SelectionPage::RefreshLkpDatasets() {
  Project* pra = manager_->PRA();
  if (!pra) return;
  for (LookupCombo* c : combos_)
    if (c) c->Fill();
  pra->Loading = true;
  ShowPRASelection();
  pra->Loading = false;
}

void SelectionPage::SelectionChanged(TopicType t) {
  Project* pra = manager_->PRA();
  LookupCombo* combo = Combo(t);
  if (!pra || !combo || !combo->Query()) return;
  ItemQuery& q = *combo->Query();
  std::int64_t id = 0;
  // Only the pesticide, crop and application are items; every other type is a scenario.
  const bool item = t == TopicType::PE || t == TopicType::CR || t == TopicType::AP;
  // A blank item box whose project id is still 0 does not take this branch; it takes the query's
  // current row below, if there is one.
  if (combo->currentIndex() < 0 && (pra->ItemId(t) != 0 || !item)) {
    // The box shows nothing: no scenario, or an item that is gone. The
    // project keeps its own id and never takes the row the query stands on;
    // the topic holds nothing, so the goals that need it are incomplete.
    id = pra->ItemId(t);
    if (Topic* topic = pra->GetTopic(t)) ClearItemTopic(*topic);
  } else if (q.Active() && q.RecNo() >= 0) {
    id = q.KeyValue();
    if (Topic* topic = pra->GetTopic(t)) topic->LoadFromDataset(q);
  }
  // The id is narrowed to 32 bits for the project's item id.
  pra->SetItemId(t, static_cast<std::int32_t>(id));
  if (!pra->Loading) {
    // The choice is the project's now, as the box shows it: it waits for
    // saving ("Save!") before anything else runs, so that a reload that
    // fails (another program holding the database locked, say) cannot leave
    // it shown but not marked, and dropped unasked later.
    manager_->Modified = true;
    if (hooks_.modified) hooks_.modified();
    // The reload of every item runs each combo's additions below in order
    // (the crop's scope before the application's check); running them again
    // afterwards would judge the application whose method it just cleared.
    UpdateAssessmentInfo();
    // Returns before the switch: UpdateAssessmentInfo fires every type again with Loading set, and
    // those calls run the per-type steps below.
    return;
  }
  switch (t) {
    case TopicType::PE:
      if (hooks_.followSelection) hooks_.followSelection(t, id);
      pra->CheckExceptions("HERBICIDE");
      break;
    case TopicType::CR:
      manager_->SetScopeFromCrop();
      break;
    case TopicType::AP: {
      if (hooks_.followSelection) hooks_.followSelection(t, id);
      bool valid = true;
      try {
        valid = manager_->CropMethodValid();
      } catch (const std::exception&) {
        valid = true;  // no crop selected: nothing to judge
      }
      // The label reflects the latest check; an invalid method is overwritten with kMissing in the
      // project's application.
      lblInvalidCAMcombination_->setVisible(!valid);
      if (!valid) pra->Application().SetValue("AM_ID", kMissing);
      break;
    }
    default:
      if (hooks_.followSelection) hooks_.followSelection(t, id);
  }
}

void SelectionPage::UpdateAssessmentInfo() {
  // Nothing runs until the manager is ready; the panels keep what they show.
  if (!manager_->Ready()) return;
  Project* pra = manager_->PRA();
  // What the boxes name is the project's selection already; until every
  // item of it is loaded and calculated, no goal shows the results of the
  // items before under the new names.
  const auto withhold = [this, pra] {
    // Used on any failure: Loading is cleared, results are dropped and the panels redrawn, so no
    // goal shows results of the earlier items; itemsPending_ makes the next Save or panel request
    // try the reload again.
    pra->Loading = false;
    pra->ClearResults();
    itemsPending_ = true;
    for (TopicType t : kUpdateOrder) panels_[Index(t)]->UpdateSummary();
    if (hooks_.reloaded) hooks_.reloaded();
  };
  try {
    ShowPRASelection();
    pra->Loading = true;
    // With Loading set, SelectionChanged skips the modified path and runs each type's follow-up
    // step instead.
    for (TopicType t : kFireOrder) SelectionChanged(t);
    // Without a projectName hook, the project's name is taken from ItemNames[0].
    pra->ItemNames[static_cast<std::size_t>(Project::ItemNameIndex(TopicType::None))] =
        hooks_.projectName ? hooks_.projectName().toStdString() : pra->ItemNames[0];
    for (TopicType t : kFireOrder)
      pra->ItemNames[static_cast<std::size_t>(Project::ItemNameIndex(t))] = Combo(t)->currentText().toStdString();
    pra->Loading = false;
    pra->Calculate(false);
  } catch (const DatabaseLocked& e) {
    withhold();
    pendingRetry_->start();
    // The timer is already running when this rethrows; the message gains the withheld notice and
    // keeps the original code.
    throw DatabaseLocked(std::string(e.what()) + "\r\n" + kResultsWithheld, e.Code());
  } catch (...) {
    withhold();
    throw;
  }
  // On success nothing is pending, the timer stops and every panel shows the new results.
  itemsPending_ = false;
  pendingRetry_->stop();
  for (TopicType t : kUpdateOrder) panels_[Index(t)]->UpdateSummary();
  if (hooks_.reloaded) hooks_.reloaded();
}

void SelectionPage::LoadPendingItems() {
  // Reloads only when an earlier reload failed; otherwise it does nothing.
  if (itemsPending_) UpdateAssessmentInfo();
}

bool SelectionPage::PendingItemsLoaded() {
  // Errors are shown rather than thrown; the result tells whether the items are now loaded.
  Guarded([this] { LoadPendingItems(); });
  return !itemsPending_;
}

void SelectionPage::RetryPendingItems() {
  // The timer stops itself once nothing is pending or the manager is not ready.
  if (!itemsPending_ || !manager_->Ready()) {
    pendingRetry_->stop();
    return;
  }
  // Not while the user is asked something or has a list open, nor while a
  // run uses the project or the project is being loaded: the next turn.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
  if ((hooks_.busy && hooks_.busy()) || manager_->PRA()->Loading) return;
  DataModule& dm = manager_->Dm();
  // Each open database is checked before reading; if any cannot be read now, the retry waits for
  // the next tick.
  for (int kind : {kMainDb, kAIDb})
    if (Database& db = dm.GetConnection(kind); db.IsOpen() && !db.ReadableNow()) return;
  try {
    UpdateAssessmentInfo();
  } catch (const DatabaseLocked&) {
    // Locked again meanwhile: tried again at the next turn.
  } catch (const std::exception& e) {
    // Any error other than a lock ends the retries and is shown once; itemsPending_ stays set, so
    // the next Save or panel request tries the reload again.
    pendingRetry_->stop();
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what());
  }
}

}  // namespace wb::ui
