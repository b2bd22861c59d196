// Variable lists built in memory for tests of the domain rules, without a
// database: one call per definition.
#pragma once

#include <initializer_list>
#include <string>

#include "workbench/domain/variable.h"

namespace wbtest {

struct Def {
  std::string name;
  wb::VariableTopic topic = wb::VariableTopic::PE;
  wb::VariableType type = wb::VariableType::INPUT;
  std::initializer_list<wb::TopicType> goals = {};
  int choice = -9999;
  int option = 0;
  double constant = wb::kMissing;
  double default_value = wb::kMissing;
};

inline void AddDefs(wb::VariableList& list, std::initializer_list<Def> defs) {
  for (const Def& d : defs) {
    wb::Variable v;
    v.ID = list.Count() + 1;
    v.Name = d.name;
    v.Topic = d.topic;
    v.VarType = d.type;
    for (auto g : d.goals) v.RequiredFor.Add(g);
    v.ChoiceID = d.choice;
    v.OptionID = d.option;
    v.Constant = d.constant;
    v.DefaultValue = d.default_value;
    list.Add(v);
  }
}

}  // namespace wbtest
