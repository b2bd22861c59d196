// The main database's file changed behind the window's back: made writable,
// write-protected again, or replaced by another file moved over its path.
// Save, a value typed and the item buttons follow the file now at the path:
// they store once it may be written, never write a file that is protected
// again or that is not the one opened (nor the one opened, which is no
// longer where the user keeps it), and say why in words. The input boxes
// take input or not as the database does, the main one's and the pesticide
// one's alike; turning them read-only runs no box's derived-input rules.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/window/main_window_fixture.h"
#include "tests/window/modal.h"
#include "tests/window/save_fault.h"
#include "workbench/data/data_module.h"
#include "workbench/data/database.h"
#include "workbench/domain/manager.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/variable_frame.h"

namespace {

namespace fs = std::filesystem;
using wb::DialogAnswer;

void Protect(const fs::path& file) {  // chmod 444: no write permission for anyone, root included
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}
void Unprotect(const fs::path& file) {  // chmod 644
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
}

class ReplacedDatabaseTest : public wintest::ProjectJourneyFixture {
 protected:
  fs::path MainFile() const { return dbs.Path("main"); }
  // A value of the file now at the main database's path, read on a
  // connection of its own.
  wb::FieldValue AtPath(const std::string& sql) {
    wb::Database db;
    db.Open(MainFile(), true);
    return db.Query(sql).rows.at(0).at(0);
  }
  // Another main database moved over the path (mv): its project 1 has
  // another name and crop.
  void MoveAnotherMainDatabaseOverThePath() {
    const fs::path other = dbs.Dir() / "other.db";
    fs::copy_file(wbtest::DeployedDb("main"), other);
    Unprotect(other);
    wb::Database db;
    db.Open(other, false);
    db.Exec("UPDATE pra SET name = 'Other project', crop_id = 2 WHERE id = 1");
    db.Close();
    fs::rename(other, MainFile());
  }
  void Pick(const char* combo, const QString& text) {
    auto* c = Find<QComboBox>(combo);
    ASSERT_NE(c, nullptr) << combo;
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    c->setCurrentIndex(i);
    emit c->activated(i);
  }
  QPushButton* Save() { return Find<QPushButton>("btnSavePRA"); }
  QString Selector() { return Find<wb::ui::ManageItemFrame>("frameManagePRA")->Lookup()->currentText(); }
  void ShowPage(const char* action) { window->Action(action)->trigger(); }
  // The box of the application rate on the Application page.
  QLineEdit* RateBox() {
    const auto frames = window->Page("tsApplication")->findChildren<wb::ui::VariableFrame*>("frameVariable_AR");
    return frames.isEmpty() ? nullptr : frames.first()->findChild<QLineEdit*>("edtValue");
  }
  void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  }
  // The window comes to the front again (after the user was elsewhere).
  void Activate() {
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &activate);
  }
  void CloseLeavingChangesUnsaved() {
    services.dialogs.answers = {DialogAnswer::Yes, DialogAnswer::No};  // close; don't save
    window->close();
  }
  std::string RateNotSaved(const std::string& why) { return why + "\r\nThe value of Application rate was not saved."; }

  // The pesticide database in a folder of its own, so that protecting it
  // and its folder leaves the main database writable.
  fs::path AiFile() const { return dbs.Dir() / "pesticides" / "ai.db"; }
  wb::Database& Ai() { return context->manager->Dm().GetConnection(wb::kAIDb); }
  void StartWithThePesticidesApart(bool protectedAtStart) {
    fs::create_directories(AiFile().parent_path());
    fs::copy_file(dbs.Path("ai"), AiFile());
    Unprotect(AiFile());
    if (protectedAtStart) Protect(AiFile());
    WriteIni("[Properties]\nDatabaseNameMORVEL=" + MainFile().string() + "\nDatabaseNameAI=" + AiFile().string() +
             "\n");
    Build();
    ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
  }
  // A value of Alphazin (id 2) in the pesticide file, read on a connection
  // of its own.
  wb::FieldValue Alphazin(const std::string& column) {
    wb::Database db;
    db.Open(AiFile(), true);
    return db.Query("SELECT \"" + column + "\" FROM AI WHERE ID = 2").rows.at(0).at(0);
  }
  // The first box of the variable on the Pesticide page.
  QLineEdit* PesticideBox(const char* variable) {
    const auto frames =
        window->Page("tsPesticide")->findChildren<wb::ui::VariableFrame*>(QString("frameVariable_") + variable);
    return frames.isEmpty() ? nullptr : frames.first()->findChild<QLineEdit*>("edtValue");
  }
  // Whether every numeric box of the Pesticide page takes input.
  std::vector<bool> PesticideBoxesTakeInput() {
    std::vector<bool> take;
    for (auto* f : window->Page("tsPesticide")->findChildren<wb::ui::VariableFrame*>())
      if (f->Kind() != wb::ui::VariableFrame::kConstant && !f->findChild<QLineEdit*>("edtValue")->isHidden())
        take.push_back(f->findChild<QLineEdit*>("edtValue")->isEnabled());
    return take;
  }
};

