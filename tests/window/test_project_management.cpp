// Project management on the Home page: loading a project into the current
// project, saving its selection with the "Save!" flag, the question before
// unsaved changes are lost (and only then), read-only projects, items that
// are gone, and the start-up selection.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/window/main_window_fixture.h"
#include "tests/window/modal.h"
#include "tests/window/window_support.h"
#include "tests/workbench/wb_fixture.h"
#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/project.h"
#include "workbench/ui/inputs/edit_item_form.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/project_management.h"

namespace {

using wb::DialogAnswer;
using wb::TopicType;
using wb::ui::EditItemForm;
using wb::ui::ProjectManagement;

constexpr const char* kSaveQuestion =
    "Do you want to save the selection changes to the current project?";

class ProjectManagementTest : public wbtest::WorkbenchFixture {
 protected:
  void SetUp() override {
    WorkbenchFixture::SetUp();
    Main().Exec(
        "INSERT INTO pra (id, name, descr, readonly, ai_id, crop_id, ap_id, aq_id, bird_id) "
        "VALUES (2, 'Reference: maize', 'Delivered with the database', 1, 3, 2, 3, 2, 2)");
    dm->PraQuery().Requery();
    pm = std::make_unique<ProjectManagement>(*manager, form, ui);
    pm->UpdateAssessmentInfo = [this] { ++updates; };
    pm->ShowPRASelection = [this] { ++shows; };
    pm->Configure();
    pm->show();
  }
  wb::Database& Main() { return dm->GetConnection(wb::kMainDb); }
  std::int64_t Column(int pra, const std::string& column) {
    return Main().Query("SELECT \"" + column + "\" FROM pra WHERE id = ?", {pra}).rows[0][0].AsInteger();
  }
  QComboBox* Selector() { return pm->findChild<QComboBox*>("dbLkp"); }
  QPushButton* Save() { return pm->findChild<QPushButton*>("btnSavePRA"); }
  void Choose(const QString& name) {
    const int i = Selector()->findText(name);
    ASSERT_GE(i, 0) << name.toStdString();
    Selector()->setCurrentIndex(i);
    emit Selector()->activated(i);
  }
  // The selector gets the focus (sent directly: a window in the background
  // gets no focus events).
  void Enter(Qt::FocusReason reason) {
    QFocusEvent event(QEvent::FocusIn, reason);
    QApplication::sendEvent(Selector(), &event);
  }
  // What a selection combo of the Home page does with a change: the item
  // loaded into the current project, its id taken, the flag set.
  void SelectItem(TopicType t, int id) {
    wb::ItemQuery& q = *dm->FirstSetQuery(t);
    ASSERT_TRUE(q.Locate("id", wb::FieldValue(id)));
    Pra().GetTopic(t)->LoadFromDataset(q);
    Pra().SetItemId(t, id);
    pm->MarkModified();
  }

  wintest::ScriptedDialogs ui;
  EditItemForm form{ui};
  std::unique_ptr<ProjectManagement> pm;
  int updates = 0;
  int shows = 0;
};

TEST_F(ProjectManagementTest, SelectingAProjectLoadsItsIdsAndClearsTheFlag) {
  manager->Modified = true;
  pm->UpdateSaveCaption();
  EXPECT_EQ(Save()->text(), "Save!");
  Choose("Example: potatoes");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 1);
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 2);
  EXPECT_EQ(Pra().ItemId(TopicType::AP), 2);
  EXPECT_EQ(Pra().ItemId(TopicType::AQ), 1);
  EXPECT_EQ(Pra().Application().GetValue("AR"), 0.5);
  // The window's item queries stand on the project's items.
  EXPECT_EQ(dm->FirstSetQuery(TopicType::AP)->KeyValue(), 2);
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(manager->Modified);
  EXPECT_EQ(Save()->text(), "Save");
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ProjectManagementTest, AReadOnlyProjectLoadsTheDefaultsAndCannotBeSaved) {
  Choose("Reference: maize");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 2);
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 1);
  EXPECT_EQ(Pra().ItemId(TopicType::CR), 999);
  EXPECT_EQ(Pra().ItemId(TopicType::AP), 1);
  EXPECT_EQ(Pra().ItemId(TopicType::AQ), 0);
  EXPECT_EQ(shows, 1);
  // Its selection can still change, but Save writes nothing, and says so.
  SelectItem(TopicType::AP, 2);
  EXPECT_EQ(Save()->text(), "Save!");
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(Column(2, "ap_id"), 3);
  EXPECT_EQ(Save()->text(), "Save!");
  EXPECT_FALSE(manager->CompareDirty);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text,
            "The project \"Reference: maize\" is read-only: the selection was not saved.\r\n"
            "Make a new project (New) to keep it.");
}

