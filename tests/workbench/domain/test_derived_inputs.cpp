/*
 * Checks, case by case, the rule that CheckExceptions applies for the name of one changed input.
 * Each case sets pesticide and application values on a project built over a nine-definition list,
 * then calls CheckExceptions with that name. It then compares the resulting values, the dialogs
 * shown and the option id of EC50_M. Every case also checks that the aquatic scenario's message is
 * cleared while the bee scenario's message stays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tests/support/case_name.h"
#include "tests/workbench/domain/variable_list_builder.h"
#include "workbench/base/user_dialogs.h"
#include "workbench/domain/project.h"

namespace {

using wb::kMissing;
using wb::TopicType;
using wb::VariableTopic;

// M writes a missing value in the case tables.
constexpr double M = kMissing;

// A name left out of before keeps the value the project starts with, which is missing in the cases
// below. ec50m_option defaults to 1, the option EC50_M is defined with.
struct RuleCase {
  const char* label;
  const char* changed;
  std::map<std::string, double> before;  // pesticide and application values
  std::map<std::string, double> after;   // values expected afterwards
  bool dialog = false;
  int ec50m_option = 1;                  // option id of EC50_M afterwards
};
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.label; }

class DerivedInputs : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DerivedInputs, RuleAppliedAfterTheNamedChange) {
  const RuleCase& c = GetParam();
  wb::VariableList list;
  wbtest::AddDefs(list, {{.name = "KOM"}, {.name = "KOC"}, {.name = "NOAEL_T_M"},
                         {.name = "SF_MAMMALS"}, {.name = "ADI_CALC"}, {.name = "HERBICIDE"},
                         {.name = "EC50_M", .option = 1},
                         {.name = "N", .topic = VariableTopic::AP},
                         {.name = "I", .topic = VariableTopic::AP}});
  wb::DialogLog dialogs;
  wb::ProjectServices s;
  s.dialogs = &dialogs;
  wb::Project pra(list, s);
  auto topic = [&](const std::string& name) -> wb::Topic& {
    return name == "N" || name == "I" ? pra.Application() : pra.Pesticide();
  };
  for (const auto& [name, value] : c.before) topic(name).SetValue(name, value);
  // Messages are placed before the call to show what it clears: the aquatic scenario's must be
  // gone afterwards, the bee scenario's must remain.
  pra.GetAssessment(TopicType::AQ)->Scenario().AddMessage("old");
  pra.Pesticide().AddMessage("old");
  pra.GetAssessment(TopicType::BE)->Scenario().AddMessage("kept");

  pra.CheckExceptions(c.changed);

  for (const auto& [name, value] : c.after)
    EXPECT_NEAR(topic(name).Find(name)->Value(), value, 1e-9) << name;
  EXPECT_EQ(dialogs.shown.size(), c.dialog ? 1u : 0u);
  if (c.dialog) {
    EXPECT_EQ(dialogs.shown[0].text, "Time Interval must be > 0 if Nr of Applications is > 1!");
  }
  // The herbicide rule changes the definition in the shared list, so the option id is read from
  // the list.
  EXPECT_EQ(list.FindByName("EC50_M")->OptionID, c.ec50m_option);
  EXPECT_TRUE(pra.GetAssessment(TopicType::AQ)->Scenario().Messages().empty());
  EXPECT_EQ(pra.GetAssessment(TopicType::BE)->Scenario().Messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DerivedInputs,
    ::testing::Values(
        RuleCase{"KOM gives KOC", "KOM", {{"KOM", 10}}, {{"KOC", 17.24}}},
        RuleCase{"KOC gives KOM", "KOC", {{"KOC", 17.24}}, {{"KOM", 10}}},
        RuleCase{"KOM zero leaves KOC", "KOM", {{"KOM", 0}, {"KOC", 5}}, {{"KOC", 5}}},
        RuleCase{"KOM missing leaves KOC", "KOM", {{"KOC", 5}}, {{"KOC", 5}, {"KOM", M}}},
        RuleCase{"NOAEL and safety factor give the ADI", "SF_MAMMALS",
                 {{"NOAEL_T_M", 5}, {"SF_MAMMALS", 100}}, {{"ADI_CALC", 0.05}}},
        RuleCase{"zero safety factor leaves the ADI", "NOAEL_T_M",
                 {{"NOAEL_T_M", 5}, {"SF_MAMMALS", 0}, {"ADI_CALC", 0.2}}, {{"ADI_CALC", 0.2}}},
        RuleCase{"one application needs no interval", "N", {{"N", 1}, {"I", 14}}, {{"I", 0}}},
        RuleCase{"several applications need an interval", "I", {{"N", 3}, {"I", 0}}, {{"I", 1}},
                 true},
        RuleCase{"interval kept", "N", {{"N", 3}, {"I", 7}}, {{"I", 7}}},
        RuleCase{"herbicide makes EC50_M required and clears 0", "HERBICIDE",
                 {{"HERBICIDE", 1}, {"EC50_M", 0}}, {{"EC50_M", M}}, false, 0},
        RuleCase{"herbicide keeps an entered EC50_M", "EC50_M",
                 {{"HERBICIDE", 1}, {"EC50_M", 0.3}}, {{"EC50_M", 0.3}}, false, 0},
        RuleCase{"other pesticides keep EC50_M missing, optional", "HERBICIDE", {{"HERBICIDE", 0}},
                 {{"EC50_M", M}}},
        RuleCase{"unknown herbicide flag keeps EC50_M", "HERBICIDE", {}, {{"EC50_M", M}}},
        RuleCase{"any other name only clears messages", "DT50_SOIL", {{"KOM", 10}},
                 {{"KOC", M}}}),
    [](const auto& info) { return testsupport::CaseName(info.param.label); });

}  // namespace
