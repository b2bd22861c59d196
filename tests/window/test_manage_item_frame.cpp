// The manage-item frame on the deployment data: selecting loads the item
// into the input pages' project; new items as copies or empty, edit and
// delete, read-only items protected, the list following every change.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/window/modal.h"
#include "tests/window/window_support.h"
#include "tests/workbench/wb_fixture.h"
#include "workbench/data/data_module.h"
#include "workbench/data/database.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/project.h"
#include "workbench/ui/inputs/edit_item_form.h"
#include "workbench/ui/inputs/manage_item_frame.h"

namespace {

using wb::DialogAnswer;
using wb::TopicType;
using wb::ui::EditItemForm;
using wb::ui::ManageItemFrame;

class ManageItemFrameTest : public wbtest::WorkbenchFixture {
 protected:
  void SetUp() override {
    WorkbenchFixture::SetUp();
    frame = std::make_unique<ManageItemFrame>(*manager, form, ui);
    frame->ItemTopicType = TopicType::AP;
    frame->NewCaption = "New Application";
    frame->EditCaption = "Edit Application";
    frame->NameLabel = "Application :";
    frame->SetItemQuery(dm->FirstSetQuery(TopicType::AP));
    frame->show();
  }
  wb::ItemQuery& Query() { return *frame->GetItemQuery(); }
  wb::Database& Main() { return dm->GetConnection(wb::kMainDb); }
  std::int64_t Count(const std::string& table) {
    return Main().Query("SELECT count(*) FROM " + table).rows[0][0].AsInteger();
  }
  QComboBox* Lookup() { return frame->findChild<QComboBox*>("dbLkp"); }
  QString Memo() { return frame->findChild<QPlainTextEdit*>("dbmmDescr")->toPlainText(); }
  void Press(const char* button) {
    QTest::mouseClick(frame->findChild<QPushButton*>(button), Qt::LeftButton);
  }
  // Chooses the list entry as a user does.
  void Choose(const QString& name) {
    const int i = Lookup()->findText(name);
    ASSERT_GE(i, 0) << name.toStdString();
    Lookup()->setCurrentIndex(i);
    emit Lookup()->activated(i);
  }
  void Answer(DialogAnswer a) { ui.answers.push_back(a); }
  wb::Topic& ApplicationTopic() { return manager->SecondPRA()->Application(); }