// The journey: a project's selection changed, saved, and loaded again by a
// workbench started anew finds every selection and value.
TEST_F(ProjectManagementTest, ASavedProjectLoadsAgainWithEverySelectionAndValue) {
  Choose("Example: potatoes");
  SelectItem(TopicType::PE, 3);
  SelectItem(TopicType::AP, 3);
  SelectItem(TopicType::AQ, 2);
  SelectItem(TopicType::BIRD, 2);
  Pra().SetItemId(TopicType::SW, 0);  // a scenario cleared keeps its stored id
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(Save()->text(), "Save");
  EXPECT_FALSE(manager->Modified);
  EXPECT_TRUE(manager->CompareDirty);
  const auto saved = Pra().ItemIDs;

  wb::DialogLog log;
  wb::DataModule dm2(log);
  wb::Manager manager2(dm2, log);
  ASSERT_TRUE(manager2.OpenDatabase(dbs.Path("main"), wb::kMainDb));
  ASSERT_TRUE(manager2.OpenDatabase(dbs.Path("ai"), wb::kAIDb));
  ProjectManagement again(manager2, form, ui);
  again.Configure();
  again.show();
  auto* selector = again.findChild<QComboBox*>("dbLkp");
  const int i = selector->findText("Example: potatoes");
  ASSERT_GE(i, 0);
  emit selector->activated(i);
  wb::Project& p = *manager2.PRA();
  for (std::size_t k = 0; k < saved.size(); ++k)
    EXPECT_EQ(p.ItemIDs[k], k == static_cast<std::size_t>(wb::Project::ItemIdIndex(TopicType::SW))
                                ? 1
                                : saved[k])
        << k;
  EXPECT_EQ(p.Pesticide().Name, "Betamethrin");
  EXPECT_EQ(p.Pesticide().GetValue("KOC"), 172400.0);
  EXPECT_EQ(p.Application().GetValue("AR"), 0.25);
  EXPECT_EQ(p.GetAssessment(TopicType::AQ)->Scenario().GetValue("T"), 293.15);
  EXPECT_EQ(p.ItemNames[static_cast<std::size_t>(wb::Project::ItemNameIndex(TopicType::BIRD))],
            "Refined");
}

TEST_F(ProjectManagementTest, NoAtTheQuestionKeepsTheFlagAndTheQuestionComesAgain) {
  Choose("Example: potatoes");
  SelectItem(TopicType::AQ, 2);
  // The selector getting the focus asks.
  ui.answers.push_back(DialogAnswer::No);
  Enter(Qt::TabFocusReason);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{kSaveQuestion});
  EXPECT_EQ(ui.shown[0].buttons, wb::DialogButtons::YesNo);
  EXPECT_EQ(Save()->text(), "Save!");
  EXPECT_EQ(Column(1, "aq_id"), 1);
  // The window getting active again does not ask, nor a click into the
  // selector (what the click then picks does).
  Enter(Qt::ActiveWindowFocusReason);
  Enter(Qt::MouseFocusReason);
  EXPECT_EQ(ui.shown.size(), 1u);
  // At the close of the main window; this time Yes saves.
  ui.answers.push_back(DialogAnswer::Yes);
  pm->AskSaveSelection();
  EXPECT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(Column(1, "aq_id"), 2);
  EXPECT_EQ(Save()->text(), "Save");
  // Nothing changed: nothing asked.
  pm->AskSaveSelection();
  EXPECT_EQ(ui.shown.size(), 2u);
}

TEST_F(ProjectManagementTest, NewAsksFirstThenMakesTheProject) {
  Choose("Example: potatoes");
  SelectItem(TopicType::AP, 3);
  ui.answers = {DialogAnswer::Yes, DialogAnswer::No};  // save; then an empty project
  wintest::WhenModal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "New Project");
    auto* name = d.findChild<QLineEdit*>("edtName");
    name->clear();
    QTest::keyClicks(name, "Empty project");
    QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  QTest::mouseClick(pm->findChild<QPushButton*>("btnNew"), Qt::LeftButton);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].text, kSaveQuestion);
  EXPECT_EQ(ui.shown[1].text, "Use the current settings for the new item?");
  EXPECT_EQ(Column(1, "ap_id"), 3);  // saved before the new project
  EXPECT_EQ(Selector()->currentText(), "Empty project");
  // The new project is loaded: an empty project gets the default items and
  // the default scenario of every goal, stored in its row.
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 1);
  EXPECT_EQ(Pra().ItemId(TopicType::CR), 999);
  EXPECT_EQ(Pra().ItemId(TopicType::AQ), 1);
  EXPECT_EQ(Pra().ItemId(TopicType::WIO), 1);
  const int id = static_cast<int>(Pra().ItemId(TopicType::None));
  EXPECT_EQ(Column(id, "ai_id"), 1);
  EXPECT_EQ(Column(id, "crop_id"), 999);
  for (const char* c : {"aq_id", "te_id", "be_id", "nt_id", "gw_id", "sw_id", "di_id", "bird_id",
                        "nttp_id", "oi_id", "wio_id"})
    EXPECT_EQ(Column(id, c), 1) << c;
  EXPECT_TRUE(manager->CompareDirty);
}

