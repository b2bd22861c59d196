// Variable definitions: one row of table `variable` of the main database per
// number that the workbench shows, asks for or computes (Variable), the list
// of all definitions in load order (VariableList), and the value of one
// variable inside one topic (VariableValue), which writes through to the
// database field of the edits bound to it and colours them by its state.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/base/constants.h"

namespace wb {

class Database;
class ItemQuery;
class UserDialogs;

enum class VariableType : std::uint8_t { INPUT = 0, INPHID = 1, INTER = 2, OUTPUT = 3, ALL = 4 };

// A set of variable types; holding ALL stands for every type.
class VariableTypeSet {
 public:
  VariableTypeSet() = default;
  VariableTypeSet(std::initializer_list<VariableType> types) {
    for (auto t : types) bits_ = static_cast<std::uint8_t>(bits_ | (1u << static_cast<int>(t)));
  }
  bool Has(VariableType t) const {
    return (bits_ >> static_cast<int>(VariableType::ALL)) & 1u ||
           ((bits_ >> static_cast<int>(t)) & 1u);
  }

 private:
  std::uint8_t bits_ = 0;
};

struct Variable {
  std::int32_t ID = 0;
  VariableType VarType = VariableType::INPUT;
  VariableTopic Topic = VariableTopic::PE;
  std::string Name;
  std::string Label;
  std::string Descr;
  std::string Units;
  double Constant = kMissing;
  double DefaultValue = kMissing;
  std::uint8_t Decimals = 255;
  std::uint8_t Precision = 255;
  std::int32_t ChoiceID = static_cast<std::int32_t>(kMissing);
  std::int32_t OptionID = 0;
  bool HasLookup = false;
  std::string Lookup;
  bool IsDate = false;
  double RangeMin = -std::numeric_limits<double>::infinity();
  double RangeMax = std::numeric_limits<double>::infinity();
  // The minimum itself is refused: the value lies above it (range_min_excl).
  bool RangeMinExcluded = false;
  TopicSet RequiredFor;

  // How the user knows the variable: its label, or its name when it has none.
  const std::string& Caption() const { return Label.empty() ? Name : Label; }
  bool HasConstant() const { return Constant != kMissing; }
  bool HasDefault() const { return DefaultValue != kMissing; }
  // A variable shown without decimals is a count, a flag or an id: it takes
  // whole numbers only.
  bool WholeNumbers() const { return Decimals == 0; }
  // The value lies inside the variable's range (above the minimum when the
  // minimum is excluded); a value that is not a number lies outside.
  bool InRange(double value) const {
    const bool above = RangeMinExcluded ? value > RangeMin : value >= RangeMin;
    return above && value <= RangeMax;
  }
  bool HasRange() const { return RangeMin > -std::numeric_limits<double>::infinity() ||
                                 RangeMax < std::numeric_limits<double>::infinity(); }
  // The range as the hints and messages show it: "min - max" with "-oo" and
  // "+oo" for an open side, " (excluded)" after an excluded minimum, or
  // "unrestricted"; `number` writes a bound.
  template <class Text>
  std::string RangeText(Text number) const {
    if (!HasRange()) return "unrestricted";
    auto bound = [&](double v) -> std::string {
      if (v == -std::numeric_limits<double>::infinity()) return "-oo";
      if (v == std::numeric_limits<double>::infinity()) return "+oo";
      return number(v);
    };
    return bound(RangeMin) + (RangeMinExcluded ? " (excluded)" : "") + " - " + bound(RangeMax);
  }

