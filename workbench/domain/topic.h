// A topic: the values of one item of a project (the pesticide, the crop, the
// application scheme, or the scenario of one protection goal), read and
// written by variable name, and the messages that reading, deriving and
// calculating produce for the user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/base/constants.h"
#include "workbench/domain/variable.h"

namespace wb {

class ItemQuery;
class Project;
class UserDialogs;

class Topic {
 public:
  // Holds one value per variable of the topic, in list order: the variables
  // of topic PE, CR or AP for the item topics; for a goal the SC variables
  // whose RequiredFor holds the goal (every type, outputs included).
  Topic(Project* project, VariableList& list, TopicType type, UserDialogs* dialogs);

  TopicType Type() const { return type_; }
  Project* Owner() const { return project_; }
  int Count() const { return static_cast<int>(values_.size()); }
  VariableValue& Value(int i) { return *values_[static_cast<std::size_t>(i)]; }
  const VariableValue& Value(int i) const { return *values_[static_cast<std::size_t>(i)]; }
  // The first value whose variable name equals `name` (case-sensitive).
  VariableValue* Find(std::string_view name);
  const VariableValue* Find(std::string_view name) const;

  // The value of the name. A name outside the topic shows an error dialog,
  // adds "GetValue: Variable %s not defined as part of "%s"." and gives
  // -9999; a missing value adds "GetValue: No value defined for %s, part of
  // "%s"." with the variable's label and gives -9999. A stored input outside
  // its variable's range (no constant) is not used: it adds "GetValue: The
  // value %s of %s lies outside its range %s and is not used, part of "%s"."
  // and gives -9999.
  double GetValue(std::string_view name);
  // Stores through VariableValue::StoreValue; a name outside the topic adds
  // "SetValue: Variable %s not defined as part of "%s"." and changes nothing.
  void SetValue(std::string_view name, double value);
  // True when the name is not part of the topic, its value is -9999 or it is
  // a stored input outside its variable's range.
  bool IsUndefined(std::string_view name) const;
  // Stores -9999 into every value whose variable type is in the set.
  void ClearValues(VariableTypeSet types);

  // Loads the current row of an item query: id, name, descr and every value
  // whose variable has a column (constant wins over a differing column, the
  // default fills a null one). A goal's topic also sets the project's id of
  // the goal. WorkbenchError when a column is not a number.
  void LoadFromDataset(ItemQuery& q);
  // Loads the row with that id from the data module's second query set;
  // false (nothing changed) when there is none.
  bool LoadById(int id);

  void AddMessage(const std::string& text) { messages_.push_back(text); }
  void ClearMessages() { messages_.clear(); }
  const std::vector<std::string>& Messages() const { return messages_; }

  std::int32_t ItemID = 0;
  std::string Name;
  std::string Descr;

 private:
  void LoadValues(ItemQuery& q);
  std::string Label() const;

  Project* project_;
  TopicType type_;
  UserDialogs* dialogs_;
  std::vector<std::unique_ptr<VariableValue>> values_;
  std::vector<std::string> messages_;
};

}  // namespace wb