// The New Project dialog starts in its name box, its name selected: a name
// typed at once, a space in it, names the project, and Enter saves it. (With
// the focus on OK the space pressed OK, making "Copy of ..." unasked.)
TEST_F(ProjectManagementTest, ANameTypedIntoTheNewProjectDialogNamesTheProject) {
  Choose("Example: potatoes");
  const std::int64_t projects = Main().Query("SELECT count(*) FROM pra").rows[0][0].AsInteger();
  ui.answers = {DialogAnswer::Yes};  // a copy of the current settings
  wintest::WhenModal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "New Project");
    // Typed where the dialog puts the keys.
    QTest::keyClicks(d.focusWidget(), "My potatoes");
    QTest::keyClick(d.focusWidget(), Qt::Key_Return);
  });
  QTest::mouseClick(pm->findChild<QPushButton*>("btnNew"), Qt::LeftButton);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"Use the current settings for the new item?"}));
  EXPECT_EQ(Selector()->currentText().toStdString(), "My potatoes");
  EXPECT_EQ(Main().Query("SELECT count(*) FROM pra").rows[0][0].AsInteger(), projects + 1);
  EXPECT_EQ(Main().Query("SELECT count(*) FROM pra WHERE name = 'My potatoes'").rows[0][0].AsInteger(), 1);
  EXPECT_EQ(Column(static_cast<int>(Pra().ItemId(TopicType::None)), "ap_id"), Column(1, "ap_id"));
}

// A new project, a copy or an empty one, is loaded as it is stored: nothing
// is left unsaved, Save reads "Save", and the next occasion asks nothing.
// The pending change is asked about once, before the project is made: Yes
// stores it, No drops it (a copy is then made of the project as stored).
TEST_F(ProjectManagementTest, ANewProjectIsLoadedUnmodified) {
  const struct {
    DialogAnswer save;
    DialogAnswer copy;
    const char* name;
  } cases[] = {{DialogAnswer::Yes, DialogAnswer::Yes, "Copied project"},
               {DialogAnswer::Yes, DialogAnswer::No, "Empty project"},
               {DialogAnswer::No, DialogAnswer::Yes, "Copy of the stored project"},
               {DialogAnswer::No, DialogAnswer::No, "Empty project, change dropped"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Choose("Example: potatoes");
    const std::int64_t stored = Column(1, "ap_id");
    const int ap = stored == 3 ? 2 : 3;
    SelectItem(TopicType::AP, ap);  // unsaved: saved or dropped at the question
    ASSERT_EQ(Save()->text(), "Save!");
    ui.shown.clear();
    ui.answers = {c.save, c.copy};
    const QString name = c.name;
    wintest::WhenModal([name](QDialog& d) {
      auto* edit = d.findChild<QLineEdit*>("edtName");
      edit->clear();
      QTest::keyClicks(edit, name);
      QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    QTest::mouseClick(pm->findChild<QPushButton*>("btnNew"), Qt::LeftButton);
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{kSaveQuestion, "Use the current settings for the new item?"}));
    EXPECT_TRUE(ui.answers.empty());
    const std::int64_t kept = c.save == DialogAnswer::Yes ? ap : stored;
    EXPECT_EQ(Column(1, "ap_id"), kept);
    ASSERT_EQ(Selector()->currentText(), name);
    EXPECT_NE(Pra().ItemId(TopicType::None), 1);
    // A copy holds the stored selection; an empty project the default items.
    EXPECT_EQ(Pra().ItemId(TopicType::AP), c.copy == DialogAnswer::Yes ? kept : 1);
    EXPECT_EQ(Column(static_cast<int>(Pra().ItemId(TopicType::None)), "ap_id"), Pra().ItemId(TopicType::AP));
    EXPECT_FALSE(manager->Modified);
    EXPECT_EQ(Save()->text(), "Save");
    pm->AskSaveSelection();
    EXPECT_EQ(ui.shown.size(), 2u);
  }
}

// The journey: an item a project uses is deleted; loading the project names
// it and keeps the project's own ids.
TEST_F(ProjectManagementTest, AProjectWhoseItemWasDeletedNamesItAndKeepsItsIds) {
  Choose("Example: potatoes");
  // Delete the project's application scheme through its frame.
  wb::ui::ManageItemFrame apps(*manager, form, ui);
  apps.ItemTopicType = TopicType::AP;
  apps.SetItemQuery(dm->FirstSetQuery(TopicType::AP));
  ASSERT_TRUE(apps.SelectItem(2));
  ui.answers.push_back(DialogAnswer::Ok);
  apps.BtnDeleteClick();
  ASSERT_EQ(Main().Query("SELECT count(*) FROM applications WHERE id = 2").rows[0][0].AsInteger(), 0);
  ui.shown.clear();

  pm->frameManagePRAbtnRefreshClick();  // the selector loads the project again
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, wb::DialogKind::Warning);
  EXPECT_EQ(ui.shown[0].text,
            "The project \"Example: potatoes\" uses items that no longer exist:\r\n"
            "the application scheme (id 2)\r\n"
            "The project keeps their ids; choose other items and save the project.");
  EXPECT_EQ(Pra().ItemId(TopicType::AP), 2);
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 2);
  EXPECT_TRUE(Pra().Application().IsUndefined("AR"));
  // Saving keeps the row's own id.
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(Column(1, "ap_id"), 2);
}