// What happens to the file after the window started on it.
enum class Change { MadeWritable, Replaced, ProtectedAgain };
enum class Said { Nothing, Replaced, WriteProtected };

struct ReplacedCase {
  const char* title;
  bool protectedAtStart;
  Change change;
  // Project 1 in the file at the path after Save.
  const char* storedName;
  int storedAi;
  int storedAp;
  Said said;
  const char* saveButton;
  // The application rate's box on the Application page: whether it takes
  // input, and what a value typed there does (stored, else refused as the
  // Save was).
  bool boxTakesInput;
};
void PrintTo(const ReplacedCase& c, std::ostream* os) { *os << c.title; }

class MainDatabaseReplacedOrProtected : public ReplacedDatabaseTest,
                                        public ::testing::WithParamInterface<ReplacedCase> {};

// The window starts on main.db, a change of the selection waits for Save,
// and the file changes: Save stores it when the file may be written now;
// another file moved over the path keeps its project 1 as it was (the
// selector still shows the project loaded) and Save says that the file was
// moved or replaced; a file write-protected again, after a save had opened it
// for writing, is not written and Save says it is write-protected. Save
// keeps "Save!" whenever nothing was stored. A value typed follows the same
// rule.
TEST_P(MainDatabaseReplacedOrProtected, SaveAndATypedValueWriteOnlyTheFileOpenedWhileItMayBeWritten) {
  const ReplacedCase& c = GetParam();
  if (c.protectedAtStart) Protect(MainFile());
  StartOnCopies();
  ASSERT_EQ(Main().IsReadOnly(), c.protectedAtStart);
  services.dialogs.shown.clear();
  if (c.change == Change::ProtectedAgain) {
    // Writable again: a save opens it for writing and stores.
    Unprotect(MainFile());
    Pick("lkpAP", "Knapsack, two of 0.25 kg/ha");
    QTest::mouseClick(Save(), Qt::LeftButton);
    ASSERT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
    ASSERT_EQ(AtPath("SELECT ap_id FROM pra WHERE id = 1").AsInteger(), 3);
    ASSERT_EQ(Save()->text(), "Save");
    Pick("lkpAI", "Betamethrin");
  } else {
    Pick("lkpAP", "Knapsack, two of 0.25 kg/ha");
  }
  ASSERT_EQ(Save()->text(), "Save!");
  switch (c.change) {
    case Change::MadeWritable: Unprotect(MainFile()); break;
    case Change::Replaced: MoveAnotherMainDatabaseOverThePath(); break;
    case Change::ProtectedAgain: Protect(MainFile()); break;
  }

  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_EQ(AtPath("SELECT name FROM pra WHERE id = 1").AsString(), c.storedName);
  EXPECT_EQ(AtPath("SELECT ai_id FROM pra WHERE id = 1").AsInteger(), c.storedAi);
  EXPECT_EQ(AtPath("SELECT ap_id FROM pra WHERE id = 1").AsInteger(), c.storedAp);
  EXPECT_EQ(AtPath("SELECT crop_id FROM pra WHERE id = 1").AsInteger(), c.change == Change::Replaced ? 2 : 1);
  std::string why;
  if (c.said == Said::Replaced) why = wb::ReplacedText(MainFile());
  if (c.said == Said::WriteProtected) why = wb::NotWritableText(MainFile());
  EXPECT_EQ(services.dialogs.Texts(), why.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{why + "\r\nThe selection was not saved."});
  EXPECT_EQ(Save()->text(), c.saveButton);
  EXPECT_EQ(Selector(), "Example: potatoes");
  services.dialogs.shown.clear();

  ShowPage("actPageApplication");
  QLineEdit* box = RateBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->isEnabled(), c.boxTakesInput);
  if (box->isEnabled()) {
    ASSERT_EQ(box->text(), "0.25");
    Type(box, "0.3");
    if (why.empty()) {
      EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
      EXPECT_EQ(AtPath("SELECT AR FROM applications WHERE id = 3").AsDouble(), 0.3);
      EXPECT_EQ(box->text(), "0.3");
    } else {
      EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{RateNotSaved(why)});
      EXPECT_EQ(AtPath("SELECT AR FROM applications WHERE id = 3").AsDouble(), 0.25);
      EXPECT_EQ(box->text(), "0.25");
    }
  }
  if (c.said == Said::Nothing)
    CloseWithYes();
  else
    CloseLeavingChangesUnsaved();
}

