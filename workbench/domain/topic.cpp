#include "workbench/domain/topic.h"

#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"
#include "workbench/base/errors.h"
#include "workbench/domain/number_text.h"
#include "workbench/domain/project.h"
#include "workbench/base/user_dialogs.h"

namespace wb {

namespace {
bool Holds(const Variable& v, TopicType type) {
  switch (type) {
    case TopicType::PE:
      return v.Topic == VariableTopic::PE;
    case TopicType::CR:
      return v.Topic == VariableTopic::CR;
    case TopicType::AP:
      return v.Topic == VariableTopic::AP;
    default:
      return IsGoal(type) && v.Topic == VariableTopic::SC && v.RequiredFor.Has(type);
  }
}

std::string Fill(const char* fmt, std::string_view name, const std::string& label) {
  std::string out;
  int n = 0;
  for (const char* p = fmt; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += n++ == 0 ? std::string(name) : label;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// A stored input outside its variable's range (kept by a database of an
// earlier version or written by another program) is no value a calculation
// may use. A constant always holds.
bool OutsideItsRange(const VariableValue& v) {
  const Variable& d = v.Var();
  if (v.Value() == kMissing || d.HasConstant()) return false;
  if (d.VarType != VariableType::INPUT && d.VarType != VariableType::INPHID) return false;
  return !d.InRange(v.Value());
}

std::string NumberText(double v) { return FormatFloatGeneral(v, 15, 0); }
}  // namespace

Topic::Topic(Project* project, VariableList& list, TopicType type, UserDialogs* dialogs)
    : project_(project), type_(type), dialogs_(dialogs) {
  for (int i = 0; i < list.Count(); ++i)
    if (Holds(list.Item(i), type))
      values_.push_back(std::make_unique<VariableValue>(list.Item(i), dialogs));
}

std::string Topic::Label() const {
  try {
    return AssessmentType2Label(type_);
  } catch (const WorkbenchError&) {
    return {};
  }
}

VariableValue* Topic::Find(std::string_view name) {
  for (auto& v : values_)
    if (v->Var().Name == name) return v.get();
  return nullptr;
}

const VariableValue* Topic::Find(std::string_view name) const {
  return const_cast<Topic*>(this)->Find(name);
}

double Topic::GetValue(std::string_view name) {
  double result = kNotInTopic;
  if (const VariableValue* v = Find(name)) result = v->Value();
  if (result == kNotInTopic) {
    const std::string text =
        Fill("GetValue: Variable %s not defined as part of \"%s\".", name, Label());
    if (dialogs_) dialogs_->Show(DialogKind::Error, text);
    AddMessage(text);
    return kMissing;
  }
  // The user knows the value by its label, as the input pages show it.
  const VariableValue& value = *Find(name);
  const Variable& v = value.Var();
  if (result == kMissing) {
    AddMessage(Fill("GetValue: No value defined for %s, part of \"%s\".", v.Caption(), Label()));
    return kMissing;
  }
  if (OutsideItsRange(value)) {
    AddMessage("GetValue: The value " + NumberText(result) + " of " + v.Caption() + " lies outside its range " +
               v.RangeText(NumberText) + " and is not used, part of \"" + Label() + "\".");
    return kMissing;
  }
  return result;
}

void Topic::SetValue(std::string_view name, double value) {
  VariableValue* v = Find(name);
  if (!v) {
    AddMessage(Fill("SetValue: Variable %s not defined as part of \"%s\".", name, Label()));
    return;
  }
  v->StoreValue(value);
}

bool Topic::IsUndefined(std::string_view name) const {
  const VariableValue* v = Find(name);
  return !v || v->Value() == kMissing || OutsideItsRange(*v);
}

void Topic::ClearValues(VariableTypeSet types) {
  for (auto& v : values_)
    if (types.Has(v->Var().VarType)) v->StoreValue(kMissing);
}

void Topic::LoadValues(ItemQuery& q) {
  // Every column is read before a value is stored, so that a column that
  // holds no number leaves the topic as it was.
  for (auto& value : values_) {
    const Variable& v = value->Var();
    if (!q.HasField(v.Name)) continue;
    const FieldValue& f = q.Field(v.Name);
    try {
      f.AsDouble();
    } catch (const DatabaseError&) {
      const std::string id = q.HasField("id") ? q.Field("id").AsString() : std::string("?");
      const std::string name = q.HasField("name") ? q.Field("name").AsString() : std::string();
      throw WorkbenchError("The " + Label() + " item \"" + name + "\" (id " + id + ", table " +
                           TopicTable(type_) + "): the field " + v.Name + " holds \"" + f.AsString() +
                           "\", which is not a number (a full stop separates the decimals).");
    }
  }
  // The values are taken as the row gives them, a constant or a default
  // standing for its field: loading an item (to show it on a page, say)
  // writes nothing into its row.
  for (auto& value : values_) {
    const Variable& v = value->Var();
    if (!q.HasField(v.Name)) continue;
    const FieldValue f = q.Field(v.Name);
    if (v.HasConstant())
      value->TakeValue(v.Constant);
    else if (f.IsNull() && v.HasDefault())
      value->TakeValue(v.DefaultValue);
    else if (f.IsNull())
      value->TakeValue(kMissing);
    else
      value->TakeValue(f.AsDouble());
  }
}

void Topic::LoadFromDataset(ItemQuery& q) {
  const FieldValue id = q.Field("id");
  ItemID = static_cast<std::int32_t>(id.AsInteger());
  Name = q.HasField("name") ? q.Field("name").AsString() : std::string();
  Descr = q.HasField("descr") ? q.Field("descr").AsString() : std::string();
  LoadValues(q);
  if (IsGoal(type_) && project_)
    project_->SetItemId(type_, id.IsNull() ? 0 : static_cast<std::int32_t>(id.AsInteger()));
}

bool Topic::LoadById(int id) {
  if (!project_ || !project_->Dm()) return false;
  ItemQuery* q = project_->Dm()->SecondSetQuery(type_);
  if (!q) return false;
  q->Requery();  // opens it, or reads rows changed since
  if (!q->Locate("id", FieldValue(id))) return false;
  ItemID = id;
  Name = q->HasField("name") ? q->Field("name").AsString() : std::string();
  Descr = q->HasField("descr") ? q->Field("descr").AsString() : std::string();
  LoadValues(*q);
  return true;
}

}  // namespace wb
