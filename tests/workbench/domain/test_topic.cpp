/*
 * Tests how a topic holds the values of the variables that belong to it and how it reports names
 * it does not hold. TopicTest builds a small in-memory variable list and a project over it, whose
 * pesticide and aquatic-scenario topics are checked for membership, messages and clearing. The
 * WorkbenchFixture tests load topics from database rows through item queries, by cursor position
 * or by id, and check constants, defaults, texts and recorded item ids.
 */
#include "tests/workbench/domain/variable_list_builder.h"
#include "tests/workbench/wb_fixture.h"

namespace {

using wb::kMissing;
using wb::TopicType;
using wb::VariableTopic;
using wb::VariableType;
using wbtest::AddDefs;
using wbtest::WorkbenchFixture;

class TopicTest : public ::testing::Test {
 protected:
  TopicTest() {
    // Definitions without a topic land in the pesticide topic; SF_F_A and PEC_AQ#191 belong to the
    // AQ scenario through their goal, and DGW to GW only.
    AddDefs(list, {{.name = "KOC"},
                   {.name = "KOM"},
                   {.name = "CONST", .constant = 4.0},
                   {.name = "OUT", .type = VariableType::OUTPUT},
                   {.name = "SF_F_A", .topic = VariableTopic::SC, .goals = {TopicType::AQ}},
                   {.name = "PEC_AQ#191",
                    .topic = VariableTopic::SC,
                    .type = VariableType::OUTPUT,
                    .goals = {TopicType::AQ}},
                   {.name = "DGW", .topic = VariableTopic::SC, .goals = {TopicType::GW}}});
    services.dialogs = &dialogs;
    pra = std::make_unique<wb::Project>(list, services);
  }
  // Declared before pra, so the list, log and services are built before the project and destroyed
  // after it.
  wb::VariableList list;
  wb::DialogLog dialogs;
  wb::ProjectServices services;
  std::unique_ptr<wb::Project> pra;
};

TEST_F(TopicTest, TopicsHoldTheirVariablesInListOrder) {
  wb::Topic& pe = pra->Pesticide();
  // Four: KOC, KOM, CONST and OUT; OUT is last, as in the definitions.
  ASSERT_EQ(pe.Count(), 4);
  EXPECT_EQ(pe.Value(0).Var().Name, "KOC");
  EXPECT_EQ(pe.Value(3).Var().Name, "OUT");
  wb::Topic& aq = pra->GetAssessment(TopicType::AQ)->Scenario();
  ASSERT_EQ(aq.Count(), 2);  // inputs and outputs of the goal only
  EXPECT_EQ(aq.Value(1).Var().Name, "PEC_AQ#191");
  // No definition has the crop topic.
  EXPECT_EQ(pra->Crop().Count(), 0);
}

TEST_F(TopicTest, GetValueReportsMissingValuesAndNamesOutsideTheTopic) {
  wb::Topic& pe = pra->Pesticide();
  pe.SetValue("KOC", 100);
  EXPECT_EQ(pe.GetValue("KOC"), 100);
  EXPECT_TRUE(pe.Messages().empty());

  // A name of the topic without a value adds a message on each call but shows no dialog.
  EXPECT_EQ(pe.GetValue("KOM"), kMissing);
  EXPECT_EQ(pe.GetValue("KOM"), kMissing);  // added again
  EXPECT_EQ(pe.Messages(), (std::vector<std::string>(
                               2, "GetValue: No value defined for KOM, part of \"Pesticide\".")));
  EXPECT_TRUE(dialogs.shown.empty());

  // Names compare with their letter case inside a topic.
  EXPECT_EQ(pe.GetValue("koc"), kMissing);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, wb::DialogKind::Error);
  EXPECT_EQ(dialogs.shown[0].text, "GetValue: Variable koc not defined as part of \"Pesticide\".");
  EXPECT_EQ(pe.Messages().back(), dialogs.shown[0].text);

  // A stored -9998 reads as a name outside the topic.
  pe.SetValue("KOM", wb::kNotInTopic);
  // Second dialog, so the stored marker behaves exactly like the unknown name above.
  EXPECT_EQ(pe.GetValue("KOM"), kMissing);
  EXPECT_EQ(dialogs.shown.size(), 2u);

  pe.ClearMessages();
  // DGW exists in the list but not in this topic, so the store is refused with a message.
  pe.SetValue("DGW", 3);
  EXPECT_EQ(pe.Messages(), (std::vector<std::string>{
                               "SetValue: Variable DGW not defined as part of \"Pesticide\"."}));
  wb::Topic& aq = pra->GetAssessment(TopicType::AQ)->Scenario();
  aq.GetValue("KOC");
  EXPECT_EQ(aq.Messages().back(),
            "GetValue: Variable KOC not defined as part of \"Aquatic ecosystem\".");
}