  wintest::ScriptedDialogs ui;
  EditItemForm form{ui};
  std::unique_ptr<ManageItemFrame> frame;
};

TEST_F(ManageItemFrameTest, ChoosingAnItemShowsItsDescriptionAndLoadsItIntoTheInputProject) {
  // Read-only items first, then by name.
  ASSERT_EQ(Lookup()->count(), 3);
  EXPECT_EQ(Lookup()->itemText(0), "Default");
  Choose("Knapsack, two of 0.25 kg/ha");
  EXPECT_EQ(Query().KeyValue(), 3);
  EXPECT_EQ(Memo(), "Knapsack with dermal protection, 7 days apart from 20 March");
  EXPECT_EQ(ApplicationTopic().ItemID, 3);
  EXPECT_EQ(ApplicationTopic().GetValue("AR"), 0.25);
  // The current project is not touched.
  EXPECT_NE(manager->PRA()->Application().ItemID, 3);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ManageItemFrameTest, ShownAgainTheListFollowsTheSharedQuery) {
  Choose("Default");
  frame->hide();
  // The Home page's selection moves the query it shares with the frame.
  ASSERT_TRUE(Query().Locate("id", 3));
  frame->show();
  EXPECT_EQ(Lookup()->currentText(), "Knapsack, two of 0.25 kg/ha");
  EXPECT_EQ(Memo(), "Knapsack with dermal protection, 7 days apart from 20 March");
  // What Delete names is what the list shows.
  Answer(DialogAnswer::Cancel);
  Press("btnDelete");
  EXPECT_EQ(ui.Texts(),
            std::vector<std::string>{"Are you sure you want to delete \"Knapsack, two of 0.25 kg/ha\"?"});
  // Selected by the window (the page of the current item), the memo follows.
  ASSERT_TRUE(frame->SelectItem(2));
  EXPECT_EQ(Memo(), "Airborne, 14 days apart from 1 June");
}

TEST_F(ManageItemFrameTest, TheProjectFrameLoadsNoTopic) {
  frame->ItemTopicType = TopicType::None;
  frame->SetItemQuery(&dm->PraQuery());
  const auto before = ApplicationTopic().ItemID;
  Choose("Example: potatoes");
  EXPECT_EQ(Memo(), "Alphazin on potatoes, default scenarios");
  EXPECT_EQ(ApplicationTopic().ItemID, before);
  EXPECT_TRUE(ui.shown.empty());  // no "GetTopic" error either
}

TEST_F(ManageItemFrameTest, NewAsACopyIsSelectedAfterTheEditorCloses) {
  Choose("Three sprays of 0.5 kg/ha");
  Answer(DialogAnswer::Yes);
  wintest::WhenModal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "New Application");
    EXPECT_EQ(d.findChild<QLineEdit*>("edtName")->text(), "Copy of Three sprays of 0.5 kg/ha");
    QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  Press("btnNew");
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Use the current settings for the new item?"});
  EXPECT_EQ(ui.shown[0].buttons, wb::DialogButtons::YesNoCancel);
  EXPECT_EQ(Lookup()->count(), 4);
  EXPECT_EQ(Lookup()->currentText(), "Copy of Three sprays of 0.5 kg/ha");
  EXPECT_EQ(Query().Field("name").AsString(), "Copy of Three sprays of 0.5 kg/ha");
  EXPECT_EQ(Query().Field("AR").AsDouble(), 0.5);  // the values copied
  EXPECT_EQ(ApplicationTopic().ItemID, Query().KeyValue());
  EXPECT_TRUE(manager->CompareDirty);
  EXPECT_FALSE(manager->Modified);  // the project's selection is as it was
}

