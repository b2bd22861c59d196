// Project journeys through the whole main window: a selection changed on
// the Home page, saved and loaded again after a restart; a read-only
// project that cannot be saved; an item a project uses deleted on its page,
// then the project loaded: it names the item and keeps its own ids.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "tests/window/main_window_fixture.h"
#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/manager.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/project_management.h"

namespace {

using wb::DialogAnswer;
using wb::TopicType;
using wb::ui::ManageItemFrame;

class ProjectJourneyTest : public wintest::ProjectJourneyFixture {
 protected:
  // Chooses an entry of a combo as the user does.
  void Choose(const char* combo, const QString& text) {
    // "dbLkp": the project selector's list (each item frame has one).
    auto* c = std::string(combo) == "dbLkp" ? Frame("frameManagePRA")->Lookup() : Find<QComboBox>(combo);
    ASSERT_NE(c, nullptr) << combo;
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << combo << ": " << text.toStdString();
    c->setCurrentIndex(i);
    emit c->activated(i);
  }
  QString Shown(const char* combo) { return Find<QComboBox>(combo)->currentText(); }
  QPushButton* Save() { return Find<QPushButton>("btnSavePRA"); }
  ManageItemFrame* Frame(const char* name) { return Find<ManageItemFrame>(name); }
  void Restart() {
    CloseWithYes();
    ASSERT_FALSE(window->isVisible());
    StartOnCopies();
  }
};

TEST_F(ProjectJourneyTest, ASavedSelectionIsFoundAgainAfterARestart) {
  StartOnCopies();
  Choose("dbLkp", "Example: potatoes");  // the project selector
  Choose("lkpAI", "Betamethrin");
  Choose("lkpAP", "Knapsack, two of 0.25 kg/ha");
  Choose("lkpAQ", "Warm water");
  Choose("lkpBIRD", "Refined");
  EXPECT_EQ(Save()->text(), "Save!");
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(Save()->text(), "Save");
  EXPECT_EQ(Column(1, "ai_id"), 3);
  EXPECT_EQ(Column(1, "ap_id"), 3);
  const auto ids = Pra().ItemIDs;

  Restart();  // no save question: nothing unsaved
  EXPECT_FALSE(services.dialogs.Saw("Do you want to save the selection changes"));
  // The start-up selection: project 1 loaded, shown as the current project
  // holds it.
  EXPECT_EQ(Frame("frameManagePRA")->Lookup()->currentText(), "Example: potatoes");
  EXPECT_EQ(Pra().ItemIDs, ids);
  EXPECT_EQ(Shown("lkpAI"), "Betamethrin");
  EXPECT_EQ(Shown("lkpAP"), "Knapsack, two of 0.25 kg/ha");
  EXPECT_EQ(Shown("lkpAQ"), "Warm water");
  EXPECT_EQ(Shown("lkpBIRD"), "Refined");
  EXPECT_EQ(Shown("lkpCrop"), "Potatoes");
  EXPECT_EQ(Pra().Application().GetValue("AR"), 0.25);
  EXPECT_EQ(Pra().Pesticide().GetValue("KOC"), 172400.0);
  EXPECT_EQ(Pra().GetAssessment(TopicType::AQ)->Scenario().GetValue("T"), 293.15);
  EXPECT_EQ(Save()->text(), "Save");
  CloseWithYes();
}

TEST_F(ProjectJourneyTest, AReadOnlyProjectCannotBeSaved) {
  StartOnCopies();
  Main().Exec("UPDATE pra SET readonly = 1 WHERE id = 1");
  Frame("frameManagePRA")->BtnRefreshClick();
  Choose("dbLkp", "Example: potatoes");
  // It loads with the default items and no scenario.
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 1);
  EXPECT_EQ(Pra().ItemId(TopicType::AP), 1);
  EXPECT_EQ(Pra().ItemId(TopicType::AQ), 0);
  Choose("lkpAP", "Knapsack, two of 0.25 kg/ha");
  EXPECT_EQ(Save()->text(), "Save!");
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(Column(1, "ap_id"), 2);
  EXPECT_EQ(Save()->text(), "Save!");
  // Nor can it be edited or deleted.
  QTest::mouseClick(Frame("frameManagePRA")->EditButton(), Qt::LeftButton);
  EXPECT_TRUE(services.dialogs.Saw("Cannot edit this item."));
  services.dialogs.answers = {DialogAnswer::Yes, DialogAnswer::No};  // close; don't save
  window->close();
}

TEST_F(ProjectJourneyTest, AnItemDeletedOnItsPageIsNamedWhenItsProjectLoads) {
  StartOnCopies();
  Choose("dbLkp", "Example: potatoes");
  ASSERT_EQ(Pra().ItemId(TopicType::AP), 2);
  // The application page: delete the project's scheme.
  window->Action("actPageApplication")->trigger();
  ManageItemFrame* apps = Frame("frameManageItemApplication");
  EXPECT_EQ(apps->Lookup()->currentText(), "Three sprays of 0.5 kg/ha");
  services.dialogs.answers = {DialogAnswer::Ok};
  QTest::mouseClick(apps->DeleteButton(), Qt::LeftButton);
  ASSERT_TRUE(services.dialogs.Saw("Are you sure you want to delete \"Three sprays of 0.5 kg/ha\"?"));
  ASSERT_EQ(Main().Query("SELECT count(*) FROM applications WHERE id = 2").rows[0][0].AsInteger(), 0);

  window->Action("actPageHome")->trigger();
  services.dialogs.shown.clear();
  Choose("dbLkp", "Example: potatoes");
  EXPECT_TRUE(services.dialogs.Saw("the application scheme (id 2)"));
  EXPECT_EQ(Pra().ItemId(TopicType::AP), 2);  // its own id, not another item's
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 2);
  EXPECT_EQ(Shown("lkpAP"), "");
  EXPECT_TRUE(Pra().Application().IsUndefined("AR"));
  EXPECT_EQ(Save()->text(), "Save");
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(Column(1, "ap_id"), 2);
  CloseWithYes();
}

}  // namespace
