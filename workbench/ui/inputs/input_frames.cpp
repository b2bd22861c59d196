/*
 * Builds the variable frames of the input pages and ties them to a project's values. Build walks
 * the manager's INPUT variables; CreateCheckContainer picks a placement table by the variable's
 * topic and, for each goal the variable is required for, finds or makes the titled group inside
 * the named box, and Build then finds or makes the variable's frame in each group and loads it.
 * BindPRA afterwards walks the boxes goal by goal and hands each frame the value whose variable it
 * shows. Boxes are scroll areas made by MakeInputBox and found by object name under root_, so a
 * box the pages lack just skips its groups and bindings.
 */
#include "workbench/ui/inputs/input_frames.h"

#include <algorithm>

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "workbench/base/user_dialogs.h"
#include "workbench/data/data_module.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/project.h"
#include "workbench/ui/inputs/variable_frame.h"

namespace wb::ui {

namespace {

// Pairs a goal with the object name of the scroll area whose content receives that goal's group;
// BoxOf reads the pairing back when values are bound.
struct Placement {
  TopicType goal;
  const char* box;
};

// The goals of each kind of variable, in the order their groups are made,
// with the box that holds the group.
const std::vector<Placement> kScenarioBoxes = {
    {TopicType::AQ, "AQ_box"},     {TopicType::TE, "TE_box"},     {TopicType::BE, "BE_box"},
    {TopicType::NT, "NTA_box"},    {TopicType::GW, "GW_box"},     {TopicType::SW, "SW_box"},
    {TopicType::DI, "DI_box"},     {TopicType::BIRD, "BIRD_box"}, {TopicType::NTTP, "NTTP_box"},
    {TopicType::OI, "OI_box"},     {TopicType::WIO, "WIO_box"}};
// Several goals share one of two boxes here, so one box holds several groups, told apart by the
// goal part of their names; the table order is the order new groups are stacked in a box.
const std::vector<Placement> kPesticideBoxes = {
    {TopicType::AQ, "PE_box_left"},    {TopicType::BE, "PE_box_left"},   {TopicType::TE, "PE_box_left"},
    {TopicType::NT, "PE_box_right"},   {TopicType::GW, "PE_box_right"},  {TopicType::SW, "PE_box_right"},
    {TopicType::DI, "PE_box_right"},   {TopicType::BIRD, "PE_box_left"}, {TopicType::NTTP, "PE_box_right"},
    {TopicType::OI, "PE_box_right"},   {TopicType::WIO, "PE_box_right"}};
// Same split into a left and a right box as for pesticides, in its own order.
const std::vector<Placement> kApplicationBoxes = {
    {TopicType::AQ, "AP_box_left"},    {TopicType::TE, "AP_box_left"},    {TopicType::NT, "AP_box_right"},
    {TopicType::BE, "AP_box_left"},    {TopicType::GW, "AP_box_right"},   {TopicType::SW, "AP_box_right"},
    {TopicType::DI, "AP_box_right"},   {TopicType::NTTP, "AP_box_left"},  {TopicType::BIRD, "AP_box_left"},
    {TopicType::OI, "AP_box_right"},   {TopicType::WIO, "AP_box_right"}};

// Linear search; null for a goal the table lacks.
const char* BoxOf(const std::vector<Placement>& table, TopicType goal) {
  for (const Placement& p : table)
    if (p.goal == goal) return p.box;
  return nullptr;
}

// Every variable frame below `w` that shows the value's variable gets it.
void BindValueToFrames(VariableValue* value, QWidget* w) {
  // Direct children are checked at each level and any non-frame widget is searched further; a
  // frame's own children are not. Matching is by the identity of the Variable object, so a frame
  // loaded from another list's definition gets no value.
  for (QObject* child : w->children()) {
    if (auto* f = qobject_cast<VariableFrame*>(child)) {
      if (f->MyVariable() == &value->Var()) f->BindValue(value);
    } else if (auto* c = qobject_cast<QWidget*>(child)) {
      BindValueToFrames(value, c);
    }
  }
}

void BindValuesToBox(const std::vector<VariableValue*>& values, QWidget* box) {
  // A box the pages lack binds nothing.
  if (!box) return;
  for (VariableValue* v : values) BindValueToFrames(v, box);
}

}  // namespace

QScrollArea* MakeInputBox(const QString& name, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(name);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(area);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(6);
  // The stretch stays the last layout item; CreateCheckContainer inserts groups before it, so they
  // stack at the top in creation order.
  layout->addStretch(1);
  area->setWidget(content);
  return area;
}

QString SubTopicFrameName(const Variable& v, TopicType goal) {
  // This name is how a later Build finds the group it made before instead of making a second one.
  return QString::fromStdString("frame" + Variable::VarTypeAsString(v.VarType) + "_" +
                                Variable::TopicAsString(v.Topic) + "_" + AssessmentType2Abbrev(goal));
}

QString SubTopicTitle(const Variable& v, TopicType goal) {
  // Scenario groups share one title whatever the goal.
  if (v.Topic == VariableTopic::SC) return "Scenario";
  return QString::fromStdString(AssessmentType2Label(goal));
}

VariableFrame* FindVariableFrame(QWidget* parent, const QString& name) {
  const QString full = "frameVariable_" + name;
  // Only direct children of `parent` are searched, and the name must carry the prefix Build gives
  // its frames.
  for (QObject* child : parent->children())
    if (auto* f = qobject_cast<VariableFrame*>(child); f && f->objectName() == full) return f;
  return nullptr;
}

InputFrames::InputFrames(QWidget* root, DataModule& dm, UiServices services)
    : root_(root), dm_(&dm), services_(services) {}

QWidget* InputFrames::Box(const char* name) const {
  // Searches every descendant of root_ and gives the scroll area's content widget, where the
  // groups live; null when no area has that name.
  auto* area = root_->findChild<QScrollArea*>(name);
  return area ? area->widget() : nullptr;
}

void InputFrames::CreateCheckContainer(const Variable& v, std::vector<SubTopicFrame*>& groups) {
  // `groups` is appended to, not cleared; CR variables get no groups and no message, other topics
  // outside the three tables report an error.
  if (v.VarType != VariableType::INPUT) return;
  const std::vector<Placement>* table = nullptr;
  switch (v.Topic) {
    case VariableTopic::SC: table = &kScenarioBoxes; break;
    case VariableTopic::PE: table = &kPesticideBoxes; break;
    case VariableTopic::AP: table = &kApplicationBoxes; break;
    case VariableTopic::CR: return;
    default:
      if (services_.dialogs)
        services_.dialogs->Show(DialogKind::Error, "Error in CreateCheckContainer: unhandled situation!");
      return;
  }
  for (const Placement& p : *table) {
    if (!v.RequiredFor.Has(p.goal)) continue;
    QWidget* box = Box(p.box);
    if (!box) continue;
    const QString name = SubTopicFrameName(v, p.goal);
    // Only direct children of the box content are searched, matching where new groups are created.
    auto* group = box->findChild<SubTopicFrame*>(name, Qt::FindDirectChildrenOnly);
    if (!group) {
      group = new SubTopicFrame(p.goal, SubTopicTitle(v, p.goal), box);
      group->setObjectName(name);
      auto* layout = static_cast<QVBoxLayout*>(box->layout());
      // Inserting at count() - 1 keeps the stretch last: with only the stretch, count is 1 and the
      // group goes to index 0; the next group goes to index 1.
      layout->insertWidget(layout->count() - 1, group);
      group->show();
    }
    groups.push_back(group);
  }
}

void InputFrames::Refresh() {
  for (VariableFrame* f : root_->findChildren<VariableFrame*>()) f->Refresh();
}

void InputFrames::Detach() {
  for (VariableFrame* f : root_->findChildren<VariableFrame*>()) f->Detach();
}

void InputFrames::Build(Manager& manager) {
  // Frames let go of the previous definitions and project before they are loaded again.
  Detach();
  Service* service = manager.GetService();
  if (!service) return;
  VariableList& list = service->Variables();
  for (int i = 0; i < list.Count(); ++i) {
    Variable& v = list.Item(i);
    if (v.VarType != VariableType::INPUT) continue;
    std::vector<SubTopicFrame*> groups;
    // A variable required for several goals gets one frame in each of their groups.
    CreateCheckContainer(v, groups);
    for (SubTopicFrame* g : groups) {
      VariableFrame* f = FindVariableFrame(g, QString::fromStdString(v.Name));
      if (!f) {
        f = new VariableFrame(*dm_, services_, g);
        f->setObjectName(QString::fromStdString("frameVariable_" + v.Name));
        g->AddFrame(f);
        f->show();
      }
      f->LoadVariable(&v);
      f->SetProject(manager.SecondPRA());
    }
  }
  // Runs after every frame exists so each can find its value.
  BindPRA(manager.SecondPRA());
  // Every label in full, the editors of a group one below the other.
  for (SubTopicFrame* g : root_->findChildren<SubTopicFrame*>()) {
    const auto frames = g->findChildren<VariableFrame*>(Qt::FindDirectChildrenOnly);
    // All frames of a group get the widest title any of them needs, never less than the default:
    // needs of 90 and 140 with a smaller default give every frame 140.
    int width = VariableFrame::kTitleWidth;
    for (VariableFrame* f : frames) width = std::max(width, f->TitleWidthNeeded());
    for (VariableFrame* f : frames) f->SetTitleWidth(width);
  }
}

void InputFrames::BindPRA(Project* project) {
  // Without a project nothing is bound.
  if (!project) {
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, "error: PRA not initiated");
    return;
  }
  for (TopicType goal : {TopicType::AQ, TopicType::TE, TopicType::BE, TopicType::NT, TopicType::GW,
                         TopicType::SW, TopicType::DI, TopicType::BIRD, TopicType::NTTP, TopicType::OI,
                         TopicType::WIO}) {
    Assessment* a = project->GetAssessment(goal);
    if (!a) continue;
    std::vector<VariableValue*> scenario;
    // Scenario values are reached by index, so pointers are collected; pesticide and application
    // values come as vectors already.
    for (int i = 0; i < a->Scenario().Count(); ++i) scenario.push_back(&a->Scenario().Value(i));
    BindValuesToBox(scenario, Box(BoxOf(kScenarioBoxes, goal)));
    BindValuesToBox(a->PesticideValues(), Box(BoxOf(kPesticideBoxes, goal)));
    BindValuesToBox(a->ApplicationValues(), Box(BoxOf(kApplicationBoxes, goal)));
  }
}

}  // namespace wb::ui
