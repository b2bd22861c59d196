// A project row loaded into a project through either set of item queries,
// with the defaults of its ids, and the selection written back to the row.
#include "tests/workbench/wb_fixture.h"
#include "workbench/domain/project_selection.h"

namespace {

using wb::FieldValue;
using wb::QuerySet;
using wb::TopicType;
using wbtest::WorkbenchFixture;

// Reads the item name slot of a type through ItemNameIndex; the cast turns the signed index into a
// vector index.
std::string NameOf(wb::Project& p, TopicType t) {
  return p.ItemNames[static_cast<std::size_t>(wb::Project::ItemNameIndex(t))];
}

class ProjectSelection : public WorkbenchFixture {
 protected:
  wb::Database& Main() { return dm->GetConnection(wb::kMainDb); }
  // The column name is quoted as an identifier, and the row must exist, since rows[0] is read.
  std::int64_t Column(int pra, const std::string& column) {
    return Main().Query("SELECT \"" + column + "\" FROM pra WHERE id = ?", {pra}).rows[0][0].AsInteger();
  }
};

TEST_F(ProjectSelection, MainProjectLoadsThroughTheFirstSetWithEveryItemNamed) {
  ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 1, QuerySet::First));
  wb::Project& p = Pra();
  // Row 1 of the seed: Alphazin (2), potatoes (1), three sprays (2), scenarios 1.
  EXPECT_EQ(p.ItemId(TopicType::None), 1);
  EXPECT_EQ(p.ItemId(TopicType::PE), 2);
  EXPECT_EQ(p.ItemId(TopicType::CR), 1);
  EXPECT_EQ(p.ItemId(TopicType::AP), 2);
  EXPECT_EQ(NameOf(p, TopicType::None), "Example: potatoes");
  EXPECT_EQ(NameOf(p, TopicType::PE), "Alphazin");
  EXPECT_EQ(NameOf(p, TopicType::CR), "Potatoes");
  EXPECT_EQ(NameOf(p, TopicType::AP), "Three sprays of 0.5 kg/ha");
  EXPECT_EQ(p.Application().GetValue("AR"), 0.5);
  for (int t = 4; t <= 14; ++t) {
    const auto type = static_cast<TopicType>(t);
    EXPECT_EQ(p.ItemId(type), 1) << wb::AssessmentType2Abbrev(type);
    EXPECT_EQ(NameOf(p, type), "Default") << wb::AssessmentType2Abbrev(type);
    // The window's frames are bound to the first set: it stands on the item.
    EXPECT_EQ(dm->FirstSetQuery(type)->KeyValue(), 1) << wb::AssessmentType2Abbrev(type);
  }
  // A first-set load also moves the pesticide and application queries to the project's items.
  EXPECT_EQ(dm->FirstSetQuery(TopicType::PE)->KeyValue(), 2);
  EXPECT_EQ(dm->FirstSetQuery(TopicType::AP)->KeyValue(), 2);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ProjectSelection, ComparisonProjectLoadsThroughTheSecondSetLeavingTheFirstWhereItIs) {
  // The row is pointed at AP 3 and AQ 2 while the first-set queries stand on item 1, so the test
  // can show that a second-set load leaves them there.
  Main().Exec("UPDATE pra SET ap_id = 3, aq_id = 2 WHERE id = 1");
  wb::ItemQuery& ap1 = *dm->FirstSetQuery(TopicType::AP);
  wb::ItemQuery& aq1 = *dm->FirstSetQuery(TopicType::AQ);
  ap1.Requery();
  ASSERT_TRUE(ap1.Locate("id", FieldValue(1)));
  ASSERT_TRUE(aq1.Locate("id", FieldValue(1)));
  // A separate project built from the same variables and services as the fixture's own.
  wb::Project other(manager->GetService()->Variables(), manager->Services());
  ASSERT_TRUE(wb::LoadProjectSelection(other, *dm, 1, QuerySet::Second));
  EXPECT_EQ(other.ItemId(TopicType::AP), 3);
  EXPECT_EQ(other.ItemId(TopicType::AQ), 2);
  EXPECT_EQ(NameOf(other, TopicType::AP), "Knapsack, two of 0.25 kg/ha");
  EXPECT_EQ(NameOf(other, TopicType::AQ), "Warm water");
  EXPECT_EQ(NameOf(other, TopicType::CR), "Potatoes");
  // The scenario values come from AQ item 2.
  EXPECT_EQ(other.GetAssessment(TopicType::AQ)->Scenario().GetValue("T"), 293.15);
  EXPECT_EQ(ap1.KeyValue(), 1);
  EXPECT_EQ(aq1.KeyValue(), 1);
}

