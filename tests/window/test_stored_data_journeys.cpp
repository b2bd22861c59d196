// Journeys through the whole main window in which nothing the user stored
// may change behind their back: Save at start writes back what the window
// loaded; a save that cannot write says so; an item deleted while the
// project uses it leaves its topic empty; read-only rows and read-only
// databases are never written; a new empty project keeps the scenario
// picked for it; Cancel in New keeps the project; pesticide names are
// unique.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/small_disk.h"
#include "tests/window/main_window_fixture.h"
#include "tests/window/modal.h"
#include "workbench/data/data_module.h"
#include "workbench/data/database.h"
#include "workbench/domain/manager.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/variable_frame.h"

namespace {

using wb::DialogAnswer;
using wb::TopicType;
using wb::ui::ManageItemFrame;

class StoredDataJourneyTest : public wintest::ProjectJourneyFixture {
 protected:
  wb::Database& AI() { return Manager().Dm().GetConnection(wb::kAIDb); }
  std::vector<std::vector<wb::FieldValue>> Rows(wb::Database& db, const std::string& sql) {
    return db.Query(sql).rows;
  }
  ManageItemFrame* Frame(const char* name) { return Find<ManageItemFrame>(name); }
  QComboBox* Selector() { return Frame("frameManagePRA")->Lookup(); }
  // Chooses an entry of a combo as the user does.
  void Choose(QComboBox* c, const QString& text) {
    ASSERT_NE(c, nullptr);
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    c->setCurrentIndex(i);
    emit c->activated(i);
  }
  void Choose(const char* combo, const QString& text) { Choose(Find<QComboBox>(combo), text); }
  QString Shown(const char* combo) { return Find<QComboBox>(combo)->currentText(); }
  QPushButton* Save() { return Find<QPushButton>("btnSavePRA"); }
  void Restart() {
    CloseWithYes();
    ASSERT_FALSE(window->isVisible());
    StartOnCopies();
  }
  // New on the frame; the editor names the item and closes with OK, or is
  // cancelled when `name` is empty.
  void New(ManageItemFrame* frame, DialogAnswer useCurrent, const QString& name) {
    services.dialogs.answers.push_back(useCurrent);
    wintest::WhenModal([name](QDialog& d) {
      if (name.isEmpty()) {
        QTest::mouseClick(d.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        return;
      }
      auto* edit = d.findChild<QLineEdit*>("edtName");
      edit->clear();
      QTest::keyClicks(edit, name);
      QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    QTest::mouseClick(frame->NewButton(), Qt::LeftButton);
  }
};

TEST_F(StoredDataJourneyTest, SaveAtStartWritesBackTheProjectTheWindowShows) {
  StartOnCopies();
  const auto before = Rows(Main(), "SELECT * FROM pra WHERE id = 1");
  // The selector and the boxes show one project: the stored one.
  EXPECT_EQ(Selector()->currentText(), "Example: potatoes");
  EXPECT_EQ(Shown("lkpAI"), "Alphazin");
  EXPECT_EQ(Shown("lkpCrop"), "Potatoes");
  EXPECT_EQ(Shown("lkpAP"), "Three sprays of 0.5 kg/ha");
  EXPECT_EQ(Save()->text(), "Save");
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(Rows(Main(), "SELECT * FROM pra WHERE id = 1"), before);
  CloseWithYes();
}

TEST_F(StoredDataJourneyTest, WithProjectOneGoneSaveWritesTheShownProjectOrSaysNothingWasSaved) {
  StartOnCopies();
  Main().Exec("INSERT INTO pra (id, name, ai_id, crop_id, ap_id) VALUES (5, 'Own project', 4, 2, 3)");
  Main().Exec("DELETE FROM pra WHERE id = 1");
  Restart();
  EXPECT_EQ(Selector()->currentText(), "Own project");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 5);
  EXPECT_EQ(Shown("lkpAI"), "Gammaconazole");
  Choose("lkpAI", "Betamethrin");
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(Column(5, "ai_id"), 3);
  EXPECT_EQ(Save()->text(), "Save");

  // No project left: none is current, and a save says it wrote nothing.
  Main().Exec("DELETE FROM pra");
  Restart();
  EXPECT_EQ(Selector()->currentText(), "");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 0);
  Choose("lkpAI", "Alphazin");
  services.dialogs.shown.clear();
  QTest::mouseClick(Save(), Qt::LeftButton);
  ASSERT_EQ(services.dialogs.shown.size(), 1u);
  EXPECT_EQ(services.dialogs.shown[0].kind, wb::DialogKind::Error);
  EXPECT_TRUE(services.dialogs.Saw("The selection was not saved: no project is selected."));
  EXPECT_EQ(Save()->text(), "Save!");
  services.dialogs.answers = {DialogAnswer::Yes, DialogAnswer::No};  // close; don't save
  window->close();
}

// The main database on a disk that fills up: Save says which file, that the
// disk is full and that the selection was not saved, in words without SQL;
// the row keeps its selection and Save stays offered. With room again Save
// writes it.
TEST_F(StoredDataJourneyTest, SaveOnAFullDiskSaysSoInWordsAndSavesOnceThereIsRoom) {
  const std::filesystem::path folder = Scratch() / "disk";
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(dbs.Path("main"), folder / "main.db");
  testsupport::SmallDisk disk(folder, std::filesystem::file_size(dbs.Path("main")) + (1 << 20));
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const std::filesystem::path file = folder / "main.db";
  WriteIni("[Properties]\nDatabaseNameMORVEL=" + file.string() + "\nDatabaseNameAI=" + dbs.Path("ai").string() + "\n");
  Build();
  ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
  ASSERT_EQ(Selector()->currentText(), "Example: potatoes");
  const std::int64_t stored = Column(1, "ai_id");
  Choose("lkpAI", "Betamethrin");
  ASSERT_EQ(Save()->text(), "Save!");
  ASSERT_TRUE(disk.Fill(0));
  services.dialogs.shown.clear();
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(services.dialogs.Texts(),
            std::vector<std::string>{"The database \"" + file.string() +
                                     "\" cannot be written: the disk is full (no space left on device). Make room on "
                                     "the disk, then try again.\r\nThe selection was not saved."});
  EXPECT_EQ(services.dialogs.shown.at(0).kind, wb::DialogKind::Warning);
  EXPECT_EQ(Column(1, "ai_id"), stored);
  EXPECT_EQ(Save()->text(), "Save!");

  std::filesystem::remove(folder / "ballast.bin");
  services.dialogs.shown.clear();
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  EXPECT_EQ(Column(1, "ai_id"), 3);
  EXPECT_EQ(Save()->text(), "Save");
  CloseWithYes();
}

// Opening a database rebuilds the projects: the current project is loaded
// again from the row the selector shows, so Save still writes what it shows.
TEST_F(StoredDataJourneyTest, ProjectsBuiltAnewLoadTheProjectTheSelectorShows) {
  StartOnCopies();
  const auto ids = Pra().ItemIDs;
  const auto before = Rows(Main(), "SELECT * FROM pra WHERE id = 1");
  ASSERT_TRUE(Manager().OpenDatabase(dbs.Path("monitoring"), wb::kMonitoringDb));
  window->CheckConnections();
  EXPECT_EQ(Selector()->currentText(), "Example: potatoes");
  EXPECT_EQ(Pra().ItemIDs, ids);
  EXPECT_EQ(Pra().Pesticide().Name, "Alphazin");
  EXPECT_EQ(Save()->text(), "Save");
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(Rows(Main(), "SELECT * FROM pra WHERE id = 1"), before);
  CloseWithYes();
}

TEST_F(StoredDataJourneyTest, AnItemDeletedWhileTheProjectUsesItLeavesItsTopicEmpty) {
  StartOnCopies();
  Choose(Selector(), "Example: potatoes");
  Choose("lkpAI", "Betamethrin");
  ASSERT_EQ(Pra().Pesticide().Name, "Betamethrin");
  ASSERT_NE(Pra().GetInputData(TopicType::BE).State, 0);
  window->Action("actPagePesticide")->trigger();
  ManageItemFrame* ais = Frame("frameManageItemAI");
  ASSERT_EQ(ais->Lookup()->currentText(), "Betamethrin");
  services.dialogs.answers = {DialogAnswer::Ok};
  QTest::mouseClick(ais->DeleteButton(), Qt::LeftButton);
  ASSERT_TRUE(services.dialogs.Saw("Are you sure you want to delete \"Betamethrin\"?"));

  window->Action("actPageHome")->trigger();
  EXPECT_EQ(Shown("lkpAI"), "");
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 3);  // the project keeps its own id
  EXPECT_EQ(Pra().Pesticide().Name, "");
  EXPECT_TRUE(Pra().Pesticide().IsUndefined("LD50_T_BEE"));
  EXPECT_EQ(Pra().GetInputData(TopicType::BE).State, 0);
  auto* bees = Find<QWidget>("frameAssessmentBEE");
  ASSERT_NE(bees, nullptr);
  auto* results = bees->findChild<QWidget*>("btnResults");
  ASSERT_NE(results, nullptr);
  EXPECT_FALSE(results->isEnabled());
  services.dialogs.answers = {DialogAnswer::Yes, DialogAnswer::No};  // close; don't save
  window->close();
}

TEST_F(StoredDataJourneyTest, BrowsingTheReadOnlyPesticideWritesNothing) {
  StartOnCopies();
  const auto before = Rows(AI(), "SELECT * FROM AI WHERE ID = 1");
  window->Action("actPagePesticide")->trigger();
  ManageItemFrame* ais = Frame("frameManageItemAI");
  Choose(ais->Lookup(), "<select pesticide>");
  Choose(ais->Lookup(), "Alphazin");
  Choose(ais->Lookup(), "<select pesticide>");
  EXPECT_EQ(Rows(AI(), "SELECT * FROM AI WHERE ID = 1"), before);
  // The page still shows the defaults of the item's empty fields.
  EXPECT_EQ(Manager().SecondPRA()->Pesticide().Name, "<select pesticide>");
  CloseWithYes();
}

TEST_F(StoredDataJourneyTest, AReadOnlyPesticideDatabaseIsSaidOnceAndStillRead) {
  const std::filesystem::path ai = dbs.Path("ai");
  std::filesystem::permissions(ai, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                       std::filesystem::perms::others_read);
  StartOnCopies();
  window->Action("actPagePesticide")->trigger();
  Choose(Frame("frameManageItemAI")->Lookup(), "Gammaconazole");
  window->Action("actPageHome")->trigger();
  Choose("lkpAI", "Betamethrin");
  ASSERT_EQ(services.dialogs.shown.size(), 1u) << services.dialogs.Last();
  EXPECT_NE(services.dialogs.shown[0].text.find(ai.string()), std::string::npos);
  EXPECT_EQ(Pra().Pesticide().GetValue("KOC"), 172400.0);
  EXPECT_EQ(Manager().SecondPRA()->Pesticide().Name, "Gammaconazole");
  services.dialogs.answers = {DialogAnswer::Yes, DialogAnswer::No};  // close; don't save
  window->close();
  std::filesystem::permissions(ai, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both databases cannot be written: their files lack write permission, which
// the workbench honours for every user (root too). Their items are shown
// read-only; a change that reaches a value is refused with one message naming
// the file; Save, New, Edit and Delete each say once, in words, which
// database cannot be written; nothing is reported as kept, and neither file
// changes.
TEST_F(StoredDataJourneyTest, DatabasesThatCannotBeWrittenAreShownReadOnlyAndSaidSo) {
  namespace fs = std::filesystem;
  const fs::path main = dbs.Path("main");
  const fs::path ai = dbs.Path("ai");
  for (const fs::path& file : {main, ai})
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string mainBytes = Bytes(main);
  const std::string aiBytes = Bytes(ai);
  StartOnCopies();
  ASSERT_EQ(services.dialogs.shown.size(), 2u);  // the opening of each said it
  services.dialogs.shown.clear();
  auto saidOnce = [this](const fs::path& file, const char* what) {
    ASSERT_EQ(services.dialogs.shown.size(), 1u) << what;
    const std::string& text = services.dialogs.shown[0].text;
    const std::string named = "The database \"" + file.string();
    EXPECT_NE(text.find(named + "\" cannot be written"), std::string::npos) << what << ": " << text;
    for (const char* sql : {"UPDATE", "INSERT", "DELETE", "statement", "readonly database"})
      EXPECT_EQ(text.find(sql), std::string::npos) << what << ": " << text;
    services.dialogs.shown.clear();
  };

  // Alphazin's DT50 water (40 days) is shown in editors that take no input.
  window->Action("actPagePesticide")->trigger();
  Choose(Frame("frameManageItemAI")->Lookup(), "Alphazin");
  const auto frames = window->Page("tsPesticide")->findChildren<wb::ui::VariableFrame*>("frameVariable_DT50_WATER");
  ASSERT_FALSE(frames.isEmpty());
  for (wb::ui::VariableFrame* f : frames) {
    auto* edit = f->findChild<QLineEdit*>("edtValue");
    EXPECT_FALSE(edit->isEnabled());
    QTest::keyClicks(edit, "31");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->text(), "40");
  }
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  // A change that reaches the value is refused: the value, the editor and
  // the hint keep what the row holds.
  wb::VariableValue& dt50 = *Manager().SecondPRA()->Pesticide().Find("DT50_WATER");
  dt50.StoreValue(31.0);
  saidOnce(ai, "an edit");
  EXPECT_EQ(dt50.Value(), 40.0);
  for (wb::ui::VariableFrame* f : frames) {
    EXPECT_EQ(f->findChild<QLineEdit*>("edtValue")->text(), "40");
    const QString hint = f->findChild<QToolButton*>("btnHelp")->toolTip();
    EXPECT_TRUE(hint.contains("value: 40")) << hint.toStdString();
    EXPECT_FALSE(hint.contains("31")) << hint.toStdString();
  }
  // The pesticides cannot be made, changed or deleted.
  ManageItemFrame* ais = Frame("frameManageItemAI");
  for (QPushButton* button : {ais->NewButton(), ais->EditButton(), ais->DeleteButton()}) {
    QTest::mouseClick(button, Qt::LeftButton);
    saidOnce(ai, qPrintable(button->text()));
  }

  // Home: a changed selection is not saved, and Save keeps saying so.
  window->Action("actPageHome")->trigger();
  Choose("lkpAQ", "Warm water");
  ASSERT_EQ(Save()->text(), "Save!");
  services.dialogs.shown.clear();
  QTest::mouseClick(Save(), Qt::LeftButton);
  saidOnce(main, "Save");
  EXPECT_EQ(Save()->text(), "Save!");
  EXPECT_EQ(Column(1, "aq_id"), 1);
  // New makes nothing and asks nothing (saving first would fail the same way).
  const auto projects = Rows(Main(), "SELECT id FROM pra");
  QTest::mouseClick(Frame("frameManagePRA")->NewButton(), Qt::LeftButton);
  saidOnce(main, "New");
  EXPECT_EQ(Rows(Main(), "SELECT id FROM pra"), projects);
  EXPECT_EQ(Selector()->currentText(), "Example: potatoes");
  EXPECT_EQ(Shown("lkpAQ"), "Warm water");

  services.dialogs.answers = {DialogAnswer::Yes, DialogAnswer::No};  // close; don't save
  window->close();
  EXPECT_EQ(Bytes(main), mainBytes);
  EXPECT_EQ(Bytes(ai), aiBytes);
  for (const fs::path& file : {main, ai}) fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

// What stores a pending selection: Save, or Yes to the question the
// database window asks before it opens.
enum class StoredBy { Save, DatabaseWindowYes };

class AMainDatabaseWriteProtectedAtStart : public StoredDataJourneyTest,
                                           public ::testing::WithParamInterface<StoredBy> {};

// The main database's file lacks write permission when the window starts
// (honoured for every user, root too): it is opened for reading only, and a
// save says so, truly, while the file stays protected. Once the file may be
// written, the database is opened again for writing and the pending change
// of pesticide is stored: by Save, or by Yes to the database window's
// question, after which that window opens.
TEST_P(AMainDatabaseWriteProtectedAtStart, StoresThePendingSelectionOnceItsFileMayBeWritten) {
  namespace fs = std::filesystem;
  const fs::path main = dbs.Path("main");
  fs::permissions(main, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);  // chmod 444
  StartOnCopies();
  EXPECT_EQ(services.dialogs.Texts(),
            std::vector<std::string>{"Database (" + main.string() +
                                     ") is write-protected and is opened for reading only.\n\rTo keep changes, copy "
                                     "the file to writeable media (hard disk) and make it writeable."});
  ASSERT_TRUE(Main().IsReadOnly());
  const std::int64_t stored = Column(1, "ai_id");
  Choose("lkpAI", "Betamethrin");
  const std::int64_t chosen = Pra().ItemId(TopicType::PE);
  ASSERT_NE(chosen, stored);
  ASSERT_EQ(Save()->text(), "Save!");
  services.dialogs.shown.clear();

  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(services.dialogs.Texts(),
            std::vector<std::string>{wb::NotWritableText(main) + "\r\nThe selection was not saved."});
  EXPECT_EQ(Save()->text(), "Save!");
  EXPECT_TRUE(Main().IsReadOnly());
  EXPECT_EQ(Column(1, "ai_id"), stored);
  services.dialogs.shown.clear();

  fs::permissions(main, fs::perms::owner_write, fs::perm_options::add);  // chmod 644
  if (GetParam() == StoredBy::Save) {
    QTest::mouseClick(Save(), Qt::LeftButton);
    EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  } else {
    bool opened = false;
    wintest::WhenModal("frmDBManagement", [&opened](QWidget* w) {
      opened = true;
      wintest::Click(w, "btnOK");
    });
    services.dialogs.answers = {DialogAnswer::Yes};
    window->Action("actDatabaseManagement")->trigger();
    EXPECT_TRUE(opened);
    EXPECT_EQ(services.dialogs.Texts(),
              std::vector<std::string>{"Do you want to save the selection changes to the current project?"});
  }
  EXPECT_FALSE(Main().IsReadOnly());
  EXPECT_EQ(Column(1, "ai_id"), chosen);
  EXPECT_FALSE(Manager().Modified);
  EXPECT_EQ(Save()->text(), "Save");
  EXPECT_EQ(Shown("lkpAI"), "Betamethrin");
  services.dialogs.shown.clear();
  CloseWithYes();  // nothing is left to save: only the close is asked
  EXPECT_EQ(services.dialogs.shown.size(), 1u) << services.dialogs.Last();
}

INSTANTIATE_TEST_SUITE_P(Ways, AMainDatabaseWriteProtectedAtStart,
                         ::testing::Values(StoredBy::Save, StoredBy::DatabaseWindowYes),
                         [](const ::testing::TestParamInfo<StoredBy>& i) {
                           return std::string(i.param == StoredBy::Save ? "BySave" : "ByYesInTheDatabaseWindow");
                         });

TEST_F(StoredDataJourneyTest, ANewEmptyProjectKeepsTheScenarioPickedForIt) {
  StartOnCopies();
  New(Frame("frameManagePRA"), DialogAnswer::No, "Empty start");
  ASSERT_EQ(Selector()->currentText(), "Empty start");
  const std::int64_t id = Pra().ItemId(TopicType::None);
  // The default scenario of every goal: none is left without one.
  EXPECT_EQ(Shown("lkpAQ"), "Default");
  EXPECT_EQ(Shown("lkpWIO"), "Default");
  EXPECT_EQ(Column(id, "wio_id"), 1);
  const wb::InputDataRec aq = Pra().GetInputData(TopicType::AQ);
  EXPECT_EQ(aq.Scenario.Defined, aq.Scenario.Relevant);

  Choose("lkpAQ", "Warm water");
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(Column(id, "aq_id"), 2);
  Restart();
  Choose(Selector(), "Empty start");
  EXPECT_EQ(Shown("lkpAQ"), "Warm water");
  EXPECT_EQ(Pra().ItemId(TopicType::AQ), 2);
  EXPECT_EQ(Pra().GetAssessment(TopicType::AQ)->Scenario().GetValue("T"), 293.15);
  CloseWithYes();
}

TEST_F(StoredDataJourneyTest, CancelInNewKeepsTheProjectSelectedBefore) {
  StartOnCopies();
  Main().Exec("INSERT INTO pra (id, name, ai_id, crop_id, ap_id) VALUES (5, 'Own project', 4, 2, 3)");
  Frame("frameManagePRA")->BtnRefreshClick();
  Choose(Selector(), "Own project");
  ASSERT_EQ(Save()->text(), "Save");
  const auto ids = Pra().ItemIDs;
  for (DialogAnswer useCurrent : {DialogAnswer::Yes, DialogAnswer::No}) {
    New(Frame("frameManagePRA"), useCurrent, QString());
    EXPECT_EQ(Selector()->currentText(), "Own project");
    EXPECT_EQ(Pra().ItemIDs, ids);
    EXPECT_EQ(Save()->text(), "Save");
    EXPECT_EQ(Main().Query("SELECT count(*) FROM pra").rows[0][0].AsInteger(), 2);
  }
  services.dialogs.answers = {DialogAnswer::Cancel};
  QTest::mouseClick(Frame("frameManagePRA")->DeleteButton(), Qt::LeftButton);
  EXPECT_TRUE(services.dialogs.Saw("Are you sure you want to delete \"Own project\"?"));
  CloseWithYes();
}

// The shipped pesticide table holds unique names; a database made before it
// did (names not unique in its schema, duplicates kept) is refused a new
// duplicate by the edit form itself.
TEST_F(StoredDataJourneyTest, ADuplicatePesticideNameIsRefused) {
  for (const bool oldSchema : {false, true}) {
    SCOPED_TRACE(oldSchema ? "database without unique names" : "shipped database");
    int rows = 5;
    if (oldSchema) {
      wb::Database db;
      db.Open(dbs.Path("ai"), false);
      wbtest::MakePesticideNamesNotUnique(db);
      rows = 6;
    }
    StartOnCopies();
    window->Action("actPagePesticide")->trigger();
    ManageItemFrame* ais = Frame("frameManageItemAI");
    EXPECT_EQ(ais->Lookup()->count(), rows);  // duplicates already there stay
    services.dialogs.answers.push_back(DialogAnswer::No);
    wintest::WhenModal([this](QDialog& d) {
      auto* edit = d.findChild<QLineEdit*>("edtName");
      edit->clear();
      QTest::keyClicks(edit, "ALPHAZIN");
      QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
      EXPECT_TRUE(d.isVisible());
      EXPECT_TRUE(services.dialogs.Saw(
          "You cannot save an item with a name that already exists. Please try again."));
      QTest::mouseClick(d.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(ais->NewButton(), Qt::LeftButton);
    EXPECT_EQ(AI().Query("SELECT count(*) FROM AI").rows[0][0].AsInteger(), rows);
    CloseWithYes();
    window.reset();
    context.reset();
  }
}

}  // namespace
