// The edit-item form on the deployment data: new items, copies and the
// current item saved or dropped, names that exist, empty names, prompts.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "tests/window/modal.h"
#include "tests/window/window_support.h"
#include "tests/workbench/wb_fixture.h"
#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"
#include "workbench/ui/inputs/edit_item_form.h"

namespace {

using wb::ui::EditItemForm;

// The exact error text the form shows when a name is already taken; the duplicate-name tests
// compare messages against it character for character.
constexpr const char* kDuplicate =
    "You cannot save an item with a name that already exists. Please try again.";

// Each test gets a fresh workbench fixture that provides dm and its databases, so rows added or
// changed here do not carry over to the next test.
class EditItemFormTest : public wbtest::WorkbenchFixture {
 protected:
  // Tests move this query's cursor with Locate and pass it to EditRecord, which edits the row at
  // the cursor; the cursor is also where the tests read the saved name afterwards.
  wb::ItemQuery& Applications() { return *dm->FirstSetQuery(wb::TopicType::AP); }
  wb::Database& Main() { return dm->GetConnection(wb::kMainDb); }
  // Counts rows with a direct query on the main connection, so the result does not depend on where
  // the item query's cursor stands.
  std::int64_t Count(const std::string& table) {
    return Main().Query("SELECT count(*) FROM " + table).rows[0][0].AsInteger();
  }
  // Looks up the child widget by object name; if the form used another name, this would return
  // null and the test would crash.
  static QLineEdit* Name(QDialog& d) { return d.findChild<QLineEdit*>("edtName"); }
  static QPlainTextEdit* Descr(QDialog& d) { return d.findChild<QPlainTextEdit*>("mmDescr"); }
  static void Click(QDialog& d, const char* button) {
    QTest::mouseClick(d.findChild<QPushButton*>(button), Qt::LeftButton);
  }
  // Clears the box before typing, so the text replaces the prompt or the existing name instead of
  // being added to it.
  static void TypeName(QDialog& d, const QString& text) {
    Name(d)->clear();
    QTest::keyClicks(Name(d), text);
  }

  // Must be declared before form: members are built in declaration order, and form is given a
  // reference to ui, so ui has to exist first; every message the form shows is recorded in
  // ui.shown instead of appearing on screen.
  wintest::ScriptedDialogs ui;
  EditItemForm form{ui};
};

TEST_F(EditItemFormTest, ANewItemIsNamedDescribedAndSaved) {
  const auto before = Count("applications");
  // The handler has to be registered before EditRecord is called, because EditRecord blocks while
  // the dialog is open; the handler runs while the dialog is shown modally and closes it.
  wintest::WhenModal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "New Application");
    EXPECT_EQ(d.findChild<QLabel*>("lblName")->text(), "Application :");
    EXPECT_EQ(d.findChild<QLabel*>("lblDescr")->text(), "Description :");
    EXPECT_EQ(Name(d)->text(), EditItemForm::kNamePrompt);
    EXPECT_EQ(Descr(d)->toPlainText(), EditItemForm::kDescrPrompt);
    // The first box has the focus, its prompt selected: typing replaces it.
    EXPECT_EQ(d.focusWidget(), Name(d));
    // Because the whole prompt is selected, the first key typed replaces it.
    EXPECT_EQ(Name(d)->selectedText(), EditItemForm::kNamePrompt);
    // A click into a prompt clears it.
    QTest::mouseClick(Name(d), Qt::LeftButton);
    EXPECT_EQ(Name(d)->text(), "");
    // The click goes to the viewport, since a QPlainTextEdit receives its mouse events there and
    // not on the widget itself.
    QTest::mouseClick(Descr(d)->viewport(), Qt::LeftButton);
    EXPECT_EQ(Descr(d)->toPlainText(), "");
    QTest::keyClicks(Name(d), "Late spray");
    QTest::keyClicks(Descr(d), "One spray in July");
    Click(d, "btnOK");
  });
  EXPECT_EQ(form.EditRecord(EditItemForm::kNewItem, Applications(), "New Application",
                            "Application :", "Description :"),
            QDialog::Accepted);
  EXPECT_EQ(Count("applications"), before + 1);
  // After saving, the query's cursor stands on the row that was just inserted.
  EXPECT_EQ(Applications().Field("name").AsString(), "Late spray");  // stands on the new row
  auto row = Main().Query("SELECT descr, readonly FROM applications WHERE name = 'Late spray'");
  ASSERT_EQ(row.rows.size(), 1u);
  EXPECT_EQ(row.rows[0][0].AsString(), "One spray in July");
  EXPECT_EQ(row.rows[0][1].AsInteger(), 0);
  // A successful save shows no message.
  EXPECT_TRUE(ui.shown.empty());
}