TEST_F(ProjectManagementTest, TheStartUpSelectionLoadsTheProjectTheSelectorShows) {
  pm->ResetSelection();
  EXPECT_FALSE(Pra().Loading);
  EXPECT_EQ(Selector()->currentText(), "Example: potatoes");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 1);
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 2);  // the stored items, not the defaults
  EXPECT_EQ(Pra().ItemId(TopicType::AP), 2);
  EXPECT_EQ(Pra().ItemId(TopicType::AQ), 1);
  EXPECT_EQ(updates, 1);  // shown and calculated
  EXPECT_EQ(Save()->text(), "Save");
}

// Project 1 gone: the project the selector stands on is loaded; no project
// at all: none is current, and Save says it wrote nothing.
TEST_F(ProjectManagementTest, WithoutProjectOneTheSelectorAndTheCurrentProjectStayOneRow) {
  Main().Exec("DELETE FROM pra WHERE id = 1");
  pm->frameManagePRAbtnRefreshClick();
  pm->ResetSelection();
  EXPECT_EQ(Selector()->currentText(), "Reference: maize");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 2);

  Main().Exec("DELETE FROM pra");
  pm->frameManagePRAbtnRefreshClick();
  EXPECT_EQ(Selector()->currentText(), "");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 0);
  SelectItem(TopicType::AP, 3);
  ui.shown.clear();
  QTest::mouseClick(Save(), Qt::LeftButton);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, wb::DialogKind::Error);
  EXPECT_EQ(ui.shown[0].text,
            "The selection was not saved: no project is selected.\r\n"
            "Choose a project or make a new one (New), then save.");
  EXPECT_EQ(Save()->text(), "Save!");
}

// In the window: a new application scheme made on its page changes no
// project's selection. Home's Save reads "Save", and New on Home asks no
// save question.
class ProjectManagementWindowTest : public wintest::MainWindowFixture {};

TEST_F(ProjectManagementWindowTest, ANewItemOnItsPageLeavesTheSelectionUnmodified) {
  StartOnCopies();
  QPushButton* save = window->Projects()->SaveButton();
  ASSERT_EQ(save->text(), "Save");
  window->Action("actPageApplication")->trigger();
  wb::ui::ManageItemFrame* apps = window->ItemFrame(TopicType::AP);
  ASSERT_NE(apps, nullptr);
  ASSERT_FALSE(apps->IsReadOnly());
  services.dialogs.answers.push_back(DialogAnswer::No);  // an empty scheme
  wintest::WhenModal([](QDialog& d) {
    auto* edit = d.findChild<QLineEdit*>("edtName");
    edit->clear();
    QTest::keyClicks(edit, "Four sprays");
    QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  wintest::Click(apps, "btnNew");
  ASSERT_EQ(apps->Lookup()->currentText(), "Four sprays");
  ASSERT_EQ(services.dialogs.shown.size(), 1u) << services.dialogs.Last();

  window->Action("actPageHome")->trigger();
  EXPECT_EQ(save->text(), "Save");
  EXPECT_FALSE(context->manager->Modified);
  services.dialogs.shown.clear();
  services.dialogs.answers.push_back(DialogAnswer::Cancel);
  wintest::Click(window->Projects()->Frame(), "btnNew");
  EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{"Use the current settings for the new item?"});
  CloseWithYes();
  EXPECT_FALSE(services.dialogs.Saw(kSaveQuestion));
}

}  // namespace