// A copy the database refuses is said with the reason, nothing is added
// and the list stays on the item. Refused by a rule of the table, at the
// editor's OK, where the copy is written (the editor stays open to be
// cancelled); and by another program holding the file locked while it
// writes, at once: the copy's name cannot be chosen, so it is said with the
// item and no editor opens.
TEST_F(ManageItemFrameTest, ACopyTheDatabaseRefusesIsSaidWithTheReason) {
  const std::string lockedText = wb::LockedText(dbs.Path("main"));
  const struct {
    const char* title;
    std::function<void(wb::Database&)> refuse, allow;
    std::string reason;
    bool atOk;  // refused at the editor's OK, else before any editor opens
  } cases[] = {
      {"a rule of the table",
       [](wb::Database& other) {
         other.Exec("CREATE TRIGGER no_copies BEFORE INSERT ON applications "
                    "BEGIN SELECT RAISE(ABORT, 'applications take no new rows'); END");
       },
       [](wb::Database& other) { other.Exec("DROP TRIGGER no_copies"); }, "applications take no new rows", true},
      {"another program holding the file locked",
       [](wb::Database& other) {
         other.Exec("BEGIN EXCLUSIVE");
         other.Exec("UPDATE applications SET descr = 'being written' WHERE id = 3");
       },
       [](wb::Database& other) { other.Exec("ROLLBACK"); }, lockedText, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Choose("Three sprays of 0.5 kg/ha");
    manager->CompareDirty = false;
    wb::Database other;
    other.Open(dbs.Path("main"), false);
    c.refuse(other);
    Answer(DialogAnswer::Yes);
    bool stayedOpen = false;
    if (c.atOk)
      wintest::WhenModal([&](QDialog& d) {
        QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        stayedOpen = d.isVisible();
        QTest::mouseClick(d.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
      });
    Press("btnNew");  // without an answer above, an editor fails the test
    c.allow(other);
    ASSERT_EQ(ui.shown.size(), 2u);
    const std::string& said = ui.shown[1].text;
    EXPECT_EQ(ui.shown[1].kind, wb::DialogKind::Error);
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    if (c.atOk) {
      EXPECT_TRUE(stayedOpen);
    } else {
      EXPECT_EQ(said.rfind("The copy of \"Three sprays of 0.5 kg/ha\" could not be made:\r\n", 0), 0u) << said;
      EXPECT_TRUE(said.ends_with("\r\nNo new item was added.")) << said;
    }
    EXPECT_EQ(Count("applications"), 3);
    EXPECT_EQ(Lookup()->count(), 3);
    EXPECT_EQ(Lookup()->currentText(), "Three sprays of 0.5 kg/ha");
    EXPECT_EQ(Query().Field("name").AsString(), "Three sprays of 0.5 kg/ha");
    EXPECT_FALSE(manager->CompareDirty);
    ui.shown.clear();
  }
}

TEST_F(ManageItemFrameTest, CancelAtTheQuestionDoesNothing) {
  Choose("Three sprays of 0.5 kg/ha");
  Answer(DialogAnswer::Cancel);
  Press("btnNew");
  EXPECT_EQ(Count("applications"), 3);
  EXPECT_FALSE(manager->CompareDirty);
}

TEST_F(ManageItemFrameTest, NewOnAReadOnlyItemAsksNothingAndCancelKeepsTheItemSelected) {
  Choose("Knapsack, two of 0.25 kg/ha");
  Main().Exec("UPDATE applications SET readonly = 1 WHERE id = 3");
  Press("btnRefresh");  // hidden, but works
  ASSERT_TRUE(frame->IsReadOnly());
  wintest::WhenModal([](QDialog& d) {
    EXPECT_EQ(d.findChild<QLineEdit*>("edtName")->text(), EditItemForm::kNamePrompt);
    QTest::mouseClick(d.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  });
  manager->Modified = false;
  Press("btnNew");
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(Count("applications"), 3);
  EXPECT_EQ(Lookup()->currentText(), "Knapsack, two of 0.25 kg/ha");
  EXPECT_EQ(Query().KeyValue(), 3);
  EXPECT_FALSE(manager->Modified);
}

TEST_F(ManageItemFrameTest, ReadOnlyItemsCannotBeEditedOrDeleted) {
  Choose("Default");
  for (const char* button : {"btnEdit", "btnDelete"}) {
    ui.shown.clear();
    Press(button);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Cannot edit this item."}) << button;
    EXPECT_EQ(ui.shown[0].kind, wb::DialogKind::Information);
  }
  EXPECT_EQ(Count("applications"), 3);
}

TEST_F(ManageItemFrameTest, EditRenamesTheItemAndTheListFollows) {
  Choose("Three sprays of 0.5 kg/ha");
  wintest::WhenModal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Edit Application");
    auto* name = d.findChild<QLineEdit*>("edtName");
    name->clear();
    QTest::keyClicks(name, "Zeta sprays");
    QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  Press("btnEdit");
  EXPECT_EQ(Lookup()->currentText(), "Zeta sprays");
  EXPECT_EQ(Lookup()->itemText(2), "Zeta sprays");  // sorted anew
  EXPECT_EQ(ApplicationTopic().Name, "Zeta sprays");
}

TEST_F(ManageItemFrameTest, DeleteAsksAndTheSelectionMovesToTheRowNowInPlace) {
  Choose("Knapsack, two of 0.25 kg/ha");  // row 1 of Default, Knapsack, Three sprays
  Answer(DialogAnswer::Cancel);
  Press("btnDelete");
  EXPECT_EQ(ui.Texts(),
            std::vector<std::string>{"Are you sure you want to delete \"Knapsack, two of 0.25 kg/ha\"?"});
  EXPECT_EQ(ui.shown[0].buttons, wb::DialogButtons::OkCancel);
  EXPECT_EQ(Count("applications"), 3);
  EXPECT_TRUE(manager->CompareDirty);

  Answer(DialogAnswer::Ok);
  Press("btnDelete");
  EXPECT_EQ(Count("applications"), 2);
  EXPECT_EQ(Lookup()->count(), 2);
  EXPECT_EQ(Lookup()->currentText(), "Three sprays of 0.5 kg/ha");
  EXPECT_EQ(Memo(), "Airborne, 14 days apart from 1 June");
  EXPECT_EQ(ApplicationTopic().ItemID, 2);
}

TEST_F(ManageItemFrameTest, DeleteAndEditOnAnEmptyTableAskNothingAndChangeNothing) {
  Main().Exec("DELETE FROM applications");
  frame->BtnRefreshClick();
  ASSERT_TRUE(Query().IsEmpty());
  for (const char* button : {"btnDelete", "btnEdit"}) {
    Press(button);
    EXPECT_TRUE(ui.shown.empty()) << button << ": " << ui.shown.front().text;
  }
  EXPECT_EQ(Count("applications"), 0);
  EXPECT_EQ(Lookup()->count(), 0);
}

// New -> Yes again and again from the same item: every copy is stored
// under a name of its own (the first the table does not hold, names compared
// without case as the item tables compare them) and opens the editor on it;
// it is written at OK, and Cancel in the editor leaves no copy.
struct CopyAgainCase {
  const char* title;
  TopicType type;  // None: the projects
  const char* table;
  const char* item;
  const char* newCaption;
  const char* taken;  // a name stored before the copies, or null
  std::vector<std::string> copies;
  const char* cancelled;  // the name of the copy cancelled at the end
};
void PrintTo(const CopyAgainCase& c, std::ostream* os) { *os << c.title; }
class CopyAgain : public ManageItemFrameTest, public ::testing::WithParamInterface<CopyAgainCase> {};

TEST_P(CopyAgain, CopyMadeAgainFromTheSameItemIsNamedApart) {
  const CopyAgainCase& c = GetParam();
  frame->ItemTopicType = c.type;
  frame->NewCaption = c.newCaption;
  wb::Database& db = c.type == TopicType::PE ? dm->GetConnection(wb::kAIDb) : Main();
  const std::string nameColumn = c.type == TopicType::PE ? "AI_NAME" : "name";
  if (c.taken)
    db.Exec("INSERT INTO " + std::string(c.table) + " (" + nameColumn + ") VALUES (?)", {wb::FieldValue(c.taken)});
  frame->SetItemQuery(c.type == TopicType::None ? &dm->PraQuery() : dm->FirstSetQuery(c.type));
  Press("btnRefresh");
  const auto count = [&] { return db.Query("SELECT count(*) FROM " + std::string(c.table)).rows[0][0].AsInteger(); };
  const std::int64_t before = count();

  std::vector<std::string> opened;
  const auto copy = [&](bool keep) {
    Choose(c.item);
    Answer(DialogAnswer::Yes);
    wintest::WhenModal([&, keep](QDialog& d) {
      EXPECT_EQ(d.windowTitle().toStdString(), c.newCaption);
      opened.push_back(d.findChild<QLineEdit*>("edtName")->text().toStdString());
      // Not written while the editor is open.
      EXPECT_EQ(count(), before + static_cast<std::int64_t>(opened.size()) - 1);
      QTest::mouseClick(d.findChild<QPushButton*>(keep ? "btnOK" : "btnCancel"), Qt::LeftButton);
    });
    Press("btnNew");
  };
  for (std::size_t i = 0; i < c.copies.size(); ++i) {
    copy(true);
    ASSERT_EQ(opened.size(), i + 1) << "no editor for copy " << i + 1;
    EXPECT_EQ(opened[i], c.copies[i]);
    EXPECT_EQ(Lookup()->currentText().toStdString(), c.copies[i]);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Use the current settings for the new item?"});
    ui.shown.clear();
  }
  EXPECT_EQ(count(), before + static_cast<std::int64_t>(c.copies.size()));
  const auto names = db.Query("SELECT " + nameColumn + " FROM " + c.table);
  for (const std::string& name : c.copies)
    EXPECT_EQ(std::count_if(names.rows.begin(), names.rows.end(),
                            [&](const auto& r) { return r[0].AsString() == name; }),
              1)
        << name;

  // Cancel leaves no copy, and the item copied stays selected.
  copy(false);
  ASSERT_EQ(opened.size(), c.copies.size() + 1);
  EXPECT_EQ(opened.back(), c.cancelled);
  EXPECT_EQ(count(), before + static_cast<std::int64_t>(c.copies.size()));
  EXPECT_EQ(Lookup()->currentText().toStdString(), c.item);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Use the current settings for the new item?"});
}

INSTANTIATE_TEST_SUITE_P(
    Items, CopyAgain,
    ::testing::Values(
        CopyAgainCase{"Projects", TopicType::None, "pra", "Example: potatoes", "New Project", nullptr,
                      {"Copy of Example: potatoes", "Copy of Example: potatoes (2)"},
                      "Copy of Example: potatoes (3)"},
        CopyAgainCase{"Pesticides", TopicType::PE, "AI", "Alphazin", "New Pesticide", nullptr,
                      {"Copy of Alphazin", "Copy of Alphazin (2)", "Copy of Alphazin (3)"},
                      "Copy of Alphazin (4)"},
        CopyAgainCase{"ApplicationSchemes", TopicType::AP, "applications", "Three sprays of 0.5 kg/ha",
                      "New Application", nullptr,
                      {"Copy of Three sprays of 0.5 kg/ha", "Copy of Three sprays of 0.5 kg/ha (2)",
                       "Copy of Three sprays of 0.5 kg/ha (3)"},
                      "Copy of Three sprays of 0.5 kg/ha (4)"},
        // The first name is held already, in other letters: the copies go on
        // from "(2)".
        CopyAgainCase{"ApplicationNameTakenInOtherCase", TopicType::AP, "applications", "Three sprays of 0.5 kg/ha",
                      "New Application", "COPY OF THREE SPRAYS OF 0.5 KG/HA",
                      {"Copy of Three sprays of 0.5 kg/ha (2)", "Copy of Three sprays of 0.5 kg/ha (3)"},
                      "Copy of Three sprays of 0.5 kg/ha (4)"}),
    [](const auto& info) { return std::string(info.param.title); });

// The journey of a project: a copy of the current project, a name that
// exists refused, Cancel leaves no copy; then a copy saved.
TEST_F(ManageItemFrameTest, ProjectCreatedAsACopyDuplicateNameRefusedCancelRemovesTheCopy) {
  frame->ItemTopicType = TopicType::None;
  frame->NewCaption = "New Project";
  frame->NameLabel = "Project :";
  frame->SetItemQuery(&dm->PraQuery());
  Choose("Example: potatoes");

  Answer(DialogAnswer::Yes);
  wintest::WhenModal([this](QDialog& d) {
    EXPECT_EQ(Count("pra"), 1);  // the copy is written at OK
    auto* name = d.findChild<QLineEdit*>("edtName");
    EXPECT_EQ(name->text(), "Copy of Example: potatoes");
    name->clear();
    QTest::keyClicks(name, "example: POTATOES");
    QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(ui.Saw("a name that already exists"));
    QTest::mouseClick(d.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  });
  Press("btnNew");
  EXPECT_EQ(Count("pra"), 1);
  EXPECT_EQ(Lookup()->count(), 1);
  EXPECT_EQ(Lookup()->currentText(), "Example: potatoes");

  Answer(DialogAnswer::Yes);
  wintest::WhenModal([](QDialog& d) {
    auto* name = d.findChild<QLineEdit*>("edtName");
    name->clear();
    QTest::keyClicks(name, "Potatoes, second look");
    QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  Press("btnNew");
  EXPECT_EQ(Lookup()->currentText(), "Potatoes, second look");
  auto row = Main().Query(
      "SELECT ai_id, crop_id, ap_id, aq_id, readonly FROM pra WHERE name = 'Potatoes, second look'");
  ASSERT_EQ(row.rows.size(), 1u);
  EXPECT_EQ(row.rows[0][0].AsInteger(), 2);  // the ids copied
  EXPECT_EQ(row.rows[0][1].AsInteger(), 1);
  EXPECT_EQ(row.rows[0][2].AsInteger(), 2);
  EXPECT_EQ(row.rows[0][3].AsInteger(), 1);
  EXPECT_EQ(row.rows[0][4].AsInteger(), 0);
}

}  // namespace