INSTANTIATE_TEST_SUITE_P(
    Replaced, MainDatabaseReplacedOrProtected,
    ::testing::Values(
        ReplacedCase{"ProtectedAtStartThenWritable", true, Change::MadeWritable, "Example: potatoes", 2, 3,
                     Said::Nothing, "Save", true},
        ReplacedCase{"ProtectedAtStartThenReplaced", true, Change::Replaced, "Other project", 2, 2, Said::Replaced,
                     "Save!", false},
        ReplacedCase{"WritableThenReplaced", false, Change::Replaced, "Other project", 2, 2, Said::Replaced, "Save!",
                     true},
        ReplacedCase{"WritableAgainThenProtectedAgain", true, Change::ProtectedAgain, "Example: potatoes", 2, 3,
                     Said::WriteProtected, "Save!", false}),
    [](const auto& i) { return std::string(i.param.title); });

// A page of the database's items is shown while its file changes its
// protection: the main database's Application page, the pesticide
// database's Pesticide page. A value typed into the file write-protected
// again is refused as at start, and the boxes take no input from then on;
// they follow the file both ways as the window comes to the front again or
// a page is shown.
struct FollowingCase {
  const char* title;
  bool pesticides;  // the pesticide database, else the main one
  const char* page;
  const char* caption;
  const char* shown;  // the box's value at start
};
void PrintTo(const FollowingCase& c, std::ostream* os) { *os << c.title; }
class BoxesFollowTheFile : public ReplacedDatabaseTest, public ::testing::WithParamInterface<FollowingCase> {
 protected:
  fs::path File() { return GetParam().pesticides ? AiFile() : MainFile(); }
  QLineEdit* Box() { return GetParam().pesticides ? PesticideBox("DT50_LEAVES") : RateBox(); }
  double Stored() {
    return GetParam().pesticides ? Alphazin("DT50_LEAVES").AsDouble()
                                 : AtPath("SELECT AR FROM applications WHERE id = 2").AsDouble();
  }
  void ShowTheirPageAgain() {
    ShowPage("actPageHome");
    ShowPage(GetParam().page);
  }
};

TEST_P(BoxesFollowTheFile, AValueTypedIntoTheFileProtectedAgainIsRefusedAndTheBoxesFollowTheFileBothWays) {
  if (GetParam().pesticides) {
    StartWithThePesticidesApart(false);
  } else {
    StartOnCopies();
  }
  // The focus moves as the boxes turn read-only.
  ASSERT_TRUE(wintest::MakeActive(window.get()));
  ShowPage(GetParam().page);
  QLineEdit* box = Box();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isEnabled());
  ASSERT_EQ(box->text(), GetParam().shown);
  const double atStart = Stored();

  Protect(File());
  Type(box, "0.4");
  EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{wb::NotWritableText(File()) + "\r\nThe value of " +
                                                               GetParam().caption + " was not saved."});
  EXPECT_EQ(Stored(), atStart);
  EXPECT_EQ(box->text(), GetParam().shown);
  EXPECT_FALSE(box->isEnabled());
  services.dialogs.shown.clear();

  Unprotect(File());
  Activate();
  EXPECT_TRUE(box->isEnabled());
  Protect(File());
  Activate();
  EXPECT_FALSE(box->isEnabled());
  Unprotect(File());
  ShowTheirPageAgain();
  EXPECT_TRUE(box->isEnabled());
  Protect(File());
  ShowTheirPageAgain();
  EXPECT_FALSE(box->isEnabled());
  Unprotect(File());
  ShowTheirPageAgain();
  ASSERT_TRUE(box->isEnabled());
  Type(box, "0.4");
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  EXPECT_EQ(Stored(), 0.4);
  CloseWithYes();
}

INSTANTIATE_TEST_SUITE_P(Databases, BoxesFollowTheFile,
                         ::testing::Values(FollowingCase{"Main", false, "actPageApplication", "Application rate", "0.5"},
                                           FollowingCase{"Pesticides", true, "actPagePesticide", "DT50 leaves", "10"}),
                         [](const auto& i) { return std::string(i.param.title); });

// The pesticide database write-protected at start is made writable: on the
// Pesticide page a value typed into DT50 leaves is stored. The file is
// write-protected again, and a value typed and entered into a box is
// refused, once, in that value's words: opening the file again for reading
// only turns the page's boxes read-only without running any box's rules,
// the typed box's own included, so nothing is said of Koc, which nobody
// typed (Kom's rule would make it 58 x 1.724 = 99.992). The boxes take
// input again once the file may be written, and a value typed then and
// left by Tab, by Enter or by showing another page runs its rules: Kom
// gives Koc = Kom x 1.724.
struct RefusedTyping {
  const char* variable;
  const char* caption;
  const char* typed;
};
void PrintTo(const RefusedTyping& c, std::ostream* os) { *os << c.variable; }
class PesticidePageTurnedReadOnly : public ReplacedDatabaseTest,
                                    public ::testing::WithParamInterface<RefusedTyping> {};

