// The main window's item management: the project selector and Save on the
// Home page, a manage-item frame on each input page bound to its items, and
// the question to save the selection when the window closes.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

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

// The question the window asks at close when the project selection has changed; the tests check it
// was shown by matching this exact text.
constexpr const char* kSaveQuestion =
    "Do you want to save the selection changes to the current project?";

class MainWindowItemsTest : public wintest::MainWindowFixture {
 protected:
  wb::Manager& Manager() { return *context->manager; }
  // Reads the stored value of one column of the pra row with id 1 straight from the main database,
  // so it shows what was saved rather than the project in memory; the row must exist, since the
  // first cell is read unchecked.
  std::int64_t Column(const std::string& column) {
    return Manager().Dm().GetConnection(wb::kMainDb)
        .Query("SELECT \"" + column + "\" FROM pra WHERE id = 1").rows[0][0].AsInteger();
  }
  // A selection of the Home page changed.
  void ChangeApplication(int id) {
    // Changes the application scheme of the current project and then marks the project list
    // modified; that mark turns Save into "Save!" and makes closing ask the save question.
    Manager().PRA()->SetItemId(TopicType::AP, id);
    window->Projects()->MarkModified();
  }
};

TEST_F(MainWindowItemsTest, HomeHoldsTheProjectSelectorAndEachInputPageItsItems) {
  StartOnCopies();
  auto* selector = window->Page("tsHome")->findChild<ManageItemFrame*>("frameManagePRA");
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->title(), "Manage Projects ");
  // The start-up selection: project 1.
  EXPECT_EQ(selector->Lookup()->currentText(), "Example: potatoes");
  // The project's own id is read under TopicType::None, and 1 is the project selected at start-up.
  EXPECT_EQ(Manager().PRA()->ItemId(TopicType::None), 1);
  EXPECT_EQ(window->Page("tsHome")->findChild<QPushButton*>("btnSavePRA")->text(), "Save");

  // Each frame must be found on its page by name, and must also be the frame the window hands out
  // for its type, bound to the data module's first query for that type and filled with all of that
  // query's records.
  for (const wb::ui::ItemFrameSpec& spec : wb::ui::ItemFrameSpecs()) {
    SCOPED_TRACE(spec.name);
    auto* frame = window->Page(spec.page)->findChild<ManageItemFrame*>(spec.name);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame, window->ItemFrame(spec.type));
    EXPECT_EQ(frame->GetItemQuery(), Manager().Dm().FirstSetQuery(spec.type));
    EXPECT_EQ(frame->ItemTopic, Manager().PRA()->GetTopic(spec.type));
    EXPECT_EQ(frame->Lookup()->count(), frame->GetItemQuery()->RecordCount());
    EXPECT_GE(frame->Lookup()->count(), 1);
    EXPECT_EQ(frame->title(), spec.title);
  }
  // The text after << is built only when the check fails, so front() is called only when a dialog
  // was actually shown.
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  CloseWithYes();
}

TEST_F(MainWindowItemsTest, ClosingWithAChangedSelectionAsksToSaveIt) {
  StartOnCopies();
  ChangeApplication(3);
  EXPECT_EQ(window->Projects()->SaveButton()->text(), "Save!");
  services.dialogs.answers = {DialogAnswer::Yes, DialogAnswer::Yes};  // close; save
  window->close();
  EXPECT_TRUE(services.dialogs.Saw(kSaveQuestion));
  // Yes to the second question writes the new scheme, 3, into the stored pra row.
  EXPECT_EQ(Column("ap_id"), 3);
}

TEST_F(MainWindowItemsTest, NoAtTheCloseKeepsTheStoredSelection) {
  StartOnCopies();
  ChangeApplication(3);
  services.dialogs.answers = {DialogAnswer::Yes, DialogAnswer::No};
  window->close();
  EXPECT_TRUE(services.dialogs.Saw(kSaveQuestion));
  // The stored row keeps 2, the scheme it held before the change.
  EXPECT_EQ(Column("ap_id"), 2);
}

}  // namespace