TEST_F(TopicTest, IsUndefinedAndClearValues) {
  wb::Topic& pe = pra->Pesticide();
  pe.SetValue("KOC", 1);
  pe.SetValue("OUT", 2);
  EXPECT_FALSE(pe.IsUndefined("KOC"));
  EXPECT_TRUE(pe.IsUndefined("KOM"));
  // An unknown name counts as undefined and, unlike GetValue, adds no message.
  EXPECT_TRUE(pe.IsUndefined("NOTHING"));
  EXPECT_TRUE(pe.Messages().empty());
  // Only OUTPUT values are cleared; KOC keeps 1.
  pe.ClearValues({VariableType::OUTPUT});
  EXPECT_TRUE(pe.IsUndefined("OUT"));
  EXPECT_FALSE(pe.IsUndefined("KOC"));
  pe.ClearValues({VariableType::ALL});
  EXPECT_TRUE(pe.IsUndefined("KOC"));
  EXPECT_EQ(pe.GetValue("CONST"), 4.0);  // a constant stays
}

TEST_F(WorkbenchFixture, LoadingARowAppliesConstantsAndDefaults) {
  wb::Database& db = dm->GetConnection(wb::kMainDb);
  // A0 and DGW, changed here, show what a constant and a default do against the row.
  db.Exec("UPDATE sc_groundwater SET A0 = 9, DGW = NULL, THETA = NULL WHERE id = 2");
  wb::ItemQuery& q = *dm->FirstSetQuery(TopicType::GW);
  // Requery so the query reads the row as updated above.
  q.Requery();
  ASSERT_TRUE(q.Locate("id", 2));
  wb::Topic& gw = Pra().GetAssessment(TopicType::GW)->Scenario();
  gw.LoadFromDataset(q);
  EXPECT_EQ(gw.ItemID, 2);
  EXPECT_EQ(gw.Name, "Shallow groundwater");
  EXPECT_EQ(gw.Descr, "Groundwater at 0.5 m");
  EXPECT_EQ(gw.GetValue("A0"), 2.3);    // constant wins over the column
  EXPECT_EQ(gw.GetValue("DGW"), 1.0);   // default fills the null column
  EXPECT_EQ(gw.GetValue("CF_GW"), 1.0);
  // Values without a column in the row keep their previous state.
  EXPECT_TRUE(gw.IsUndefined("X1#219"));  // no column: unchanged
  // Scenario topics record the loaded id in the project per topic type; untouched types stay 0.
  EXPECT_EQ(Pra().ItemId(TopicType::GW), 2);
  EXPECT_EQ(Pra().ItemId(TopicType::AQ), 0);

  // A pesticide row: ID and the texts through the query's aliases.
  wb::ItemQuery& ai = *dm->FirstSetQuery(TopicType::PE);
  ASSERT_TRUE(ai.Locate("ID", 3));
  Pra().Pesticide().LoadFromDataset(ai);
  EXPECT_EQ(Pra().Pesticide().Name, "Betamethrin");
  EXPECT_EQ(Pra().Pesticide().GetValue("KOC"), 172400.0);
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 0);  // item topics leave the ids alone

  // A column that is not a number is an error to the caller.
  db.Exec("UPDATE sc_groundwater SET THETA = 'wet' WHERE id = 2");
  q.Requery();
  // THETA now holds text, so conversion fails and the load throws.
  EXPECT_THROW(gw.LoadFromDataset(q), wb::WorkbenchError);
}

TEST_F(WorkbenchFixture, LoadByIdUsesTheSecondQuerySet) {
  wb::Topic& birds = Pra().GetAssessment(TopicType::BIRD)->Scenario();
  ASSERT_TRUE(birds.LoadById(2));
  EXPECT_EQ(birds.Name, "Refined");
  EXPECT_EQ(birds.GetValue("PT"), 0.5);
  EXPECT_EQ(Pra().ItemId(TopicType::BIRD), 0);

  // Rows changed since the query was first opened are read as they are now.
  dm->GetConnection(wb::kMainDb).Exec("UPDATE sc_birds SET PT = 0.25 WHERE id = 2");
  ASSERT_TRUE(birds.LoadById(2));
  EXPECT_EQ(birds.GetValue("PT"), 0.25);

  // An unknown id returns false and keeps the previously loaded id and name.
  EXPECT_FALSE(birds.LoadById(42));
  EXPECT_EQ(birds.ItemID, 2);
  EXPECT_EQ(birds.Name, "Refined");
  EXPECT_FALSE(Pra().Crop().LoadById(1));  // no crop query in the second set
  ASSERT_TRUE(Pra().Pesticide().LoadById(4));
  EXPECT_EQ(Pra().Pesticide().Name, "Gammaconazole");
}

}  // namespace