TEST_P(PesticidePageTurnedReadOnly, RunsNoBoxsRulesAndRefusesOnlyTheTypedValue) {
  StartWithThePesticidesApart(true);
  ASSERT_TRUE(Ai().IsReadOnly());
  ASSERT_TRUE(wintest::MakeActive(window.get()));
  services.dialogs.shown.clear();
  Unprotect(AiFile());
  ShowPage("actPagePesticide");
  ASSERT_FALSE(Ai().IsReadOnly());
  QLineEdit* dt50 = PesticideBox("DT50_LEAVES");
  QLineEdit* koc = PesticideBox("KOC");
  QLineEdit* kom = PesticideBox("KOM");
  QLineEdit* typedInto = PesticideBox(GetParam().variable);
  ASSERT_TRUE(dt50 && koc && kom && typedInto);
  ASSERT_TRUE(dt50->isEnabled());
  ASSERT_EQ(dt50->text(), "10");
  ASSERT_EQ(kom->text(), "58");
  ASSERT_EQ(koc->text(), "100");
  Type(dt50, "11");
  ASSERT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  ASSERT_EQ(Alphazin("DT50_LEAVES").AsDouble(), 11.0);

  // The user is in the box when the file is protected.
  typedInto->setFocus();
  wintest::WriteProtection protection(AiFile());
  Type(typedInto, GetParam().typed);
  protection.BeSelfAgain();
  EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{wb::NotWritableText(AiFile()) + "\r\nThe value of " +
                                                               GetParam().caption + " was not saved."});
  EXPECT_TRUE(Ai().IsReadOnly());
  const wb::Topic& pesticide = context->manager->SecondPRA()->Pesticide();
  for (const auto& [name, value] : std::vector<std::pair<const char*, double>>{{"DT50_LEAVES", 11}, {"KOM", 58}, {"KOC", 100}}) {
    EXPECT_EQ(Alphazin(name).AsDouble(), value) << name;
    EXPECT_EQ(pesticide.Find(name)->Value(), value) << name;
  }
  EXPECT_EQ(dt50->text(), "11");
  EXPECT_EQ(kom->text(), "58");
  EXPECT_EQ(koc->text(), "100");
  const std::vector<bool> boxes = PesticideBoxesTakeInput();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes, std::vector<bool>(boxes.size(), false));
  services.dialogs.shown.clear();

  protection.Lift();
  Activate();
  EXPECT_FALSE(Ai().IsReadOnly());
  EXPECT_EQ(PesticideBoxesTakeInput(), std::vector<bool>(boxes.size(), true));
  const struct {
    const char* kom;
    Qt::Key key;  // none: the Home page is shown
    double koc;
    const char* kocShown;
  } ways[] = {{"50", Qt::Key_Tab, 86.2, "86.2"}, {"40", Qt::Key_Return, 68.96, "68.96"}, {"20", Qt::Key_unknown, 34.48, "34.48"}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.kom);
    kom->setFocus();
    kom->selectAll();
    QTest::keyClicks(kom, way.kom);
    if (way.key != Qt::Key_unknown)
      QTest::keyClick(kom, way.key);
    else
      ShowPage("actPageHome");
    EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
    EXPECT_EQ(Alphazin("KOM").AsDouble(), std::stod(way.kom));
    EXPECT_DOUBLE_EQ(Alphazin("KOC").AsDouble(), way.koc);
    EXPECT_EQ(koc->text(), way.kocShown);
    ShowPage("actPagePesticide");
  }
  CloseWithYes();
}

INSTANTIATE_TEST_SUITE_P(Typed, PesticidePageTurnedReadOnly,
                         ::testing::Values(RefusedTyping{"DT50_LEAVES", "DT50 leaves", "0.3"},
                                           RefusedTyping{"KOM", "Kom", "50"}),
                         [](const auto& i) { return std::string(i.param.variable); });

// The main database write-protected at start is made writable while
// another program holds it locked: a page shown meanwhile opens at once and
// its boxes take no input; once the lock is let go, they follow the file.
TEST_F(ReplacedDatabaseTest, APageShownWhileTheFileIsLockedOpensAtOnceAndItsBoxesFollowOnceTheLockIsGone) {
  Protect(MainFile());
  StartOnCopies();
  ShowPage("actPageApplication");
  QLineEdit* box = RateBox();
  ASSERT_NE(box, nullptr);
  ASSERT_FALSE(box->isEnabled());
  ShowPage("actPageHome");
  Unprotect(MainFile());
  wb::Database other;
  other.Open(MainFile(), false);
  other.Exec("BEGIN EXCLUSIVE");
  ASSERT_EQ(other.Query("SELECT count(*) FROM pra").rows[0][0].AsInteger(), 1);
  QElapsedTimer shown;
  shown.start();
  ShowPage("actPageApplication");
  // The wait for another program's lock is 2 s.
  EXPECT_LT(shown.elapsed(), 1000);
  EXPECT_FALSE(box->isEnabled());
  EXPECT_TRUE(Main().IsReadOnly());
  other.Exec("ROLLBACK");
  Activate();
  EXPECT_TRUE(box->isEnabled());
  EXPECT_TRUE(services.dialogs.shown.size() == 1u) << services.dialogs.Last();  // the start's
  CloseWithYes();
}