struct DefaultCase {
  const char* name;
  const char* update;  // applied to project 1
  std::int32_t pe, cr, ap, aq;
};

void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class ProjectDefaults : public ProjectSelection, public ::testing::WithParamInterface<DefaultCase> {};

// Each row is loaded through both query sets, which must agree. SW is expected to follow the AQ id
// in every case, and the AQ name is empty only when that id is 0.
TEST_P(ProjectDefaults, IdsTakeTheirDefaults) {
  const DefaultCase& c = GetParam();
  Main().Exec(c.update);
  for (QuerySet set : {QuerySet::First, QuerySet::Second}) {
    wb::Project p(manager->GetService()->Variables(), manager->Services());
    ASSERT_TRUE(wb::LoadProjectSelection(p, *dm, 1, set));
    EXPECT_EQ(p.ItemId(TopicType::PE), c.pe);
    EXPECT_EQ(p.ItemId(TopicType::CR), c.cr);
    EXPECT_EQ(p.ItemId(TopicType::AP), c.ap);
    EXPECT_EQ(p.ItemId(TopicType::AQ), c.aq);
    EXPECT_EQ(p.ItemId(TopicType::SW), c.aq);
    EXPECT_EQ(NameOf(p, TopicType::AQ), c.aq == 0 ? "" : "Default");
  }
}

// Stored ids load as 2, 1, 2, 1. NULL or 0 ids give PE 1, crop 999, AP 1, and 0 for AQ and SW. A
// read-only row loads those same defaults even though its stored ids are unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProjectDefaults,
    ::testing::Values(
        DefaultCase{"AsStored", "UPDATE pra SET readonly = 0", 2, 1, 2, 1},
        DefaultCase{"NullIds", "UPDATE pra SET ai_id = NULL, crop_id = NULL, ap_id = NULL, aq_id = NULL, sw_id = NULL",
                    1, 999, 1, 0},
        DefaultCase{"ZeroIds", "UPDATE pra SET ai_id = 0, crop_id = 0, ap_id = 0, aq_id = 0, sw_id = 0", 1, 999, 1, 0},
        DefaultCase{"ReadOnlyRow", "UPDATE pra SET readonly = 1", 1, 999, 1, 0}),
    [](const ::testing::TestParamInfo<DefaultCase>& i) { return std::string(i.param.name); });

TEST_F(ProjectSelection, SavingWritesTheNonZeroIdsBackAndNamesEveryItem) {
  ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 1));
  wb::ItemQuery& ap = *dm->FirstSetQuery(TopicType::AP);
  ASSERT_TRUE(ap.Locate("id", FieldValue(3)));
  Pra().Application().LoadFromDataset(ap);
  Pra().SetItemId(TopicType::AP, 3);
  wb::ItemQuery& aq = *dm->FirstSetQuery(TopicType::AQ);
  ASSERT_TRUE(aq.Locate("id", FieldValue(2)));
  Pra().GetAssessment(TopicType::AQ)->Scenario().LoadFromDataset(aq);  // sets the project's id
  Pra().SetItemId(TopicType::SW, 0);                                   // nothing selected

  // Saving writes AP 3 and AQ 2. The SW id of 0 leaves sw_id at its stored 1, and ai_id stays at
  // 2. Item names are refreshed as well, and SW's name becomes empty.
  ASSERT_EQ(wb::SaveProjectSelection(Pra(), *dm), wb::SaveResult::Saved);
  EXPECT_EQ(Column(1, "ap_id"), 3);
  EXPECT_EQ(Column(1, "aq_id"), 2);
  EXPECT_EQ(Column(1, "sw_id"), 1);  // an id of 0 leaves its column
  EXPECT_EQ(Column(1, "ai_id"), 2);
  EXPECT_EQ(NameOf(Pra(), TopicType::AP), "Knapsack, two of 0.25 kg/ha");
  EXPECT_EQ(NameOf(Pra(), TopicType::AQ), "Warm water");
  EXPECT_EQ(NameOf(Pra(), TopicType::SW), "");

  // A reload through the second set reads back the written ids, with SW taken from the untouched
  // column.
  wb::Project again(manager->GetService()->Variables(), manager->Services());
  ASSERT_TRUE(wb::LoadProjectSelection(again, *dm, 1, QuerySet::Second));
  EXPECT_EQ(again.ItemId(TopicType::AP), 3);
  EXPECT_EQ(again.ItemId(TopicType::AQ), 2);
  EXPECT_EQ(again.ItemId(TopicType::SW), 1);
}

