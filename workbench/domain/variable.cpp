#include "workbench/domain/variable.h"

#include <cmath>

#include "workbench/data/database.h"
#include "workbench/data/item_query.h"
#include "workbench/base/errors.h"
#include "workbench/base/user_dialogs.h"

namespace wb {

const std::vector<RequirementColumn> kRequirementColumns = {
    {"req_aq", TopicType::AQ},    {"req_bird", TopicType::BIRD}, {"req_bee", TopicType::BE},
    {"req_nta", TopicType::NT},   {"req_ter", TopicType::TE},    {"req_nttp", TopicType::NTTP},
    {"req_oi", TopicType::OI},    {"req_wio", TopicType::WIO},   {"req_diet", TopicType::DI},
    {"req_gw", TopicType::GW},    {"req_sw", TopicType::SW},
};

std::string Variable::VarTypeAsString(VariableType t) {
  switch (t) {
    case VariableType::INPUT:
      return "INPUT";
    case VariableType::INPHID:
      return "INPHID";
    case VariableType::INTER:
      return "INTER";
    case VariableType::OUTPUT:
      return "OUTPUT";
    default:
      throw WorkbenchError("Undefined situation 1");
  }
}

std::string Variable::TopicAsString(VariableTopic t) {
  switch (t) {
    case VariableTopic::PE:
      return "PE";
    case VariableTopic::CR:
      return "CR";
    case VariableTopic::AP:
      return "AP";
    case VariableTopic::SC:
      return "SC";
    default:
      throw WorkbenchError("Undefined situation 3");
  }
}

VariableType Variable::StrToVarType(std::string_view s) {
  if (s == "INPUT") return VariableType::INPUT;
  if (s == "INPHID") return VariableType::INPHID;
  if (s == "INTER") return VariableType::INTER;
  if (s == "OUTPUT") return VariableType::OUTPUT;
  throw WorkbenchError("Undefined situation 2");
}

VariableTopic Variable::StrToTopic(std::string_view s) {
  if (s == "PE") return VariableTopic::PE;
  if (s == "CR") return VariableTopic::CR;
  if (s == "AP") return VariableTopic::AP;
  if (s == "SC") return VariableTopic::SC;
  throw WorkbenchError("Undefined situation 4");
}

namespace {

std::string Format(const char* fmt, const std::string& arg) {
  std::string out;
  for (const char* p = fmt; *p; ++p) {
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
      out += arg;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::uint8_t SmallOr255(const FieldValue& f) {
  if (f.IsNull()) return 255;
  const std::int64_t v = f.AsInteger();
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

std::unique_ptr<VariableList> VariableList::Load(Database& main, UserDialogs& dialogs) {
  RowSet rs = main.Query(
      "SELECT * FROM variable WHERE (type <> '') AND (active = 1) "
      "ORDER BY type, topic, choice_id, name COLLATE NOCASE");
  auto col = [&](const char* name) -> int {
    int c = rs.ColumnIndex(name);
    if (c < 0) throw WorkbenchError(std::string("Field '") + name + "' not found");
    return c;
  };
  auto opt = [&](const char* name) { return rs.ColumnIndex(name); };
  const int c_id = col("id"), c_type = col("type"), c_topic = opt("topic"), c_name = opt("name"),
            c_label = opt("label"), c_descr = opt("descr"), c_unit = opt("unit"),
            c_const = opt("constant"), c_default = opt("default"), c_dec = opt("decimals"),
            c_prec = opt("precision"), c_min = opt("range_min"), c_max = opt("range_max"),
            c_excl = opt("range_min_excl"),
            c_choice = opt("choice_id"), c_option = opt("option_id"), c_lookup = opt("lookup");
  std::vector<int> c_req;
  for (const auto& rc : kRequirementColumns) c_req.push_back(col(rc.column));

  auto list = std::make_unique<VariableList>();
  static const FieldValue kNull;
  for (const auto& row : rs.rows) {
    auto at = [&](int c) -> const FieldValue& {
      return c < 0 ? kNull : row[static_cast<std::size_t>(c)];
    };
    Variable v;
    v.ID = static_cast<std::int32_t>(at(c_id).AsInteger());
    if (!at(c_type).IsNull()) v.VarType = Variable::StrToVarType(at(c_type).AsString());
    if (at(c_name).IsNull())
      dialogs.Show(DialogKind::Warning,
                   Format("Table \"variable\": NAME undefined for variable id %d.",
                          std::to_string(v.ID)));
    else
      v.Name = at(c_name).AsString();
    if (at(c_topic).IsNull())
      dialogs.Show(DialogKind::Warning,
                   Format("Table \"variable\": TOPIC undefined for variable \"%s\".", v.Name));
    else
      v.Topic = Variable::StrToTopic(at(c_topic).AsString());
    auto text = [&](int c, const char* warning, std::string& field) {
      if (at(c).IsNull())
        dialogs.Show(DialogKind::Warning, Format(warning, v.Name));
      else
        field = at(c).AsString();
    };
    text(c_label, "Table \"variable\": LABEL undefined for variable \"%s\".", v.Label);
    text(c_descr, "Table \"variable\": DESCR undefined for variable \"%s\".", v.Descr);
    text(c_unit, "Table \"variable\": UNIT undefined for variable \"%s\".", v.Units);
    if (!at(c_min).IsNull()) v.RangeMin = at(c_min).AsDouble();
    if (!at(c_max).IsNull()) v.RangeMax = at(c_max).AsDouble();
    v.RangeMinExcluded = !at(c_excl).IsNull() && at(c_excl).AsBool();
    v.Decimals = SmallOr255(at(c_dec));
    v.Precision = SmallOr255(at(c_prec));
    if (!at(c_const).IsNull()) v.Constant = at(c_const).AsDouble();
    if (!at(c_default).IsNull()) v.DefaultValue = at(c_default).AsDouble();
    for (std::size_t i = 0; i < kRequirementColumns.size(); ++i)
      if (at(c_req[i]).AsBool()) v.RequiredFor.Add(kRequirementColumns[i].goal);
    if (!at(c_choice).IsNull()) v.ChoiceID = static_cast<std::int32_t>(at(c_choice).AsInteger());
    if (!at(c_option).IsNull()) v.OptionID = static_cast<std::int32_t>(at(c_option).AsInteger());
    v.HasLookup = !at(c_lookup).IsNull();
    if (v.HasLookup) v.Lookup = at(c_lookup).AsString();
    v.IsDate = v.Name.find("DATE") != std::string::npos;
    list->Add(std::move(v));
  }
  return list;
}

Variable& VariableList::Add(Variable v) {
  items_.push_back(std::make_unique<Variable>(std::move(v)));
  return *items_.back();
}

Variable* VariableList::FindByName(std::string_view name) {
  for (auto& v : items_)
    if (SameName(v->Name, name)) return v.get();
  return nullptr;
}

const Variable* VariableList::FindByName(std::string_view name) const {
  return const_cast<VariableList*>(this)->FindByName(name);
}

// ---------------------------------------------------------------- VariableValue

namespace {
// A reference row: its values are shown, never written.
bool RowIsReadOnly(const ItemQuery& ds) {
  if (ds.RecNo() < 0 || !ds.HasField("readonly")) return false;
  const FieldValue& mark = ds.Field("readonly");
  return !mark.IsNull() && mark.AsBool();
}

// The value the row holds for the variable: its constant, else the field,
// or the default when the field is null (missing when there is none, or the
// field holds no number).
double HeldValue(const Variable& var, const ItemQuery& ds, const std::string& field) {
  if (var.HasConstant()) return var.Constant;
  try {
    if (ds.RecNo() < 0 || !ds.HasField(field)) return kMissing;
    const FieldValue& f = ds.Field(field);
    return f.IsNull() ? var.DefaultValue : f.AsDouble();
  } catch (const std::exception&) {
    return kMissing;
  }
}
}  // namespace

VariableValue::VariableValue(const Variable& v, UserDialogs* dialogs)
    : variable_(&v), dialogs_(dialogs) {
  if (v.HasConstant()) {
    value_ = v.Constant;
    defined_ = true;
  } else if (v.HasDefault()) {
    value_ = v.DefaultValue;
  }
}

void VariableValue::StoreValue(double v) {
  const Variable& var = *variable_;
  if (bound_.empty()) {
    value_ = var.HasConstant() ? var.Constant : v;
    defined_ = value_ != kMissing;
    return;
  }
  BoundEdit& first = *bound_.front();
  ItemQuery& ds = first.Dataset();
  const std::string field = first.FieldName();
  // Whether the database may be written now, asked before the value
  // changes: it follows its file's protection, and a file write-protected
  // again, moved or replaced is not written.
  const bool rowReadOnly = RowIsReadOnly(ds);
  const bool dbReadOnly = !rowReadOnly && ds.Db() && !ds.Db()->MayWrite();

  const double shown = value_;
  value_ = var.HasConstant() ? var.Constant : v;
  const bool nullField = ds.RecNo() >= 0 && ds.HasField(field) && ds.Field(field).IsNull();
  const bool writable = !rowReadOnly && !dbReadOnly;
  // An empty field stands for the default: the row is shown so. A number
  // given is stored as given. No value given for an empty field is the
  // default where the row cannot be written; where it can, an edit that
  // shows the default is emptied first, as one whose field holds the number
  // would be, and takes the default once it is left empty again.
  const bool byDefault =
      value_ == kMissing && var.HasDefault() && nullField && (!writable || shown == kMissing);
  if (byDefault) value_ = var.DefaultValue;
  const bool fromDefinition = var.HasConstant() || byDefault;
  if (rowReadOnly || (dbReadOnly && fromDefinition)) {
    // A reference row is never written, nor a constant or a default into a
    // database that cannot be written: the value lives in the project alone.
    defined_ = value_ != kMissing;
  } else if (dbReadOnly) {
    // The row keeps what it holds, and so does the value: a change that
    // cannot be stored is refused, once, in words.
    const double held = HeldValue(var, ds, field);
    if (value_ != held && dialogs_)
      dialogs_->Show(DialogKind::Error, ds.Db()->NotWritableReason() + "\r\nThe value of " +
                                            var.Caption() + " was not saved.");
    value_ = held;
    defined_ = held != kMissing;
  } else {
    try {
      if (value_ == kMissing) {
        // A field that is empty already is not written again.
        if (!nullField) {
          ds.Edit();
          ds.SetField(field, FieldValue());
          ds.Post();
        }
      } else {
        const FieldValue& current = ds.Field(field);
        if (current.IsNull() || current.IsText() || current.AsDouble() != value_) {
          ds.Edit();
          ds.SetField(field, FieldValue(value_));
          ds.Post();
        }
      }
    } catch (const std::exception& e) {
      ds.Cancel();
      // The value is what the row still holds: nothing shows a value that
      // was not kept.
      value_ = HeldValue(var, ds, field);
      if (dialogs_) {
        // A file that cannot be written (write-protected, or on a full
        // disk) or that another program holds is said in words, with the
        // field's caption; the engine's own refusals keep their text.
        const bool inWords = dynamic_cast<const DatabaseNotWritable*>(&e) != nullptr ||
                             dynamic_cast<const DatabaseFull*>(&e) != nullptr ||
                             dynamic_cast<const DatabaseLocked*>(&e) != nullptr;
        dialogs_->Show(DialogKind::Error,
                       (inWords ? std::string(e.what()) + "\r\nThe value of " + var.Caption()
                                : "Error updating database due to:\r\n" + std::string(e.what()) +
                                      "\r\nThe value of " + var.Name) +
                           " was not saved.");
      }
    }
    try {
      defined_ = !ds.Field(field).IsNull();
    } catch (const std::exception&) {
      defined_ = false;
    }
  }
  ShowInEdits();
}

void VariableValue::TakeValue(double v) {
  const Variable& var = *variable_;
  value_ = var.HasConstant() ? var.Constant : v;
  defined_ = value_ != kMissing;
  ShowInEdits();
}

void VariableValue::ShowInEdits() {
  const Variable& var = *variable_;
  for (BoundEdit* e : bound_) {
    if (e->Tag() != 0) continue;
    if (defined_)
      e->SetColor(kWindowColor);
    else if (var.ChoiceID > 0)
      e->SetColor(kChoiceGroupColor);
    else if (var.OptionID > 0)
      e->SetColor(kOptionalColor);
    else
      e->SetColor(kRequiredColor);
  }
  for (BoundEdit* e : bound_) e->ValueChanged(*this);
}

}  // namespace wb