// The main database write-protected at start, made writable while the
// Application page shows (nothing has opened it for writing yet): New, for
// an empty item or a copy of the current one, opens it for writing and
// stores the item.
enum class Made { Empty, Copy };
void PrintTo(Made m, std::ostream* os) { *os << (m == Made::Copy ? "Copy" : "Empty"); }
class ItemFrameOnAFileWriteProtectedAtStart : public ReplacedDatabaseTest,
                                              public ::testing::WithParamInterface<Made> {};

TEST_P(ItemFrameOnAFileWriteProtectedAtStart, NewStoresTheItemOnceTheFileMayBeWritten) {
  Protect(MainFile());
  StartOnCopies();
  ShowPage("actPageApplication");
  auto* frame = Find<wb::ui::ManageItemFrame>("frameManageItemApplication");
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->Lookup()->currentText(), "Three sprays of 0.5 kg/ha");
  ASSERT_TRUE(Main().IsReadOnly());
  // The window's coming to the front at start is behind it: nothing but New
  // has the occasion to open the file again.
  wintest::MakeActive(window.get());
  services.dialogs.shown.clear();

  Unprotect(MainFile());
  services.dialogs.answers = {GetParam() == Made::Copy ? DialogAnswer::Yes : DialogAnswer::No};
  wintest::WhenModal([](QDialog& d) {
    auto* edit = d.findChild<QLineEdit*>("edtName");
    edit->clear();
    QTest::keyClicks(edit, "Own scheme");
    QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  QTest::mouseClick(frame->NewButton(), Qt::LeftButton);
  wintest::ModalExpectations::Settle();
  EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{"Use the current settings for the new item?"});
  EXPECT_FALSE(Main().IsReadOnly());
  EXPECT_EQ(AtPath("SELECT count(*) FROM applications WHERE name = 'Own scheme'").AsInteger(), 1);
  if (GetParam() == Made::Copy) {
    EXPECT_EQ(AtPath("SELECT AR FROM applications WHERE name = 'Own scheme'").AsDouble(), 0.5);
  }
  EXPECT_EQ(frame->Lookup()->currentText(), "Own scheme");
  CloseWithYes();
}

// The file is write-protected again, or replaced, while the form of New is
// open: its OK writes nothing, says why and leaves the form to be cancelled.
enum class WhileTheFormIsOpen { ProtectedAgain, Replaced };
class ItemFormWhoseFileChanges : public ReplacedDatabaseTest,
                                 public ::testing::WithParamInterface<WhileTheFormIsOpen> {};