// If OK is pressed without touching either box, the prompt texts are stored as the name and the
// description.
TEST_F(EditItemFormTest, PromptsLeftInTheEditsAreSavedAsTheyStand) {
  wintest::WhenModal([](QDialog& d) { Click(d, "btnOK"); });
  ASSERT_EQ(form.EditRecord(EditItemForm::kNewItem, Applications(), "New", "N", "D"),
            QDialog::Accepted);
  // The prompt is passed as a bound parameter instead of being pasted into the SQL text.
  auto row = Main().Query("SELECT descr FROM applications WHERE name = ?",
                          {std::string(EditItemForm::kNamePrompt)});
  ASSERT_EQ(row.rows.size(), 1u);
  EXPECT_EQ(row.rows[0][0].AsString(), EditItemForm::kDescrPrompt);
}

// "DEFAULT" matches the existing "Default" row. The refusal leaves the dialog open, and Cancel
// then returns Rejected without adding a row and puts the query back in Browse state.
TEST_F(EditItemFormTest, ANameThatExistsIsRefusedAndCancelLeavesNoNewRow) {
  const auto before = Count("applications");
  wintest::WhenModal([this](QDialog& d) {
    TypeName(d, "DEFAULT");  // names compare without letter case
    Click(d, "btnOK");
    EXPECT_TRUE(d.isVisible());
    // ui.Texts() lists every message shown so far, so a size of 1 means the refusal produced
    // exactly one message.
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_EQ(ui.shown[0].kind, wb::DialogKind::Error);
    EXPECT_EQ(ui.shown[0].text, kDuplicate);
    Click(d, "btnCancel");
  });
  EXPECT_EQ(form.EditRecord(EditItemForm::kNewItem, Applications(), "New", "N", "D"),
            QDialog::Rejected);
  EXPECT_EQ(Count("applications"), before);
  EXPECT_EQ(Applications().GetState(), wb::ItemQuery::State::Browse);
}

// The row found by this name is id 2. The first OK is refused, the second OK in the same dialog
// saves the new name, and exactly one duplicate message is shown in total.
TEST_F(EditItemFormTest, ARefusedNameCanBeChangedAndSaved) {
  ASSERT_TRUE(Applications().Locate("name", "Three sprays of 0.5 kg/ha"));
  wintest::WhenModal([](QDialog& d) {
    TypeName(d, "Default");
    Click(d, "btnOK");
    ASSERT_TRUE(d.isVisible());
    TypeName(d, "Three sprays, renamed");
    Click(d, "btnOK");
  });
  EXPECT_EQ(form.EditRecord(EditItemForm::kCurrentItem, Applications(), "Edit", "N", "D"),
            QDialog::Accepted);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{kDuplicate});
  // Reads the stored row by id, because the name being checked is the one that changed.
  EXPECT_EQ(Main().Query("SELECT name FROM applications WHERE id = 2").rows[0][0].AsString(),
            "Three sprays, renamed");
}

// The trigger makes every update of applications fail with its own message, and the form shows
// that database text instead of kDuplicate.
TEST_F(EditItemFormTest, AnotherDatabaseErrorShowsItsOwnMessage) {
  Main().Exec(
      "CREATE TRIGGER no_updates BEFORE UPDATE ON applications "
      "BEGIN SELECT RAISE(ABORT, 'applications are locked'); END");
  ASSERT_TRUE(Applications().Locate("id", 2));
  wintest::WhenModal([this](QDialog& d) {
    TypeName(d, "Another name");
    Click(d, "btnOK");
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_NE(ui.shown[0].text.find("applications are locked"), std::string::npos);
    Click(d, "btnCancel");
  });
  EXPECT_EQ(form.EditRecord(EditItemForm::kCurrentItem, Applications(), "Edit", "N", "D"),
            QDialog::Rejected);
  // After Cancel, the current row still holds its stored name, not the text that was typed.
  EXPECT_EQ(Applications().Field("name").AsString(), "Three sprays of 0.5 kg/ha");
}