TEST_F(ProjectSelection, ReadOnlyOrMissingRowIsNotWritten) {
  ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 1));
  Main().Exec("UPDATE pra SET readonly = 1 WHERE id = 1");
  // Requeried after the direct update so the project query holds the new read-only flag.
  dm->PraQuery().Requery();
  Pra().SetItemId(TopicType::AP, 3);
  EXPECT_EQ(wb::SaveProjectSelection(Pra(), *dm), wb::SaveResult::ReadOnly);
  EXPECT_EQ(Column(1, "ap_id"), 2);
  // A project id without a row, such as 77, gives NoRow and cannot be loaded.
  Pra().SetItemId(TopicType::None, 77);
  EXPECT_EQ(wb::SaveProjectSelection(Pra(), *dm), wb::SaveResult::NoRow);
  Pra().SetItemId(TopicType::None, 0);  // no project selected
  EXPECT_EQ(wb::SaveProjectSelection(Pra(), *dm), wb::SaveResult::NoRow);
  EXPECT_FALSE(wb::LoadProjectSelection(Pra(), *dm, 77));
}

TEST_F(ProjectSelection, AnItemThatIsGoneIsReportedAndTheProjectKeepsItsOwnIds) {
  Main().Exec("UPDATE pra SET ap_id = 3, aq_id = 2 WHERE id = 1");
  // The row still points at AP 3 and AQ 2 after both items are deleted.
  Main().Exec("DELETE FROM applications WHERE id = 3");
  Main().Exec("DELETE FROM sc_aquatic WHERE id = 2");
  // Requeried so that the AQ query no longer holds the deleted row.
  dm->FirstSetQuery(TopicType::AQ)->Requery();
  for (QuerySet set : {QuerySet::First, QuerySet::Second}) {
    wb::ItemQuery& ap1 = *dm->FirstSetQuery(TopicType::AP);
    ap1.Requery();
    ASSERT_TRUE(ap1.Locate("id", FieldValue(1)));
    wb::Project p(manager->GetService()->Variables(), manager->Services());
    // Values of an item loaded before must not stay behind.
    ASSERT_TRUE(ap1.Locate("id", FieldValue(2)));
    // The application first takes item 2's values, and the query is then moved back to 1.
    p.Application().LoadFromDataset(ap1);
    ASSERT_TRUE(ap1.Locate("id", FieldValue(1)));

    std::vector<wb::MissingItem> missing;
    // Gone items are collected in type order, AP before AQ.
    ASSERT_TRUE(wb::LoadProjectSelection(p, *dm, 1, set, &missing));
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].type, TopicType::AP);
    EXPECT_EQ(missing[0].id, 3);
    EXPECT_EQ(missing[1].type, TopicType::AQ);
    EXPECT_EQ(wb::MissingItemText(missing[0]), "the application scheme (id 3)");
    EXPECT_EQ(wb::MissingItemText(missing[1]), "the " + wb::AssessmentType2Label(TopicType::AQ) +
                                                   " scenario (id 2)");
    // The project keeps the stored ids of gone items, with an empty name and undefined values.
    EXPECT_EQ(p.ItemId(TopicType::AP), 3);
    EXPECT_EQ(p.ItemId(TopicType::AQ), 2);
    EXPECT_EQ(NameOf(p, TopicType::AP), "");
    EXPECT_TRUE(p.Application().IsUndefined("AR"));
    EXPECT_EQ(p.ItemId(TopicType::PE), 2);  // the others load as usual
    EXPECT_EQ(NameOf(p, TopicType::PE), "Alphazin");
    EXPECT_EQ(ap1.KeyValue(), 1);  // the window's query stays where it was
  }
  // No scenario selected: nothing of the scenario loaded before stays.
  ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 1));
  Main().Exec("UPDATE pra SET te_id = 0 WHERE id = 1");
  // After te_id is set to 0, loading again must drop the scenario values of the first load.
  ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 1));
  EXPECT_EQ(Pra().ItemId(TopicType::TE), 0);
  wb::Topic& te = Pra().GetAssessment(TopicType::TE)->Scenario();
  for (int i = 0; i < te.Count(); ++i)
    EXPECT_EQ(te.Value(i).Value(), -9999.0) << te.Value(i).Var().Name;
  // te_id is restored, so that for the save below only AP and AQ point at deleted items.
  Main().Exec("UPDATE pra SET te_id = 1 WHERE id = 1");

  // Saving writes the project's own ids back, not another item's.
  ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 1));
  // The gone items' ids 3 and 2 are still written back.
  ASSERT_EQ(wb::SaveProjectSelection(Pra(), *dm), wb::SaveResult::Saved);
  EXPECT_EQ(Column(1, "ap_id"), 3);
  EXPECT_EQ(Column(1, "aq_id"), 2);
}

}  // namespace