TEST_P(ItemFormWhoseFileChanges, OkWritesNothingAndSaysWhy) {
  StartOnCopies();
  ShowPage("actPageApplication");
  auto* frame = Find<wb::ui::ManageItemFrame>("frameManageItemApplication");
  ASSERT_NE(frame, nullptr);
  ASSERT_FALSE(Main().IsReadOnly());
  services.dialogs.shown.clear();
  services.dialogs.answers = {DialogAnswer::No};
  bool stayedOpen = false;
  wintest::WhenModal([&](QDialog& d) {
    if (GetParam() == WhileTheFormIsOpen::Replaced)
      MoveAnotherMainDatabaseOverThePath();
    else
      Protect(MainFile());
    auto* edit = d.findChild<QLineEdit*>("edtName");
    edit->clear();
    QTest::keyClicks(edit, "Own scheme");
    QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    stayedOpen = d.isVisible();
    QTest::mouseClick(d.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  });
  QTest::mouseClick(frame->NewButton(), Qt::LeftButton);
  wintest::ModalExpectations::Settle();
  EXPECT_TRUE(stayedOpen);
  const std::string why = GetParam() == WhileTheFormIsOpen::Replaced ? wb::ReplacedText(MainFile())
                                                                      : wb::NotWritableText(MainFile());
  EXPECT_EQ(services.dialogs.Texts(),
            (std::vector<std::string>{"Use the current settings for the new item?", why + "\r\nThe item was not saved."}));
  EXPECT_EQ(AtPath("SELECT count(*) FROM applications WHERE name = 'Own scheme'").AsInteger(), 0);
  EXPECT_EQ(frame->Lookup()->currentText(), "Three sprays of 0.5 kg/ha");
  CloseLeavingChangesUnsaved();
}

INSTANTIATE_TEST_SUITE_P(Replaced, ItemFormWhoseFileChanges,
                         ::testing::Values(WhileTheFormIsOpen::ProtectedAgain, WhileTheFormIsOpen::Replaced),
                         [](const auto& i) {
                           return std::string(i.param == WhileTheFormIsOpen::Replaced ? "Replaced" : "ProtectedAgain");
                         });

INSTANTIATE_TEST_SUITE_P(Ways, ItemFrameOnAFileWriteProtectedAtStart, ::testing::Values(Made::Empty, Made::Copy),
                         [](const auto& i) { return std::string(i.param == Made::Copy ? "Copy" : "Empty"); });

// How the file is protected while the window works on it: not at all,
// chmod 444 (which root, whom no permission stops, would write anyway), or
// the file and its folder write-protected for an ordinary user (the
// window's file accesses made as user nobody).
enum class Way { Writable, Chmod444, AsNobody };
const char* WayName(Way w) { return w == Way::Writable ? "Writable" : w == Way::Chmod444 ? "Chmod444" : "AsNobody"; }

class ItemWriteTest : public ReplacedDatabaseTest {
 protected:
  // Every row of the table, in the order of its key, read on a connection
  // of its own.
  std::vector<std::vector<wb::FieldValue>> Rows(const std::string& table) {
    wb::Database db;
    db.Open(MainFile(), true);
    return db.Query("SELECT * FROM " + wb::QuoteIdentifier(table) + " ORDER BY id").rows;
  }
  void ProtectThe(Way way) {
    if (way == Way::Chmod444) Protect(MainFile());
    if (way == Way::AsNobody) nobody_.emplace(MainFile());
  }
  // The test is itself again and the file writable, before the window closes.
  void LiftProtection() {
    nobody_.reset();
    Unprotect(MainFile());
  }
  void BeSelfAgain() {
    if (nobody_) nobody_->BeSelfAgain();
  }
  wb::ui::ManageItemFrame* ShowFrameOn(const char* page, const char* frameName, const QString& item) {
    ShowPage(page);
    auto* frame = Find<wb::ui::ManageItemFrame>(frameName);
    if (!frame) return nullptr;
    const int i = frame->Lookup()->findText(item);
    if (i < 0) return nullptr;
    frame->Lookup()->setCurrentIndex(i);
    emit frame->Lookup()->activated(i);
    return frame;
  }
  static void TypeName(QDialog& d, const QString& name) {
    auto* edit = d.findChild<QLineEdit*>("edtName");
    edit->clear();
    QTest::keyClicks(edit, name);
  }
  ~ItemWriteTest() override { nobody_.reset(); }

 private:
  std::optional<wintest::WriteProtection> nobody_;
};

// One write of an item button, made after its last question: the file is
// protected while the question is open (Delete's "Are you sure...?", New's
// "Use the current settings...?"), or, for Edit, while the form is open.
struct ItemWrite {
  const char* title;
  const char* page;
  const char* frame;
  const char* table;
  const char* item;
  const char* button;
  std::optional<DialogAnswer> answer;  // to the question; none: Edit's form
  const char* notDone;                 // said after the reason
};
struct ItemWriteCase {
  ItemWrite write;
  Way way;
};
void PrintTo(const ItemWriteCase& c, std::ostream* os) { *os << c.write.title << WayName(c.way); }

class EveryItemWrite : public ItemWriteTest, public ::testing::WithParamInterface<ItemWriteCase> {};

// Every write of the item buttons asks at its own moment whether the file
// may be written: a file write-protected after the last question (or while
// the form was open) is not written, the refusal is said with the file and
// why, and the list stays on the item. Written throughout, the item is
// stored (deleted, made or renamed) as before.
TEST_P(EveryItemWrite, AsksAtTheMomentOfWriting) {
  const ItemWrite& w = GetParam().write;
  const Way way = GetParam().way;
  const bool isNew = std::string(w.button) == "btnNew";
  const bool isDelete = std::string(w.button) == "btnDelete";
  StartOnCopies();
  auto* frame = ShowFrameOn(w.page, w.frame, w.item);
  ASSERT_NE(frame, nullptr) << w.frame << ": " << w.item;
  const auto before = Rows(w.table);
  services.dialogs.shown.clear();
  if (w.answer) {
    services.dialogs.answers = {*w.answer};
    services.dialogs.whileShown = [&, asked = false](const std::string&) mutable {
      if (!asked) ProtectThe(way);
      asked = true;
    };
  }
  bool formStayedOpen = false;
  if (!isDelete)
    wintest::WhenModal([&](QDialog& d) {
      if (!w.answer) ProtectThe(way);
      TypeName(d, "Own item");
      QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
      formStayedOpen = d.isVisible();
      if (formStayedOpen) QTest::mouseClick(d.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    });
  QTest::mouseClick(frame->findChild<QPushButton*>(w.button), Qt::LeftButton);
  wintest::ModalExpectations::Settle();
  services.dialogs.whileShown = nullptr;
  BeSelfAgain();

  std::vector<std::string> said;
  if (w.answer) said.push_back(services.dialogs.shown.empty() ? "no question" : services.dialogs.shown[0].text);
  if (way != Way::Writable) said.push_back(wb::NotWritableText(MainFile()) + "\r\n" + w.notDone);
  EXPECT_EQ(services.dialogs.Texts(), said);
  const auto after = Rows(w.table);
  if (way != Way::Writable) {
    EXPECT_TRUE(after == before) << "the protected file was written";
    EXPECT_EQ(frame->Lookup()->currentText(), w.item);
    EXPECT_EQ(formStayedOpen, !isDelete);
  } else {
    const auto named = [&](const char* name) {
      wb::Database db;
      db.Open(MainFile(), true);
      return db.Query("SELECT count(*) FROM " + wb::QuoteIdentifier(w.table) + " WHERE name = ?", {name})
          .rows[0][0]
          .AsInteger();
    };
    EXPECT_EQ(after.size(), before.size() + (isNew ? 1 : 0) - (isDelete ? 1 : 0));
    EXPECT_EQ(named(w.item), isNew ? 1 : 0);
    EXPECT_EQ(named("Own item"), isDelete ? 0 : 1);
    EXPECT_EQ(frame->Lookup()->currentText(), isDelete ? "Three sprays of 0.5 kg/ha" : "Own item");
  }
  LiftProtection();
  CloseWithYes();
}

std::vector<ItemWriteCase> ItemWriteCases() {
  const char* kItems = "Its items cannot be deleted.";
  const char* kNotSaved = "The item was not saved.";
  const std::vector<ItemWrite> application = {
      {"ApplicationDelete", "actPageApplication", "frameManageItemApplication", "applications",
       "Knapsack, two of 0.25 kg/ha", "btnDelete", DialogAnswer::Ok, kItems},
      {"ApplicationNewAsCopy", "actPageApplication", "frameManageItemApplication", "applications",
       "Knapsack, two of 0.25 kg/ha", "btnNew", DialogAnswer::Yes, kNotSaved},
      {"ApplicationNewEmpty", "actPageApplication", "frameManageItemApplication", "applications",
       "Knapsack, two of 0.25 kg/ha", "btnNew", DialogAnswer::No, kNotSaved},
      {"ApplicationEdit", "actPageApplication", "frameManageItemApplication", "applications",
       "Knapsack, two of 0.25 kg/ha", "btnEdit", std::nullopt, kNotSaved},
  };
  // The projects frame writes through the same buttons (the only project
  // is not deleted from a writable file here: the window would have none).
  const std::vector<ItemWrite> projects = {
      {"ProjectDelete", "actPageHome", "frameManagePRA", "pra", "Example: potatoes", "btnDelete", DialogAnswer::Ok,
       kItems},
      {"ProjectNewAsCopy", "actPageHome", "frameManagePRA", "pra", "Example: potatoes", "btnNew", DialogAnswer::Yes,
       kNotSaved},
      {"ProjectNewEmpty", "actPageHome", "frameManagePRA", "pra", "Example: potatoes", "btnNew", DialogAnswer::No,
       kNotSaved},
      {"ProjectEdit", "actPageHome", "frameManagePRA", "pra", "Example: potatoes", "btnEdit", std::nullopt,
       kNotSaved},
  };
  std::vector<ItemWriteCase> cases;
  for (Way way : {Way::Writable, Way::Chmod444, Way::AsNobody})
    for (const ItemWrite& w : application) cases.push_back({w, way});
  for (Way way : {Way::Chmod444, Way::AsNobody})
    for (const ItemWrite& w : projects) cases.push_back({w, way});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Writes, EveryItemWrite, ::testing::ValuesIn(ItemWriteCases()), [](const auto& i) {
  return std::string(i.param.write.title) + WayName(i.param.way);
});

class CancelOfACopy : public ItemWriteTest, public ::testing::WithParamInterface<Way> {};

// New as a copy, then Cancel: the file is as it was before New, byte for
// byte, and the list shows no copy. Also when the file was write-protected
// while the form was open, whose OK was refused with the true reason.
TEST_P(CancelOfACopy, LeavesTheFileAsItWasBeforeNew) {
  const Way way = GetParam();
  StartOnCopies();
  auto* frame = ShowFrameOn("actPageApplication", "frameManageItemApplication", "Three sprays of 0.5 kg/ha");
  ASSERT_NE(frame, nullptr);
  const auto rows = Rows("applications");
  const std::string bytes = testsupport::ReadText(MainFile());
  const int listed = frame->Lookup()->count();
  services.dialogs.shown.clear();
  services.dialogs.answers = {DialogAnswer::Yes};
  bool okStayedOpen = false;
  wintest::WhenModal([&](QDialog& d) {
    EXPECT_EQ(d.findChild<QLineEdit*>("edtName")->text(), "Copy of Three sprays of 0.5 kg/ha");
    if (way != Way::Writable) {
      ProtectThe(way);
      QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
      okStayedOpen = d.isVisible();
    }
    QTest::mouseClick(d.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  });
  QTest::mouseClick(frame->NewButton(), Qt::LeftButton);
  wintest::ModalExpectations::Settle();
  BeSelfAgain();

  std::vector<std::string> said = {"Use the current settings for the new item?"};
  if (way != Way::Writable) {
    EXPECT_TRUE(okStayedOpen);
    said.push_back(wb::NotWritableText(MainFile()) + "\r\nThe item was not saved.");
  }
  EXPECT_EQ(services.dialogs.Texts(), said);
  EXPECT_TRUE(Rows("applications") == rows);
  EXPECT_TRUE(testsupport::ReadText(MainFile()) == bytes) << "the file was written";
  EXPECT_EQ(frame->Lookup()->count(), listed);
  EXPECT_EQ(frame->Lookup()->findText("Copy of Three sprays of 0.5 kg/ha"), -1);
  EXPECT_EQ(frame->Lookup()->currentText(), "Three sprays of 0.5 kg/ha");
  LiftProtection();
  CloseWithYes();
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelOfACopy, ::testing::Values(Way::Writable, Way::Chmod444, Way::AsNobody),
                         [](const auto& i) { return std::string(WayName(i.param)); });

// What became of the file at the main database's path while the window
// runs: another file moved over it, or it moved away or deleted with
// nothing in its place.
enum class AtThePath { Replaced, MovedAway, Deleted };
class FileAtThePathChanged : public ReplacedDatabaseTest, public ::testing::WithParamInterface<AtThePath> {};

// A value typed and the item buttons say what is true of the path: another
// file is there, or none. Nothing is written, and nothing is asked.
TEST_P(FileAtThePathChanged, AValueTypedAndTheItemButtonsSayWhatIsTrue) {
  StartOnCopies();
  ShowPage("actPageApplication");
  auto* frame = Find<wb::ui::ManageItemFrame>("frameManageItemApplication");
  ASSERT_NE(frame, nullptr);
  QLineEdit* box = RateBox();
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->text(), "0.5");
  const fs::path moved = dbs.Dir() / "moved.db";
  switch (GetParam()) {
    case AtThePath::Replaced: MoveAnotherMainDatabaseOverThePath(); break;
    case AtThePath::MovedAway: fs::rename(MainFile(), moved); break;
    case AtThePath::Deleted: fs::remove(MainFile()); break;
  }
  const std::string why =
      GetParam() == AtThePath::Replaced ? wb::ReplacedText(MainFile()) : wb::GoneText(MainFile());
  services.dialogs.shown.clear();

  Type(box, "0.4");
  EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{RateNotSaved(why)});
  EXPECT_EQ(box->text(), "0.5");
  const struct {
    QPushButton* button;
    const char* notDone;
  } buttons[] = {{frame->DeleteButton(), "Its items cannot be deleted."},
                 {frame->EditButton(), "Its items cannot be changed."},
                 {frame->NewButton(), "No new item can be made in it."}};
  for (const auto& b : buttons) {
    services.dialogs.shown.clear();
    QTest::mouseClick(b.button, Qt::LeftButton);
    EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{why + "\r\n" + b.notDone}) << b.notDone;
  }
  EXPECT_EQ(frame->Lookup()->currentText(), "Three sprays of 0.5 kg/ha");
  if (GetParam() == AtThePath::MovedAway) {
    wb::Database db;
    db.Open(moved, true);
    EXPECT_EQ(db.Query("SELECT AR FROM applications WHERE id = 2").rows.at(0).at(0).AsDouble(), 0.5);
    EXPECT_EQ(db.Query("SELECT count(*) FROM applications").rows.at(0).at(0).AsInteger(), 3);
  }
  CloseWithYes();
}

INSTANTIATE_TEST_SUITE_P(Replaced, FileAtThePathChanged,
                         ::testing::Values(AtThePath::Replaced, AtThePath::MovedAway, AtThePath::Deleted),
                         [](const auto& i) {
                           return std::string(i.param == AtThePath::Replaced    ? "Replaced"
                                              : i.param == AtThePath::MovedAway ? "MovedAway"
                                                                                : "Deleted");
                         });

}  // namespace