// A name of only spaces counts as empty: it gets an information message rather than an error, and
// closing the window returns Rejected, the same as Cancel.
TEST_F(EditItemFormTest, AnEmptyNameIsNotSavedAndClosingTakesTheCancelPath) {
  ASSERT_TRUE(Applications().Locate("id", 2));
  wintest::WhenModal([this](QDialog& d) {
    TypeName(d, "   ");
    Click(d, "btnOK");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Enter a name first or cancel."});
    EXPECT_EQ(ui.shown[0].kind, wb::DialogKind::Information);
    d.close();  // the window's close button
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_EQ(form.EditRecord(EditItemForm::kCurrentItem, Applications(), "Edit", "N", "D"),
            QDialog::Rejected);
  EXPECT_EQ(Main().Query("SELECT name FROM applications WHERE id = 2").rows[0][0].AsString(),
            "Three sprays of 0.5 kg/ha");
  EXPECT_EQ(Applications().GetState(), wb::ItemQuery::State::Browse);
}

// Each pass inserts a copy before the form opens, so the row count is one higher. When a copied
// item is rejected in any of the three ways, the copy is deleted and the count goes back to where
// it was.
TEST_F(EditItemFormTest, CancellingOrClosingACopyDeletesTheCopy) {
  const auto before = Count("applications");
  for (const char* how : {"Cancel", "Escape", "close"}) {
    SCOPED_TRACE(how);
    // Each pass starts again from id 2, so the copy always carries the name checked in the
    // handler.
    ASSERT_TRUE(Applications().Locate("id", 2));
    wb::DuplicateCurrentRecord(Applications(), "|id|", "Copy of");
    ASSERT_EQ(Count("applications"), before + 1);
    // The handler captures a std::string copy of how, so == compares the text; comparing two const
    // char* values would compare pointers.
    const std::string how_s = how;
    wintest::WhenModal([how_s](QDialog& d) {
      EXPECT_EQ(Name(d)->text(), "Copy of Three sprays of 0.5 kg/ha");
      if (how_s == "Cancel")
        Click(d, "btnCancel");
      else if (how_s == "Escape")
        QTest::keyClick(&d, Qt::Key_Escape);
      else
        d.close();
    });
    EXPECT_EQ(form.EditRecord(EditItemForm::kCopiedItem, Applications(), "New", "N", "D"),
              QDialog::Rejected);
    EXPECT_EQ(Count("applications"), before);
  }
}

// Opened on an item that has a name (the current item, or a copy made for
// the form), the form takes what the user types at once, without a click,
// in place of the name shown, and Enter saves exactly what was typed.
TEST_F(EditItemFormTest, TypingAtOnceReplacesTheNameShownAndEnterSavesIt) {
  // One case edits the current item (id 2) and the other edits a copy of it; only the copy case
  // appends a row first.
  const struct {
    int mode;
    const char* typed;
  } cases[] = {{EditItemForm::kCurrentItem, "Zeta sprays"}, {EditItemForm::kCopiedItem, "Own copy"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(Applications().Locate("id", 2));
    if (c.mode == EditItemForm::kCopiedItem) wb::AppendCopyOfCurrentRecord(Applications(), "|id|", "Copy of");
    const QString typed = c.typed;
    wintest::WhenModal([typed](QDialog& d) {
      ASSERT_FALSE(Name(d)->text().isEmpty());
      QWidget* box = d.focusWidget();
      ASSERT_EQ(box, Name(d));
      // Typing starts without clearing the box, so this only passes if the form opens with the
      // name selected.
      QTest::keyClicks(box, typed);
      QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(form.EditRecord(c.mode, Applications(), "Application", "N", "D"), QDialog::Accepted);
    EXPECT_EQ(Applications().Field("name").AsString(), c.typed);
    // A count of exactly 1 shows that the typed text replaced the name instead of being appended
    // to it, and that no extra row holds the same name.
    EXPECT_EQ(Main().Query("SELECT count(*) FROM applications WHERE name = ?", {std::string(c.typed)})
                  .rows[0][0]
                  .AsInteger(),
              1);
  }
  EXPECT_TRUE(ui.shown.empty());
}

// The "Default" row (id 1) is stored as read-only; saving it through the form writes readonly as
// 0.
TEST_F(EditItemFormTest, ASavedItemIsNeverReadOnly) {
  ASSERT_TRUE(Applications().Locate("name", "Default"));
  ASSERT_EQ(Applications().Field("readonly").AsInteger(), 1);
  wintest::WhenModal([](QDialog& d) { Click(d, "btnOK"); });
  ASSERT_EQ(form.EditRecord(EditItemForm::kCurrentItem, Applications(), "Edit", "N", "D"),
            QDialog::Accepted);
  EXPECT_EQ(Main().Query("SELECT readonly FROM applications WHERE id = 1").rows[0][0].AsInteger(),
            0);
}

TEST_F(EditItemFormTest, APesticideIsSavedUnderItsOwnColumns) {
  // The pesticide list reads ai_name as "name" and casnr as "descr".
  wb::ItemQuery& ai = *dm->FirstSetQuery(wb::TopicType::PE);
  wintest::WhenModal([](QDialog& d) {
    TypeName(d, "Gammafos");
    // setPlainText replaces the description prompt without any click or typing.
    Descr(d)->setPlainText("0000-09-9");
    Click(d, "btnOK");
  });
  ASSERT_EQ(form.EditRecord(EditItemForm::kNewItem, ai, "New Pesticide", "Pesticide :",
                            "Description :"),
            QDialog::Accepted);
  // The pesticide row is read from the AI database connection, under its own AI_NAME and CASNR
  // columns.
  auto row = dm->GetConnection(wb::kAIDb)
                 .Query("SELECT CASNR, readonly FROM AI WHERE AI_NAME = 'Gammafos'");
  ASSERT_EQ(row.rows.size(), 1u);
  EXPECT_EQ(row.rows[0][0].AsString(), "0000-09-9");
  EXPECT_EQ(row.rows[0][1].AsInteger(), 0);
  EXPECT_EQ(ai.Field("name").AsString(), "Gammafos");
}

// Mode 3 is refused with the message "Undefined!" before any dialog opens, and the query stays in
// Browse state.
TEST_F(EditItemFormTest, AnUnknownModeIsRefused) {
  EXPECT_EQ(form.EditRecord(3, Applications(), "?", "N", "D"), QDialog::Rejected);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Undefined!"});
  EXPECT_EQ(Applications().GetState(), wb::ItemQuery::State::Browse);
}

// A database made before pesticide names were unique keeps the duplicates it
// holds: such an item may be edited under its name, but no other item, new
// or renamed, takes a name that exists.
TEST_F(EditItemFormTest, AnOldDatabasesDuplicateKeepsItsNameButNoOtherItemTakesOne) {
  // Removes the uniqueness of pesticide names; the table is then opened again so the query reads
  // the changed table.
  wbtest::MakePesticideNamesNotUnique(dm->GetConnection(wb::kAIDb));
  dm->OpenAITable("AI");
  wb::ItemQuery& ai = *dm->FirstSetQuery(wb::TopicType::PE);
  // ID 6 keeps its name when saved, and only its description is changed.
  ASSERT_TRUE(ai.Locate("ID", 6));
  wintest::WhenModal([](QDialog& d) {
    Descr(d)->setPlainText("second, kept");
    Click(d, "btnOK");
  });
  EXPECT_EQ(form.EditRecord(EditItemForm::kCurrentItem, ai, "Edit Pesticide", "Pesticide :", "Description :"),
            QDialog::Accepted);
  wb::Database& db = dm->GetConnection(wb::kAIDb);
  EXPECT_EQ(db.Query("SELECT CASNR FROM AI WHERE ID = 6").rows[0][0].AsString(), "second, kept");

  ASSERT_TRUE(ai.Locate("ID", 4));
  for (int mode : {EditItemForm::kCurrentItem, EditItemForm::kNewItem}) {
    // The message list is cleared on each pass, so Texts() holds only the message from that pass.
    ui.shown.clear();
    wintest::WhenModal([this](QDialog& d) {
      // Upper case still matches the stored "Alphazin", so both editing the current item and
      // creating a new one are refused.
      TypeName(d, "ALPHAZIN");
      Click(d, "btnOK");
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(ui.Texts(), std::vector<std::string>{kDuplicate});
      Click(d, "btnCancel");
    });
    EXPECT_EQ(form.EditRecord(mode, ai, "Pesticide", "Pesticide :", "Description :"), QDialog::Rejected);
  }
  // Two rows named "Alphazin" and six rows in total show that no item was added or renamed.
  EXPECT_EQ(db.Query("SELECT count(*) FROM AI WHERE AI_NAME = 'Alphazin'").rows[0][0].AsInteger(), 2);
  EXPECT_EQ(db.Query("SELECT count(*) FROM AI").rows[0][0].AsInteger(), 6);
}

}  // namespace