  // "INPUT", "INPHID", "INTER", "OUTPUT"; WorkbenchError "Undefined
  // situation 1" for any other ordinal.
  static std::string VarTypeAsString(VariableType t);
  // "PE", "CR", "AP", "SC"; "Undefined situation 3" otherwise.
  static std::string TopicAsString(VariableTopic t);
  // The reverse, case-sensitive; "Undefined situation 2" / "Undefined
  // situation 4" for any other text.
  static VariableType StrToVarType(std::string_view s);
  static VariableTopic StrToTopic(std::string_view s);
};

// The req_* columns and the goals they stand for, in the order they are read.
struct RequirementColumn {
  const char* column;
  TopicType goal;
};
extern const std::vector<RequirementColumn> kRequirementColumns;

class VariableList {
 public:
  VariableList() = default;
  // Loads the active definitions of table `variable` ordered by type, topic,
  // choice group and name. A null topic, name, label, descr or unit is
  // reported with a warning dialog and the row still loaded; a type or topic
  // text outside the lists, or a missing req_* column, stops the load with a
  // WorkbenchError.
  static std::unique_ptr<VariableList> Load(Database& main, UserDialogs& dialogs);

  // The first definition whose name equals `name` ignoring letter case.
  Variable* FindByName(std::string_view name);
  const Variable* FindByName(std::string_view name) const;

  int Count() const { return static_cast<int>(items_.size()); }
  Variable& Item(int i) { return *items_[static_cast<std::size_t>(i)]; }
  const Variable& Item(int i) const { return *items_[static_cast<std::size_t>(i)]; }
  // Appends a definition (load order); used by the loader and by tests.
  Variable& Add(Variable v);

 private:
  std::vector<std::unique_ptr<Variable>> items_;
};

class VariableValue;

// Colours of a value edit, 24-bit blue-green-red ($00BBGGRR). kWindowColor
// is a marker for the window's normal background, which the window maps.
inline constexpr std::uint32_t kWindowColor = 0xFF000005u;
inline constexpr std::uint32_t kChoiceGroupColor = 0x4EB6CFu;
inline constexpr std::uint32_t kOptionalColor = 0xB3F8FFu;
inline constexpr std::uint32_t kRequiredColor = 0x00FFFFu;

// A data-aware edit that shows a value: bound to the field of the current
// row of an item query. The window's value edits implement it.
class BoundEdit {
 public:
  virtual ~BoundEdit() = default;
  virtual ItemQuery& Dataset() = 0;
  virtual std::string FieldName() const = 0;
  // 0: coloured by the value's state; other tags keep their colour.
  virtual int Tag() const = 0;
  virtual void SetColor(std::uint32_t bgr) = 0;
  // The change handler, called after every store with the value as sender.
  virtual void ValueChanged(const class VariableValue& sender) = 0;
};

class VariableValue {
 public:
  // Starts at the constant (Defined) or the default (not Defined), else
  // missing. `dialogs` reports failed database writes; may be null.
  explicit VariableValue(const Variable& v, UserDialogs* dialogs = nullptr);

  const Variable& Var() const { return *variable_; }
  double Value() const { return value_; }
  bool Defined() const { return defined_; }

  void BindEdit(BoundEdit* edit) { bound_.push_back(edit); }
  void ClearBoundEdits() { bound_.clear(); }
  const std::vector<BoundEdit*>& BoundEdits() const { return bound_; }

  // The only way a value changes. Without bound edits: the constant when
  // there is one, else v; Defined when the result is not missing. With bound
  // edits: the value (constant wins; a number is kept as given; no value
  // for a null field is the default, except that an edit showing the
  // default of a row that can be written is emptied first) is written into
  // the first edit's field when it differs, Defined follows the field, the
  // edits are coloured and notified. A failed write
  // cancels the row's edit and is reported as an error dialog; the value is
  // then what the row still holds. A reference row (readonly) is not written:
  // the value lives in the project. A database that cannot be written keeps
  // the constant or default of a row in the project alone, and refuses any
  // other change with one message naming its file.
  void StoreValue(double v);
  // The value as its item row gives it (the row's number, or the constant
  // or default that stands for it), taken into the project when an item is
  // loaded or shown: the constant wins; Defined when the result is not
  // missing; the bound edits are coloured and notified as after a store.
  // Nothing is written: showing an item changes no row, and asks nothing of
  // a database another program may hold.
  void TakeValue(double v);

 private:
  void ShowInEdits();
  const Variable* variable_;
  UserDialogs* dialogs_;
  double value_ = kMissing;
  bool defined_ = false;
  std::vector<BoundEdit*> bound_;
};

}  // namespace wb
