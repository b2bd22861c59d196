/*
 * Builds a project over shared variable definitions: three input topics (pesticide, crop,
 * application) and one assessment per goal. Each assessment holds its own scenario topic and
 * pointers to those shared values that its goal requires. Input completeness is counted per
 * assessment from these values. A goal is calculated through the calculation table of the
 * project's services, gated by its input state, the goal switches and the crop's scope string.
 * Results and the PRZMDRESKA fields are cleared together, and item IDs sit in a fixed-index array.
 */
#include "workbench/domain/project.h"

#include "workbench/data/database.h"
#include "workbench/base/user_dialogs.h"

namespace wb {

Service::Service(Database& main, UserDialogs& dialogs) : list_(VariableList::Load(main, dialogs)) {}

// ---------------------------------------------------------------- Assessment

namespace {
// These are pointers into the shared topic, taken once at construction; only values whose variable
// is required for the goal are kept.
std::vector<VariableValue*> ValuesFor(Topic& topic, TopicType goal) {
  std::vector<VariableValue*> out;
  for (int i = 0; i < topic.Count(); ++i)
    if (topic.Value(i).Var().RequiredFor.Has(goal)) out.push_back(&topic.Value(i));
  return out;
}

std::vector<const VariableValue*> AsConst(const std::vector<VariableValue*>& v) {
  return {v.begin(), v.end()};
}
}  // namespace

Assessment::Assessment(Project& project, Topic& application, Topic& crop, Topic& pesticide,
                       VariableList& list, TopicType goal, UserDialogs* dialogs)
    : project_(&project),
      type_(goal),
      scenario_(std::make_unique<Topic>(&project, list, goal, dialogs)),
      pesticide_values_(ValuesFor(pesticide, goal)),
      crop_values_(ValuesFor(crop, goal)),
      application_values_(ValuesFor(application, goal)) {}

CountRec CountValues(const std::vector<const VariableValue*>& values, TopicType goal,
                     bool item_list) {
  CountRec c;
  // In an item list, an ID of 999 counts as not defined.
  auto defined = [&](const VariableValue* v) {
    if (item_list && v->Var().Name == "ID" && v->Value() == 999.0) return false;
    return v->Defined();
  };
  for (const VariableValue* value : values) {
    const Variable& v = value->Var();
    if (v.VarType != VariableType::INPUT && v.VarType != VariableType::INPHID) continue;
    if (!v.RequiredFor.Has(goal)) continue;
    // One defined member of a choice group (same ChoiceID) satisfies every member, so alternative
    // inputs need only one value among them.
    bool group_satisfied = false;
    if (v.ChoiceID != static_cast<std::int32_t>(kMissing))
      for (const VariableValue* other : values)
        if (other->Var().ChoiceID == v.ChoiceID && defined(other)) {
          group_satisfied = true;
          break;
        }
    ++c.Relevant;
    if (defined(value) || group_satisfied) {
      ++c.Defined;
    } else if (v.OptionID > 0) {
      ++c.OptionalMissing;
    } else {
      if (!c.Missing.empty()) c.Missing += ", ";
      c.Missing += v.Caption();
    }
  }
  // State keeps its default when any required value is lacking.
  if (c.Defined == c.Relevant)
    c.State = 1;
  else if (c.Defined + c.OptionalMissing == c.Relevant)
    c.State = 2;
  return c;
}

InputDataRec Assessment::GetInputState() const {
  InputDataRec r;
  r.Pesticide = CountValues(AsConst(pesticide_values_), type_, true);
  r.Crop = CountValues(AsConst(crop_values_), type_, true);
  r.Application = CountValues(AsConst(application_values_), type_, true);
  std::vector<const VariableValue*> sc;
  for (int i = 0; i < scenario_->Count(); ++i) sc.push_back(&scenario_->Value(i));
  r.Scenario = CountValues(sc, type_, false);
  auto complete = [](const CountRec& c) { return c.Defined == c.Relevant; };
  // State 2 tolerates missing optional values in the pesticide only; the crop, application and
  // scenario must be complete.
  if (complete(r.Pesticide) && complete(r.Crop) && complete(r.Application) &&
      complete(r.Scenario))
    r.State = 1;
  else if (complete(r.Crop) && complete(r.Application) && complete(r.Scenario) &&
           r.Pesticide.Defined + r.Pesticide.OptionalMissing == r.Pesticide.Relevant)
    r.State = 2;
  return r;
}

CalcResult Assessment::Calculate() {
  CalcResult result;
  const ProjectServices& s = project_->Services();
  // Dietary (DI) is never calculated here. Other goals need their switch on, their abbreviation in
  // the crop's scope and a calculation table; the table's entry at the goal's integer is called
  // only when it is set.
  if (type_ != TopicType::DI && s.switches.IsOn(type_) &&
      project_->InScope(AssessmentType2Abbrev(type_)) && s.calculations) {
    const GoalCalculation& calc = (*s.calculations)[static_cast<std::size_t>(ToInt(type_))];
    if (calc) calc(*project_, result);
  } else {
    // A goal the settings or the crop's scope leave out has no results:
    // none of an earlier selection stays on show as its own.
    scenario_->ClearValues({VariableType::OUTPUT});
  }
  // A calculation that set no time gets the current one, so every stored LastResult carries a
  // time.
  if (result.CalculatedAt == std::chrono::system_clock::time_point{})
    result.CalculatedAt = std::chrono::system_clock::now();
  LastResult = result;
  return result;
}

// ---------------------------------------------------------------- Project

Project::Project(VariableList& list, ProjectServices services)
    : list_(&list), services_(std::move(services)) {
  UserDialogs* d = services_.dialogs;
  pesticide_ = std::make_unique<Topic>(this, list, TopicType::PE, d);
  crop_ = std::make_unique<Topic>(this, list, TopicType::CR, d);
  application_ = std::make_unique<Topic>(this, list, TopicType::AP, d);
  // Eleven assessments are built over the same three topics; GetAssessment and GetTopic search
  // this list by type.
  for (TopicType g : {TopicType::AQ, TopicType::BIRD, TopicType::BE, TopicType::NT, TopicType::TE,
                      TopicType::NTTP, TopicType::OI, TopicType::WIO, TopicType::GW, TopicType::SW,
                      TopicType::DI})
    assessments_.push_back(
        std::make_unique<Assessment>(*this, *application_, *crop_, *pesticide_, list, g, d));
}

Assessment* Project::GetAssessment(TopicType t) {
  if (IsGoal(t))
    for (auto& a : assessments_)
      if (a->Type() == t) return a.get();
  // A type that is no goal, or a goal not in the list, gives null after an error dialog, shown
  // when dialogs are set.
  if (services_.dialogs)
    services_.dialogs->Show(DialogKind::Error,
                            "error: Can not get Assessment for this TopicType: function "
                            "TPRA.GetAssessment(TopicType : TTopicType): TAssessment;");
  return nullptr;
}

Topic* Project::GetTopic(TopicType t) {
  switch (t) {
    case TopicType::PE:
      return pesticide_.get();
    case TopicType::CR:
      return crop_.get();
    case TopicType::AP:
      return application_.get();
    default:
      break;
  }
  if (IsGoal(t))
    for (auto& a : assessments_)
      if (a->Type() == t) return &a->Scenario();
  if (services_.dialogs)
    services_.dialogs->Show(DialogKind::Error,
                            "error: function TPRA.GetTopic(TopicType : TTopicType): TAssessment;");
  return nullptr;
}

InputDataRec Project::GetInputData(TopicType goal) {
  Assessment* a = GetAssessment(goal);
  return a ? a->GetInputState() : InputDataRec{};
}

void Project::Calculate(bool force) {
  auto run = [&](TopicType g) {
    Assessment* a = GetAssessment(g);
    const InputDataRec in = a->GetInputState();
    // An input state of 0 means required input is lacking: the outputs are cleared instead, unless
    // force asks for the calculation anyway.
    if (in.State != 0 || force)
      a->Calculate();
    else
      a->Scenario().ClearValues({VariableType::OUTPUT});
  };
  for (TopicType g : {TopicType::BIRD, TopicType::BE, TopicType::NT, TopicType::TE,
                      TopicType::NTTP, TopicType::OI, TopicType::WIO, TopicType::DI,
                      TopicType::GW})
    run(g);
  // The PRZMDRESKA fields are reset only after all other goals have run, right before AQ and SW.
  PRZMDRESKAcalcResults.clear();
  PRZMDRESKAwarnings.clear();
  PRZMDRESKAapplications = 0;
  PRZMDRESKAcapped = false;
  run(TopicType::AQ);
  run(TopicType::SW);
}

void Project::ClearResults() {
  for (auto& a : assessments_) {
    a->LastResult = CalcResult{};
    a->Scenario().ClearValues({VariableType::OUTPUT});
  }
  PRZMDRESKAcalcResults.clear();
  PRZMDRESKAwarnings.clear();
  PRZMDRESKAapplications = 0;
  PRZMDRESKAcapped = false;
}

namespace {
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

// Scope is a comma list in which "*" admits every goal, "+AQ" admits AQ, and "-GW" excludes GW
// whatever else admits it. A plain "SW" admits SW only when it is not the first word. For example,
// "*,-GW" admits all goals but GW, "AQ" alone admits nothing, and an empty scope admits every
// goal.
bool Project::InScope(std::string_view abbrev) const {
  bool star = Scope.empty();
  bool admitted = false;
  bool excluded = false;
  std::string_view rest = Scope;
  bool first = true;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view word = TrimBlanks(rest.substr(0, comma));
    if (word == "*") star = true;
    if (!word.empty() && word.front() == '+' && word.substr(1) == abbrev) admitted = true;
    if (!word.empty() && word.front() == '-' && word.substr(1) == abbrev) excluded = true;
    // A plain word counts only after a comma, as in ",AQ,SW".
    if (!first && word == abbrev) admitted = true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
    first = false;
  }
  return (star || admitted) && !excluded;
}

void Project::CheckExceptions(std::string_view name) { CheckInputExceptions(*this, name); }

// The ID and name arrays order their slots differently: SW is 7 here but 14 in ItemNameIndex. A
// type outside the list gives -1.
int Project::ItemIdIndex(TopicType t) {
  switch (t) {
    case TopicType::None: return 0;
    case TopicType::PE: return 1;
    case TopicType::CR: return 2;
    case TopicType::AP: return 3;
    case TopicType::AQ: return 4;
    case TopicType::TE: return 5;
    case TopicType::GW: return 6;
    case TopicType::SW: return 7;
    case TopicType::DI: return 8;
    case TopicType::BE: return 9;
    case TopicType::NT: return 10;
    case TopicType::OI: return 11;
    case TopicType::WIO: return 12;
    case TopicType::NTTP: return 13;
    case TopicType::BIRD: return 14;
  }
  return -1;
}

int Project::ItemNameIndex(TopicType t) {
  switch (t) {
    case TopicType::None: return 0;
    case TopicType::PE: return 1;
    case TopicType::CR: return 2;
    case TopicType::AP: return 3;
    case TopicType::AQ: return 4;
    case TopicType::TE: return 5;
    case TopicType::BE: return 6;
    case TopicType::NT: return 7;
    case TopicType::GW: return 8;
    case TopicType::DI: return 9;
    case TopicType::OI: return 10;
    case TopicType::WIO: return 11;
    case TopicType::NTTP: return 12;
    case TopicType::BIRD: return 13;
    case TopicType::SW: return 14;
  }
  return -1;
}

// A type without a slot reads as ID 0, and SetItemId ignores it.
std::int32_t Project::ItemId(TopicType t) const {
  const int i = ItemIdIndex(t);
  return i < 0 ? 0 : ItemIDs[static_cast<std::size_t>(i)];
}

void Project::SetItemId(TopicType t, std::int32_t id) {
  const int i = ItemIdIndex(t);
  if (i >= 0) ItemIDs[static_cast<std::size_t>(i)] = id;
}

}  // namespace wb
